// VOXELDEF: the grammar's cases as a table, REPLACE of a sprite's states or
// one frame's, the order of the texts read, the -devparm listing and the
// voxelmapping command. No voxel file exists here: every model holds -1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "opengl/vx_base.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "vx_fixture.h"

namespace quarn {
namespace {

using namespace test;

// Gives the part of a state name entry before its first comma, trimmed. Without a comma find
// returns npos, and the whole entry is taken. The tests build their texts from it, so they need
// not know what a state is called.
std::string StateName(int32_t i) {
  std::string n = statenames->Get(i);
  return TrimText(n.substr(0, n.find(',')));
}

// The definition tables with the state names, and three states of the
// sprite VXSP: frames A, B and A full bright.
class TVoxelDefTables {
 public:
  // The three states are added before the state names are set up, so the names are built over the
  // finished table. The voxel lists are emptied last, to start the test from nothing.
  TVoxelDefTables() {
    I_InitInfo(false);
    const int32_t sprite = Info_GetSpriteNumForName("VXSP");
    // The full-bright flag alone means frame 0 with the bright bit, so this is frame A again.
    for (int32_t frame : {0, 1, FF_FULLBRIGHT}) {
      const int32_t st = Info_AddState();
      states[st].sprite = sprite;
      states[st].frame = frame;
      vxsp.push_back(st);
    }
    SC_InitStateNames();
    VX_FreeVoxelDefs();
  }
  ~TVoxelDefTables() {
    VX_FreeVoxelDefs();
    // The per-state lists hang on the states array, so they must be released while it and
    // numstates are still valid, ahead of Info_ShutDown.
    for (int32_t i = 0; i < numstates; ++i) states[i].voxels.reset();
    SC_ShutDownStateNames();
    Info_ShutDown();
  }
  TVoxelDefTables(const TVoxelDefTables&) = delete;
  TVoxelDefTables& operator=(const TVoxelDefTables&) = delete;

  // A binding is held twice, in the global tables and in the list of its state. Both are emptied
  // between cases, because the expected indices count from 0 each time.
  void ClearLists() const {
    VX_FreeVoxelDefs();
    for (int32_t i = 0; i < numstates; ++i) states[i].voxels.reset();
  }

  std::vector<int32_t> vxsp;  // the states of A, B, A full bright
};

// An entry with nothing but a name has offset 0, scale 1 and zeros for the rest. Names are
// expected in capitals, as the parser stores them.
struct wantvoxel_t {
  std::string name;
  float offset, scale;
  int32_t angleoffset, droppedspin, placedspin, flags;
};
// The voxel is an index into the expected voxels, or -1 for a state bound without one.
struct wantbinding_t {
  int32_t voxel, frame, state;
};

TEST(VoxelDef, TheGrammarFillsTheTables) {
  TVoxelDefTables tables;
  const int32_t a = tables.vxsp[0], b = tables.vxsp[1], abright = tables.vxsp[2];
  const std::string s1 = StateName(1);
  // Longer than a name can be: only the first 64 letters are kept.
  const std::string longname(70, 'L');
  struct Case {
    std::string text;
    std::vector<wantvoxel_t> voxels;
    std::vector<wantbinding_t> bindings;
    std::vector<std::string> warnings;
  };
  // What the table pins down: a scale of 0.001 is raised to 0.01, SPIN sets both spins while
  // DROPPEDSPIN and PLACEDSPIN set one each, CLIPPED gives flag 1, and equals signs are optional.
  // REPLACE SPRITE with a 4-letter name binds every state of the sprite, in state order. An
  // unknown or missing state name falls back to state 0 and still makes a binding. Properties
  // written after REPLACE SPRITE no longer change the entry.
  const std::vector<Case> cases = {
      {"VOXELDEF a.kvx SCALE 0.001", {{"A.KVX", 0, 0.01f, 0, 0, 0, 0}}, {}, {}},
      // The first definition of a name holds; the second only binds.
      {"VOXELDEF a.kvx OFFSET 2 SCALE 3 ANGLEOFFSET 90 SPIN 10\n"
       "VOXELDEF A.KVX OFFSET 9 REPLACE SPRITE VXSP",
       {{"A.KVX", 2, 3, 90, 10, 10, 0}},
       {{0, 0, a}, {0, 0, b}, {0, 0, abright}},
       {}},
      {"voxeldefinition = y.vox SCALE = 3 PLACEDSPIN = 5 DROPPEDSPIN 7 CLIPPED",
       {{"Y.VOX", 0, 3, 0, 7, 5, 1}},
       {},
       {}},
      {"STATE NO_SUCH_STATE VOXEL v.vox",
       {{"V.VOX", 0, 1, 0, 0, 0, 0}},
       {{0, 0, 0}},
       {"SC_ParseVoxelDefinition(): Unknown state \"NO_SUCH_STATE\" at line 1\r\n"}},
      {"STATE " + s1 + " FRAME 2", {}, {{-1, 2, 1}}, {}},
      {"VOXELDEF w.vox REPLACE SPRITE VXSPAB",
       {{"W.VOX", 0, 1, 0, 0, 0, 0}},
       {},
       {"SC_ParseVoxelDefinition(): Can not find sprite VXSPAB at line 1\r\n"}},
      // The frame letter of a 5-character name, in any case, selects the
      // frame with and without full bright.
      {"VOXELDEF x.vox SCALE 2 REPLACES SPRITE vxspa SCALE 4",
       {{"X.VOX", 0, 2, 0, 0, 0, 0}},
       {{0, 0, a}, {0, 0, abright}},
       {}},
      {"VOXELDEF x.vox REPLACING SPRITE vxspb", {{"X.VOX", 0, 1, 0, 0, 0, 0}}, {{0, 0, b}}, {}},
      // After a REPLACE warning the entry is still pending and enters at the
      // end of the text.
      {"VOXELDEF z.vox REPLACE VXSP",
       {{"Z.VOX", 0, 1, 0, 0, 0, 0}},
       {},
       {"SC_ParseVoxelDefinition(): \"SPRITE\" expected at line 1\r\n"}},
      {"VOXELDEF z.vox REPLACE",
       {{"Z.VOX", 0, 1, 0, 0, 0, 0}},
       {},
       {"SC_ParseVoxelDefinition(): Token expected at line 2\r\n"}},
      {"VOXELDEF z.vox REPLACE SPRITE",
       {{"Z.VOX", 0, 1, 0, 0, 0, 0}},
       {},
       {"SC_ParseVoxelDefinition(): Token expected at line 2\r\n"}},
      // ... unless a VOXEL clause replaced the working entry.
      {"VOXELDEF p.kvx SCALE 5 REPLACE foo STATE " + s1 + " VOXEL q.kvx",
       {{"Q.KVX", 0, 1, 0, 0, 0, 0}},
       {{0, 0, 1}},
       {"SC_ParseVoxelDefinition(): \"SPRITE\" expected at line 1\r\n"}},
      {"bogus\nVOXELDEF\n", {{"", 0, 1, 0, 0, 0, 0}}, {},
       {"SC_ParseVoxelDefinition(): Unknown token \"BOGUS\" at line 1\r\n",
        "SC_ParseVoxelDefinition(): Token expected at line 3\r\n"}},
      {"VOXELDEF " + longname + " STATE", {{std::string(64, 'L'), 0, 1, 0, 0, 0, 0}}, {{-1, 0, 0}},
       {"SC_ParseVoxelDefinition(): Token expected at line 2\r\n"}},
      {"VOXELDEF a.kvx VOXELDEF b.kvx STATE " + s1 + " VOXEL c.kvx FRAME 1 STATE " + s1 + " VOXEL a.kvx",
       {{"A.KVX", 0, 1, 0, 0, 0, 0}, {"B.KVX", 0, 1, 0, 0, 0, 0}, {"C.KVX", 0, 1, 0, 0, 0, 0}},
       {{2, 1, 1}, {0, 0, 1}},
       {}},
      {"", {}, {}, {}},
      {"// only a comment\n// and another\n", {}, {}, {}},
  };
  // Texts reach the parser through the preprocessor, which ends them with a
  // line break: a token missing at the end is missed on line 2.
  for (const Case& c : cases) {
    // Adds the text of the case to any failure message, as all cases share the same checks.
    SCOPED_TRACE(c.text);
    tables.ClearLists();
    TPrintedText printed;
    VX_ParseVoxelDefText(c.text);
    const std::string out = printed.Take();
    // This must stop the test when it fails, since the loop indexes voxelinfo by the expected
    // count.
    ASSERT_EQ(numvoxelinfo, static_cast<int32_t>(c.voxels.size()));
    for (size_t i = 0; i < c.voxels.size(); ++i) {
      const voxelinfo_t& v = voxelinfo[i];
      const wantvoxel_t& w = c.voxels[i];
      EXPECT_EQ(v.name, w.name);
      EXPECT_EQ((std::vector<float>{v.offset, v.scale}), (std::vector<float>{w.offset, w.scale}));
      EXPECT_EQ((std::vector<int32_t>{v.angleoffset, v.droppedspin, v.placedspin, v.flags}),
                (std::vector<int32_t>{w.angleoffset, w.droppedspin, w.placedspin, w.flags}));
      ASSERT_NE(v.model, nullptr);
      // A model whose file is missing still exists and holds the single frame -1.
      EXPECT_EQ(v.model->Frames, std::vector<int32_t>{-1});
      EXPECT_NE(out.find("  Found external voxel " + w.name + "\r\n"), std::string::npos);
    }
    ASSERT_EQ(numvoxelstates, static_cast<int32_t>(c.bindings.size()));
    // The next unread position in the list of each state. Several bindings may share a state: in
    // the case with b.kvx and c.kvx, bindings 0 and 1 both go to state 1 and must stand at
    // positions 0 and 1 there.
    std::vector<int32_t> perstate(static_cast<size_t>(numstates), 0);
    for (size_t i = 0; i < c.bindings.size(); ++i) {
      const voxelstate_t& b = voxelstates[i];
      const wantbinding_t& w = c.bindings[i];
      EXPECT_EQ((std::vector<int32_t>{b.voxel, b.frame, b.state}), (std::vector<int32_t>{w.voxel, w.frame, w.state}))
          << i;
      ASSERT_NE(states[b.state].voxels, nullptr);
      const auto& list = *states[b.state].voxels;
      const int32_t at = perstate[static_cast<size_t>(b.state)]++;
      ASSERT_LT(at, static_cast<int32_t>(list.size()));
      // The list entry holds the index of its binding in voxelstates, which ties the two tables
      // together. The cast to a reference throws if the entry is of another class.
      EXPECT_EQ(dynamic_cast<const TVoxelStateBinding&>(*list[static_cast<size_t>(at)]).Binding, static_cast<int32_t>(i));
    }
    // Warnings are searched for anywhere in the output, so their order is not checked.
    for (const std::string& w : c.warnings) EXPECT_NE(out.find("I_Warning: " + w), std::string::npos) << out;
    if (c.warnings.empty()) {
      EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
    }
  }
}

TEST(VoxelDef, TextsAreReadLumpsFirstThenPakFilesOldestFirst) {
  TVoxelDefTables tables;
  TTempFolder folder;
  TWadWriter writer;
  // The length of 19 takes in the zero byte after the 18 characters; without it the string would
  // end before the zero. A lump with such an ending must parse like the others.
  writer.AddString("VOXELDEF", std::string("VOXELDEF lump1.kvx\0", 19));
  // Only lumps named VOXELDEF are read, so other.kvx must not turn up in the list.
  writer.AddString("OTHER", "VOXELDEF other.kvx");
  writer.AddString("VOXELDEF", "VOXELDEF lump2.kvx");
  ASSERT_TRUE(writer.SaveToFile("defs.wad"));
  // The .txt entry is stored first on purpose: its place in the pack must not decide when it is
  // read.
  folder.WriteFile("one.pak", PackOfEntries({{"VOXELDEF.txt", "VOXELDEF p1txt.kvx"}, {"VOXELDEF", "VOXELDEF p1.kvx"}}));
  // An entry inside a folder counts as well; its path does not matter.
  folder.WriteFile("two.pak", PackOfEntries({{"defs/VOXELDEF", "VOXELDEF p2.kvx"}}));
  TDStringList files;
  files.Add("defs.wad");
  W_InitMultipleFiles(files);
  PAK_InitFileSystem();
  ASSERT_TRUE(PAK_AddFile("one.pak"));
  ASSERT_TRUE(PAK_AddFile("two.pak"));
  {
    TPrintedText printed;
    SC_ParseVoxelDefinitions();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the line.
    EXPECT_EQ(printed.Take().rfind("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\r\n", 0), 0u);
  }
  std::vector<std::string> names;
  for (const voxelinfo_t& v : voxelinfo) names.push_back(v.name);
  // Both lumps come first, in file order. Then the entries named VOXELDEF are read from every
  // pack, oldest pack first, and only after them VOXELDEF.txt, which is why P1TXT follows P2
  // although it lies in the older pack.
  EXPECT_EQ(names, (std::vector<std::string>{"LUMP1.KVX", "LUMP2.KVX", "P1.KVX", "P2.KVX", "P1TXT.KVX"}));
  // The packs and file streams are closed while the temporary folder still exists, as it goes out
  // of scope only afterwards.
  PAK_ShutDown();
  W_FreeFileStreams(files);
  W_ShutDown();
}

TEST(VoxelDef, DevparmListsTheTextAndVoxelMappingNamesMappedTypes) {
  TVoxelDefTables tables;
  {
    TPrintedText printed;
    // The switch is on for this one call only, so later parsing prints no listing.
    devparm = true;
    SC_ParseVoxelDefinition("VOXELDEF a.kvx\nSCALE 2");
    devparm = false;
    // The listing comes before anything else the parser prints, and numbers each line of the text
    // with six digits.
    EXPECT_EQ(printed.Take().rfind("--------\r\nSC_ParseVoxelDefinition(): Parsing VOXELDEF lump:\r\n"
                                   "000001: VOXELDEF a.kvx\r\n000002: SCALE 2\r\n--------\r\n",
                                   0),
              0u);
  }
  C_AddCmd("voxelmapping", C_CmdVoxelMapping);
  ASSERT_GT(nummobjtypes, 3);
  // Type 0 is forced to state 0, which gets a voxel of its own below. If it is still reported as
  // unmapped, that is due to the state number and not to a missing binding.
  mobjinfo[0].spawnstate = 0;
  const int32_t spawn = mobjinfo[1].spawnstate;
  // Type 1 needs a real spawn state, or it could not be reported as mapped.
  ASSERT_GT(spawn, 0);
  TPrintedText printed;
  SC_ParseVoxelDefinition("STATE " + StateName(spawn) + " VOXEL car.kvx STATE " + StateName(0) + " VOXEL car.kvx");
  // Drops what the definition printed, so that the next text starts with the first line of the
  // command.
  printed.Take();
  ASSERT_TRUE(C_ExecuteCmd("voxelmapping"));
  const std::string out = printed.Take();
  // The name field has a fixed size and may be filled without a terminating zero, so its length is
  // bounded by MOBJNAMESIZE.
  auto name = [](int32_t t) { return std::string(mobjinfo[t].name, strnlen(mobjinfo[t].name, MOBJNAMESIZE)); };
  EXPECT_EQ(out.find(name(0) + " -> voxel unmapped\r\n"), 0u) << "a spawn state of 0 is not mapped";
  // The leading line break ties the match to the start of a line; otherwise a longer name with the
  // same ending could match.
  EXPECT_NE(out.find("\n" + name(1) + " -> voxel mapped\r\n"), std::string::npos);
  EXPECT_NE(out.find("\n" + name(2) + " -> voxel unmapped\r\n"), std::string::npos);
  // Counting line breaks shows that each type gets exactly one line, whether it is mapped or not.
  int32_t lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, nummobjtypes);
}

TEST(VoxelDef, AnUnknownExtensionIsFatal) {
  TPrintedText quiet;
  try {
    // The folder name has a dot too, so the extension has to be taken from the last one. It is put
    // in capitals before the comparison.
    TVoxelModel model("dir.x\\a.obj", 0, 1);
    // Reached only if the constructor did not throw.
    ADD_FAILURE() << "made a model of an .OBJ file";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "TVoxelModel.Create(): Can not identify voxel type \".OBJ\"");
  }
  // No extension reads as KVX: a file that is not there stays silent.
  TVoxelModel none("VOXELS\\NOEXT", 0, 1);
  EXPECT_EQ(none.Frames, std::vector<int32_t>{-1});
  // The found line is printed before the type is looked at, so it appears even for the model that
  // fails. The fatal error prints its own line when raised, though it is caught here.
  EXPECT_EQ(quiet.Take(),
            "  Found external voxel dir.x\\a.obj\r\n"
            "I_Error: TVoxelModel.Create(): Can not identify voxel type \".OBJ\"\r\n"
            "  Found external voxel VOXELS\\NOEXT\r\n");
}

}  // namespace
}  // namespace quarn
