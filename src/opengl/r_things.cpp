/*
 * Turns sprite lumps into per-frame view tables, then picks the view of each thing for the current
 * frame and queues it for drawing. R_InitSprites matches lumps to sprite names and
 * R_InstallSpriteLump fills one shared working table, which is copied into sprites once a name is
 * done. R_ProjectSprite reads those tables, rejects things that cannot show, and fills a pooled
 * record that goes to gly_QueueSprite. A set of things tied to renderframe stops a thing from
 * being queued twice, whether it comes directly or through R_AddNearbyThings. The tables must be
 * built before anything is projected.
 */
#include "opengl/r_things.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/gl_sprites.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"

namespace quarn {

// Maps an angular step to a slot of lump[], which is the rotation minus 1. Step 1 gives slot 8, so
// rotation 9 lies between rotations 1 and 2.
const int32_t spriteorder16[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
const int32_t spriteorder32[32] = {0, 16, 8, 17, 1, 18, 9, 19, 2, 20, 10, 21, 3, 22, 11, 23,
                                   4, 24, 12, 25, 5, 26, 13, 27, 6, 28, 14, 29, 7, 30, 15, 31};

namespace {

// Frame characters run from 'A' (0) to ']' (28).
constexpr int32_t MAXSPRITEFRAMES = 29;
constexpr int32_t VISSPRITEGROWTH = 128;

// The working frames of the sprite being built.
spriteframeinfo_t sprtemp[MAXSPRITEFRAMES];
// Highest frame installed for the sprite being built; -1 means no lump matched its name.
int32_t maxframe = -1;
std::string spritename;

// The vissprite pool: slots grown 128 at a time, each record made the
// first time its slot is used and then reused every frame. The pool owns
// the records, so nothing dangles when the level memory is freed.
std::vector<std::unique_ptr<vissprite_t>> vissprites;
int32_t numvissprites = 0;
// Highest slot that already owns a record. R_NewVisSprite makes a record only above it, so it must
// go back to -1 whenever the pool is emptied.
int32_t visspritehigh = -1;

// The things projected this frame (the frame they were projected in).
std::unordered_set<const mobj_t*> projected;
int32_t projectedframe = -1;

// Thing types already reported once.
std::set<std::string> missingframetypes;
std::set<std::string> funnyrotationtypes;

std::string FrameLetter(uint32_t frame) { return std::string(1, static_cast<char>('A' + frame)); }

// The inverse of R_SpriteRotationValue, for messages: 17 gives 'H'.
std::string RotationChar(uint32_t rotation) {
  return std::string(1, static_cast<char>(rotation < 10 ? '0' + rotation : 'A' + rotation - 10));
}

// The length is bounded because a name that fills its whole field has no terminator.
std::string TypeName(const mobj_t* thing) {
  if (thing->info == nullptr) return std::string();
  return std::string(thing->info->name, strnlen(thing->info->name, MOBJNAMESIZE));
}

bool HasBinding(const std::unique_ptr<TStateBindingList>& list) { return list != nullptr && !list->empty(); }

}  // namespace

// Digits give 0 to 9 and 'A' to 'W' give 10 to 32. The 33 for other characters is just past the
// limit R_InstallSpriteLump accepts, so a bad name is reported there.
uint32_t R_SpriteRotationValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'W') return static_cast<uint32_t>(c - 'A' + 10);
  return 33;
}

// Enters one lump as one view of a frame in sprtemp. The frame's rotate tells how many views it
// has: -1 nothing yet, 0 one picture for all angles, 1 eight, 2 sixteen, 3 thirty-two.
void R_InstallSpriteLump(int32_t lump, uint32_t frame, uint32_t rotation, bool flipped) {
  // The frame is unsigned: characters below "A" come out as huge frames.
  if (frame >= static_cast<uint32_t>(MAXSPRITEFRAMES) || rotation > 32) {
    I_ErrorUnlessDevparm("R_InstallSpriteLump(): Bad frame characters in lump %d (frame = %d, rotation = %d)\r\n",
                         lump, static_cast<int32_t>(frame), static_cast<int32_t>(rotation));
    return;
  }
  maxframe = std::max(maxframe, static_cast<int32_t>(frame));
  spriteframeinfo_t& f = sprtemp[frame];
  const uint8_t flip = flipped ? 1 : 0;
  if (rotation == 0) {
    if (f.rotate == 0)
      I_WarningIfDevparm("R_InitSprites(): Sprite %s frame %s has multip rot=0 lump\r\n", spritename,
                         FrameLetter(frame));
    else if (f.rotate >= 1)
      I_WarningIfDevparm("R_InitSprites(): Sprite %s frame %s has rotations and a rot=0 lump\r\n", spritename,
                         FrameLetter(frame));
    f.rotate = 0;
    // The single picture fills the first eight slots, so slot 0, which R_ProjectSprite reads for
    // rotate 0, is set.
    for (int32_t r = 0; r < 8; ++r) {
      f.lump[r] = lump;
      f.flip[r] = flip;
    }
    return;
  }
  if (f.rotate == 0)
    I_WarningFmt("R_InitSprites(): Sprite %s frame %s has rotations and a rot=0 lump\r\n", spritename,
                 FrameLetter(frame));
  // The view count only rises, so lumps may come in any order: rotation 12 lifts a frame from 1 to
  // 2, and a later rotation 3 leaves it at 2. A frame already at 0 stays at 0.
  if (rotation <= 8) {
    if (f.rotate == -1) f.rotate = 1;
  } else if (rotation <= 16) {
    if (f.rotate == -1 || f.rotate == 1) f.rotate = 2;
  } else if (f.rotate == -1 || f.rotate == 1 || f.rotate == 2) {
    f.rotate = 3;
  }
  if (f.lump[rotation - 1] != -1)
    I_WarningIfDevparm("R_InitSprites(): Sprite %s : %s : %s has two lumps mapped to it\r\n", spritename,
                       FrameLetter(frame), RotationChar(rotation));
  f.lump[rotation - 1] = lump;
  f.flip[rotation - 1] = flip;
}

// Rebuilds every definition from scratch. A name without lumps keeps an empty frame list, which
// R_ProjectSprite replaces with the first frame of SPR_TNT1_ROW. Pointers into the old frame lists
// are invalid afterwards.
void R_InitSprites(const int32_t* names) {
  missingframetypes.clear();
  funnyrotationtypes.clear();
  sprites.clear();
  int32_t count = 0;
  if (names != nullptr)
    while (names[count] != 0) ++count;
  if (count == 0) return;
  sprites.resize(static_cast<size_t>(count));
  for (int32_t s = 0; s < count; ++s) {
    spritename = Info_SpriteNameText(names[s]);
    // Leftovers of the previous sprite would look like duplicate lumps or hide missing rotations,
    // so the whole table is reset for each name.
    for (spriteframeinfo_t& f : sprtemp) f = spriteframeinfo_t();
    maxframe = -1;
    for (int32_t l = firstspritelump; l <= lastspritelump; ++l) {
      const int32_t rel = l - firstspritelump;
      if (rel < 0 || rel >= static_cast<int32_t>(spriteissprite.size()) || spriteissprite[rel] == 0) continue;
      const lumpname8_t name = W_GetNameForNum(l);
      if (std::strncmp(name.c, spritename.c_str(), 4) != 0) continue;
      int32_t used = l;
      // In a modified game the lump is looked up again by name, so a lump of the same name
      // elsewhere can supply the picture. A negative result keeps the one found here.
      if (modifiedgame) {
        const int32_t found = W_GetNumForName(char8tostring(name));
        if (found >= 0) used = found;
      }
      R_InstallSpriteLump(used - firstspritelump, static_cast<uint32_t>(name.c[4] - 'A'),
                          R_SpriteRotationValue(name.c[5]), false);
      // A second frame and rotation pair in the name reuses the same lump mirrored: a name ending
      // in A2A8 gives frame 0 rotation 2 as stored and rotation 8 flipped.
      if (name.c[6] != 0)
        R_InstallSpriteLump(used - firstspritelump, static_cast<uint32_t>(name.c[6] - 'A'),
                            R_SpriteRotationValue(name.c[7]), true);
    }
    if (maxframe < 0) continue;
    for (int32_t fr = 0; fr <= maxframe; ++fr) {
      const spriteframeinfo_t& f = sprtemp[fr];
      // A gap between used frames is only warned about. The frame is still copied with rotate -1,
      // and R_ProjectSprite refuses to draw it.
      if (f.rotate == -1) {
        I_WarningFmt("R_InitSprites(): No patches found for %s frame %s\r\n", spritename,
                     FrameLetter(static_cast<uint32_t>(fr)));
        continue;
      }
      // Every slot up to the view count must be filled, because the angle alone chooses the slot
      // later.
      const int32_t views = f.rotate == 1 ? 8 : f.rotate == 2 ? 16 : f.rotate == 3 ? 32 : 0;
      for (int32_t v = 0; v < views; ++v)
        if (f.lump[v] == -1)
          I_Error("R_InitSprites(): Sprite %s frame %s is missing rotations\r\n", spritename,
                  FrameLetter(static_cast<uint32_t>(fr)));
    }
    sprites[static_cast<size_t>(s)].spriteframes.assign(sprtemp, sprtemp + maxframe + 1);
  }
}

// Frees the records as well. The high mark is reset with them; otherwise R_NewVisSprite would hand
// out empty slots as null.
void R_ShutDownSprites() {
  vissprites.clear();
  vissprites.shrink_to_fit();
  numvissprites = 0;
  visspritehigh = -1;
  projected.clear();
  missingframetypes.clear();
  funnyrotationtypes.clear();
}

// Only the count is reset; the records stay for reuse.
void R_ClearVisSprites() { numvissprites = 0; }

// Things of a new level can get the addresses of freed ones, so the set is emptied, or they would
// be skipped as already projected. The records and the high mark are kept.
void R_ResetVisSpritePool() {
  numvissprites = 0;
  projected.clear();
  projectedframe = -1;
}

// Growing the vector moves only the owning pointers, so records handed out earlier this frame stay
// where they are. A reused record still holds its old values, and the caller must set every field.
vissprite_t* R_NewVisSprite() {
  if (numvissprites == static_cast<int32_t>(vissprites.size()))
    vissprites.resize(vissprites.size() + VISSPRITEGROWTH);
  if (numvissprites > visspritehigh) {
    vissprites[static_cast<size_t>(numvissprites)] = std::make_unique<vissprite_t>();
    visspritehigh = numvissprites;
  }
  return vissprites[static_cast<size_t>(numvissprites++)].get();
}

int32_t R_NumVisSprites() { return numvissprites; }

vissprite_t* R_VisSprite(int32_t index) {
  return index >= 0 && index < numvissprites ? vissprites[static_cast<size_t>(index)].get() : nullptr;
}

void R_ProjectSprite(mobj_t* thing) {
  if (thing == nullptr) return;
  if (viewplayer != nullptr && thing == viewplayer->mo && !chasecamera) return;
  // The first projection of a new frame empties the set, so no separate call is needed at the
  // start of a frame.
  if (projectedframe != renderframe) {
    projected.clear();
    projectedframe = renderframe;
  }
  // The thing is entered before the tests below, so R_ThingProjectedThisFrame is also true for
  // things those tests reject.
  if (!projected.insert(thing).second) return;
  if (thing->flags2_ex & MF2_EX_DONTDRAW) return;

  const fixed_t tr_x = thing->x - viewx;
  const fixed_t tr_y = thing->y - viewy;
  // Depth along the view direction; the sideways offset tx further down is positive to the right.
  const fixed_t tz = FixedMul(tr_x, viewcos) + FixedMul(tr_y, viewsin);
  const state_t* st = thing->state;
  const bool modelled =
      st != nullptr && ((HasBinding(st->voxels) && gl_drawvoxels) || HasBinding(st->models));
  // Only plain things get the early screen tests. Models, voxels and dynamic lights can show
  // beyond the flat picture, and with a steep view the picture's columns no longer bound what is
  // visible.
  const bool plain = viewlookabs < 35 &&
                     (st == nullptr || (!HasBinding(st->dynamiclights) && !HasBinding(st->models) &&
                                        !HasBinding(st->voxels)));
  // Nearer than 4 units, or behind the eye.
  if (plain && tz < 0x40000) return;
  const fixed_t xscale = FixedDiv(viewprojection, tz);
  if (!modelled && xscale <= 0) return;
  fixed_t tx = FixedMul(tr_x, viewsin) - FixedMul(tr_y, viewcos);
  // Drops things more than four times as far aside as they are deep: at depth 100, beyond 400
  // units. The 64-bit arithmetic keeps the product from overflowing.
  if (plain && (tx < 0 ? -static_cast<int64_t>(tx) : tx) > 4 * static_cast<int64_t>(tz)) return;

  const spriteframeinfo_t* frame = nullptr;
  const auto firstTNT1 = []() -> const spriteframeinfo_t* {
    if (static_cast<size_t>(SPR_TNT1_ROW) < sprites.size() && sprites[SPR_TNT1_ROW].NumFrames() > 0)
      return &sprites[SPR_TNT1_ROW].spriteframes[0];
    return nullptr;
  };
  // Bit 15 is not part of the frame number: 0x8003 means frame 3.
  const int32_t framenum = thing->frame & ~0x8000;
  if (thing->sprite < 0 || static_cast<size_t>(thing->sprite) >= sprites.size() ||
      sprites[static_cast<size_t>(thing->sprite)].NumFrames() == 0) {
    frame = firstTNT1();
  } else if (framenum < 0 || framenum >= sprites[static_cast<size_t>(thing->sprite)].NumFrames()) {
    if (missingframetypes.insert(TypeName(thing)).second)
      I_Warning(FormatText("R_ProjectSprite(): Sprite for \"%s\" is missing frame ", TypeName(thing)) +
                std::string(1, static_cast<char>('A' + (framenum & 0x7F))) + ".\r\n");
    frame = firstTNT1();
  } else {
    frame = &sprites[static_cast<size_t>(thing->sprite)].spriteframes[static_cast<size_t>(framenum)];
  }
  // Without a picture the thing is not drawn; reported once per type (the
  // project's data need not carry pictures for the empty sprite).
  if (frame == nullptr || frame->rotate < 0) {
    if (missingframetypes.insert(TypeName(thing)).second)
      I_Warning(FormatText("R_ProjectSprite(): Sprite for \"%s\" is NULL.\r\n", TypeName(thing)));
    return;
  }

  int32_t entry = 0;
  // Direction from the eye to the thing, minus the way it faces; 180 degrees means it faces the
  // eye. Unsigned wraparound keeps the sums below valid.
  const angle_t a = R_PointToAnglePrecise(thing->x, thing->y) - thing->angle;
  switch (frame->rotate) {
    case 0:
      break;
    case 1:
      // Adds 180 degrees plus half a 45-degree step, then keeps the top three bits. Facing the
      // eye, 0x80000000 + 0x90000000 wraps to 0x10000000 and gives view 0; facing away, 0x90000000
      // gives view 4.
      entry = static_cast<int32_t>((a + 0x90000000u) >> 29);
      break;
    case 2:
      // The same with half of a 22.5-degree step; the result is an angular order that the table
      // turns into a slot.
      entry = spriteorder16[(a + 0x88000000u) >> 28];
      break;
    case 3:
      entry = spriteorder32[(a + 0x84000000u) >> 27];
      break;
    default:
      if (funnyrotationtypes.insert(TypeName(thing)).second)
        I_Warning(FormatText("R_ProjectSprite(): Sprite for \"%s\" has funny rotations.\r\n", TypeName(thing)));
      break;
  }
  const int32_t lump = frame->lump[entry];
  if (lump < 0 || lump >= static_cast<int32_t>(spritewidth.size())) return;

  // Finds the left and right screen columns. With centre 160, both scales 1, tx 0, offset 16 and
  // width 32, x1 is 144 and x2 is 175.
  tx -= FixedMul(spriteoffset[static_cast<size_t>(lump)], thing->scale);
  const int32_t x1 = (centerxfrac + FixedMul(tx, xscale)) >> FRACBITS;
  if (plain && x1 > viewwidth) return;
  tx += FixedMul(spritewidth[static_cast<size_t>(lump)], thing->scale);
  const int32_t x2 = ((centerxfrac + FixedMul(tx, xscale)) >> FRACBITS) - 1;
  if (plain && x2 < 0) return;
  if (!modelled && x2 < x1) return;

  vissprite_t* vis = R_NewVisSprite();
  vis->scale = FixedDiv(viewprojectiony, tz);
  vis->patch = lump;
  vis->mobjflags = thing->flags;
  vis->mobjflags_ex = thing->flags_ex | (st != nullptr ? static_cast<uint32_t>(st->flags_ex) & 0x3Fu : 0u);
  vis->mobjflags2_ex = thing->flags2_ex;
  vis->mo = thing;
  vis->mobjscale = thing->scale;
  // Two mirrorings cancel out: a flipped view of a thing with the flip flag is drawn as stored.
  vis->flip = static_cast<uint8_t>(((thing->flags3_ex & MF3_EX_FLIPSPRITE) != 0) != (frame->flip[entry] != 0));
  gly_QueueSprite(vis);
}

// The frame check is needed because the set keeps the previous frame's things until the next
// projection.
bool R_ThingProjectedThisFrame(const mobj_t* thing) {
  return projectedframe == renderframe && projected.count(thing) != 0;
}

// Picks up modelled things that the sector walk may not reach. Those already projected this frame
// are turned away by the set in R_ProjectSprite.
void R_AddNearbyThings() {
  if (blockthings == nullptr || bmapwidth <= 0 || bmapheight <= 0) return;
  // The sums are made in 64 bits, as an eye near the edge of the fixed-point range would overflow.
  // The ranges are then clamped to the blockmap, so an eye far outside gives an empty loop.
  const int32_t x1 = std::max(0, static_cast<int32_t>((static_cast<int64_t>(viewx) - (384 << FRACBITS) - bmaporgx) >> MAPBLOCKSHIFT));
  const int32_t y1 = std::max(0, static_cast<int32_t>((static_cast<int64_t>(viewy) - (384 << FRACBITS) - bmaporgy) >> MAPBLOCKSHIFT));
  const int32_t x2 = std::min(bmapwidth - 1, static_cast<int32_t>((static_cast<int64_t>(viewx) + (384 << FRACBITS) - bmaporgx) >> MAPBLOCKSHIFT));
  const int32_t y2 = std::min(bmapheight - 1, static_cast<int32_t>((static_cast<int64_t>(viewy) + (384 << FRACBITS) - bmaporgy) >> MAPBLOCKSHIFT));
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x) {
      const blockthings_t& cell = blockthings[y * bmapwidth + x];
      for (int32_t i = 0; i < cell.count; ++i) {
        mobj_t* mo = cell.things[i];
        if (mo == nullptr || mo->state == nullptr) continue;
        if (HasBinding(mo->state->voxels) || HasBinding(mo->state->models)) R_ProjectSprite(mo);
      }
    }
}

}  // namespace quarn
