/*
 * Loads one or more script or recorded models into a single loader and draws their frames through
 * OpenGL display lists. All loading happens in the constructor, which then sizes the list cache to
 * the merged frame count. On the drawing side Draw chooses between two frame numbers, DrawFrame
 * turns a number into a position, and DrawFrameIndex compiles the list at that position on first
 * use and replays it afterwards. Drawing and destruction both issue GL calls, so they need the
 * context that owns the lists to be current.
 */
#include "opengl/mdl_vzmodel.h"

#include <GL/gl.h>

#include <cmath>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_pak.h"

namespace quarn {

namespace {

// Returns the extension with its dot, in capitals. A dot before the last slash belongs to a
// directory, so "a.b/c" gives an empty string.
std::string UpperExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return UpperCaseAscii(name.substr(dot));
}

}  // namespace

TVZModel::TVZModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                   float yscale, float zscale, const TDStringList* framemerge)
    : loader_(std::make_unique<TVZModelLoader>()),
      name_(name),
      place_(MDL_Placement(xoffset, yoffset, zoffset, xscale, yscale, zscale)) {
  PrintFormatted("  Found external model %s\r\n", name);
  LoadFrom(name);
  if (framemerge != nullptr)
    for (int32_t i = 0; i < framemerge->Count(); ++i) LoadFrom(framemerge->Get(i));
  // Counted after the last merge: framecount_ bounds each position and lists_ needs one slot per
  // frame, with 0 meaning not yet compiled.
  framecount_ = static_cast<int32_t>(loader_->Frames().size());
  lists_.assign(static_cast<size_t>(framecount_), 0);
}

TVZModel::~TVZModel() {
  for (uint32_t list : lists_)
    if (list != 0) glDeleteLists(list, 1);
}

void TVZModel::LoadFrom(const std::string& name) {
  std::unique_ptr<TPakStream> stream = MDL_OpenModelFile(name);
  if (stream == nullptr) I_Error("TVZModel.LoadFrom(): Can not find model %s!", name);
  const std::string ext = UpperExtension(name);
  if (ext == ".VZMODEL" || ext == ".TXT") {
    const int32_t size = stream->Size();
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    const int32_t got = text.empty() ? 0 : stream->Read(text.data(), size);
    // Cut to the bytes really read, so a short read hands the script parser no trailing NUL
    // characters.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    loader_->LoadFromScript(text, name);
  } else if (ext == ".DMX") {
    std::string reason;
    if (!loader_->LoadFromStream(*stream, &reason))
      I_Warning(FormatText("TVZModel.LoadFrom(): %s: %s\r\n", name, reason));
  } else {
    I_Error("TVZModel.LoadFrom(): Invalid model type %s!", name);
  }
}

uint32_t TVZModel::DisplayList(int32_t position) const {
  if (position < 0 || position >= framecount_) return 0;
  return lists_[static_cast<size_t>(position)];
}

void TVZModel::DrawFrameIndex(int32_t position) {
  if (position < 0 || position >= framecount_) return;
  uint32_t& list = lists_[static_cast<size_t>(position)];
  if (list != 0) {
    glCallList(list);
    return;
  }
  list = glGenLists(1);
  // Compiling and executing at once makes the first call draw the frame as well as record it.
  glNewList(list, GL_COMPILE_AND_EXECUTE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Scale is issued before the translation, so a vertex is moved first and scaled second: x = 1
  // with offset 10 and scale 2 lands at 22.
  glScalef(place_.xscale, place_.yscale, place_.zscale);
  glTranslatef(place_.xoffset, place_.yoffset, place_.zoffset);
  loader_->Play(loader_->Frames()[static_cast<size_t>(position)]);
  glPopMatrix();
  glEndList();
}

void TVZModel::DrawFrame(int32_t frame) {
  int32_t position = loader_->FramePosition(frame);
  // A model with a single frame shows it for whatever frame number is asked.
  if (position < 0 && framecount_ == 1) position = 0;
  if (position < 0) return;
  DrawFrameIndex(position);
}

void TVZModel::Draw(int32_t frame1, int32_t frame2, float fraction) {
  if (frame1 == frame2 || frame2 < 0 || fraction < 0.01f) {
    DrawFrame(frame1);
    return;
  }
  if (fraction > 0.999f) {
    DrawFrame(frame2);
    return;
  }
  const int32_t p1 = loader_->FramePosition(frame1), p2 = loader_->FramePosition(frame2);
  if (p1 >= 0 && p2 >= 0) {
    const double f = static_cast<double>(fraction);
    // Rounds between list positions, not frame numbers: positions 4 and 5 at fraction 0.3 give 4.3
    // and draw 4, while 2 and 10 at 0.5 draw position 6.
    DrawFrameIndex(static_cast<int32_t>(std::nearbyint((1 - f) * p1 + f * p2)));
  } else if (p1 >= 0) {
    DrawFrameIndex(p1);
  } else if (p2 >= 0) {
    DrawFrameIndex(p2);
  }
}

}  // namespace quarn
