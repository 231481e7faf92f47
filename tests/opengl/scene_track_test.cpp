// The generated track E1M1 seen from the player's start, against an
// approved reference picture; reloading the level frees what the last
// load built.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <set>

#include "definitions/info.h"
#include "opengl/gl_preprocess.h"
#include "platform/sys_process.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_xlat_wad.h"
#include "scene_fixture.h"

namespace quarn {
namespace {

class GeneratedTrackScene : public test::TSceneTest {
 protected:
  void SetUp() override {
    TSceneTest::SetUp();
    static bool info = false;
    if (!info) {
      I_InitInfo(true);
      info = true;
    }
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
  bool LoadTrack(int32_t map = 1) {
    Unmount();
    gly_FreeLevelData();
    files_.Add("tracks.wad");
    W_InitMultipleFiles(files_);
    // The start-up's racing steps: the track map flats and their sizes.
    QB_CheckMapFlats();
    QB_InitQuarnAlias();
    QB_InitFlatSize();
    R_InitData();
    skyflatnum = R_FlatNumForName("F_SKY1");
    gamemap = map;
    try {
      P_LoadLevel(1, map, 1, 2);
    } catch (const TFatalError& e) {
      ADD_FAILURE() << e.Message();
      return false;
    }
    return players[0].mo != nullptr;
  }
  // The view from the player's start at the eye height.
  test::frame_t RenderFromStart() {
    const mobj_t* mo = players[0].mo;
    return Render(mo->x / 65536.0, mo->y / 65536.0, mo->z / 65536.0 + 41.0, mo->angle / 4294967296.0 * 360.0);
  }
};

TEST_F(GeneratedTrackScene, E1M1FromThePlayersStartShowsSkyTrackAndFences) {
  ASSERT_TRUE(LoadTrack());
  const test::frame_t f = RenderFromStart();
  // The sky takes the top rows, the track flat the rows under the view.
  for (int32_t col : {10, 320, 630}) {
    EXPECT_NE(At(f, col, 2), 0u) << col;
    EXPECT_NE(At(f, col, 397), 0u) << col;
  }
  test::ExpectMatchesReference("generated_e1m1_start", f);
}

TEST_F(GeneratedTrackScene, ReloadingFreesTheLastLevelsListsAndArrays) {
  std::set<int32_t> lists;
  int32_t capacity = -1;
  for (int32_t load = 0; load < 10; ++load) {
    ASSERT_TRUE(LoadTrack());
    for (int32_t old : lists) EXPECT_FALSE(glIsList(static_cast<GLuint>(old))) << "list " << old << " load " << load;
    lists.clear();
    RenderFromStart();
    for (const sectorloops_t& l : sectorloops)
      if (l.list > 0) lists.insert(l.list);
    EXPECT_FALSE(lists.empty());
    if (capacity < 0) capacity = glvertexcapacity;
    EXPECT_EQ(glvertexcapacity, capacity);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace quarn
