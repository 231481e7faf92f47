/*
 * Turns voxel model files into flat sprite lumps for frames that have no sprite yet, and loads
 * them as a temporary wad. R_MakeVoxelSprites drives it: the frames already present are gathered
 * first, the pak entry names are filtered against them, then each listed file is read into a
 * colour cube, projected along one axis and written as a lump. A file that can not be turned into
 * a picture gets a fixed placeholder. One loader serves the whole list, so reading a model begins
 * by clearing what the previous one left in the cube.
 */
#include "opengl/vx_sprites.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_crc32.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/m_sha1.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/vx_models.h"
#include "opengl/w_sprite.h"
#include "video/v_video.h"

namespace quarn {

// Upper-case frame name plus extension, without folder, such as TROOA0.KVX; an entry without
// extension is a file found under VOXELS.
std::vector<std::string> voxelspritelist;
// Path of the wad that was written and loaded; stays empty when there was nothing to make or the
// write failed.
std::string voxelspritewad;

namespace {

// 256 * 256 * 256 = 16777216 cells; at four bytes each the cube takes 64 MiB of address space.
constexpr size_t CUBECELLS = static_cast<size_t>(VOXELCUBESIZE) * VOXELCUBESIZE * VOXELCUBESIZE;

// The 5-character frame names of the sprite lumps between sprite markers.
std::set<std::string> spriteframes;

// Assembled byte by byte as little-endian, because the 7-byte voxel records put their colours at
// unaligned addresses.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Exchanges bits 0..7 with bits 16..23 and keeps the other two bytes: 0x00112233 becomes
// 0x00332211.
int32_t SwapRedBlue(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>((u & 0xFF00FF00u) | ((u & 0xFFu) << 16) | ((u >> 16) & 0xFFu));
}

// PNG stores its integers with the highest byte first: 2835 (0x0B13) goes out as 00 00 0B 13.
void PutBigLong(std::vector<uint8_t>& out, uint32_t v) {
  for (int32_t k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}

// The 12 extra bytes are length, type and checksum, four each. The length counts the data alone,
// while the checksum covers type and data, hence the skip of the first four bytes. The type must
// have four characters.
std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  chunk.reserve(12 + data.size());
  PutBigLong(chunk, static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBigLong(chunk, M_CRC32(0, chunk.data() + 4, chunk.size() - 4));
  return chunk;
}

// The raw play palette: the first 768 bytes of PLAYPAL, black where a
// short lump ends.
void PlayPalette(uint32_t palette[256]) {
  std::memset(palette, 0, sizeof(uint32_t) * 256);
  const int32_t lump = W_CheckNumForName("PLAYPAL");
  if (lump < 0) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(W_LumpLength(lump), 0)));
  if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  // Whole triples only: a lump of 10 bytes fills entries 0..2 and leaves the rest black.
  for (size_t i = 0; i < 256 && i * 3 + 2 < bytes.size(); ++i)
    palette[i] = (static_cast<uint32_t>(bytes[i * 3]) << 16) | (static_cast<uint32_t>(bytes[i * 3 + 1]) << 8) |
                 bytes[i * 3 + 2];
}

}  // namespace

// ---------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------

TVoxelImageLoader::TVoxelImageLoader() {
  // calloc maps the pages only as models write them.
  cube_ = static_cast<int32_t*>(std::calloc(CUBECELLS, sizeof(int32_t)));
  if (cube_ == nullptr) I_Error("TVoxelImageLoader.Create(): Can not allocate the voxel cube");
}

TVoxelImageLoader::~TVoxelImageLoader() { std::free(cube_); }

// Checked against the whole cube, not the model's edge; cells beyond the edge read 0 because
// SetColour never fills them.
int32_t TVoxelImageLoader::Colour(int32_t a, int32_t b, int32_t c) const {
  if (a < 0 || b < 0 || c < 0 || a >= VOXELCUBESIZE || b >= VOXELCUBESIZE || c >= VOXELCUBESIZE) return 0;
  return cube_[VX_CellIndex(a, b, c)];
}

void TVoxelImageLoader::SetColour(int32_t a, int32_t b, int32_t c, int32_t colour) {
  // Positions outside the model's edge are dropped.
  if (a < 0 || b < 0 || c < 0 || a >= N || b >= N || c >= N) return;
  // Colour 0 means empty, so storing 0 clears the cell and MakePatch looks through it.
  cube_[VX_CellIndex(a, b, c)] = colour;
}

// Empties the cube and sets the edge for the next model. The clearing relies on SetColour refusing
// cells at or beyond N, so that no colour lies outside the first used_ cells of each axis. After a
// model of edge 64 this touches 64 * 64 runs of 256 bytes instead of the whole cube.
void TVoxelImageLoader::Reset(int32_t n) {
  // Only the region the last model could fill holds colours.
  for (int32_t a = 0; a < used_; ++a)
    for (int32_t b = 0; b < used_; ++b) std::memset(&cube_[VX_CellIndex(a, b, 0)], 0, sizeof(int32_t) * used_);
  N = std::clamp(n, 0, VOXELCUBESIZE);
  // Has to follow the clearing loop, which still needs the previous edge.
  used_ = N;
}

// The reader reports the edge before the cells, and that second Reset is what opens the cube:
// while N is 0, SetColour drops everything. A refused file comes back as -1 and gives false.
bool TVoxelImageLoader::LoadVZVOXData(const std::string& name, const uint8_t* data, int32_t size) {
  Reset(0);
  const int32_t n = VX_ReadVZVOXCells(
      name, std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(size, 0))),
      [&](int32_t edge) { Reset(edge); }, [&](int32_t a, int32_t b, int32_t c, int32_t colour) { SetColour(a, b, c, colour); });
  return n > 0;
}

bool TVoxelImageLoader::LoadVOXData(const std::string& name, const uint8_t* data, int32_t size) {
  Reset(0);
  const int32_t n = VX_ReadVOXCells(
      name, data, size, [&](int32_t edge) { Reset(edge); },
      [&](int32_t a, int32_t b, int32_t c, int32_t colour) { SetColour(a, b, c, colour); });
  return n > 0;
}

// Places the voxels by the model's pivot. The edge is known only once the reader has filled the
// header, so the first voxel sizes the cube and fixes the offsets for those that follow.
bool TVoxelImageLoader::LoadKVXData(const std::string& name, const uint8_t* data, int32_t size) {
  Reset(0);
  kvxheader_t h;
  bool placed = false;
  int32_t ox = 0, oy = 0, oz = 0;
  const bool ok = VX_ReadKVXVoxels(name, data, size, h, [&](int32_t x, int32_t y, int32_t z, int32_t index) {
    if (!placed) {
      placed = true;
      int32_t n = std::max({h.xsiz, h.ysiz, h.zsiz});
      // Rounds to an even edge above the largest size, so that n / 2 is an exact middle: 5 gives
      // 6, 6 gives 8, 255 gives 256.
      if (n < 256) n = (n + 2) / 2 * 2;
      Reset(n);
      // Pivots are in 1/256 voxel. With sizes 10, 10, 20 the edge is 22; an xpivot of 1280 is 5
      // voxels, so ox is 6 and voxel x = 5 lands on the middle column 11. A zpivot of 5120 is 20
      // voxels, so oz is 2 and z = 19 lands on the bottom row 21.
      ox = n / 2 - h.xpivot / 256;
      oy = n / 2 - h.ypivot / 256;
      oz = n - h.zpivot / 256;
    }
    // Pivots far from the model place voxels outside the cube: those go.
    const int64_t a = static_cast<int64_t>(x) + ox, b = static_cast<int64_t>(z) + oz,
                  c = static_cast<int64_t>(N) - 1 - (static_cast<int64_t>(y) + oy);
    // Tested in 64 bits, before the casts below could wrap a far position back into the cube.
    if (a < 0 || b < 0 || c < 0 || a >= N || b >= N || c >= N) return;
    SetColour(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c), h.colours[index]);
  });
  // A valid file without voxels never reaches the routine above; it still gets its edge here, so
  // that MakePatch gives a blank picture of the right size.
  if (ok && !placed) {
    int32_t n = std::max({h.xsiz, h.ysiz, h.zsiz});
    if (n < 256) n = (n + 2) / 2 * 2;
    Reset(n);
  }
  return ok;
}

// Takes only the voxel list and skips the quads in front of it. The smallest file is 20 bytes: a
// 16-byte header and the voxel count.
bool TVoxelImageLoader::LoadVZMESHData(const std::string&, const uint8_t* data, int32_t size) {
  Reset(0);
  if (data == nullptr || size < 20 || std::memcmp(data, "VZMS", 4) != 0 || ReadInt32(data + 4) != 1) return false;
  const int32_t n = ReadInt32(data + 8);
  const int32_t quads = ReadInt32(data + 12);
  // The cube and the picture hold 256 rows.
  if (n < 1 || n > 256 || quads < 0) return false;
  // Each quad takes 52 bytes: 10 quads put the voxel count at 536, and 3 voxels of 7 bytes then
  // end at 561. The sums are 64-bit because a large count from the file would overflow 32 bits.
  const int64_t voxelsat = 16 + static_cast<int64_t>(quads) * 52;
  if (voxelsat + 4 > size) return false;
  const int32_t voxels = ReadInt32(data + voxelsat);
  if (voxels < 0 || voxelsat + 4 + static_cast<int64_t>(voxels) * 7 > size) return false;
  Reset(n);
  const uint8_t* p = data + voxelsat + 4;
  // A record is three position bytes and a colour with red in the low byte, the reverse of what
  // the cube holds. Positions at or beyond n are dropped by SetColour.
  for (int32_t i = 0; i < voxels; ++i, p += 7) SetColour(p[0], p[1], p[2], SwapRedBlue(ReadInt32(p + 3)));
  return true;
}

namespace {

// The kvx flag also lets the bytes come from a lump of the voxel namespace. A file that does not
// open returns before the loader is touched, so the cube still holds the previous model then.
bool LoadFile(TVoxelImageLoader& loader, const std::string& name, bool kvx,
              bool (TVoxelImageLoader::*load)(const std::string&, const uint8_t*, int32_t)) {
  std::vector<uint8_t> bytes;
  if (!VX_ReadVoxelFile(name, kvx, bytes)) return false;
  // A file that does not load gets the placeholder, without a word.
  voxelreaderwarnings = false;
  const bool ok = (loader.*load)(name, bytes.data(), static_cast<int32_t>(bytes.size()));
  voxelreaderwarnings = true;
  return ok;
}

}  // namespace

bool TVoxelImageLoader::LoadVZVOX(const std::string& name) {
  return LoadFile(*this, name, false, &TVoxelImageLoader::LoadVZVOXData);
}
bool TVoxelImageLoader::LoadKVX(const std::string& name) {
  return LoadFile(*this, name, true, &TVoxelImageLoader::LoadKVXData);
}
bool TVoxelImageLoader::LoadVOX(const std::string& name) {
  return LoadFile(*this, name, false, &TVoxelImageLoader::LoadVOXData);
}
bool TVoxelImageLoader::LoadVZMESH(const std::string& name) {
  return LoadFile(*this, name, false, &TVoxelImageLoader::LoadVZMESHData);
}

// Looks along c: each pixel (a, b) takes the first filled cell counting from c = 0, and stays 0
// when the whole line is empty.
std::vector<uint8_t> TVoxelImageLoader::MakePatch() const {
  int32_t n = N;
  // An odd edge gets one blank column and row, 5 becoming 6, which keeps the left offset of half
  // the width exact.
  const int32_t size = n + (n & 1);
  std::vector<int32_t> pixels(static_cast<size_t>(size) * size, 0);
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = 0; b < n; ++b) {
      const int32_t* column = &cube_[VX_CellIndex(a, b, 0)];
      for (int32_t c = 0; c < n; ++c)
        if (column[c] != 0) {
          pixels[static_cast<size_t>(b) * size + a] = column[c];
          break;
        }
    }
  n = size;
  uint32_t palette[256];
  PlayPalette(palette);
  // The offsets put the origin at the middle of the bottom edge, as the placeholder's grAb chunk
  // does.
  return VX_MakeColumnPicture(pixels, n, n, n / 2, n, palette);
}

// The pixels are row by row and must number width * height, while the picture is built by columns,
// so fill gathers one column at a time.
std::vector<uint8_t> VX_MakeColumnPicture(const std::vector<int32_t>& pixels, int32_t width, int32_t height,
                                          int32_t leftoffset, int32_t topoffset, const uint32_t palette[256]) {
  // Models repeat few colours over many pixels; remembering each answer saves a palette search per
  // pixel.
  std::unordered_map<uint32_t, uint8_t> nearest;
  auto index = [&](uint32_t colour) {
    auto it = nearest.find(colour);
    if (it != nearest.end()) return it->second;
    const auto i = static_cast<uint8_t>(V_FindNearestColor(palette, colour, 0, 255));
    nearest.emplace(colour, i);
    return i;
  };
  auto fill = [&](int32_t x, uint32_t* colours) {
    for (int32_t y = 0; y < height; ++y) colours[y] = static_cast<uint32_t>(pixels[static_cast<size_t>(y) * width + x]);
  };
  return W_MakeColumnPicture(width, height, leftoffset, topoffset, fill, index);
}

// Built on the first call and kept, so the returned reference stays valid for later calls. The
// picture is a yellow grid on black.
const std::vector<uint8_t>& VX_PlaceholderPicture() {
  static std::vector<uint8_t> png;
  if (!png.empty()) return png;
  constexpr int32_t size = 128;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3, 0);
  // Lines at 0, 15, 31 and so on up to 127, which closes the grid on both sides.
  auto line = [](int32_t i) { return i == 0 || i == 127 || (i + 1) % 16 == 0; };
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      if (line(x) || line(y)) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
        p[0] = 255;
        p[1] = 255;
        p[2] = 64;
      }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t length = 0;
  std::vector<uint8_t> out;
  // The first call, without a buffer, only asks for the size; the second writes, and the result is
  // then cut to the length really used.
  if (png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr) != 0) {
    out.resize(length);
    if (png_image_write_to_memory(&image, out.data(), &length, 0, rgb.data(), 0, nullptr) == 0) out.clear();
    out.resize(std::min<size_t>(out.size(), length));
  }
  png_image_free(&image);
  // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk (12 plus 13 of data); the
  // insertion below splits the file there.
  if (out.size() < 33) I_Error("VX_PlaceholderPicture(): Can not make the placeholder picture");
  // grAb (offsets) and pHYs (2835 pixels per metre) right after IHDR.
  std::vector<uint8_t> grab, phys;
  // Half the width and the full height of the 128 x 128 picture.
  PutBigLong(grab, 64);
  PutBigLong(grab, 128);
  PutBigLong(phys, 2835);
  PutBigLong(phys, 2835);
  // Unit 1 marks the two densities as per metre.
  phys.push_back(1);
  const std::vector<uint8_t> g = PngChunk("grAb", grab), h = PngChunk("pHYs", phys);
  png.assign(out.begin(), out.begin() + 33);
  png.insert(png.end(), g.begin(), g.end());
  png.insert(png.end(), h.begin(), h.end());
  png.insert(png.end(), out.begin() + 33, out.end());
  return png;
}

// ---------------------------------------------------------------------------
// Collecting and building
// ---------------------------------------------------------------------------

void VX_BeginVoxelSpriteCollect() {
  voxelspritelist.clear();
  spriteframes.clear();
  bool inside = false;
  const int32_t count = W_NumLumps();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = char8tostring(W_GetNameForNum(i));
    if (name == "S_START" || name == "SS_START") {
      inside = true;
    } else if (name == "S_END" || name == "SS_END") {
      inside = false;
    } else if (inside && name.size() >= 5) {
      // The rotation is cut off: TROOA1 and TROOA2A8 both count as TROOA, so a single rotation is
      // enough to keep a voxel from replacing that frame.
      spriteframes.insert(name.substr(0, 5));
    }
  }
}

// Lists a file whose name is a sprite frame: five characters, or six ending in 0. Names without an
// extension count only below a VOXELS folder, where any other entry could be meant otherwise.
void VX_CollectVoxelSpriteFile(const std::string& fullname) {
  const std::string name = UpperCaseAscii(fullname);
  const std::string path = NormalizeBackslashes(name);
  const std::string file = FileNameOf(path);
  const size_t dot = file.find('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(file.rfind('.'));
  if (ext.empty()) {
    if (path.find("VOXELS\\") == std::string::npos) return;
  } else if (ext != ".VZVOX" && ext != ".VZMESH" && ext != ".KVX" && ext != ".VOX") {
    return;
  }
  const std::string frame = file.substr(0, dot);
  if (!(frame.size() == 5 || (frame.size() == 6 && frame[5] == '0'))) return;
  // The first file of a frame wins, whatever the format of the later ones.
  for (const std::string& listed : voxelspritelist)
    if (listed.substr(0, listed.find('.')) == frame) return;
  if (spriteframes.count(frame.substr(0, 5)) != 0) return;
  voxelspritelist.push_back(frame + ext);
}

// Adds rotation 0, the one picture used from all sides: TROOA.VOX gives TROOA0.
std::string VX_VoxelSpriteLumpName(const std::string& listed) {
  std::string frame = listed.substr(0, listed.find('.'));
  if (frame.size() == 5) frame += '0';
  return frame;
}

// Collects before it loads the new wad, so the generated lumps do not count as existing sprites in
// this run. With r_generatespritesfromvoxels off no cube is allocated and every lump is the
// placeholder.
void R_MakeVoxelSprites() {
  voxelspritewad.clear();
  VX_BeginVoxelSpriteCollect();
  PAK_ForEachEntryName([](const std::string& name) { VX_CollectVoxelSpriteFile(name); });
  if (voxelspritelist.empty()) return;
  std::unique_ptr<TVoxelImageLoader> loader;
  if (r_generatespritesfromvoxels) loader = std::make_unique<TVoxelImageLoader>();
  TWadWriter writer;
  writer.AddSeparator("SS_START");
  for (const std::string& listed : voxelspritelist) {
    const std::string lump = VX_VoxelSpriteLumpName(listed);
    bool made = false;
    if (loader != nullptr) {
      const std::string ext = FileExtOf(listed);
      bool ok;
      if (ext == ".VZVOX") ok = loader->LoadVZVOX(listed);
      else if (ext == ".VZMESH") ok = loader->LoadVZMESH(listed);
      else if (ext == ".VOX") ok = loader->LoadVOX(listed);
      else ok = loader->LoadKVX(listed);
      if (ok) {
        const std::vector<uint8_t> patch = loader->MakePatch();
        writer.AddData(lump, patch.data(), static_cast<int32_t>(patch.size()));
        made = true;
      }
    }
    if (!made) {
      const std::vector<uint8_t>& png = VX_PlaceholderPicture();
      writer.AddData(lump, png.data(), static_cast<int32_t>(png.size()));
    }
  }
  // Gives the cube back before the wad is assembled in memory.
  loader.reset();
  writer.AddSeparator("SS_END");
  TDMemoryStream image;
  writer.SaveToStream(image);
  // The name comes from the content, so equal sprites give the same file name and different ones
  // do not overwrite each other.
  const std::string digest = M_Sha1DigestString(image.Memory(), image.Size());
  const std::string filename = M_CDROMPathOf("DATA\\TMP\\voxelsprite_" + HexEscapeName(digest) + ".wad");
  MakeFolderPath(M_CDROMPathOf("DATA"));
  MakeFolderPath(M_CDROMPathOf("DATA\\TMP"));
  if (!writer.SaveToFile(filename)) {
    I_WarningFmt("R_MakeVoxelSprites(): Can not write %s\r\n", filename);
    return;
  }
  // Loaded and registered only after a complete write; voxelspritewad is set last, so a path there
  // means the wad was handed to the loader.
  W_RuntimeLoad(filename, false);
  I_RegisterTempFile(filename);
  voxelspritewad = filename;
}

}  // namespace quarn
