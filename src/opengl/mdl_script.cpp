/*
 * Compiles a model script and runs it at once, under limits on steps and recorded commands.
 * MDL_ExecuteScript sets up the procedure lists, lets the compiler call MDL_OnUses to declare the
 * types, constants and procedures of the system unit, and passes the compiled code as a string to
 * a TPSExec. While it runs, the OnStep hook watches the budget and mdlcurrentloader.
 * MDL_InitProcedures must come first, and MDL_FreeProcedures ends each path out.
 */
#include "opengl/mdl_script.h"

#include <limits>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "opengl/mdl_script_model.h"
#include "opengl/mdl_script_proclist.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// A variable, not a constant, so the limit can be changed between runs; each run copies it at its
// start.
int64_t mdlscriptbudget = MDL_SCRIPTBUDGET;

namespace {

void DeclareSystem(TPSPascalCompiler& c) {
  static const char* const kArrays[][2] = {
      {"TIntegerArray", "array of integer"}, {"TInt64Array", "array of int64"},
      {"TLongWordArray", "array of LongWord"}, {"TSingleArray", "array of single"},
      {"TFloatArray", "array of single"},    {"TDoubleArray", "array of double"},
      {"TExtendedArray", "array of extended"},
  };
  for (const auto& a : kArrays) c.AddTypeFromText(a[0], a[1]);
  static const char* const kAliases[][2] = {
      {"float", "single"},     {"real", "double"},       {"GLenum", "longword"}, {"GLbitfield", "longword"},
      {"GLuint", "longword"},  {"GLboolean", "boolean"}, {"GLbyte", "Shortint"}, {"GLshort", "SmallInt"},
      {"GLint", "Integer"},    {"GLsizei", "Integer"},   {"GLubyte", "Byte"},    {"GLushort", "Word"},
      {"GLfloat", "Single"},   {"GLclampf", "Single"},   {"GLdouble", "Double"}, {"GLclampd", "Double"},
      {"GLint64", "int64"},
  };
  for (const auto& a : kAliases) c.AddTypeAliasByName(a[0], a[1]);

  // The constant is given its value only when the compiler returned one; a null result is passed
  // over here and below.
  if (TPSConstant* k = c.AddConstantByTypeName("NaN", "extended")) k->SetExtended(PSExtendedNaN());
  if (TPSConstant* k = c.AddConstantByTypeName("Infinity", "extended"))
    k->SetExtended(std::numeric_limits<long double>::infinity());
  if (TPSConstant* k = c.AddConstantByTypeName("NegInfinity", "extended"))
    k->SetExtended(-std::numeric_limits<long double>::infinity());
  if (TPSConstant* k = c.AddConstantByTypeName("MAXINT", "integer")) k->SetInt(2147483647);
  struct glconst_t {
    const char* name;
    int64_t value;
  };
  static const glconst_t kGL[] = {
      {"GL_LINES", 1},         {"GL_LINE_LOOP", 2},      {"GL_LINE_STRIP", 3}, {"GL_TRIANGLES", 4},
      {"GL_TRIANGLE_STRIP", 5}, {"GL_TRIANGLE_FAN", 6},  {"GL_QUADS", 7},      {"GL_QUAD_STRIP", 8},
      {"GL_POLYGON", 9},       {"GL_MODELVIEW", 5888},   {"GL_PROJECTION", 5889}, {"GL_TEXTURE", 5890},
      {"GL_COLOR", 6144},
  };
  for (const glconst_t& g : kGL)
    if (TPSConstant* k = c.AddConstantByTypeName(g.name, "longword")) k->SetInt(g.value);
  MDL_RegisterCompilerProcedures(c);
}

}  // namespace

// Unit names are compared without regard to case. For another unit nothing is declared and the
// result is false.
bool MDL_OnUses(TPSPascalCompiler* compiler, const std::string& name) {
  if (compiler == nullptr || UpperCaseAscii(name) != "SYSTEM") return false;
  DeclareSystem(*compiler);
  return true;
}

// False means the script did not compile or its code did not load. A script stopped by a limit
// still returns true, as what it recorded is kept.
bool MDL_ExecuteScript(const std::string& text, const std::string& name) {
  MDL_InitProcedures();
  // Declared outside the block, so the code outlives the compiler, which is gone before the script
  // runs.
  std::string code;
  {
    TPSPascalCompiler compiler(ModelKeywords, ModelKeywordCount);
    compiler.OnUses = [](TPSPascalCompiler* c, const std::string& unit) { return MDL_OnUses(c, unit); };
    if (!compiler.Compile(text)) {
      if (!name.empty()) I_Warning(FormatText("MDL_ExecuteScript(): Can not compile script %s\r\n", name));
      // The messages belong to the compiler, so they are written out while it still exists.
      for (int32_t i = 0; i < compiler.GetMessageCount(); ++i) {
        const TPSPascalCompilerMessage* m = compiler.GetMessage(i);
        I_Warning("MDL_ExecuteScript(): Pos: " + IntToTextZeroPad(6, m->Position) + ", \"" + m->MessageText() +
                  "\"\r\n");
      }
      MDL_FreeProcedures();
      return false;
    }
    compiler.GetOutput(code);
  }
  PrintText("Compile successful\r\n");
  TPSExec exec;
  // The script's calls end in these procedures, so they are registered before the code is loaded
  // and run.
  MDL_RegisterExecProcedures(exec);
  if (!exec.LoadData(code)) {
    I_Warning("MDL_ExecuteScript(): Can not run script, internal error!\r\n");
    MDL_FreeProcedures();
    return false;
  }
  // An endless script must not hang the start-up, nor one that records
  // without end fill the memory: both are stopped with what they recorded.
  int64_t budget = mdlscriptbudget;
  bool overbudget = false, full = false;
  // The hook captures locals by reference, which holds because Run() returns before they go out of
  // scope.
  exec.OnStep = [&](TPSExec* x) {
    // With a budget of 3, three calls of the hook pass and the fourth stops the script.
    if (--budget < 0) {
      overbudget = true;
    } else if (mdlcurrentloader != nullptr && mdlcurrentloader->Full()) {
      full = true;
    } else {
      return;
    }
    // The error is raised before Stop(), and the two flags remember which limit was hit for the
    // warning after the run.
    x->RaiseCodeParam(erCustomError, "Model script stopped");
    x->Stop();
  };
  PrintText("Running...\r\n");
  exec.Run();
  // A script left paused is ended here, since nothing would resume it.
  if (exec.Status == esPaused) exec.Stop();
  const std::string file = name.empty() ? std::string("<script>") : name;
  if (overbudget)
    I_Warning(FormatText("MDL_ExecuteScript(): %s: stopped after %d instructions\r\n", file,
                         static_cast<long long>(mdlscriptbudget)));
  else if (full)
    I_Warning(FormatText("MDL_ExecuteScript(): %s: stopped after recording %d commands\r\n", file,
                         mdlcommandceiling));
  // Freed after the run, when the script can no longer call the procedures.
  MDL_FreeProcedures();
  PrintText("Done\r\n");
  return true;
}

}  // namespace quarn
