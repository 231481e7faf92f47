// The automap's primitive list and textured floors on the offscreen OpenGL
// context: the list's growth, the flush's GL state, the floor fans and their
// passes, lights and texture coordinates, and frames read back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <fstream>
#include <map>
#include <vector>

#include "base/w_pak.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/am_map_gl.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "platform/sys_process.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "scene_fixture.h"
#include "screens/am_map.h"
#include "screens/st_stuff.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

// A wall as it was handed to the primitive list: end points in frame pixels, y counted downwards,
// and the colour as 0xRRGGBB.
struct segment_t {
  int32_t x1, y1, x2, y2;
  uint32_t colour;
};
// Filled by the AM_GLAddLine hook that SetUp installs. It lives at namespace scope because a
// lambda without captures can reach it there. Clear it before a draw whose lines are to be
// counted.
std::vector<segment_t> addedlines;

// Routes the automap's renderer services to the real OpenGL functions, so that AM_Draw fills and
// flushes the real primitive list. Lines are recorded on the way. The automap's settings, the
// players and the list are globals that outlive a test, so SetUp puts them back to a known state
// each time.
class TAutomapGL : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    // The fixture is built anew for each test, but the static flag lasts for the whole process, so
    // I_InitInfo runs once however many tests there are.
    static bool info = false;
    if (!info) {
      I_InitInfo(true);
      info = true;
    }
    AddFlat("GREENF", test::C_GREEN);
    // Stripes: the left half of the flat white, the right half black.
    extraflats_.emplace_back("CHECKF", [](int32_t x, int32_t) { return x < 32 ? test::C_WHITE : test::C_BLACK; });
    // One small picture for each digit, MFLW0 to MFLW9. The track test looks for MFLW0 in the list
    // after it has set a mark.
    for (int32_t i = 0; i < 10; ++i)
      AddPicture("MFLW" + std::to_string(i), ColumnPicture(2, 2, [](int32_t, int32_t) { return test::C_RED; }));
    addedlines.clear();
    M_Renderer.AM_GLAddRect = AM_GLAddRect;
    // Notes the line first and then queues it as usual, so a test can compare the pixels on the
    // screen with the segments that were asked for.
    M_Renderer.AM_GLAddLine = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
      addedlines.push_back({x1, y1, x2, y2, colour});
      AM_GLAddLine(x1, y1, x2, y2, colour);
    };
    M_Renderer.AM_GLAddPicture = AM_GLAddPicture;
    M_Renderer.AM_DrawTexturedFloors = AM_DrawTexturedFloors;
    M_Renderer.AM_GLFlush = AM_GLFlush;
    for (bool& in : playeringame) in = false;
    for (player_t& p : players) p = player_t{};
    gamestate = GS_LEVEL;
    allowautomaprotate = false;
    texturedautomap = true;
    automapgrid = false;
    am_cheating = 0;
    AM_Mode = 0;
    AM_Init();
    AM_GLInitList();
  }
  // Being a member, it is constructed before SetUp overwrites the entries of M_Renderer and
  // destroyed after TearDown has run.
  TServiceScope<m_rendererservices_t> m_renderer_{M_Renderer};
  // Takes things down in the reverse order of SetUp: the automap and its list go first, while the
  // scene that the base class set up still exists.
  void TearDown() override {
    AM_Stop();
    AM_GLFreeList();
    TSceneTest::TearDown();
  }

  // A square room of the side in the flat, light 255.
  bool LoadRoom(const std::string& flat, int32_t side) {
    test::TMapWriter m;
    const int32_t s = m.Sector(0, 128, 0, 0, flat, flat);
    m.sectors[static_cast<size_t>(s)].light = 255;
    // The corners run clockwise with y pointing up, which keeps the room on the right-hand side of
    // each wall.
    m.Room({{0, 0}, {0, side}, {side, side}, {side, 0}}, s);
    return Load(m);
  }
  // Full screen, the whole level in view.
  static void OpenWholeLevel() {
    AM_Mode = 1;
    AM_Open();
    AM_HandleEvent({ev_keydown, '0', 0, 0});
  }
  // Reads the 640 by 400 frame before any buffer swap. OpenGL delivers the bottom row first, so
  // row r of the result comes from row 399 - r. The alpha byte is masked off, which lets tests
  // compare with plain 0xRRGGBB values.
  static std::vector<uint32_t> BackBuffer() {
    std::vector<uint32_t> frame(static_cast<size_t>(640) * 400);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, 640, 400, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    std::vector<uint32_t> top(frame.size());
    for (int32_t r = 0; r < 400; ++r)
      for (int32_t c = 0; c < 640; ++c)
        top[static_cast<size_t>(r) * 640 + c] = frame[static_cast<size_t>(399 - r) * 640 + c] & 0xFFFFFFu;
    return top;
  }
};

TEST_F(TAutomapGL, ListGrowsBy64AndKeepsItsMemory) {
  // One more than a block of 64, so the last line forces the second block and the capacity becomes
  // 128.
  for (int32_t i = 0; i < 65; ++i) AM_GLAddLine(0, 0, i, i, 0x102030);
  EXPECT_EQ(amprimitivecount, 65);
  EXPECT_EQ(amprimitives.size(), 128u);
  // Index 64 is the 65th line, the first entry of the new block. Its colour 0x102030 splits into
  // red 0x10 = 16 and blue 0x30 = 48, each divided by 255.
  EXPECT_EQ(amprimitives[64].kind, AMP_LINE);
  EXPECT_FLOAT_EQ(amprimitives[64].red, 16 / 255.0f);
  EXPECT_FLOAT_EQ(amprimitives[64].blue, 48 / 255.0f);
  AM_GLFlush();
  EXPECT_EQ(amprimitivecount, 0);
  EXPECT_EQ(amprimitives.size(), 128u);

  // Frame after frame of the same map the capacity stays put.
  ASSERT_TRUE(LoadRoom("GREENF", 512));
  OpenWholeLevel();
  AM_Draw();
  // Taken after the first draw, which may still have to grow the list; the draws after it need no
  // more room.
  const size_t capacity = amprimitives.size();
  for (int32_t i = 0; i < 5; ++i) {
    AM_Draw();
    EXPECT_EQ(amprimitivecount, 0);
    EXPECT_EQ(amprimitives.size(), capacity);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TAutomapGL, FlushLeavesTheGLStateButTheTextureSwitch) {
  // The first pass flushes an empty list, the second a rectangle and a line: both must leave the
  // same state behind.
  for (int32_t filled = 0; filled < 2; ++filled) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Switched off here so that finding it on after the flush shows that the flush did it, even
    // with nothing to draw.
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    GLfloat before[16], after[16], colour[4];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    if (filled != 0) {
      AM_GLAddRect(10, 10, 0xFF0000);
      AM_GLAddLine(0, 0, 5, 5, 0x00FF00);
    }
    AM_GLFlush();
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << filled;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << filled;
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << filled;
    EXPECT_FLOAT_EQ(colour[1], 0.5f) << filled;
    for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after[i], before[i]) << filled;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TAutomapGL, FloorFansPassesAndLights) {
  ASSERT_TRUE(LoadRoom("GREENF", 512));
  const int16_t green = static_cast<int16_t>(R_FlatNumForName("GREENF"));
  // A pentagon of five segs; a miniseg triangle on two of its corners; a
  // miniseg triangle far off; a subsector of two segs.
  std::vector<vertex_t> v = {{0, 0, 0},
                             {256 * FRACUNIT, 0, 0},
                             {384 * FRACUNIT, 128 * FRACUNIT, 0},
                             {256 * FRACUNIT, 256 * FRACUNIT, 0},
                             {0, 256 * FRACUNIT, 0},
                             {600 * FRACUNIT, 0, 0},
                             {700 * FRACUNIT, 0, 0},
                             {600 * FRACUNIT, 100 * FRACUNIT, 0}};
  // Light levels on both sides of 0 to 255, to show that they are clamped: 300 must come out as
  // 1.0 and -5 as 0.0.
  std::vector<sector_t> sec(2, sector_t{});
  sec[0].floorpic = sec[1].floorpic = green;
  sec[0].lightlevel = 300;
  sec[1].lightlevel = -5;
  struct s_t {
    int32_t a, b;
    uint8_t mini;
  };
  // Pairs of vertex indices, in the order of the subsectors below. Each subsector takes a run of
  // consecutive segs, so the first-seg numbers 0, 5, 8 and 11 there must follow any change to this
  // table.
  const s_t segdefs[] = {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 0, 0},  // pentagon
                         {1, 3, 1}, {3, 2, 1}, {2, 1, 1},                        // touching
                         {5, 6, 1}, {6, 7, 1}, {7, 5, 1},                        // far off
                         {0, 1, 0}, {1, 0, 0}};
  std::vector<seg_t> sg(std::size(segdefs), seg_t{});
  for (size_t i = 0; i < sg.size(); ++i) {
    sg[i].v1 = &v[static_cast<size_t>(segdefs[i].a)];
    sg[i].v2 = &v[static_cast<size_t>(segdefs[i].b)];
    sg[i].miniseg = segdefs[i].mini;
  }
  std::vector<subsector_t> sub = {{&sec[0], 5, 0, 0, 0}, {&sec[1], 3, 5, 0, 0}, {&sec[1], 3, 8, 0, 0},
                                  {&sec[0], 2, 11, 0, 0}};
  // The level globals now point into this function's local vectors in place of the loaded room.
  // They have to be cleared before the function returns.
  vertexes = v.data();
  numvertexes = static_cast<int32_t>(v.size());
  segs = sg.data();
  numsegs = static_cast<int32_t>(sg.size());
  subsectors = sub.data();
  numsubsectors = static_cast<int32_t>(sub.size());
  lines = nullptr;
  numlines = 0;
  OpenWholeLevel();
  am_windowx = am_minx;
  am_windowy = am_miny;

  for (int32_t cheat : {0, 1}) {
    am_cheating = cheat;
    AM_GLInitList();
    AM_DrawTexturedFloors();
    // A fan over n segs has n - 2 triangles: the pentagon gives 3, the touching triangle 1 and the
    // subsector of two segs none, which makes 4. The far triangle is added only with the cheat on,
    // which makes 5.
    ASSERT_EQ(amprimitivecount, cheat == 0 ? 4 : 5) << cheat;
    for (int32_t i = 0; i < amprimitivecount; ++i) {
      const amprimitive_t& p = amprimitives[static_cast<size_t>(i)];
      EXPECT_EQ(p.kind, AMP_TRIANGLE);
      EXPECT_EQ(p.lump, R_FlatTranslatedLump(green));
      // Sorted by frame x.
      EXPECT_LE(p.x1, p.x2);
      EXPECT_LE(p.x2, p.x3);
      // Light 300 white, -5 black.
      EXPECT_FLOAT_EQ(p.red, i < 3 ? 1.0f : 0.0f) << i;
      EXPECT_FLOAT_EQ(p.green, p.red);
    }
  }
  // The first fan triangle: corners (0, 0), (256, 0), (384, 128).
  const amprimitive_t& t = amprimitives[0];
  // Map positions are given with 12 fraction bits here, hence the factor 4096 for one map unit.
  EXPECT_EQ(t.x1, AM_FrameX(0));
  EXPECT_EQ(t.y1, AM_FrameY(0));
  EXPECT_EQ(t.x3, AM_FrameX(384 * 4096));
  EXPECT_EQ(t.y3, AM_FrameY(128 * 4096));
  // A flat repeats every 64 map units and t runs against y: corner (256, 0) gives 256 / 64 = 4 and
  // 0, corner (384, 128) gives 6 and -2.
  EXPECT_FLOAT_EQ(t.s2, 4.0f);
  EXPECT_FLOAT_EQ(t.t2, 0.0f);
  EXPECT_FLOAT_EQ(t.s3, 6.0f);
  EXPECT_FLOAT_EQ(t.t3, -2.0f);
  AM_GLFlush();

  // A triangle wholly left of the frame is culled before it is queued.
  am_cheating = 0;
  AM_HandleEvent({ev_keydown, '0', 0, 0});
  // Moves the window 4000 map units to the right. The rightmost vertex is at 700, so all the
  // triangles end up left of the frame.
  am_windowx += 4000 * 4096;
  AM_GLInitList();
  AM_DrawTexturedFloors();
  EXPECT_EQ(amprimitivecount, 0);
  AM_GLInitList();
  AM_Stop();
  // The vectors are destroyed on return, before TearDown runs, so no global may still point into
  // them by then.
  vertexes = nullptr;
  numvertexes = numsegs = numsubsectors = 0;
  segs = nullptr;
  subsectors = nullptr;
}

TEST_F(TAutomapGL, FrameReadBackShowsFlatsAndLines) {
  QB_AddFlatSizeText("CHECKF=128");
  ASSERT_EQ(QB_GetFlatSize("CHECKF"), 128);
  ASSERT_TRUE(LoadRoom("CHECKF", 512));
  // All palette entries are black but 200, the colour of one-sided walls, so a green pixel can
  // come only from a wall.
  for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = 0xFF000000u;
  V_Palette32[200] = 0xFF00FF00u;
  for (int32_t i = 0; i < numlines; ++i) lines[i].flags |= 0x0100;
  OpenWholeLevel();
  // The room 300 pixels wide, its bottom left corner 50 pixels in from the
  // frame's.
  am_scalemtof = FixedDivInt(300 << 16, 512 * 4096);
  // Frame to map is the inverse of the scale above: 512 / 300, about 1.707 map units a pixel. The
  // window's size and origin are derived from it and must be set after it.
  am_scaleftom = FixedDivInt(FRACUNIT, am_scalemtof);
  am_windoww = 640 * am_scaleftom;
  am_windowh = 400 * am_scaleftom;
  am_windowx = am_minx - 50 * am_scaleftom;
  am_windowy = am_miny - 50 * am_scaleftom;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  addedlines.clear();
  AM_Draw();
  const std::vector<uint32_t> f = BackBuffer();
  auto at = [&](int32_t x, int32_t y) { return f[static_cast<size_t>(y) * 640 + x]; };
  // The room covers columns 50 to 350 and rows 50 to 350, so both points lie outside it and show
  // the background.
  EXPECT_EQ(at(600, 2), 0x080808u);
  EXPECT_EQ(at(20, 380), 0x080808u);
  // One flat repeat every 128 map units: white over the first 64 of each.
  const int32_t row = AM_FrameY(256 * 4096);
  // The samples sit in the middle of each stripe, at 32 and 96 units into a repeat. A stripe is
  // 37.5 pixels wide, so rounding to a pixel cannot move a sample into its neighbour.
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(at(AM_FrameX((128 * k + 32) * 4096), row), 0xFFFFFFu) << k;
    EXPECT_EQ(at(AM_FrameX((128 * k + 96) * 4096), row), 0x000000u) << k;
  }
  // Every green pixel lies within a pixel of a wall's segment, and each wall
  // shows along its length.
  ASSERT_EQ(addedlines.size(), 4u);
  // Distance from a point to the segment itself, not to its endless line: u is clamped to the two
  // ends. A segment of no length gets u = 0, which avoids a division by zero.
  auto distance = [](const segment_t& s, double x, double y) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / len2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(x - (s.x1 + u * dx), y - (s.y1 + u * dy));
  };
  int32_t green = 0;
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      if (at(x, y) != 0x00FF00u) continue;
      ++green;
      double best = 1e9;
      // Measured from the pixel's centre, hence the added halves.
      for (const segment_t& s : addedlines) best = std::min(best, distance(s, x + 0.5, y + 0.5));
      EXPECT_LE(best, 1.5) << x << " " << y;
    }
  // Four walls of 300 pixels that share their corners.
  EXPECT_GE(green, 4 * 298);
  // The total above does not tell which wall is missing, so each one is also looked for around its
  // midpoint, with a pixel of tolerance in each direction.
  for (const segment_t& s : addedlines) {
    const int32_t mx = (s.x1 + s.x2) / 2, my = (s.y1 + s.y2) / 2;
    bool found = false;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (mx + dx >= 0 && mx + dx < 640 && my + dy >= 0 && my + dy < 400 && at(mx + dx, my + dy) == 0x00FF00u)
          found = true;
    EXPECT_TRUE(found) << s.x1 << " " << s.y1 << " " << s.x2 << " " << s.y2;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The generated track E1M3 with its grid of 19 computer cars and the
// player's, the whole level in view.
class TAutomapTrack : public TAutomapGL {
 protected:
  // Has a helper process generate the track container, converts it to a WAD in memory and writes
  // that to tracks.wad, which LoadTrack mounts. The file stream closes as SetUp returns, so the
  // file is complete by then. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    TAutomapGL::SetUp();
    int32_t code = -1;
    const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"},
                                         folder_.Path(), folder_.Path() + "/legacydata.out");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Sys_WaitProcess(pid, 60000, code));
    ASSERT_EQ(code, 0);
    TDMemoryStream stream;
    QB_ConvertVOZToWAD("QUARNB.VOZ", stream);
    std::ofstream f("tracks.wad", std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  }
  void TearDown() override {
    R_ShutDownSprites();
    sprites.clear();
    TAutomapGL::TearDown();
    PAK_ShutDown();
  }
  // The track with the system pak's definitions (the computer car among
  // them), as the start-up reads them.
  bool LoadTrack() {
    TServiceScope<p_raceservices_t> p_race_scope(P_Race);
    Unmount();
    gly_FreeLevelData();
    P_RegisterDEHTables();
    Info_InitStateOwners();
    DEH_Init();
    SC_InitStateNames();
    SC_Init();
    MObj_Init();
    PAK_ShutDown();
    PAK_InitFileSystem();
    if (!PAK_AddFile(test::SystemPakFile())) return false;
    files_.Add("tracks.wad");
    W_InitMultipleFiles(files_);
    // Needs the files mounted above, as the definitions are read from their lumps.
    SC_ParseActordefLumps();
    QB_CheckMapFlats();
    QB_InitQuarnAlias();
    QB_InitFlatSize();
    R_InitData();
    R_InitTables();
    R_InitSpriteLumps();
    R_InitSprites(spritenames);
    skyflatnum = R_FlatNumForName("F_SKY1");
    gamemap = 3;
    // Set before the level is loaded, so that the load gives player 0 a car; the result of
    // LoadTrack depends on it.
    playeringame[0] = true;
    consoleplayer = 0;
    racemode = 1;  // a race: the computer cars are placed
    P_Race.QB_InitLevelCars = QB_InitLevelCars;
    bool loaded = false;
    // A fatal error while loading becomes a test failure with its message, and loaded stays false.
    try {
      P_LoadLevel(1, 3, 1, 2);
      loaded = players[0].mo != nullptr;
    } catch (const TFatalError& e) {
      ADD_FAILURE() << e.Message();
    }
    return loaded;
  }
};

// A copy of the list taken just before the real flush empties it.
std::vector<amprimitive_t> flushed;

TEST_F(TAutomapTrack, FullScreenFrameAgainstTheLevel) {
  ASSERT_TRUE(LoadTrack());
  for (int32_t i = 0; i < numlines; ++i) lines[i].flags |= 0x0100;
  // Each entry carries its own index in the blue byte, so a primitive's blue times 255 tells which
  // palette colour was used.
  for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = 0xFF000000u | static_cast<uint32_t>(i);
  M_Renderer.AM_GLFlush = [] {
    flushed.assign(amprimitives.begin(), amprimitives.begin() + amprimitivecount);
    AM_GLFlush();
  };
  OpenWholeLevel();
  AM_HandleEvent({ev_keydown, 'm', 0, 0});

  // The things by kind from the sector lists.
  int32_t cars = 0, nodes = 0, others = 0;
  for (int32_t s = 0; s < numsectors; ++s)
    for (const mobj_t* t = sectors[s].thinglist; t != nullptr; t = t->sector_next) {
      const int32_t ed = t->info != nullptr ? t->info->zethednum : -1;
      if ((t->flags2_ex & MF2_EX_DONTDRAW) != 0) ++others;
      else if (ed == 241 || (t->player != nullptr && ed != 242 && ed != 512)) ++cars;
      else if (ed == 242 || ed == 512) ++nodes;
      else ++others;
    }
  EXPECT_EQ(cars, 20);

  for (int32_t cheat : {0, 1, 2}) {
    am_cheating = cheat;
    AM_Draw();
    ASSERT_GT(flushed.size(), 2u);
    // k walks through the list in drawing order, and each stage below leaves it at the first
    // primitive of the next one. A missing or extra primitive therefore shows up as a mismatch
    // further on.
    size_t k = 0;
    EXPECT_EQ(flushed[k].kind, AMP_RECT);
    EXPECT_FLOAT_EQ(flushed[k].red, 8 / 255.0f);
    EXPECT_EQ(flushed[k].x2, 640);
    EXPECT_EQ(flushed[k].y2, 400);
    ++k;
    size_t triangles = 0;
    while (k < flushed.size() && flushed[k].kind == AMP_TRIANGLE) ++k, ++triangles;
    EXPECT_GT(triangles, static_cast<size_t>(numsubsectors)) << cheat;

    // Every line in its colour, clipped to the frame.
    for (int32_t i = 0; i < numlines; ++i) {
      const line_t& l = lines[i];
      // The expected palette index. One-sided lines keep 200; for the others the first matching
      // case wins, so a step in the floor hides one in the ceiling. Only the last case depends on
      // the cheat.
      int32_t colour = 200;
      if (l.backsector != nullptr) {
        if (l.special == 39) colour = 204;
        else if ((l.flags & 0x0020) != 0) colour = 200;
        else if (l.backsector->floorheight != l.frontsector->floorheight) colour = 128;
        else if (l.backsector->ceilingheight != l.frontsector->ceilingheight) colour = 48;
        else colour = cheat != 0 ? 176 : 200;
      }
      if ((l.flags & 0x0800) != 0 || ((l.flags & 0x0080) != 0 && cheat == 0)) continue;
      int32_t x1, y1, x2, y2;
      // Dividing by 16 turns 16 fraction bits into the automap's 12. A line wholly outside the
      // frame is not queued, so k must not advance for it.
      if (!AM_ClipLine(l.v1->x / 16, l.v1->y / 16, l.v2->x / 16, l.v2->y / 16, x1, y1, x2, y2)) continue;
      ASSERT_LT(k, flushed.size());
      const amprimitive_t& p = flushed[k++];
      ASSERT_EQ(p.kind, AMP_LINE) << i;
      EXPECT_EQ(p.x1, x1) << i;
      EXPECT_EQ(p.y1, y1) << i;
      EXPECT_EQ(p.x2, x2) << i;
      EXPECT_EQ(p.y2, y2) << i;
      EXPECT_FLOAT_EQ(p.blue, colour / 255.0f) << i << " cheat " << cheat;
    }
    // The mark, then the arrow, then the things.
    ASSERT_LT(k, flushed.size());
    EXPECT_EQ(flushed[k].kind, AMP_PICTURE);
    EXPECT_EQ(flushed[k].lump, W_GetNumForName("MFLW0"));
    ++k;
    const size_t arrow = cheat != 0 ? 16 : 7;
    for (size_t a = 0; a < arrow; ++a, ++k) {
      ASSERT_LT(k, flushed.size());
      EXPECT_FLOAT_EQ(flushed[k].blue, 160 / 255.0f) << a;
    }
    std::map<int32_t, int32_t> colours;
    for (; k < flushed.size(); ++k) {
      EXPECT_EQ(flushed[k].kind, AMP_LINE);
      // Rounded, because the float colour times 255 may fall just short of the whole index.
      ++colours[static_cast<int32_t>(std::lround(flushed[k].blue * 255))];
    }
    // Four lines for each car, 80 for the 20 of them. Walls also use 48, but those were passed
    // over above and are not in this count.
    EXPECT_EQ(colours[48], 4 * cars) << cheat;
    EXPECT_EQ(colours[184], cheat == 2 ? 3 * nodes : 0) << cheat;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  M_Renderer.AM_GLFlush = AM_GLFlush;
}

}  // namespace
}  // namespace quarn
