// MODELDEF: the grammar's cases as a table, the state binding lists, the
// modelmapping command, the model facade's kinds and overall scale, the
// I3D cars named by a MODELDEF and found in the pak file system, refused
// and missing model files, and the scene's hand-off drawing cars.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "i3d_fixture.h"
#include "mdl_fixture.h"
#include "opengl/gl_models.h"
#include "opengl/mdl_i3d.h"
#include "opengl/mdl_script_model.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "racing/quarn_cars.h"

namespace quarn {
namespace {

using namespace test;

// The first name of state i.
std::string StateName(int32_t i) {
  std::string n = statenames->Get(i);
  // Without a comma find gives npos and substr keeps the whole string. For "S_ONE, S_TWO" it keeps
  // the five characters before the comma.
  return TrimText(n.substr(0, n.find(',')));
}

// The definition tables and the state names at their built-in rows, and
// printing caught.
class TModelDefTables {
 public:
  // Definitions left over from an earlier test are dropped here as well, so model and binding
  // indexes start at 0 in each test that holds this object.
  TModelDefTables() {
    I_InitInfo(false);
    SC_InitStateNames();
    gl_precachemodeltextures = false;
    gly_FreeModelDefinitions();
  }
  // Goes back in the opposite order. The precache switch is set to true, not to a remembered
  // value.
  ~TModelDefTables() {
    gly_FreeModelDefinitions();
    gl_precachemodeltextures = true;
    SC_ShutDownStateNames();
    Info_ShutDown();
  }
  // A copy would run the destructor a second time on the same global tables.
  TModelDefTables(const TModelDefTables&) = delete;
  TModelDefTables& operator=(const TModelDefTables&) = delete;
};

// One expected row of modelinfo: the offsets, then the scales. An entry without options has
// offsets 0, scales 1 and empty names.
struct wantmodel_t {
  const char* name;
  float x, y, z, sx, sy, sz;
  const char* proc;
  const char* merge;  // the frame-merge names joined by ","
};
// One expected row of modelstates. Model and texture are indexes, with -1 for none; start and end
// are -1 when no FRAME was given, and transparency is then 1 unless set.
struct wantbinding_t {
  int32_t model, texture, start, end, state;
  float transparency;
};

// A null framemerge gives the same empty string as an empty list, so the expected rows can write
// "" for no FRAMEMERGE.
std::string Merged(const modelinfo_t& m) {
  std::string out;
  if (m.framemerge == nullptr) return out;
  for (int32_t i = 0; i < m.framemerge->Count(); ++i) out += (i > 0 ? "," : "") + m.framemerge->Get(i);
  return out;
}

// Small valid model files under the given names, as MODELDEF loads them.
void WriteModelFiles(const TPictureFolder& folder, const std::vector<std::string>& names) {
  // Each name needs a dot: without one rfind gives npos and substr throws. An extension not
  // handled below writes no file.
  for (const std::string& n : names) {
    const std::string ext = UpperCaseAscii(n.substr(n.rfind('.')));
    if (ext == ".MD2") folder.Write(n, MakeMD2(NamedFrames({"a1"})));
    // The first byte is the version, here 1; the OLD.DMX case at the end of the file shows what
    // happens with a 2.
    if (ext == ".DMX") folder.Write(n, {1, 0, 0, 0, 0, 0, 0, 0});
    if (ext == ".VZMODEL" || ext == ".TXT") {
      const std::string text = "model m; begin glBegin(GL_TRIANGLES); glEnd; end.";
      folder.Write(n, std::vector<uint8_t>(text.begin(), text.end()));
    }
  }
}

TEST(ModelDef, TheGrammarFillsTheTables) {
  TModelDefTables tables;
  TPictureFolder folder;
  WriteModelFiles(folder, {"a.md2", "b.md2", "c.md2", "x.md2", "p.md2", "q.md2", "m.md2", "n.md2", "one.md2",
                           "two.dmx"});
  // The names come from the table, so the cases do not depend on what states 1 and 2 are called.
  const std::string s1 = StateName(1), s2 = StateName(2);
  struct Case {
    std::string text;
    std::vector<wantmodel_t> models;
    std::vector<wantbinding_t> bindings;
    std::vector<std::string> warnings;
  };
  // The first entry of a name wins, whether MODELDEF or STATE made it: A.MD2 keeps offset 1 and
  // scale 2, and X.MD2 keeps the defaults. SCALE sets all three axes and a later YSCALE replaces
  // one, giving 2, 3, 2. A bare OFFSET sets z, and a quoted "1,5" reads as 1.5. FRAME 5 alone
  // gives the range 5 to 5, while FRAME2 7 before FRAME 5 gives 5 to 7. An unknown state warns and
  // its binding lands on state 0.
  const std::vector<Case> cases = {
      {"MODELDEF a.md2 XOFFSET 1 SCALE 2 PROC Go FRAMEMERGE b.md2 FRAMEMERGE c.md2\r\n"
       "MODELDEF A.MD2 XOFFSET 9 SCALE 7",
       {{"A.MD2", 1, 0, 0, 2, 2, 2, "Go", "B.MD2,C.MD2"}},
       {},
       {}},
      {"STATE " + s1 + " MODEL x.md2 FRAME 3\r\nMODELDEF x.md2 SCALE 5 OFFSET 4",
       {{"X.MD2", 0, 0, 0, 1, 1, 1, "", ""}},
       {{0, -1, 3, 3, 1, 1.0f}},
       {}},
      {"modeldef p.md2 xoffset 4 offsety 8 offset 2 modeldef q.md2 scale 2 yscale 3 zoffset \"1,5\"",
       {{"P.MD2", 4, 8, 2, 1, 1, 1, "", ""}, {"Q.MD2", 0, 0, 1.5f, 2, 3, 2, "", ""}},
       {},
       {}},
      {"STATE " + s1 + " FRAME 5 STATE " + s2 + " FRAME2 7 FRAME 5 TRANSPARENCY \"0,25\"",
       {},
       {{-1, -1, 5, 5, 1, 1.0f}, {-1, -1, 5, 7, 2, 0.25f}},
       {}},
      {"STATE NO_SUCH_STATE MODEL m.md2 TEXTURE skin",
       {{"M.MD2", 0, 0, 0, 1, 1, 1, "", ""}},
       {{0, 0, -1, -1, 0, 1.0f}},
       {"SC_ParseModelDefinition(): Unknown state \"NO_SUCH_STATE\" at line 1\r\n"}},
      {"bogus\r\nMODELDEF n.md2\r\nMODELDEF",
       {{"N.MD2", 0, 0, 0, 1, 1, 1, "", ""}},
       {},
       {"SC_ParseModelDefinition(): Unknown token \"BOGUS\" at line 1\r\n",
        "SC_ParseModelDefinition(): Token expected at line 3\r\n"}},
      {"STATE " + s1 + " MODEL one.md2 STATE " + s1 + " MODEL two.dmx FRAME 1 STATE",
       {{"ONE.MD2", 0, 0, 0, 1, 1, 1, "", ""}, {"TWO.DMX", 0, 0, 0, 1, 1, 1, "", ""}},
       // The binding cut short still enters, on state 0.
       {{0, -1, -1, -1, 1, 1.0f}, {1, -1, 1, 1, 1, 1.0f}, {-1, -1, -1, -1, 0, 1.0f}},
       {"SC_ParseModelDefinition(): Token expected at line 1\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gly_FreeModelDefinitions();
    // The lists hang on the states, not on the model tables, and hold indexes into modelstates.
    // One left from the case before would shift the positions compared below.
    for (int32_t i = 0; i < numstates; ++i) states[i].models.reset();
    TPrintedText printed;
    SC_ParseModelDefinition(c.text);
    const std::string out = printed.Take();
    // An assertion, because the loop below indexes modelinfo by the expected rows.
    ASSERT_EQ(nummodelinfo, static_cast<int32_t>(c.models.size()));
    for (size_t i = 0; i < c.models.size(); ++i) {
      const modelinfo_t& m = modelinfo[i];
      const wantmodel_t& w = c.models[i];
      EXPECT_EQ(m.name, w.name);
      EXPECT_EQ((std::vector<float>{m.xoffset, m.yoffset, m.zoffset, m.xscale, m.yscale, m.zscale}),
                (std::vector<float>{w.x, w.y, w.z, w.sx, w.sy, w.sz}));
      EXPECT_EQ(m.procname, w.proc);
      EXPECT_EQ(Merged(m), w.merge);
      EXPECT_NE(out.find(FormatText("  Found external model %s\r\n", m.name)), std::string::npos);
    }
    ASSERT_EQ(nummodelstates, static_cast<int32_t>(c.bindings.size()));
    // Counts the bindings already met for each state, which is the next position in that state's
    // list. In the last case bindings 0 and 1 are at positions 0 and 1 of state 1, and binding 2
    // is at position 0 of state 0.
    std::vector<int32_t> perstate(static_cast<size_t>(numstates), 0);
    for (size_t i = 0; i < c.bindings.size(); ++i) {
      const modelstate_t& b = modelstates[i];
      const wantbinding_t& w = c.bindings[i];
      EXPECT_EQ((std::vector<int32_t>{b.model, b.texture, b.startframe, b.endframe, b.state}),
                (std::vector<int32_t>{w.model, w.texture, w.start, w.end, w.state}))
          << i;
      EXPECT_FLOAT_EQ(b.transparency, w.transparency);
      // The state's list holds the bindings' indexes in order.
      ASSERT_NE(states[b.state].models, nullptr);
      const auto& list = *states[b.state].models;
      const int32_t at = perstate[static_cast<size_t>(b.state)]++;
      ASSERT_LT(at, static_cast<int32_t>(list.size()));
      // The cast is to a reference, so an element of another type throws std::bad_cast and fails
      // the test.
      EXPECT_EQ(dynamic_cast<const TModelStateBinding&>(*list[static_cast<size_t>(at)]).Binding, static_cast<int32_t>(i));
    }
    for (const std::string& w : c.warnings) EXPECT_NE(out.find("I_Warning: " + w), std::string::npos) << out;
    // A case that expects no warning must print none at all, not merely none of a known text.
    if (c.warnings.empty()) {
      EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
    }
  }
  for (int32_t i = 0; i < numstates; ++i) states[i].models.reset();
}

TEST(ModelDef, ModelKindsComeFromTheExtension) {
  struct Case {
    const char* name;
    int32_t kind;  // -1: fatal
    const char* error;
  };
  // The extension starts at the last dot and its case does not matter; the dot in the directory
  // dir.x is not taken for it. No e.dll is written, and its kind is still expected without a fatal
  // error.
  const Case cases[] = {
      {"a.md2", MDL_MD2, ""},          {"B.Dmx", MDL_COMPILED, ""},  {"c.vzmodel", MDL_SCRIPT, ""},
      {"d.txt", MDL_SCRIPT, ""},       {"e.dll", MDL_DLL, ""},       {"dir.x\\f.md2", MDL_MD2, ""},
      {"g.obj", -1, "TModel.Create(): Invalid model type \".OBJ\""},
      {"noextension", -1, "TModel.Create(): Invalid model type \"\""},
  };
  TPictureFolder folder;
  WriteModelFiles(folder, {"a.md2", "B.Dmx", "c.vzmodel", "d.txt", "dir.x/f.md2"});
  for (const Case& c : cases) {
    TPrintedText quiet;
    try {
      TModel model(c.name, "", 0, 0, 0, 1, 1, 1, nullptr);
      // A row expecting a fatal error fails here too if nothing is thrown, since no kind is -1.
      EXPECT_EQ(model.kind, c.kind) << c.name;
    } catch (const TFatalError& e) {
      EXPECT_EQ(c.kind, -1) << c.name;
      EXPECT_EQ(e.Message(), c.error);
      EXPECT_EQ(e.ExitCode(), 1);
    }
  }
}

TEST(ModelDef, ModelMappingNamesTheMappedTypes) {
  TModelDefTables tables;
  TPictureFolder folder;
  WriteModelFiles(folder, {"car.md2"});
  C_AddCmd("modelmapping", C_CmdModelMapping);
  ASSERT_GT(nummobjtypes, 3);
  // Type 0 is given spawn state 0, and the text below binds that very state. The type must still
  // be reported as unmapped, so state 0 counts as no spawn state.
  mobjinfo[0].spawnstate = 0;
  const int32_t spawn = mobjinfo[1].spawnstate;
  ASSERT_GT(spawn, 0);
  TPrintedText printed;
  SC_ParseModelDefinition("STATE " + StateName(spawn) + " MODEL car.md2 STATE " + StateName(0));
  // Drops what the parser printed, so that the command's output starts at position 0 as the first
  // check needs.
  printed.Take();
  ASSERT_TRUE(C_ExecuteCmd("modelmapping"));
  const std::string out = printed.Take();
  // The name is a fixed array that may be filled without a closing zero, so the length is bounded
  // by MOBJNAMESIZE.
  auto name = [](int32_t t) { return std::string(mobjinfo[t].name, strnlen(mobjinfo[t].name, MOBJNAMESIZE)); };
  EXPECT_EQ(out.find(name(0) + " -> model unmapped\r\n"), 0u) << "a spawn state of 0 is not mapped";
  // The leading line break ties the match to the start of a line, so a longer name ending in the
  // same letters does not count.
  EXPECT_NE(out.find("\n" + name(1) + " -> model mapped\r\n"), std::string::npos);
  EXPECT_NE(out.find("\n" + name(2) + " -> model unmapped\r\n"), std::string::npos);
  // Each type must get exactly one line, mapped or not.
  int32_t lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, nummobjtypes);
  for (int32_t i = 0; i < numstates; ++i) states[i].models.reset();
}

// Records the model-view stack depth and scale it was drawn with.
class TRecordingModel : public TBaseModel {
 public:
  void Draw(int32_t, int32_t, float) override { Record(); }
  void DrawFrame(int32_t) override { Record(); }
  // Both ways of drawing end here, so the test can compare them by the same two values.
  void Record() {
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Element 0 is the scale along x as long as the matrix holds no rotation, which is so because
    // the test starts from the identity.
    scale = m[0];
  }
  GLint depth = 0;
  float scale = 0;
};

class ModelDrawing : public ::testing::Test {
 protected:
  TModelContext context_;
};

TEST_F(ModelDrawing, AnOverallScaleOtherThanOneBracketsTheDrawing) {
  struct Case {
    fixed_t scale;
    int32_t depth;
    float drawn;
  };
  // Scales are 16.16 fixed point, so 65536 is 1.0 and needs no push. 65537 is the nearest value
  // above it and must be bracketed as well; its 1.0000153 is far enough from 1 for the float
  // comparison to tell them apart.
  const Case cases[] = {{65536, 0, 1.0f}, {131072, 1, 2.0f}, {32768, 1, 0.5f}, {65537, 1, 65537 / 65536.0f}};
  TPrintedText quiet;
  context_.Write("r.md2", MakeMD2(NamedFrames({"a1"})));
  // Built from a real file, because the constructor loads one; the loaded model is then replaced
  // by the recorder.
  TModel model("r.md2", "", 0, 0, 0, 1, 1, 1, nullptr);
  auto* recorder = new TRecordingModel();
  // The facade owns the recorder from here on. The plain pointer is good for as long as model
  // lives and must not be deleted.
  model.model.reset(recorder);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLint base = 0;
  // The depth is compared with this value and not with a fixed number, so the test does not depend
  // on what the context has already pushed.
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &base);
  for (const Case& c : cases) {
    for (int32_t pass = 0; pass < 2; ++pass) {
      if (pass == 0) model.DrawFrame(3, c.scale);
      else model.Draw(1, 2, 0.5f, c.scale);
      EXPECT_EQ(recorder->depth, base + c.depth) << c.scale;
      EXPECT_FLOAT_EQ(recorder->scale, c.drawn) << c.scale;
      // The matrix must be popped again, or each drawn model would leave the stack one deeper.
      GLint after = 0;
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
      EXPECT_EQ(after, base);
    }
  }
}

// The generated cars in MODELS, as the converted container gives them.
void WriteCars(const TModelContext& context) {
  // The files go under MODELS/, while the definitions name them without a directory.
  for (const auto& [name, bytes] : GeneratedCars()) context.Write("MODELS/" + name, bytes);
}

TEST_F(ModelDrawing, MODELDEFLoadsTheCarsFromThePakFileSystem) {
  TModelDefTables tables;
  WriteCars(context_);
  std::string text;
  for (const auto& [name, bytes] : GeneratedCars()) text += "MODELDEF " + name + "\r\n  SCALE 1.0\r\n";
  // The patch of the first car hides one face.
  const std::string patch = "face 70 vertex 0 visible 0 x 0 y 0 z 0 tx 0 ty 0 color 0\r\n";
  context_.Write("MODELS/CAR0N0A.txt", std::vector<uint8_t>(patch.begin(), patch.end()));
  TPrintedText printed;
  SC_ParseModelDefinition(text);
  const std::string out = printed.Take();
  ASSERT_EQ(nummodelinfo, 12);
  for (const auto& [name, bytes] : GeneratedCars()) {
    EXPECT_NE(out.find("  Found external model " + name + "\r\n"), std::string::npos) << name;
    modelinfo_t entry;
    entry.name = name;
    // Serves as a lookup here: the parse above has entered every one of these names, and the index
    // it returns leads to the loaded model.
    const int32_t n = SC_AddModel(entry);
    ASSERT_GE(n, 0);
    TModel& model = *modelinfo[static_cast<size_t>(n)].model;
    ASSERT_EQ(model.kind, MDL_I3D);
    // The cast is unchecked, so the kind has to be asserted first.
    TI3DModel& car = static_cast<TI3DModel&>(*model.model);
    // A level draws a few of the defined cars: none is held before it is used.
    EXPECT_FALSE(car.Read()) << name;
    // One car is read by drawing it, the others by asking for the loader below, so both ways into
    // the delayed reading are covered.
    if (name == "CAR0N1A.I3D") {
      model.DrawFrame(0, FRACUNIT);
      EXPECT_TRUE(car.Read()) << "drawing loads the model";
    }
    // Asking for the loader reads the file if drawing has not done so; the check for an unread car
    // therefore has to come before this line.
    TI3DModelLoader& loader = car.Loader();
    EXPECT_TRUE(car.Read()) << name;
    // The expected count comes from the fixture's own reading of the same bytes.
    EXPECT_EQ(loader.FaceCount(), static_cast<int32_t>(ReadReference(bytes).faces.size())) << name;
    // Face 70 is hidden in the car that has the patch and visible in the other eleven, so a patch
    // must not reach another model.
    EXPECT_EQ(loader.FaceVisible(70), name != "CAR0N0A.I3D") << name;
    EXPECT_GT(loader.NumTextures(), 0) << name;
  }
  EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
}

TEST_F(ModelDrawing, RefusedAndMissingModelFiles) {
  TModelDefTables tables;
  std::vector<uint8_t> bad = GeneratedCars()[0].second;
  // Writes 1 << 30 = 1073741824 into the block size at byte 4, the number that the expected
  // warning repeats.
  SetLe32(bad, 4, 1 << 30);
  context_.Write("MODELS/BAD.I3D", bad);
  // A copy of the damaged bytes, so it has the oversized block too. With its first letter changed
  // it is no longer taken for a model, and the block size is never complained about.
  std::vector<uint8_t> other = bad;
  other[0] = 'X';
  context_.Write("OTHER.I3D", other);
  TPrintedText printed;
  SC_ParseModelDefinition("MODELDEF bad.i3d MODELDEF other.i3d");
  const std::string out = printed.Take();
  EXPECT_NE(out.find("I_Warning: TI3DModel.LoadFrom(): BAD.I3D: block size 1073741824 runs past the end of the file"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("OTHER.I3D:"), std::string::npos) << "a file that is no model is silent";
  ASSERT_EQ(nummodelinfo, 2);
  // A refused file keeps its entry in the table with an empty model. Drawing it must get through
  // without a fault, since a state may be bound to it.
  for (int32_t i = 0; i < 2; ++i) {
    TI3DModel& m = static_cast<TI3DModel&>(*modelinfo[static_cast<size_t>(i)].model->model);
    EXPECT_EQ(m.Loader().FaceCount(), 0);
    modelinfo[static_cast<size_t>(i)].model->DrawFrame(0, FRACUNIT);
  }
  try {
    SC_ParseModelDefinition("MODELDEF nosuch.i3d");
    // Reached only when the line above does not throw.
    ADD_FAILURE() << "a missing model is fatal";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "TI3DModel.LoadFrom(): Can not find model NOSUCH.I3D!");
    EXPECT_EQ(e.ExitCode(), 1);
  }
}

TEST_F(ModelDrawing, TheSceneDrawsCarsAndBoundModels) {
  TModelDefTables tables;
  WriteCars(context_);
  const int32_t spawn = 1;
  {
    TPrintedText quiet;
    // Makes model 0 from the MODELDEF and model 1 from the first STATE. The bindings are numbered
    // separately: binding 0 leads to model 1, and binding 1, from the bare STATE, has no model.
    SC_ParseModelDefinition("MODELDEF CAR0N1A.I3D SCALE 1.0\r\n"
                            "STATE " + StateName(spawn) + " MODEL CAR0N0A.I3D FRAME 0\r\n"
                            "STATE " + StateName(spawn) + "\r\n");
  }
  ASSERT_EQ(nummodelinfo, 2);
  // Player and actor point at each other, which makes this the player's own car until mo.player is
  // cleared below.
  player_t player{};
  mobj_t mo{};
  mo.player = &player;
  player.mo = &mo;
  mo.carinfo = 4;  // CAR0N1A.I3D
  mo.carid = -1;
  mo.scale = FRACUNIT;
  mo.state = &states[spawn];
  EXPECT_EQ(gly_FindCarModel(&mo), 0);
  // Car 0 is CAR0N0A.I3D, which was entered second, so the result is its index in modelinfo and
  // not the car's number.
  mo.carinfo = 0;
  EXPECT_EQ(gly_FindCarModel(&mo), 1);
  mo.player = nullptr;
  EXPECT_EQ(gly_FindCarModel(&mo), -1) << "only a player's own car";

  glsprite_t sprite;
  sprite.mo = &mo;
  // Draws on a cleared black frame and returns how many of the 256000 pixels got any colour. The
  // view is 0.8 by 0.5 units on 640 by 400 pixels, 800 pixels to the unit both ways, so shapes are
  // not stretched.
  auto frame = [&](auto draw) {
    glViewport(0, 0, 640, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.4, 0.4, -0.25, 0.25, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Turns the model's y axis towards the eye.
    glRotatef(90, 1, 0, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // With the depth and alpha tests off, neither an earlier depth value nor a low alpha can take
    // pixels out of the count.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    draw();
    std::vector<uint8_t> bytes(640 * 400 * 4);
    glReadPixels(0, 0, 640, 400, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    int64_t covered = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) covered += (bytes[i] | bytes[i + 1] | bytes[i + 2]) != 0;
    return covered;
  };
  // mo.carid is still -1 here, and the car is refused although model 0 exists.
  EXPECT_FALSE(gly_DrawCarModel(sprite, 0)) << "no grid place";
  mo.carid = 0;
  // Only models 0 and 1 exist, so index 5 must be refused and leave the frame black.
  EXPECT_EQ(frame([&] { EXPECT_FALSE(gly_DrawCarModel(sprite, 5)); }), 0);
  EXPECT_GT(frame([&] { EXPECT_TRUE(gly_DrawCarModel(sprite, 0)); }), 2000);
  // The state's bindings: the car model, and one without a model that
  // draws nothing.
  const int64_t bound = frame([&] { gly_DrawSpriteModels(sprite); });
  EXPECT_GT(bound, 2000);
  mo.carid = -1;
  EXPECT_EQ(frame([&] { gly_DrawSpriteModels(sprite); }), bound) << "drawn as a plain model";
  // The number here is that of a binding, not of a model: binding 1 has no model and draws
  // nothing, while model 1 would show a car.
  EXPECT_EQ(frame([&] { gly_DrawModel(sprite, 1); }), 0);

  // The next state's frame: the state repeats itself, so its end frame.
  states[spawn].nextstate = spawn;
  // The number here is that of a model. Model 1 is bound to the state with frame 0, which is the
  // answer; model 0 has no binding on it and gives -1.
  EXPECT_EQ(gly_FindNextModelFrame(&mo, 1), 0);
  EXPECT_EQ(gly_FindNextModelFrame(&mo, 0), -1);
  // State 0 has no bindings in this test, so there is no next frame for model 1 either.
  states[spawn].nextstate = 0;
  EXPECT_EQ(gly_FindNextModelFrame(&mo, 1), -1);
  for (int32_t i = 0; i < numstates; ++i) states[i].models.reset();
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

using namespace test;

TEST_F(ModelDrawing, MODELDEFLoadsEveryKindAndNamesTheDamagedFiles) {
  TModelDefTables tables;
  context_.Write("MODELS/GOOD.MD2", MakeMD2(NamedFrames({"a1", "a2"})));
  std::vector<uint8_t> cut = MakeMD2(NamedFrames({"a1", "a2"}));
  // Nine bytes short, so the file ends before the data that its header announces.
  cut.resize(cut.size() - 9);
  context_.Write("MODELS/CUT.MD2", cut);
  // Unlike the empty script used for the grammar, this one gives vertices, which the drawing check
  // at the end needs.
  const std::string script =
      "model m; begin glBegin(GL_TRIANGLES); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(0, 1, 0); glEnd; end.";
  context_.Write("MODELS/GOOD.VZMODEL", std::vector<uint8_t>(script.begin(), script.end()));
  const std::string broken = "model m; begin glVertex3f(0, 0; end.";
  context_.Write("MODELS/BROKEN.TXT", std::vector<uint8_t>(broken.begin(), broken.end()));
  // The compiled model is made by recording the script above and saving it, so GOOD.DMX holds the
  // same triangle as GOOD.VZMODEL.
  TVZModelLoader recorded;
  {
    TPrintedText quiet;
    ASSERT_TRUE(recorded.LoadFromScript(script));
  }
  context_.Write("MODELS/GOOD.DMX", recorded.SaveToBytes());
  std::vector<uint8_t> version2 = recorded.SaveToBytes();
  // Only the version byte differs from the good file, so the refusal can have no other cause.
  version2[0] = 2;
  context_.Write("MODELS/OLD.DMX", version2);
  context_.Write("DLL/LIB.DLL", {0x7F, 'E', 'L', 'F'});
  TPrintedText printed;
  // The order has to be that of the table below, which is compared with modelinfo index by index.
  SC_ParseModelDefinition(
      "MODELDEF good.md2 MODELDEF cut.md2 MODELDEF good.vzmodel MODELDEF broken.txt MODELDEF good.dmx"
      " MODELDEF old.dmx MODELDEF lib.dll PROC Paint");
  const std::string out = printed.Take();
  struct Want {
    const char* name;
    int32_t kind;
    const char* warning;  // nullptr: none names the file
    bool draws;
  };
  // A damaged file is not fatal: it keeps its entry and the kind given by its extension, brings a
  // warning that names it, and draws nothing.
  const Want want[] = {
      {"GOOD.MD2", MDL_MD2, nullptr, true},
      {"CUT.MD2", MDL_MD2, "I_Warning: TMD2Model.Create(): CUT.MD2: ", false},
      {"GOOD.VZMODEL", MDL_SCRIPT, nullptr, true},
      {"BROKEN.TXT", MDL_SCRIPT, "I_Warning: MDL_ExecuteScript(): Can not compile script BROKEN.TXT\r\n", false},
      {"GOOD.DMX", MDL_COMPILED, nullptr, true},
      {"OLD.DMX", MDL_COMPILED, "I_Warning: TVZModel.LoadFrom(): OLD.DMX: version 2 is not 1", false},
      // Without the user's switch no library is loaded.
      {"LIB.DLL", MDL_DLL, "I_Warning: TDLLModel.LoadFrom(): Can not load model LIB.DLL", false},
  };
  // An assertion, since the loop indexes modelinfo by the rows of the table.
  ASSERT_EQ(nummodelinfo, static_cast<int32_t>(std::size(want))) << out;
  ResetMatrices(4);
  for (size_t i = 0; i < std::size(want); ++i) {
    const modelinfo_t& m = modelinfo[i];
    EXPECT_EQ(m.name, want[i].name);
    ASSERT_NE(m.model, nullptr);
    EXPECT_EQ(m.model->kind, want[i].kind) << m.name;
    EXPECT_NE(out.find("  Found external model " + m.name + "\r\n"), std::string::npos) << m.name;
    if (want[i].warning != nullptr) {
      EXPECT_NE(out.find(want[i].warning), std::string::npos) << out;
    }
    // Just whether any vertices come out is compared, so the table need not know how many each
    // format gives.
    const size_t drawn = CaptureVertices([&] { m.model->DrawFrame(0, FRACUNIT); }).size();
    EXPECT_EQ(drawn > 0, want[i].draws) << m.name;
  }
}

}  // namespace
}  // namespace quarn
