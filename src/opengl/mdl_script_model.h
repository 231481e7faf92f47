#pragma once
// Recorded model commands: what a model script's GL-like calls leave behind,
// each tagged with the frame current at the call, stored as ".DMX" files of
// 24-byte records and replayed frame by frame into OpenGL.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

class TDStream;

enum mdlcommandtype_t : int32_t {
  MDLC_GLBEGIN = 0,
  MDLC_GLEND = 1,
  MDLC_GLTEXCOORD2F = 2,
  MDLC_GLVERTEX3F = 3,
  MDLC_GLCOLOR3F = 4,
  MDLC_GLCOLOR4F = 5,
  MDLC_GLNORMAL3F = 6,
  MDLC_GLMATRIXMODE = 7,
  MDLC_GLPUSHMATRIX = 8,
  MDLC_GLPOPMATRIX = 9,
  MDLC_GLTRANSLATEF = 10,
  MDLC_GLROTATEF = 11,
  MDLC_GLLOADIDENTITY = 12,
  MDLC_GLSCALEF = 13,
  MDLC_SETFRAME = 14,
  MDLC_CALLFRAME = 15,
  MDLC_NUMTYPES = 16,
};

// One command; also the record of the ".DMX" file (type, four singles,
// frame; little-endian).
struct mdlcommand_t {
  int32_t type;
  float params[4];
  int32_t frame;
};
static_assert(sizeof(mdlcommand_t) == 24);
constexpr int32_t MDL_COMMANDSIZE = 24;
constexpr int32_t MDL_DMXVERSION = 1;

// Nesting of CallFrame at most.
constexpr int32_t MDL_MAXDEPTH = 20;
// Commands one loader records at most; a script past it is stopped.
constexpr int32_t MDL_MAXCOMMANDS = 1 << 20;
extern int32_t mdlcommandceiling;

// The nearest int32 of a recorded single (halves to even); false when there
// is none (NaN, or outside int32).
bool MDL_SingleToInt(float f, int32_t& out);

class TVZModelLoader {
 public:
  TVZModelLoader();
  virtual ~TVZModelLoader();
  TVZModelLoader(const TVZModelLoader&) = delete;
  TVZModelLoader& operator=(const TVZModelLoader&) = delete;

  virtual void PlayFrame(int32_t frame);
  virtual void PlayFrameUV(int32_t frame, int32_t width, int32_t height);

  // Appends a command stamped with the current frame; past mdlcommandceiling
  // nothing more is recorded and Full() turns true.
  void AddCommand(int32_t type, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);
  void SetCurrentFrame(int32_t frame) { currentframe_ = frame; }
  bool Full() const { return full_; }

  // Compiles and runs a script into this loader (appending to what is
  // recorded); name is the file the warnings name.
  bool LoadFromScript(const std::string& text, const std::string& name = std::string());
  // A ".DMX" file: version 1, a count, then count records that must all be
  // there. Replaces the commands; refused files leave them as they were and
  // say why in reason. Records of unknown types are skipped.
  bool LoadFromStream(TDStream& stream, std::string* reason = nullptr);
  bool LoadFromBytes(const uint8_t* data, int32_t size, std::string* reason = nullptr);
  // The file form of the commands.
  std::vector<uint8_t> SaveToBytes() const;

  void Clear();
  void IndexFrames();
  // Replays a frame from the top: depth 0, nothing being played.
  void Play(int32_t frame);

  const std::vector<mdlcommand_t>& Commands() const { return commands_; }
  // Every frame a command carries or a CallFrame names, ascending.
  const std::vector<int32_t>& Frames() const { return frames_; }
  int32_t FramePosition(int32_t frame) const;

  // The commands sent to OpenGL are also appended here when set.
  std::vector<mdlcommand_t>* trace = nullptr;

 private:
  void SendCommand(const mdlcommand_t& c);
  void Walk(int32_t frame, bool uv, int32_t width, int32_t height);
  void OpenReplay();
  void CloseReplay();

  std::vector<mdlcommand_t> commands_;
  int32_t currentframe_ = 0;
  int32_t depth_ = 0;
  std::vector<int32_t> playing_;
  std::vector<int32_t> frames_;
  bool full_ = false;

  // What one replay changed, undone at its end: whether it is inside
  // glBegin, the matrix mode it set and the pushes per matrix stack.
  bool inbegin_ = false;
  uint32_t matrixmode_ = 0;
  bool modechanged_ = false;
  int32_t pushes_[3] = {0, 0, 0};
  float lasts_ = 0, lastt_ = 0;
};

// The loader the recording routines write into; nullptr when none.
extern TVZModelLoader* mdlcurrentloader;

// The native routines behind the script's model-building routines.
void MDLS_glBegin(uint32_t mode);
void MDLS_glEnd();
void MDLS_glTexCoord2f(float s, float t);
void MDLS_glVertex3f(float x, float y, float z);
void MDLS_glColor3f(float r, float g, float b);
void MDLS_glColor4f(float r, float g, float b, float a);
void MDLS_glNormal3f(float nx, float ny, float nz);
void MDLS_glMatrixMode(uint32_t mode);
void MDLS_glPushMatrix();
void MDLS_glPopMatrix();
void MDLS_glTranslatef(float x, float y, float z);
void MDLS_glRotatef(float a, float x, float y, float z);
void MDLS_glLoadIdentity();
void MDLS_glScalef(float x, float y, float z);
void MDLS_SetFrame(int32_t frm);
void MDLS_CallFrame(int32_t frm);

}  // namespace quarn
