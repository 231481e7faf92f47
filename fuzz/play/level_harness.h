#pragma once
// What the level targets share: the engine core started once, the smallest
// texture, flat and sprite data in base.wad, a map WAD mounted after it for
// each input, and the whole level load run with the renderer's look-ups
// wired as the program wires them. Every input starts from the same state:
// the files are mounted again, the cache folder DATA is removed and the
// level's memory goes with the next load. The node builder is a program
// that is not there, so a map without usable nodes is refused at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_datafiles.h"
#include "base/d_net.h"
#include "base/d_ticcmd.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "fuzz_support.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_glnodes.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/level_lookups.h"
#include "play/p_services.h"

namespace quarn::fuzz {

using lumplist_t = std::vector<std::pair<std::string, std::string>>;

// The largest input the level targets take.
constexpr size_t MAXLEVELINPUT = 1 << 20;

inline void WriteWad(const std::string& name, const lumplist_t& lumps) {
  TWadWriter w;
  for (const auto& [lump, bytes] : lumps) {
    if (bytes.empty()) w.AddSeparator(lump);
    else w.AddString(lump, bytes);
  }
  w.SaveToFile(name);
}

// The texture and flat data every level needs.
inline lumplist_t BaseLumps() {
  lumplist_t lumps = {{"PLAYPAL", std::string(768, '\0')}, {"WALL1", test::OnePixelPicture(100)},
                      {"PNAMES", test::MinimalPNames()},    {"TEXTURE1", test::MinimalTexture1()},
                      {"F_START", ""},                      {"FLOOR1", std::string(4096, '\x40')},
                      {"F_END", ""}};
  for (const auto& lump : test::MinimalSpriteAndColormapLumps()) lumps.push_back(lump);
  return lumps;
}

// Two rooms of 256 x 256 side by side, joined by one two-sided line, a step
// of 16 between them and a player start in the first.
inline test::TMapWriter TwoRooms() {
  test::TMapWriter m;
  const int32_t a = m.Sector(0, 128), b = m.Sector(16, 128);
  const int32_t v0 = m.Vertex(0, 0), v1 = m.Vertex(0, 256), v2 = m.Vertex(256, 256), v3 = m.Vertex(256, 0);
  const int32_t v4 = m.Vertex(512, 256), v5 = m.Vertex(512, 0);
  m.Wall(v0, v1, a);
  m.Wall(v1, v2, a);
  m.Wall(v3, v0, a);
  m.TwoSided(v2, v3, a, b);
  m.Wall(v2, v4, b);
  m.Wall(v4, v5, b);
  m.Wall(v5, v3, b);
  m.Thing(64, 64, 1, 90);
  return m;
}

// The names of the classic map lumps after the marker, in their order.
inline const std::vector<std::string>& MapLumpNames() {
  static const std::vector<std::string> names = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                                 "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
  return names;
}

// The separator between the lumps of a level target's input.
inline constexpr std::string_view LUMPSEPARATOR = "\n--lump--\n";

inline std::string JoinLumps(const std::vector<std::string>& lumps) {
  std::string out;
  for (size_t i = 0; i < lumps.size(); i++) {
    if (i > 0) out += LUMPSEPARATOR;
    out += lumps[i];
  }
  return out;
}

inline void WireLevelAndNameLookups() {
  WireLevelLookups();
  P_Renderer.R_FindFlatNumForName = R_FindFlatNumForName;
  P_Renderer.R_FlatNameForNum = [](int32_t flat) {
    return flat >= 0 && flat < static_cast<int32_t>(flats.size()) ? char8tostring(flats[flat].name)
                                                                   : std::string("-");
  };
  P_Renderer.R_TextureNameForNum = [](int32_t texture) { return char8tostring(R_TextureNameForNum(texture)); };
}

// The engine core, once per run: tables, zone, sound tables, texts, thing
// and state tables, actor definitions; the base data written.
inline void StartEngineOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  FuzzFolder();
  QuietOutput();
  M_InitTables();
  Z_Init();
  S_InitSoundTables();
  P_RegisterDEHTables();
  D_InitTexts();
  I_InitInfo(true);
  Info_InitStateOwners();
  DEH_Init();
  SC_InitStateNames();
  SC_Init();
  MObj_Init();
  SC_Play = P_ActorServices();
  WireLevelAndNameLookups();
  glbspprogram = "quarn-fuzz-no-node-builder";
  glbspextraoptions.clear();
  WriteWad("base.wad", BaseLumps());
}

// The mounted files of the current input.
inline TDStringList& MountedFiles() {
  static TDStringList files;
  return files;
}

inline void Unmount() {
  W_FreeFileStreams(MountedFiles());
  MountedFiles().Clear();
  W_ShutDown();
  R_FreeTextureDirectories();
}

// A fresh start for the input: the level's thinkers gone, the cache folder
// removed, base.wad and the map WAD mounted.
inline void MountFile(const std::string& name) {
  StartEngineOnce();
  P_ClearThinkerList();
  Z_FreeTags(ZT_LEVEL, 99);
  R_ClearPointInSubSectorGrid();
  Unmount();
  std::error_code ec;
  std::filesystem::remove_all("DATA", ec);
  MountedFiles().Add("base.wad");
  MountedFiles().Add(name);
  W_InitMultipleFiles(MountedFiles());
  R_InitData();
}
inline void MountMap(const lumplist_t& maplumps) {
  StartEngineOnce();
  WriteWad("map.wad", maplumps);
  MountFile("map.wad");
}

// The two rooms with nodes made by the node builder (once per run), in
// room.wad, mounted.
inline void MountRoom() {
  StartEngineOnce();
  static bool built = false;
  if (!built) {
    WriteWad("roomsrc.wad", TwoRooms().Lumps("E1M1"));
    if (!I_Exec({"glbsp", "-xp", "-q", "roomsrc.wad", "-o", "room.wad"}, true)) {
      std::fprintf(stderr, "fuzz: the node builder glbsp did not build the room\n");
      std::abort();
    }
    built = true;
  }
  MountFile("room.wad");
}

// The end of an input: the level's thinkers and memory freed, the files
// unmounted and the cache folder removed, so that the next input starts
// from the same state and every input gives back what it took.
inline void EndInput() {
  P_ClearThinkerList();
  Z_FreeTags(ZT_LEVEL, 99);
  R_ClearPointInSubSectorGrid();
  Unmount();
  std::error_code ec;
  std::filesystem::remove_all("DATA", ec);
  demoplayback = demorecording = false;
  gameaction = ga_nothing;
}
struct TInputScope {
  TInputScope() = default;
  TInputScope(const TInputScope&) = delete;
  TInputScope& operator=(const TInputScope&) = delete;
  ~TInputScope() { EndInput(); }
};

// Loads E1M1 alone (no game started); the fatal message, or empty.
inline std::string LoadLevel() {
  try {
    P_LoadLevel(1, 1, 1, 2);
  } catch (const TFatalError& e) {
    return e.Message().empty() ? std::string("fatal") : e.Message();
  }
  return std::string();
}

// A single-player game on E1M1 of the mounted files; false when the level
// did not start.
inline bool StartGame() {
  for (bool& p : playeringame) p = false;
  playeringame[0] = true;
  consoleplayer = displayplayer = 0;
  netgame = false;
  demoplayback = demorecording = false;
  gamemode = 0;
  gametic = 0;
  try {
    G_StartNewGame(sk_medium, 1, 1, 1, 0);
  } catch (const TFatalError&) {
    return false;
  }
  return gamestate == GS_LEVEL && players[0].mo != nullptr;
}

// The map's lumps after the marker E1M1.
inline lumplist_t MapLumps(const std::vector<std::string>& lumps) {
  lumplist_t out = {{"E1M1", ""}};
  for (size_t i = 0; i < lumps.size() && i < MapLumpNames().size(); i++) out.push_back({MapLumpNames()[i], lumps[i]});
  for (size_t i = lumps.size(); i < MapLumpNames().size(); i++) out.push_back({MapLumpNames()[i], ""});
  return out;
}

}  // namespace quarn::fuzz
