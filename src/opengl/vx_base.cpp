/*
 * Binds voxel models to actor states from VOXELDEF text and draws them in place of sprites.
 * Parsing fills two tables linked by index: a state's binding list holds indices into voxelstates,
 * and each of those rows names a voxelinfo row and a frame. Models are built while the text is
 * parsed, so start-up parses first, then frees the work cube, and makes the colour texture only if
 * a voxel was defined. Drawing follows the indices back from binding to model, checking each one,
 * and works out the spin angle from the level time.
 */
#include "opengl/vx_base.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/r_intrpl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_tick.h"

namespace quarn {

// Rows refer to each other by index, not by pointer, because a push_back may move them. Each count
// must be updated together with its vector, as the range checks use the counts.
std::vector<voxelinfo_t> voxelinfo;
int32_t numvoxelinfo = 0;
std::vector<voxelstate_t> voxelstates;
int32_t numvoxelstates = 0;

namespace {

// Parsing can run again, but the console command is added once.
bool voxelmappingadded = false;

// The keywords, one item per line of alternatives; the index is the item.
const char* const kVoxelDefKeywords[13] = {
    "VOXELDEF, VOXELDEFINITION", "STATE", "OFFSET", "SCALE", "FRAME", "VOXEL", "REPLACE, REPLACES, REPLACING",
    "SPRITE", "CLIPPED", "ANGLEOFFSET", "DROPPEDSPIN", "PLACEDSPIN", "SPIN",
};

// The values are positions in kVoxelDefKeywords, so both lists must keep the same order.
enum : int32_t {
  KW_VOXELDEF, KW_STATE, KW_OFFSET, KW_SCALE, KW_FRAME, KW_VOXEL, KW_REPLACE, KW_SPRITE, KW_CLIPPED,
  KW_ANGLEOFFSET, KW_DROPPEDSPIN, KW_PLACEDSPIN, KW_SPIN
};

// Leaves the name and flags alone; callers set those themselves.
void ResetPlacement(voxelinfo_t& entry) {
  entry.offset = 0;
  entry.scale = 1.0f;
  entry.angleoffset = entry.droppedspin = entry.placedspin = 0;
}

// The states that show the sprite: every state of a 4-character sprite
// name, or those of one frame for a 5-character name (sprite and frame
// letter).
std::vector<int32_t> StatesOfSprite(const std::string& written) {
  std::vector<int32_t> found;
  const std::string name = UpperCaseAscii(written);
  // Any other length matches nothing, and the caller then warns that the sprite was not found.
  if (name.size() != 4 && name.size() != 5) return found;
  const int32_t packed = Info_PackSpriteName(name.substr(0, 4));
  int32_t sprite = -1;
  for (int32_t i = 0; i < numspritenames && sprite < 0; ++i)
    if (spritenames[i] == packed) sprite = i;
  if (sprite < 0) return found;
  // A fifth letter of C gives frame 2; -1 stands for all frames.
  const int32_t frame = name.size() == 5 ? name[4] - 'A' : -1;
  for (int32_t i = 0; i < numstates; ++i) {
    if (states[i].sprite != sprite) continue;
    // The mask is needed because the frame field carries flag bits beside the frame number.
    if (frame >= 0 && (states[i].frame & FF_FRAMEMASK) != frame) continue;
    found.push_back(i);
  }
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

int32_t VX_AddVoxel(const voxelinfo_t& entry) {
  // The first definition of a name wins: a later one gets the existing index, and its own offset,
  // scale, spins and flags are dropped.
  for (int32_t i = 0; i < numvoxelinfo; ++i)
    if (voxelinfo[static_cast<size_t>(i)].name == entry.name) return i;
  voxelinfo_t added;
  added.name = entry.name;
  added.offset = entry.offset;
  added.scale = entry.scale;
  added.angleoffset = entry.angleoffset;
  added.droppedspin = entry.droppedspin;
  added.placedspin = entry.placedspin;
  added.flags = entry.flags;
  voxelinfo.push_back(std::move(added));
  numvoxelinfo = static_cast<int32_t>(voxelinfo.size());
  // This reference holds only until the next push_back. The model is built from the stored row,
  // with the offset and scale it was first given.
  voxelinfo_t& row = voxelinfo.back();
  row.model = std::make_unique<TVoxelModel>(row.name, row.offset, row.scale);
  return numvoxelinfo - 1;
}

void VX_AddVoxelState(const voxelstate_t& binding) {
  voxelstates.push_back(binding);
  numvoxelstates = static_cast<int32_t>(voxelstates.size());
  // A binding with a state out of range keeps its row in the table, but no state points to it, so
  // indices already handed out stay valid.
  if (binding.state < 0 || binding.state >= numstates) return;
  state_t& st = states[binding.state];
  // The list is made on the first binding; a null list means that the state has no voxel.
  if (st.voxels == nullptr) st.voxels = std::make_unique<TStateBindingList>();
  st.voxels->push_back(std::make_unique<TVoxelStateBinding>(numvoxelstates - 1));
}

void VX_FreeVoxelDefs() {
  voxelinfo.clear();
  numvoxelinfo = 0;
  voxelstates.clear();
  numvoxelstates = 0;
}

// ---------------------------------------------------------------------------
// VOXELDEF
// ---------------------------------------------------------------------------

void SC_ParseVoxelDefinition(const std::string& text) {
  if (devparm) SC_ListDefinitionText("SC_ParseVoxelDefinition(): Parsing VOXELDEF lump:\r\n", text);
  TTokenList keywords;
  for (const char* k : kVoxelDefKeywords) keywords.Add(k);
  TScriptEngine sc(text);
  sc.AddSkipWord("=");
  voxelinfo_t entry;
  voxelstate_t binding;
  // A definition is normally stored when the first token that is not its own turns up. These flags
  // mark one still open, so that the last one in the text is stored after the loop.
  bool voxelpending = false, statepending = false;
  auto keyword = [&] { return keywords.IndexOfToken(UpperCaseAscii(sc.TokenString())); };
  auto tokenexpected = [&] { I_WarningFmt("SC_ParseVoxelDefinition(): Token expected at line %d\r\n", sc.Line); };

  bool ended = false;
  while (!ended && sc.GetString()) {
    const int32_t item = keyword();
    if (item == KW_VOXELDEF) {
      entry.name.clear();
      ResetPlacement(entry);
      entry.flags = 0;
      voxelpending = true;
      if (!sc.GetString()) {
        tokenexpected();
        ended = true;
        break;
      }
      // Upper case makes VX_AddVoxel's comparison of names ignore the case used in the text.
      entry.name = LeftText(UpperCaseAscii(sc.TokenString()), 64);
      while (sc.GetString()) {
        const int32_t k = keyword();
        if (k == KW_OFFSET) {
          sc.MustGetFloat();
          entry.offset = sc.Float;
        } else if (k == KW_SCALE) {
          sc.MustGetFloat();
          // Zero and negative scales also end up as 0.01.
          entry.scale = sc.Float < 0.01f ? 0.01f : sc.Float;
        } else if (k == KW_ANGLEOFFSET) {
          sc.MustGetInteger();
          entry.angleoffset = sc.Number;
        } else if (k == KW_DROPPEDSPIN) {
          sc.MustGetInteger();
          entry.droppedspin = sc.Number;
        } else if (k == KW_PLACEDSPIN) {
          sc.MustGetInteger();
          entry.placedspin = sc.Number;
        } else if (k == KW_SPIN) {
          sc.MustGetInteger();
          entry.droppedspin = entry.placedspin = sc.Number;
        } else if (k == KW_CLIPPED) {
          entry.flags |= 1;
        } else if (k == KW_REPLACE) {
          if (!sc.GetString()) {
            tokenexpected();
            break;
          }
          if (keyword() != KW_SPRITE) {
            I_WarningFmt("SC_ParseVoxelDefinition(): \"SPRITE\" expected at line %d\r\n", sc.Line);
            break;
          }
          if (!sc.GetString()) {
            tokenexpected();
            break;
          }
          const std::string sprite = sc.TokenString();
          // The voxel is stored here, before its states are bound, because the bindings need its
          // index. Options must therefore come before REPLACE: later ones change only the local
          // entry, as the stored row is not updated. Several REPLACE items may follow one another
          // and share the same row.
          const int32_t voxel = VX_AddVoxel(entry);
          voxelpending = false;
          const std::vector<int32_t> selected = StatesOfSprite(sprite);
          for (int32_t st : selected) {
            voxelstate_t b;
            b.voxel = voxel;
            b.state = st;
            VX_AddVoxelState(b);
          }
          if (selected.empty())
            I_WarningFmt("SC_ParseVoxelDefinition(): Can not find sprite %s at line %d\r\n", sprite, sc.Line);
        } else {
          VX_AddVoxel(entry);
          voxelpending = false;
          // The token belongs to the next definition, so it goes back for the outer loop to read.
          sc.UnGet();
          break;
        }
      }
    } else if (item == KW_STATE) {
      binding = voxelstate_t();
      statepending = true;
      ResetPlacement(entry);
      if (!sc.GetString()) {
        tokenexpected();
        ended = true;
        break;
      }
      const std::string statename = UpperCaseAscii(sc.TokenString());
      const int32_t st = statenames != nullptr ? statenames->IndexOfToken(statename) : -1;
      if (st < 0) I_WarningFmt("SC_ParseVoxelDefinition(): Unknown state \"%s\" at line %d\r\n", statename, sc.Line);
      // An unknown state name only warns; the binding falls back to state 0 and the rest of the
      // block is still read.
      binding.state = st < 0 ? 0 : st;
      while (sc.GetString()) {
        const int32_t k = keyword();
        if (k == KW_FRAME) {
          sc.MustGetInteger();
          binding.frame = sc.Number;
        } else if (k == KW_VOXEL) {
          sc.MustGetString();
          entry.name = LeftText(UpperCaseAscii(sc.TokenString()), 64);
          // The entry is shared with the VOXELDEF branch, so old values must be cleared. These
          // defaults count only for a name not yet stored; a voxel defined earlier in the text
          // keeps its own placement.
          entry.offset = 0;
          entry.scale = 1.0f;
          entry.angleoffset = 0;
          entry.flags = 0;
          binding.voxel = VX_AddVoxel(entry);
        } else {
          VX_AddVoxelState(binding);
          statepending = false;
          sc.UnGet();
          break;
        }
      }
    } else {
      I_WarningFmt("SC_ParseVoxelDefinition(): Unknown token \"%s\" at line %d\r\n", UpperCaseAscii(sc.TokenString()),
                   sc.Line);
    }
  }
  if (voxelpending) VX_AddVoxel(entry);
  if (statepending) VX_AddVoxelState(binding);
}

void VX_ParseVoxelDefText(const std::string& text) { SC_ParseVoxelDefinition(SC_Preprocess(text, false)); }

void VX_ParseVoxelDefFiles() { W_ForEachDefinitionText("VOXELDEF", VX_ParseVoxelDefText); }

void SC_ParseVoxelDefinitions() {
  // Emptied first, since VX_AddVoxel would otherwise return the old rows and ignore changed
  // definitions.
  VX_FreeVoxelDefs();
  PrintText("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\r\n");
  VX_ParseVoxelDefFiles();
  if (!voxelmappingadded) {
    C_AddCmd("voxelmapping", C_CmdVoxelMapping);
    voxelmappingadded = true;
  }
}

// The member pointer chooses which binding list of the state is inspected, so one loop can report
// on different kinds of model. Only the spawn state is looked at: an actor with voxels just on
// later states is listed as unmapped.
void gly_PrintSpawnStateMapping(std::unique_ptr<TStateBindingList> state_t::*list, const char* kind) {
  for (int32_t i = 0; i < nummobjtypes; ++i) {
    const mobjinfo_t& info = mobjinfo[i];
    // The length is bounded because a name that fills the whole field need not end in a zero.
    const std::string name(info.name, strnlen(info.name, MOBJNAMESIZE));
    const bool mapped = info.spawnstate > 0 && info.spawnstate < numstates &&
                        states[info.spawnstate].*list != nullptr && !(states[info.spawnstate].*list)->empty();
    PrintFormatted(mapped ? "%s -> %s mapped\r\n" : "%s -> %s unmapped\r\n", name, kind);
  }
}

void C_CmdVoxelMapping(const std::string&, const std::string&) { gly_PrintSpawnStateMapping(&state_t::voxels, "voxel"); }

// ---------------------------------------------------------------------------
// Start-up, shut-down and drawing
// ---------------------------------------------------------------------------

void gly_InitVoxels() {
  SC_ParseVoxelDefinitions();
  // Every model is built by now; the readers made the cube only if a voxel
  // file was there to read.
  VX_FreeWorkCube();
  // Only voxel models draw with the colour texture (1 MB in the driver).
  if (numvoxelinfo > 0) gly_MakeVoxelColorTexture();
}

void gly_ShutDownVoxels() {
  VX_FreeVoxelDefs();
  gly_DeleteVoxelColorTexture();
}

// The result is a 32-bit angle where 2^32 is a full turn, so overflow wraps as it should. Rates
// are degrees per second at 35 tics: at rate 90 and level time 70, 2 seconds give 180 degrees, or
// 0.5 turns, which is 2147483648.
uint32_t gly_VoxelAngle(const glsprite_t& sprite, const voxelinfo_t& info) {
  const bool dropped = sprite.mo != nullptr && (static_cast<uint32_t>(sprite.mo->flags) & MF_DROPPED) != 0;
  const int32_t rate = dropped ? info.droppedspin : info.placedspin;
  uint32_t angle = 0;
  if (rate != 0) {
    double time = static_cast<double>(leveltime);
    // The fraction of the current tic, with 65536 as a whole one, keeps the spin smooth between
    // tics.
    if (!ticskipped) time += static_cast<double>(interpolationfraction) / 65536.0;
    // Whole turns are dropped before rounding, so that long levels stay in
    // the range of the conversion.
    const double turns = std::fmod(time / 35.0 * static_cast<double>(rate) / 360.0, 1.0);
    const double a = std::nearbyint(turns * 4294967296.0);
    // Going through int64_t lets negative rates wrap: -0.25 turns becomes 0xC0000000. A fraction
    // that rounds up to 2^32 becomes 0.
    angle = static_cast<uint32_t>(static_cast<int64_t>(a));
  }
  // One degree is 2^32 / 360, cut to a whole number; the unsigned product also wraps correctly for
  // negative offsets.
  return angle - static_cast<uint32_t>(info.angleoffset) * 11930464u;
}

void gly_DrawVoxel(const glsprite_t& sprite, int32_t index) {
  if (index < 0 || index >= numvoxelstates) return;
  const voxelstate_t& b = voxelstates[static_cast<size_t>(index)];
  if (b.voxel < 0 || b.voxel >= numvoxelinfo) return;
  voxelinfo_t& info = voxelinfo[static_cast<size_t>(b.voxel)];
  // VX_AddVoxel already builds a model, so this serves only rows without one. A model that fails
  // to load stays in the row, so the warning is not repeated on each draw.
  if (info.model == nullptr) {
    info.model = std::make_unique<TVoxelModel>(info.name, info.offset, info.scale);
    VX_FreeWorkCube();
    if (info.model->Frames.empty() || info.model->Frames[0] < 0)
      I_Warning(FormatText("gly_DrawVoxel(): Can not load voxel %s\r\n", info.name));
  }
  // Checked only now, because the number of frames is known once the model exists.
  if (b.frame < 0 || b.frame >= static_cast<int32_t>(info.model->Frames.size())) return;
  // Every early return lies above this line, so the style set here is always undone below.
  gly_SetSpriteStyle(sprite.flags, sprite.alpha, sprite.light);
  info.model->Draw(b.frame, gly_VoxelAngle(sprite, info));
  gly_UndoSpriteStyle(sprite.flags);
}

}  // namespace quarn
