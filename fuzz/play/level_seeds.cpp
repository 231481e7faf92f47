// Writes the seeds of the level targets below fuzz/play/seeds/fuzz_<name>/:
// fixture maps of the map writer with nodes, GL nodes and cache files made
// by the node builder glbsp, their text maps, a savegame of the started two
// rooms and a demo recorded in them. Run once after a format changes:
//   fuzzlevelseeds <source folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level_harness.h"

using namespace quarn;

// The engine's tables live until the end of the program; a one-shot writer
// need not free them.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

std::filesystem::path root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::filesystem::path dir = root / "fuzz" / "play" / "seeds" / target;
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FileBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The bytes of the first lump of the name in a WAD image; empty when none.
std::string LumpOf(const std::string& wad, const std::string& name) {
  if (wad.size() < 12) return std::string();
  const uint32_t count = U32(wad, 4), dir = U32(wad, 8);
  for (uint32_t i = 0; i < count && dir + i * 16 + 16 <= wad.size(); i++) {
    std::string n = wad.substr(dir + i * 16 + 8, 8);
    n = n.substr(0, n.find('\0'));
    if (n == name) return wad.substr(U32(wad, dir + i * 16), U32(wad, dir + i * 16 + 4));
  }
  return std::string();
}

// The builder's output for the map: a WAD with nodes (GL lumps too unless
// classic), or a GWA file.
std::string Build(const test::TMapWriter& map, const std::vector<std::string>& options, const std::string& out) {
  fuzz::WriteWad("seedsrc.wad", map.Lumps("E1M1"));
  std::vector<std::string> argv = {"glbsp"};
  for (const std::string& o : options) argv.push_back(o);
  argv.insert(argv.end(), {"-q", "seedsrc.wad", "-o", out});
  std::filesystem::remove(out);
  if (!I_Exec(argv, true)) {
    std::fprintf(stderr, "fuzzlevelseeds: glbsp failed\n");
    std::exit(1);
  }
  return FileBytes(out);
}

// A room of eight corners around a pillar, two sectors, things of several
// kinds.
test::TMapWriter Pillar() {
  test::TMapWriter m;
  const int32_t outer = m.Sector(0, 192), pillar = m.Sector(64, 192);
  m.Room({{0, 0}, {0, 512}, {256, 640}, {512, 512}, {512, 0}, {256, -128}}, outer);
  const int32_t a = m.Vertex(200, 200), b = m.Vertex(200, 300), c = m.Vertex(300, 300), d = m.Vertex(300, 200);
  m.TwoSided(a, b, pillar, outer);
  m.TwoSided(b, c, pillar, outer);
  m.TwoSided(c, d, pillar, outer);
  m.TwoSided(d, a, pillar, outer);
  m.Thing(64, 64, 1, 90);
  m.Thing(400, 400, 2001);
  m.Thing(100, 400, 3004);
  return m;
}

void LevelSeeds() {
  const std::vector<std::pair<std::string, test::TMapWriter>> maps = {{"tworooms", fuzz::TwoRooms()},
                                                                       {"pillar", Pillar()}};
  for (const auto& [name, map] : maps) {
    const std::string classic = Build(map, {"-xp"}, "seed.wad");
    std::vector<std::string> lumps;
    for (const std::string& n : fuzz::MapLumpNames()) lumps.push_back(LumpOf(classic, n));
    Seed("fuzz_level", name, fuzz::JoinLumps(lumps));
    for (const char* version : {"-v2", "-v3", "-v5"}) {
      const std::string gl = Build(map, {version}, "seedgl.wad");
      std::vector<std::string> all;
      for (const std::string& n : fuzz::MapLumpNames()) all.push_back(LumpOf(gl, n));
      for (const char* n : {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"}) all.push_back(LumpOf(gl, n));
      Seed("fuzz_level_gl", name + std::string(version), fuzz::JoinLumps(all));
    }
    Seed("fuzz_textmap", name, map.TextMap());
  }
  for (const char* version : {"-v1", "-v2", "-v3", "-v5"})
    Seed("fuzz_gwa", std::string("tworooms") + version, Build(fuzz::TwoRooms(), {version}, "seed.gwa"));
}

// A command of a scripted drive: turns, moves, buttons.
ticcmd_t Scripted(int32_t t) {
  ticcmd_t c;
  c.forwardmove = static_cast<int8_t>((t / 20) % 2 == 0 ? 50 : -25);
  c.sidemove = static_cast<int8_t>((t % 7) - 3);
  c.angleturn = static_cast<int16_t>((t / 30) % 2 == 0 ? 640 : -1280);
  c.buttons = static_cast<uint8_t>(t % 13 == 0 ? 1 : 0);
  return c;
}

void GameSeeds() {
  fuzz::MountRoom();
  if (!fuzz::StartGame()) {
    std::fprintf(stderr, "fuzzlevelseeds: the room did not start\n");
    std::exit(1);
  }
  for (int32_t t = 0; t < 35; t++) {
    playerticcmds[0][gametic % BACKUPTICS] = Scripted(t);
    G_Ticker();
    ++gametic;
  }
  const std::vector<uint8_t> save = P_BuildSaveGame("fuzz");
  Seed("fuzz_saveg_apply", "room", std::string(save.begin(), save.end()));

  fuzz::MountRoom();
  ticdup = 1;
  gametic = 0;
  G_StartDemoRecording("seed");
  G_StartNewGame(sk_medium, 1, 1, 1, 0);
  G_WriteDemoHeader();
  for (int32_t t = 0; t < 140; t++) {
    playerticcmds[0][gametic % BACKUPTICS] = Scripted(t);
    G_Ticker();
    ++gametic;
  }
  std::vector<uint8_t> demo = G_DemoBuffer();
  demo.push_back(DEMOMARKER);
  demorecording = false;
  Seed("fuzz_demo_play", "room", std::string(demo.begin(), demo.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzzlevelseeds <source folder>\n");
    return 2;
  }
  root = std::filesystem::absolute(argv[1]);
  fuzz::StartEngineOnce();
  LevelSeeds();
  GameSeeds();
  return 0;
}
