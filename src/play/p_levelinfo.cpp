/*
 * Remembers which music a changer switched each map to, and steps flat and texture animations.
 * Lump text is parsed into fixed arrays, each with its own count. The music changer looks its id
 * up in the music table, starts that music and stores its name in the current map's record, from
 * which P_RestoreLevelMusic can start it again. The animation parser fills animdefs with index
 * ranges into framedefs; P_AnimateTextures then counts each animation down and points its picture
 * at the next frame through the renderer.
 */
#include "play/p_levelinfo.h"

#include <cstring>
#include <list>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "base/sc_engine.h"
#include "base/w_wad.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "play/p_mobjkeys.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_services.h"

namespace quarn {


musinfo_t musinfo[MAXMUSINFO];
int32_t nummusinfo = 0;
animdef_t animdefs[MAXANIMDEFS];
int32_t numanimdefs = 0;
framedef_t framedefs[MAXFRAMEDEFS];
int32_t numframedefs = 0;

namespace {

// Newest first; the nodes never move, so the pointers handed out stay.
std::list<levelinfo_t> levelinfos;

// Zeroing the whole field first lets names be compared with memcmp, since no bytes of an older,
// longer name remain. Text beyond eight characters is cut, and a name of exactly eight has no
// terminator.
void SetName8(char (&field)[8], const std::string& text) {
  std::memset(field, 0, sizeof(field));
  const std::string upper = UpperCaseAscii(LeftText(text, 8));
  std::memcpy(field, upper.data(), upper.size());
}

// The length is bounded by the field because an eight-character name has no NUL to stop at.
std::string Name8(const char (&field)[8]) { return std::string(field, strnlen(field, sizeof(field))); }

std::string CurrentMapName() { return UpperCaseAscii(P_EpisodeMapName(gameepisode, gamemap)); }

// E<digit>M<digit> or MAP<digit><digit>.
bool IsMapName(const std::string& t) {
  if (t.size() == 4) return t[0] == 'E' && IsDigitChar(t[1]) && t[2] == 'M' && IsDigitChar(t[3]);
  if (t.size() == 5) return t.compare(0, 3, "MAP") == 0 && IsDigitChar(t[3]) && IsDigitChar(t[4]);
  return false;
}

void ChangeMusic(int32_t music) {
  P_Sound.S_ChangeMusic(music, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Level information
// ---------------------------------------------------------------------------

levelinfo_t* P_GetLevelInfo(const std::string& mapname) {
  char key[8];
  SetName8(key, mapname);
  for (levelinfo_t& info : levelinfos)
    if (std::memcmp(info.mapname, key, sizeof(key)) == 0) return &info;
  // An unknown map gets a zeroed record, so its music name reads as empty until a changer fills
  // it.
  levelinfo_t fresh;
  std::memset(&fresh, 0, sizeof(fresh));
  std::memcpy(fresh.mapname, key, sizeof(key));
  levelinfos.push_front(fresh);
  return &levelinfos.front();
}

// Pointers handed out by P_GetLevelInfo dangle after this and must be fetched again.
void P_ClearLevelInfo() { levelinfos.clear(); }

void P_RestoreLevelMusic() {
  // The look-up adds an empty record for a map that had none; the name is then empty and the music
  // is left as it is.
  const levelinfo_t* info = P_GetLevelInfo(CurrentMapName());
  const std::string name = TrimText(UpperCaseAscii(Name8(info->musicname)));
  if (name.empty()) return;
  const int32_t music = P_Sound.S_FindMusicNumForName(name);
  if (music >= 0) ChangeMusic(music);
}

// ---------------------------------------------------------------------------
// MUSINFO
// ---------------------------------------------------------------------------

void P_AddMusInfo(const std::string& mapname, int32_t id, const std::string& musicname) {
  char map[8];
  SetName8(map, mapname);
  musinfo_t* entry = nullptr;
  // The pair of map and id is the key: adding it again overwrites the music of the old entry
  // instead of making a second one.
  for (int32_t i = 0; i < nummusinfo; i++) {
    if (musinfo[i].id == id && std::memcmp(musinfo[i].mapname, map, sizeof(map)) == 0) {
      entry = &musinfo[i];
      break;
    }
  }
  if (entry == nullptr) {
    // A full table turns away new pairs only; entries found above are still updated.
    if (nummusinfo >= MAXMUSINFO) {
      I_WarningFmt("P_AddMusInfo(): Too many music entries, music \"%s\" of map \"%s\" ignored\r\n", musicname,
                   mapname);
      return;
    }
    entry = &musinfo[nummusinfo++];
  }
  std::memcpy(entry->mapname, map, sizeof(map));
  entry->id = id;
  SetName8(entry->musicname, musicname);
  entry->music = P_Sound.S_GetMusicNumForName(musicname);
}

int32_t P_MusInfoFind(int32_t id, const std::string& mapname) {
  char map[8];
  SetName8(map, mapname);
  for (int32_t i = 0; i < nummusinfo; i++)
    if (musinfo[i].id == id && std::memcmp(musinfo[i].mapname, map, sizeof(map)) == 0) return musinfo[i].music;
  return -1;
}

void P_ParseMusInfo(const std::string& text) {
  TScriptEngine sc(text);
  std::string mapname;
  while (sc.GetString()) {
    const std::string token = UpperCaseAscii(sc.TokenString());
    // A map name holds for all the pairs after it until the next one. For "MAP01 1 AAA 2 BBB MAP02
    // 1 CCC", ids 1 and 2 belong to MAP01 and the last pair to MAP02.
    if (IsMapName(token)) {
      mapname = token;
      continue;
    }
    if (mapname.empty()) {
      I_WarningFmt("P_InitMusInfo(): Map name expected but token \"%s\" found\r\n", token);
      return;
    }
    // Text that is not a number becomes -1 and is turned down by the range check below.
    const int32_t id = TextToIntDef(token, -1);
    std::string music;
    // The music name is read before the id is checked, so a bad id drops its whole pair and the
    // next token is again an id or a map name.
    if (sc.GetString()) music = UpperCaseAscii(sc.TokenString());
    if (id < 0 || id > MAXMUSINFOID) {
      I_WarningFmt("P_InitMusInfo(): Invalid music id \"%s\" found, expected number in range [%d, %d]\r\n", token, 0,
                   MAXMUSINFOID);
      continue;
    }
    // The text ended right after an id, so there is nothing left to read.
    if (music.empty()) return;
    P_AddMusInfo(mapname, id, music);
  }
}

void P_InitMusInfo() {
  // Bound before the lump is looked for, so the action exists without a MUSINFO lump too; id 0
  // needs no table entry.
  P_BindAction("MusicChanger", A_MusicChanger);
  nummusinfo = 0;
  const int32_t lump = W_CheckNumForName("MUSINFO");
  if (lump < 0) return;
  P_ParseMusInfo(W_TextLumpNum(lump));
}

void A_MusicChanger(mobj_t* actor) {
  if (actor == nullptr) return;
  // Both values are read before this run changes them; the steps below work on the state the
  // previous run left in the actor.
  const int32_t countdown = P_GetMobjCustomParam(actor, "COUNTDOWN", -1);
  const int32_t wason = P_GetMobjCustomParam(actor, "PLAYERONSECTOR", 0);

  bool on = false;
  const sector_t* sector = actor->subsector != nullptr ? actor->subsector->sector : nullptr;
  const mobj_t* playermo =
      consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
  if (sector != nullptr && playermo != nullptr) {
    for (const mobj_t* m = sector->thinglist; m != nullptr; m = m->sector_next) {
      if (m == playermo) {
        on = true;
        break;
      }
    }
  }
  // Stored ahead of the early return, so that leaving the sector is remembered and the next entry
  // counts as new.
  P_SetMobjCustomParam(actor, "PLAYERONSECTOR", on ? 1 : 0);

  if (!on) {
    P_SetMobjCustomParam(actor, "COUNTDOWN", -1);
    return;
  }
  // On entry the local countdown is normally still -1, so neither branch below runs. The next 30
  // runs take the stored value from 30 to 0, and the run after them switches the music. Leaving in
  // between puts it back to -1.
  if (wason == 0) P_SetMobjCustomParam(actor, "COUNTDOWN", 30);
  if (countdown > 0) {
    P_SetMobjCustomParam(actor, "COUNTDOWN", countdown - 1);
  } else if (countdown == 0) {
    // Back to -1, so the switch happens once for each stay in the sector.
    P_SetMobjCustomParam(actor, "COUNTDOWN", -1);
    const int32_t id = P_GetMobjCustomParam(actor, "MUSINFOPARAM", -1);
    if (id < 0) return;
    // Id 0 stands for the level's own music; other ids go through the MUSINFO table for the
    // current map.
    const int32_t music = id != 0 ? P_MusInfoFind(id, CurrentMapName())
                          : P_Sound.S_MusicNumForLevel(gameepisode, gamemap);
    // Covers the -1 of an id without an entry; row 0 is not played either.
    if (music <= 0) return;
    ChangeMusic(music);
    const std::string name = P_Sound.S_MusicName(music);
    // Kept under the current map's name, where P_RestoreLevelMusic looks for it.
    SetName8(P_GetLevelInfo(CurrentMapName())->musicname, name);
  }
}

// ---------------------------------------------------------------------------
// ANIMDEFS
// ---------------------------------------------------------------------------

void P_ParseAnimDefs(const std::string& text, const std::string& lumpname) {
  // Each parse replaces the earlier animations rather than adding to them.
  numanimdefs = 0;
  numframedefs = 0;
  TScriptEngine sc(SC_RemoveComments(text));
  int32_t kind = 0;
  while (sc.GetString()) {
    if (numanimdefs >= MAXANIMDEFS) I_Error("P_InitFTAnims(): too many AnimDefs (%d).", numanimdefs);
    if (sc.MatchString("flat")) kind = 0;
    else if (sc.MatchString("texture")) kind = 1;
    else sc.Warning("P_InitFTAnims(): Unknown animation type: " + sc.TokenString());

    sc.MustGetString();
    const std::string name = sc.TokenString();
    bool skipped = true;
    int32_t base = 0;
    // A picture name has at most 8 characters; a longer one is unknown
    // (the look-ups would stop the program on it).
    if (name.size() > 8) {
    } else if (kind == 0) {
      // A flat is checked for by lump first, so that a missing one skips its animation instead of
      // reaching the renderer's look-up.
      if (W_CheckNumForName(name) >= 0) {
        base = P_Renderer.R_FlatNumForName(name);
        skipped = false;
      }
    } else {
      base = P_Renderer.R_FindTextureNumForName(name);
      skipped = base < 0;
    }
    const int32_t limit = kind == 0 ? (P_Renderer.R_NumFlats())
                                    : (P_Renderer.R_NumTextures());

    const int32_t first = numframedefs;
    // The frames of a skipped animation are still read, which leaves the script at the next
    // animation. The first token that is not "pic" is handed back for the outer loop.
    while (sc.GetString()) {
      if (!sc.MatchString("pic")) {
        sc.UnGet();
        break;
      }
      if (numframedefs >= MAXFRAMEDEFS) I_Error("P_InitFTAnims(): too many FrameDefs (%d).", numframedefs);
      sc.MustGetInteger();
      const int32_t frame = sc.Number;
      sc.MustGetString();
      bool stored = true;
      int32_t duration = 0;
      if (sc.MatchString("tics")) {
        sc.MustGetInteger();
        duration = sc.Number;
      } else if (sc.MatchString("rand")) {
        sc.MustGetInteger();
        const int32_t lo = sc.Number;
        sc.MustGetInteger();
        const int32_t hi = sc.Number;
        if (hi < lo) {
          // The random duration would divide by an empty range.
          I_WarningFmt(
              "P_InitFTAnims(): rand %d %d of \"%s\" has its maximum below its minimum, frame ignored (%s)\r\n", lo,
              hi, name, lumpname);
          stored = false;
        } else {
          const int64_t range = static_cast<int64_t>(hi) - lo + 1;
          // The minimum goes into the upper 16 bits and the number of possible values into the
          // bits from 8 on. "rand 5 8" gives a range of 4 and 327680 + 1024 = 328704.
          duration = static_cast<int32_t>((static_cast<uint32_t>(lo) << 16) + (static_cast<uint32_t>(range) << 8));
        }
      } else {
        sc.Warning("P_InitFTAnims(): Unknown animation type: " + sc.TokenString());
        stored = false;
      }
      if (skipped || !stored) continue;
      // Frame numbers count from 1 at the animated picture: with base 100, pic 1 is 100 and pic 3
      // is 102. The sum is made in 64 bits so that a huge number cannot wrap past the range check.
      const int64_t pic = static_cast<int64_t>(base) + frame - 1;
      if (pic < 0 || pic >= limit) {
        I_WarningFmt("P_InitFTAnims(): pic %d of \"%s\" lies outside the %s table, frame ignored (%s)\r\n", frame,
                     name, kind == 0 ? "flat" : "texture", lumpname);
        continue;
      }
      framedefs[numframedefs].pic = static_cast<int32_t>(pic);
      framedefs[numframedefs].duration = duration;
      numframedefs++;
    }
    if (skipped) {
      numframedefs = first;
      continue;
    }
    // Counts stored frames only, so frames ignored with a warning can bring an animation below
    // two.
    if (numframedefs - first < 2) I_Error("P_InitFTAnims(): AnimDef has framecount < 2.");
    animdef_t& def = animdefs[numanimdefs++];
    def.kind = kind;
    def.pic = base;
    def.first = first;
    // Starting on the last frame with one tic left makes the first P_AnimateTextures call wrap
    // round to the first frame.
    def.current = numframedefs - 1;
    def.last = numframedefs - 1;
    def.countdown = 1;
  }
}

void P_InitFTAnims() {
  const int32_t lump = W_CheckNumForName("ANIMDEFS");
  if (lump < 0) return;
  P_ParseAnimDefs(W_TextLumpNum(lump), "ANIMDEFS");
}

void P_ShutDownFTAnims() {
  numanimdefs = 0;
  numframedefs = 0;
}

void P_AnimateTextures() {
  for (int32_t i = 0; i < numanimdefs; i++) {
    animdef_t& def = animdefs[i];
    if (--def.countdown != 0) continue;
    def.current = def.current == def.last ? def.first : def.current + 1;
    const framedef_t& frame = framedefs[def.current];
    // Undoes the parser's packing: 328704 gives a minimum of 5 and a range of 4, so the countdown
    // becomes 5 to 8.
    if (frame.duration >= 256) {
      const int32_t lo = frame.duration >> 16;
      const int32_t range = (frame.duration >> 8) & 0xFF;
      def.countdown = range > 0 ? P_Random() % range + lo : lo;
    } else {
      def.countdown = frame.duration;
    }
    // The picture's number stays the same for the map; only what the renderer draws for it
    // changes. Without a renderer function the animation still advances.
    void (*translate)(int32_t, int32_t) = def.kind == 0 ? P_Renderer.R_SetFlatTranslation : P_Renderer.R_SetTextureTranslation;
    if (translate != nullptr) translate(def.pic, frame.pic);
  }
}

}  // namespace quarn
