// CallNative on the test's own C functions: every mapping of a script value
// to a C value, results, the refused forms, and a C function that calls a
// script procedure through its closure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ps_runtime_fixture.h"
#include "scriptlang/ps_runtime.h"

extern "C" {
// These C functions are cast to void* and handed to CallNative, which has only the described
// arguments to go by. A changed signature here must be matched by the types listed at its call,
// because the cast removes the compiler's check.
static int32_t c_add(int32_t a, int32_t b) { return a + b; }
static uint8_t c_u8(uint8_t a, int8_t b) { return static_cast<uint8_t>(a + b); }
static int16_t c_s16(uint16_t a, int16_t b) { return static_cast<int16_t>(a - b); }
static uint32_t c_u32(uint32_t a) { return a / 2; }
static int64_t c_mul64(int64_t a, int64_t b) { return a * b; }
static float c_float(float a) { return a * 2; }
static double c_double(double a, int32_t b) { return a / b; }
static long double c_ext(long double a) { return a * 3; }
// The -1 for a null pointer keeps it apart from an empty string, so the expected "0" for "" shows
// that a real pointer to a NUL arrived.
static int32_t c_len(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : -1; }
static const char* c_greet(int32_t n) { return n ? "hello" : nullptr; }
// Reads just the first two integers behind the pointer, so it serves the two-field record and the
// three-element static array alike: {4, 2} gives 42 and {1, 2, 3} gives 12.
static int32_t c_sumrec(const int32_t* r) { return r[0] * 10 + r[1]; }
// high is the last index, not the length, so the loop includes it; a high of -1 means an empty
// array and gives 0.
static int32_t c_sumopen(const int32_t* d, int32_t high) {
  int32_t s = 0;
  for (int32_t i = 0; i <= high; ++i) s += d[i];
  return s;
}
static void c_inc(int32_t* p) { ++*p; }
// Calls f twice within one native call, so the closure behind f has to stay valid and reusable
// until c_apply returns.
static int32_t c_apply(int32_t (*f)(int32_t), int32_t x) { return f(x) + f(1); }
static int32_t c_method(void* self, int32_t x) { return *static_cast<int32_t*>(self) + x; }
static char c_char(char c) { return static_cast<char>(c + 1); }
static uint16_t c_set(uint16_t bits) { return static_cast<uint16_t>(bits << 1); }
// Describes each element of an open array of constants as "kind:value ".
static const char* c_consts(const quarn::TPSConstElement* e, int32_t high) {
  // Static because the returned pointer must outlive this call. The text holds until the next
  // call, which clears it first.
  static std::string out;
  out.clear();
  for (int32_t i = 0; i <= high; ++i) {
    out += std::to_string(e[i].Kind) + ":";
    // Value holds either the value itself or an address, depending on Kind. p is the address
    // reading, and it is dereferenced just for the extended, Int64 and string kinds.
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(e[i].Value));
    switch (e[i].Kind) {
      case quarn::ckInteger: out += std::to_string(static_cast<int32_t>(e[i].Value)); break;
      // Scaling by 4 keeps quarter fractions visible in an integer without depending on float
      // formatting: 1.5 prints as 6.
      case quarn::ckExtended: out += std::to_string(static_cast<int>(*static_cast<const long double*>(p) * 4)); break;
      case quarn::ckInt64: out += std::to_string(*static_cast<const int64_t*>(p)); break;
      case quarn::ckString: out += static_cast<const char*>(p); break;
      case quarn::ckChar: out += static_cast<char>(e[i].Value); break;
      default: out += "?"; break;
    }
    out += " ";
  }
  return out.c_str();
}
// Changes every element of a var open array of constants.
static void c_change_consts(quarn::TPSConstElement* e, int32_t high) {
  // Static storage, because the caller reads the characters through the element after this
  // function has returned.
  static const char kChanged[] = "changed";
  for (int32_t i = 0; i <= high; ++i) {
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(e[i].Value));
    switch (e[i].Kind) {
      // Sign-extended to all 64 bits of Value; copying back then narrows it to the target's width,
      // so a byte target ends up as 249.
      case quarn::ckInteger: e[i].Value = static_cast<uint64_t>(static_cast<int64_t>(-7)); break;
      // Extended and Int64 elements are changed through their address and Value stays as it is,
      // while the integer, string and char cases replace Value itself.
      case quarn::ckExtended: *static_cast<long double*>(p) = 2.75L; break;
      case quarn::ckInt64: *static_cast<int64_t*>(p) = int64_t(1) << 40; break;
      case quarn::ckString: e[i].Value = reinterpret_cast<uintptr_t>(kChanged); break;
      case quarn::ckChar: e[i].Value = 'z'; break;
      default: break;
    }
  }
}
}

namespace quarn::test {
namespace {

using namespace psvm;

// A machine with the standard types and one script procedure Triple(x).
struct TFfiMachine {
  TPSExec exec;
  TFfiMachine() {
    TPSImage img = StandardImage();
    // Added first so that it is procedure 0, the number MainProc names below. It just returns,
    // since the tests call in from C++ and never run it.
    TPSImageProc main;
    main.Code = TCodeAsm().Op(OpReturn).Done();
    img.Procs.push_back(main);
    TPSImageProc triple;
    triple.Name = "TRIPLE";
    // 5 is the number of tS32 in the standard image: an integer result and one integer parameter.
    // Reordering the TestType list would break this text.
    triple.Decl = "5 @5";
    // Param(1) is the result cell and Param(2) is x. The code sets result = x, then result *= 3,
    // then divides x by 0, so a call ends in a divide error after the product is already stored.
    triple.Code = TCodeAsm()
                      .Op(OpAssign).Var(TCodeAsm::Param(1)).Var(TCodeAsm::Param(2))
                      .Op(OpCalculate).U8(ocMul).Var(TCodeAsm::Param(1)).ImmS32(3)
                      .Op(OpCalculate).U8(ocDiv).Var(TCodeAsm::Param(2)).ImmS32(0)
                      .Op(OpReturn).Done();
    img.Procs.push_back(triple);
    // The same shape without the division, so it returns normally: x = 20 gives 40.
    TPSImageProc twice;
    twice.Name = "TWICE";
    twice.Decl = "5 @5";
    twice.Code = TCodeAsm()
                     .Op(OpAssign).Var(TCodeAsm::Param(1)).Var(TCodeAsm::Param(2))
                     .Op(OpCalculate).U8(ocMul).Var(TCodeAsm::Param(1)).ImmS32(2)
                     .Op(OpReturn).Done();
    img.Procs.push_back(twice);
    img.MainProc = 0;
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(exec.LoadData(PSWriteImage(img)));
  }
  // TestType numbers work as indexes because StandardImage adds its types in the same order as the
  // enum.
  TPSTypeRec* T(int32_t n) { return exec.GetType(n); }
};

// A typed value on the heap as an argument.
struct TArgValue {
  TArgValue(TPSTypeRec* t) : v(t) {}
  TValue v;
  // The result points into v and owns nothing, so this object must live until the native call is
  // over. byRef marks a var argument.
  TPSNativeArgument Arg(bool byRef = false) const {
    return TPSNativeArgument{v.p(), v.t(), byRef};
  }
};

TEST(PSCallNative, MappingRows) {
  TFfiMachine m;
  auto s32 = [&](int32_t x) {
    auto a = std::make_unique<TArgValue>(m.T(tS32));
    PSStore(a->v.p(), x);
    return a;
  };
  // PSStore writes x by its own C++ type, so the caller has to pass exactly the width of the
  // script type, such as int8_t for tS8. A long double takes its own path because its sizeof can
  // be larger than the ten bytes of an extended value.
  auto val = [&](int32_t type, auto x) {
    auto a = std::make_unique<TArgValue>(m.T(type));
    if constexpr (std::is_same_v<decltype(x), long double>)
      PSStoreExtended(a->v.p(), x);
    else
      PSStore(a->v.p(), x);
    return a;
  };
  auto str = [&](std::string_view s) {
    auto a = std::make_unique<TArgValue>(m.T(tString));
    PSSlotSetAnsi(a->v.p(), s);
    return a;
  };
  struct Case {
    const char* what;
    void* fn;
    std::vector<std::unique_ptr<TArgValue>> args;
    int32_t resultType;
    std::string want;
  };
  std::vector<Case> cases;
  // The arguments are unique_ptrs, which an initializer list could not move from, so the fold
  // pushes them one at a time, in the order of the C parameters.
  auto add = [&](const char* what, void* fn, int32_t rt, std::string want, auto... args) {
    Case c{what, fn, {}, rt, std::move(want)};
    (c.args.push_back(std::move(args)), ...);
    cases.push_back(std::move(c));
  };
  add("two integers", reinterpret_cast<void*>(c_add), tS32, "42", s32(40), s32(2));
  add("bytes", reinterpret_cast<void*>(c_u8), tU8, "254", val(tU8, uint8_t(255)), val(tS8, int8_t(-1)));
  add("words", reinterpret_cast<void*>(c_s16), tS16, "-5", val(tU16, uint16_t(5)), val(tS16, int16_t(10)));
  add("cardinal", reinterpret_cast<void*>(c_u32), tU32, "2147483647", val(tU32, uint32_t(0xFFFFFFFF)));
  add("Int64", reinterpret_cast<void*>(c_mul64), tInt64, "1099511627776",
      val(tInt64, int64_t(1) << 20), val(tInt64, int64_t(1) << 20));
  add("single", reinterpret_cast<void*>(c_float), tSingle, "3", val(tSingle, 1.5f));
  add("double then integer", reinterpret_cast<void*>(c_double), tDouble, "2.5", val(tDouble, 5.0), s32(2));
  add("extended is long double", reinterpret_cast<void*>(c_ext), tExtended, "4.5", val(tExtended, 1.5L));
  add("a string as NUL-terminated characters", reinterpret_cast<void*>(c_len), tS32, "5", str("abcde"));
  add("an empty PChar is a pointer to a NUL", reinterpret_cast<void*>(c_len), tS32, "0", str(""));
  add("a char", reinterpret_cast<void*>(c_char), tChar, "98", val(tChar, 'a'));
  add("a small set as its bits", reinterpret_cast<void*>(c_set), tU16, "6", val(tSet9, uint16_t(3)));
  {
    auto r = std::make_unique<TArgValue>(m.T(tRecInts));
    PSStore(r->v.p(), int32_t(4));
    PSStore(r->v.p() + 4, int32_t(2));
    add("a record as the address of a copy", reinterpret_cast<void*>(c_sumrec), tS32, "42", std::move(r));
  }
  {
    auto a = std::make_unique<TArgValue>(m.T(tStatic3S32));
    // Elements are written from offset 0 of the storage, although the type's StartIndex is 5: the
    // script index base does not shift the data.
    for (int i = 0; i < 3; ++i) PSStore(a->v.p() + 4 * i, int32_t(i + 1));
    add("a static array as the address of a copy", reinterpret_cast<void*>(c_sumrec), tS32, "12", std::move(a));
  }
  for (Case& c : cases) {
    std::vector<TPSNativeArgument> args;
    // These are views into c.args, which keeps the values alive during the call.
    for (auto& a : c.args) args.push_back(a->Arg());
    // A new result cell for each case, so a value left by an earlier call cannot satisfy a later
    // one.
    TValue res(m.T(c.resultType));
    TPSNativeArgument r{res.p(), res.t(), true};
    ASSERT_TRUE(m.exec.CallNative(nullptr, c.fn, &r, args, 2)) << c.what;
    // Reals print with six decimals and are cut to the length of the expected text, so "2.500000"
    // is compared as "2.5". The range test relies on single, double and extended having adjacent
    // type codes.
    std::string got = res.t()->BaseType >= tcSingle && res.t()->BaseType <= tcExtended
                          ? std::to_string(GetValueReal(res.p(), res.t())).substr(0, c.want.size())
                          : std::to_string(GetValueInt64(res.p(), res.t()));
    // A char is compared by its code: 'a' is 97, c_char adds one, and the byte prints as 98.
    if (res.t()->BaseType == tcChar) got = std::to_string(res.p()[0]);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(PSCallNative, ReferencesResultsAndRefusals) {
  TFfiMachine m;
  // A var parameter passes the address: the C function changes the value.
  TValue n(m.T(tS32));
  PSStore(n.p(), int32_t(9));
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_inc), nullptr,
                                {TPSNativeArgument{n.p(), n.t(), true}}, 0));
  EXPECT_EQ(PSLoad<int32_t>(n.p()), 10);
  // An instance goes first.
  int32_t self = 100;
  // res and its descriptor r are shared by the integer calls below, each of which overwrites the
  // last value before it is checked.
  TValue res(m.T(tS32));
  TPSNativeArgument r{res.p(), res.t(), true};
  ASSERT_TRUE(m.exec.CallNative(&self, reinterpret_cast<void*>(c_method), &r,
                                {TPSNativeArgument{n.p(), n.t(), false}}, 3));
  // n still holds the 10 left by c_inc, so 100 + 10 gives 110.
  EXPECT_EQ(PSLoad<int32_t>(res.p()), 110);
  // An open array: the data address and the high bound.
  TValue arr(m.T(tArrS32));
  DynArraySetLength(arr.p(), arr.t(), 4);
  for (int i = 0; i < 4; ++i) PSStore(DynArrayData(arr.p()) + 4 * i, int32_t(i * 10));
  // GetType hands out the machine's own type record, the one arr.t() points to, so naming it here
  // makes the existing array count as an open array. It has to come before the call.
  m.T(tArrS32)->SetExportName("!OPENARRAYOFS32");
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_sumopen), &r,
                                {TPSNativeArgument{arr.p(), arr.t(), false}}, 1));
  // The elements are 0, 10, 20 and 30 with a high bound of 3; a length passed in its place would
  // read past the end.
  EXPECT_EQ(PSLoad<int32_t>(res.p()), 60);
  // A string result from the characters the function returns; nil is empty.
  TValue text(m.T(tString));
  TPSNativeArgument tr{text.p(), text.t(), true};
  TValue one(m.T(tS32));
  PSStore(one.p(), int32_t(1));
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_greet), &tr,
                                {TPSNativeArgument{one.p(), one.t(), false}}, 2));
  EXPECT_EQ(PSSlotAnsi(text.p()), "hello");
  PSStore(one.p(), int32_t(0));
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_greet), &tr,
                                {TPSNativeArgument{one.p(), one.t(), false}}, 2));
  // text held "hello" from the call before, so this also shows that a nil result clears the old
  // string.
  EXPECT_EQ(PSSlotAnsi(text.p()), "");
  // Refused without a call: safecall, a Variant result, a record that holds
  // a string, a var string.
  TValue var(m.T(tVariant));
  TPSNativeArgument vr{var.p(), var.t(), true};
  TValue rec(m.T(tRecStrVar));
  // No arguments are given although c_add takes two, which is harmless because the refusal comes
  // before the function is entered.
  EXPECT_FALSE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_add), &r, {}, 4));
  EXPECT_FALSE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_add), &vr, {}, 0));
  EXPECT_FALSE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_sumrec), &r,
                                 {TPSNativeArgument{rec.p(), rec.t(), false}}, 0));
  EXPECT_FALSE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_len), &r,
                                 {TPSNativeArgument{text.p(), text.t(), true}}, 0));
  // A null function address is refused in the same way, by returning false.
  EXPECT_FALSE(m.exec.CallNative(nullptr, nullptr, &r, {}, 0));
}

// A C function calls a script procedure through the closure made for its
// procedure-pointer argument; an error inside comes back once it returns.
TEST(PSCallNative, ClosuresOverScriptProcedures) {
  TFfiMachine m;
  TValue fp(m.T(tProcPtr));
  TValue x(m.T(tS32));
  TValue res(m.T(tS32));
  TPSNativeArgument r{res.p(), res.t(), true};
  PSStore(x.p(), int32_t(20));
  // The first field is the script procedure's number and the rest stay zero or null, since there
  // is no native instance or code to call.
  PSStore(fp.p(), TPSProcPtrValue{static_cast<uint32_t>(m.exec.FindProc("TWICE")), 0, nullptr, nullptr});
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_apply), &r,
                                {TPSNativeArgument{fp.p(), fp.t(), false},
                                 TPSNativeArgument{x.p(), x.t(), false}}, 0));
  EXPECT_EQ(PSLoad<int32_t>(res.p()), 42);  // Twice(20) + Twice(1)
  PSStore(fp.p(), TPSProcPtrValue{static_cast<uint32_t>(m.exec.FindProc("TRIPLE")), 0, nullptr, nullptr});
  // The first call f(20) already fails in the script, but c_apply is C code that an exception
  // should not unwind through. The error is therefore held back and thrown by CallNative after
  // c_apply has returned.
  try {
    m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_apply), &r,
                      {TPSNativeArgument{fp.p(), fp.t(), false}, TPSNativeArgument{x.p(), x.t(), false}},
                      0);
    ADD_FAILURE() << "no exception";
  } catch (const EPSException& e) {
    EXPECT_STREQ(e.what(), "divide by Zero");
  }
}

// A native method {instance, code} that native code stored in a procedure
// pointer variable, called by the script with the pointer type's declaration
// (a result and one value parameter) over the stack.
TEST(PSCallNative, NativeMethodsInProcedurePointers) {
  struct Case {
    const char* what;
    std::string code;
    bool ok;
    uint8_t error;
    int32_t result;
  };
  // Global variable numbers used in the byte code. They must follow the order in which the loop
  // below adds the variables.
  const uint32_t ptr = 0, res = 1, arg = 2, rec = 3;
  // The caller pushes the argument first and the result reference last, then pops both after the
  // call. The second case leaves out the argument, so the declaration asks for more cells than
  // there are. The third pushes a record that holds a string in its place.
  const Case cases[] = {
      {"called with instance, argument and result",
       TCodeAsm().Op(OpPush).Var(arg).Op(OpPushReference).Var(res).Op(OpCallPointer).Var(ptr)
           .Op(OpPop).Op(OpPop).Op(OpReturn).Done(),
       true, erNoError, 42},
      {"too few cells above the frame",
       TCodeAsm().Op(OpPushReference).Var(res).Op(OpCallPointer).Var(ptr).Op(OpReturn).Done(),
       false, erOutOfStackRange, 0},
      {"an argument without a C form is refused",
       TCodeAsm().Op(OpPush).Var(rec).Op(OpPushReference).Var(res).Op(OpCallPointer).Var(ptr)
           .Op(OpPop).Op(OpPop).Op(OpReturn).Done(),
       false, erCouldNotCallProc, 0},
  };
  for (const Case& c : cases) {
    TPSImage img = StandardImage();
    TPSImageProc main;
    main.Code = c.code;
    img.Procs.push_back(main);
    img.MainProc = 0;
    // One variable per number above: ptr, res, arg, rec.
    for (int32_t t : {tProcPtr, tS32, tS32, tRecStrVar}) {
      img.Vars.emplace_back();
      img.Vars.back().TypeNo = static_cast<uint32_t>(t);
    }
    // A new machine per case, so an error or a stored result does not carry over into the next
    // one.
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(PSWriteImage(img))) << c.what;
    int32_t self = 37;
    TPSProcPtrValue pp{};
    // self must outlive Run, since the pointer variable keeps just its address. c_method adds the
    // argument to it: 37 + 5 = 42.
    pp.Instance = &self;
    pp.Code = reinterpret_cast<void*>(&c_method);
    // Stored between LoadData, which creates the globals, and Run, which reads them.
    PSStore(exec.GetGlobalVariable(ptr)->Data(), pp);
    PSStore<int32_t>(exec.GetGlobalVariable(arg)->Data(), 5);
    EXPECT_EQ(exec.Run(), c.ok) << c.what;
    EXPECT_EQ(exec.ErrorCode, c.error) << c.what;
    // The failing cases expect 0, the result variable's starting value, so the method must not
    // have written to it.
    EXPECT_EQ(PSLoad<int32_t>(exec.GetGlobalVariable(res)->Data()), c.result) << c.what;
  }
}

// An open array of constants: one tagged element per value, a nil element,
// and for a var argument the changed values copied back by their types.
TEST(PSCallNative, OpenArraysOfConstants) {
  TFfiMachine m;
  // This type is built by hand and owned by the test, not by the machine. It is declared before
  // arr so that it is destroyed after it, because arr's destructor still needs the type to free
  // the value.
  TPSTypeRec_Array consts;
  consts.ElementType = m.T(tPointer);
  consts.SetExportName("!OPENARRAYOFCONST");
  // The size is computed once the element type is set and before arr is allocated with this type.
  ASSERT_TRUE(consts.ComputeSize());
  TValue i32(m.T(tS32)), u8(m.T(tU8)), dbl(m.T(tDouble)), i64(m.T(tInt64)), str(m.T(tString)),
      ch(m.T(tChar)), none(m.T(tSet9));
  PSStore(i32.p(), int32_t(-12));
  PSStore(u8.p(), uint8_t(200));
  PSStore(dbl.p(), 1.5);
  PSStore(i64.p(), int64_t(-5000000000));
  PSSlotSetAnsi(str.p(), "abc");
  PSStore(ch.p(), 'q');
  // The null entry becomes the nil element. The last one is a set, a type without a constant kind
  // of its own in this test.
  const TValue* values[] = {&i32, &u8, &dbl, &i64, &str, &ch, nullptr, &none};
  TValue arr(&consts);
  DynArraySetLength(arr.p(), arr.t(), 8);
  for (int i = 0; i < 8; ++i) {
    // Starts zeroed, so a null entry keeps both its target and its type empty.
    TPSPointerValue pv{};
    if (values[i]) {
      pv.Target = values[i]->p();
      // The elements refer to the TValues above and do not copy them, which is how changes made by
      // the C function can reach those variables later. The cast is needed because TValue hands
      // out its type as const.
      pv.TargetType = const_cast<TPSTypeRec*>(values[i]->t());
    }
    PSStore(DynArrayData(arr.p()) + static_cast<size_t>(i) * consts.ElementType->RealSize, pv);
  }
  TValue text(m.T(tString));
  TPSNativeArgument tr{text.p(), text.t(), true};
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_consts), &tr,
                                {TPSNativeArgument{arr.p(), arr.t(), false}}, 0));
  // The byte and the integer both arrive as kind 0, the double arrives as an extended (1.5 * 4 =
  // 6), the nil element has kind 5, and the set is sent as integer 0.
  EXPECT_EQ(PSSlotAnsi(text.p()), "0:-12 0:200 3:6 16:-5000000000 11:abc 2:q 5:? 0:0 ");
  // By value nothing comes back; by reference the changes do.
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_change_consts), nullptr,
                                {TPSNativeArgument{arr.p(), arr.t(), false}}, 0));
  // c_change_consts did write -7 into its element, but for a value argument that stays in the
  // temporary elements.
  EXPECT_EQ(PSLoad<int32_t>(i32.p()), -12);
  ASSERT_TRUE(m.exec.CallNative(nullptr, reinterpret_cast<void*>(c_change_consts), nullptr,
                                {TPSNativeArgument{arr.p(), arr.t(), true}}, 0));
  EXPECT_EQ(PSLoad<int32_t>(i32.p()), -7);
  // The 64-bit -7 is cut to the variable's own size, one byte, giving 249.
  EXPECT_EQ(PSLoad<uint8_t>(u8.p()), uint8_t(-7));
  // 2.75 has an exact binary form, so narrowing from long double to double loses nothing and
  // equality is a fair test.
  EXPECT_EQ(PSLoad<double>(dbl.p()), 2.75);
  EXPECT_EQ(PSLoad<int64_t>(i64.p()), int64_t(1) << 40);
  EXPECT_EQ(PSSlotAnsi(str.p()), "changed");
  EXPECT_EQ(PSLoad<char>(ch.p()), 'z');
}

}  // namespace
}  // namespace quarn::test
