// Voxel models on the offscreen context: the colour texture's texels, a
// model drawn from a fixed view at yaw 0 and a quarter turn, the spin of
// placed and dropped things with the angle offset, bindings that draw
// nothing, and the start-up reading a pak's VOXELDEF and voxel files.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "base/m_defs.h"
#include "base/w_pak.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "i3d_fixture.h"
#include "opengl/gl_models.h"
#include "opengl/r_intrpl.h"
#include "opengl/vx_base.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_tick.h"
#include "support/pak_builder.h"
#include "vx_fixture.h"

namespace quarn {
namespace {

using namespace test;

constexpr int32_t kWidth = 640, kHeight = 400;

// Looking down -z at x, y in -2 .. 2 (GL units), nothing but the texture.
void SetView() {
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The colour at GL (x, y) of the view, 0x00RRGGBB.
uint32_t PixelAtGL(float x, float y) {
  glFinish();
  uint8_t p[4];
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>((x + 2) / 4 * kWidth), static_cast<GLint>((y + 2) / 4 * kHeight), 1, 1, GL_RGBA,
               GL_UNSIGNED_BYTE, p);
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

class VoxelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    vx_maxoptimizerpasscount = 1;
    gly_MakeVoxelColorTexture();
  }
  void TearDown() override {
    VX_FreeVoxelDefs();
    gly_DeleteVoxelColorTexture();
    VX_FreeWorkCube();
    vx_maxoptimizerpasscount = 0;
  }
  TModelContext context;
};

TEST_F(VoxelRender, TheColourTextureIsASixBitCube) {
  ASSERT_NE(voxelcolortexture, 0u);
  std::vector<uint8_t> texels(static_cast<size_t>(VOXELTEXSIZE) * VOXELTEXSIZE * 4);
  glBindTexture(GL_TEXTURE_2D, voxelcolortexture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  struct Case {
    int32_t n;
    uint8_t rgba[4];
  };
  const Case cases[] = {{0, {2, 2, 2, 255}},       {1, {6, 2, 2, 255}},         {64, {2, 6, 2, 255}},
                        {4096, {2, 2, 6, 255}},    {262143, {254, 254, 254, 255}}, {513, {6, 34, 2, 255}}};
  for (const Case& c : cases)
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(texels[static_cast<size_t>(c.n) * 4 + k], c.rgba[k]) << c.n << " " << k;
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(VoxelRender, AModelDrawsAtYawZeroAndAQuarterTurn) {
  // Edge 4, scale 64: x = (a - 2) / 2, y = (4 - b) / 2, z = (2 - c) / 2.
  // (0, 1, 0) red on the left and in front, (3, 1, 3) green on the right
  // and behind, (1, 3, 1) the colour (200, 100, 50).
  const std::string text = VZVOXText(4, {{{0, 1, 0}, 200}, {{3, 1, 3}, 200 << 8}, {{1, 3, 1}, 200 + (100 << 8) + (50 << 16)}});
  context.Write("VOXELS/BOX.VZVOX", std::vector<uint8_t>(text.begin(), text.end()));
  TVoxelModel model("BOX.VZVOX", 0, 64);
  ASSERT_EQ(model.Frames.size(), 1u);
  ASSERT_GE(model.Frames[0], 0);
  const uint32_t red = 0xCA0202, green = 0x02CA02;
  SetView();
  model.Draw(0, 0);
  EXPECT_EQ(PixelAtGL(-0.75f, 1.25f), red);
  EXPECT_EQ(PixelAtGL(0.75f, 1.25f), green);
  EXPECT_EQ(PixelAtGL(-0.25f, 0.25f), 0xCA6632u) << "(200, 100, 50) drawn as (202, 102, 50)";
  EXPECT_EQ(PixelAtGL(0, 1.25f), 0u);
  // A quarter turn about y brings z to x: red (z 0.75) to the right.
  SetView();
  model.Draw(0, 0x40000000u);
  EXPECT_EQ(PixelAtGL(0.75f, 1.25f), red);
  EXPECT_EQ(PixelAtGL(-0.75f, 1.25f), green);
  // A frame the model does not hold draws nothing.
  SetView();
  model.Draw(1, 0);
  EXPECT_EQ(PixelAtGL(-0.75f, 1.25f), 0u);
}

TEST_F(VoxelRender, SpinAndAngleOffsetThroughTheHandOff) {
  I_InitInfo(false);
  SC_InitStateNames();
  const std::string text = VZVOXText(4, {{{0, 1, 0}, 200}, {{3, 1, 3}, 200 << 8}});
  context.Write("VOXELS/SPIN.VZVOX", std::vector<uint8_t>(text.begin(), text.end()));
  const int32_t st = 1;
  states[st].voxels.reset();
  {
    TPrintedText quiet;
    SC_ParseVoxelDefinition("VOXELDEF spin.vzvox SCALE 64 PLACEDSPIN 90 DROPPEDSPIN 180 ANGLEOFFSET 90\n"
                            "STATE " + TrimText(statenames->Get(st).substr(0, statenames->Get(st).find(','))) +
                            " VOXEL spin.vzvox FRAME 1 STATE " +
                            TrimText(statenames->Get(st).substr(0, statenames->Get(st).find(','))) + " FRAME 0");
  }
  ASSERT_EQ(numvoxelinfo, 1);
  ASSERT_EQ(numvoxelstates, 2) << "a frame-1 binding and one without voxel";

  mobj_t mo{};
  mo.state = &states[st];
  glsprite_t sprite;
  sprite.mo = &mo;
  const int32_t oldtime = leveltime;
  const bool oldskipped = ticskipped;
  ticskipped = true;
  struct Case {
    int32_t time;
    bool dropped;
    uint32_t angle;
  };
  // One second: 90 degrees placed, 180 dropped, each less the 90 degrees of
  // the angle offset.
  const Case cases[] = {{35, false, 0u - 11930464u * 90u + 0x40000000u},
                        {35, true, 0x80000000u - 11930464u * 90u},
                        {0, false, 0u - 11930464u * 90u},
                        {70, false, 0x80000000u - 11930464u * 90u}};
  for (const Case& c : cases) {
    leveltime = c.time;
    mo.flags = c.dropped ? static_cast<int32_t>(MF_DROPPED) : 0;
    EXPECT_EQ(gly_VoxelAngle(sprite, voxelinfo[0]), c.angle) << c.time << " " << c.dropped;
  }

  // Both bindings of the state draw nothing: frame 1 and voxel -1.
  SetView();
  gly_DrawSpriteVoxels(sprite);
  EXPECT_EQ(PixelAtGL(-0.75f, 1.25f), 0u);
  EXPECT_EQ(PixelAtGL(0.75f, 1.25f), 0u);
  // A frame-0 binding draws; at time 35 placed, 90 - 90 degrees leave the
  // model as at yaw 0, turned by the thing's angle: angle 90 degrees
  // cancels the drawer's -90.
  voxelstate_t b;
  b.voxel = 0;
  b.state = st;
  VX_AddVoxelState(b);
  leveltime = 35;
  mo.flags = 0;
  mo.angle = 0x40000000u;
  SetView();
  gly_DrawSpriteVoxels(sprite);
  EXPECT_EQ(PixelAtGL(-0.75f, 1.25f), 0xCA0202u);
  EXPECT_EQ(PixelAtGL(0.75f, 1.25f), 0x02CA02u);
  // Dropped: another 90 degrees, red to the right.
  mo.flags = static_cast<int32_t>(MF_DROPPED);
  SetView();
  gly_DrawSpriteVoxels(sprite);
  EXPECT_EQ(PixelAtGL(0.75f, 1.25f), 0xCA0202u);

  leveltime = oldtime;
  ticskipped = oldskipped;
  states[st].voxels.reset();
  SC_ShutDownStateNames();
  Info_ShutDown();
}

TEST_F(VoxelRender, StartUpReadsThePakAndFreesTheWorkCube) {
  I_InitInfo(false);
  SC_InitStateNames();
  // Definitions naming no file leave the work cube unmade.
  {
    TPrintedText quiet;
    SC_ParseVoxelDefinition("VOXELDEF missing.vox VOXELDEF missing.kvx");
  }
  EXPECT_FALSE(VX_WorkCubeAllocated());
  VX_FreeVoxelDefs();
  // Without a voxel model the colour texture is not made.
  gly_DeleteVoxelColorTexture();
  {
    TPrintedText quiet;
    gly_InitVoxels();
  }
  EXPECT_EQ(numvoxelinfo, 0);
  EXPECT_EQ(voxelcolortexture, 0u);

  voxfile_t vox;
  vox.xs = vox.ys = vox.zs = 2;
  vox.voxels[{0, 0, 0}] = 1;
  vox.voxels[{0, 0, 1}] = 1;
  const auto bytes = vox.Bytes();
  const std::string pak = PackOfEntries({{"VOXELDEF.txt", "voxeldef cube.vox scale 2\n"},
                                         {"VOXELS/CUBE.VOX", std::string(bytes.begin(), bytes.end())}});
  context.Write("voxels.pak", std::vector<uint8_t>(pak.begin(), pak.end()));
  ASSERT_TRUE(PAK_AddFile("voxels.pak"));
  context.ClearPrinted();
  gly_InitVoxels();
  const std::string out = context.Printed();
  EXPECT_NE(out.find("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\r\n"
                     "  Found external voxel CUBE.VOX\r\n"
                     "    TVoxelMeshOptimizer.Optimize(): Mesh reduced from 12 to 8 quads, pass count = 1.\r\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(numvoxelinfo, 1);
  EXPECT_GE(voxelinfo[0].model->Frames[0], 0);
  EXPECT_NE(voxelcolortexture, 0u) << "a voxel model draws with the colour texture";
  EXPECT_FALSE(VX_WorkCubeAllocated());
  gly_ShutDownVoxels();
  EXPECT_EQ(numvoxelinfo, 0);
  EXPECT_EQ(voxelcolortexture, 0u);
  SC_ShutDownStateNames();
  Info_ShutDown();
}

}  // namespace
}  // namespace quarn
