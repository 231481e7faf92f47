/*
 * Draws named patterns as 8-bit indexed pictures and turns pictures and palettes into byte vectors
 * for the caller to store. LD_DrawPicture fills an ldpicture_t; LD_EncodeIS2 then packs it line by
 * line through EncodeLine and Travel, while LD_EncodePIX copies the pixels as they stand. Index
 * 255 means transparent to both the drawing and the IS2 packing, so the two must keep agreeing on
 * it. Nothing but constant tables is kept between calls.
 */
#include "legacydata/ld_legacy.h"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

void PutU16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct ldrun_t {
  int64_t start;
  int64_t length;
};

// Moves from position p (just after a run) forward by distance >= 1 with gap
// bytes; where one gap byte does not reach, single transparent pixels are
// written between gaps of at most 255.
void Travel(std::vector<uint8_t>& out, int64_t distance) {
  if (distance <= 255) {
    out.push_back(static_cast<uint8_t>(distance));
    return;
  }
  // With n fillers there are n + 1 gaps, which together cover at most 256 * n + 255 pixels, so
  // this is (distance - 255) / 256 rounded up: 1 filler for 256, 2 for 600.
  const int64_t fillers = (distance - 255 + 255) / 256;
  int64_t gaps = distance - fillers;
  for (int64_t i = 0; i <= fillers; ++i) {
    const int64_t left = fillers - i;
    // Takes the longest gap that still leaves 1 for each later gap, because a 0 in a gap's place
    // ends the line. Distance 256 becomes gaps of 254 and 1 around one filler; 600 becomes 255,
    // 255 and 88 around two.
    const int64_t g = std::min<int64_t>(255, gaps - left);
    out.push_back(static_cast<uint8_t>(g));
    gaps -= g;
    if (i < fillers) {
      out.push_back(1);
      out.push_back(255);
    }
  }
}

// One line: positions 0..length-1 read through pixel(position).
template <class F>
bool EncodeLine(std::vector<uint8_t>& out, int64_t length, F&& pixel, std::string& error) {
  std::vector<ldrun_t> runs;
  for (int64_t p = 0; p < length;) {
    if (pixel(p) == 255) {
      ++p;
      continue;
    }
    const int64_t start = p;
    while (p < length && pixel(p) != 255) ++p;
    // The length is stored in one byte, and a longer run cannot be split because a gap of at least
    // 1 must stand between two runs.
    if (p - start > 255) {
      error = "a run of " + std::to_string(p - start) + " pixels at " + std::to_string(start) +
              " is longer than 255";
      return false;
    }
    runs.push_back({start, p - start});
  }
  if (runs.empty()) {
    // Start 0 with length 0 marks an empty line. A real run has a length of at least 1, so the two
    // cannot be confused.
    out.push_back(0);
    out.push_back(0);
    return true;
  }
  int64_t p;
  if (runs[0].start <= 255) {
    out.push_back(static_cast<uint8_t>(runs[0].start));
    p = runs[0].start;
  } else {
    // Start as far in as the start byte goes, with one transparent pixel.
    out.push_back(254);
    // The start byte is 254 so that p becomes 255 and at least 1 pixel is left to travel. With a
    // start of 255, a first run at 256 would need a gap of 0.
    out.push_back(1);
    out.push_back(255);
    p = 255;
  }
  bool needgap = p != runs[0].start;
  for (const ldrun_t& run : runs) {
    // The first run needs no gap if the start byte already reached it. Later runs are parted by at
    // least one transparent pixel, so the distance is never below 1.
    if (needgap) Travel(out, run.start - p);
    out.push_back(static_cast<uint8_t>(run.length));
    for (int64_t i = 0; i < run.length; ++i) out.push_back(pixel(run.start + i));
    p = run.start + run.length;
    needgap = true;
  }
  out.push_back(0);
  return true;
}

bool ValidSide(int32_t side) { return side >= 1 && side <= 65534; }

// Xorshift step that updates x in place. A state of 0 would stay 0, but the noise seed cannot be
// 0: width * 7919 + height is at most 519029280, less than the 0x2545F491 it is XORed with.
uint32_t NextRandom(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

// The lines are packed into data first and the header is written only once all of them fit, so out
// is empty after a failure.
bool LD_EncodeIS2(const ldpicture_t& picture, bool rows, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!ValidSide(picture.width) || !ValidSide(picture.height) ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
    error = "picture size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
            " is outside 1..65534";
    return false;
  }
  std::vector<uint8_t> data;
  const int32_t lines = rows ? picture.height : picture.width;
  for (int32_t line = 0; line < lines; ++line) {
    bool ok;
    if (rows)
      ok = EncodeLine(data, picture.width, [&](int64_t p) { return picture.At(static_cast<int32_t>(p), line); },
                      error);
    else
      ok = EncodeLine(data, picture.height, [&](int64_t p) { return picture.At(line, static_cast<int32_t>(p)); },
                      error);
    if (!ok) {
      error = (rows ? "row " : "column ") + std::to_string(line) + ": " + error;
      return false;
    }
  }
  out = {'.', 'I', 'S', '2'};
  PutU16(out, picture.width);
  PutU16(out, picture.height);
  // The zero fill puts the line direction at offset 16, the data size at offset 20 and the packed
  // lines at offset 24.
  out.resize(16, 0);
  out.push_back(rows ? 1 : 0);
  out.resize(20, 0);
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return true;
}

// No header is written, so the height shows only in the byte count. Unlike LD_EncodeIS2, a refusal
// leaves out as it was.
bool LD_EncodePIX(const ldpicture_t& picture, std::vector<uint8_t>& out, std::string& error) {
  if (picture.width != 320) {
    error = "a PIX picture is 320 pixels wide, not " + std::to_string(picture.width);
    return false;
  }
  out = picture.pixels;
  return true;
}

std::vector<uint8_t> LD_EncodePAL(const uint8_t* palette) { return LD_EncodePalette(palette, true); }

std::vector<uint8_t> LD_EncodePalette(const uint8_t* palette, bool sixbit) {
  std::vector<uint8_t> out(palette, palette + 768);
  if (sixbit)
    for (uint8_t& b : out) b = static_cast<uint8_t>(b >> 2);
  return out;
}

void LD_MakePalette(uint8_t* palette) {
  // Hues of the fourteen ramps, as (R, G, B) at full brightness.
  static const uint8_t kHues[14][3] = {
      {255, 40, 40},  {255, 140, 30}, {250, 220, 60}, {150, 230, 50}, {40, 200, 60},  {40, 220, 180}, {50, 180, 250},
      {60, 90, 250},  {150, 70, 250}, {230, 60, 220}, {250, 110, 150}, {170, 120, 70}, {120, 150, 110}, {110, 130, 170},
  };
  for (int32_t i = 0; i < 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 17);
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = v;
  }
  for (int32_t ramp = 0; ramp < 14; ++ramp) {
    for (int32_t shade = 0; shade < 16; ++shade) {
      const int32_t i = 16 + ramp * 16 + shade;
      // The factor runs from 2/17 to 17/17, so the darkest shade is not black: a component of 255
      // goes from 30 up to 255.
      for (int32_t c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<uint8_t>(kHues[ramp][c] * (shade + 2) / 17);
    }
  }
  for (int32_t i = 240; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(128 + (i - 240) * 8);
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = v;
  }
}

// Keep this list in step with the names compared in LD_DrawPicture, which does not consult it.
const std::vector<std::string>& LD_PictureNames() {
  static const std::vector<std::string> names = {"gradient", "rings", "sprite", "checker", "sparse", "stripes",
                                                 "noise"};
  return names;
}

bool LD_DrawPicture(const std::string& name, int32_t width, int32_t height, ldpicture_t& out) {
  if (!ValidSide(width) || !ValidSide(height)) return false;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height, 255);
  uint8_t* p = out.pixels.data();
  const auto put = [&](int32_t x, int32_t y, uint8_t v) { p[static_cast<size_t>(y) * width + x] = v; };
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  if (name == "gradient") {
    // Opaque; every line passes through the colours 16..239.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) put(x, y, static_cast<uint8_t>(16 + (x + 3 * y) % 224));
  } else if (name == "rings") {
    // Rings of colour around the centre, every other ring transparent.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t d = static_cast<int32_t>(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        if ((d / 4) % 2 == 0) put(x, y, static_cast<uint8_t>(16 + d % 224));
      }
  } else if (name == "sprite") {
    // A shaded ball on a transparent ground.
    const double radius = std::min(width, height) / 2.0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // The diagonal picks one of the fourteen ramps and the distance picks the shade, 15 at the
        // very centre and 0 near the rim. The highest index is 16 + 208 + 15 = 239, so the ball
        // never uses 255.
        if (d < radius) put(x, y, static_cast<uint8_t>(16 + 16 * ((x + y) % 14) + static_cast<int32_t>(15 * (1 - d / radius))));
      }
  } else if (name == "checker") {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) put(x, y, ((x / 8) + (y / 8)) % 2 == 0 ? 31 : 143);
  } else if (name == "sparse") {
    // Lone pixels far apart (farther than one gap byte reaches), for
    // pictures at the size limits.
    for (int32_t y = 0; y < height; y += 677)
      for (int32_t x = 0; x < width; x += 611) put(x, y, static_cast<uint8_t>(16 + (x / 611 + y / 677) % 224));
    put(width - 1, height - 1, 239);
  } else if (name == "stripes") {
    // Runs of 255 pixels along both axes, one transparent pixel between them.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (x % 256 != 255 && y % 256 != 255) put(x, y, static_cast<uint8_t>(16 + (x ^ y) % 224));
  } else if (name == "noise") {
    // Random colours with random holes; no run along either axis exceeds 199.
    uint32_t seed = 0x2545F491u ^ static_cast<uint32_t>(width * 7919 + height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t r = NextRandom(seed);
        // The random number is drawn even for pixels that stay holes, so the sequence depends only
        // on the size. A top byte of 255 makes one more hole.
        if (x % 200 != 199 && y % 200 != 199 && r % 5 != 0) put(x, y, static_cast<uint8_t>(r >> 24));
      }
  } else {
    out = ldpicture_t();
    return false;
  }
  return true;
}

}  // namespace quarn
