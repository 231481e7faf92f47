// Sprite definitions built from sprite lumps (kinds, mirrored views, the
// fatal and development-only messages) and the projection of things into
// vissprites: which view an eye sees, and what is rejected before drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "opengl/w_sprite.h"
#include "picture_builders.h"
#include "pictures_fixture.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

using lumps_t = std::vector<std::pair<std::string, std::string>>;

std::string Bytes(const test::bytes_t& b) { return std::string(b.begin(), b.end()); }

// A w x 1 column picture of one colour with its left offset.
std::string Patch(int32_t w, int32_t leftoffset = 0, uint8_t colour = 9) {
  std::vector<std::vector<test::post_t>> columns(static_cast<size_t>(w), {{0, {colour}}});
  return Bytes(test::MakePatch(w, 1, leftoffset, 0, columns));
}

class SpriteDefs : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    M_InitTables();
    devparm = false;
  }
  void TearDown() override {
    devparm = false;
    chasecamera = false;
    R_ShutDownSprites();
    R_FreeTextureDirectories();
    R_FreeSpriteLumpCache();
    sprites.clear();
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
  }
  // Mounts the data with the given sprite lumps between the markers and
  // builds the definitions of the names: the fatal message, or empty.
  std::string Build(const lumps_t& spritelumps, const std::vector<std::string>& names) {
    lumps_t lumps = {{"PLAYPAL", std::string(768, '\x20')},
                     {"F_START", ""},
                     {"FLOOR1", std::string(4096, '\x40')},
                     {"F_END", ""},
                     {"S_START", ""}};
    lumps.insert(lumps.end(), spritelumps.begin(), spritelumps.end());
    lumps.emplace_back("S_END", "");
    lumps.emplace_back("COLORMAP", std::string(512, '\x05'));
    TWadWriter writer;
    for (const auto& [name, bytes] : lumps) {
      if (bytes.empty())
        writer.AddSeparator(name);
      else
        writer.AddString(name, bytes);
    }
    W_FreeFileStreams(files_);
    files_.Clear();
    W_ShutDown();
    const std::string path = pictures_.Path() + "/sprites" + IntToText(mounts_++) + ".wad";
    EXPECT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
    packed_.clear();
    for (const std::string& n : names) packed_.push_back(Info_PackSpriteName(n));
    packed_.push_back(0);
    try {
      R_InitSpriteLumps();
      R_InitSprites(packed_.data());
    } catch (const TFatalError& e) {
      return e.Message();
    }
    return "";
  }
  // The name of the lump a definition entry points at.
  static std::string LumpName(int32_t rel) { return char8tostring(W_GetNameForNum(firstspritelump + rel)); }

  test::TPictureFolder pictures_;
  TDStringList files_;
  std::vector<int32_t> packed_;
  int32_t mounts_ = 0;
};

lumps_t Views(const std::string& sprite, const std::string& rotations, int32_t width = 4) {
  lumps_t out;
  for (char r : rotations) out.emplace_back(sprite + "A" + std::string(1, r), Patch(width));
  return out;
}

TEST_F(SpriteDefs, KindsFollowTheLargestRotationRangeAndMirroredNamesInstallTwoViews) {
  lumps_t lumps = Views("ONEV", "0");
  for (auto& l : Views("EIGH", "12345678")) lumps.push_back(l);
  for (auto& l : Views("SIXT", "123456789ABCDEFG")) lumps.push_back(l);
  for (auto& l : Views("THIR", "123456789ABCDEFGHIJKLMNOPQRSTUVW")) lumps.push_back(l);
  for (auto& l : Views("MIRR", "134567")) lumps.push_back(l);
  lumps.emplace_back("MIRRA2A8", Patch(4));
  lumps.emplace_back("NONEB0", Patch(4));  // frame A missing: warned, kind -1
  ASSERT_EQ(Build(lumps, {"ONEV", "EIGH", "SIXT", "THIR", "MIRR", "NONE", "ABSN"}), "");
  ASSERT_EQ(sprites.size(), 7u);
  struct kind_t {
    int32_t sprite, rotate;
  };
  for (const kind_t& k : {kind_t{0, 0}, kind_t{1, 1}, kind_t{2, 2}, kind_t{3, 3}, kind_t{4, 1}}) {
    ASSERT_EQ(sprites[k.sprite].NumFrames(), 1) << k.sprite;
    EXPECT_EQ(sprites[k.sprite].spriteframes[0].rotate, k.rotate) << k.sprite;
  }
  // One view: the first eight entries all hold it.
  for (int32_t v = 0; v < 8; ++v) EXPECT_EQ(LumpName(sprites[0].spriteframes[0].lump[v]), "ONEVA0");
  EXPECT_EQ(LumpName(sprites[3].spriteframes[0].lump[31]), "THIRAW");
  const spriteframeinfo_t& m = sprites[4].spriteframes[0];
  EXPECT_EQ(LumpName(m.lump[1]), "MIRRA2A8");
  EXPECT_EQ(m.flip[1], 0);
  EXPECT_EQ(LumpName(m.lump[7]), "MIRRA2A8");
  EXPECT_EQ(m.flip[7], 1);
  EXPECT_EQ(sprites[5].NumFrames(), 2);
  EXPECT_EQ(sprites[5].spriteframes[0].rotate, -1);
  EXPECT_EQ(sprites[6].NumFrames(), 0);
  EXPECT_NE(pictures_.Printed().find("I_Warning: R_InitSprites(): No patches found for NONE frame A"),
            std::string::npos);
}

TEST_F(SpriteDefs, MissingRotationsAreFatalAndBadCharactersFatalUnlessDevparm) {
  // Rotation 9 makes the frame a sixteen-view one: views 10..16 are missing.
  lumps_t lumps = Views("EIGH", "123456789");
  EXPECT_NE(Build(lumps, {"EIGH"}).find("R_InitSprites(): Sprite EIGH frame A is missing rotations"),
            std::string::npos);
  // Rotation "X" (past W) and frame "^" (past the 29 frames).
  for (const char* bad : {"BADCAX", "BADC^1"}) {
    devparm = false;
    EXPECT_NE(Build({{bad, Patch(4)}}, {"BADC"}).find("R_InstallSpriteLump(): Bad frame characters in lump"),
              std::string::npos)
        << bad;
    devparm = true;
    pictures_.ClearPrinted();
    EXPECT_EQ(Build({{bad, Patch(4)}, {"BADCA0", Patch(4)}}, {"BADC"}), "") << bad;
    EXPECT_NE(pictures_.Printed().find("I_Warning: R_InstallSpriteLump(): Bad frame characters"), std::string::npos);
    ASSERT_EQ(sprites[0].NumFrames(), 1);
    EXPECT_EQ(sprites[0].spriteframes[0].rotate, 0);
  }
}

TEST_F(SpriteDefs, DevelopmentWarningsOnlyUnderDevparmButARot0MixAlwaysWarns) {
  const lumps_t doubled = {{"DUPLA0", Patch(4)}, {"DUPLA0B0", Patch(4)}, {"DUPLB1", Patch(4)},
                           {"DUPLB1C0", Patch(4)}};
  // "DUPLA0B0" installs A0 a second time (and B0 mirrored); B1 then joins
  // B0's rot=0 view; "DUPLB1C0" maps B1 twice.
  for (bool dev : {false, true}) {
    devparm = dev;
    pictures_.ClearPrinted();
    ASSERT_EQ(Build(doubled, {"DUPL"}), "");
    const std::string& out = pictures_.Printed();
    EXPECT_EQ(out.find("has multip rot=0 lump") != std::string::npos, dev);
    // B0 then B1: a rotation after a rot=0 lump is always reported.
    EXPECT_NE(out.find("R_InitSprites(): Sprite DUPL frame B has rotations and a rot=0 lump"), std::string::npos);
  }
}

// Projection: an eye 128 units from a thing at the origin, looking at it.
class Projection : public SpriteDefs {
 protected:
  void SetUp() override {
    SpriteDefs::SetUp();
    viewwidth = 640;
    centerx = 320;
    centerxfrac = 320 << FRACBITS;
    viewprojection = 320 << FRACBITS;
    viewprojectiony = 320 << FRACBITS;
    viewlookabs = 0;
    viewplayer = nullptr;
    R_ResetVisSpritePool();
    info_.name[0] = 'T';
    thing_.info = &info_;
    thing_.scale = FRACUNIT;
    thing_.state = &state_;
  }
  void TearDown() override {
    viewx = viewy = 0;
    viewplayer = nullptr;
    // Projected things are queued as sprites: their texture records go.
    gly_ClearTextureCache();
    SpriteDefs::TearDown();
  }
  // The eye at distance d in direction deg from the thing, facing it.
  static void EyeAt(double deg, double d, const mobj_t& at) {
    const double r = deg * M_PI / 180.0;
    viewx = at.x + static_cast<fixed_t>(std::lround(std::cos(r) * d * FRACUNIT));
    viewy = at.y + static_cast<fixed_t>(std::lround(std::sin(r) * d * FRACUNIT));
    const angle_t facing = static_cast<angle_t>(std::llround(std::fmod(deg + 180.0, 360.0) / 360.0 * 4294967296.0));
    R_InitTables();
    viewsin = sinetable65536[facing >> 16];
    viewcos = cosinetable65536[facing >> 16];
  }
  // Projects the thing in a new frame: the vissprite, or nullptr.
  vissprite_t* Project(mobj_t* mo) {
    ++renderframe;
    R_ClearVisSprites();
    R_ProjectSprite(mo);
    return R_NumVisSprites() == 1 ? R_VisSprite(0) : nullptr;
  }
  static angle_t Degrees(double deg) {
    return static_cast<angle_t>(std::llround(std::fmod(deg + 720.0, 360.0) / 360.0 * 4294967296.0));
  }

  mobjinfo_t info_;
  state_t state_;
  mobj_t thing_{};
};

TEST_F(Projection, EachSideShowsTheViewOfTheAngleItIsSeenFrom) {
  lumps_t lumps = Views("DIGT", "12345678");
  for (auto& l : Views("SIXT", "123456789ABCDEFG")) lumps.push_back(l);
  for (auto& l : Views("THIR", "123456789ABCDEFGHIJKLMNOPQRSTUVW")) lumps.push_back(l);
  ASSERT_EQ(Build(lumps, {"DIGT", "SIXT", "THIR"}), "");
  // Views counter-clockwise around the thing from its front, by their names.
  const std::string order8 = "12345678";
  const std::string order16 = "192A3B4C5D6E7F8G";
  const std::string order32 = "1H9I2JAK3LBM4NCO5PDQ6RES7TFU8VGW";
  struct set_t {
    int32_t sprite, views;
    const std::string& order;
  };
  for (const set_t& s : {set_t{0, 8, order8}, set_t{1, 16, order16}, set_t{2, 32, order32}}) {
    thing_.sprite = s.sprite;
    const double step = 360.0 / s.views;
    // The thing turned through 16 angles, a little past each so no eye sits
    // on a boundary between two views; the eye on every side.
    for (int32_t t = 0; t < 16; ++t) {
      const double thingdeg = t * 22.5 + step / 5;
      thing_.angle = Degrees(thingdeg);
      for (int32_t side = 0; side < s.views; ++side) {
        const double eyedeg = side * step;
        EyeAt(eyedeg, 128.0, thing_);
        vissprite_t* vis = Project(&thing_);
        ASSERT_NE(vis, nullptr) << s.views << " " << t << " " << side;
        double rel = std::fmod(eyedeg - thingdeg + step / 2 + 720.0, 360.0);
        const int32_t position = static_cast<int32_t>(rel / step) % s.views;
        const std::string name = LumpName(vis->patch);
        EXPECT_EQ(name.substr(5, 1), std::string(1, s.order[position]))
            << s.views << " views, thing " << thingdeg << ", eye " << eyedeg;
        EXPECT_EQ(vis->flip, 0);
      }
    }
  }
}

TEST_F(Projection, AMirroredViewFlipsAndTheFlipFlagFlipsAgain) {
  lumps_t lumps = Views("DIGT", "134567");
  lumps.emplace_back("DIGTA2A8", Patch(4));
  ASSERT_EQ(Build(lumps, {"DIGT"}), "");
  thing_.sprite = 0;
  thing_.angle = 0;
  for (uint32_t flag : {0u, MF3_EX_FLIPSPRITE}) {
    thing_.flags3_ex = flag;
    const uint8_t extra = flag != 0 ? 1 : 0;
    EyeAt(45.0 + 3, 128.0, thing_);  // view 2
    vissprite_t* vis = Project(&thing_);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(LumpName(vis->patch), "DIGTA2A8");
    EXPECT_EQ(vis->flip, extra);
    EyeAt(315.0 + 3, 128.0, thing_);  // view 8: the same picture mirrored
    vis = Project(&thing_);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(LumpName(vis->patch), "DIGTA2A8");
    EXPECT_EQ(vis->flip, 1 - extra);
  }
}

TEST_F(Projection, RejectionsAndTheOwnCar) {
  ASSERT_EQ(Build({{"PLNAA0", Patch(8, 4)}}, {"PLNA"}), "");
  thing_.sprite = 0;
  player_t player;
  mobj_t own{};
  own.info = &info_;
  own.scale = FRACUNIT;
  own.state = &state_;
  player.mo = &own;
  state_t modelled;
  modelled.models = std::make_unique<TStateBindingList>();
  modelled.models->push_back(std::make_unique<TStateBinding>());

  // The eye at the origin looking east (+x).
  struct case_t {
    const char* what;
    fixed_t x, y;
    bool model, drawn;
  };
  const case_t cases[] = {
      {"ahead", 128 * FRACUNIT, 0, false, true},
      {"behind the view", -128 * FRACUNIT, 0, false, false},
      {"a plain sprite 3 units ahead", 3 * FRACUNIT, 0, false, false},
      {"a modelled thing 3 units ahead", 3 * FRACUNIT, 0, true, true},
      {"more than 4 tz to the left", 10 * FRACUNIT, 41 * FRACUNIT + FRACUNIT / 2, false, false},
      {"more than 4 tz to the right", 10 * FRACUNIT, -41 * FRACUNIT - FRACUNIT / 2, false, false},
      {"off the right edge", 128 * FRACUNIT, -140 * FRACUNIT, false, false},
      {"off the left edge", 128 * FRACUNIT, 140 * FRACUNIT, false, false},
      {"just inside on the left", 128 * FRACUNIT, 126 * FRACUNIT, false, true},
  };
  for (const case_t& c : cases) {
    viewx = viewy = 0;
    viewsin = 0;
    viewcos = FRACUNIT;
    thing_.x = c.x;
    thing_.y = c.y;
    thing_.state = c.model ? &modelled : &state_;
    EXPECT_EQ(Project(&thing_) != nullptr, c.drawn) << c.what;
  }
  thing_.state = &state_;
  thing_.x = 128 * FRACUNIT;
  thing_.y = 0;
  // Once per frame.
  ++renderframe;
  R_ClearVisSprites();
  R_ProjectSprite(&thing_);
  R_ProjectSprite(&thing_);
  EXPECT_EQ(R_NumVisSprites(), 1);
  // Not drawn when flagged so.
  thing_.flags2_ex = MF2_EX_DONTDRAW;
  EXPECT_EQ(Project(&thing_), nullptr);
  thing_.flags2_ex = 0;
  // The own car only with the chase camera.
  viewplayer = &player;
  own.x = 128 * FRACUNIT;
  chasecamera = false;
  EXPECT_EQ(Project(&own), nullptr);
  chasecamera = true;
  EXPECT_NE(Project(&own), nullptr);
  // The record: scale, picture, flags with the state's low six bits.
  state_.flags_ex = 0xFF;
  thing_.flags_ex = 0x100;
  vissprite_t* vis = Project(&thing_);
  ASSERT_NE(vis, nullptr);
  EXPECT_EQ(vis->scale, FixedDiv(viewprojectiony, 128 * FRACUNIT));
  EXPECT_EQ(vis->mobjflags_ex, 0x13Fu);
  EXPECT_EQ(vis->mo, &thing_);
  EXPECT_EQ(vis->mobjscale, FRACUNIT);
}

TEST_F(Projection, AFrameOutsideTheSpriteFallsBackOnTNT1OrNothingWithOneWarning) {
  std::vector<std::string> names(SPR_TNT1_ROW + 1, "R000");
  names[0] = "PLNA";
  names[SPR_TNT1_ROW] = "TNT1";
  for (bool withtnt1 : {true, false}) {
    lumps_t lumps = {{"PLNAA0", Patch(8)}};
    if (withtnt1) lumps.emplace_back("TNT1A0", Patch(2));
    pictures_.ClearPrinted();
    ASSERT_EQ(Build(lumps, names), "");
    thing_.sprite = 0;
    thing_.frame = 40;
    thing_.x = 128 * FRACUNIT;
    viewx = viewy = 0;
    viewsin = 0;
    viewcos = FRACUNIT;
    for (int32_t i = 0; i < 3; ++i) {
      vissprite_t* vis = Project(&thing_);
      if (withtnt1) {
        ASSERT_NE(vis, nullptr);
        EXPECT_EQ(LumpName(vis->patch), "TNT1A0");
      } else {
        EXPECT_EQ(vis, nullptr);
      }
    }
    const std::string& out = pictures_.Printed();
    const std::string warning = "I_Warning: R_ProjectSprite(): Sprite for \"T\" is missing frame i.";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find("R_ProjectSprite", out.find(warning) + warning.size()), std::string::npos) << "one warning: " << out;
    // A sprite without frames at all: nothing drawn, one warning.
    if (!withtnt1) {
      pictures_.ClearPrinted();
      info_.name[0] = 'U';
      thing_.sprite = 1;
      thing_.frame = 0;
      EXPECT_EQ(Project(&thing_), nullptr);
      EXPECT_EQ(Project(&thing_), nullptr);
      EXPECT_EQ(pictures_.Printed(), "I_Warning: R_ProjectSprite(): Sprite for \"U\" is NULL.\r\n");
      info_.name[0] = 'T';
    }
  }
}

TEST_F(Projection, NearbyThingsAreProjectedOnlyWhenModelledAndWithin384Units) {
  ASSERT_EQ(Build({{"PLNAA0", Patch(8)}}, {"PLNA"}), "");
  state_t modelled;
  modelled.models = std::make_unique<TStateBindingList>();
  modelled.models->push_back(std::make_unique<TStateBinding>());
  // A 16 x 16 blockmap of 128-unit cells from the origin; the eye at the
  // middle looking east.
  std::vector<blockthings_t> cells(256, blockthings_t{0, 0, nullptr});
  mobj_t things[4] = {};
  mobj_t* lists[4] = {&things[0], &things[1], &things[2], &things[3]};
  struct place_t {
    int32_t x, y;
    bool model, drawn;
  };
  // Cells are 128 units: the eye at (1024, 1024) reaches cells 5..11.
  const place_t places[4] = {{1024 + 300, 1024, true, true},
                             {1024 + 300, 1024 + 140, false, false},
                             {1024 + 700, 1024, true, false},
                             {1024 + 200, 1024 - 300, true, true}};
  for (int32_t i = 0; i < 4; ++i) {
    things[i].info = &info_;
    things[i].scale = FRACUNIT;
    things[i].x = places[i].x * FRACUNIT;
    things[i].y = places[i].y * FRACUNIT;
    things[i].state = places[i].model ? &modelled : &state_;
    blockthings_t& cell = cells[static_cast<size_t>((places[i].y / 128) * 16 + places[i].x / 128)];
    if (cell.things == nullptr) cell.things = &lists[i];
    else ADD_FAILURE() << "one thing per cell";
    cell.count = 1;
  }
  const TSavedValue<blockthings_t*> keepcells(blockthings, cells.data());
  const TSavedValue<int32_t> keepwidth(bmapwidth, 16), keepheight(bmapheight, 16);
  const TSavedValue<fixed_t> keeporgx(bmaporgx, 0), keeporgy(bmaporgy, 0);
  viewx = viewy = 1024 * FRACUNIT;
  viewsin = 0;
  viewcos = FRACUNIT;
  ++renderframe;
  R_ClearVisSprites();
  R_AddNearbyThings();
  // Once per frame: a second pass adds nothing.
  R_AddNearbyThings();
  std::vector<const mobj_t*> drawn;
  for (int32_t i = 0; i < R_NumVisSprites(); ++i) drawn.push_back(R_VisSprite(i)->mo);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &things[i]), places[i].drawn ? 1 : 0) << i;
}

}  // namespace
}  // namespace quarn
