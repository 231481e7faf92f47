#pragma once
// A level loaded from a fixture map, in a fresh current folder: the
// smallest texture and flat data, the map's lumps, the renderer's look-ups
// and geometry wired in as the program wires them; everything printed is
// captured.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "play/p_glnodes.h"
#include "play/p_setup.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"
#include "play/p_services.h"
#include "support/service_scope.h"
#include "support/level_lookups.h"

namespace quarn::test {

using lumplist_t = std::vector<std::pair<std::string, std::string>>;

class TLevelTest : public ::testing::Test {
 public:
  static void WriteWad(const std::string& name, const lumplist_t& lumps) {
    TWadWriter w;
    for (const auto& [lump, bytes] : lumps) {
      if (bytes.empty()) w.AddSeparator(lump);
      else w.AddString(lump, bytes);
    }
    ASSERT_TRUE(w.SaveToFile(name));
  }

 protected:
  void SetUp() override {
    Printed().clear();
    OutputHook = [](const std::string& text) { Printed() += text; };
    M_InitTables();
    Z_Init();
    WireLevelLookups();
    // No player is in the game until a test puts one there, as in a fresh
    // process (a map's player starts then make no player objects).
    for (bool& p : playeringame) p = false;
    glbspextraoptions.clear();
    glbspprogram = "glbsp";
  }
  void TearDown() override {
    Unmount();
    R_ClearPointInSubSectorGrid();
    Z_ShutDown();
    glbspextraoptions.clear();
    glbspprogram = "glbsp";
    OutputHook = nullptr;
  }

  // The texture and flat data every level needs.
  static lumplist_t BaseLumps() {
    lumplist_t lumps = {{"PLAYPAL", std::string(768, '\0')}, {"WALL1", OnePixelPicture(100)},
                        {"PNAMES", MinimalPNames()},         {"TEXTURE1", MinimalTexture1()},
                        {"F_START", ""},                     {"FLOOR1", std::string(4096, '\x40')},
                        {"F_END", ""}};
    for (const auto& lump : MinimalSpriteAndColormapLumps()) lumps.push_back(lump);
    return lumps;
  }
  // Mounts the base data and the files (written before).
  void Mount(const std::vector<std::string>& files) {
    Unmount();
    WriteWad("base.wad", BaseLumps());
    files_.Add("base.wad");
    for (const std::string& f : files) files_.Add(f);
    W_InitMultipleFiles(files_);
    R_InitData();
  }
  // Writes the map's lumps as map.wad and mounts it.
  void MountMap(const lumplist_t& maplumps) {
    WriteWad("map.wad", maplumps);
    Mount({"map.wad"});
  }
  void Unmount() {
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    R_FreeTextureDirectories();
  }
  // Loads E<episode>M<map>; the fatal message, or empty.
  std::string Load(int32_t episode = 1, int32_t map = 1) {
    try {
      P_LoadLevel(episode, map, 1, 2);
    } catch (const TFatalError& e) {
      return e.Message().empty() ? std::string("fatal") : e.Message();
    }
    return std::string();
  }

  static std::string& Printed() {
    static std::string text;
    return text;
  }
  std::string Take() {
    std::string t;
    t.swap(Printed());
    return t;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // The loaded level's point-in-subsector grid against its definition:
  // each cell filled exactly when the strict test gives one subsector at
  // its four corners, the hit count theirs, and the look-up equal to the
  // node walk at points inside every cell. The first difference, or empty.
  static std::string GridMismatch() {
    const int64_t minx = R_GridOriginX(), miny = R_GridOriginY();
    int32_t hits = 0;
    uint32_t seed = 12345u;
    for (int32_t r = 0; r < R_GridHeight(); r++) {
      for (int32_t c = 0; c < R_GridWidth(); c++) {
        const fixed_t x0 = static_cast<fixed_t>(minx + (int64_t{c} << 21));
        const fixed_t y0 = static_cast<fixed_t>(miny + (int64_t{r} << 21));
        const fixed_t x1 = x0 + 0x1FFFFF, y1 = y0 + 0x1FFFFF;
        subsector_t* want = R_StrictPointInSubSector(x0, y0);
        if (want != nullptr &&
            (R_StrictPointInSubSector(x1, y0) != want || R_StrictPointInSubSector(x1, y1) != want ||
             R_StrictPointInSubSector(x0, y1) != want))
          want = nullptr;
        hits += want != nullptr;
        const std::string at = " in cell " + std::to_string(c) + "," + std::to_string(r);
        if (R_GridPointInSubSector(x0, y0) != want) return "the cell differs from its corners" + at;
        // The corners, fixed points and scattered ones inside, and for an
        // empty cell of the first column or row the strip less than a cell
        // beyond the edge that the look-up gives to it.
        std::vector<std::pair<fixed_t, fixed_t>> points = {
            {x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, {x0 + 0x10000, y1 - 0x7777}, {x0 + 0xFFFFF, y0 + 0x123456}};
        for (int32_t k = 0; k < 6; k++) {
          seed = seed * 1103515245u + 12345u;
          const fixed_t px = x0 + static_cast<fixed_t>((seed >> 8) & 0x1FFFFF);
          seed = seed * 1103515245u + 12345u;
          points.emplace_back(px, y0 + static_cast<fixed_t>((seed >> 8) & 0x1FFFFF));
        }
        if (want == nullptr && c == 0) points.insert(points.end(), {{x0 - 1, y0}, {x0 - 0x1FFFFF, y1}, {x0 - 0x100000, y0 + 0x80000}});
        if (want == nullptr && r == 0) points.insert(points.end(), {{x0, y0 - 1}, {x1, y0 - 0x1FFFFF}, {x0 + 0x80000, y0 - 0x100000}});
        for (const auto& [px, py] : points)
          if (R_PointInSubSector(px, py) != R_PointInSubSectorByNodes(px, py))
            return "the look-up differs from the node walk at " + std::to_string(px) + "," + std::to_string(py) + at;
      }
    }
    if (hits != R_GridHits()) return "the hit count is " + std::to_string(R_GridHits()) + ", not " + std::to_string(hits);
    return std::string();
  }

  // Two rooms of 256 x 256 side by side, joined by one two-sided line, a
  // step of 16 between them and a player start in the first.
  static TMapWriter TwoRooms() {
    TMapWriter m;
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

  test::TTempFolder folder_;
  TDStringList files_;
  // The renderer's services as they were before the test: what this and the
  // derived fixtures fill goes at the test's end.
  TServiceScope<p_rendererservices_t> renderer_{P_Renderer};
};

}  // namespace quarn::test
