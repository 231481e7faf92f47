#pragma once
// Shared pieces of the script machine's tests: a byte-level image assembler
// for malformed images, a machine loaded with one type of each kind, and a
// heap value that frees itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scriptlang/ps_runtime.h"

namespace quarn::test {

// Appends the fields of an image one by one, little-endian.
class TImageAsm {
 public:
  TImageAsm& U8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  TImageAsm& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  TImageAsm& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  TImageAsm& Raw(std::string_view s) {
    bytes.append(s);
    return *this;
  }
  // A uint32 length, then the bytes.
  TImageAsm& Text(std::string_view s) { return U32(static_cast<uint32_t>(s.size())).Raw(s); }
  TImageAsm& Header(uint32_t build, uint32_t types, uint32_t procs, uint32_t vars, int32_t main) {
    return U32(0x53504649).U32(build).U32(types).U32(procs).U32(vars).S32(main).U32(0);
  }
  std::string bytes;
};

// Type numbers of the machine that TTestMachine loads.
enum TestType : int32_t {
  tU8, tS8, tU16, tS16, tU32, tS32, tSingle, tDouble, tExtended, tString, tPointer, tPChar,
  tVariant, tInt64, tChar, tWideString, tWideChar, tProcPtr, tCurrency, tClass, tDispatch,
  tUnicodeString, tBoolean, tSet9, tSet256, tSet9b, tRecStrVar, tRecInts, tRecIntsB, tArrS32,
  tArrString, tStatic3S32, tArrVariant, tRec6, tStatic3Rec6, tDateTime, tArrS32b, tIntfFoo,
  tChildClass, kTestTypeCount
};

inline constexpr TPSGuid kDispatchGuid{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr TPSGuid kFooGuid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

inline TPSImage StandardImage() {
  TPSImage img;
  auto add = [&img](uint8_t code, std::string name = std::string()) -> TPSImageType& {
    img.Types.emplace_back();
    img.Types.back().BaseType = code;
    img.Types.back().ExportName = std::move(name);
    return img.Types.back();
  };
  add(tcU8); add(tcS8); add(tcU16); add(tcS16); add(tcU32); add(tcS32); add(tcSingle);
  add(tcDouble); add(tcExtended); add(tcString); add(tcPointer); add(tcPChar); add(tcVariant);
  add(tcInt64); add(tcChar); add(tcWideString); add(tcWideChar);
  add(tcProcPtr).Text = std::string("\1\0", 2);
  add(tcCurrency);
  add(tcClass, "TOBJECT").Text = "TOBJECT";
  add(tcInterface, "IDISPATCH").Guid = kDispatchGuid;
  add(tcUnicodeString);
  add(tcU8, "BOOLEAN");
  add(tcSet).BitCount = 9;
  add(tcSet).BitCount = 256;
  add(tcSet).BitCount = 9;
  add(tcRecord).FieldTypes = {tString, tVariant};
  add(tcRecord).FieldTypes = {tS32, tS32};
  add(tcRecord).FieldTypes = {tS32, tS32};
  add(tcArray).ElementType = tS32;
  add(tcArray).ElementType = tString;
  {
    TPSImageType& t = add(tcStaticArray);
    t.ElementType = tS32;
    t.ElementCount = 3;
    t.StartIndex = 5;
  }
  add(tcArray).ElementType = tVariant;
  add(tcRecord).FieldTypes = {tU16, tS32};
  {
    TPSImageType& t = add(tcStaticArray);
    t.ElementType = tRec6;
    t.ElementCount = 3;
  }
  add(tcDouble, "TDATETIME");
  add(tcArray).ElementType = tS32;
  add(tcInterface, "IFOO").Guid = kFooGuid;
  add(tcClass, "TCHILD").Text = "TCHILD";
  return img;
}

// A machine whose loaded image has one type of each kind (TestType).
class TTestMachine {
 public:
  TTestMachine() {
    bool loaded = exec.LoadData(PSWriteImage(StandardImage()));
    EXPECT_TRUE(loaded) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  }
  TPSTypeRec* T(int32_t n) const { return exec.GetType(n); }
  // The last error as its code and text, then cleared.
  std::string TakeError() {
    std::string s = exec.ErrorCode == erNoError ? std::string()
                                                : RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    exec.ThrowError(-1, -1, erNoError, "", nullptr);
    exec.Status = esLoaded;
    return s;
  }
  TPSExec exec;
};

// A value on the heap, initialised, finalised when it goes.
class TValue {
 public:
  explicit TValue(const TPSTypeRec* t) : t_(t), p_(static_cast<uint8_t*>(NewHeapValue(t))) {}
  ~TValue() { FreeHeapValue(p_, t_); }
  TValue(const TValue&) = delete;
  TValue& operator=(const TValue&) = delete;
  uint8_t* p() const { return p_; }
  const TPSTypeRec* t() const { return t_; }

 private:
  const TPSTypeRec* t_;
  uint8_t* p_;
};

inline std::u16string W(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Assembles the byte code of one procedure. Var, Imm, Idx and VIdx append
// operands; Label and the jump forms patch offsets relative to the end of
// the instruction.
class TCodeAsm {
 public:
  TCodeAsm& Op(uint8_t op) { return U8(op); }
  TCodeAsm& U8(uint8_t v) {
    code.push_back(static_cast<char>(v));
    return *this;
  }
  TCodeAsm& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  TCodeAsm& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  TCodeAsm& Raw(std::string_view s) {
    code.append(s);
    return *this;
  }
  // Operands: a global (g < 0x40000000) or frame-relative reference.
  TCodeAsm& Var(uint32_t v) { return U8(0).U32(v); }
  TCodeAsm& Imm(uint32_t type, std::string_view bytes) { return U8(1).U32(type).Raw(bytes); }
  TCodeAsm& ImmS32(int32_t v) { return U8(1).U32(tS32).S32(v); }
  TCodeAsm& ImmStr(std::string_view s) { return U8(1).U32(tString).U32(uint32_t(s.size())).Raw(s); }
  TCodeAsm& Idx(uint32_t v, uint32_t index) { return U8(2).U32(v).U32(index); }
  TCodeAsm& VIdx(uint32_t v, uint32_t indexVar) { return U8(3).U32(v).U32(indexVar); }
  // Frame-relative references: Local(1) is the first local, Param(1) the
  // item just below the return address (the result of a function).
  static uint32_t Local(int32_t k) { return 0x60000000u + static_cast<uint32_t>(k); }
  static uint32_t Param(int32_t k) { return 0x60000000u - static_cast<uint32_t>(k); }

  // Control flow by name: a jump's offset is patched when its label is set.
  size_t Here() const { return code.size(); }
  TCodeAsm& Label(const std::string& name) {
    labels[name] = code.size();
    return *this;
  }
  // Appends a placeholder s32 whose value is label - (end of instruction);
  // `after` is the number of operand bytes that follow it in the instruction.
  TCodeAsm& To(const std::string& label, size_t after = 0) {
    fixups.push_back({code.size(), label, after});
    return S32(0);
  }
  std::string Done() const {
    std::string out = code;
    for (const Fixup& f : fixups) {
      auto it = labels.find(f.label);
      if (it == labels.end()) {
        ADD_FAILURE() << "no label " << f.label;
        continue;
      }
      int64_t rel = int64_t(it->second) - int64_t(f.at + 4 + f.after);
      for (int i = 0; i < 4; ++i) out[f.at + i] = static_cast<char>((uint32_t(rel) >> (8 * i)) & 0xFF);
    }
    return out;
  }
  std::string code;

 private:
  struct Fixup {
    size_t at;
    std::string label;
    size_t after;
  };
  std::vector<Fixup> fixups;
  std::map<std::string, size_t> labels;
};

inline std::string S32Bytes(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// Calls one imported routine from an assembled main procedure, as compiled
// scripts call it: each argument in a global set from an immediate, pushed
// from the last to the first (a var as a reference), then the result cell.
inline std::string Str(std::string_view s) {
  std::string out(4, '\0');
  uint32_t n = static_cast<uint32_t>(s.size());
  std::memcpy(out.data(), &n, 4);
  return out.append(s);
}
inline std::string Ext(long double v) {
  std::string out(10, '\0');
  std::memcpy(out.data(), &v, 10);
  return out;
}
inline std::string I32(int32_t v) { return S32Bytes(v); }

// One argument: a global of type `type`, set from an immediate of `immType`
// (no immediate when bytes is empty), passed by value or as a var.
struct Arg {
  uint32_t type;
  uint32_t immType;
  std::string bytes;
  bool var = false;
};

// Text of a cell: strings as they are, reals through the script's float
// text, everything else as a 64-bit integer.
inline std::string CellText(TPSTypedCell* c) {
  switch (c->FType->BaseType) {
    case tcString: return std::string(PSSlotAnsi(c->Data()));
    case tcSingle: case tcDouble: case tcExtended:
      return ScriptFloatToStr(GetValueReal(c->Data(), c->FType));
    case tcSet: {
      std::string s;
      for (int32_t i = 0; i < c->FType->RealSize; ++i) s += std::to_string(c->Data()[i]) + ".";
      return s;
    }
    case tcChar: return std::to_string(c->Data()[0]);
    default:
      try {
        return std::to_string(GetValueInt64(c->Data(), c->FType));
      } catch (const EPSNativeError&) {
        return "?";
      }
  }
}

struct Call {
  std::string error;    // error text, empty when none
  std::string result;   // text of the result
  std::vector<std::string> after;  // text of each argument's global afterwards
};

inline Call CallRoutine(const std::string& name, const std::vector<Arg>& args, int32_t resultType,
                        const std::function<void(TPSExec&)>& setup = {}) {
  TPSImage img = StandardImage();
  TCodeAsm m;
  for (size_t i = 0; i < args.size(); ++i) {
    img.Vars.push_back(TPSImageVar{args[i].type, ""});
    if (!args[i].bytes.empty()) m.Op(psvm::OpAssign).Var(uint32_t(i)).Imm(args[i].immType, args[i].bytes);
  }
  const uint32_t res = static_cast<uint32_t>(args.size());
  if (resultType >= 0) img.Vars.push_back(TPSImageVar{uint32_t(resultType), ""});
  for (size_t i = args.size(); i-- > 0;) {
    if (args[i].var) m.Op(psvm::OpPushReference).Var(uint32_t(i));
    else m.Op(psvm::OpPush).Var(uint32_t(i));
  }
  if (resultType >= 0) m.Op(psvm::OpPushType).U32(uint32_t(resultType));
  m.Op(psvm::OpCall).U32(1);
  if (resultType >= 0) m.Op(psvm::OpAssign).Var(res).Var(TCodeAsm::Local(int32_t(args.size()) + 1));
  for (size_t i = 0; i < args.size() + (resultType >= 0); ++i) m.Op(psvm::OpPop);
  m.Op(psvm::OpReturn);
  TPSImageProc main;
  main.Code = m.Done();
  img.Procs.push_back(main);
  TPSImageProc ext;
  ext.External = true;
  ext.Name = AsciiUpperCase(name);
  std::vector<bool> byRef;
  for (const Arg& a : args) byRef.push_back(a.var);
  ext.Decl = PSModeString(resultType >= 0, byRef);
  img.Procs.push_back(ext);
  img.MainProc = 0;
  TPSExec exec;
  if (setup) setup(exec);
  Call out;
  if (!exec.LoadData(PSWriteImage(img))) {
    out.error = "load: " + RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    return out;
  }
  if (!exec.Run()) out.error = RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  if (resultType >= 0) out.result = CellText(exec.GetGlobalVariable(int32_t(res)));
  for (size_t i = 0; i < args.size(); ++i) out.after.push_back(CellText(exec.GetGlobalVariable(int32_t(i))));
  return out;
}

}  // namespace quarn::test
