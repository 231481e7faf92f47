#pragma once
// Voxel files built in a test: KVX (one level of detail, a slab per run of
// voxels), VOX, VZVOX text and VZMESH, with a 6-bit palette by default, and
// the printed text caught.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/d_morvel.h"
#include "support/printed_text.h"

namespace quarn::test {

inline void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  for (int32_t k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
}
inline void PutLe16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A palette whose entry i is (i / 4, i / 8, 63 - i / 4) on the 6-bit scale,
// and entry 0 black.
inline std::vector<uint8_t> SixBitPalette() {
  std::vector<uint8_t> p(768);
  for (int32_t i = 1; i < 256; ++i) {
    p[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(i / 4);
    p[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>(i / 8);
    p[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>(63 - i / 4);
  }
  return p;
}

// Voxels by position, each with its palette index.
using voxelmap_t = std::map<std::tuple<int32_t, int32_t, int32_t>, uint8_t>;

struct kvxfile_t {
  int32_t xsiz = 1, ysiz = 1, zsiz = 1;
  int32_t xpivot = 0, ypivot = 0, zpivot = 0;  // 1/256 voxel
  voxelmap_t voxels;
  std::vector<uint8_t> palette = SixBitPalette();

  std::vector<uint8_t> Bytes() const {
    // Slabs: one per run of consecutive z in a column.
    std::vector<std::vector<std::vector<uint8_t>>> columns(
        static_cast<size_t>(xsiz), std::vector<std::vector<uint8_t>>(static_cast<size_t>(ysiz)));
    for (int32_t x = 0; x < xsiz; ++x)
      for (int32_t y = 0; y < ysiz; ++y) {
        std::vector<uint8_t>& col = columns[static_cast<size_t>(x)][static_cast<size_t>(y)];
        int32_t z = 0;
        while (z < zsiz) {
          if (voxels.count({x, y, z}) == 0) {
            ++z;
            continue;
          }
          int32_t len = 0;
          while (z + len < zsiz && voxels.count({x, y, z + len}) != 0) ++len;
          col.push_back(static_cast<uint8_t>(z));
          col.push_back(static_cast<uint8_t>(len));
          col.push_back(0);
          for (int32_t i = 0; i < len; ++i) col.push_back(voxels.at({x, y, z + i}));
          z += len;
        }
      }
    std::vector<uint8_t> xoff, xyoff, slabs;
    const int32_t tables = 4 * (xsiz + 1) + 2 * xsiz * (ysiz + 1);
    for (int32_t x = 0; x < xsiz; ++x) {
      PutLe32(xoff, tables + static_cast<int32_t>(slabs.size()));
      int32_t rel = 0;
      for (int32_t y = 0; y < ysiz; ++y) {
        PutLe16(xyoff, rel);
        const auto& col = columns[static_cast<size_t>(x)][static_cast<size_t>(y)];
        slabs.insert(slabs.end(), col.begin(), col.end());
        rel += static_cast<int32_t>(col.size());
      }
      PutLe16(xyoff, rel);
    }
    PutLe32(xoff, tables + static_cast<int32_t>(slabs.size()));
    std::vector<uint8_t> out;
    PutLe32(out, 24 + tables + static_cast<int32_t>(slabs.size()));
    for (int32_t v : {xsiz, ysiz, zsiz, xpivot, ypivot, zpivot}) PutLe32(out, v);
    out.insert(out.end(), xoff.begin(), xoff.end());
    out.insert(out.end(), xyoff.begin(), xyoff.end());
    out.insert(out.end(), slabs.begin(), slabs.end());
    // Lower levels of detail are not read; the file must still reach 796
    // bytes before its palette.
    if (out.size() < 28) out.resize(28, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
  }
};

struct voxfile_t {
  int32_t xs = 1, ys = 1, zs = 1;
  voxelmap_t voxels;  // the others are 255, empty
  std::vector<uint8_t> palette = SixBitPalette();

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    PutLe32(out, xs);
    PutLe32(out, ys);
    PutLe32(out, zs);
    for (int32_t x = 0; x < xs; ++x)
      for (int32_t y = 0; y < ys; ++y)
        for (int32_t z = 0; z < zs; ++z) {
          auto it = voxels.find({x, y, z});
          out.push_back(it == voxels.end() ? 255 : it->second);
        }
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
  }
};

// A VZVOX text of edge n with the cells given (colour values with red in
// the low byte), the runs of empty cells written as "skip".
inline std::string VZVOXText(int32_t n, const std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t>& cells) {
  std::string text = IntToText(n) + "\n";
  int64_t empty = 0;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b)
      for (int32_t c = 0; c < n; ++c) {
        auto it = cells.find({a, b, c});
        if (it == cells.end()) {
          ++empty;
          continue;
        }
        if (empty > 0) text += "skip " + IntToText(empty) + "\n";
        empty = 0;
        text += IntToText(it->second) + "\n";
      }
  return text;
}

struct vzmeshquad_t {
  int32_t colour;  // red in the low byte
  int32_t corners[4][3];
};
struct vzmeshvoxel_t {
  uint8_t x, y, z;
  int32_t colour;
};

inline std::vector<uint8_t> VZMESHBytes(int32_t n, const std::vector<vzmeshquad_t>& quads,
                                        const std::vector<vzmeshvoxel_t>& voxels, int32_t version = 1) {
  std::vector<uint8_t> out = {'V', 'Z', 'M', 'S'};
  PutLe32(out, version);
  PutLe32(out, n);
  PutLe32(out, static_cast<int32_t>(quads.size()));
  for (const auto& q : quads) {
    PutLe32(out, q.colour);
    for (const auto& c : q.corners)
      for (int32_t v : c) PutLe32(out, v);
  }
  PutLe32(out, static_cast<int32_t>(voxels.size()));
  for (const auto& v : voxels) {
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
    PutLe32(out, v.colour);
  }
  return out;
}

}  // namespace quarn::test
