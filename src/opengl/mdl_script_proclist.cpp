/*
 * Keeps the list of native routines that model scripts can call and hands it first to the
 * compiler, then to the machine that runs the result. MDL_InitProcedures builds the list,
 * RegisterCompiler declares each header and notes the name the compiler gives it, and RegisterExec
 * binds the C++ routine under that name. The order matters, because entries without a noted name
 * are not bound. MDL_FreeProcedures drops the list, after which both registration calls do
 * nothing.
 */
#include "opengl/mdl_script_proclist.h"

#include "base/d_morvel.h"
#include "opengl/mdl_script_functions.h"
#include "opengl/mdl_script_model.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

std::unique_ptr<TMDLProcedureList> mdlprocedures;

namespace {

template <typename F>
mdlnativebinder_t Bind(F* fn) {
  return [fn](TPSExec& exec, const std::string& name) { RegisterNativeFunction(exec, name, fn); };
}

}  // namespace

void TMDLProcedureList::Add(const std::string& declaration, mdlnativebinder_t routine) {
  std::string d = TrimText(declaration);
  if (d.empty()) return;
  // So "procedure glEnd" and "procedure glEnd;" are stored alike.
  if (d.back() != ';') d += ';';
  mdlprocedure_t item;
  item.routine = std::move(routine);
  item.declaration = std::move(d);
  items_.push_back(std::move(item));
}

void TMDLProcedureList::RegisterCompiler(TPSPascalCompiler& compiler) {
  for (mdlprocedure_t& item : items_) {
    TPSRegProc* p = compiler.AddFunctionFromHeader(item.declaration);
    // A header the compiler does not accept leaves registeredName empty, and RegisterExec then
    // passes over the entry.
    if (p == nullptr) continue;
    item.registeredName = p->Name;
    item.registered = true;
  }
}

void TMDLProcedureList::RegisterExec(TPSExec& exec) const {
  for (const mdlprocedure_t& item : items_)
    if (item.registered && item.routine && !item.registeredName.empty()) item.routine(exec, item.registeredName);
}

void MDL_AddModelProcedures(TMDLProcedureList& l) {
  l.Add("procedure glBegin(const mode: GLenum);", Bind(&MDLS_glBegin));
  // The unary plus turns the lambda into a plain function pointer, which Bind needs to deduce F.
  // The machine pointer it receives is not used.
  l.Add("procedure glEnd;", Bind(+[](TPSExec*) { MDLS_glEnd(); }));
  l.Add("procedure glTexCoord2f(const s, t: GLfloat);", Bind(&MDLS_glTexCoord2f));
  l.Add("procedure glVertex3f(const x, y, z: GLfloat);", Bind(&MDLS_glVertex3f));
  l.Add("procedure glColor3f(const r, g, b: GLfloat);", Bind(&MDLS_glColor3f));
  l.Add("procedure glColor4f(const r, g, b, a: GLfloat);", Bind(&MDLS_glColor4f));
  l.Add("procedure glNormal3f(const nx, ny, nz: GLfloat);", Bind(&MDLS_glNormal3f));
  l.Add("procedure glMatrixMode(const mode: LongWord);", Bind(&MDLS_glMatrixMode));
  l.Add("procedure glPushMatrix;", Bind(+[](TPSExec*) { MDLS_glPushMatrix(); }));
  l.Add("procedure glPopMatrix;", Bind(+[](TPSExec*) { MDLS_glPopMatrix(); }));
  l.Add("procedure glTranslatef(const x, y, z: GLfloat);", Bind(&MDLS_glTranslatef));
  l.Add("procedure glRotatef(const a, x, y, z: GLfloat);", Bind(&MDLS_glRotatef));
  l.Add("procedure glLoadIdentity;", Bind(+[](TPSExec*) { MDLS_glLoadIdentity(); }));
  l.Add("procedure glScalef(const x, y, z: GLfloat);", Bind(&MDLS_glScalef));
  l.Add("procedure SetFrame(const frm: integer);", Bind(&MDLS_SetFrame));
  l.Add("procedure CallFrame(const frm: integer);", Bind(&MDLS_CallFrame));
}

void MDL_InitProcedures() {
  // Replaces any earlier list, so a repeated call does not add the routines twice.
  mdlprocedures = std::make_unique<TMDLProcedureList>();
  MDL_AddScriptFunctions(*mdlprocedures);
  MDL_AddModelProcedures(*mdlprocedures);
}

void MDL_FreeProcedures() { mdlprocedures.reset(); }

void MDL_RegisterCompilerProcedures(TPSPascalCompiler& compiler) {
  if (mdlprocedures) mdlprocedures->RegisterCompiler(compiler);
}

void MDL_RegisterExecProcedures(TPSExec& exec) {
  if (mdlprocedures) mdlprocedures->RegisterExec(exec);
}

}  // namespace quarn
