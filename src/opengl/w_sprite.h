#pragma once
// Sprite and patch lumps as column pictures: a lump stored as a PNG or BMP
// picture is converted once into the column-picture layout and the copy is
// kept in the zone cache, owned by the lump's entry in the sprite lump cache,
// so that purging the copy makes the next request convert again.
#include <cstdint>
#include <deque>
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

// A post of a column picture: its top row byte (start, or from row 254 on
// the step from the previous post, after 254-row filler posts), its length,
// the pixels, and the two padding bytes. previous is the column's previous
// post start (-1 for none) and becomes start; run is emptied.
void W_AppendColumnPost(std::vector<uint8_t>& out, std::vector<uint8_t>& run, int32_t start, int32_t& previous);

// The bytes of a column picture of width x height with those offsets:
// fill(x, colours) puts column x's height colours in colours (it is not
// called when height is 0); a colour whose low 24 bits are 0 is a hole,
// every other one becomes the palette index index(colour). A post's top row
// byte of 255 would end the column and a length of 256 would read as 0:
// posts hold at most 128 pixels, and posts from row 254 on are placed
// relative to the one before, as tall pictures are.
template <typename Fill, typename Index>
std::vector<uint8_t> W_MakeColumnPicture(int32_t width, int32_t height, int32_t leftoffset, int32_t topoffset,
                                         Fill&& fill, Index&& index) {
  std::vector<uint8_t> out;
  out.reserve(8 + static_cast<size_t>(width) * 4);
  for (const int32_t v : {width, height, leftoffset, topoffset}) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  // The column offsets are written as each column starts.
  out.resize(8 + static_cast<size_t>(width) * 4);
  std::vector<uint32_t> colours(static_cast<size_t>(height));
  std::vector<uint8_t> run;
  run.reserve(128);
  for (int32_t x = 0; x < width; x++) {
    const int32_t offset = static_cast<int32_t>(out.size());
    for (int32_t k = 0; k < 4; k++)
      out[8 + static_cast<size_t>(x) * 4 + k] = static_cast<uint8_t>((offset >> (8 * k)) & 0xFF);
    if (height > 0) fill(x, colours.data());
    int32_t previous = -1;
    int32_t start = 0;
    for (int32_t y = 0; y < height; y++) {
      const uint32_t colour = colours[static_cast<size_t>(y)] & 0x00FFFFFFu;
      if (colour == 0) {
        if (!run.empty()) W_AppendColumnPost(out, run, start, previous);
        continue;
      }
      if (run.size() == 128) W_AppendColumnPost(out, run, start, previous);
      if (run.empty()) start = y;
      run.push_back(index(colour));
    }
    if (!run.empty()) W_AppendColumnPost(out, run, start, previous);
    out.push_back(255);
    out.push_back(0);
  }
  return out;
}

// The picture as a column picture in a new zone block (tag, owner): black
// and key-colour pixels are holes, every other pixel the nearest raw-palette
// index. Sets length to the block's size. nullptr for a picture too large for
// the 16-bit header.
void* W_ConvertPictureToPatch(TTexture& picture, int32_t tag, void** owner, int32_t* length = nullptr);

}  // namespace quarn
