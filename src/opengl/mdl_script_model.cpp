/*
 * Records the GL-like calls of a model script as a flat list of commands and replays them by frame
 * into OpenGL. While a script runs, the MDLS_ routines append to the loader in mdlcurrentloader;
 * the list can also be read from or written to its binary form. A replay opens by noting the
 * matrix mode, walks the commands of one frame and of the frames it calls, and closes by undoing
 * open begins, pushes and mode changes. The loads rebuild the sorted frame index themselves; after
 * direct calls of AddCommand, IndexFrames has to be called. Replaying needs a current OpenGL
 * context.
 */
#include "opengl/mdl_script_model.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/d_morvel.h"
#include "opengl/mdl_script.h"

namespace quarn {

// Not owned: LoadFromScript points it at the loader and leaves it set after the run, and the
// loader's destructor resets it.
TVZModelLoader* mdlcurrentloader = nullptr;
int32_t mdlcommandceiling = MDL_MAXCOMMANDS;

namespace {

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p. The caller makes sure that four bytes are there.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
float GetFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(Get32(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The index of a matrix mode's stack; -1 for modes that are not replayed.
int32_t StackOf(uint32_t mode) {
  switch (mode) {
    case GL_MODELVIEW: return 0;
    case GL_PROJECTION: return 1;
    case GL_TEXTURE: return 2;
    default: return -1;
  }
}
// In the order of StackOf's results; this table, kMaxPushes and pushes_ are all indexed by them
// and must change together.
constexpr uint32_t kStackModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
// Pushes one replay may add to each stack: the model-view stack holds at
// least 32 entries, the others at least 2, and the scene uses some of them.
constexpr int32_t kMaxPushes[3] = {16, 1, 1};

bool Record(const char* routine) {
  if (mdlcurrentloader != nullptr) return true;
  PrintText(std::string(routine) + "(): No model loader available\r\n");
  return false;
}

}  // namespace

bool MDL_SingleToInt(float f, int32_t& out) {
  // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Working in double keeps the
  // upper limit 2147483647 exact, which a float could not hold.
  const double r = std::nearbyint(static_cast<double>(f));
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  out = static_cast<int32_t>(r);
  return true;
}

TVZModelLoader::TVZModelLoader() = default;

TVZModelLoader::~TVZModelLoader() {
  Clear();
  // Without this the recording routines would write into a destroyed object. Another loader that
  // has since become current is left alone.
  if (mdlcurrentloader == this) mdlcurrentloader = nullptr;
}

void TVZModelLoader::AddCommand(int32_t type, float p1, float p2, float p3, float p4) {
  // Commands past the ceiling are dropped without a message; full_ is the only sign of it.
  if (commands_.size() >= static_cast<size_t>(mdlcommandceiling)) {
    full_ = true;
    return;
  }
  commands_.push_back(mdlcommand_t{type, {p1, p2, p3, p4}, currentframe_});
}

void TVZModelLoader::Clear() {
  commands_.clear();
  currentframe_ = 0;
  depth_ = 0;
  playing_.clear();
  frames_.clear();
  full_ = false;
}

bool TVZModelLoader::LoadFromScript(const std::string& text, const std::string& name) {
  mdlcurrentloader = this;
  // Earlier commands stay and count towards the ceiling, so a list that is already at it sets the
  // flag again at the first command.
  full_ = false;
  const bool result = MDL_ExecuteScript(text, name);
  // Done even when the script failed, since commands recorded before it stopped are kept.
  IndexFrames();
  return result;
}

bool TVZModelLoader::LoadFromBytes(const uint8_t* data, int32_t size, std::string* reason) {
  auto refuse = [&](std::string why) {
    if (reason != nullptr) *reason = std::move(why);
    return false;
  };
  // The header is two 32-bit numbers, version and count. This test also covers the null pointer an
  // empty vector may hand over.
  if (data == nullptr || size < 8) return refuse("the file is shorter than its header");
  const int32_t version = Get32(data), count = Get32(data + 4);
  if (version != MDL_DMXVERSION) return refuse(FormatText("version %d is not %d", version, MDL_DMXVERSION));
  if (count < 0) return refuse(FormatText("negative command count %d", count));
  // Computed in 64 bits, as a large count times 24 overflows 32. With count 2 and size 50, 48
  // bytes are needed and 42 are there, so the message says 6. This is the last refusal, which is
  // why the old commands are cleared only below it.
  if (static_cast<int64_t>(count) * MDL_COMMANDSIZE > static_cast<int64_t>(size) - 8)
    return refuse(FormatText("%d commands need %d bytes more than the file holds", count,
                             static_cast<int32_t>(std::min<int64_t>(
                                 static_cast<int64_t>(count) * MDL_COMMANDSIZE - (size - 8), 2147483647))));
  commands_.clear();
  commands_.reserve(static_cast<size_t>(count));
  const uint8_t* p = data + 8;
  for (int32_t i = 0; i < count; ++i, p += MDL_COMMANDSIZE) {
    mdlcommand_t c;
    c.type = Get32(p);
    for (int32_t k = 0; k < 4; ++k) c.params[k] = GetFloat(p + 4 + 4 * k);
    c.frame = Get32(p + 20);
    // The record has been read in full, so skipping it leaves p in step with the next one.
    if (c.type < 0 || c.type >= MDLC_NUMTYPES) continue;
    commands_.push_back(c);
  }
  IndexFrames();
  return true;
}

bool TVZModelLoader::LoadFromStream(TDStream& stream, std::string* reason) {
  const int32_t left = stream.Size() - stream.Position();
  std::vector<uint8_t> bytes(static_cast<size_t>(left > 0 ? left : 0));
  // A short read passes on the number of bytes received, and LoadFromBytes then refuses the data
  // if records are missing.
  const int32_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), left);
  return LoadFromBytes(bytes.data(), got > 0 ? got : 0, reason);
}

std::vector<uint8_t> TVZModelLoader::SaveToBytes() const {
  std::vector<uint8_t> out;
  // Header plus 24 bytes a command: three commands take 80 bytes.
  out.reserve(8 + commands_.size() * MDL_COMMANDSIZE);
  Put32(out, MDL_DMXVERSION);
  Put32(out, static_cast<uint32_t>(commands_.size()));
  for (const mdlcommand_t& c : commands_) {
    Put32(out, static_cast<uint32_t>(c.type));
    for (float f : c.params) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      Put32(out, bits);
    }
    Put32(out, static_cast<uint32_t>(c.frame));
  }
  return out;
}

void TVZModelLoader::IndexFrames() {
  frames_.clear();
  for (const mdlcommand_t& c : commands_) {
    frames_.push_back(c.frame);
    int32_t called;
    // A called frame is listed even if no command belongs to it. Commands in frames 0, 0 and 3,
    // the last one calling 5, give the index 0, 3, 5.
    if (c.type == MDLC_CALLFRAME && MDL_SingleToInt(c.params[0], called)) frames_.push_back(called);
  }
  std::sort(frames_.begin(), frames_.end());
  frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
}

int32_t TVZModelLoader::FramePosition(int32_t frame) const {
  // The binary search relies on the order IndexFrames leaves. With 0, 3, 5 indexed, frame 5 is at
  // position 2 and frame 4 gives -1.
  const auto it = std::lower_bound(frames_.begin(), frames_.end(), frame);
  if (it == frames_.end() || *it != frame) return -1;
  return static_cast<int32_t>(it - frames_.begin());
}

void TVZModelLoader::Play(int32_t frame) {
  depth_ = 0;
  playing_.clear();
  PlayFrame(frame);
}

void TVZModelLoader::OpenReplay() {
  inbegin_ = false;
  modechanged_ = false;
  GLint mode = GL_MODELVIEW;
  // The mode is read back from OpenGL because the replay may start in any mode and has to return
  // to it.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  matrixmode_ = static_cast<uint32_t>(mode);
  for (int32_t& p : pushes_) p = 0;
  lasts_ = lastt_ = 0;
}

// Leaves begin/end, the matrix mode and the matrix stacks as the replay
// found them, whatever the commands did.
void TVZModelLoader::CloseReplay() {
  // The open begin must be ended first, since OpenGL accepts neither glMatrixMode nor glPopMatrix
  // before glEnd.
  if (inbegin_) {
    glEnd();
    inbegin_ = false;
  }
  for (int32_t s = 0; s < 3; ++s) {
    if (pushes_[s] == 0) continue;
    // Pops act on the stack of the current mode, so each stack is selected before it is unwound.
    // That changes the mode, hence the flag that has it restored below.
    glMatrixMode(kStackModes[s]);
    modechanged_ = true;
    for (; pushes_[s] > 0; --pushes_[s]) glPopMatrix();
  }
  if (modechanged_) glMatrixMode(matrixmode_);
  modechanged_ = false;
}

void TVZModelLoader::PlayFrame(int32_t frame) {
  // Only the outermost call opens and closes the replay; a nested one must not reset the push
  // counts or end the outer frame's begin.
  const bool top = depth_ == 0;
  if (top) OpenReplay();
  Walk(frame, false, 0, 0);
  if (top) CloseReplay();
}

void TVZModelLoader::PlayFrameUV(int32_t frame, int32_t width, int32_t height) {
  const bool top = depth_ == 0;
  if (top) {
    playing_.clear();
    OpenReplay();
  }
  Walk(frame, true, width, height);
  if (top) CloseReplay();
}

void TVZModelLoader::Walk(int32_t frame, bool uv, int32_t width, int32_t height) {
  if (depth_ >= MDL_MAXDEPTH) return;
  // Breaks cycles: if frame 1 calls 2 and 2 calls 1, the second 1 is ignored. Calling a frame
  // twice in a row still works, because it leaves playing_ when its walk ends.
  if (std::find(playing_.begin(), playing_.end(), frame) != playing_.end()) return;
  playing_.push_back(frame);
  ++depth_;
  // By index: nothing appends while a frame plays, but stay safe if it did.
  for (size_t i = 0; i < commands_.size(); ++i) {
    const mdlcommand_t c = commands_[i];
    // A script may return to a frame with SetFrame, so its commands need not be adjacent; the
    // whole list is scanned and the recorded order kept.
    if (c.frame != frame) continue;
    if (c.type == MDLC_CALLFRAME) {
      int32_t called;
      if (MDL_SingleToInt(c.params[0], called)) Walk(called, uv, width, height);
      continue;
    }
    if (!uv) {
      SendCommand(c);
      continue;
    }
    // The UV replay draws the texture layout flat: begin and end go through, each vertex is placed
    // by the latest texture coordinate, and colours, normals and matrix commands are left out.
    switch (c.type) {
      case MDLC_GLBEGIN:
      case MDLC_GLEND: SendCommand(c); break;
      case MDLC_GLTEXCOORD2F:
        lasts_ = c.params[0];
        lastt_ = c.params[1];
        break;
      case MDLC_GLVERTEX3F: {
        int32_t x, y;
        if (!inbegin_) break;
        if (!MDL_SingleToInt(static_cast<float>(width) * lasts_, x)) break;
        // The t axis is flipped, so t 0 falls on y = height. With width 256, height 128, s 0.5 and
        // t 0.25, the point is x 128, y 128 - 32 = 96.
        if (!MDL_SingleToInt(static_cast<float>(height) - static_cast<float>(height) * lastt_, y)) break;
        glVertex2i(x, y);
        if (trace != nullptr) trace->push_back(mdlcommand_t{MDLC_GLVERTEX3F, {float(x), float(y), 0, 0}, frame});
        break;
      }
      default: break;
    }
  }
  playing_.erase(std::find(playing_.begin(), playing_.end(), frame));
  --depth_;
}

void TVZModelLoader::SendCommand(const mdlcommand_t& c) {
  const float* p = c.params;
  // Only vertex data is legal between glBegin and glEnd.
  const bool vertexdata = c.type == MDLC_GLTEXCOORD2F || c.type == MDLC_GLVERTEX3F || c.type == MDLC_GLCOLOR3F ||
                          c.type == MDLC_GLCOLOR4F || c.type == MDLC_GLNORMAL3F;
  // This also drops a second glBegin inside an open one, and keeps the mode query below from
  // running where OpenGL forbids it.
  if (inbegin_ && !vertexdata && c.type != MDLC_GLEND) return;
  switch (c.type) {
    case MDLC_GLBEGIN: {
      int32_t mode;
      // The mode was recorded as a single and may come from a file, so it is converted and checked
      // against the ten primitive types, GL_POINTS to GL_POLYGON.
      if (!MDL_SingleToInt(p[0], mode) || mode < GL_POINTS || mode > GL_POLYGON) return;
      glBegin(static_cast<GLenum>(mode));
      inbegin_ = true;
      break;
    }
    case MDLC_GLEND:
      if (!inbegin_) return;
      glEnd();
      inbegin_ = false;
      break;
    case MDLC_GLTEXCOORD2F: glTexCoord2f(p[0], p[1]); break;
    case MDLC_GLVERTEX3F: glVertex3f(p[0], p[1], p[2]); break;
    case MDLC_GLCOLOR3F: glColor3f(p[0], p[1], p[2]); break;
    case MDLC_GLCOLOR4F: glColor4f(p[0], p[1], p[2], p[3]); break;
    case MDLC_GLNORMAL3F: glNormal3f(p[0], p[1], p[2]); break;
    case MDLC_GLMATRIXMODE: {
      int32_t mode;
      if (!MDL_SingleToInt(p[0], mode) || StackOf(static_cast<uint32_t>(mode)) < 0) return;
      glMatrixMode(static_cast<GLenum>(mode));
      modechanged_ = true;
      break;
    }
    case MDLC_GLPUSHMATRIX:
    case MDLC_GLPOPMATRIX: {
      GLint mode = GL_MODELVIEW;
      glGetIntegerv(GL_MATRIX_MODE, &mode);
      const int32_t s = StackOf(static_cast<uint32_t>(mode));
      if (s < 0) return;
      if (c.type == MDLC_GLPUSHMATRIX) {
        // A push over the limit is dropped before it reaches OpenGL and is not counted, so
        // CloseReplay pops exactly what was pushed.
        if (pushes_[s] >= kMaxPushes[s]) return;
        glPushMatrix();
        ++pushes_[s];
      } else {
        // Pops never reach below what the replay found.
        if (pushes_[s] == 0) return;
        glPopMatrix();
        --pushes_[s];
      }
      break;
    }
    case MDLC_GLTRANSLATEF: glTranslatef(p[0], p[1], p[2]); break;
    case MDLC_GLROTATEF: glRotatef(p[0], p[1], p[2], p[3]); break;
    case MDLC_GLLOADIDENTITY: glLoadIdentity(); break;
    case MDLC_GLSCALEF: glScalef(p[0], p[1], p[2]); break;
    // SetFrame records end here: their effect is already in the frame number of the commands after
    // them. Returning, like the refusals above, keeps them out of the trace.
    default: return;
  }
  if (trace != nullptr) trace->push_back(c);
}

// This and the routines below share one pattern: Record checks for a loader and prints a warning
// if there is none, then the arguments are stored as singles, unused ones as 0.
void MDLS_glBegin(uint32_t mode) {
  if (Record("MDLS_glBegin")) mdlcurrentloader->AddCommand(MDLC_GLBEGIN, static_cast<float>(mode));
}
void MDLS_glEnd() {
  if (Record("MDLS_glEnd")) mdlcurrentloader->AddCommand(MDLC_GLEND);
}
void MDLS_glTexCoord2f(float s, float t) {
  if (Record("MDLS_glTexCoord2f")) mdlcurrentloader->AddCommand(MDLC_GLTEXCOORD2F, s, t);
}
void MDLS_glVertex3f(float x, float y, float z) {
  if (Record("MDLS_glVertex3f")) mdlcurrentloader->AddCommand(MDLC_GLVERTEX3F, x, y, z);
}
void MDLS_glColor3f(float r, float g, float b) {
  if (Record("MDLS_glColor3f")) mdlcurrentloader->AddCommand(MDLC_GLCOLOR3F, r, g, b);
}
void MDLS_glColor4f(float r, float g, float b, float a) {
  if (Record("MDLS_glColor4f")) mdlcurrentloader->AddCommand(MDLC_GLCOLOR4F, r, g, b, a);
}
void MDLS_glNormal3f(float nx, float ny, float nz) {
  if (Record("MDLS_glNormal3f")) mdlcurrentloader->AddCommand(MDLC_GLNORMAL3F, nx, ny, nz);
}
void MDLS_glMatrixMode(uint32_t mode) {
  if (Record("MDLS_glMatrixMode")) mdlcurrentloader->AddCommand(MDLC_GLMATRIXMODE, static_cast<float>(mode));
}
void MDLS_glPushMatrix() {
  if (Record("MDLS_glPushMatrix")) mdlcurrentloader->AddCommand(MDLC_GLPUSHMATRIX);
}
void MDLS_glPopMatrix() {
  if (Record("MDLS_glPopMatrix")) mdlcurrentloader->AddCommand(MDLC_GLPOPMATRIX);
}
void MDLS_glTranslatef(float x, float y, float z) {
  if (Record("MDLS_glTranslatef")) mdlcurrentloader->AddCommand(MDLC_GLTRANSLATEF, x, y, z);
}
void MDLS_glRotatef(float a, float x, float y, float z) {
  if (Record("MDLS_glRotatef")) mdlcurrentloader->AddCommand(MDLC_GLROTATEF, a, x, y, z);
}
void MDLS_glLoadIdentity() {
  if (Record("MDLS_glLoadIdentity")) mdlcurrentloader->AddCommand(MDLC_GLLOADIDENTITY);
}
void MDLS_glScalef(float x, float y, float z) {
  if (Record("MDLS_glScalef")) mdlcurrentloader->AddCommand(MDLC_GLSCALEF, x, y, z);
}
void MDLS_SetFrame(int32_t frm) {
  if (!Record("MDLS_SetFrame")) return;
  // The frame is changed first, so the SetFrame record itself already carries the new number.
  mdlcurrentloader->SetCurrentFrame(frm);
  mdlcurrentloader->AddCommand(MDLC_SETFRAME, static_cast<float>(frm));
}
// Nothing is replayed here; the call is resolved in Walk, so a script may call a frame it fills
// later.
void MDLS_CallFrame(int32_t frm) {
  if (Record("MDLS_CallFrame")) mdlcurrentloader->AddCommand(MDLC_CALLFRAME, static_cast<float>(frm));
}

}  // namespace quarn
