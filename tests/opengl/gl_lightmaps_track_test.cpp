// End to end on the generated track: an actor summoned before the car,
// its frame bound to a white LIGHTDEF light read from the lump directory;
// the same tic drawn with light maps on is much brighter over the floor
// than with them off.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>

#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_things.h"
#include "platform/sys_process.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

// The state lasts -1 tics, so the lamp stays in frame A for good, and a light bound to that frame
// is still there whichever tic is drawn.
constexpr const char* kLampActor =
    "ACTOR Lamp\n"
    "{\n"
    "  Radius 8\n"
    "  Height 16\n"
    "  States\n"
    "  {\n"
    "  Spawn:\n"
    "    LAMP A -1\n"
    "    Stop\n"
    "  }\n"
    "}\n";

// LAMPA is the sprite name LAMP with frame letter A. It has to agree with the actor's Spawn state
// and with the picture LAMPA0 put into lamp.wad, or the light is bound to a frame that the
// summoned actor never shows.
constexpr const char* kLampLight =
    "pointlight WHITELAMP\n"
    "{\n"
    "  color 1 1 1\n"
    "  size 256\n"
    "  offset 0 32 0\n"
    "}\n"
    "object Lamp\n"
    "{\n"
    "  frame LAMPA { light WHITELAMP }\n"
    "}\n";

// SetUp only prepares tracks.wad and lamp.wad; the test itself swaps them in for the files that
// the base fixture has mounted.
class TrackLights : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    I_InitInfo(true);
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
    f.close();
    // The lamp's picture and light in a patch file after the track.
    TWadWriter w;
    w.AddSeparator("S_START");
    // Rotation 0 makes one picture serve for every viewing angle.
    w.AddString("LAMPA0", ColumnPicture(8, 16, [](int32_t, int32_t) { return static_cast<uint8_t>(4); }));
    w.AddSeparator("S_END");
    w.AddString("LIGHTDEF", kLampLight);
    ASSERT_TRUE(w.SaveToFile("lamp.wad"));
  }
  // The switches changed by the test are globals, so they go back before the base fixture takes
  // the scene down.
  void TearDown() override {
    R_ShutDownDynamicLights();
    gl_uselightmaps = false;
    gamestate = GS_DEMOSCREEN;
    TSceneTest::TearDown();
  }
  // Adds red, green and blue and leaves alpha out. From row 300 that is 100 rows of 640 pixels, at
  // most 64000 * 765 = 48960000.
  static uint64_t Brightness(const test::frame_t& f, int32_t firstrow) {
    uint64_t sum = 0;
    for (int32_t r = firstrow; r < 400; ++r)
      for (int32_t c = 0; c < 640; ++c) {
        const uint32_t p = At(f, c, r);
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
      }
    return sum;
  }
};

TEST_F(TrackLights, ASummonedLampLightsTheTrackBeforeTheCar) {
  // Parsed from the string, so no mounted file is needed, but it has to come before the sprites
  // are set up from spritenames and before the summon looks for the actor.
  SC_ParseActordefLump(kLampActor);
  Unmount();
  gly_FreeLevelData();
  files_.Add("tracks.wad");
  files_.Add("lamp.wad");
  W_InitMultipleFiles(files_);
  QB_CheckMapFlats();
  QB_InitQuarnAlias();
  QB_InitFlatSize();
  R_InitData();
  R_InitSprites(spritenames);
  SC_ParceDynamicLights();
  // Stops here if LIGHTDEF was not read, instead of failing later on a brightness that says
  // nothing of the cause.
  ASSERT_GE(R_FindLightDef("WHITELAMP"), 0);
  skyflatnum = R_FlatNumForName("F_SKY1");
  gamemap = 1;
  playeringame[0] = true;
  consoleplayer = 0;
  P_LoadLevel(1, 1, 1, 2);
  ASSERT_NE(players[0].mo, nullptr);
  gamestate = GS_LEVEL;
  // The name is given in lower case although the actor is declared as Lamp; the count below shows
  // that it is found all the same.
  P_CmdSummon("lamp", "");
  const int32_t lamp = Info_GetMobjNumForName("Lamp");
  int32_t lamps = 0;
  // The list is a ring closed by thinkercap. The function is compared before the cast, because
  // only a thinker run by P_RunMobj is a mobj_t.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == P_RunMobj && reinterpret_cast<mobj_t*>(t)->type == lamp) ++lamps;
  ASSERT_EQ(lamps, 1);

  const mobj_t* mo = players[0].mo;
  // Both frames use this one view, so the light map switch is what differs between them. Positions
  // are 16.16 fixed point, and a full turn is 2^32: an angle of 0x40000000 becomes 90 degrees.
  auto draw = [&] {
    ++renderframe;
    // The projection turns things by the view's sine and cosine.
    viewsin = FineSineTable[mo->angle >> ANGLETOFINESHIFT];
    viewcos = FineCosineTable[mo->angle >> ANGLETOFINESHIFT];
    return Render(mo->x / 65536.0, mo->y / 65536.0, mo->z / 65536.0 + 41.0, mo->angle / 4294967296.0 * 360.0);
  };
  leveltime = 5;
  gl_uselightmaps = true;
  const test::frame_t on = draw();
  // Checked before the second draw, while the count still belongs to the frame with light maps on.
  EXPECT_GE(numlightdiscs, 1);
  gl_uselightmaps = false;
  const test::frame_t off = draw();
  const uint64_t lit = Brightness(on, 300), plain = Brightness(off, 300);
  // The lit frame must be more than a fifth brighter: against a plain sum of 1000000 it needs over
  // 1200000.
  EXPECT_GT(lit, plain + plain / 5) << lit << " against " << plain;
}

}  // namespace
}  // namespace quarn
