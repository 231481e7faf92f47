/*
 * Draws a model by calling functions found in external libraries. Construction loads the named
 * library and then any merge files; each that yields a draw function adds it to procs_ and its
 * name to loaded_. Draw calls those functions in load order under one placement matrix, and the
 * destructor gives the libraries back.
 */
#include "opengl/mdl_dllmodel.h"

#include <GL/gl.h>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "platform/sys_ffi.h"
#include "play/p_services.h"

namespace quarn {


TDLLModel::TDLLModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const TDStringList* framemerge)
    : TDLLModel(name, std::string(), xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge) {}

TDLLModel::TDLLModel(const std::string& name, const std::string& procname, float xoffset, float yoffset,
                     float zoffset, float xscale, float yscale, float zscale, const TDStringList* framemerge)
    : name_(name),
      procname_(procname),
      place_(MDL_Placement(xoffset, yoffset, zoffset, xscale, yscale, zscale)) {
  PrintFormatted("  Found external model %s\r\n", name);
  LoadFrom(name);
  if (framemerge != nullptr)
    for (int32_t i = 0; i < framemerge->Count(); ++i) LoadFrom(framemerge->Get(i));
}

TDLLModel::~TDLLModel() {
  // The pointers lead into library code, so they are dropped before the libraries are unloaded.
  procs_.clear();
  for (const std::string& n : loaded_) P_Scripts.MDL_PAKUnLoadDll(n);
}

void TDLLModel::LoadFrom(const std::string& name) {
  // Library code runs only when the user allowed it: the loader decides, and
  // without one nothing is loaded.
  void* library = P_Scripts.MDL_PAKLoadDll(name);
  if (library == nullptr) {
    I_Warning(FormatText("TDLLModel.LoadFrom(): Can not load model %s\r\n", name));
    return;
  }
  // The first symbol found wins: for procname "car" the order is car, _car, draw, _draw.
  std::vector<std::string> tries;
  if (!procname_.empty()) {
    tries.push_back(procname_);
    tries.push_back("_" + procname_);
  }
  tries.push_back("draw");
  tries.push_back("_draw");
  void* proc = nullptr;
  for (const std::string& t : tries)
    if ((proc = Sys_LibrarySymbol(library, t)) != nullptr) break;
  if (proc == nullptr) {
    // Nothing to call: the library goes back at once.
    P_Scripts.MDL_PAKUnLoadDll(name);
    I_Warning(FormatText("TDLLModel.LoadFrom(): Can not load model %s\r\n", name));
    return;
  }
  procs_.push_back(reinterpret_cast<mdldrawproc_t>(proc));
  // Recorded only on success, so the destructor does not unload a library already given back
  // above.
  loaded_.push_back(name);
}

void TDLLModel::Draw(int32_t frame1, int32_t frame2, float fraction) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Scaling is issued before the translation, so offsets are scaled too: scale 0.5 and offset 2
  // move the model by 1.
  glScalef(place_.xscale, place_.yscale, place_.zscale);
  glTranslatef(place_.xoffset, place_.yoffset, place_.zoffset);
  // A non-zero result skips the remaining libraries, but the matrix is still popped.
  for (mdldrawproc_t proc : procs_)
    if (proc(frame1, frame2, fraction) != 0) break;
  glPopMatrix();
}

void TDLLModel::DrawFrame(int32_t frame) { Draw(frame, frame, 0); }

}  // namespace quarn
