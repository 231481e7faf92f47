// Model libraries: the draw procedure's look-up order, the libraries of one
// model tried in order, the placement around the call, libraries that do
// not load, and the loads and unloads each model makes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "mdl_fixture.h"
#include "opengl/mdl_dllmodel.h"
#include "platform/sys_ffi.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

using namespace test;

// One call that reached a library. Tests compare whole vectors of these with exact equality,
// floats included, so they use fractions, scales and offsets that binary floats hold exactly, such
// as 0.25 and 2.
struct call_t {
  std::string who;
  int32_t frame1, frame2;
  float fraction;
  float scale, offset;  // of the model-view matrix at the call
  bool operator==(const call_t&) const = default;
};

// The list outlives a single test, because the libraries log through a plain function pointer that
// carries no state. SetUp therefore clears it, and so do tests that check more than one draw.
std::vector<call_t>& Calls() {
  static std::vector<call_t> calls;
  return calls;
}

void LogCall(const char* who, int32_t frame1, int32_t frame2, float fraction) {
  // OpenGL stores the matrix by columns, so m[0] is the x scale and m[12] the x translation.
  // Reading it during the call shows what placement the library draws under.
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  Calls().push_back({who, frame1, frame2, fraction, m[0], m[12]});
}

// A stand-in of the script integration's loader: only when switched on,
// only from the folder DLL on disk, each load counted by upper-cased name.
struct testloader_t {
  bool allowed = true;
  std::string folder;
  std::map<std::string, int32_t> references;
  std::map<std::string, void*> handles;
  std::vector<std::string> log;
};
// The hooks are plain functions and reach the current fixture's state through this pointer. It is
// set in SetUp and null again after TearDown, so a hook may run only between the two.
testloader_t* loader = nullptr;

void* TestLoadDll(const std::string& name) {
  // Logged before the switch is looked at, so a refused attempt also leaves its "load" entry.
  loader->log.push_back("load " + name);
  if (!loader->allowed) return nullptr;
  const std::string key = UpperCaseAscii(name);
  // The count is raised here even before the library is open. The first request sees 0 and goes on
  // to open the file; a second sees 1 and gets the stored handle.
  if (loader->references[key]++ > 0) return loader->handles[key];
  void* h = Sys_LoadLibrary(loader->folder + "/DLL/" + name);
  if (h == nullptr) {
    // Takes back the count raised above, otherwise the next request would be answered with a
    // handle that was never stored.
    loader->references[key] = 0;
    return nullptr;
  }
  loader->handles[key] = h;
  using setlog_t = void (*)(void (*)(const char*, int32_t, int32_t, float));
  // SetLog is optional. It is handed over only when the file is really opened, since later
  // requests share the same loaded library.
  if (auto set = reinterpret_cast<setlog_t>(Sys_LibrarySymbol(h, "SetLog"))) set(&LogCall);
  return h;
}

void TestUnLoadDll(const std::string& name) {
  loader->log.push_back("unload " + name);
  const std::string key = UpperCaseAscii(name);
  // An unload without a matching load is logged but changes nothing, so the count can not go below
  // 0.
  if (loader->references[key] <= 0) return;
  if (--loader->references[key] == 0) {
    Sys_FreeLibrary(loader->handles[key]);
    // Forgetting the handle keeps TearDown from freeing the same library a second time.
    loader->handles.erase(key);
  }
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string t = s.str();
  return std::vector<uint8_t>(t.begin(), t.end());
}

class ModelLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.folder = ".";  // the fixture works in a fresh current folder
    loader = &state_;
    P_Scripts.MDL_PAKLoadDll = &TestLoadDll;
    P_Scripts.MDL_PAKUnLoadDll = &TestUnLoadDll;
    context_.Write("DLL/first.dll", FileBytes(MDL_TESTMODEL1));
    context_.Write("DLL/second.dll", FileBytes(MDL_TESTMODEL2));
    context_.Write("DLL/nodraw.dll", FileBytes(MDL_TESTMODEL3));
    context_.Write("DLL/text.dll", {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'});
    context_.Write("first.dll", FileBytes(MDL_TESTMODEL1));  // in the game data, not in DLL
    Calls().clear();
    ResetMatrices();
  }
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  void TearDown() override {
    // Frees what a model failed to unload, so that one failing test does not leave its library
    // loaded for the next.
    for (auto& [key, h] : state_.handles) Sys_FreeLibrary(h);
    loader = nullptr;
  }
  // Sets what the library's draw procedure returns from now on. The library must already be
  // loaded, as its handle is looked up by upper-cased name. A failed assertion leaves only this
  // helper, not the test that called it.
  void Answer(const std::string& name, uint8_t a) {
    auto set = reinterpret_cast<void (*)(uint8_t)>(Sys_LibrarySymbol(state_.handles[UpperCaseAscii(name)], "SetAnswer"));
    ASSERT_NE(set, nullptr);
    set(a);
  }
  // Offsets of 64 and scales of 256 count in units of 128, giving 0.5 and 2; the calls therefore
  // log scale 2 and offset 0.5 x 2 = 1. The merge list dies when this returns, so the model can
  // use it only while it is being constructed.
  std::unique_ptr<TDLLModel> Load(const std::string& name, const std::string& proc,
                                  const std::vector<std::string>& merge = {}) {
    TDStringList list;
    for (const std::string& m : merge) list.Add(m);
    return std::make_unique<TDLLModel>(name, proc, 64, 64, 64, 256, 256, 256, &list);
  }
  TModelContext context_;
  testloader_t state_;
};

TEST_F(ModelLibraries, TheDrawProcedureIsLookedUpInOrder) {
  struct Case {
    const char* library;
    const char* proc;
    const char* called;
  };
  const Case cases[] = {
      {"first.dll", "", "first:draw"},
      {"first.dll", "GoDraw", "first:_GoDraw"},  // exported only with "_" in front
      {"first.dll", "_GoDraw", "first:_GoDraw"},
      {"first.dll", "Missing", "first:draw"},
      {"second.dll", "Paint", "second:Paint"},
  };
  for (const Case& c : cases) {
    Calls().clear();
    std::unique_ptr<TDLLModel> model = Load(c.library, c.proc);
    ASSERT_EQ(model->NumProcs(), 1) << c.library << " " << c.proc;
    model->Draw(1, 2, 0.25f);
    // Inside the placement: scale 2, then the offset 0.5 scaled with it.
    EXPECT_EQ(Calls(), (std::vector<call_t>{{c.called, 1, 2, 0.25f, 2.0f, 1.0f}})) << c.proc;
  }
}

TEST_F(ModelLibraries, TheLibrariesOfAModelAreTriedInOrder) {
  std::unique_ptr<TDLLModel> model = Load("first.dll", "", {"second.dll"});
  ASSERT_EQ(model->NumProcs(), 2);
  Answer("first.dll", 0);
  // A single frame reaches the library as both frames with fraction 0. Since first.dll answers 0,
  // second.dll is asked as well, under the same matrix.
  model->DrawFrame(4);
  EXPECT_EQ(Calls(), (std::vector<call_t>{{"first:draw", 4, 4, 0.0f, 2.0f, 1.0f}, {"second:draw", 4, 4, 0.0f, 2.0f, 1.0f}}));
  Calls().clear();
  // An answer of 1 ends the search, so second.dll must not appear in the log.
  Answer("first.dll", 1);
  model->Draw(0, 1, 0.5f);
  EXPECT_EQ(Calls(), (std::vector<call_t>{{"first:draw", 0, 1, 0.5f, 2.0f, 1.0f}}));
  // Nothing answers: nothing is drawn, nothing said, and the matrix is back.
  Answer("first.dll", 0);
  Answer("second.dll", 0);
  // Another matrix mode is chosen beforehand so that the check below proves the draw itself leaves
  // GL_MODELVIEW selected. A depth of 1 means that each push was popped.
  glMatrixMode(GL_PROJECTION);
  model->DrawFrame(0);
  GLint mode, depth;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(depth, 1);
}

TEST_F(ModelLibraries, LibrariesThatDoNotLoadWarnAndDrawNothing) {
  struct Case {
    const char* library;
    bool allowed;
    std::vector<std::string> log;  // the loader's calls, up to the model's end
  };
  const Case cases[] = {
      {"missing.dll", true, {"load missing.dll"}},
      {"text.dll", true, {"load text.dll"}},
      {"nodraw.dll", true, {"load nodraw.dll", "unload nodraw.dll"}},
      // Without the user's switch nothing loads, also not the copy in the
      // game data.
      {"first.dll", false, {"load first.dll"}},
      {"first.dll", true, {"load first.dll", "unload first.dll"}},
  };
  for (const Case& c : cases) {
    state_.allowed = c.allowed;
    state_.log.clear();
    context_.ClearPrinted();
    {
      // The model dies at the end of this block, so the log compared below also holds its unload.
      std::unique_ptr<TDLLModel> model = Load(c.library, "");
      model->Draw(0, 0, 0);
    }
    // Two log entries alone do not mean success: nodraw.dll is loaded and unloaded too, yet has
    // nothing to call and must warn.
    const bool loads = c.log.size() == 2 && c.library == std::string("first.dll");
    const std::string warning = FormatText("I_Warning: TDLLModel.LoadFrom(): Can not load model %s\r\n", c.library);
    EXPECT_EQ(context_.Printed().find(warning) != std::string::npos, !loads) << c.library << context_.Printed();
    EXPECT_EQ(state_.log, c.log) << c.library;
    EXPECT_EQ(Calls().size(), loads ? 1u : 0u) << c.library;
    Calls().clear();
  }
  // No hooks: a warning, and nothing else.
  P_Scripts.MDL_PAKLoadDll = DefaultServices<p_scriptservices_t>().MDL_PAKLoadDll;
  state_.log.clear();
  context_.ClearPrinted();
  Load("first.dll", "")->Draw(0, 0, 0);
  EXPECT_NE(context_.Printed().find("Can not load model first.dll"), std::string::npos);
  EXPECT_TRUE(state_.log.empty());
}

TEST_F(ModelLibraries, TwoModelsShareOneLibraryUntilBothAreFreed) {
  std::unique_ptr<TDLLModel> a = Load("first.dll", "");
  // The other spelling meets the same upper-cased key, so the count goes to 2 without a second
  // opening, while each model still finds its own procedure.
  std::unique_ptr<TDLLModel> b = Load("FIRST.DLL", "GoDraw");
  EXPECT_EQ(state_.references["FIRST.DLL"], 2);
  a.reset();
  EXPECT_EQ(state_.references["FIRST.DLL"], 1);
  // With one reference left the library must still be loaded, or this call would jump into freed
  // code.
  b->Draw(3, 3, 0);
  EXPECT_EQ(Calls(), (std::vector<call_t>{{"first:_GoDraw", 3, 3, 0.0f, 2.0f, 1.0f}}));
  b.reset();
  EXPECT_EQ(state_.references["FIRST.DLL"], 0);
  EXPECT_TRUE(state_.handles.empty());
}

}  // namespace
}  // namespace quarn
