#pragma once
// The script overlay: timed texts, patches, pixels, rectangles and lines that
// scripts, state actions and the console put over the game view. Items are
// drawn in list order into a private 320 x 200 8-bit canvas (index 0 is
// transparent), which is copied, scaled, into the 2D layer every frame while a
// level is played. Each item lasts its ticks of level time.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quarn {

constexpr int32_t OVERLAY_WIDTH = 320;
constexpr int32_t OVERLAY_HEIGHT = 200;
constexpr int32_t OVERLAY_SIZE = OVERLAY_WIDTH * OVERLAY_HEIGHT;

// Item kinds.
constexpr int32_t OVK_EXPIRED = 0;
constexpr int32_t OVK_TEXT = 1;
constexpr int32_t OVK_PATCH = 2;
constexpr int32_t OVK_PIXEL = 3;
constexpr int32_t OVK_RECT = 4;
constexpr int32_t OVK_LINE = 5;
constexpr int32_t OVK_STRETCHED = 6;

// One item, 292 bytes, stored raw in the savegame (little-endian). Fields a
// kind does not use are zero.
struct overlayitem_t {
  int32_t kind;
  int32_t expiretic;
  uint8_t text[256];  // length byte, then the characters
  int32_t x;
  int32_t y;
  int32_t param;  // alignment, lump number or red
  int32_t green;
  int32_t blue;
  int32_t x2;
  int32_t y2;
};
static_assert(sizeof(overlayitem_t) == 292, "overlay items are 292 bytes in savegames");

constexpr int32_t OVERLAY_ITEMSIZE = 292;

class TOverlayDrawer {
 public:
  TOverlayDrawer();
  virtual ~TOverlayDrawer();
  TOverlayDrawer(const TOverlayDrawer&) = delete;
  TOverlayDrawer& operator=(const TOverlayDrawer&) = delete;

  virtual void ClearCanvas();
  virtual void Grow();
  virtual void PutPatchLump(int32_t x, int32_t y, int32_t lump);
  virtual void PutPatch(int32_t x, int32_t y, const uint8_t* data, int32_t size);
  virtual void PutPatchStretchedLump(int32_t x1, int32_t y1, int32_t lump, int32_t x2, int32_t y2);
  virtual void PutPatchStretched(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* data,
                                 int32_t size);
  virtual void PutPixel(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);
  virtual void PutRect(int32_t x1, int32_t y1, int32_t red, int32_t green, int32_t blue, int32_t x2,
                       int32_t y2);
  virtual void PutLine(int32_t x1, int32_t y1, int32_t red, int32_t green, int32_t blue, int32_t x2,
                       int32_t y2);
  virtual void DrawDrawer(int32_t index);
  virtual void Redraw();
  // Writes the block (int32 count, then the records) at the end of buffer.
  virtual void SaveToBuffer(std::vector<uint8_t>& buffer) const;
  // Reads a block from at most size bytes at p and advances p past it. A
  // block cut inside a record or a count past the bytes is refused with a
  // warning and leaves the overlay empty; patch items find their lump again
  // by name; items of unknown kind or vanished patches are dropped.
  virtual bool LoadFromBuffer(const uint8_t*& p, int32_t size);
  virtual int32_t SaveSize() const;
  virtual void Clear();
  // Draws into the layer; tickran tells that a game tic ran since the last frame.
  virtual void DrawOnFrame(bool tickran);

  void AddPatch(int32_t ticks, const std::string& patchname, int32_t x, int32_t y);
  void AddPatchStretched(int32_t ticks, const std::string& patchname, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2);
  void AddPixel(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x, int32_t y);
  void AddRect(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2);
  void AddLine(int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2);
  void AddText(int32_t ticks, const std::string& txt, int32_t align, int32_t x, int32_t y);
  void AddLeftText(int32_t ticks, const std::string& txt, int32_t x, int32_t y);
  void AddRightText(int32_t ticks, const std::string& txt, int32_t x, int32_t y);
  void AddCenterText(int32_t ticks, const std::string& txt, int32_t x, int32_t y);
  void PutText(const std::string& text, int32_t align, int32_t x, int32_t y);
  int32_t TextWidth(const std::string& text) const;
  void MarkDirty(int64_t a, int64_t b);
  void MarkBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Takes the layer's size. The tables from layer pixels to canvas pixels
  // and back (1.5 MB at 640 x 400) are made when the overlay first needs
  // them, so a level whose scripts draw nothing holds none.
  void ReallocScreenLookup();
  int32_t ScreenRows() const;

  // Copies the layer range s..e (layer indices) from the canvas.
  void CopyRange(int32_t s, int32_t e) const;

  const uint8_t* Canvas() const { return canvas_.data(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t Capacity() const { return capacity_; }
  const overlayitem_t& Item(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  int32_t DirtyMin() const { return dirtymin_; }
  int32_t DirtyMax() const { return dirtymax_; }
  int32_t FirstScreen(int32_t c) const {
    EnsureScreenLookup();
    return firstscreen_[static_cast<size_t>(c)];
  }
  int32_t LastScreen(int32_t c) const {
    EnsureScreenLookup();
    return lastscreen_[static_cast<size_t>(c)];
  }
  bool HasScreenLookup() const { return lookupready_; }
  // Layer index ranges of the parts of a split copy (n parts), cut so that
  // no two parts share a layer pixel.
  std::vector<std::pair<int32_t, int32_t>> SplitRanges(int32_t n) const;

 private:
  overlayitem_t& NewItem(int32_t kind, int32_t ticks);
  // An item of one colour from (x1, y1) to (x2, y2); a pixel's end stays 0,
  // as every field NewItem does not set.
  void AddColoured(int32_t kind, int32_t ticks, int32_t red, int32_t green, int32_t blue, int32_t x1, int32_t y1,
                   int32_t x2, int32_t y2);
  int32_t CheckPatch(const std::string& patchname, std::string& cut) const;
  void DrawPatchInto(uint8_t* target, int32_t ox, int32_t oy, const uint8_t* data, int32_t size, bool scratch,
                     int32_t& lo, int32_t& hi);
  void WarnBadColumn(const uint8_t* data);
  void EnsureScreenLookup() const;

  std::vector<uint8_t> canvas_;   // OVERLAY_SIZE + 4 zero bytes for the 4-byte test
  std::vector<uint8_t> scratch_;  // stretched pictures, unscaled
  // Made on first use (EnsureScreenLookup), dropped when the layer's size changes.
  mutable std::vector<int32_t> lookup_;  // canvas offset per layer pixel
  mutable std::vector<int32_t> firstscreen_;
  mutable std::vector<int32_t> lastscreen_;
  mutable bool lookupready_ = false;
  int32_t layerwidth_ = 0;
  int32_t layerheight_ = 0;
  // The layer rows down to and including the first that shows the canvas's
  // bottom row (all of them when none does).
  int32_t bottomrows_ = 0;
  std::vector<overlayitem_t> items_;
  int32_t capacity_ = 0;
  int32_t dirtymin_ = OVERLAY_SIZE;
  int32_t dirtymax_ = -1;
  std::set<const uint8_t*> warnedpatches_;
};

// The game's one drawer; nullptr before PS_InitOverlay and after shut-down.
extern TOverlayDrawer* overlaydrawer;

// The savegame section of the overlay: the block of SaveToBuffer, or an
// empty one without an overlay.
class TSaveWriter;
class TSaveReader;
void PS_SaveOverlaySection(TSaveWriter& out);
bool PS_LoadOverlaySection(TSaveReader& in);

void PS_InitOverlay();
void PS_ShutDownOverlay();
// In a level: DrawOnFrame, redrawing when a game tic ran since the last call.
void PS_DrawOverlayFrame();
// Layer rows from the top that may hold overlay pixels in a level; 0 otherwise.
int32_t PS_OverlayScreenHeight();
void PS_OverlayClear();
// After a change of the layer size.
void PS_OverlayReallocScreenLookup();

class TPSPascalCompiler;
class TPSRuntimeClassImporter;
class TPSExec;
class TPSObject;
struct TPSNativeClass;
// The script class !TOverlay (TOverlay to scripts) and the predeclared
// object Overlay, which draws with the game's drawer. An overlay a script
// makes with Create has a drawer of its own that is never shown; it belongs
// to the executor, which frees it when it is cleared or freed, or at Free.
void PS_RegisterOverlayClass(TPSPascalCompiler& compiler);
void PS_RegisterOverlayRuntimeClass(TPSRuntimeClassImporter& importer, const TPSNativeClass* root);
// Stores the game's overlay object into the script's Overlay; a script
// without that variable is left alone.
void PS_BindOverlayObject(TPSExec& exec);
// Frees an overlay the script made (true); false for any other object.
bool PS_FreeScriptOverlay(TPSExec* exec, TPSObject* object);

class TProcedureList;
// The routines of the script unit PS_OVERLAY.
void PSI_AddOverlayRoutines(TProcedureList& unit);
// The ten state actions of the overlay.
void PS_BindOverlayActions();
// The eight console commands (registered once).
void PS_AddOverlayCommands();

}  // namespace quarn
