// Script models and their recorded form: which frame a drawing shows, the
// frame calls cut at cycles and at their nesting limit, the texture layout
// walk, the placement, ".DMX" files read, refused and merged, and a replay
// that leaves OpenGL's state as it found it.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "mdl_fixture.h"
#include "opengl/mdl_vzmodel.h"

namespace quarn {
namespace {

using namespace test;

// A triangle from (x, y) to (x + 1, y + 1) in frame f.
std::string Tri(int32_t f, float x, float y = 0) {
  // SetFrame comes first, so the whole triangle belongs to frame f. It also stays the current
  // frame afterwards, which is why a CallFrame appended to this text becomes part of frame f.
  return FormatText("SetFrame(%d); glBegin(GL_TRIANGLES); glVertex3f(%f, %f, 0); glVertex3f(%f, %f, 0);"
                    " glVertex3f(%f, %f, 0); glEnd;\r\n",
                    f, x, y, x + 1, y, x, y + 1);
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class ScriptModels : public ::testing::Test {
 protected:
  // Must be the same 32 that is passed to GLX below, or the captured positions would be converted
  // back at the wrong scale.
  void SetUp() override { ResetMatrices(32); }
  // Writes the body as a complete script under the given name and builds the model from it. The
  // defaults, offset 0 and scale 128, leave the coordinates as the script gives them, since both
  // are measured in units of 128.
  std::unique_ptr<TVZModel> Load(const std::string& name, const std::string& body, const TDStringList* merge = nullptr,
                                 float offset = 0, float scale = 128) {
    context_.Write(name, Text("model m;\r\nbegin\r\n" + body + "end.\r\n"));
    return std::make_unique<TVZModel>(name, offset, offset, offset, scale, scale, scale, merge);
  }
  // The smallest GL x of what draw drew, -1 for nothing.
  static float DrawnAt(const std::function<void()>& draw) {
    // The tests place each frame's triangle at an x equal to its frame number, so the smallest x
    // tells which frame was drawn. No script used here draws at a negative x, which leaves -1 free
    // to mean nothing.
    const std::vector<feedbackvertex_t> v = CaptureVertices(draw);
    if (v.empty()) return -1;
    float x = 1e9f;
    for (const feedbackvertex_t& p : v) x = std::min(x, GLX(p, 32));
    // Rounding to thousandths removes the small error of the trip through GL's feedback, so the
    // result can be compared with whole numbers.
    return std::round(x * 1000) / 1000;
  }
  TModelContext context_;
};

TEST_F(ScriptModels, DrawingShowsTheNearerFrameOfTheFrameList) {
  struct Case {
    std::string frames;  // the script's body
    int32_t frame1, frame2;
    float fraction;
    float drawn;  // GL x of the frame drawn, -1 nothing
  };
  const std::string one = "glBegin(GL_TRIANGLES); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(0, 1, 0); glEnd;";
  const std::string two = Tri(0, 0) + Tri(10, 10), three = Tri(0, 0) + Tri(5, 5) + Tri(10, 10);
  // The fraction picks a point between the two frame numbers and the nearest listed frame is
  // drawn. From 10 to 0 at 0.3 the point is 7, nearer to 5 than to 10. At 0.25 it is 7.5, halfway,
  // and frame 10 is shown; from 0 to 5 at 0.5 it is 2.5 and frame 0 is shown. Both ties go to the
  // frame the blend starts from.
  const Case cases[] = {
      // One frame serves every frame number, but a blend of two absent ones
      // draws nothing.
      {one, 5, 5, 0, 0},        {one, 7, -1, 0.5f, 0},    {one, 3, 7, 0.5f, -1},
      {two, 0, 10, 0.4f, 0},    {two, 0, 10, 0.6f, 10},   {two, 5, 5, 0, -1},
      {two, 0, 10, 0.9995f, 10}, {two, 5, 10, 0.5f, 10},  {two, 0, 10, 0.005f, 0},
      {three, 0, 10, 0.5f, 5},  {three, 10, 0, 0.3f, 5}, {three, 10, 0, 0.25f, 10}, {three, 0, 5, 0.5f, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TVZModel> model = Load("frames.vzmodel", c.frames);
    EXPECT_FLOAT_EQ(DrawnAt([&] { model->Draw(c.frame1, c.frame2, c.fraction); }), c.drawn)
        << c.frames << " " << c.frame1 << " " << c.frame2 << " " << c.fraction;
  }
}

TEST_F(ScriptModels, FrameCallsStopAtCyclesAndAtTheNestingLimit) {
  // 1 -> 2 -> 1: each frame's triangle once.
  std::unique_ptr<TVZModel> cycle = Load("cycle.vzmodel", Tri(1, 1) + "CallFrame(2);" + Tri(2, 2) + "CallFrame(1);");
  // Two triangles of three vertices: frame 1 plays its own, calls frame 2, and the call back to
  // frame 1 is dropped because that frame is still being played.
  EXPECT_EQ(CaptureVertices([&] { cycle->DrawFrame(1); }).size(), 6u);
  EXPECT_EQ(CaptureVertices([&] { cycle->DrawFrame(1); }).size(), 6u) << "from the display list";
  // A chain of 25 frames each calling the next: twenty levels are played.
  std::string chain;
  // Frame f's triangle spans x from f to f + 1, so the rightmost vertex drawn shows how deep the
  // calls went. The last frame calls frame 25, which has no commands.
  for (int32_t f = 0; f < 25; ++f) chain += Tri(f, static_cast<float>(f)) + FormatText("CallFrame(%d);", f + 1);
  std::unique_ptr<TVZModel> model = Load("chain.vzmodel", chain);
  const std::vector<feedbackvertex_t> v = CaptureVertices([&] { model->DrawFrame(0); });
  ASSERT_EQ(v.size(), 3u * MDL_MAXDEPTH);
  float right = 0;
  for (const feedbackvertex_t& p : v) right = std::max(right, GLX(p, 32));
  // The frames played are 0 to MDL_MAXDEPTH - 1, and the last one's triangle ends at x =
  // MDL_MAXDEPTH: with twenty levels, frame 19 reaches 20.
  EXPECT_NEAR(right, MDL_MAXDEPTH, 1e-3);
  // A frame named only by a call is in the list and compiles to nothing.
  std::unique_ptr<TVZModel> called = Load("called.vzmodel", "CallFrame(7);");
  // The CallFrame is stamped with frame 0, the frame current at the start, so both the calling and
  // the called frame are listed.
  EXPECT_EQ(called->Loader().Frames(), (std::vector<int32_t>{0, 7}));
  EXPECT_TRUE(CaptureVertices([&] { called->DrawFrame(7); }).empty());
  // DisplayList takes a position in the frame list, not a frame number: position 1 is frame 7,
  // which was just drawn. Frame 0 has not been drawn, so it has no list yet; lists are made at the
  // first drawing.
  EXPECT_NE(called->DisplayList(1), 0u);
  EXPECT_EQ(called->DisplayList(0), 0u);
}

TEST_F(ScriptModels, TheTextureLayoutIsDrawnInPixels) {
  std::unique_ptr<TVZModel> model =
      Load("uv.vzmodel",
           "glBegin(GL_TRIANGLES); glTexCoord2f(0.25, 0.75); glVertex3f(9, 9, 9); glColor3f(1, 0, 0);"
           " glVertex3f(1, 1, 1); glTexCoord2f(1, 0); glTranslatef(5, 5, 5); glVertex3f(0, 0, 0); glEnd;"
           " CallFrame(3); SetFrame(3); glBegin(GL_LINES); glTexCoord2f(0.5, 0.5); glVertex3f(0, 0, 0);"
           " glVertex3f(0, 0, 0); glEnd;");
  std::vector<mdlcommand_t> sent;
  // While trace is set, the loader notes the commands it sends there. It is cleared after the walk
  // because it points at a local vector that goes away before the model does.
  model->Loader().trace = &sent;
  model->Loader().PlayFrameUV(0, 64, 32);
  model->Loader().trace = nullptr;
  std::vector<std::vector<float>> got;
  for (const mdlcommand_t& c : sent) got.push_back({static_cast<float>(c.type), c.params[0], c.params[1]});
  // Each vertex is replaced by the current texture coordinate in pixels with v turned over: (0.25,
  // 0.75) in 64 x 32 gives 0.25 x 64 = 16 and (1 - 0.75) x 32 = 8. Two vertices in a row reuse the
  // same coordinate. Colours and translations are not sent, and the called frame 3 is walked too.
  const std::vector<std::vector<float>> want = {
      {MDLC_GLBEGIN, GL_TRIANGLES, 0}, {MDLC_GLVERTEX3F, 16, 8}, {MDLC_GLVERTEX3F, 16, 8},
      {MDLC_GLVERTEX3F, 64, 32},       {MDLC_GLEND, 0, 0},       {MDLC_GLBEGIN, GL_LINES, 0},
      {MDLC_GLVERTEX3F, 32, 16},       {MDLC_GLVERTEX3F, 32, 16}, {MDLC_GLEND, 0, 0},
  };
  EXPECT_EQ(got, want);
}

TEST_F(ScriptModels, ThePlacementScalesThenTranslates) {
  // SCALE 256 and OFFSET 64: (v + 0.5) x 2.
  std::unique_ptr<TVZModel> model =
      Load("quad.vzmodel",
           "glColor3f(1, 1, 1); glBegin(GL_QUADS); glVertex3f(1, 1, 0); glVertex3f(4, 1, 0); glVertex3f(4, 3, 0);"
           " glVertex3f(1, 3, 0); glEnd;",
           nullptr, 64, 256);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  model->DrawFrame(0);
  std::vector<uint8_t> rgba(640 * 400 * 4);
  glReadPixels(0, 0, 640, 400, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL x 3 .. 9 and y 3 .. 7 of -32 .. 32: window 350 .. 410 and 218.75 .. 243.75.
  auto lit = [&](int32_t x, int32_t y) { return rgba[static_cast<size_t>(y * 640 + x) * 4] == 255; };
  // The points lie just inside and just outside the edges, close enough to tell the order of the
  // steps. Applying the offset without scaling it, 2v + 0.5, would put the quad at window x 345 ..
  // 405, so 409 would be dark and 348 lit.
  EXPECT_TRUE(lit(351, 220));
  EXPECT_TRUE(lit(409, 243));
  EXPECT_FALSE(lit(348, 230));
  EXPECT_FALSE(lit(412, 230));
  EXPECT_FALSE(lit(360, 217));
  EXPECT_FALSE(lit(360, 245));
}

TEST_F(ScriptModels, RecordedFilesDrawAsTheirScripts) {
  // The trailing CallFrame belongs to frame 4, so drawing frame 4 gives both triangles and the
  // comparison covers a call as well.
  std::unique_ptr<TVZModel> scripted = Load("src.vzmodel", Tri(0, 1, 2) + Tri(4, 5, 6) + "CallFrame(0);");
  context_.Write("same.dmx", scripted->Loader().SaveToBytes());
  TPrintedText quiet;
  TVZModel recorded("same.dmx", 0, 0, 0, 128, 128, 128, nullptr);
  EXPECT_EQ(recorded.Loader().Frames(), scripted->Loader().Frames());
  for (int32_t f : {0, 4}) {
    const std::vector<feedbackvertex_t> a = CaptureVertices([&] { scripted->DrawFrame(f); });
    const std::vector<feedbackvertex_t> b = CaptureVertices([&] { recorded.DrawFrame(f); });
    ASSERT_EQ(a.size(), b.size()) << f;
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
      // Exact equality is intended: the recorded file holds the same floats the script produced,
      // and both models are drawn through the same matrices.
      EXPECT_EQ(a[i].x, b[i].x) << f;
      EXPECT_EQ(a[i].y, b[i].y) << f;
    }
  }
  // Count 0: an empty model.
  context_.Write("empty.dmx", {1, 0, 0, 0, 0, 0, 0, 0});
  TVZModel empty("empty.dmx", 0, 0, 0, 128, 128, 128, nullptr);
  EXPECT_EQ(empty.FrameCount(), 0);
  EXPECT_TRUE(CaptureVertices([&] { empty.DrawFrame(0); }).empty());
  // A recorded file merged after a script replaces what it recorded.
  TDStringList merge;
  merge.Add("same.dmx");
  std::unique_ptr<TVZModel> replaced = Load("first.vzmodel", Tri(9, 9), &merge);
  // Frame 9 from the script is gone and the counts match the recorded file alone. A second script,
  // in contrast, adds to what is already there.
  EXPECT_EQ(replaced->Loader().Commands().size(), scripted->Loader().Commands().size());
  EXPECT_EQ(replaced->Loader().Frames(), (std::vector<int32_t>{0, 4}));
}

TEST_F(ScriptModels, DamagedRecordedFilesAreRefusedOrSkipped) {
  // Builds a file from a header and 24-byte records: the type, four floats and the frame. The
  // count is written as given and not taken from the commands, so a case can state a wrong one;
  // extra adds zero bytes at the end.
  auto dmx = [](int32_t version, int32_t count, std::vector<mdlcommand_t> commands, int32_t extra = 0) {
    std::vector<uint8_t> f;
    PutLe32(f, static_cast<uint32_t>(version));
    PutLe32(f, static_cast<uint32_t>(count));
    for (const mdlcommand_t& c : commands) {
      PutLe32(f, static_cast<uint32_t>(c.type));
      for (float p : c.params) PutFloat(f, p);
      PutLe32(f, static_cast<uint32_t>(c.frame));
    }
    f.resize(f.size() + static_cast<size_t>(extra), 0);
    return f;
  };
  const mdlcommand_t v{MDLC_GLVERTEX3F, {1, 2, 3, 0}, 0};
  std::vector<uint8_t> cut = dmx(1, 2, {v, v});
  // The whole file is 8 + 2 x 24 = 56 bytes. Without the last 17 it is 39, which leaves 31 = 24 +
  // 7 after the header.
  cut.resize(cut.size() - 17);  // 24 n + 7 bytes
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    size_t commands;
    std::vector<int32_t> frames;
  };
  // An unknown type drops only its own record, and its frame 5 doesn't enter the list. The
  // CallFrame to 10^30 is kept, but no such frame is listed, as the number doesn't fit an int32_t.
  // A count of 2^31 - 1 must be refused without multiplying it by 24 in 32 bits, which would
  // overflow.
  const Case cases[] = {
      {"whole", dmx(1, 2, {v, v}), true, 2, {0}},
      {"version 2", dmx(2, 1, {v}), false, 0, {}},
      {"count -1", dmx(1, -1, {v}), false, 0, {}},
      {"count 2^31 - 1 over 10 bytes", dmx(1, 0x7FFFFFFF, {}, 2), false, 0, {}},
      {"24 n + 7 bytes", cut, false, 0, {}},
      {"a header cut short", {1, 0, 0, 0, 0}, false, 0, {}},
      {"type 99 skipped", dmx(1, 2, {{99, {0, 0, 0, 0}, 5}, v}), true, 1, {0}},
      {"CallFrame 10^30", dmx(1, 1, {{MDLC_CALLFRAME, {1e30f, 0, 0, 0}, 2}}), true, 1, {2}},
      {"glBegin mode 1000", dmx(1, 2, {{MDLC_GLBEGIN, {1000, 0, 0, 0}, 0}, v}), true, 2, {0}},
  };
  for (const Case& c : cases) {
    TVZModelLoader loader;
    std::string reason;
    EXPECT_EQ(loader.LoadFromBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &reason), c.loads)
        << c.what;
    EXPECT_EQ(loader.Commands().size(), c.commands) << c.what;
    EXPECT_EQ(loader.Frames(), c.frames) << c.what;
    if (!c.loads) {
      EXPECT_FALSE(reason.empty()) << c.what;
    }
    // Whatever was kept replays without a GL error.
    for (int32_t f : loader.Frames()) loader.Play(f);
    // Reading the error also clears it, so one case's error can't show up in the next.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
  // The model names a refused file.
  context_.Write("bad.dmx", dmx(2, 0, {}));
  // Drops earlier output so that the search sees only this load. A refused recorded file gives a
  // warning here and the constructor still finishes, while a missing file throws.
  context_.ClearPrinted();
  TVZModel model("bad.dmx", 0, 0, 0, 128, 128, 128, nullptr);
  EXPECT_NE(context_.Printed().find("I_Warning: TVZModel.LoadFrom(): bad.dmx: version 2 is not 1\r\n"),
            std::string::npos)
      << context_.Printed();
}

TEST_F(ScriptModels, AReplayLeavesTheMatrixStacksAndBeginEndAsItFoundThem) {
  // The script is unbalanced on purpose: it leaves pushes on the projection and texture stacks,
  // pops the modelview stack five times after three pushes, selects an invalid matrix mode, pushes
  // and begins again inside glBegin, and never calls glEnd.
  std::unique_ptr<TVZModel> model = Load(
      "state.vzmodel",
      "glMatrixMode(GL_PROJECTION); glPushMatrix; glPushMatrix; glScalef(0.5, 0.5, 0.5);"
      " glMatrixMode(GL_MODELVIEW); glPushMatrix; glPushMatrix; glPushMatrix; glPopMatrix; glPopMatrix;"
      " glPopMatrix; glPopMatrix; glPopMatrix; glTranslatef(3, 0, 0); glPushMatrix; glRotatef(45, 0, 0, 1);"
      " glMatrixMode(GL_COLOR); glMatrixMode(12345); glMatrixMode(GL_TEXTURE); glPushMatrix; glPushMatrix;"
      " glScalef(2, 2, 2); glBegin(GL_TRIANGLES); glPushMatrix; glBegin(GL_LINES); glVertex3f(0, 0, 0);"
      " glVertex3f(1, 0, 0); glVertex3f(0, 1, 0);");
  struct stacks_t {
    GLint mode, modelview, projection, texture;
    std::vector<float> mv, proj, tex;
  };
  auto read = [] {
    stacks_t s;
    glGetIntegerv(GL_MATRIX_MODE, &s.mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.texture);
    s.mv.resize(16);
    s.proj.resize(16);
    s.tex.resize(16);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.mv.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.proj.data());
    glGetFloatv(GL_TEXTURE_MATRIX, s.tex.data());
    return s;
  };
  glMatrixMode(GL_MODELVIEW);
  // Moves the modelview matrix away from the identity, so a replay that merely reset it to the
  // identity would be noticed.
  glTranslatef(1, 2, 3);
  const stacks_t before = read();
  for (int32_t pass = 0; pass < 2; ++pass) {  // compiling, then from the list
    std::vector<feedbackvertex_t> drawn = CaptureVertices([&] { model->DrawFrame(0); });
    // Three vertices mean the first glBegin holds and the triangle is closed in spite of the
    // missing glEnd; as GL_LINES, the same three vertices would give a single line of two.
    EXPECT_EQ(drawn.size(), 3u) << pass;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << pass;
    const stacks_t after = read();
    EXPECT_EQ(after.mode, before.mode) << pass;
    EXPECT_EQ(after.modelview, before.modelview) << pass;
    EXPECT_EQ(after.projection, before.projection) << pass;
    EXPECT_EQ(after.texture, before.texture) << pass;
    EXPECT_EQ(after.mv, before.mv) << pass;
    EXPECT_EQ(after.proj, before.proj) << pass;
    EXPECT_EQ(after.tex, before.tex) << pass;
  }
}

TEST_F(ScriptModels, MissingFilesAndOtherExtensionsAreFatal) {
  // The file has to exist, because otherwise the case would end in the error for a missing model
  // and never reach the check of the extension.
  context_.Write("x.obj", Text("o"));
  struct Case {
    const char* merge;
    const char* error;
  };
  const Case cases[] = {
      {"absent.dmx", "TVZModel.LoadFrom(): Can not find model absent.dmx!"},
      {"x.obj", "TVZModel.LoadFrom(): Invalid model type x.obj!"},
  };
  for (const Case& c : cases) {
    TDStringList merge;
    merge.Add(c.merge);
    try {
      Load("ok.vzmodel", "glEnd;", &merge);
      // Reached only when no exception was thrown, so a load that wrongly succeeds is reported
      // instead of passing unnoticed.
      ADD_FAILURE() << c.error;
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace quarn
