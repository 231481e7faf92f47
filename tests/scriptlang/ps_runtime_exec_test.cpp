/*
 * Drives the script machine's run-time support directly, mostly without running any script code.
 * Images are built in memory and loaded, then status, handler frames, stack and position are set
 * by hand, one call is made, and the fields it left behind are checked. Errors are followed from
 * the raise through the handler frames to the except or finally block that takes them, or to a
 * paused machine. The remaining tests cover status changes, the binding of imports, the release of
 * resources and object handles. Within a test the steps build on each other, so their order
 * matters.
 */
#include "scriptlang/ps_runtime.h"

#include <gtest/gtest.h>

#include "scriptlang/ps_runtime_fixture.h"

namespace quarn {

using namespace test;

// The parameter counts for some codes only. An import name is cut at its line break, so "abc\ndef"
// shows as abc; a procedure name is added in brackets when there is one; a custom error is its
// parameter alone; and a division by zero ignores the text it is given. Numbers without a text of
// their own, such as 25 and 255, give "Unknown error".
TEST(PSExec, ErrorTexts) {
  struct Case { uint8_t code; const char* param; const char* text; };
  const Case cases[] = {
      {erNoError, "", "No Error"},
      {erCannotImport, "abc\ndef", "Cannot Import abc"},
      {erCannotImport, "FOO", "Cannot Import FOO"},
      {erInvalidType, "", "Invalid Type"},
      {erInternalError, "", "Internal error"},
      {erInvalidHeader, "", "Invalid Header"},
      {erInvalidOpcode, "", "Invalid Opcode"},
      {erInvalidOpcodeParameter, "", "Invalid Opcode Parameter"},
      {erNoMainProc, "", "no Main Proc"},
      {erOutOfGlobalVarsRange, "", "Out of Global Vars range"},
      {erOutOfProcRange, "", "Out of Proc Range"},
      {erOutOfRange, "", "Out Of Range"},
      {erOutOfStackRange, "", "Out Of Stack Range"},
      {erTypeMismatch, "", "Type Mismatch"},
      {erUnexpectedEof, "", "Unexpected End Of File"},
      {erVersionError, "", "Version error"},
      {erDivideByZero, "Division by zero", "divide by Zero"},
      {erMathError, "", "Math error"},
      {erCouldNotCallProc, "", "Could not call proc"},
      {erCouldNotCallProc, "X", "Could not call proc (X)"},
      {erOutofRecordRange, "", "Out of Record Fields Range"},
      {erOutOfMemory, "", "Out Of Memory"},
      {erException, "Type Mismatch", "Exception: Type Mismatch"},
      {erNullPointerException, "", "Null Pointer Exception"},
      {erNullVariantError, "", "Null variant error"},
      {erInterfaceNotSupported, "", "Interface not supported"},
      {erCustomError, "my own text", "my own text"},
      {25, "x", "Unknown error"},
      {255, "", "Unknown error"},
  };
  // The cast to int makes gtest print the code as a number; a uint8_t would be printed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(RuntimeErrorToText(c.code, c.param), c.text) << int(c.code);
}

// Holds a loaded machine with two procedures and helpers to set up handler frames and stack
// values. The tests raise errors themselves and look at where the machine would go on, so the
// procedures' bytes only need to be long enough for the offsets used.
class PSUnwind : public ::testing::Test {
 protected:
  PSUnwind() {
    TPSImage img = StandardImage();
    TPSImageProc p;
    p.Name = "P";
    p.Decl = "-1";
    p.Code = std::string(20, '\xFF');
    img.Procs = {p, p};
    // EXPECT, because gtest's ASSERT macros cannot be used in a constructor. The procedures are
    // fetched only after the load, which creates them.
    EXPECT_TRUE(exec.LoadData(PSWriteImage(img)));
    proc0 = static_cast<TPSInternalProcRec*>(exec.GetProcedure(0));
    proc1 = static_cast<TPSInternalProcRec*>(exec.GetProcedure(1));
    // Set by hand, since nothing is run; without it the tests could not tell an error that was
    // caught from one that paused the machine.
    exec.Status = esRunning;
  }
  // Puts a handler frame on top of the others; the last one added is the first an error meets. An
  // offset of -1 means the frame has no such block, and -2 for the except block means it has
  // already been entered. The count is how many stack values are kept when the frame takes an
  // error. The machine owns the frame, so the returned pointer is good only until the frame is
  // dropped.
  TPSExceptionHandler* Frame(TPSInternalProcRec* proc, int32_t base, uint32_t count,
                             int32_t fin, int32_t exc, int32_t fin2) {
    auto f = std::make_unique<TPSExceptionHandler>();
    f->CurrProc = proc;
    f->BasePtr = base;
    f->StackSize = count;
    f->FinallyOffset = fin;
    f->ExceptOffset = exc;
    f->Finally2Offset = fin2;
    exec.ExceptionHandlers.push_back(std::move(f));
    return exec.ExceptionHandlers.back().get();
  }
  // The values only have to be there to be counted and cut off again.
  void Push(int n) {
    for (int i = 0; i < n; ++i) exec.Stack.PushType(exec.GetType(tString));
  }
  TPSExec exec;
  TPSInternalProcRec* proc0;
  TPSInternalProcRec* proc1;
};

// One frame meets four errors in a row and uses up one block for each of the first three: offsets
// 3, 7 and 11, then nothing is left.
TEST_F(PSUnwind, FinallyThenExceptThenSecondFinally) {
  TPSExceptionHandler* f = Frame(proc1, 4, 2, 3, 7, 11);
  Push(5);
  // The error starts in proc0 while the frame belongs to proc1, so the checks can tell the
  // procedure that failed from the one that goes on.
  exec.CurrentProc = proc0;
  exec.Position = 9;
  exec.RaiseCodeParam(erCustomError, "boom");
  // The finally block runs first, in the frame's procedure, with the stack cut back.
  EXPECT_EQ(exec.Status, esRunning);
  EXPECT_EQ(exec.CurrentProc, proc1);
  EXPECT_EQ(exec.CodeLength, 20u);
  EXPECT_EQ(exec.Position, 3u);
  EXPECT_EQ(exec.FrameBase, 4);
  EXPECT_EQ(exec.Stack.Count(), 2);
  EXPECT_EQ(exec.ErrorCode, erCustomError);
  // The recorded place stays where the error was raised, procedure 0 at position 9, although the
  // machine now stands at position 3 of procedure 1.
  EXPECT_EQ(exec.ExceptionProcNo, 0);
  EXPECT_EQ(exec.ExceptionPos, 9);
  // A block is marked as used when it is entered, so an error inside it goes on to the next one
  // and does not start it again.
  EXPECT_EQ(f->FinallyOffset, -1);
  // A second error now goes to the except block, which takes the error over.
  exec.RaiseCodeParam(erDivideByZero, "again");
  EXPECT_EQ(exec.Position, 7u);
  EXPECT_EQ(f->ExceptOffset, -2);
  EXPECT_EQ(f->ExceptionData, erDivideByZero);
  EXPECT_EQ(f->ExceptionParam, "again");
  // Entering the except block clears the code but keeps the parameter, and the frame holds a copy
  // of both.
  EXPECT_EQ(exec.ErrorCode, erNoError);
  EXPECT_EQ(exec.ErrorParam, "again");
  // Then the second finally block.
  exec.RaiseCode(erMathError);
  EXPECT_EQ(exec.Position, 11u);
  EXPECT_EQ(f->Finally2Offset, -1);
  // A frame with nothing left is dropped and the error reaches the caller.
  exec.RaiseCode(erTypeMismatch);
  EXPECT_TRUE(exec.ExceptionHandlers.empty());
  EXPECT_EQ(exec.Status, esPaused);
  EXPECT_EQ(exec.ErrorCode, erTypeMismatch);
}

// The frames keep 0, 1 and 2 stack values from the outermost inwards, so the count left on the
// stack tells which of them took the error.
TEST_F(PSUnwind, UsedFramesAreSkippedAndMarkersStopTheWalk) {
  Frame(proc0, -1, 0, -1, 5, -1);                   // outer frame with an except block
  Frame(nullptr, 2, 1, -1, -1, -1);                 // native code entered here
  Frame(proc1, 3, 2, -1, -2, -1);                   // except block already running
  Push(4);
  // Leaves one value, the marker's count, and one frame: the marker itself is removed too, so the
  // next error can reach the outer frame.
  exec.RaiseCode(erOutOfRange);
  // The used frame is dropped; the marker pauses the machine for the native caller.
  EXPECT_EQ(exec.ExceptionHandlers.size(), 1u);
  EXPECT_EQ(exec.Status, esPaused);
  EXPECT_EQ(exec.FrameBase, -1);
  EXPECT_EQ(exec.Stack.Count(), 1);
  EXPECT_EQ(exec.ErrorCode, erOutOfRange);
  // The next error is taken by the outer frame's except block.
  exec.Status = esRunning;
  exec.RaiseCode(erOutOfRange);
  EXPECT_EQ(exec.Position, 5u);
  EXPECT_EQ(exec.Stack.Count(), 0);
  EXPECT_EQ(exec.ErrorCode, erNoError);
}

TEST_F(PSUnwind, CodeZeroOnlyRecordsAndOnErrorSeesEachRaise) {
  Frame(proc0, -1, 0, 1, -1, -1);
  std::vector<std::string> seen;
  exec.OnError = [&seen](TPSExec*, uint8_t code, const std::string& param, int32_t pos,
                         int32_t procNo, const std::exception_ptr&) {
    seen.push_back(std::to_string(code) + ":" + param + "@" + std::to_string(pos) + "/" +
                   std::to_string(procNo));
  };
  exec.ExceptionObject = std::make_exception_ptr(std::runtime_error("old"));
  // Code zero stores the place and the parameter and replaces the old exception object, here with
  // none. The frame stays and its finally block is not entered.
  exec.ThrowError(3, 4, erNoError, "kept", nullptr);
  EXPECT_EQ(exec.ExceptionHandlers.size(), 1u);
  EXPECT_EQ(exec.ExceptionProcNo, 3);
  EXPECT_EQ(exec.ErrorParam, "kept");
  EXPECT_EQ(exec.ExceptionObject, nullptr);
  exec.CurrentProc = proc1;
  exec.Position = 6;
  exec.RaiseCodeParam(erCustomError, "x");
  // Only one entry, so the call with code zero was not reported. The position is 6, where the
  // error was raised, and not the 1 of the finally block.
  EXPECT_EQ(seen, (std::vector<std::string>{"24:x@6/1"}));
  // An error without any frame in an empty machine leaves it empty.
  TPSExec empty;
  empty.RaiseCode(erInternalError);
  // Compare the loaded machine, which an uncaught error leaves paused.
  EXPECT_EQ(empty.Status, esEmpty);
  EXPECT_EQ(empty.ErrorCode, erInternalError);
}

// A C++ exception is turned into an error code and a text by its type, and the object is kept
// beside them. Something that is not a std::exception, such as the thrown 42, has no text and
// gives an empty parameter. An EPSException already carries its own error and place: its text is
// taken over, no object is kept and OnError is not called.
TEST_F(PSUnwind, NativeExceptionsBecomeRunTimeErrors) {
  struct Case {
    std::exception_ptr e;
    uint8_t code;
    const char* param;
    bool kept;
  };
  const Case cases[] = {
      {std::make_exception_ptr(EPSDivByZero("Division by zero")), erDivideByZero, "Division by zero", true},
      {std::make_exception_ptr(EPSMathError("Invalid operation")), erMathError, "Invalid operation", true},
      {std::make_exception_ptr(std::runtime_error("odd")), erException, "odd", true},
      {std::make_exception_ptr(std::bad_alloc()), erException, "Out of memory", true},
      {std::make_exception_ptr(42), erException, "", true},
      {std::make_exception_ptr(EPSException("inner", &exec, 1, 9)), erCustomError, "inner", false},
  };
  int calls = 0;
  exec.OnError = [&calls](TPSExec*, uint8_t, const std::string&, int32_t, int32_t,
                          const std::exception_ptr&) { ++calls; };
  for (const Case& c : cases) {
    // The counter runs on through all cases, so the difference is what belongs to this one.
    int before = calls;
    exec.RaiseNativeException(c.e);
    EXPECT_EQ(exec.ErrorCode, c.code) << c.param;
    EXPECT_EQ(exec.ErrorParam, c.param);
    EXPECT_EQ(exec.ExceptionObject != nullptr, c.kept) << c.param;
    EXPECT_EQ(calls - before, c.kept ? 1 : 0) << c.param;
  }
  // Procedure 1 and position 9 are the ones given to the EPSException, so that case has to stay
  // last in the table.
  EXPECT_EQ(exec.ExceptionProcNo, 1);
  EXPECT_EQ(exec.ExceptionPos, 9);
}

TEST(PSExec, StatusChanges) {
  TTestMachine m;
  TPSExec& e = m.exec;
  TPSTypedCell* g = e.GetGlobalVariable(0);
  ASSERT_EQ(g, nullptr);  // the standard image has no globals
  TPSImage img = StandardImage();
  img.Vars = {{tString, ""}, {tS32, ""}};
  ASSERT_TRUE(e.LoadData(PSWriteImage(img)));
  e.Globals.WriteAnsiString(0, "value");
  e.Globals.WriteInt(1, 5);
  e.Stack.PushType(e.GetType(tS32));
  struct Case { uint8_t from; void (TPSExec::*call)(); uint8_t to; };
  // Each entry forces a status, makes one call and names the status expected after it. Pause acts
  // only on a running machine, and Stop leaves an empty one empty.
  const Case cases[] = {
      {esRunning, &TPSExec::ResetGlobals, esRunning}, {esPaused, &TPSExec::ResetGlobals, esPaused},
      {esLoaded, &TPSExec::Pause, esLoaded}, {esRunning, &TPSExec::Pause, esPaused},
      {esPaused, &TPSExec::Pause, esPaused}, {esEmpty, &TPSExec::Stop, esEmpty},
      {esRunning, &TPSExec::Stop, esLoaded},
  };
  for (const Case& c : cases) {
    e.Status = c.from;
    (e.*c.call)();
    EXPECT_EQ(e.Status, c.to);
  }
  // Reset outside esLoaded changed nothing.
  EXPECT_EQ(e.Globals.ReadAnsiString(0), "value");
  // The value pushed above is still there even after Stop on a running machine, which changed only
  // the status; the paused case that follows does empty the stack.
  EXPECT_EQ(e.Stack.Count(), 1);
  e.Status = esPaused;
  e.Stop();  // a paused machine stops with its stacks emptied
  EXPECT_EQ(e.Status, esLoaded);
  EXPECT_EQ(e.Stack.Count(), 0);
  e.Stack.PushType(e.GetType(tS32));
  // The status is now esLoaded, so this time the reset takes effect: globals go back to empty and
  // zero, and the stack is emptied again.
  e.ResetGlobals();
  EXPECT_EQ(e.Globals.ReadAnsiString(0), "");
  EXPECT_EQ(e.Globals.ReadInt(1), 0);
  EXPECT_EQ(e.Stack.Count(), 0);
  e.Clear();
  EXPECT_EQ(e.Status, esEmpty);
  EXPECT_EQ(e.GetGlobalVariableCount(), 0);
}

namespace {
// The import test compares only the addresses of these two.
bool HandlerA(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }
bool HandlerB(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return false; }
// The special import handlers are plain functions and cannot capture anything, so they reach the
// test's list through this pointer. It must be set before an import is offered to them, and is of
// no use once that test has ended.
std::vector<std::string>* g_offers;
// Declines unless it was registered with a tag, so with a null tag it records the offer and the
// import stays unresolved.
bool SpecialAny(TPSExec*, TPSExternalProcRec* p, void* tag) {
  g_offers->push_back("any:" + p->Decl);
  return tag != nullptr;
}
// Accepts the import and fills in the procedure pointer itself, as the resolver's caller expects
// to find it set.
bool SpecialClass(TPSExec*, TPSExternalProcRec* p, void*) {
  g_offers->push_back("class:" + p->Decl);
  p->ProcPtr = HandlerB;
  return true;
}
}  // namespace

TEST(PSExec, ImportsBindToTheLastEntryOfTheirName) {
  TPSExec e;
  // Names are stored in capitals, so "same" and "SAME" are one name, and the later entry wins with
  // its handler and its first extra value. A name of 300 characters is cut to 255.
  e.AddNativeEntry("same", HandlerA, nullptr, nullptr);
  e.AddNativeEntry("SAME", HandlerB, &e, nullptr);
  TPSNativeEntry* cut = e.AddNativeEntry(std::string(300, 'a'), HandlerA, nullptr, nullptr);
  EXPECT_EQ(cut->Name, std::string(255, 'A'));
  TPSExternalProcRec p;
  ASSERT_TRUE(e.ResolveImport("SAME", &p));
  EXPECT_EQ(p.ProcPtr, &HandlerB);
  EXPECT_EQ(p.Ext1, &e);
  EXPECT_FALSE(e.ResolveImport("OTHER", &p));

  std::vector<std::string> offers;
  g_offers = &offers;
  // The part before the colon picks the handler, and the one registered under the empty name gets
  // what no other prefix claims: here "plain", which has no colon, and "dll:lib".
  e.AddSpecialImport("", SpecialAny, nullptr);
  e.AddSpecialImport("class", SpecialClass, nullptr);
  TPSExternalProcRec noColon;
  noColon.Decl = "plain";
  EXPECT_FALSE(e.ResolveImport("", &noColon));
  TPSExternalProcRec cls;
  cls.Decl = "class:TX|M";
  EXPECT_TRUE(e.ResolveImport("", &cls));
  EXPECT_EQ(cls.ProcPtr, &HandlerB);
  TPSExternalProcRec dll;
  dll.Decl = "dll:lib";
  EXPECT_FALSE(e.ResolveImport("", &dll));
  EXPECT_EQ(offers, (std::vector<std::string>{"any:plain", "class:class:TX|M", "any:dll:lib"}));
  EXPECT_EQ(e.FindSpecialImportTag(SpecialClass), nullptr);
}

TEST(PSExec, ResourcesAreReleasedLastFirstOnClear) {
  // Static, because the release function must convert to a plain function pointer and so cannot
  // capture a local. It is cleared first in case the test runs more than once in a process.
  static std::vector<int> released;
  released.clear();
  TPSExec e;
  int a = 1, b = 2, c = 3;
  auto release = [](TPSExec*, void* d) { released.push_back(*static_cast<int*>(d)); };
  e.AddResource(release, &a);
  e.AddResource(release, &b);
  e.AddResource(release, &c);
  // Taken off the list without being released, which is why 2 is missing from the values below.
  e.DeleteResource(&b);
  EXPECT_EQ(e.FindResourceData(release), &c);
  // The machine is declared before a, b and c and so is destroyed after them; clearing it here
  // makes the releases happen while they still exist.
  e.Clear();
  EXPECT_EQ(released, (std::vector<int>{3, 1}));
  EXPECT_TRUE(e.Resources.empty());
}

// A handle stays the same while its object is registered, and null maps to handle 0. After the
// release the old number must give null even when its slot holds another object.
TEST(PSExec, ObjectHandlesOfReleasedObjectsResolveToNil) {
  TPSExec e;
  int a = 0, b = 0;
  uint32_t ha = e.ObjectToHandle(&a);
  EXPECT_NE(ha, 0u);
  EXPECT_EQ(e.ObjectToHandle(&a), ha);
  EXPECT_EQ(e.ObjectToHandle(nullptr), 0u);
  e.ReleaseObject(&a);
  EXPECT_EQ(e.HandleToObject(ha), nullptr);
  uint32_t hb = e.ObjectToHandle(&b);  // the slot is used again with a new generation
  EXPECT_NE(hb, ha);
  EXPECT_EQ(e.HandleToObject(hb), &b);
  EXPECT_EQ(e.HandleToObject(ha), nullptr);
  EXPECT_EQ(e.HandleToObject(0x00FFFFFF), nullptr);
  // However often a slot is reused, an old handle never resolves again.
  std::vector<uint32_t> old;
  // Each round registers and releases the same object, so the slot is handed out 600 times. The
  // handles are collected and compared at the end with the one then in use, and the handle of b,
  // which was never released, must still resolve.
  for (int i = 0; i < 600; ++i) {
    old.push_back(e.ObjectToHandle(&a));
    e.ReleaseObject(&a);
  }
  uint32_t now = e.ObjectToHandle(&a);
  for (uint32_t h : old) EXPECT_NE(h, now);
  EXPECT_EQ(e.HandleToObject(hb), &b);
}

}  // namespace quarn
