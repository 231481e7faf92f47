// TGA files as the screenshot conversion reads them: the bytes are loaded
// into a bitmap from memory, saved again and loaded back (which must give
// the same pixels), and converted from a file into a JPEG.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/sys_files.h"
#include "screens/m_tga.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  OutputHook = [](const std::string&) {};
  if (size > 0x7FFFFFFF) return 0;
  TDMemoryStream in;
  in.Write(data, static_cast<int32_t>(size));
  in.Seek(0, sFromBeginning);
  TTGABitmap bitmap;
  if (bitmap.LoadTGA(in, "fuzz.tga")) {
    TDMemoryStream out;
    if (!bitmap.SaveTGA(out)) __builtin_trap();
    out.Seek(0, sFromBeginning);
    TTGABitmap back;
    if (!back.LoadTGA(out, "saved.tga")) __builtin_trap();
    if (back.Width() != bitmap.Width() || back.Height() != bitmap.Height() || back.Bits() != bitmap.Bits())
      __builtin_trap();
    const size_t row = static_cast<size_t>(bitmap.Width()) * (bitmap.Bits() / 8);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      if (std::memcmp(back.ScanLine(y), bitmap.ScanLine(y), row) != 0) __builtin_trap();
  }
  {
    TSysFile file;
    if (!file.Open("in.tga", SYS_OPEN_CREATE)) return 0;
    file.Write(data, static_cast<int32_t>(size));
  }
  M_SaveTGAAsJPEG("in.tga", "out.jpg", 100);
  return 0;
}
