#pragma once
// The I3D model file: "B3D" and a NUL, the block size N, the model block of
// N bytes (header, face stream, vertex and material records, all reached by
// offsets from the block's first byte), then one 8-bit texture picture per
// textured material in material order. Every number is little-endian.
//
// The records below are kept as the file's bytes; their fields are read and
// written through the accessors, never through pointers into the bytes.
#include <cstdint>
#include <cstring>

namespace quarn {

constexpr int32_t I3D_FILEHEADERSIZE = 8;  // magic and block size

// Block header.
constexpr int32_t I3DHEADER_SIZE = 60;
constexpr int32_t I3DHEADER_FACECOUNT = 4;      // uint16
constexpr int32_t I3DHEADER_MATERIALCOUNT = 8;  // uint16
constexpr int32_t I3DHEADER_FLAGS = 10;         // bit 0: the first 64 faces are four wheels
constexpr int32_t I3DHEADER_OFFSET1 = 12;       // offsets in the block, never followed
constexpr int32_t I3DHEADER_OFFSET2 = 16;
constexpr int32_t I3DHEADER_FACES = 20;         // the face stream
constexpr int32_t I3DHEADER_MATERIALS = 24;     // the material array
constexpr int32_t I3DHEADER_RECORD12 = 28;      // a 12-byte record, 0 for none
constexpr int32_t I3DHEADER_RECORD6 = 32;       // a 6-byte record, 0 for none
constexpr int32_t I3DHEADER_SCALE = 36;         // x, y, z: int32, 524288 is 1.0, 0 read as 1.0
constexpr int32_t I3DHEADER_CENTRE = 48;        // x, y, z: int32 vertex units
constexpr int32_t I3D_UNITSCALE = 524288;
constexpr uint8_t I3DF_WHEELS = 0x01;

// Face record, followed in the stream by its corners.
constexpr int32_t I3DFACE_SIZE = 48;
constexpr int32_t I3DFACE_VISIBLE = 0;   // uint16: 0xFFFF after loading, 0 hidden
constexpr int32_t I3DFACE_CORNERS = 2;   // uint16
constexpr int32_t I3DFACE_MATERIAL = 8;  // offset of the material record, never 0

// Corner record.
constexpr int32_t I3DCORNER_SIZE = 20;
constexpr int32_t I3DCORNER_VERTEX = 0;  // offset of the vertex record
constexpr int32_t I3DCORNER_EXTRA = 4;   // offset of a further record, 0 for none; never followed
constexpr int32_t I3DCORNER_S = 12;      // int32, 2^24 is 1.0
constexpr int32_t I3DCORNER_T = 16;

// Vertex record: x, y, z int32 at 0, 4, 8.
constexpr int32_t I3DVERTEX_SIZE = 36;

// Material record.
constexpr int32_t I3DMATERIAL_SIZE = 28;
constexpr int32_t I3DMATERIAL_COLOUR = 0;   // palette index of untextured faces
constexpr int32_t I3DMATERIAL_SLOT = 1;     // int8 GL texture slot, 0xFF none (set when loaded)
constexpr int32_t I3DMATERIAL_FLAGS = 2;
constexpr int32_t I3DMATERIAL_NAME = 16;    // 8 characters, NUL-ended when shorter
constexpr int32_t I3DMATERIAL_NAMESIZE = 8;
constexpr int32_t I3DMATERIAL_TEXTURE = 24;  // non-zero: a picture follows the block
constexpr uint8_t I3DMF_HALFTRANSPARENT = 0x02;
constexpr uint8_t I3DMF_WIDE = 0x08;  // the picture is 256 wide, else 64

constexpr int32_t I3D_TEXTUREHEIGHT = 64;
constexpr int32_t I3D_MAXTEXTURES = 128;

inline uint16_t I3D_Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t I3D_Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void I3D_Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void I3D_Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace quarn
