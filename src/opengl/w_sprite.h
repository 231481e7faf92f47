#pragma once
// Sprite and patch lumps as column pictures: a lump stored as a PNG or BMP
// picture is converted once into the column-picture layout and the copy is
// kept in the zone cache, owned by the lump's entry in the sprite lump cache,
// so that purging the copy makes the next request convert again.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace quarn {

class TTexture;

// Entry values besides the address of a converted picture.
inline void* const SPRITELUMP_PLAIN = reinterpret_cast<void*>(1);      // a column picture of its own
inline void* const SPRITELUMP_UNDECODED = reinterpret_cast<void*>(2);  // a picture that did not decode

// One entry per lump number: nullptr (not examined yet), SPRITELUMP_PLAIN,
// SPRITELUMP_UNDECODED, or the converted picture, whose zone block has the
// entry as its owner variable.
class TSpriteLumpCache {
 public:
  TSpriteLumpCache() = default;
  // Frees the converted pictures still in the zone, so that no block keeps
  // an owner variable that is gone.
  ~TSpriteLumpCache();
  TSpriteLumpCache(const TSpriteLumpCache&) = delete;
  TSpriteLumpCache& operator=(const TSpriteLumpCache&) = delete;

  // count zeroed entries; a second call is fatal.
  void NotifySize(int32_t count);
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The entry of a lump; lumps added to the directory after sizing grow the
  // cache (the entries already there never move). nullptr for a negative
  // lump.
  void** Entry(int32_t lump);

 private:
  std::deque<void*> entries_;
  bool sized_ = false;
};

// The one cache, from R_CreateSpriteLumpCache to R_FreeSpriteLumpCache. A
// plain pointer: at the program's exit nothing frees it behind the zone's
// back, whichever of the two goes first.
extern TSpriteLumpCache* spritelumpcache;

// Creates the cache sized for the lumps mounted now (an existing one is
// freed first).
void R_CreateSpriteLumpCache();
void R_FreeSpriteLumpCache();

// The lump as a column picture in zone memory with that tag: its own bytes,
// or the converted copy of a PNG or BMP lump. nullptr for a lump outside the
// directory or a picture that does not decode. Without a cache one is made.
void* W_CacheSpriteNum(int32_t lump, int32_t tag);

// The length of what W_CacheSpriteNum gives for the lump: the converted
// copy's size while it is in the zone, else the lump's own length.
int32_t W_SpriteLumpLength(int32_t lump);

// The bytes of a column picture of width x height with those offsets:
// column(x, out) fills out[0..height) with column x's palette indices, -1
// for a hole (it is not called when height is 0). A post's top row byte of
// 255 would end the column and a length of 256 would read as 0: posts hold
// at most 128 pixels, and posts from row 254 on are placed relative to the
// one before, as tall pictures are.
std::vector<uint8_t> W_MakeColumnPicture(int32_t width, int32_t height, int32_t leftoffset, int32_t topoffset,
                                         const std::function<void(int32_t x, int16_t* column)>& column);

// The picture as a column picture in a new zone block (tag, owner): black
// and key-colour pixels are holes, every other pixel the nearest raw-palette
// index. Sets length to the block's size. nullptr for a picture too large for
// the 16-bit header.
void* W_ConvertPictureToPatch(TTexture& picture, int32_t tag, void** owner, int32_t* length = nullptr);

}  // namespace quarn
