// The machine runs a program three ways: every instruction through the byte
// code (as under a step hook), the translated entries in typed frames, and
// the translated entries with calls in plain frames. Every program of the
// corpus and every runnable fuzz seed of the script targets runs all three
// ways; they must print the same, end with the same error at the same
// procedure and position, and leave the same globals and stack behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "psrun/psr_host.h"
#include "scriptlang/ps_runtime.h"
#include "support/test_support.h"

namespace quarn::test {
namespace {

enum class TWay { ByteCode, TypedFrames, PlainFrames };

const char* WayName(TWay w) {
  switch (w) {
    case TWay::ByteCode: return "byte code";
    case TWay::TypedFrames: return "typed frames";
    default: return "plain frames";
  }
}

// The byte-code way counts its instructions; a run that needs more than its
// budget is stopped there, and the translated ways (which count nothing) are
// not started on a program that may not end. Damaged code gets a small one.
constexpr int64_t kStepBudget = 4'000'000;
constexpr int64_t kDamagedStepBudget = 20'000;

// How one run ended: what it printed, its error and the machine's state.
struct TRunEnd {
  bool ok = false;
  uint8_t status = 0;
  std::string output;
  uint8_t code = 0;
  std::string param;
  int32_t procNo = -1;
  int32_t pos = -1;
  std::string globals;
  std::string stack;
  bool operator==(const TRunEnd&) const = default;
};

std::ostream& operator<<(std::ostream& o, const TRunEnd& e) {
  return o << "ok " << e.ok << " status " << int(e.status) << " error " << int(e.code) << " '" << e.param
           << "' in " << e.procNo << " at " << e.pos << "\n  output: " << e.output.substr(0, 400)
           << "\n  globals: " << e.globals.substr(0, 400) << "\n  stack: " << e.stack.substr(0, 400);
}

// A value as text: integers, reals, strings and the shape of what holds them;
// of a reference only whether it is set (addresses differ from run to run).
void DumpValue(std::string& s, const uint8_t* d, const TPSTypeRec* t, int depth) {
  if (depth > 8) {
    s += "...";
    return;
  }
  char buf[64];
  switch (t->BaseType) {
    case tcU8: case tcS8: case tcU16: case tcS16: case tcU32: case tcS32: case tcInt64:
      s += std::to_string(GetValueInt64(d, t));
      break;
    case tcChar: s += "c" + std::to_string(PSLoad<uint8_t>(d)); break;
    case tcWideChar: s += "w" + std::to_string(PSLoad<uint16_t>(d)); break;
    case tcCurrency: s += "$" + std::to_string(PSLoad<int64_t>(d)); break;
    case tcSingle: case tcDouble: case tcExtended:
      std::snprintf(buf, sizeof buf, "%La", GetValueReal(d, t));
      s += buf;
      break;
    case tcString: case tcPChar: case tcWideString: case tcUnicodeString:
      s += "'" + GetValueAnsiString(d, t) + "'";
      break;
    case tcVariant:
      try {
        s += "v'" + GetValueAnsiString(d, t) + "'";
      } catch (...) {
        s += "v?";
      }
      break;
    case tcSet:
      for (int32_t i = 0; i < AsSet(t)->ByteCount; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
      }
      break;
    case tcRecord: {
      const TPSTypeRec_Record* r = AsRecord(t);
      s += "(";
      for (size_t i = 0; i < r->FieldTypes.size(); ++i) {
        if (i) s += ",";
        DumpValue(s, d + r->RealFieldOffsets[i], r->FieldTypes[i], depth + 1);
      }
      s += ")";
      break;
    }
    case tcStaticArray: {
      const TPSTypeRec_StaticArray* a = AsStaticArray(t);
      s += "[";
      for (int32_t i = 0; i < a->ElementCount; ++i) {
        if (i) s += ",";
        DumpValue(s, d + int64_t(i) * a->ElementType->RealSize, a->ElementType, depth + 1);
      }
      s += "]";
      break;
    }
    case tcArray: {
      const TPSTypeRec* e = AsArray(t)->ElementType;
      const int32_t n = DynArrayLength(d, t);
      const uint8_t* data = DynArrayData(d);
      s += "{";
      for (int32_t i = 0; i < n && data; ++i) {
        if (i) s += ",";
        DumpValue(s, data + int64_t(i) * e->RealSize, e, depth + 1);
      }
      s += "}";
      break;
    }
    case tcPointer: {
      const auto p = PSLoad<TPSPointerValue>(d);
      s += p.Target ? "p" + std::to_string(p.TargetType ? p.TargetType->BaseType : 0) : "nil";
      break;
    }
    default:
      s += "t" + std::to_string(t->BaseType);
  }
}

std::string DumpCells(const TPSStack& st) {
  std::string s;
  for (int32_t i = 0; i < st.Count(); ++i) {
    const TPSTypedCell* c = st.GetItem(i);
    DumpValue(s, c->Data(), c->FType, 0);
    s += ";";
  }
  return s;
}

struct TOut {
  std::string text;
  void Write(std::string s) { text += s; }
  void WriteLn(std::string s) { text += s + "\n"; }
};

bool Echo(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

enum class TRan { NoLoad, Overran, Compared };

// Loads the image and runs it twice (a run that paused resumes, one that
// ended starts again from the top with the globals it left); Compared when
// both runs ended within the budget.
TRan RunWay(const std::string& image, TWay way, int64_t budget, std::vector<TRunEnd>& ends) {
  TOut out;
  TPSExec exec;
  exec.StackLimit = 1 << 20;
  exec.PlainFrames = way == TWay::PlainFrames;
  RegisterNativeMethod(exec, &out, "WRITE", &TOut::Write);
  RegisterNativeMethod(exec, &out, "WRITELN", &TOut::WriteLn);
  exec.AddNativeEntry("A", Echo, nullptr, nullptr);
  if (!exec.LoadData(image)) return TRan::NoLoad;
  int64_t steps = 0;
  bool overran = false;
  if (way == TWay::ByteCode) {
    exec.OnStep = [&](TPSExec* e) {
      if (++steps > budget) {
        overran = true;
        e->Stop();
      }
    };
  }
  for (int run = 0; run < 2 && !overran; ++run) {
    steps = 0;
    TRunEnd e;
    e.ok = exec.Run();
    e.status = exec.Status;
    e.output = out.text;
    e.code = exec.ErrorCode;
    e.param = exec.ErrorParam;
    e.procNo = exec.ExceptionProcNo;
    e.pos = exec.ExceptionPos;
    e.globals = DumpCells(exec.Globals);
    e.stack = DumpCells(exec.Stack);
    ends.push_back(std::move(e));
  }
  return overran ? TRan::Overran : TRan::Compared;
}

TRan ExpectSameEveryWay(const std::string& what, const std::string& image, int64_t budget = kStepBudget) {
  std::vector<TRunEnd> byteCode;
  if (const TRan r = RunWay(image, TWay::ByteCode, budget, byteCode); r != TRan::Compared) return r;
  for (TWay way : {TWay::TypedFrames, TWay::PlainFrames}) {
    std::vector<TRunEnd> ends;
    EXPECT_EQ(RunWay(image, way, budget, ends), TRan::Compared) << what;
    EXPECT_EQ(ends.size(), byteCode.size()) << what;
    for (size_t i = 0; i < std::min(ends.size(), byteCode.size()); ++i)
      EXPECT_EQ(ends[i], byteCode[i]) << what << ", run " << i + 1 << ", " << WayName(way)
                                      << " against the byte code";
  }
  return TRan::Compared;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PSEveryWay, CorpusProgramsRunAlike) {
  const auto files = FilesIn(SourceDir() + "/tests/scriptlang/corpus");
  int32_t programs = 0;
  for (const auto& path : files) {
    if (path.extension() != ".pas") continue;
    ++programs;
    std::string image;
    std::vector<std::string> messages;
    ASSERT_TRUE(PSR_Compile(ReadAll(path), image, messages)) << path;
    // The corpus programs end: each is compared in full.
    EXPECT_EQ(ExpectSameEveryWay(path.filename().string(), image), TRan::Compared) << path;
  }
  EXPECT_GT(programs, 0);
}

// The sources the compiler is fuzzed from: those that compile (with Write
// and WriteLn) and end within the budget.
TEST(PSEveryWay, CompilerSeedsRunAlike) {
  int32_t compared = 0;
  for (const auto& path : FilesIn(SourceDir() + "/fuzz/scriptlang/seeds/fuzz_pscompile")) {
    std::string image;
    std::vector<std::string> messages;
    if (!PSR_Compile(ReadAll(path), image, messages)) continue;
    if (ExpectSameEveryWay(path.filename().string(), image) == TRan::Compared) ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The images the machine is fuzzed from, as they are and damaged: one byte
// at a time, at some sixty places spread over each image, set to zero, to
// 0xff and to one more than it was.
TEST(PSEveryWay, MachineSeedsRunAlike) {
  int32_t compared = 0;
  for (const char* target : {"fuzz_ps_run", "fuzz_ps_loaddata"}) {
    for (const auto& path : FilesIn(SourceDir() + "/fuzz/scriptlang/seeds/" + target)) {
      const std::string image = ReadAll(path);
      const std::string name = std::string(target) + "/" + path.filename().string();
      if (ExpectSameEveryWay(name, image) == TRan::Compared) ++compared;
      const size_t stride = image.size() / 60 + 1;
      for (size_t at = 0; at < image.size(); at += stride) {
        for (int change = 0; change < 3; ++change) {
          std::string damaged = image;
          const auto was = static_cast<uint8_t>(damaged[at]);
          damaged[at] = static_cast<char>(change == 0 ? 0 : change == 1 ? 0xff : was + 1);
          if (damaged == image) continue;
          ExpectSameEveryWay(name + " byte " + std::to_string(at) + " set to " +
                                 std::to_string(static_cast<uint8_t>(damaged[at])),
                             damaged, kDamagedStepBudget);
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace quarn::test
