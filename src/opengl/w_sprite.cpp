/*
 * Hands out sprite lumps as column pictures, decoding PNG and BMP lumps on first request.
 * W_CacheSpriteNum looks at the lump's cache entry, has a texture manager decode an encoded lump,
 * and passes the result to W_ConvertPictureToPatch, which builds the posts in a new zone block.
 * That block's owner is the cache entry, so the entry changes with the block and a purged copy is
 * made again. The remembered nearest colours are shared between conversions and hold for one
 * palette only.
 */
#include "opengl/w_sprite.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "opengl/t_main.h"
#include "video/v_video.h"

namespace quarn {

TSpriteLumpCache* spritelumpcache = nullptr;

namespace {

// The two markers are small integers cast to pointers, so an entry must pass this test before it
// is freed, retagged or has its block header read.
bool Converted(const void* entry) {
  return entry != nullptr && entry != SPRITELUMP_PLAIN && entry != SPRITELUMP_UNDECODED;
}

// Nearest raw-palette index by colour, remembered across pictures while the
// palette stays the same: most sprites use few colours, and the full search
// runs over 256 entries.
constexpr int32_t NEARESTSLOTS = 4096;
uint32_t nearestkeys[NEARESTSLOTS];
uint8_t nearestvalues[NEARESTSLOTS];
uint32_t nearestpalette[256];
bool nearestvalid = false;

uint8_t NearestIndex(uint32_t colour) {
  // The product wraps at 32 bits and its top 12 bits pick one of the 4096 slots, so NEARESTSLOTS
  // and the shift must change together. Colour 1 gives slot 2531.
  const uint32_t slot = (colour * 2654435761u) >> 20;
  // Keys carry bit 24 so that an empty slot (0) never matches.
  const uint32_t key = colour | 0x01000000u;
  if (nearestkeys[slot] == key) return nearestvalues[slot];
  const uint8_t index = static_cast<uint8_t>(V_FindNearestColor(nearestpalette, colour, 0, 255));
  // A colour that shares the slot is simply replaced; the full key is compared, so a clash costs a
  // new search but never gives a wrong index.
  nearestkeys[slot] = key;
  nearestvalues[slot] = index;
  return index;
}

// The raw play palette (the first of PLAYPAL, black for what a short lump
// lacks); the remembered indices are dropped when it changed.
void CheckNearestPalette() {
  uint32_t palette[256] = {};
  const int32_t lump = W_GetNumForName("PLAYPAL");
  const int32_t length = std::min(W_LumpLength(lump), 768);
  const auto* bytes = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  // Only whole triples are read: a length of 767 fills entries 0 to 254 and leaves 255 black.
  for (int32_t i = 0; i * 3 + 2 < length; i++)
    palette[i] = (static_cast<uint32_t>(bytes[i * 3]) << 16) | (static_cast<uint32_t>(bytes[i * 3 + 1]) << 8) |
                 bytes[i * 3 + 2];
  if (nearestvalid && std::memcmp(nearestpalette, palette, sizeof(nearestpalette)) == 0) return;
  std::memcpy(nearestpalette, palette, sizeof(nearestpalette));
  // Clearing the keys is enough, since a value is read only after its key matches.
  std::memset(nearestkeys, 0, sizeof(nearestkeys));
  nearestvalid = true;
}

}  // namespace

void W_AppendColumnPost(std::vector<uint8_t>& out, std::vector<uint8_t>& run, int32_t start, int32_t& previous) {
  int32_t delta = start;
  if (start >= 254) {
    int32_t d;
    // The first post past row 253 needs a filler at row 254, from which steps are counted. With
    // previous 100 and start 600, d becomes 346, the loop adds a second filler and the post gets
    // 92: 254 + 254 + 92 = 600.
    if (previous < 254) {
      out.insert(out.end(), {254, 0, 0, 0});
      d = start - 254;
    } else {
      d = start - previous;
    }
    while (d >= 255) {
      out.insert(out.end(), {254, 0, 0, 0});
      d -= 254;
    }
    delta = d;
  }
  out.push_back(static_cast<uint8_t>(delta));
  // The length must fit a byte; W_MakeColumnPicture keeps runs to 1 to 128 pixels.
  out.push_back(static_cast<uint8_t>(run.size()));
  out.push_back(0);
  out.insert(out.end(), run.begin(), run.end());
  out.push_back(0);
  previous = start;
  run.clear();
}

TSpriteLumpCache::~TSpriteLumpCache() {
  if (memmanager == nullptr) return;
  for (void*& entry : entries_)
    if (Converted(entry)) Z_Free(entry);
}

void TSpriteLumpCache::NotifySize(int32_t count) {
  if (sized_) I_Error("TSpriteLumpCache.NotifySize(): Internal Error - Can not notify sprite cache size twice!");
  sized_ = true;
  entries_.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
}

void** TSpriteLumpCache::Entry(int32_t lump) {
  if (lump < 0) return nullptr;
  // A deque keeps the addresses of its elements when it grows at the end:
  // converted blocks hold them as owner variables.
  while (static_cast<int32_t>(entries_.size()) <= lump) entries_.push_back(nullptr);
  return &entries_[static_cast<size_t>(lump)];
}

void R_CreateSpriteLumpCache() {
  R_FreeSpriteLumpCache();
  spritelumpcache = new TSpriteLumpCache;
  spritelumpcache->NotifySize(W_NumLumps());
}

// Converted pictures handed out earlier are freed with the cache, so pointers to them must not be
// used afterwards.
void R_FreeSpriteLumpCache() {
  delete spritelumpcache;
  spritelumpcache = nullptr;
}

void* W_ConvertPictureToPatch(TTexture& picture, int32_t tag, void** owner, int32_t* length) {
  picture.ApplyTransparentColours();
  const int32_t width = picture.GetWidth();
  const int32_t height = picture.GetHeight();
  if (width > 32767 || height > 32767) return nullptr;
  // Must come before the first NearestIndex call, or indices of an earlier palette could be used.
  CheckNearestPalette();

  const std::vector<uint8_t> bytes = W_MakeColumnPicture(
      width, height, picture.GetLeftOffset(), picture.GetTopOffset(),
      [&](int32_t x, uint32_t* colours) { picture.GetColumn32(x, height, colours); }, NearestIndex);
  const size_t total = bytes.size();
  if (total > 0x7FFFFFFF) return nullptr;
  // Passing owner makes the zone store the block's address there, which replaces the marker in the
  // cache entry.
  auto* block = static_cast<uint8_t*>(Z_Malloc(static_cast<int32_t>(total), tag, owner));
  std::memcpy(block, bytes.data(), total);
  if (length != nullptr) *length = static_cast<int32_t>(total);
  return block;
}

void* W_CacheSpriteNum(int32_t lump, int32_t tag) {
  if (lump < 0 || lump >= W_NumLumps()) return nullptr;
  if (spritelumpcache == nullptr) R_CreateSpriteLumpCache();
  void** entry = spritelumpcache->Entry(lump);
  if (Converted(*entry)) {
    Z_ChangeTag(*entry, tag);
    return *entry;
  }
  if (*entry == SPRITELUMP_UNDECODED) return nullptr;
  auto* data = static_cast<uint8_t*>(W_CacheLumpNum(lump, tag));
  if (*entry == SPRITELUMP_PLAIN) return data;
  *entry = SPRITELUMP_PLAIN;
  const int32_t length = W_LumpLength(lump);
  const char* ext = nullptr;
  // Read as a column picture, these bytes would mean a width of at least 20480, and BM a width of
  // 19778, so ordinary sprites are not mistaken for encoded ones.
  if (length >= 4 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    ext = ".PNGSPRITE";
  else if (length >= 4 && data[0] == 'B' && data[1] == 'M')
    ext = ".BMP";
  if (ext == nullptr) return data;

  TTextureManager* manager = T_FindTextureManager(ext);
  if (manager == nullptr) I_Error("W_CacheSpriteNum(): Internal Error - texture manager is null");
  TTexture picture;
  TAttachableMemoryStream stream;
  stream.Attach(data, length);
  manager->target = &picture;
  manager->filename = char8tostring(W_GetNameForNum(lump));
  const bool loaded = manager->Load(stream);
  // The manager outlives this call but picture is on the stack, so the pointer must not stay
  // behind.
  manager->target = nullptr;
  // The encoded bytes are not asked for again while the copy lives.
  Z_ChangeTag(data, ZT_CACHE);
  if (!loaded || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) {
    *entry = SPRITELUMP_UNDECODED;
    return nullptr;
  }
  void* converted = W_ConvertPictureToPatch(picture, tag, entry);
  // Only failure is written here, as success has already set the entry through its owner pointer.
  if (converted == nullptr) *entry = SPRITELUMP_UNDECODED;
  return converted;
}

int32_t W_SpriteLumpLength(int32_t lump) {
  if (lump < 0 || lump >= W_NumLumps()) return 0;
  if (spritelumpcache != nullptr) {
    void** entry = spritelumpcache->Entry(lump);
    if (Converted(*entry)) return Z_BlockHeader(*entry)->size;
    if (*entry == SPRITELUMP_UNDECODED) return 0;
  }
  // An encoded lump with no converted copy gets its encoded length here, so call W_CacheSpriteNum
  // first when the picture's size is needed.
  return W_LumpLength(lump);
}

}  // namespace quarn
