// 1024 x 1024 pictures found and decoded through the external-picture search
// from a folder, one format each, and a name that no extension finds.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "opengl/t_main.h"

namespace {

namespace fs = std::filesystem;
using bytes_t = std::vector<uint8_t>;
// Width and height of each picture in pixels. The PCX writer below needs a multiple of 8, and the
// BMP writer needs rows of a multiple of 4 bytes.
constexpr int32_t kSide = 1024;

// Gives each channel its own pattern, and the cast keeps the low 8 bits. At x = 5, y = 3 red is 5
// ^ 3 = 6, green 5 * 3 + 3 = 18, blue 15 >> 4 = 0 and alpha 200 + 8 = 208; alpha stays within
// 200..231.
uint8_t Sample(int32_t x, int32_t y, int32_t c) {
  return static_cast<uint8_t>(c == 0 ? x ^ y : (c == 1 ? x * 3 + y : (c == 2 ? (x * y) >> 4 : 200 + ((x + y) & 31))));
}

// Appends the low n bytes of v, lowest byte first, as the BMP and TGA headers want: Put(b, 1024,
// 2) adds 0 and 4. n must not pass 4, since v has only 32 bits to shift.
void Put(bytes_t& b, uint32_t v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WriteFile(const std::string& name, const bytes_t& b) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

bytes_t MakeBMP() {
  bytes_t b = {'B', 'M'};
  // The file size: 14 + 40 bytes of headers and three bytes a pixel. Rows need no padding, because
  // 1024 * 3 = 3072 is already a multiple of 4.
  Put(b, 54 + kSide * kSide * 3, 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, kSide, 4);
  Put(b, kSide, 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  // Six zero fields, starting with the compression (none), fill the header up to the 54 bytes
  // given above as the start of the pixels.
  for (int32_t i = 0; i < 6; ++i) Put(b, 0, 4);
  // BMP stores blue first, so c runs from 2 down to 0. With a positive height the row y = 0 is the
  // bottom one.
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t c = 2; c >= 0; --c) b.push_back(Sample(x, y, c));
  return b;
}

bytes_t MakeTGA() {
  // Type 2 is uncompressed true colour, without a colour map. These 12 bytes and the six that
  // follow make up the 18-byte header.
  bytes_t b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put(b, kSide, 2);
  Put(b, kSide, 2);
  b.push_back(32);
  b.push_back(0);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      for (int32_t c = 2; c >= 0; --c) b.push_back(Sample(x, y, c));
      // Alpha is a constant 255 instead of Sample's fourth channel, so the picture is opaque.
      b.push_back(255);
    }
  return b;
}

bytes_t MakePCX() {
  bytes_t b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The header holds the last column and row, not the size: 1023 is stored as 255 and 3.
  b[8] = (kSide - 1) & 255;
  b[9] = (kSide - 1) >> 8;
  b[10] = (kSide - 1) & 255;
  b[11] = (kSide - 1) >> 8;
  b[65] = 3;
  b[66] = kSide & 255;
  b[67] = kSide >> 8;
  // Each row is written as three planes, the whole red line first, then green, then blue.
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t x = 0; x < kSide; ++x) {
        const uint8_t v = Sample(x & ~7, y, c);  // runs of 8 where the pattern allows
        // One pair stands for eight pixels: 0xC8 is the run marker 0xC0 plus the count 8. A
        // plane's line takes 128 pairs, and no run crosses its end because kSide is a multiple of
        // 8.
        if (x % 8 == 0) {
          b.push_back(0xC8);
          b.push_back(v);
        }
      }
  return b;
}

bytes_t RGBA() {
  bytes_t p;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t c = 0; c < 4; ++c) p.push_back(Sample(x, y, c));
  return p;
}

void WritePNG(const std::string& name) {
  const bytes_t p = RGBA();
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  // The first 0 keeps the samples as they are, and the row stride 0 means rows packed without
  // gaps.
  png_image_write_to_file(&image, name.c_str(), 0, p.data(), 0, nullptr);
  png_image_free(&image);
}

void WriteJPEG(const std::string& name) {
  bytes_t rgb;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      for (int32_t c = 0; c < 3; ++c) rgb.push_back(Sample(x, y, c));
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // With a null buffer and size 0 the library allocates the output itself, and the caller has to
  // free it.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kSide;
  cinfo.image_height = kSide;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so this comes after it; the quality then replaces the
  // default tables.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which both picks the row and ends the loop.
    JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.next_scanline) * kSide * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // out and size hold the finished stream only after this call, so the file is written after it.
  jpeg_finish_compress(&cinfo);
  WriteFile(name, bytes_t(out, out + size));
  jpeg_destroy_compress(&cinfo);
  free(out);
}

// The pictures in a fresh current folder, the managers and the pak file
// system, for the life of the program.
void Prepare() {
  // Benchmark functions can be entered several times, and this flag makes the set-up run once for
  // all of them.
  static bool ready = false;
  if (ready) return;
  ready = true;
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("quarn-pictures-bench-" + std::to_string(rd()));
  fs::create_directories(dir);
  // The pictures are written under bare names, so the folder has to be current before the first
  // WriteFile.
  fs::current_path(dir);
  quarn::OutputHook = [](const std::string&) {};
  WriteFile("BENCHB.BMP", MakeBMP());
  WriteFile("BENCHT.TGA", MakeTGA());
  WriteFile("BENCHX.PCX", MakePCX());
  WritePNG("BENCHP.PNG");
  WriteJPEG("BENCHJ.JPG");
  quarn::PAK_InitFileSystem();
  quarn::T_Init();
}

// Times one search per iteration, with the release of the found texture, since t dies at the end
// of the loop body. Prepare runs before the loop and is not timed. The name carries no extension,
// and found tells whether a picture is expected, so a search that ends the other way is reported
// as an error.
void Find(benchmark::State& state, const char* name, bool found) {
  Prepare();
  for (auto _ : state) {
    std::unique_ptr<quarn::TTexture> t = quarn::T_FindExternalTexture(name);
    if ((t != nullptr) != found) state.SkipWithError("unexpected search result");
    benchmark::DoNotOptimize(t);
  }
}



void BM_FindPNGRGBA(benchmark::State& state) { Find(state, "BENCHP", true); }
void BM_FindJPEG(benchmark::State& state) { Find(state, "BENCHJ", true); }
void BM_FindBMP(benchmark::State& state) { Find(state, "BENCHB", true); }
void BM_FindTGA(benchmark::State& state) { Find(state, "BENCHT", true); }
void BM_FindPCX(benchmark::State& state) { Find(state, "BENCHX", true); }
void BM_FindMissing(benchmark::State& state) { Find(state, "NOSUCHPICTURE", false); }

BENCHMARK(BM_FindPNGRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBMP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPCX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindMissing)->Unit(benchmark::kMicrosecond);

}  // namespace
