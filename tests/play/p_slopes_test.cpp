/*
 * Builds small maps, loads them and compares floor and ceiling heights with values worked out by
 * hand for sloped floors and 3D floors, then checks the filling of missing textures and the
 * marking of bridge subsectors. Some tests add hand-made things after the load and call the slope
 * code directly. Those things live in a vector of the fixture, so room is reserved before pointers
 * to them are kept, and they are unlinked before the level is torn down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/m_defs.h"
#include "level_fixture.h"
#include "opengl/r_data.h"
#include "play/p_fixes.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "play/r_defs.h"

namespace quarn {

namespace {

using test::TMapWriter;

constexpr fixed_t U = FRACUNIT;

// Room S (x 0..128) sloped by the line it shares with room R (x -128..0).
TMapWriter SlopedRooms(int32_t sfloor, int32_t rfloor, int32_t special) {
  TMapWriter m;
  // The tests rely on this order: S is sector 0 and R is sector 1.
  const int32_t s = m.Sector(sfloor, 200), r = m.Sector(rfloor, 200);
  const int32_t a = m.Vertex(0, 0), b = m.Vertex(0, 128), c = m.Vertex(128, 128), d = m.Vertex(128, 0);
  const int32_t e = m.Vertex(-128, 128), f = m.Vertex(-128, 0);
  m.TwoSided(a, b, s, r, special);
  m.Wall(b, c, s);
  m.Wall(c, d, s);
  m.Wall(d, a, s);
  m.Wall(b, e, r);
  m.Wall(e, f, r);
  m.Wall(f, a, r);
  return m;
}

class Slopes : public test::TLevelTest {
 protected:
  void TearDown() override {
    // The touched-sector records must be released while the things still exist and before the base
    // class takes the level down.
    for (mobj_t& m : things_) P_FreeTouchedSectors(&m);
    things_.clear();
    autoadjustmissingtextures = false;
    test::TLevelTest::TearDown();
  }
  // Makes a thing that is in no sector or blockmap list, for the slope code to read. A map must be
  // loaded, since its subsector is looked up here. The returned pointer holds only until things_
  // has to grow.
  mobj_t* Thing(fixed_t x, fixed_t y, int32_t type, int32_t angle) {
    things_.push_back(mobj_t{});
    mobj_t* m = &things_.back();
    m->x = x;
    m->y = y;
    m->blockcell = m->blockslot = -1;
    m->flags = MF_NOSECTOR | MF_NOBLOCKMAP;
    m->spawnthing.type = static_cast<uint16_t>(type);
    m->spawnthing.angle = static_cast<int16_t>(angle);
    m->subsector = R_PointInSubSector(x, y);
    return m;
  }
  std::vector<mobj_t> things_ = std::vector<mobj_t>();
};

}  // namespace

TEST_F(Slopes, LineSlopesGoThroughTheLineAndTheFarthestVertex) {
  MountMap(SlopedRooms(64, 0, 386).Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  sector_t* s = &sectors[0];
  EXPECT_TRUE(s->renderflags & SRF_SLOPEFLOOR);
  EXPECT_EQ(s->slopeline, &lines[0]);
  EXPECT_EQ(sectors[1].slopesec, s);
  EXPECT_EQ(P_FloorHeightAt(s, 0, 50 * U), 0);
  // The floor rises from R's 0 at x = 0 to S's own 64 at x = 128, so halfway it is 32.
  EXPECT_EQ(P_FloorHeightAt(s, 64 * U, 50 * U), 32 * U);
  EXPECT_EQ(P_FloorHeightAt(s, 128 * U, 10 * U), 64 * U);
  EXPECT_EQ(P_FloorHeightAtPoint(64 * U, 50 * U), 32 * U);
  EXPECT_EQ(P_CeilingHeightAt(s, 64 * U, 50 * U), 200 * U);
  EXPECT_TRUE(lines[1].renderflags & LRF_SLOPED);
  // The reference room's floor moves: the slope follows; a thing without
  // gravity goes to the ceiling, one below the floor onto it.
  things_.reserve(4);
  // The reserve above keeps the pointer to this thing valid when the second one is added.
  things_.push_back(mobj_t{});
  mobj_t* floating = &things_.back();
  *floating = mobj_t{};
  floating->x = 64 * U;
  floating->y = 50 * U;
  floating->z = 40 * U;
  floating->radius = 4 * U;
  floating->flags = MF_NOGRAVITY;
  floating->blockcell = -1;
  P_LinkMobj(floating);
  things_.push_back(mobj_t{});
  mobj_t* sunk = &things_.back();
  sunk->x = 100 * U;
  sunk->y = 50 * U;
  sunk->z = 10 * U;
  sunk->radius = 4 * U;
  sunk->gravity = U;
  sunk->blockcell = -1;
  P_LinkMobj(sunk);
  // The height is set by hand, so the slope must be recomputed by a call. It is made for R, whose
  // slopesec leads to S. The floor now runs from -64 to 64: 0 at x = 64 and 36 at x = 100, which
  // lifts the sunk thing from 10.
  sectors[1].floorheight = -64 * U;
  P_SlopeSector(&sectors[1]);
  EXPECT_EQ(P_FloorHeightAt(s, 64 * U, 50 * U), 0);
  EXPECT_EQ(floating->z, 200 * U);
  EXPECT_EQ(sunk->z, P_FloorHeightAt(s, 100 * U, 50 * U));
}

TEST_F(Slopes, FlatCasesStayFlat) {
  MountMap(SlopedRooms(0, 0, 386).Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  EXPECT_EQ(sectors[0].renderflags & (SRF_SLOPEFLOOR | SRF_SLOPECEILING), 0);
  EXPECT_EQ(P_FloorHeightAt(&sectors[0], 64 * U, 50 * U), 0);
  // Two slope things in one room leave its floor flat; three slope it.
  MountMap(TwoRooms().Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  things_.reserve(8);
  // The expected heights fit a plane through the room's corners (0,0), (256,0) and (0,256) and not
  // through the things' own positions. With 0, 0 and 64 there, the height is y / 4: 32 at y = 128
  // and 64 at y = 256.
  mobj_t* list[3] = {Thing(5 * U, 5 * U, 1150, 0), Thing(250 * U, 5 * U, 1150, 0), Thing(5 * U, 250 * U, 1150, 64)};
  P_EvaluateSlopeThings(list, 2);
  EXPECT_EQ(sectors[0].renderflags & SRF_SLOPEFLOOR, 0);
  P_EvaluateSlopeThings(list, 3);
  EXPECT_TRUE(sectors[0].renderflags & SRF_SLOPEFLOOR);
  EXPECT_EQ(P_FloorHeightAt(&sectors[0], 128 * U, 128 * U), 32 * U);
  EXPECT_EQ(P_FloorHeightAt(&sectors[0], 0, 256 * U), 64 * U);
  // Three things on one line make no plane: a warning, and it stays flat.
  MountMap(TwoRooms().Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  // Drops the output of the load, so that the warning found below comes from the slope call.
  Take();
  mobj_t* line[3] = {Thing(5 * U, 5 * U, 1152, 0), Thing(5 * U, 5 * U, 1152, 8), Thing(250 * U, 5 * U, 1152, 8)};
  P_EvaluateSlopeThings(line, 3);
  EXPECT_EQ(sectors[0].renderflags & SRF_SLOPECEILING, 0);
  EXPECT_TRUE(Has(Take(), "stays flat"));
}

TEST_F(Slopes, ThreeDFloorsGiveTheirSlabAndListTheirSectors) {
  TMapWriter m = TwoRooms();
  m.sectors[0].tag = 5;
  m.sectors[1].floor = 32;
  m.sectors[1].ceiling = 48;
  m.lines[4].special = 281;
  m.lines[4].tag = 5;
  MountMap(m.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  sector_t* a = &sectors[0];
  EXPECT_EQ(a->midsec, 1);
  EXPECT_EQ(a->midline, 4);
  // The slab reaches from 32 to 48. A height of 33 is already above its underside and gets the
  // top, 48, as floor; exactly 32 still gets the room's floor.
  EXPECT_EQ(P_3DFloorFloorHeight(a, 10 * U, 10 * U, 33 * U), 48 * U);
  EXPECT_EQ(P_3DFloorFloorHeight(a, 10 * U, 10 * U, 32 * U), 0);
  EXPECT_EQ(P_3DFloorCeilingHeight(a, 10 * U, 10 * U, 20 * U), 32 * U);
  EXPECT_EQ(P_3DFloorCeilingHeight(a, 10 * U, 10 * U, 40 * U), 128 * U);
  // The last argument is a reach around the height: 50 - 2 touches the top at 48, while 51 - 2
  // stays one unit above it.
  EXPECT_TRUE(P_PointIn3DFloor(10 * U, 10 * U, 50 * U, 2 * U));
  EXPECT_FALSE(P_PointIn3DFloor(10 * U, 10 * U, 51 * U, 2 * U));
  ASSERT_EQ(sectors[1].affecteecount, 2);
  // The control sector lists itself first and then the room that holds its slab.
  EXPECT_EQ(sectors[1].affectees[0], 1);
  EXPECT_EQ(sectors[1].affectees[1], 0);
  EXPECT_EQ(a->affecteecount, 1);
}

TEST_F(Slopes, MissingTexturesAreFilledOnceAndBridgesMarked) {
  TMapWriter m = TwoRooms();
  // The step's back side has a lower texture, its front side none.
  m.sides[m.lines[3].back].bottom = "WALL1";
  // A self-referencing line across the first room.
  const int32_t top = m.Vertex(128, 256), bottom = m.Vertex(128, 0);
  m.TwoSided(top, bottom, 0, 0);
  // Must be set before the load, which already fills the textures.
  autoadjustmissingtextures = true;
  MountMap(m.Lumps("E1M1"));
  ASSERT_EQ(Load(), "");
  const int32_t wall = R_TextureNumForName("WALL1");
  // Without a real texture number, a side left unfilled could pass the comparison below.
  ASSERT_GT(wall, 0);
  EXPECT_EQ(sides[lines[3].sidenum[0]].bottomtexture, wall);
  std::vector<int16_t> before;
  for (int32_t i = 0; i < numsides; i++) before.push_back(sides[i].bottomtexture);
  // A second run must change nothing, as the sides it would fill are filled.
  P_AdjustMissingTextures();
  for (int32_t i = 0; i < numsides; i++) EXPECT_EQ(sides[i].bottomtexture, before[i]);
  int32_t bridges = 0;
  for (int32_t i = 0; i < numsubsectors; i++) {
    if (!(subsectors[i].flags & SSF_BRIDGE)) continue;
    bridges++;
    EXPECT_EQ(subsectors[i].sector, &sectors[0]);
    for (int32_t j = 0; j < subsectors[i].numsegs; j++) {
      const line_t* l = segs[subsectors[i].firstseg + j].linedef;
      // A bridge subsector may be bounded by segs without a line, by one-sided walls and by lines
      // with the same sector on both sides, but not by a line into another sector.
      EXPECT_TRUE(l == nullptr || l->backsector == nullptr || l->backsector == l->frontsector);
    }
  }
  // Without this, a map with no marked subsector would pass the loop unchecked.
  EXPECT_GT(bridges, 0);
}

}  // namespace quarn
