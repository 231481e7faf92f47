/*
 * Runs one compiled image through the machine in each of the three ways and checks that the
 * results agree. RunWay builds a fresh TPSExec, loads the image, runs it up to twice and records
 * each result as a TRunEnd, with DumpCells and DumpValue writing the memory as text.
 * ExpectSameEveryWay takes the byte code's ends as the reference and compares the other two ways
 * with them. The byte code has to go first, since only its step hook can stop a program that does
 * not end.
 */
#include "ps_runtime_ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "scriptlang/ps_runtime.h"

namespace quarn::test {
namespace {

const char* WayName(TWay w) {
  switch (w) {
    case TWay::ByteCode: return "byte code";
    case TWay::TypedFrames: return "typed frames";
    default: return "plain frames";
  }
}

// A value as text: integers, reals, strings and the shape of what holds them;
// of a reference only whether it is set (addresses differ from run to run).
void DumpValue(std::string& s, const uint8_t* d, const TPSTypeRec* t, int depth) {
  // Levels 0 to 8 are written out; anything nested deeper becomes dots, which bounds the
  // recursion.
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
      // Hexadecimal floating text is exact, so two results that differ only in the last bit still
      // differ here, where rounded decimals could hide it.
      std::snprintf(buf, sizeof buf, "%La", GetValueReal(d, t));
      s += buf;
      break;
    case tcString: case tcPChar: case tcWideString: case tcUnicodeString:
      s += "'" + GetValueAnsiString(d, t) + "'";
      break;
    case tcVariant:
      // The text is joined before it is appended, so a conversion that throws leaves no
      // half-written value in s.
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
      // An array without data prints as {} whatever its length says.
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

// The text is never cleared, so the end of the second run holds the output of both.
struct TOut {
  std::string text;
  void Write(std::string s) { text += s; }
  void WriteLn(std::string s) { text += s + "\n"; }
};

bool Echo(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

}  // namespace

// status and code are bytes and would print as characters without the cast. Only the printed text
// is cut at 400; the comparison uses the whole strings.
std::ostream& operator<<(std::ostream& o, const TRunEnd& e) {
  return o << "ok " << e.ok << " status " << int(e.status) << " error " << int(e.code) << " '" << e.param
           << "' in " << e.procNo << " at " << e.pos << "\n  output: " << e.output.substr(0, 400)
           << "\n  globals: " << e.globals.substr(0, 400) << "\n  stack: " << e.stack.substr(0, 400);
}

TRan RunWay(const std::string& image, TWay way, int64_t budget, int64_t stackLimit,
            std::vector<TRunEnd>& ends) {
  TOut out;
  TPSExec exec;
  if (stackLimit > 0) exec.StackLimit = stackLimit;
  // False for both other ways; what sets the byte code apart from typed frames is the hook
  // installed below.
  exec.PlainFrames = way == TWay::PlainFrames;
  RegisterNativeMethod(exec, &out, "WRITE", &TOut::Write);
  RegisterNativeMethod(exec, &out, "WRITELN", &TOut::WriteLn);
  exec.AddNativeEntry("A", Echo, nullptr, nullptr);
  if (!exec.LoadData(image)) return TRan::NoLoad;
  int64_t steps = 0;
  bool overran = false;
  if (way == TWay::ByteCode) {
    exec.OnStep = [&](TPSExec* e) {
      // With a budget of 3 the fourth step stops the machine.
      if (++steps > budget) {
        overran = true;
        e->Stop();
      }
    };
  }
  for (int run = 0; run < 2 && !overran; ++run) {
    // Each run gets the full budget. A run that overran is still added to ends, but no second one
    // follows it.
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

TRan ExpectSameEveryWay(const std::string& what, const std::string& image, int64_t budget,
                        int64_t stackLimit, std::vector<TRunEnd>* byteCodeEnds) {
  std::vector<TRunEnd> byteCode;
  // An image that does not load or does not end returns here without a test failure and with
  // byteCodeEnds untouched, so the caller has to look at the result.
  if (const TRan r = RunWay(image, TWay::ByteCode, budget, stackLimit, byteCode); r != TRan::Compared) return r;
  for (TWay way : {TWay::TypedFrames, TWay::PlainFrames}) {
    std::vector<TRunEnd> ends;
    EXPECT_EQ(RunWay(image, way, budget, stackLimit, ends), TRan::Compared) << what;
    EXPECT_EQ(ends.size(), byteCode.size()) << what;
    for (size_t i = 0; i < std::min(ends.size(), byteCode.size()); ++i)
      EXPECT_EQ(ends[i], byteCode[i]) << what << ", run " << i + 1 << ", " << WayName(way)
                                      << " against the byte code";
  }
  if (byteCodeEnds) *byteCodeEnds = std::move(byteCode);
  return TRan::Compared;
}

}  // namespace quarn::test
