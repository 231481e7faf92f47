/*
 * Plays the ending in two stages driven by finalecount. F_StartFinale picks the music, background
 * flat and text; stage 0 types the text out, and when its time is up F_Tick resets the counter,
 * starts a wipe and enters stage 1, where the episode selects a still picture or the scroller. The
 * text and the scroller are composed on screen 3 and then copied forward, so both draw nothing
 * when that screen is not available at 320 by 200.
 */
#include "screens/f_finale.h"

#include <algorithm>
#include <cstring>

#include "base/d_datafiles.h"
#include "base/m_defs.h"
#include "play/g_game.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "video/m_fonts.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

int32_t finalestage = 0;
int32_t finalecount = 0;
std::string finaleflat;
std::string finaletext;
int32_t finaleendnumber = 0;


namespace {

constexpr int32_t SCREENW = 320;
constexpr int32_t SCREENH = 200;
constexpr int32_t MUSIC_VICTORY = 40;
constexpr int32_t MUSIC_BUNNY = 39;
constexpr int32_t MUSIC_READ_M = 74;
constexpr int32_t SFX_END = 1;

// The drawing code steps through rows with a fixed stride of 320, so a screen of another size is
// refused.
uint8_t* Screen3() {
  if (V_Screens[3] == nullptr || V_ScreenTable[3].width != SCREENW || V_ScreenTable[3].height != SCREENH)
    return nullptr;
  return V_Screens[3];
}

void CopyToLayer() {
  V_CopyScreenRect(0, 0, 3, SCREENW, SCREENH, 0, 0, 0, true);
  V_CorrectAspect();
}

int32_t ReadInt32(const uint8_t* p) {
  // Joining bytes gives the little-endian value on any host and needs no alignment. Callers must
  // have four bytes available.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The background: five copies of a 64-byte flat row across each of the 200
// rows; a short flat gives index 0 for the bytes it lacks, and no flat at
// all (an empty name) a cleared screen.
void DrawBackgroundFlat(uint8_t* screen) {
  std::memset(screen, 0, SCREENW * SCREENH);
  if (finaleflat.empty()) return;
  const int32_t lump = M_Renderer.F_FlatLumpForName(finaleflat);
  if (lump < 0) return;
  const patchref_t flat = V_CacheLumpNum(lump);
  if (flat.data == nullptr || flat.size <= 0) return;
  uint8_t tile[64 * 64] = {};
  std::memcpy(tile, flat.data, static_cast<size_t>(std::min(flat.size, 64 * 64)));
  for (int32_t y = 0; y < SCREENH; ++y) {
    // The flat repeats every 64 rows: row 70 takes flat row 6.
    const uint8_t* src = tile + (y & 63) * 64;
    uint8_t* dst = screen + y * SCREENW;
    for (int32_t i = 0; i < 5; ++i) std::memcpy(dst + i * 64, src, 64);
  }
}

}  // namespace

void F_StartFinale() {
  gameaction = ga_nothing;
  gamestate = GS_FINALE;
  viewactive = false;
  AM_Mode = 0;
  if (gamemode > 2) {
    P_Sound.S_ChangeMusic(MUSIC_READ_M, true);
    finaleflat = "F_SKY1";
    finaletext = dtexts[DT_C1TEXT];
  } else {
    P_Sound.S_ChangeMusic(MUSIC_VICTORY, true);
    // Another episode keeps the flat and text it had.
    if (gameepisode >= 1 && gameepisode <= 4) {
      // Relies on the four episodes' entries standing next to each other in the text table.
      finaleflat = dtexts[DT_BGFLATE1 + gameepisode - 1];
      finaletext = dtexts[DT_E1TEXT + gameepisode - 1];
    }
  }
  finalestage = 0;
  finalecount = 0;
  finaleendnumber = 0;
}

bool F_HandleEvent(const event_t&) { return false; }

void F_Tick() {
  ++finalecount;
  if (finalestage != 0) return;
  // Three tics for each character plus 250 to read: a text of 400 characters changes stage when
  // the count reaches 1451.
  if (int64_t{finalecount} <= 3 * static_cast<int64_t>(finaletext.size()) + 250) return;
  finalecount = 0;
  finalestage = 1;
  M_Game.F_StartWipe();
  if (gameepisode == 3) P_Sound.S_StartMusicNoLoop(MUSIC_BUNNY);
}

void F_DrawText() {
  uint8_t* screen = Screen3();
  if (screen == nullptr) return;
  DrawBackgroundFlat(screen);
  // Typing starts after ten tics, one glyph every three: a count of 40 shows 10 glyphs, and below
  // 13 there are none.
  int32_t count = (finalecount - 10) / 3;
  int32_t x = 10, y = 10;
  for (const char ch : finaletext) {
    if (count <= 0) break;
    if (ch == '\r') {
      // A carriage return moves down and a line feed goes back to the left margin, so a new line
      // takes both.
      y += 11;
      continue;
    }
    if (ch == '\n') {
      x = 10;
      continue;
    }
    int32_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    const patchref_t* glyph = c >= 33 && c <= 127 ? &HU_Fonts[0][c - 33] : nullptr;
    if (glyph == nullptr || glyph->data == nullptr) {
      // Spaces and characters without a glyph only advance x and do not use up the count.
      x += 4;
      continue;
    }
    const int32_t w = V_PatchWidth(*glyph);
    // A line that leaves the screen ends the whole text.
    if (x + w > SCREENW) break;
    V_DrawPatchAt(x, y, 3, *glyph, false);
    x += w;
    --count;
  }
  CopyToLayer();
}

void F_DrawPictureColumn(int32_t x, const patchref_t& picture, int32_t column) {
  uint8_t* screen = Screen3();
  if (screen == nullptr || x < 0 || x >= SCREENW || picture.data == nullptr) return;
  const int32_t width = V_PatchWidth(picture);
  if (column < 0 || column >= width) return;
  // A patch has an 8-byte header, then one 4-byte offset for each column.
  const int64_t at = 8 + int64_t{column} * 4;
  if (at + 4 > picture.size) return;
  const uint8_t* p = picture.data;
  const int32_t size = picture.size;
  int32_t post = ReadInt32(p + at);
  const uint8_t* colormap = V_BaseColormapTable;
  int32_t row = 0;
  bool relative = false;
  // A column has at most one post per byte of the lump.
  for (int32_t guard = 0; guard < size; ++guard) {
    if (post < 0 || post >= size) return;
    const int32_t delta = p[post];
    if (delta == 255) return;
    if (post + 3 > size) return;
    const int32_t length = p[post + 1];
    // The whole post must lie inside the lump before its pixels are read.
    if (int64_t{post} + 3 + length > size) return;
    row += delta;
    const uint8_t* pixels = p + post + 3;
    for (int32_t k = 0; k < length; ++k) {
      const int32_t dy = row + k;
      if (dy < 0 || dy >= SCREENH) continue;
      const uint8_t index = pixels[k];
      screen[dy * SCREENW + x] = colormap != nullptr ? colormap[index] : index;
    }
    // A post is its start row, its length, a pad byte, the pixels and another pad byte, hence
    // length plus 4.
    const int32_t next = post + length + 4;
    // Tall pictures: once a post's successor does not start lower, the
    // remaining posts count from the previous post's start.
    if (!relative) {
      const int32_t nextdelta = next >= 0 && next < size ? p[next] : 255;
      // Clearing the row makes the next start absolute. With starts 60, 120 and 40 the posts land
      // at rows 60, 120 and 160, since 40 is not lower than 120 and is added to it.
      if (nextdelta != 255 && delta < nextdelta) row = 0;
      else if (nextdelta != 255) relative = true;
      else row = 0;
    }
    post = next;
  }
}

void F_DrawScroller() {
  uint8_t* screen = Screen3();
  if (screen == nullptr) return;
  const patchref_t p2 = V_CacheLumpName("PFUB2");
  const patchref_t p1 = V_CacheLumpName("PFUB1");
  // The two pictures act as one 640 columns wide, PFUB2 on the left, and the view slides left a
  // column every two tics. At 430, s is 100 and b is 220: x 0 to 99 shows PFUB2 from column 220
  // and the rest shows PFUB1. At 870 PFUB2 fills the screen.
  const int32_t s = (finalecount - 230) / 2;
  const int32_t b = s < 0 ? SCREENW : std::max(0, SCREENW - s);
  for (int32_t x = 0; x < SCREENW; ++x) {
    const int32_t c = b + x;
    if (c >= SCREENW) F_DrawPictureColumn(x, p1, c - SCREENW);
    else F_DrawPictureColumn(x, p2, c);
  }
  if (finalecount >= 1130) {
    if (finalecount < 1180) {
      V_DrawPatchByName(108, 68, 3, "END0", false);
      finaleendnumber = 0;
    } else {
      // One picture every five tics: END1 at 1185, up to END6 at 1210, which then stays.
      const int32_t n = std::min((finalecount - 1180) / 5, 6);
      V_DrawPatchByName(108, 68, 3, "END" + std::to_string(n), false);
      // The sound plays only when the number rises, not on each redraw of the same picture.
      if (n > finaleendnumber) {
        P_Sound.S_StartLocalSound(SFX_END);
        finaleendnumber = n;
      }
    }
  }
  CopyToLayer();
}

void F_Draw() {
  if (finalestage == 0) {
    F_DrawText();
    return;
  }
  switch (gameepisode) {
    case 1:
      V_DrawBackground(gamemode == 2 ? dtexts[DT_PAGE_CREDIT] : dtexts[DT_PAGE_HELP2]);
      break;
    case 2:
      V_DrawBackground(dtexts[DT_PAGE_VICTORY2]);
      break;
    case 3:
      F_DrawScroller();
      break;
    case 4:
      V_DrawBackground(dtexts[DT_PAGE_ENDPIC]);
      break;
    default:
      // Other episodes draw nothing in this stage.
      break;
  }
}

}  // namespace quarn
