/*
 * Reads pairs of texture names from the SWITCHES lump into a flat list of texture numbers and
 * swaps a wall texture for its partner when a line is used. P_InitSwitchList has to fill the list
 * before P_ChangeSwitchTexture can find a match. A reusable switch also takes a slot in
 * buttonlist, where P_TickButtons counts it down and puts the old texture back. A slot is free
 * exactly when its btimer is 0, and the functions here all rely on that.
 */
#include "play/p_switch.h"

#include <cstring>

#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "play/g_game.h"
#include "play/p_spec.h"
#include "play/p_services.h"

namespace quarn {

std::vector<int32_t> switchlist;
int32_t numswitches = 0;
switchbutton_t buttonlist[MAXBUTTONS];

namespace {

// A name field of `width` bytes: up to its first NUL, at most 8 characters.
std::string FieldName(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && n < 8 && p[n] != 0) n++;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::vector<switchrow_t> P_ReadSwitchRows(const uint8_t* data, size_t size) {
  std::vector<switchrow_t> rows;
  // A partial row at the end is dropped: 50 bytes give 2 rows. Null data gives none.
  const size_t count = data != nullptr ? size / SWITCHROWSIZE : 0;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = data + i * SWITCHROWSIZE;
    // The episode is stored low byte first, after two 9-byte name fields.
    switchrow_t row{FieldName(p, 9), FieldName(p + 9, 9), static_cast<int16_t>(p[18] | (p[19] << 8))};
    if (row.name1.empty() || row.name2.empty()) break;
    rows.push_back(row);
  }
  return rows;
}

void P_InitSwitchList() {
  switchlist.clear();
  numswitches = 0;
  std::vector<switchrow_t> rows;
  const int32_t lump = W_CheckNumForName("SWITCHES");
  if (lump >= 0) {
    const int32_t len = W_LumpLength(lump);
    std::vector<uint8_t> bytes(static_cast<size_t>(len > 0 ? len : 0));
    if (!bytes.empty()) W_ReadLump(lump, bytes.data());
    rows = P_ReadSwitchRows(bytes.data(), bytes.size());
  }
  // Rows with an episode above this limit are left out below, so game modes 1 and 2 also take the
  // episode 2 rows.
  const int32_t episode = gamemode == 1 || gamemode == 2 ? 2 : 1;
  for (const switchrow_t& row : rows) {
    if (row.episode > episode) continue;
    const int32_t t1 = P_Renderer.R_FindTextureNumForName(row.name1);
    const int32_t t2 = P_Renderer.R_FindTextureNumForName(row.name2);
    if (t1 == -1) I_WarningFmt("P_InitSwitchList(): Unknown texture \"%s\"\r\n", row.name1);
    if (t2 == -1) I_WarningFmt("P_InitSwitchList(): Unknown texture \"%s\"\r\n", row.name2);
    // Both halves must resolve, or neither is stored. Partners then sit at an even index and the
    // odd one after it, which the i ^ 1 lookup needs.
    if (t1 == -1 || t2 == -1) continue;
    switchlist.push_back(t1);
    switchlist.push_back(t2);
  }
  // Counted before the end mark goes in: 3 pairs give 6 entries, numswitches 3 and a final size of
  // 7.
  numswitches = static_cast<int32_t>(switchlist.size()) / 2;
  switchlist.push_back(-1);
  switchlist.shrink_to_fit();
}

void P_ClearButtons() { std::memset(buttonlist, 0, sizeof(buttonlist)); }

void P_StartButton(line_t* line, uint8_t where, int32_t texture, int32_t time) {
  // A line holds one slot at a time. A second call while its timer runs leaves the timer and the
  // saved texture as they are.
  for (const switchbutton_t& b : buttonlist)
    if (b.btimer != 0 && b.line == line) return;
  for (switchbutton_t& b : buttonlist) {
    if (b.btimer != 0) continue;
    b.line = line;
    b.where = where;
    b.btexture = texture;
    b.btimer = time;
    b.soundorg = line->frontsector != nullptr ? &line->frontsector->soundorg : nullptr;
    return;
  }
  I_Error("P_StartButton(): no button slots left!");
}

void P_ChangeSwitchTexture(line_t* line, bool reuse) {
  // Picked before the special is cleared, since the choice depends on it.
  const int32_t sound = line->special == 11 ? SFX_SWTCHX : SFX_SWTCHN;
  if (!reuse) line->special = 0;
  if (line->sidenum[0] < 0 || line->sidenum[0] >= numsides) return;
  side_t* side = &sides[line->sidenum[0]];
  // The bound stops short of the closing -1. The first list entry found on the side wins, tried as
  // top, then middle, then bottom, and one part is changed per call.
  for (int32_t i = 0; i < numswitches * 2; i++) {
    const int32_t tex = switchlist[static_cast<size_t>(i)];
    int16_t* part = nullptr;
    uint8_t where = SW_TOP;
    if (side->toptexture == tex) {
      part = &side->toptexture;
      where = SW_TOP;
    } else if (side->midtexture == tex) {
      part = &side->midtexture;
      where = SW_MIDDLE;
    } else if (side->bottomtexture == tex) {
      part = &side->bottomtexture;
      where = SW_BOTTOM;
    }
    // From here i is the matched entry and i ^ 1 its partner: 4 gives 5, and 5 gives 4, so a
    // switch works in both directions.
    if (part == nullptr) continue;
    if (line->frontsector != nullptr)
      P_Sound.S_StartSectorSound(&line->frontsector->soundorg, sound);
    *part = static_cast<int16_t>(switchlist[static_cast<size_t>(i ^ 1)]);
    // The button keeps tex, the texture shown before the swap, as the one to restore.
    if (reuse) P_StartButton(line, where, tex, BUTTONTIME);
    return;
  }
}

void P_TickButtons() {
  for (switchbutton_t& b : buttonlist) {
    if (b.btimer == 0) continue;
    // A button started with 28 is restored on the 28th call, when the count reaches 0.
    if (--b.btimer != 0) continue;
    line_t* line = b.line;
    if (line != nullptr && line->sidenum[0] >= 0 && line->sidenum[0] < numsides) {
      side_t* side = &sides[line->sidenum[0]];
      const int16_t t = static_cast<int16_t>(b.btexture);
      if (b.where == SW_TOP) side->toptexture = t;
      else if (b.where == SW_MIDDLE) side->midtexture = t;
      else side->bottomtexture = t;
    }
    P_Sound.S_StartSectorSound(b.soundorg, SFX_SWTCHN);
    // Clearing the whole slot also drops its line and sound pointers.
    b = switchbutton_t{};
  }
}

}  // namespace quarn
