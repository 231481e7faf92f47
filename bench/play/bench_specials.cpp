// The play tic of a fixture level whose sectors are busy: 256 movers that
// keep cycling (doors restarted as they close, perpetual lifts, crushers)
// and 512 light thinkers (flicker, blink, strobes, glow), on a grid of 768
// sectors of 64 x 64.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_ceilng.h"
#include "play/p_doors.h"
#include "play/p_mobj.h"
#include "play/p_plats.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "screens/d_strings.h"
#include "sound/sounds.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/level_lookups.h"
#include "play/p_services.h"

namespace quarn {
namespace {

// 32 * 24 = 768 cells. The 256 movers take the first 8 rows, and the other 16 rows hold the 512
// lights.
constexpr int32_t kColumns = 32;
constexpr int32_t kRows = 24;

// Writes a level, loads it into the engine's globals and sets its movers going; the destructor
// undoes all of it. Because the state is global, only one may exist at a time.
class TBusyLevel {
 public:
  TBusyLevel() {
    folder_ = std::filesystem::temp_directory_path() / "quarn-bench-specials";
    // The folder name is fixed, so leftovers of an earlier run are cleared first.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);

    OutputHook = [](const std::string&) {};
    M_InitTables();
    Z_Init();
    S_InitSoundTables();
    D_InitTexts();
    I_InitInfo(true);
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    MObj_Init();
    WireLevelLookups();

    // Cells 0..255 move (tag 1 doors, 2 lifts, 3 crushers), the others
    // carry a light kind. Floors alternate 0 and 32 so lifts have a range.
    static const int32_t lightkinds[] = {1, 2, 3, 8, 12, 13, 17};
    test::TMapWriter m;
    std::vector<int32_t> cell;
    for (int32_t r = 0; r < kRows; r++) {
      for (int32_t c = 0; c < kColumns; c++) {
        const int32_t i = r * kColumns + c;
        // A checkerboard: any two cells that share an edge differ by 32 in floor height.
        const int32_t floor = (r + c) % 2 == 0 ? 0 : 32;
        if (i < 256) {
          // Tags go round 1, 2, 3 with the cell number, which gives 86 doors, 85 lifts and 85
          // crushers.
          const int32_t tag = 1 + i % 3;
          // A door cell starts closed, with its ceiling on its floor; lifts and crushers start
          // with the ceiling at 128.
          cell.push_back(m.Sector(floor, tag == 1 ? floor : 128, 0, tag));
        } else {
          // The light kind is passed as the sector's special, and the tag stays 0 so that no mover
          // is started here. Cell 256 takes lightkinds[256 % 7] = lightkinds[4] = 12.
          cell.push_back(m.Sector(floor, 128, lightkinds[i % 7], 0));
        }
        // Eight light levels from 96 to 208 in steps of 16.
        m.sectors.back().light = 96 + 16 * (i % 8);
      }
    }
    std::vector<int32_t> v;
    // One more vertex than cells each way, 33 * 25 = 825, stored row by row. vert has to use the
    // same row length of 33: vert(2, 1) is v[35], the point (128, 64).
    for (int32_t r = 0; r <= kRows; r++)
      for (int32_t c = 0; c <= kColumns; c++) v.push_back(m.Vertex(c * 64, r * 64));
    auto vert = [&](int32_t c, int32_t r) { return v[static_cast<size_t>(r * (kColumns + 1) + c)]; };
    for (int32_t r = 0; r < kRows; r++) {
      for (int32_t c = 0; c < kColumns; c++) {
        const int32_t s = cell[static_cast<size_t>(r * kColumns + c)];
        // The east and north edges join the next cell; the map's border is
        // walled.
        if (c + 1 < kColumns) m.TwoSided(vert(c + 1, r + 1), vert(c + 1, r), s, cell[static_cast<size_t>(r * kColumns + c + 1)]);
        else m.Wall(vert(c + 1, r + 1), vert(c + 1, r), s);
        // Every line runs so that cell s lies on its right, the front side. The north edge goes
        // east, the east edge south, and the outer west and south walls go north and west.
        if (r + 1 < kRows) m.TwoSided(vert(c, r + 1), vert(c + 1, r + 1), s, cell[static_cast<size_t>((r + 1) * kColumns + c)]);
        else m.Wall(vert(c, r + 1), vert(c + 1, r + 1), s);
        // Only the first column and the first row add these walls. Elsewhere the edge was already
        // written by the neighbour as its east or north one, so no line appears twice.
        if (c == 0) m.Wall(vert(0, r), vert(0, r + 1), s);
        if (r == 0) m.Wall(vert(c + 1, 0), vert(c, 0), s);
      }
    }
    // The centre of column 20, row 20, at (1312, 1312). That is cell 660, among the lights and
    // away from the movers.
    m.Thing(32 + 64 * 20, 32 + 64 * 20, 1, 90);

    TWadWriter w;
    w.AddString("PLAYPAL", std::string(768, '\0'));
    w.AddString("WALL1", test::OnePixelPicture(100));
    w.AddString("PNAMES", test::MinimalPNames());
    w.AddString("TEXTURE1", test::MinimalTexture1());
    w.AddSeparator("F_START");
    w.AddString("FLOOR1", std::string(4096, '\x40'));
    w.AddSeparator("F_END");
    test::AddMinimalSpriteAndColormapLumps(w);
    // The map's own name is an empty marker lump and becomes a separator. Other lumps keep their
    // entry even when they are empty.
    for (const auto& [lump, bytes] : m.Lumps("E1M1")) {
      if (bytes.empty() && lump == "E1M1") w.AddSeparator(lump);
      else w.AddString(lump, bytes);
    }
    w.SaveToFile("level.wad");
    files_.Add("level.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    P_LoadLevel(1, 1, 1, 2);
    // The random index and the level time start from the same values in each run, so the thinkers'
    // course does not depend on what ran before.
    M_ResetRandom();
    leveltime = 0;

    // These lines are not part of the map. They only carry a tag, by which the start calls find
    // their sectors; tag n sits at index n - 1.
    for (int32_t tag = 1; tag <= 3; tag++) {
      taglines_[tag - 1] = line_t{};
      taglines_[tag - 1].tag = static_cast<int16_t>(tag);
    }
    P_StartDoor(&taglines_[0], DK_NORMAL);
    P_StartPlatform(&taglines_[1], PK_PERPETUALRAISE, 0);
    // Thirty crushers fill the table; the rest run without a slot.
    P_StartCeilingMover(&taglines_[2], CK_CRUSHANDRAISE);
  }
  // Thinkers and level memory go first, then the files, then the engine's tables, with the zone
  // last. The folder is deleted only after the WAD is closed and the old current folder is back.
  ~TBusyLevel() {
    P_ClearThinkerList();
    Z_FreeTags(ZT_LEVEL, 99);
    W_FreeFileStreams(files_);
    W_ShutDown();
    R_FreeTextureDirectories();
    R_ClearPointInSubSectorGrid();
    PAK_ShutDown();
    MObj_ShutDown();
    DEH_ShutDown();
    SC_ShutDownStateNames();
    Info_ShutDown();
    S_ShutDownSoundTables();
    Z_ShutDown();
    OutputHook = nullptr;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }

  // One tic: closed doors open again, then the thinkers and the specials.
  void Tic() {
    P_StartDoor(&taglines_[0], DK_NORMAL);
    P_RunThinkerList();
    P_TickSpecials();
    ++leveltime;
  }

  // Walks the ring from thinkercap until it comes round to it again, so an empty list gives 0. It
  // counts every thinker in the list, not just movers and lights.
  static int32_t CountThinkers() {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n++;
    return n;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
  TDStringList files_;
  // Kept as a member because Tic uses the door line again long after the constructor.
  line_t taglines_[3];
};

void BM_SpecialsTic(benchmark::State& state) {
  TBusyLevel level;
  // 200 tics run untimed, so the measurement starts with the movers spread over their cycles and
  // not all at their first step.
  for (int32_t i = 0; i < 200; i++) level.Tic();
  for (auto _ : state) level.Tic();
  // One iteration is one tic, so the items per second are tics per second.
  state.SetItemsProcessed(state.iterations());
  state.counters["thinkers"] = TBusyLevel::CountThinkers();
}
BENCHMARK(BM_SpecialsTic)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarn
