// Whole-file helpers and screenshots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "base/z_zone.h"
#include "platform/sys_files.h"
#include "base/d_services.h"

namespace quarn {


namespace {

// The fixed part of a TGA file. The files written here have no ID field and no colour map, so the
// pixels follow at once.
constexpr int32_t TGAHEADERSIZE = 18;

// A block of the tracked allocator, freed when it goes out of scope.
class TTrackedBuffer {
 public:
  // The zeroed block matters to the TGA writer, which sets only those header bytes that are not 0.
  explicit TTrackedBuffer(size_t size) : size_(size), data_(static_cast<uint8_t*>(AllocZeroed(size))) {}
  // Freeing needs the size that was allocated, which is why it is kept beside the pointer.
  ~TTrackedBuffer() { FreeTracked(data_, size_); }
  // A copy would free the same block a second time.
  TTrackedBuffer(const TTrackedBuffer&) = delete;
  TTrackedBuffer& operator=(const TTrackedBuffer&) = delete;
  uint8_t* Data() { return data_; }

 private:
  size_t size_;
  uint8_t* data_;
};

// The frame's size, when there is a frame to read and its TGA fits in a file.
bool FrameSize(int32_t& width, int32_t& height) {
  width = gl_screenwidth;
  height = gl_screenheight;
  // TGA stores each side in 16 bits.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  // Computed in 64 bits because the product can exceed int32. The limit is the int32 count that
  // M_WriteFileData takes; 1920 x 1080 gives 18 + 8294400 = 8294418 bytes.
  const int64_t bytes = TGAHEADERSIZE + int64_t{width} * height * 4;
  return bytes <= 0x7FFFFFFF;
}

// Low byte first, as TGA stores its numbers: 1920 is 0x0780 and becomes 0x80, 0x07.
void PutWord(uint8_t* p, int32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

bool HasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------
// Whole-file helpers
// ---------------------------------------------------------------------------

bool M_WriteFileData(const std::string& name, const void* buffer, int32_t count) {
  TSysAtomicFile out;
  if (!out.Begin(name)) return false;
  // A negative count is treated as 0. The buffer is not touched then, but an empty file is still
  // committed.
  const int32_t want = count > 0 ? count : 0;
  const int32_t written = want > 0 ? out.File().Write(buffer, want) : 0;
  // A short write keeps the old file: the new one is abandoned.
  if (written != want) return false;
  if (!out.Commit()) return false;
  return written > 0;
}

int32_t M_AppendFileData(const std::string& name, const void* buffer, int32_t count) {
  // A missing file is created even when count is 0 or less; the result is 0 in that case.
  if (!FileIsPresent(name)) return M_WriteFileData(name, buffer, count) ? count : 0;
  if (count <= 0) return 0;
  TFile file(name, fOpenReadWrite);
  if (!file.IsOpen()) return 0;
  file.Seek(0, sFromEnd);
  return file.Write(buffer, count);
}

int32_t M_ReadFile(const std::string& name, void*& buffer) {
  // Stays null until the whole file has been read, so the caller never gets a partly filled block.
  buffer = nullptr;
  TFile file(name, fOpenRead);
  if (!file.IsOpen()) I_Error("M_ReadFile(): Could not read file %s", name);
  const int32_t size = file.Size();
  void* block = Z_Malloc(size, ZT_STATIC, nullptr);
  if (file.Read(block, size) < size) {
    Z_Free(block);
    I_Error("M_ReadFile(): Could not read file %s", name);
  }
  buffer = block;
  return size;
}

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------

void M_FixScreenShotFormat() {
  // Trimming comes first so that the dot is found at position 0: " .jpg" gives JPG, while "jpeg"
  // and "bmp" give PNG.
  std::string format = UpperCaseAscii(TrimText(screenshotformat));
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  if (format != "PNG" && format != "JPG" && format != "TGA") format = "PNG";
  screenshotformat = format;
}

bool M_WriteTGAScreenshot(const std::string& name) {
  int32_t width, height;
  if (!FrameSize(width, height)) return false;
  const size_t pixels = static_cast<size_t>(width) * height;
  const size_t size = TGAHEADERSIZE + pixels * 4;
  TTrackedBuffer buffer(size);
  uint8_t* header = buffer.Data();
  header[2] = 2;  // uncompressed true colour
  // The header holds the width at bytes 12 and 13, the height at 14 and 15, and the bits per pixel
  // at 16.
  PutWord(header + 12, width);
  PutWord(header + 14, height);
  header[16] = 32;
  header[17] = 0;  // bottom-left origin, as the frame's rows come
  uint8_t* frame = header + TGAHEADERSIZE;
  // The pixels are read straight into place behind the header. Their blue, green, red order is the
  // one TGA uses, so no bytes are swapped.
  if (!D_Renderer.GL_ReadScreenPixels(frame)) return false;
  // The fourth byte as read is not kept; 255 makes the picture opaque in programs that honour
  // alpha.
  for (size_t i = 0; i < pixels; ++i) frame[i * 4 + 3] = 255;
  return M_WriteFileData(name, buffer.Data(), static_cast<int32_t>(size));
}

bool M_WritePNGScreenshot(const std::string& name) {
  int32_t width, height;
  if (!FrameSize(width, height)) return false;
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<uint8_t> rgb;
  {
    // The inner scope frees this block before the PNG is encoded, so the frame and the encoded
    // picture are not held together.
    TTrackedBuffer frame(pixels * 4);
    if (!D_Renderer.GL_ReadScreenPixels(frame.Data())) return false;
    // The frame's rows run upward; the picture's downward.
    rgb.resize(pixels * 3);
    for (int32_t r = 0; r < height; ++r) {
      // With a height of 1080, picture row 0 comes from frame row 1079.
      const uint8_t* src = frame.Data() + static_cast<size_t>(height - 1 - r) * width * 4;
      uint8_t* dst = rgb.data() + static_cast<size_t>(r) * width * 3;
      for (int32_t x = 0; x < width; ++x) {
        // Swaps blue and red, because PNG_FORMAT_RGB expects red first.
        dst[x * 3 + 0] = src[x * 4 + 2];
        dst[x * 3 + 1] = src[x * 4 + 1];
        dst[x * 3 + 2] = src[x * 4 + 0];
      }
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size; the second call writes the bytes. The row
  // stride of 0 tells libpng that the rows are tightly packed, as they are in rgb.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> out(size);
  const int ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  if (ok == 0 || size > 0x7FFFFFFF) return false;
  return M_WriteFileData(name, out.data(), static_cast<int32_t>(size));
}

// The JPEG of a screenshot's TGA, at quality 100.
static bool M_SaveTGAAsJPEGCopy(const std::string& tganame, const std::string& jpegname) {
  return D_FrontEnd.M_SaveTGAAsJPEG(tganame, jpegname, 100);
}

void M_CaptureScreenShot(const std::string& name, bool quiet) {
  M_FixScreenShotFormat();
  const std::string data = M_CDROMPathOf("DATA");
  // The parent comes first, then SCREENSHOTS, then its subfolders, so each folder has somewhere to
  // go.
  MakeFolderPath(data);
  for (const char* sub : {"\\SCREENSHOTS", "\\SCREENSHOTS\\TGA", "\\SCREENSHOTS\\JPG", "\\SCREENSHOTS\\PNG"})
    MakeFolderPath(data + sub);

  std::string format = screenshotformat;
  std::string tganame, jpgname, pngname;
  if (!name.empty()) {
    const std::string ext = UpperCaseAscii(FileExtOf(name));
    if (ext == ".TGA" || ext == ".JPG" || ext == ".PNG") {
      // An extension in the name wins over screenshotformat.
      format = ext.substr(1);
      // Cuts three letters and keeps the dot. "shot.TGA" gives the stem "shot." and then shot.TGA,
      // shot.jpg and shot.png, so the caller's spelling survives for the chosen format.
      const std::string stem = name.substr(0, name.size() - 3);
      tganame = stem + (format == "TGA" ? name.substr(name.size() - 3) : "tga");
      jpgname = stem + (format == "JPG" ? name.substr(name.size() - 3) : "jpg");
      pngname = stem + (format == "PNG" ? name.substr(name.size() - 3) : "png");
    } else {
      // Without a known extension the format is PNG, whatever screenshotformat says, and the
      // ending is appended: "shot.bmp" becomes "shot.bmp.png".
      format = "PNG";
      tganame = name + ".tga";
      jpgname = name + ".jpg";
      pngname = name + ".png";
    }
    // A bare name goes to the folder of its format; a name with a slash is used as given.
    if (!HasFolder(tganame)) tganame = M_CDROMPathOf("DATA\\SCREENSHOTS\\TGA\\" + tganame);
    if (!HasFolder(jpgname)) jpgname = M_CDROMPathOf("DATA\\SCREENSHOTS\\JPG\\" + jpgname);
    if (!HasFolder(pngname)) pngname = M_CDROMPathOf("DATA\\SCREENSHOTS\\PNG\\" + pngname);
  } else {
    // Read once, so the date and the time in the name belong to the same moment even around
    // midnight.
    const double now = NowTime();
    const std::string base =
        "SSHOT_Quarn_" + FormatDateTimeText("yyyymmdd", now) + "_" + FormatDateTimeText("hhnnsszzz", now);
    tganame = M_CDROMPathOf("DATA\\SCREENSHOTS\\TGA\\" + base + ".tga");
    jpgname = M_CDROMPathOf("DATA\\SCREENSHOTS\\JPG\\" + base + ".jpg");
    pngname = M_CDROMPathOf("DATA\\SCREENSHOTS\\PNG\\" + base + ".png");
  }

  // A JPEG screenshot is its conversion: the intermediate TGA goes either
  // way. A JPEG copy beside a TGA or PNG only warns when it fails.
  const auto mirror = [&jpgname](bool made) {
    if (!made) I_WarningFmt("M_CaptureScreenShot(): Couldn't create the JPEG copy %s\r\n", jpgname);
  };
  bool ok = false;
  if (format == "TGA") {
    ok = M_WriteTGAScreenshot(tganame);
    if (ok && mirrorjpgsshot) mirror(M_SaveTGAAsJPEGCopy(tganame, jpgname));
  } else if (format == "JPG") {
    if (M_WriteTGAScreenshot(tganame)) {
      ok = M_SaveTGAAsJPEGCopy(tganame, jpgname);
      DeleteFileIfPresent(tganame);
    }
  } else {
    ok = M_WritePNGScreenshot(pngname);
    if (ok && mirrorjpgsshot) {
      // The conversion is skipped when the TGA failed. Here the TGA is only a step towards the
      // JPEG and is deleted; in the TGA branch it is the screenshot itself and stays.
      const bool made = M_WriteTGAScreenshot(tganame) && M_SaveTGAAsJPEGCopy(tganame, jpgname);
      DeleteFileIfPresent(tganame);
      mirror(made);
    }
  }
  // quiet suppresses this message only; the warning about a failed JPEG copy still appears.
  if (!quiet)
    D_Game.P_SetConsolePlayerMessage(ok ? "screen shot" : "Couldn't create a screenshot");
}

}  // namespace quarn
