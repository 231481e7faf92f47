// Run-time classes through a test importer: scripts compiled from source
// create native objects, call their methods, read and write their
// properties, cast them and set them to nil.
#include <gtest/gtest.h>

#include <map>

#include "ps_runtime_fixture.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_runtime.h"

namespace quarn::test {
namespace {

// The second field links each descriptor to its parent, so TThing and TOther are siblings under
// TObject. NativeClass returns these same addresses and RunWithClasses registers them with the
// importer, so both sides name a class by one descriptor.
const TPSNativeClass kObjectClass{"TObject", nullptr};
const TPSNativeClass kThingClass{"TThing", &kObjectClass};
const TPSNativeClass kOtherClass{"TOther", &kObjectClass};

// The objects the scripts of one test made.
std::vector<std::unique_ptr<TPSObject>> gArena;

// Native side of the script's TThing. TBigThing inherits NativeClass unchanged, so its objects
// also report kThingClass and pass for a TThing in scripts.
class TThing : public TPSObject {
 public:
  explicit TThing(int32_t size) : size_(size) {}
  const TPSNativeClass* NativeClass() const override { return &kThingClass; }
  // gArena owns the new object and the returned pointer is only borrowed: it stays valid while the
  // vector grows, because just the unique_ptrs move, and ends when RunWithClasses clears the
  // arena.
  static TThing* Create(int32_t size) {
    gArena.push_back(std::make_unique<TThing>(size));
    return static_cast<TThing*>(gArena.back().get());
  }
  static TThing* CreateBig(int32_t size);
  virtual int32_t Grow(int32_t by) { return size_ += by; }
  int32_t Shrink(int32_t by) { return size_ -= by; }
  // Registered under "Shrink" before the real Shrink; the -1 would show up in the output if a
  // script call reached it.
  int32_t OldShrink(int32_t) { return -1; }
  int32_t GetSize() { return size_; }
  void SetSize(int32_t v) { size_ = v; }
  // Built from the current size, so a script that has raised Size to 42 reads "thing42".
  std::string GetName() { return "thing" + std::to_string(size_); }
  // Drops the value; what matters to the tests is whether a write routine can be bound at all.
  void SetName(std::string) {}
  // Indexing the map inserts a zero for an index not written before, so reading an unset item
  // gives 0.
  int32_t GetItem(int32_t i) { return items_[i]; }
  // The new value comes before the index here, while the getter takes the index alone.
  void SetItem(int32_t v, int32_t i) { items_[i] = v; }

 protected:
  int32_t size_;
  std::map<int32_t, int32_t> items_;
};

class TBigThing : public TThing {
 public:
  using TThing::TThing;
  // The factor of 100 tells the override from the base: Grow(2) on size 1 gives 201 here and would
  // give 3 in TThing.
  int32_t Grow(int32_t by) override { return size_ += 100 * by; }
};

// Defined after TBigThing because make_unique needs the complete type. The script sees a plain
// TThing, so only virtual dispatch can reach the override.
TThing* TThing::CreateBig(int32_t size) {
  gArena.push_back(std::make_unique<TBigThing>(size));
  return static_cast<TThing*>(gArena.back().get());
}

class TOther : public TPSObject {
 public:
  const TPSNativeClass* NativeClass() const override { return &kOtherClass; }
  static TOther* Create() {
    gArena.push_back(std::make_unique<TOther>());
    return static_cast<TOther*>(gArena.back().get());
  }
};

struct TOutput {
  std::string text;
  void WriteLn(std::string s) { text += s + "\n"; }
};

// Compiles the program against the classes and runs it with the importer;
// "load: ..." when it does not load, the output and the error otherwise.
struct TClassRun {
  std::string output, error;
};

// Declares the classes twice, once for the compiler and once for the importer. The two flags
// change only the importer's side, so a program still compiles when a member is absent at run
// time, and the mismatch shows as a load error.
TClassRun RunWithClasses(const std::string& source, bool withNameWrite = true,
                         bool virtualGrow = true) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  // The declarations are made when the compiler asks for the unit "SYSTEM"; other unit names are
  // accepted without adding anything.
  c.OnUses = [](TPSPascalCompiler* comp, const std::string& unit) {
    if (unit != "SYSTEM") return true;
    comp->AddFunctionFromHeader("procedure WriteLn(s: String);");
    TPSCompileTimeClass* obj = comp->AddClass(nullptr, "TObject");
    TPSCompileTimeClass* thing = comp->AddClass(obj, "TThing");
    thing->AddMethodFromHeader("constructor Create(Size: Integer);");
    thing->AddMethodFromHeader("constructor CreateBig(Size: Integer);");
    thing->AddMethodFromHeader("function Grow(By: Integer): Integer;");
    thing->AddMethodFromHeader("function Shrink(By: Integer): Integer;");
    thing->AddProperty("Size", "Integer", paReadWrite);
    thing->AddProperty("Name", "String", paReadWrite);
    // Two types in the string, since an indexed property needs one for the element and one for the
    // index.
    thing->AddProperty("Items", "Integer Integer", paReadWrite);
    TPSCompileTimeClass* other = comp->AddClass(obj, "TOther");
    other->AddMethodFromHeader("constructor Create;");
    return true;
  };
  TClassRun r;
  std::string image;
  if (!c.Compile(source) || !c.GetOutput(image)) {
    r.error = "compile:";
    for (int32_t i = 0; i < c.GetMessageCount(); ++i) r.error += " " + c.GetMessage(i)->FullText();
    return r;
  }
  TPSRuntimeClassImporter importer;
  importer.AddClass(&kObjectClass, "TObject");
  TPSRuntimeClass* thing = importer.AddClass(&kThingClass, "TThing");
  thing->AddConstructor("Create", &TThing::Create);
  thing->AddConstructor("CreateBig", &TThing::CreateBig);
  if (virtualGrow) thing->AddVirtualMethod("Grow", &TThing::Grow);
  thing->AddMethod("Shrink", &TThing::OldShrink);
  thing->AddMethod("Shrink", &TThing::Shrink);  // the last added wins
  thing->AddPropertyHelper("Size", &TThing::GetSize, &TThing::SetSize);
  // With a null write routine the property can still be read.
  thing->AddPropertyHelper("Name", &TThing::GetName, withNameWrite ? &TThing::SetName : nullptr);
  thing->AddPropertyHelper("Items", &TThing::GetItem, &TThing::SetItem);
  importer.AddClass(&kOtherClass, "TOther")->AddConstructor("Create", &TOther::Create);
  // The output, like the importer above, is declared before the exec that gets its address, so it
  // is destroyed after it.
  TOutput out;
  TPSExec exec;
  RegisterNativeMethod(exec, &out, "WRITELN", &TOutput::WriteLn);
  AddClassImporter(exec, &importer);
  if (!exec.LoadData(image)) {
    r.error = "load: " + RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    return r;
  }
  if (!exec.Run()) r.error = RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
  // Copied even when Run failed, so a case can check what was printed before the error.
  r.output = out.text;
  // The arena is shared by all runs, so it is emptied before the next one; the result holds only
  // strings.
  gArena.clear();
  return r;
}

TEST(PSRuntimeClasses, ScriptsUseNativeObjects) {
  struct Case {
    const char* what;
    const char* body;  // statements of the main block
    const char* output;
    const char* error;
  };
  // In the first case 5 + 3 = 8 and 8 - 1 = 7, which also fixes left-to-right evaluation: Shrink
  // first would print "7 4". In the property case Size is 2 + 40 = 42, and "180" is Items[4] = 18
  // followed by the unset Items[1] = 0.
  const Case cases[] = {
      {"constructor, virtual method, the last added method",
       "t := TThing.Create(5); WriteLn(IntToStr(t.Grow(3)) + ' ' + IntToStr(t.Shrink(1)));",
       "8 7\n", ""},
      {"a virtual method calls the object's override",
       "t := TThing.CreateBig(1); WriteLn(IntToStr(t.Grow(2)));", "201\n", ""},
      {"property helpers, plain and indexed",
       "t := TThing.Create(2); t.Size := t.Size + 40; t.Items[3] := 9; t.Items[4] := t.Items[3] * 2;"
       " WriteLn(IntToStr(t.Size) + ' ' + t.Name + ' ' + IntToStr(t.Items[4]) + IntToStr(t.Items[1]));",
       "42 thing42 180\n", ""},
      {"a cast to the object's own class and to an ancestor",
       "t := TThing.Create(1); o := t; t := nil; t := TThing(o); WriteLn(IntToStr(t.Size));", "1\n",
       ""},
      {"a cast to a class the object does not descend from",
       "x := TOther.Create; o := x; t := TThing(o); WriteLn('not reached');", "",
       "Cannot cast an object"},
      {"a nil object cast stays nil", "o := nil; t := TThing(o); if t = nil then WriteLn('nil');",
       "nil\n", ""},
      {"a method on nil", "t := nil; t.Grow(1);", "", "Null Pointer Exception"},
      {"a property of nil", "t := nil; WriteLn(IntToStr(t.Size));", "", "Could not call proc"},
  };
  for (const Case& c : cases) {
    TClassRun r = RunWithClasses(
        std::string("program C; var t: TThing; o: TObject; x: TOther; begin ") + c.body + " end.");
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.output, c.output) << c.what;
  }
}

// Members are bound while the image loads, not when they are called: the failing programs are
// refused before their statements run.
TEST(PSRuntimeClasses, MissingMembersDoNotLoad) {
  // A write of a property whose helper has no write routine.
  TClassRun r = RunWithClasses("program C; var t: TThing; begin t := nil; t.Name := 'x'; end.", false);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // text after the prefix is left open.
  EXPECT_EQ(r.error.rfind("load: Cannot Import", 0), 0u) << r.error;
  // Reading it still binds.
  r = RunWithClasses("program C; var t: TThing; begin t := TThing.Create(3); WriteLn(t.Name); end.",
                     false);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "thing3\n");
  // A method the importer does not offer.
  r = RunWithClasses("program C; var t: TThing; begin t := nil; t.Grow(1); end.", true, false);
  EXPECT_EQ(r.error.rfind("load: Cannot Import", 0), 0u) << r.error;
}


// Interface methods by slot index: the interface below the result, the
// arguments below it.
class TSlots : public TPSInvokable {
 public:
  // Starts at 1 for the test's own reference. The object lives on the stack, so Release only
  // counts and never deletes.
  int32_t refs = 1;
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  TPSUnknown* QueryInterface(const TPSGuid&) override { return nullptr; }
  // Index -1 is the result, -2 the interface and -3 the argument, so 5 through slot 7 writes 35.
  // Multiplying by the slot proves that both numbers arrived.
  bool CallSlot(uint32_t slot, TPSExec&, TPSStack& st, std::string_view mode) override {
    // The length is given because the text holds a zero byte, which would otherwise end it.
    if (mode != std::string_view("\1\0", 2)) return false;
    st.WriteInt(-1, st.ReadInt(-3) * static_cast<int32_t>(slot));
    return true;
  }
};

// An interface that is not a TPSInvokable and so has no CallSlot; calling a method through it must
// fail with an error.
class TPlain : public TPSUnknown {
 public:
  void AddRef() override {}
  void Release() override {}
  TPSUnknown* QueryInterface(const TPSGuid&) override { return nullptr; }
};

// Builds the image by hand, so the stack layout and the external declaration are fixed by the test
// and not by the compiler.
TEST(PSRuntimeClasses, InterfaceCallsBySlot) {
  TSlots slots;
  TPlain plain;
  struct Case {
    TPSUnknown* intf;
    const char* error;
    int32_t want;
  };
  // The two failing calls expect 0 because the run stops before the result is assigned to global
  // 0.
  const Case cases[] = {{&slots, "", 35}, {nullptr, "Null Pointer Exception", 0},
                        {&plain, "Could not call proc", 0}};
  for (const Case& c : cases) {
    TPSImage img = StandardImage();
    img.Vars = {TPSImageVar{tS32, ""}, TPSImageVar{tIntfFoo, ""}};
    TPSImageProc main;
    // Pushes the argument, the interface and an empty result slot, in the order CallSlot reads
    // them. Local(3) is that result slot; it is copied to global 0 before the three pops remove
    // it.
    main.Code = TCodeAsm()
                    .Op(psvm::OpPush).ImmS32(5).Op(psvm::OpPush).Var(1).Op(psvm::OpPushType).U32(tS32)
                    .Op(psvm::OpCall).U32(1).Op(psvm::OpAssign).Var(0).Var(TCodeAsm::Local(3))
                    .Op(psvm::OpPop).Op(psvm::OpPop).Op(psvm::OpPop).Op(psvm::OpReturn).Done();
    img.Procs.push_back(main);
    TPSImageProc call;
    call.External = true;
    // The parts are joined with explicit lengths since they contain zero bytes. The four-byte part
    // is the slot number 7, low byte first.
    call.Decl = std::string("intf:.") + std::string("\7\0\0\0", 4) + std::string("\0\1\0", 3);
    img.Procs.push_back(call);
    img.MainProc = 0;
    TPSExec exec;
    ASSERT_TRUE(exec.LoadData(PSWriteImage(img))) << RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    // The global holds a reference of its own, taken before the pointer is stored.
    if (c.intf) c.intf->AddRef();
    PSStore(exec.GetGlobalVariable(1)->Data(), c.intf);
    exec.Run();
    EXPECT_EQ(exec.ErrorCode == erNoError ? "" : RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam),
              c.error);
    EXPECT_EQ(PSLoad<int32_t>(exec.GetGlobalVariable(0)->Data()), c.want);
  }
  // Checked after the execs are gone: the test's own reference must be left, so nothing released
  // more than was taken.
  EXPECT_GE(slots.refs, 1);
}

}  // namespace
}  // namespace quarn::test
