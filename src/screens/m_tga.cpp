/*
 * Reads and writes uncompressed true-colour TGA images and turns them into JPEG files through
 * libjpeg. A bitmap keeps its rows top first and without padding, and SetSize fixes the layout
 * that ScanLine and both stream functions rely on. M_SaveTGAAsJPEG loads a TGA into such a bitmap,
 * swaps its blue, green, red pixels to red, green, blue and hands the block to CompressJPEG, whose
 * result it writes out.
 */
#include "screens/m_tga.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "base/i_system.h"
#include "base/m_misc.h"

namespace quarn {

namespace {

constexpr int32_t TGAHEADERSIZE = 18;

// Low byte first: 0x40 0x01 gives 64 + 256 = 320.
int32_t GetWord(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The inverse of GetWord; only the low 16 bits are stored, so v must lie in 0..65535.
void PutWord(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void Refuse(const std::string& name, const char* why) {
  I_WarningFmt("TTGABitmap.LoadTGA(): %s: Couldn't load TGA Image. %s\r\n", name, why);
}

// libjpeg reports errors by calling error_exit, which must not return.
struct jpegerror_t {
  // Must stay the first member: JPEGErrorExit casts libjpeg's pointer to it back to the whole
  // struct to reach jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void JPEGErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<jpegerror_t*>(cinfo->err)->jump, 1); }
// Keeps libjpeg's own message text off stderr.
void JPEGOutputMessage(j_common_ptr) {}

// Only plain data lives in this frame, so leaving it by longjmp skips no
// destructor. The output block is malloc'ed by libjpeg; the caller frees it.
bool CompressJPEG(const uint8_t* rgb, int32_t width, int32_t height, int32_t quality, unsigned char** out,
                  unsigned long* outsize) {
  jpeg_compress_struct cinfo;
  jpegerror_t error;
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JPEGErrorExit;
  error.pub.output_message = JPEGOutputMessage;
  // Armed before the first libjpeg call that can fail. A later error comes back here with a
  // nonzero value, and the compressor's memory is released.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outsize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Full colour resolution: screenshots hold sharp text and lines.
  cinfo.comp_info[0].h_samp_factor = 1;
  cinfo.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTGABitmap
// ---------------------------------------------------------------------------

void TTGABitmap::SetSize(int32_t width, int32_t height, int32_t bits) {
  // Negative sizes become 0, and a depth other than 8 or 32 becomes 24, so 16 gives 24. Old pixels
  // are dropped and the new ones start as zero.
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  bits_ = bits == 8 || bits == 32 ? bits : 24;
  pixels_.assign(static_cast<size_t>(width_) * height_ * (bits_ / 8), 0);
}

uint8_t* TTGABitmap::ScanLine(int32_t row) {
  if (row < 0 || row >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(row) * width_ * (bits_ / 8);
}

const uint8_t* TTGABitmap::ScanLine(int32_t row) const {
  if (row < 0 || row >= height_) return nullptr;
  return pixels_.data() + static_cast<size_t>(row) * width_ * (bits_ / 8);
}

bool TTGABitmap::LoadTGA(TDStream& stream, const std::string& name) {
  uint8_t h[TGAHEADERSIZE];
  if (stream.Read(h, TGAHEADERSIZE) != TGAHEADERSIZE) {
    Refuse(name, "The file ends inside its header.");
    return false;
  }
  const int32_t idlength = h[0];
  // The ID field sits between the header and the pixels, so it has to be read past even though its
  // content is not used.
  if (idlength > 0) {
    std::vector<uint8_t> id(static_cast<size_t>(idlength));
    if (stream.Read(id.data(), idlength) != idlength) {
      Refuse(name, "The file ends inside its ID field.");
      return false;
    }
  }
  const int32_t type = h[2];
  const int32_t depth = h[16];
  if (type != 2 && type != 10) {
    Refuse(name, "Only 24 and 32bit TGA Images supported.");
    return false;
  }
  if (h[1] != 0) {
    Refuse(name, "Colormapped TGA images not supported.");
    return false;
  }
  if (depth != 24 && depth != 32) {
    Refuse(name, "Only 24 and 32bit TGA Images supported.");
    return false;
  }
  if (type == 10) {
    Refuse(name, "Only standard 24, 32 bit TGA Images supported.");
    return false;
  }
  const int32_t width = GetWord(h + 12);
  const int32_t height = GetWord(h + 14);
  if (width == 0 || height == 0) {
    Refuse(name, "The image is 0 pixels wide or high.");
    return false;
  }
  // Every row must be there before anything is allocated for them.
  const int64_t rowbytes = int64_t{width} * (depth / 8);
  // The position is now at the first pixel, as there is no colour map. The product needs 64 bits:
  // 65535 x 65535 pixels of 4 bytes take about 17 billion bytes.
  const int64_t remaining = int64_t{stream.Size()} - stream.Position();
  if (rowbytes * height > remaining) {
    Refuse(name, "The file ends before its last pixel row.");
    return false;
  }
  // Filled first and taken over only when complete, so a failed load leaves this bitmap as it was.
  TTGABitmap temporary;
  temporary.SetSize(width, height, depth);
  const bool topdown = (h[17] & 0x20) != 0;
  for (int32_t i = 0; i < height; ++i) {
    // Without the top-down bit the file starts with the bottom row: at height 3 its rows go to 2,
    // 1, 0.
    uint8_t* row = temporary.ScanLine(topdown ? i : height - 1 - i);
    if (stream.Read(row, static_cast<int32_t>(rowbytes)) != rowbytes) {
      Refuse(name, "The file ends before its last pixel row.");
      return false;
    }
  }
  width_ = temporary.width_;
  height_ = temporary.height_;
  bits_ = temporary.bits_;
  pixels_ = std::move(temporary.pixels_);
  return true;
}

bool TTGABitmap::SaveTGA(TDStream& stream) const {
  const int32_t depth = bits_ == 32 ? 32 : 24;
  const int32_t bpp = depth / 8;
  uint8_t h[TGAHEADERSIZE] = {};
  h[2] = 2;
  PutWord(h + 12, width_);
  PutWord(h + 14, height_);
  h[16] = static_cast<uint8_t>(depth);
  if (stream.Write(h, TGAHEADERSIZE) != TGAHEADERSIZE) return false;
  std::vector<uint8_t> row(static_cast<size_t>(width_) * bpp);
  // The header's descriptor byte is left 0, which means bottom row first, so the rows go out from
  // the last to the first.
  for (int32_t r = height_ - 1; r >= 0; --r) {
    const uint8_t* src = ScanLine(r);
    if (bits_ == 8) {
      for (int32_t x = 0; x < width_; ++x) {
        // An entry 0xFF8000 is written as 00 80 FF: blue, green, red. An 8-bit image thus goes out
        // as 24-bit.
        const uint32_t c = palette[src[x]];
        row[x * 3 + 0] = static_cast<uint8_t>(c & 0xFF);
        row[x * 3 + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<uint8_t>((c >> 16) & 0xFF);
      }
    } else {
      std::memcpy(row.data(), src, row.size());
    }
    const int32_t bytes = static_cast<int32_t>(row.size());
    if (stream.Write(row.data(), bytes) != bytes) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// JPEG copies
// ---------------------------------------------------------------------------

bool M_SaveTGAAsJPEG(const std::string& tganame, const std::string& jpegname, int32_t quality) {
  TTGABitmap bitmap;
  {
    TFile file(tganame, fOpenRead);
    if (!file.IsOpen()) {
      I_WarningFmt("M_SaveTGAAsJPEG(): Couldn't open %s\r\n", tganame);
      return false;
    }
    if (!bitmap.LoadTGA(file, tganame)) return false;
  }
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  // LoadTGA leaves only 24 or 32 bits, so this is 3 or 4; at 4 the loop below steps over the
  // fourth byte.
  const int32_t bpp = bitmap.Bits() / 8;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* src = bitmap.ScanLine(r);
    uint8_t* dst = rgb.data() + static_cast<size_t>(r) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      dst[x * 3 + 0] = src[x * bpp + 2];
      dst[x * 3 + 1] = src[x * bpp + 1];
      dst[x * 3 + 2] = src[x * bpp + 0];
    }
  }
  unsigned char* out = nullptr;
  unsigned long outsize = 0;
  const bool ok = CompressJPEG(rgb.data(), width, height, ClampInt(quality, 0, 100), &out, &outsize);
  bool written = false;
  // The writer is given a signed 32-bit count, so a larger block is not written and the result is
  // false.
  if (ok && outsize <= 0x7FFFFFFF) written = M_WriteFileData(jpegname, out, static_cast<int32_t>(outsize));
  std::free(out);
  return written;
}

}  // namespace quarn
