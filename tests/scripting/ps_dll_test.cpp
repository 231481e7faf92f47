/*
 * Follows an external declaration of a script to a call into a shared library. The compiler packs
 * the declaration into an import text, loading the compiled container parses that text and
 * normally loads the library, and running the script calls the routine. Tests that run scripts
 * compile a source into a container string, load it into an executor and compare the text it
 * printed. Loaded libraries stand in one table with a count of holds, shared by executors and
 * direct callers, so the tests read the count as holds are taken and released. Words on the
 * command line decide which libraries may load at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_argv.h"
#include "base/w_pak.h"
#include "platform/sys_dll.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_import.h"
#include "scripting/ps_main.h"
#include "scriptlang/ps_utils.h"
#include "support/pak_builder.h"
#include "support/test_support.h"
#include "support/printed_text.h"

namespace quarn {
namespace {

// n bytes of a literal that may hold zero bytes.
std::string B(const char* bytes, size_t n) { return std::string(bytes, n); }

// There is one text for the whole program, so a test clears it just before the step whose output
// it compares. Otherwise earlier lines, such as the load line of a library, would be part of the
// comparison.
std::string& Printed() { return test::TPrintedText::Text(); }

// Binary mode keeps the library's bytes as they are on disk. A file that does not open gives an
// empty string and no error.
std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The game started with the given words after the program name, in a fresh
// folder whose DLL folder holds the test library as libpstest.so.
class NativeLibrariesTest : public ::testing::Test {
 protected:
  // The command line is set before PS_Init, so the switch is in place for whatever reads it from
  // then on. Compile and FirstMessage use ps_scriptmanager and are called after this.
  void Start(const std::vector<std::string>& args, bool copyLibrary = true) {
    if (copyLibrary) folder_.WriteFile("DLL/libpstest.so", ReadWhole(QUARN_PS_TESTLIB));
    std::vector<std::string> argv{"glquarn"};
    argv.insert(argv.end(), args.begin(), args.end());
    M_InitArgv(argv);
    PS_Init();
    // Tells TearDown that there is a script system to shut down. A test that pairs PS_Init and
    // PS_ShutDown itself leaves this false and so avoids a second shutdown.
    started_ = true;
  }
  test::TPrintedText printed_;
  void TearDown() override {
    if (started_) PS_ShutDown();
    PAK_ShutDown();
    // Back to the bare program name, so that a switch given in one test does not let libraries
    // load in the next.
    M_InitArgv({"glquarn"});
  }
  // The result is checked with EXPECT, so a test goes on after a surprise and the source and first
  // message are printed. With expectOk false a failed compile is the wanted outcome, and its
  // messages can then be read through FirstMessage.
  static std::string Compile(const std::string& source, bool expectOk = true) {
    std::string container;
    const bool ok = ps_scriptmanager->Compiler().CompileScript(source, container);
    EXPECT_EQ(ok, expectOk) << source << "\n" << FirstMessage();
    return container;
  }
  static std::string FirstMessage() {
    TZethCompiler& c = ps_scriptmanager->Compiler();
    return c.GetMessageCount() > 0 ? c.GetMessage(0)->MessageText() : std::string();
  }
  // The canonical form has links resolved, so it can be compared with the path in the load line
  // and given to Sys_LibraryIsLoaded. std::filesystem::canonical throws when the file does not
  // exist, so the library must have been copied first.
  std::string LibraryPath() const {
    return std::filesystem::canonical(folder_.Path() + "/DLL/libpstest.so").string();
  }

  test::TTempFolder folder_;
  bool started_ = false;
};

// The lines differ in calling convention: cdecl, stdcall, pascal and none at all. The routines
// behind them are all plain C functions, and each must still give its right result.
const char* const kDeclarations =
    "function Add(a, b: Integer): Integer; external 't_add@libpstest.so cdecl';\n"
    "function Mul64(a, b: Int64): Int64; external 't_mul64@libpstest.so cdecl';\n"
    "function Half(v: Double): Double; external 't_half@libpstest.so';\n"
    "function Scale(v, by: Single): Single; external 't_scale@libpstest.so stdcall';\n"
    "function Len(text: PChar): Integer; external 't_length@libpstest.so pascal';\n"
    "function DoubleVars(var i: Integer; var d: Double): Integer; external "
    "'t_double_vars@libpstest.so cdecl';\n"
    "procedure SetErrno(e: Integer); external 't_set_errno@libpstest.so cdecl';\n";

// The values are chosen so that a wrong size or kind shows. 3000000000 * 3 = 9000000000 does not
// fit in 32 bits, 5 / 2 = 2.5 needs a real result, and 1.5 * 3 = 4.5 goes through Single.
// DoubleVars returns the old 21 and leaves 42 and 2.5 in the script's own variables, which works
// only if var parameters reach the library as addresses.
TEST_F(NativeLibrariesTest, RoutinesOfTheLibraryInTheDllFolderAreCalledForEachKindOfValue) {
  Start({"-scriptdlls"});
  const std::string container = Compile(std::string(kDeclarations) +
      "var i: Integer; d: Double; old: Integer;\n"
      "begin\n"
      "  Writeln(IntToStr(Add(40, 2)));\n"
      "  Writeln(IntToStr(Mul64(3000000000, 3)));\n"
      "  Writeln(FloatToStr(Half(5)));\n"
      "  Writeln(FloatToStr(Scale(1.5, 3)));\n"
      "  Writeln(IntToStr(Len('four')) + ' ' + IntToStr(Len('')));\n"
      "  i := 21; d := 1.25; old := DoubleVars(i, d);\n"
      "  Writeln(IntToStr(old) + ' ' + IntToStr(i) + ' ' + FloatToStr(d));\n"
      "  SetErrno(34);\n"
      "end.");
  // Being local to the test body, the executor is destroyed before TearDown shuts the script
  // system down.
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container)) << Printed();
  // The load line names the file's full path.
  EXPECT_NE(Printed().find("PS_PAKLoadDll(): Loaded native library \"" + LibraryPath() + "\""),
            std::string::npos)
      << Printed();
  // Drops the load line, so that the comparison after Run holds only what the script wrote.
  Printed().clear();
  ASSERT_TRUE(exec.Run()) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  EXPECT_EQ(Printed(), "42\r\n9000000000\r\n2.500000000000\r\n4.500000000000\r\n4 0\r\n"
                       "21 42 2.500000000000\r\n");
  // The errno the last routine left.
  EXPECT_EQ(PS_GetDllLastError(&exec), 34);
  // Seven routines are imported from the library, yet the count is 1: an executor holds a library
  // once, however many routines it takes from it.
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
  // Clear gives up the executor's hold, which was the only one, and also forgets the errno kept
  // for it.
  exec.Clear();
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 0);
  EXPECT_EQ(PS_GetDllLastError(&exec), 0);
}

TEST_F(NativeLibrariesTest, TheNativesUnloadDllAndDllGetLastErrorServeScripts) {
  Start({"-scriptdlls"});
  // The game's units do not declare the two natives; a compiler that does
  // reaches them.
  TZethCompiler& c = ps_scriptmanager->Compiler();
  // A copy of the handler is captured by value. The lambda replaces OnUses, so looking the handler
  // up again from inside would reach the lambda itself.
  auto uses = c.OnUses;
  c.OnUses = [uses](TPSPascalCompiler* comp, const std::string& unit) {
    // The former handler runs first, because it sets up the unit, and its refusal is passed on
    // unchanged.
    if (!uses(comp, unit)) return false;
    // The two headers go into SYSTEM, which the script below gets without a uses clause.
    if (AsciiUpperCase(unit) == "SYSTEM") {
      comp->AddFunctionFromHeader("procedure UnloadDll(const LibraryName: String);");
      comp->AddFunctionFromHeader("function DllGetLastError: Integer;");
    }
    return true;
  };
  const std::string container = Compile(
      "procedure SetErrno(e: Integer); external 't_set_errno@libpstest.so cdecl';\n"
      "function Add(a, b: Integer): Integer; external 't_add@libpstest.so cdecl';\n"
      "begin\n"
      "  SetErrno(5);\n"
      "  Writeln(IntToStr(DllGetLastError));\n"
      "  UnloadDll('libpstest.so');\n"
      "  Writeln(IntToStr(Add(1, 2)));\n"
      "end.");
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container)) << Printed();
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
  Printed().clear();
  ASSERT_TRUE(exec.Run()) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  // After UnloadDll the next call loaded the library again.
  EXPECT_EQ(Printed().substr(0, 3), "5\r\n");
  // The load line lies between the two results and holds a path that changes from run to run. So
  // only the ends are compared exactly: three characters each, a digit, CR and LF.
  EXPECT_NE(Printed().find("Loaded native library"), std::string::npos) << Printed();
  EXPECT_EQ(Printed().substr(Printed().size() - 3), "3\r\n");
  // UnloadDll took the count to 0, and the call of Add brought it back to 1.
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
}

// Follows the count through the life of two executors: 2 after both loads, 1 when the first is
// cleared, 0 after the explicit unload, 1 when the second runs again and 0 at the end.
TEST_F(NativeLibrariesTest, TwoExecutorsShareOneLibraryUntilBothAreCleared) {
  Start({"-scriptdlls"});
  const std::string container = Compile(
      "function Add(a, b: Integer): Integer; external 't_add@libpstest.so cdecl';\n"
      "begin Writeln(IntToStr(Add(2, 3))); end.");
  TZethExec a, b;
  ASSERT_TRUE(a.LoadData(container));
  ASSERT_TRUE(b.LoadData(container));
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 2);
  // The library was loaded once.
  const std::string line = "Loaded native library";
  const size_t first = Printed().find(line);
  ASSERT_NE(first, std::string::npos);
  // Searching on from just behind the first match shows that there is no second load line: the
  // second executor only raised the count.
  EXPECT_EQ(Printed().find(line, first + 1), std::string::npos);
  a.Clear();
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
  Printed().clear();
  EXPECT_TRUE(b.Run());
  EXPECT_EQ(Printed(), "5\r\n");
  // UnloadScriptDll releases this executor's hold; its next call loads again.
  PS_UnloadScriptDll(&b, "libpstest.so");
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 0);
  // The count alone would not show that the system let go of the file, so the loader is asked as
  // well.
  EXPECT_FALSE(Sys_LibraryIsLoaded(LibraryPath()));
  Printed().clear();
  // The container is not loaded again here. The routine's binding outlives the unload, and the
  // call itself brings the library back.
  EXPECT_TRUE(b.Run());
  EXPECT_NE(Printed().find(line), std::string::npos);
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
  b.Clear();
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 0);
}

// With delayload, LoadData succeeds without the library and the failure moves to the call. The
// script therefore prints its first line, stops at Gone with erCouldNotCallProc and never reaches
// the second Writeln.
TEST_F(NativeLibrariesTest, ADelayLoadedRoutineOfAMissingLibraryFailsOnlyWhenCalled) {
  Start({"-scriptdlls"});
  const std::string container = Compile(
      "procedure Gone; external 'gone@libmissing.so cdecl delayload';\n"
      "var stage: Integer;\n"
      "begin stage := 1; Writeln('before'); Gone; Writeln('after'); end.");
  TZethExec exec;
  ASSERT_TRUE(exec.LoadData(container)) << Printed();
  Printed().clear();
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.ErrorCode, erCouldNotCallProc);
  EXPECT_EQ(Printed().substr(0, 8), "before\r\n");
  EXPECT_EQ(Printed().find("after\r\n"), std::string::npos);
  EXPECT_NE(Printed().find("libmissing.so"), std::string::npos);
  // Without delay load the same library stops the script from loading.
  const std::string eager = Compile(
      "procedure Gone; external 'gone@libmissing.so cdecl';\nbegin end.");
  // The executor whose run has just failed is used again; LoadData works on it without a Clear in
  // between.
  EXPECT_FALSE(exec.LoadData(eager));
  // A routine the library lacks fails the same way.
  const std::string noRoutine = Compile(
      "procedure Gone; external 'no_such_routine@libpstest.so cdecl';\nbegin end.");
  EXPECT_FALSE(exec.LoadData(noRoutine));
  // The library itself is there and only the routine is missing, so this checks that the failed
  // load leaves no hold behind.
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 0);
}

// Does not use Start, because each case needs its own command line, folder and pak. The whole
// system is brought up and taken down once per round, which keeps the words of one case out of the
// next.
TEST_F(NativeLibrariesTest, LibrariesLoadOnlyWithTheSwitchFromTheDllFolderOrByListedNames) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* library;  // as the script names it
    bool loads;
    const char* warning;  // part of the warning of a refused import
  };
  // The rules behind the rows: without the switch nothing loads. With it, a plain name is looked
  // up in the DLL folder without regard to case. A system library must also be listed after the
  // switch. A name with a slash or backslash is refused even when that very name is listed, and a
  // copy inside a pak does not count as a file of the folder.
  const Case cases[] = {
      {"no switch", {}, "libpstest.so", false, "-scriptdlls"},
      {"the DLL folder", {"-scriptdlls"}, "libpstest.so", true, ""},
      {"the DLL folder, other case", {"-scriptdlls"}, "LIBPSTEST.SO", true, ""},
      {"a listed system library", {"-scriptdlls", "libm.so.6"}, "libm.so.6", true, ""},
      {"a system library not listed", {"-scriptdlls"}, "libm.so.6", false,
       "not named after -scriptdlls"},
      {"a folder part", {"-scriptdlls", "libm.so.6"}, "DLL/libpstest.so", false, "folder part"},
      {"a Windows folder part", {"-scriptdlls"}, "DLL\\libpstest.so", false, "folder part"},
      {"only in a pak", {"-scriptdlls"}, "libpak.so", false, "not named after -scriptdlls"},
      {"listing does not reach a folder", {"-scriptdlls", "/usr/lib/libm.so.6"},
       "/usr/lib/libm.so.6", false, "folder part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempFolder folder;
    folder.WriteFile("DLL/libpstest.so", ReadWhole(QUARN_PS_TESTLIB));
    // A library that exists as a pak entry of the DLL folder only.
    folder.WriteFile("data.pak", test::PackOfEntries({{"DLL\\libpak.so", ReadWhole(QUARN_PS_TESTLIB)}}));
    std::vector<std::string> argv{"glquarn"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    M_InitArgv(argv);
    PAK_InitFileSystem();
    ASSERT_TRUE(PAK_AddFile("data.pak"));
    Printed().clear();
    // Set before PS_Init in each round, so that the warnings checked below land in the shared
    // text.
    OutputHook = [](const std::string& text) { Printed() += text; };
    PS_Init();
    // Picks a routine the library really has: cos from the system's maths library, t_half from the
    // test library. For the argument 0 they give 1 and 0, so the output also tells which library
    // answered.
    const bool system = std::string(c.library).find("libm") != std::string::npos;
    const std::string routine = system ? "cos" : "t_half";
    // Compiling succeeds in every case, refused names included, since the compiler only records
    // the name. The decision falls in LoadData.
    const std::string container =
        Compile("function F(v: Double): Double; external '" + routine + "@" + c.library +
                " cdecl';\nbegin Writeln(FloatToStr(F(0))); end.");
    {
      // The inner block destroys the executor before the count is read. With the executor still
      // alive, a case that loads would show 1 and not 0.
      TZethExec exec;
      EXPECT_EQ(exec.LoadData(container), c.loads) << Printed();
      if (c.loads) {
        Printed().clear();
        EXPECT_TRUE(exec.Run());
        EXPECT_EQ(Printed(), system ? "1.000000000000\r\n" : "0.000000000000\r\n");
      } else {
        EXPECT_NE(Printed().find(c.warning), std::string::npos) << Printed();
        // The warning must repeat the name just as the script spelled it, whatever its case or
        // folder part.
        EXPECT_NE(Printed().find(c.library), std::string::npos) << Printed();
      }
    }
    EXPECT_EQ(PS_PAKDllCount(c.library), 0);
    PS_ShutDown();
    PAK_ShutDown();
  }
}

// Uses the table directly, without an executor. Here every successful load adds a hold, even for a
// library already loaded, and every unload takes one away: 1, 2, 1, 0. Loads and unloads must
// therefore pair up, though the spelling of the name may differ between them.
TEST_F(NativeLibrariesTest, TheRendererSharesTheTableAndItsCounts) {
  Start({"-scriptdlls"});
  void* h = PS_PAKLoadDll("libpstest.so");
  ASSERT_NE(h, nullptr);
  // Another spelling of the same file is the same library.
  EXPECT_EQ(PS_PAKLoadDll("LIBPSTEST.SO"), h);
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 2);
  PS_PAKUnLoadDll("libpstest.so");
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 1);
  // One hold is left, so the library must still be in the process; it goes only with the last one.
  EXPECT_TRUE(Sys_LibraryIsLoaded(LibraryPath()));
  PS_PAKUnLoadDll("LIBPSTEST.SO");
  EXPECT_EQ(PS_PAKDllCount("libpstest.so"), 0);
  EXPECT_FALSE(Sys_LibraryIsLoaded(LibraryPath()));
  // A name the table does not know changes nothing.
  Printed().clear();
  PS_PAKUnLoadDll("libunknown.so");
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(PS_PAKLoadDll("libnothere.so"), nullptr);
}

// The text after "dll:" is the library, a zero byte, the routine, a zero byte, and then single
// bytes: convention, delay load, altered search path, has a result, and one per parameter that is
// 1 for var. Foo has a result, a value parameter and a var parameter, so each text ends in 1 0 1.
// With "stdcall delayload" the six bytes are 3 1 0 1 0 1.
TEST_F(NativeLibrariesTest, DeclarationsBecomeImportTexts) {
  Start({"-scriptdlls"});
  // A string of length one that holds a zero byte. Written inside a literal, the zero would end
  // the text when it is turned into a std::string.
  const std::string nul(1, '\0');
  struct Case {
    const char* external;
    std::string import;  // what follows "dll:"; empty: refused
    const char* error;
  };
  const Case cases[] = {
      {"F@lib.so", "lib.so" + nul + "F" + nul + B("\0\0\0\1\0\1", 6), ""},
      {"F@lib.so stdcall delayload", "lib.so" + nul + "F" + nul + B("\3\1\0\1\0\1", 6), ""},
      {"F@lib.so Pascal LoadWithAlteredSearchPath", "lib.so" + nul + "F" + nul + B("\1\0\1\1\0\1", 6),
       ""},
      {"F@lib.so DELAYLOAD", "lib.so" + nul + "F" + nul + B("\0\1\0\1\0\1", 6), ""},
      {"F@\"my lib.so\" cdecl", "my lib.so" + nul + "F" + nul + B("\2\0\0\1\0\1", 6), ""},
      {"a@b@lib.so", "lib.so" + nul + "a@b" + nul + B("\0\0\0\1\0\1", 6), ""},
      {"F", "", "Invalid External"},
      {"F@lib.so fastcall", "", "Invalid Calling Convention"},
      {"F@lib.so cdecl fast", "", "Invalid External"},
      {"F@lib.so cdecl stdcall", "", "Invalid External"},
      {"F@\"my lib.so", "", "Invalid External"},
      {"F@", "", "Invalid External"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.external);
    const bool ok = !c.import.empty();
    const std::string container = Compile(
        std::string("function Foo(a: Integer; var b: String): Integer; external '") + c.external +
            "';\nbegin end.",
        ok);
    if (!ok) {
      EXPECT_NE(FirstMessage().find(c.error), std::string::npos) << FirstMessage();
      if (std::string(c.error) == "Invalid External") {
        // Makes sure that the general error was given and not one that also speaks of the calling
        // convention.
        EXPECT_EQ(FirstMessage().find("Calling"), std::string::npos);
      }
      continue;
    }
    // The image's external procedure holds the import text, and loading it
    // (delay-loaded, so that nothing is looked for) keeps it.
    psdllimport_t imp;
    std::string error;
    TZethExec exec;
    // The result is left unchecked on purpose of the two outcomes: lib.so does not exist here, so
    // only the delay-loaded rows load, and the others are handled below through the empty
    // procedure list.
    exec.LoadData(container);
    bool found = false;
    for (int32_t i = 0; i < exec.GetProcedureCount(); ++i) {
      auto* p = exec.GetProcedure(i);
      if (!p || !p->IsExternal()) continue;
      auto* e = static_cast<TPSExternalProcRec*>(p);
      // rfind with position 0 can match only at the start, so this is a prefix test that skips
      // other kinds of external procedures.
      if (e->Decl.rfind("dll:", 0) != 0) continue;
      found = true;
      EXPECT_EQ(e->Decl, "dll:" + c.import);
      EXPECT_TRUE(PS_ParseDllImport(e->Decl, imp, error)) << error;
    }
    if (!exec.GetProcedureCount()) {
      // A library that does not load leaves the executor empty; read the
      // container's image instead.
      EXPECT_NE(container.find("dll:" + c.import), std::string::npos);
      found = true;
    }
    EXPECT_TRUE(found);
  }
}

// Needs no fixture: PS_ParseDllImport works on the text alone and looks for no library.
TEST(NativeLibraryImports, BadImportTextsAreRefused) {
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    const char* error;
  };
  // Both names must end in a zero byte, and at least four bytes must follow, up to the one for the
  // result. Three are too few. An empty library name passes here, because only the form is judged;
  // it fails later, when the library is wanted.
  const Case cases[] = {
      {"well formed", "dll:l" + nul + "r" + nul + B("\2\1\0\1\0\1", 6), true, ""},
      {"no result byte", "dll:l" + nul + "r" + nul + B("\2\1\0", 3), false, "missing"},
      {"no zero bytes", "dll:library routine", false, "library name"},
      {"one zero byte", "dll:library" + nul + "routine", false, "routine name"},
      {"convention 9", "dll:l" + nul + "r" + nul + B("\x09\0\0\0", 4), false, "convention 9"},
      {"empty library", "dll:" + nul + "r" + nul + B("\2\0\0\0", 4), true, ""},
  };
  for (const Case& c : cases) {
    psdllimport_t imp;
    std::string error;
    EXPECT_EQ(PS_ParseDllImport(c.text, imp, error), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
  psdllimport_t imp;
  std::string error;
  ASSERT_TRUE(PS_ParseDllImport(cases[0].text, imp, error));
  EXPECT_EQ(imp.library, "l");
  EXPECT_EQ(imp.routine, "r");
  EXPECT_EQ(imp.convention, 2);
  EXPECT_TRUE(imp.delayLoad);
  EXPECT_FALSE(imp.alteredSearchPath);
  EXPECT_TRUE(imp.hasResult);
  // The two bytes after the result byte, 0 and 1, become one flag per parameter.
  EXPECT_EQ(imp.byRef, (std::vector<bool>{false, true}));
}

// Hands import texts straight to the prepare and call steps, without compiling, and so reaches
// texts the compiler would not produce.
TEST_F(NativeLibrariesTest, BadImportsAndShortStacksFailWithoutACall) {
  Start({"-scriptdlls"});
  const std::string nul(1, '\0');
  TZethExec exec;
  struct Case {
    const char* what;
    std::string decl;
    bool prepares;
  };
  // The two rows with an empty library differ in the delay byte alone. With 1 the prepare step
  // succeeds and the call fails; with 0 the prepare step fails already.
  const Case cases[] = {
      {"convention 9", "dll:libpstest.so" + nul + "t_add" + nul + B("\x09\0\0\1\0\0", 6), false},
      {"no zero bytes", "dll:libpstest.so t_add", false},
      {"empty library, delay-loaded", "dll:" + nul + "t_add" + nul + B("\2\1\0\1\0\0", 6), true},
      {"empty library", "dll:" + nul + "t_add" + nul + B("\2\0\0\1\0\0", 6), false},
  };
  for (const Case& c : cases) {
    TPSExternalProcRec proc;
    proc.Decl = c.decl;
    Printed().clear();
    EXPECT_EQ(PS_PrepareDllImport(&exec, &proc, nullptr), c.prepares) << c.what;
    if (c.prepares) {
      TPSStack stack;
      EXPECT_FALSE(PS_CallDllProc(&exec, &proc, nullptr, &stack)) << c.what;
    }
    // The text is not cleared between preparing and calling, so one check covers a warning from
    // either step.
    EXPECT_NE(Printed().find("I_Warning"), std::string::npos) << c.what << Printed();
  }
  // More parameter bytes than cells on the stack: no call is made.
  TPSExternalProcRec proc;
  // This import is well formed and its library exists, so preparing succeeds. It asks for two
  // parameters and a result, while the stack handed over is empty.
  proc.Decl = "dll:libpstest.so" + nul + "t_add" + nul + std::string("\2\0\0\1\0\0", 6);
  ASSERT_TRUE(PS_PrepareDllImport(&exec, &proc, nullptr));
  TPSStack stack;
  EXPECT_FALSE(PS_CallDllProc(&exec, &proc, nullptr, &stack));
  exec.Clear();
}

}  // namespace
}  // namespace quarn
