#pragma once
// Colour-ID scenes: small maps whose wall textures and flats are each one
// palette colour (stripes where v matters), loaded by the level loader with
// GL nodes from the node builder, drawn at 640 x 400 from a view the test
// places (light 255, fog off, GL_NEAREST, gamma 0) and read back from the
// back buffer, rows from the top. A point h above the eye and d straight
// ahead lands on row 200 - 200 (h / d) cot 32 degrees.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "gl_fixture.h"
#include "opengl/gl_render.h"
#include "opengl/gl_scrollingsky.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "picture_builders.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_glnodes.h"
#include "play/p_map.h"
#include "play/p_setup.h"
#include "racing/quarn_mapdata.h"
#include "support/map_writer.h"
#include "support/minimal_wad.h"
#include "support/test_support.h"
#include "play/p_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"
#include "support/level_lookups.h"

namespace quarn::test {

// Palette indices of the fixture colours.
enum : uint8_t {
  C_BLACK = 0,
  C_RED = 1,
  C_GREEN = 2,
  C_BLUE = 3,
  C_YELLOW = 4,
  C_CYAN = 5,
  C_MAGENTA = 6,
  C_WHITE = 7,
  C_ORANGE = 8,
  C_PURPLE = 9,
  C_TEAL = 10,
  C_GREY = 11,
  C_BROWN = 12,
  C_PINK = 13,
  C_NAVY = 14,
  C_LIME = 15,
};

inline uint32_t FixtureColour(uint8_t index) {
  static const uint32_t kColours[16] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                                        0xFF00FF, 0xFFFFFF, 0xFF8000, 0x8000FF, 0x008040, 0x808080,
                                        0x402000, 0xFF80C0, 0x004080, 0xC0FF80};
  return index < 16 ? kColours[index] : 0x000000;
}

// Row of a point h above the eye at distance d straight ahead.
inline double ProjectedRow(double h, double d) { return 200.0 - 200.0 * (h / d) / std::tan(32.0 * M_PI / 180.0); }
// Column of a point x to the right at distance d.
inline double ProjectedColumn(double x, double d) {
  return 320.0 + 320.0 * (x / d) / std::tan(32.0 * M_PI / 180.0) / 1.6;
}

using frame_t = std::vector<uint32_t>;

class TSceneTest : public ::testing::Test {
 public:
  struct texture_t {
    std::string name;
    int32_t width, height;
    std::vector<uint8_t> rows;  // one palette index per row (0: a hole)
  };

 protected:
  void SetUp() override {
    OutputHook = [](const std::string&) {};
    M_InitTables();
    Z_Init();
    WireLevelLookups();
    P_Renderer.gly_FreeLevelData = gly_FreeLevelData;
    P_Renderer.gly_PreprocessLevel = gly_PreprocessLevel;
    glbspextraoptions.clear();
    glbspprogram = "glbsp";
    use_fog = false;
    usegamma = 0;
    r_fakecontrast = false;
    gl_tex_filter = "GL_NEAREST";
    gl_uselightmaps = false;
    gamemap = 1;
    glskycloudname.clear();
    glskymountainname.clear();
    // The frame services the network between its steps: one local node.
    D_CheckNetGame({"glquarn"});
    window_ = std::make_unique<TWindowFixture>(640, 400);
    OutputHook = [](const std::string&) {};
    R_ApplyViewSize();
  }
  TServiceScope<p_rendererservices_t> p_renderer_{P_Renderer};
  TSavedValue<TOutputHook> output_{OutputHook};
  void TearDown() override {
    gly_FreeLevelData();
    gly_ClearTextureCache();
    QB_ShutDownFlatSize();
    R_ClearPointInSubSectorGrid();
    Unmount();
    window_.reset();
    I_ShutDownNetwork();
    Z_ShutDown();
    skyflatnum = -1;
  }

  // A wall texture of one patch, rows coloured as given.
  void AddTexture(const std::string& name, int32_t width, int32_t height, const std::vector<uint8_t>& rows) {
    textures_.push_back({name, width, height, rows});
  }
  void AddSolidTexture(const std::string& name, uint8_t colour, int32_t width = 64, int32_t height = 128) {
    AddTexture(name, width, height, std::vector<uint8_t>(static_cast<size_t>(height), colour));
  }
  void AddFlat(const std::string& name, uint8_t colour) { flats_.emplace_back(name, colour); }
  // A column picture mounted as a plain lump (the sky layers).
  void AddPicture(const std::string& name, const std::string& bytes) { pictures_.emplace_back(name, bytes); }

  // (public so that free helpers can build pictures)
 public:
  static std::string ColumnPicture(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& at) {
    std::vector<std::vector<post_t>> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
      // Posts of at most 128 pixels, holes where the colour is 0.
      int32_t y = 0;
      while (y < height) {
        if (at(x, y) == 0) {
          ++y;
          continue;
        }
        post_t p;
        p.topdelta = static_cast<uint8_t>(y);
        while (y < height && at(x, y) != 0 && p.pixels.size() < 128) p.pixels.push_back(at(x, y++));
        columns[static_cast<size_t>(x)].push_back(p);
      }
    }
    const bytes_t b = MakePatch(width, height, 0, 0, columns);
    return std::string(b.begin(), b.end());
  }

 protected:
  std::string BaseWad() const {
    TWadWriter w;
    std::string pal(768, '\0');
    for (int32_t i = 0; i < 16; ++i) {
      const uint32_t c = FixtureColour(static_cast<uint8_t>(i));
      pal[static_cast<size_t>(i) * 3] = static_cast<char>(c >> 16);
      pal[static_cast<size_t>(i) * 3 + 1] = static_cast<char>(c >> 8);
      pal[static_cast<size_t>(i) * 3 + 2] = static_cast<char>(c);
    }
    w.AddString("PLAYPAL", pal);
    auto put16 = [](std::string& s, int32_t v) {
      s += static_cast<char>(v & 0xFF);
      s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, int32_t v) {
      put16(s, v & 0xFFFF);
      put16(s, (v >> 16) & 0xFFFF);
    };
    auto name8 = [](const std::string& n) {
      std::string f = n.substr(0, 8);
      f.resize(8, '\0');
      return f;
    };
    // Texture 0 stands for "no texture".
    std::vector<texture_t> all = {{"NOWALL", 8, 8, std::vector<uint8_t>(8, C_GREY)}};
    all.insert(all.end(), textures_.begin(), textures_.end());
    std::string pnames;
    put32(pnames, static_cast<int32_t>(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
      const texture_t& t = all[i];
      const std::string patch = "PT" + std::to_string(i);
      pnames += name8(patch);
      w.AddString(patch, ColumnPicture(t.width, t.height, [&](int32_t, int32_t y) { return t.rows[static_cast<size_t>(y)]; }));
    }
    w.AddString("PNAMES", pnames);
    std::string tex1;
    put32(tex1, static_cast<int32_t>(all.size()));
    const int32_t start = 4 + 4 * static_cast<int32_t>(all.size());
    for (size_t i = 0; i < all.size(); ++i) put32(tex1, start + static_cast<int32_t>(i) * 32);
    for (size_t i = 0; i < all.size(); ++i) {
      tex1 += name8(all[i].name);
      put32(tex1, 0);
      put16(tex1, all[i].width);
      put16(tex1, all[i].height);
      put32(tex1, 0);
      put16(tex1, 1);
      put16(tex1, 0);
      put16(tex1, 0);
      put16(tex1, static_cast<int32_t>(i));
      put16(tex1, 1);
      put16(tex1, 0);
    }
    w.AddString("TEXTURE1", tex1);
    for (const auto& [name, bytes] : pictures_) w.AddString(name, bytes);
    w.AddSeparator("F_START");
    w.AddString("F_SKY1", std::string(4096, static_cast<char>(C_PINK)));
    for (const auto& [name, colour] : flats_) w.AddString(name, std::string(4096, static_cast<char>(colour)));
    for (const auto& [name, at] : extraflats_) {
      std::string flat(4096, '\0');
      for (int32_t i = 0; i < 4096; ++i) flat[static_cast<size_t>(i)] = static_cast<char>(at(i % 64, i / 64));
      w.AddString(name, flat);
    }
    w.AddSeparator("F_END");
    w.AddSeparator("S_START");
    w.AddString("TNT1A0", test::OnePixelPicture(100));
    for (const auto& [name, bytes] : spritelumps_) w.AddString(name, bytes);
    w.AddSeparator("S_END");
    w.AddString("COLORMAP", test::MinimalColormap());
    std::string out;
    const std::string path = folder_.Path() + "/base.wad";
    EXPECT_TRUE(w.SaveToFile(path));
    return path;
  }

  // Writes, mounts and loads the map as E1M1; false when loading failed.
  bool Load(const TMapWriter& map, bool withnodes = false) {
    Unmount();
    gly_FreeLevelData();
    gly_ClearTextureCache();
    files_.Add(BaseWad());
    TWadWriter w;
    for (const auto& [lump, bytes] : map.Lumps("E1M1")) {
      if (bytes.empty()) w.AddSeparator(lump);
      else w.AddString(lump, bytes);
    }
    for (const auto& [lump, bytes] : extramaplumps_) w.AddString(lump, bytes);
    (void)withnodes;
    const std::string path = folder_.Path() + "/map.wad";
    EXPECT_TRUE(w.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
    R_InitData();
    skyflatnum = R_FlatNumForName("F_SKY1");
    try {
      P_LoadLevel(1, 1, 1, 2);
    } catch (const TFatalError& e) {
      ADD_FAILURE() << "level load: " << e.Message();
      return false;
    }
    return true;
  }
  void Unmount() {
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    R_FreeTextureDirectories();
  }

  // Draws the scene from (x, y, z) in map units looking along the angle in
  // degrees; the back buffer, rows from the top, 0x00RRGGBB.
  frame_t Render(double x, double y, double z, double degrees, player_t* player = nullptr) {
    viewplayer = player;
    viewx = static_cast<fixed_t>(std::lround(x * 65536));
    viewy = static_cast<fixed_t>(std::lround(y * 65536));
    viewz = static_cast<fixed_t>(std::lround(z * 65536));
    viewangle = static_cast<angle_t>(std::llround(degrees / 360.0 * 4294967296.0) & 0xFFFFFFFFll);
    viewextralight = 0;
    viewplayerlook = 0;
    ++visitstamp;
    R_RenderScene();
    frame_t frame(640 * 400);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, 640, 400, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    for (int32_t r = 0; r < 200; ++r)
      for (int32_t c = 0; c < 640; ++c)
        std::swap(frame[static_cast<size_t>(r) * 640 + c], frame[static_cast<size_t>(399 - r) * 640 + c]);
    for (uint32_t& p : frame) p &= 0x00FFFFFFu;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // QUARN_SCENE_DUMP=<folder> keeps every frame as a PNG to look at.
    if (const char* dump = std::getenv("QUARN_SCENE_DUMP")) {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      WriteScenePNG(std::string(dump) + "/" + info->name() + "_" + std::to_string(++dumped_) + ".png", frame);
    }
    return frame;
  }
  static uint32_t At(const frame_t& f, int32_t column, int32_t row) {
    return f[static_cast<size_t>(row) * 640 + static_cast<size_t>(column)];
  }
  // The colour runs down one column: (first row, colour).
  static std::vector<std::pair<int32_t, uint32_t>> ColumnRuns(const frame_t& f, int32_t column) {
    std::vector<std::pair<int32_t, uint32_t>> runs;
    for (int32_t r = 0; r < 400; ++r)
      if (runs.empty() || runs.back().second != At(f, column, r)) runs.emplace_back(r, At(f, column, r));
    return runs;
  }
  static std::string Describe(const std::vector<std::pair<int32_t, uint32_t>>& runs) {
    std::string s;
    char b[32];
    for (const auto& [row, colour] : runs) {
      std::snprintf(b, sizeof b, "%d:%06X ", row, colour);
      s += b;
    }
    return s;
  }
  // The first row at or below from where the column shows the colour; -1.
  static int32_t FirstRow(const frame_t& f, int32_t column, uint32_t colour, int32_t from = 0) {
    for (int32_t r = from; r < 400; ++r)
      if (At(f, column, r) == colour) return r;
    return -1;
  }
  static int32_t LastRow(const frame_t& f, int32_t column, uint32_t colour) {
    for (int32_t r = 399; r >= 0; --r)
      if (At(f, column, r) == colour) return r;
    return -1;
  }

  static void WriteScenePNG(const std::string& path, const frame_t& frame);

  int32_t dumped_ = 0;
  std::unique_ptr<TWindowFixture> window_;
  TTempFolder folder_;
  TDStringList files_;
  std::vector<texture_t> textures_;
  std::vector<std::pair<std::string, uint8_t>> flats_;
  // Flats of a pattern: the palette index at (x, y).
  std::vector<std::pair<std::string, std::function<uint8_t(int32_t, int32_t)>>> extraflats_;
  std::vector<std::pair<std::string, std::string>> pictures_;
  // Sprite lumps, between the sprite markers.
  std::vector<std::pair<std::string, std::string>> spritelumps_;
  std::vector<std::pair<std::string, std::string>> extramaplumps_;
};

// The reference pictures: PNGs under tests/opengl/references, compared
// with a tolerance; QUARN_UPDATE_REFERENCES=1 in the environment rewrites
// them (and the test then fails, so that nothing changes silently).
inline std::string ReferencePath(const std::string& name) {
  return SourceDir() + "/tests/opengl/references/" + name + ".png";
}

inline void WriteReferencePNG(const std::string& path, const frame_t& frame, int32_t width, int32_t height) {
  pngspec_t s;
  s.width = width;
  s.height = height;
  s.colortype = 2;
  s.rows = PNGRows(width, height, 3, frame);
  const bytes_t b = MakePNG(s);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Reads the 8-bit RGB PNGs WriteReferencePNG writes (filter 0 rows); empty
// when the file is another kind.
inline frame_t ReadReferencePNG(const std::string& path, int32_t width, int32_t height) {
  std::ifstream f(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 8 || b.compare(1, 3, "PNG") != 0) return {};
  std::string idat;
  size_t at = 8;
  auto be32 = [&](size_t p) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[p])) << 24 | static_cast<uint8_t>(b[p + 1]) << 16 |
           static_cast<uint8_t>(b[p + 2]) << 8 | static_cast<uint8_t>(b[p + 3]);
  };
  while (at + 8 <= b.size()) {
    const uint32_t length = be32(at);
    const std::string type = b.substr(at + 4, 4);
    if (at + 12 + length > b.size()) return {};
    if (type == "IHDR" && (be32(at + 8) != static_cast<uint32_t>(width) || be32(at + 12) != static_cast<uint32_t>(height)))
      return {};
    if (type == "IDAT") idat += b.substr(at + 8, length);
    at += 12 + length;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3));
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
          Z_OK ||
      size != raw.size())
    return {};
  frame_t frame(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = &raw[static_cast<size_t>(y) * (1 + static_cast<size_t>(width) * 3)];
    if (row[0] != 0) return {};
    for (int32_t x = 0; x < width; ++x)
      frame[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(row[1 + x * 3]) << 16 |
                                                   static_cast<uint32_t>(row[2 + x * 3]) << 8 | row[3 + x * 3];
  }
  return frame;
}

// The share of pixels of which a channel differs by more than 2.
inline double DifferingShare(const frame_t& a, const frame_t& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int32_t s = 0; s < 24; s += 8) {
      const int32_t d = static_cast<int32_t>((a[i] >> s) & 0xFF) - static_cast<int32_t>((b[i] >> s) & 0xFF);
      if (d > 2 || d < -2) {
        ++differing;
        break;
      }
    }
  return static_cast<double>(differing) / static_cast<double>(a.size());
}

inline void TSceneTest::WriteScenePNG(const std::string& path, const frame_t& frame) {
  WriteReferencePNG(path, frame, 640, 400);
}

inline void ExpectMatchesReference(const std::string& name, const frame_t& frame) {
  const std::string path = ReferencePath(name);
  const char* update = std::getenv("QUARN_UPDATE_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    WriteReferencePNG(path, frame, 640, 400);
    ADD_FAILURE() << "rewrote " << path << ": look at it before it is committed";
    return;
  }
  const frame_t want = ReadReferencePNG(path, 640, 400);
  ASSERT_FALSE(want.empty()) << "no reference picture " << path;
  EXPECT_LE(DifferingShare(frame, want), 0.01) << name;
}

}  // namespace quarn::test
