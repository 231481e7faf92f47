// The game interface in the running program: a map script in the actor
// definitions reads a fixture map (counts, sectors, positions, tags, sides,
// textures, players, thing types), changes it and reads it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "platform/sys_process.h"
#include "program_runner.h"
#include "support/map_writer.h"
#include "support/test_support.h"

namespace quarn {
namespace {

// The test WAD's ACTORDEF lump: a marker whose single state lasts -1 tics, so it never moves on,
// then the script for E1M1. OnMapStart prints each group of readings as one line starting with
// PSG, which the test looks for in the output. Positions are fixed point with 65536 to the unit,
// hence the div by 65536 and the 16 * 65536 that raises a floor by 16 units. The last line passes
// numbers outside the valid range, such as -1 or the line count itself.
const char* const kActordef =
    "ACTOR Marker 3200\r\n{\r\n  Radius 8\r\n  Height 32\r\n  States\r\n  {\r\n  Spawn:\r\n"
    "    TNT1 A -1\r\n    Stop\r\n  }\r\n}\r\n"
    "SCRIPT E1M1\r\n"
    "uses ps_game;\r\n"
    "procedure P(const s: string); begin Writeln('PSG ' + s); end;\r\n"
    "function I(const v: Int64): string; begin Result := IntToStr(v); end;\r\n"
    "function B(const v: boolean): string; begin if v then Result := 'true' else Result := 'false'; end;\r\n"
    "function J(const a: TIntegerArray): string; var k: integer; begin Result := '';\r\n"
    "  for k := 0 to GetArrayLength(a) - 1 do begin if k > 0 then Result := Result + ','; Result := Result + IntToStr(a[k]); end;\r\n"
    "end;\r\n"
    "procedure OnMapStart;\r\n"
    "var m: TActorArray; ka, kb: LongWord;\r\n"
    "begin\r\n"
    "  m := Actors.AllEditorNumber(3200);\r\n"
    "  ka := m[0]; kb := m[1];\r\n"
    "  P('counts ' + I(GetSectorCount) + ' ' + I(GetLineCount) + ' ' + I(GetSideCount) + ' ' + I(GetArrayLength(m)));\r\n"
    "  P('sectors ' + I(GetActorSector(ka)) + ' ' + I(Actors[kb].Sector.ID));\r\n"
    "  P('positions ' + I(GetActorX(ka) div 65536) + ' ' + I(GetActorY(ka) div 65536) + ' ' + I(Actors[kb].X div 65536));\r\n"
    "  P('distance ' + I(GetActorDistanceXY(ka, kb) div 65536) + ' ' + I(GetActorDistanceXY(ka, kb) mod 65536));\r\n"
    "  P('tags ' + J(FindSectorsFromTag(5)) + ' ' + J(FindLinesFromTag(7)));\r\n"
    "  P('backside ' + I(GetLineBackSide(0)) + ' ' + I(Lines[0].BackSide.ID));\r\n"
    "  P('textures ' + GetSideMiddleTexture(0) + '/' + GetSideTopTexture(0) + '/' + GetSectorFloorPicture(1));\r\n"
    "  P('players ' + B(PlayerInGame(0)) + ' ' + B(IsValidActor(GetPlayerActor(0))) + ' ' + I(Actors[GetPlayerActor(0)].Player) +\r\n"
    "    ' ' + B(PlayerInGame(3)) + ' ' + I(GetPlayerActor(3)));\r\n"
    "  P('mobjinfo ' + I(MobjInfo[GetActorMobjType(ka)].ZethEdNum) + ' ' + MobjInfo[GetActorMobjType(ka)].Name);\r\n"
    "  SetSectorLightLevel(1, 255); SetSectorTag(0, 65537); SetLineIsBlocking(0, false);\r\n"
    "  Sectors[1].FloorHeight := Sectors[1].FloorHeight + 16 * 65536;\r\n"
    "  P('changed ' + I(GetSectorLightLevel(1)) + ' ' + I(GetSectorTag(0)) + ' ' + B(GetLineIsBlocking(0)) + ' ' +\r\n"
    "    I(GetActorZ(ka) div 65536) + ' ' + I(GetActorZ(kb) div 65536));\r\n"
    "  P('bad ' + I(GetActorX(0)) + ' ' + I(GetActorX(2147483647)) + ' ' + I(GetSectorLightLevel(-1)) + ' ' +\r\n"
    "    I(GetLineTag(GetLineCount)) + ' [' + GetSideTopTexture(2147483647) + '] ' + I(GetPlayerActor(4)) + ' ' +\r\n"
    "    I(Vertexes[-1].ID) + ' ' + B(GetPlayerHasCard(0, 6)) + ' ' + I(GetMobjInfoSpawnHealth(-1)));\r\n"
    "end;\r\n"
    "begin end.\r\n"
    "ENDSCRIPT\r\n";

// The script addresses sectors, lines and sides by number, so the order of the calls that build
// the map decides the values expected at the end.
TEST(GameInterface, AMapScriptReadsAndChangesTheFixtureMap) {
  test::TTempFolder temp;
  const std::string folder = temp.Path() + "/game";
  std::filesystem::create_directories(folder);
  int32_t made = -1;
  const int32_t pid = Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder,
                                       temp.Path() + "/legacydata.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Sys_WaitProcess(pid, 60000, made));
  ASSERT_EQ(made, 0) << test::ReadText(temp.Path() + "/legacydata.out");

  // An outer room (its west wall tagged 7) around an inner room tagged 5,
  // the player start and two markers 300 units apart, one on the inner floor.
  test::TMapWriter m;
  const int32_t outer = m.Sector(0, 256, 0, 0, "FLAT0001", "FLAT0002");
  const int32_t inner = m.Sector(0, 256, 0, 5, "FLAT0001", "FLAT0002");
  const int32_t west = m.Room({{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}}, outer);
  m.lines[static_cast<size_t>(west)].tag = 7;
  const int32_t a = m.Vertex(384, 384), b = m.Vertex(384, 640), c = m.Vertex(640, 640), d = m.Vertex(640, 384);
  // With the room's four one-sided walls, these four two-sided lines give 4 + 4 = 8 lines and 4 +
  // 8 = 12 sides, as the counts line expects.
  m.TwoSided(a, b, inner, outer);
  m.TwoSided(b, c, inner, outer);
  m.TwoSided(c, d, inner, outer);
  m.TwoSided(d, a, inner, outer);
  m.Thing(100, 100, 1, 0);
  // This marker stands inside the square from 384 to 640, in sector 1, and the next one, at x 812,
  // in sector 0. The script takes them as ka and kb in this order, so swapping them would change
  // the sectors and positions lines.
  m.Thing(512, 512, 3200, 0);
  m.Thing(812, 512, 3200, 0);

  TWadWriter w;
  w.AddString("ACTORDEF", kActordef);
  w.AddSeparator("E1M1");
  // The separator has already written the E1M1 marker, so the lump of that name is skipped and the
  // map's data follow the marker directly.
  for (const auto& [lump, bytes] : m.FiveLumps("E1M1"))
    if (lump != "E1M1") w.AddString(lump, bytes);
  ASSERT_TRUE(w.SaveToFile(folder + "/game.wad"));
  test::WriteFile(folder + "/run.con", "quitafter 5\r\n");

  int32_t exitcode = -1;
  test::TProgramRun run = test::RunProgram(
      folder, {"-file", "game.wad", "-warp", "1", "1", "-nodraw", "-singletics", "-con", "run.con"}, exitcode, 180);
  const std::string output = test::StripCR(run.Output());
  EXPECT_EQ(exitcode, 0) << output;
  EXPECT_EQ(output.find("I_Error"), std::string::npos) << output;
  // The tag written as 65537 reads back as 1, its remainder modulo 65536. Raising sector 1's floor
  // by 16 lifts ka from 0 to 16 and leaves kb at 0. A player not in the game or a bad vertex gives
  // 2147483647, a bad actor or line gives 0, and a bad side gives an empty name.
  EXPECT_TRUE(test::LinesInOrder(output, {
                                             "PSG counts 2 8 12 2",
                                             "PSG sectors 1 0",
                                             "PSG positions 512 512 812",
                                             "PSG distance 300 0",
                                             "PSG tags 1 0",
                                             "PSG backside -1 2147483647",
                                             "PSG textures WALL1//FLAT0001",
                                             "PSG players true true 0 false 2147483647",
                                             "PSG mobjinfo 3200 MARKER",
                                             "PSG changed 160 1 true 16 0",
                                             "PSG bad 0 0 2147483647 0 [] 2147483647 2147483647 false 0",
                                         }))
      << output;
}

}  // namespace
}  // namespace quarn
