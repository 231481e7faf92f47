#pragma once
// PCX pictures (128-byte header, run-length scan lines, a 769-byte palette
// trailer for 256 colours). The main reader takes version-5 files of 1, 8
// and 24 bits; what it refuses goes to the older reader of t_pcx4. Both work
// on the file's bytes in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

// The widest scan line per plane either reader takes, and the tallest picture.
constexpr int32_t PCXMAXLINEBYTES = 4096;
constexpr int32_t PCXMAXHEIGHT = 8192;

// Decodes a PCX file into 0x00RRGGBB colours; false with the reason in error
// ("Illegal identification byte in PCX file header" and the like).
bool T_ReadPCXImage(const uint8_t* data, int32_t size, tbitmap32_t& bitmap, std::string& error);

// Unpacks the run-length data from data[p] (p moves on, never past end) into
// one scan line of total bytes; a run that crosses the end of the line is cut
// there. Returns how many bytes were filled: fewer when the data ends early.
int32_t T_UnpackPCXLine(const uint8_t* data, int32_t& p, int32_t end, uint8_t* line, int32_t total);
// The bitmap made width x height pixels, all black, for a reader to fill.
inline void T_ClearPCXBitmap(tbitmap32_t& bitmap, int32_t width, int32_t height) {
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);
}
// The 0x00RRGGBB colour of pixel x of a scan line of three planes of
// linebytes each (red, green, blue).
inline uint32_t T_PCXPlanesColour(const uint8_t* line, int32_t linebytes, int32_t x) {
  return (static_cast<uint32_t>(line[x]) << 16) | (static_cast<uint32_t>(line[linebytes + x]) << 8) |
         line[2 * linebytes + x];
}

class TPCXTextureManager : public TTextureManager {
 public:
  TPCXTextureManager();

  // Decodes the whole picture into the target; when both readers fail, the
  // warning "TPCXTextureManager(): <main reader's reason>".
  void ReadHeader(TDStream& stream) override;
  // True when the picture decoded.
  bool ReadImage(TDStream& stream) override;

  const std::string& LastError() const { return error_; }

 private:
  std::string error_;
};

}  // namespace quarn
