/*
 * Emits byte code for script blocks, collects messages and drives the compile of a Pascal source
 * and the units it uses. Compile builds fresh tables, lets the host declare the SYSTEM unit
 * through OnUses, then has ReadStructure walk the top-level sections. A uses clause calls OnUses
 * again, from which the host may call Compile for the unit; CompileDepth tells such nested runs
 * from the outermost one, and they share its tables. Only the outermost run checks labels,
 * forwards and exports, writes the image and frees the tables. Messages and output survive until
 * the next compile.
 */
#include "scriptlang/ps_compiler.h"

#include <cstring>

namespace quarn {

// Lowest byte first, whatever the byte order of the machine: $01020304 becomes 04 03 02 01. The
// shift is done on an unsigned copy so that negative values keep their bit pattern.
std::string IntToBytes(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// These range tests depend on the order of the type codes: tcU8 to tcS32 must hold just the
// integer types, and tcU8 to tcExtended just numeric ones. tcInt64 and tcCurrency are tested apart
// from those ranges.
bool IsIntegerType(uint8_t code) { return (code >= tcU8 && code <= tcS32) || code == tcInt64; }
bool IsRealType(uint8_t code) {
  return code == tcSingle || code == tcDouble || code == tcExtended || code == tcCurrency;
}
bool IsNumericType(uint8_t code) {
  return (code >= tcU8 && code <= tcExtended) || code == tcInt64 || code == tcCurrency;
}

// ---------------------------------------------------------------------------
// Blocks and code emission.

TPSBlockInfo::TPSBlockInfo(TPSBlockInfo* owner) : Owner(owner) {
  // A nested block writes into the procedure of its owner. A block without an owner must be given
  // Proc and ProcNo by its creator before code is emitted, as CreateTables and addunitblock do.
  if (owner) {
    ProcNo = owner->ProcNo;
    Proc = owner->Proc;
  }
}

// Entries are removed from the back, so they are destroyed in the reverse of the order in which
// they were added; clearing a vector promises no such order.
TPSBlockInfo::~TPSBlockInfo() {
  while (!WithList.empty()) WithList.pop_back();
}

void BlockWriteByte(TPSBlockInfo* block, uint8_t b) { block->Proc->Data.push_back(static_cast<char>(b)); }

void BlockWriteData(TPSBlockInfo* block, const void* data, int32_t count) {
  // The test also stops a negative count, which would turn into a huge size in append.
  if (count > 0) block->Proc->Data.append(static_cast<const char*>(data), count);
}

void BlockWriteLong(TPSBlockInfo* block, int32_t value) { block->Proc->Data += IntToBytes(value); }

void BlockWriteConstant(TPSBlockInfo* block, const TPSConstValue& value) {
  WriteConstantImmediate(block->Proc->Data, value);
}

void TPSValue::SetParserPos(const TPSPascalParser* parser) {
  Pos = parser->TokenPos();
  Row = parser->Row();
  Col = parser->Column();
}

// The destructor emits the instruction that removes the temporary from the run-time stack, so the
// moment of destruction decides where the pop lands in the code. It also drops the last entry of
// ProcVars, whichever that is, so temporaries must be destroyed in the reverse of the order in
// which they were allocated.
TPSValueAllocatedStackVar::~TPSValueAllocatedStackVar() {
  // Without a procedure there is no stack slot to give back.
  if (!Proc) return;
  if (!Proc->ProcVars.empty()) Proc->ProcVars.pop_back();
  Proc->Data.push_back(static_cast<char>(OpPop));
}

// Each value is deleted only if its flag says that this object owns it.
TPSValueReplace::~TPSValueReplace() {
  // The new value's temporary was made after anything the old one holds.
  if (FreeNewValue) delete NewValue;
  if (FreeOldValue) delete OldValue;
}

TPSParameter* TPSParameters::Add() {
  // The list holds pointers, so the returned parameter stays at its address when later calls make
  // the list grow.
  Items.push_back(std::make_unique<TPSParameter>());
  return Items.back().get();
}

// ---------------------------------------------------------------------------
// Messages.

namespace {

// Indexed by TPSErrorKind, so the order must match that enumeration; a kind inserted in the middle
// needs its text at the same place. Texts with %s take the message's Param.
const char* const kErrorTexts[] = {
    "Unknown identifier '%s'",
    "Identifier expected",
    "Comment error",
    "String error",
    "Char error",
    "Syntax error",
    "Unexpected end of file",
    "Semicolon (';') expected",
    "'BEGIN' expected",
    "period ('.') expected",
    "Duplicate identifier '%s'",
    "colon (':') expected",
    "Unknown type '%s'",
    "Closing parenthesis expected",
    "Type mismatch",
    "Internal error (%s)",
    "Assignment expected",
    "'THEN' expected",
    "'DO' expected",
    "No Result",
    "opening parenthesis ('(')expected",
    "comma (',') expected",
    "'TO' expected",
    "is ('=') expected",
    "'OF' expected",
    "Closing square bracket (']') expected",
    "Variable Expected",
    "String Expected",
    "'END' expected",
    "Label '%s' not set",
    "Not in a loop",
    "Invalid jump",
    "Opening square brackets ('[') expected",
    "Write-only property",
    "Read-only property",
    "Class type expected",
    "%s",
    "Divide by Zero",
    "Math Error",
    "Unsatisfied Forward %s",
    "Forward Parameter Mismatch",
    "Invalid number of parameters",
    "Event parameters do not match template",
    "Task declaration can not have var/out parameters",
    "Can not declare type event",
    "%s is not allowed at this position",
    "Unit '%s' not found or contains errors",
    "Cross-Reference error of '%s'",
};

const char* const kHintTexts[] = {"Variable '%s' never used", "Function '%s' never used", "%s"};
const char* const kWarningTexts[] = {"Calculation always evaluates to %s", "%s is not needed",
                                     "Abstract Class Construction", "%s"};

// Replaces the first %s and nothing else. The parameter is inserted as plain text, so a percent
// sign in a script's identifier or message has no effect. A text without %s ignores the parameter.
std::string FormatParam(const char* text, const std::string& param) {
  std::string out(text);
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, param);
  return out;
}

}  // namespace

// The place is written as unit(row:column), for example MyUnit(3:5): Type mismatch, after the kind
// in square brackets.
std::string TPSPascalCompilerMessage::FullText() const {
  return "[" + KindText() + "] " + ModuleName + "(" + std::to_string(Row) + ":" +
         std::to_string(Column) + "): " + MessageText();
}

void TPSPascalCompilerMessage::SetPosition(const TPSPascalParser* parser) {
  // Without a parser the message keeps the position it had.
  if (!parser) return;
  Position = parser->TokenPos();
  Row = static_cast<uint32_t>(parser->Row());
  Column = static_cast<uint32_t>(parser->Column());
}

void TPSPascalCompilerMessage::SetPositionValues(int32_t pos, int32_t row, int32_t col) {
  Position = pos;
  Row = static_cast<uint32_t>(row);
  Column = static_cast<uint32_t>(col);
}

std::string TPSPascalCompilerError::MessageText() const {
  // A kind beyond the table gets a general text instead of a read past its end. The hint and
  // warning forms do the same.
  if (Kind < sizeof kErrorTexts / sizeof kErrorTexts[0]) return FormatParam(kErrorTexts[Kind], Param);
  return "Unknown error";
}

std::string TPSPascalCompilerHint::MessageText() const {
  if (Kind < sizeof kHintTexts / sizeof kHintTexts[0]) return FormatParam(kHintTexts[Kind], Param);
  return "Unknown hint";
}

std::string TPSPascalCompilerWarning::MessageText() const {
  if (Kind < sizeof kWarningTexts / sizeof kWarningTexts[0])
    return FormatParam(kWarningTexts[Kind], Param);
  return "Unknown warning";
}

TPSPascalCompilerMessage* TPSPascalCompiler::GetMessage(int32_t index) const {
  // The cast turns a negative index into a very large one, so a single comparison rejects both
  // ends. The returned pointer belongs to the compiler and dies with ClearMessages.
  if (static_cast<uint32_t>(index) >= messages_.size()) return nullptr;
  return messages_[index].get();
}

TPSPascalCompilerError* TPSPascalCompiler::AddErrorMessage(std::string_view unit, TPSErrorKind kind,
                                                           std::string_view param) {
  auto msg = std::make_unique<TPSPascalCompilerError>();
  msg->Kind = kind;
  // An empty unit name stands for the unit being compiled; AddHint and AddWarning store the name
  // just as they get it.
  msg->ModuleName = unit.empty() ? CurrentUnitName : std::string(unit);
  msg->Param = param;
  msg->SetPosition(parser_);
  TPSPascalCompilerError* result = msg.get();
  // After a lexer error the parser's further complaints are mere consequences, so they are kept
  // out of the list. The message is still parked in discarded_, because callers such as
  // AddErrorMessageAt write to the returned pointer; it lasts only until the next discarded one
  // replaces it.
  if (lexError_)
    discarded_ = std::move(msg);
  else
    messages_.push_back(std::move(msg));
  return result;
}

TPSPascalCompilerError* TPSPascalCompiler::AddErrorMessageAt(std::string_view unit, TPSErrorKind kind,
                                                             std::string_view param, int32_t pos,
                                                             int32_t row, int32_t col) {
  TPSPascalCompilerError* msg = AddErrorMessage(unit, kind, param);
  // Replaces the parser's present position, for errors found long after the place they concern was
  // read.
  msg->SetPositionValues(pos, row, col);
  return msg;
}

TPSPascalCompilerHint* TPSPascalCompiler::AddHint(std::string_view unit, TPSHintKind kind,
                                                  std::string_view param) {
  auto msg = std::make_unique<TPSPascalCompilerHint>();
  msg->Kind = kind;
  msg->ModuleName = unit;
  msg->Param = param;
  msg->SetPosition(parser_);
  TPSPascalCompilerHint* result = msg.get();
  messages_.push_back(std::move(msg));
  return result;
}

TPSPascalCompilerWarning* TPSPascalCompiler::AddWarning(std::string_view unit, TPSWarningKind kind,
                                                        std::string_view param) {
  auto msg = std::make_unique<TPSPascalCompilerWarning>();
  msg->Kind = kind;
  msg->ModuleName = unit;
  msg->Param = param;
  msg->SetPosition(parser_);
  TPSPascalCompilerWarning* result = msg.get();
  messages_.push_back(std::move(msg));
  return result;
}

// The compiled image and debug data go as well, so a host must fetch them before it clears the
// messages or compiles again.
void TPSPascalCompiler::ClearMessages() {
  output_.clear();
  debugOutput_.clear();
  messages_.clear();
}

// ---------------------------------------------------------------------------
// The compiler object.

TPSPascalCompiler::TPSPascalCompiler(const TRTab* keywords, int32_t keywordCount)
    : keywords_(keywords),
      keywordCount_(keywordCount),
      mainParser_(std::make_unique<TPSPascalParser>(keywords, keywordCount)) {
  // parser_ only points to the lexer in use. It is the main one here, and Compile switches it to a
  // nested one while a unit is read.
  parser_ = mainParser_.get();
  parser_->SetOnLexError(LexErrorHandler, this);
}

TPSPascalCompiler::~TPSPascalCompiler() {
  ClearMessages();
  // The callback is dropped so that the host is not called with an object being destroyed. Setting
  // the depth to 0 makes CleanUpCompile free the tables; at 2 or more it would merely count down.
  OnCompileFinished = nullptr;
  CompileDepth = 0;
  if (tablesAlive_) CleanUpCompile();
}

void TPSPascalCompiler::LexErrorHandler(void* user, TPSPascalParser*, TPSLexError error) {
  auto* self = static_cast<TPSPascalCompiler*>(user);
  if (self->lexError_) return;  // the same bad token scanned again
  TPSErrorKind kind = ekSyntaxError;
  switch (error) {
    case lexCommentError:
      kind = ekCommentError;
      break;
    case lexStringError:
      kind = ekStringError;
      break;
    case lexCharError:
      kind = ekCharError;
      break;
    default:
      break;
  }
  // The message must be added before lexError_ is set, since AddErrorMessage discards what comes
  // after that flag.
  self->AddErrorMessage("", kind, "");
  self->lexError_ = true;
}

void TPSPascalCompiler::CheckUsesPhase() const {
  // What is tested is whether the tables exist, which holds from CreateTables until CleanUpCompile
  // frees them.
  if (!tablesAlive_)
    throw EPSCompilerException("This function can only be called from within the OnUses event");
}

bool TPSPascalCompiler::GetOutput(std::string& image) const {
  // An empty image means that there is no finished compile to give; the caller's string is then
  // left alone.
  if (output_.empty()) return false;
  image = output_;
  return true;
}

bool TPSPascalCompiler::GetDebugOutput(std::string& debug) const {
  if (debugOutput_.empty()) return false;
  debug = debugOutput_;
  return true;
}

void TPSPascalCompiler::CreateTables() {
  Types.clear();
  RegProcs.clear();
  Constants.clear();
  Procs.clear();
  Vars.clear();
  AttributeTypes.clear();
  Classes.clear();
  Interfaces.clear();
  InitializationBlocks.clear();
  FinalizationBlocks.clear();
  UsedUnits.clear();
  UnitGraph = std::make_unique<TPSUnitList>();
  CurrentUnit = nullptr;
  ResetNameIndexes();
  tablesAlive_ = true;
  // This has to be the first procedure added to the emptied list, because MainBlock takes it as
  // number 0. The "!" cannot occur in a Pascal identifier, so no script routine can clash with the
  // name.
  TPSInternalProcedure* main = AddInternalProcedure();
  main->Name = "!MAIN";
  main->NameHash = NameHash(main->Name);
  main->OriginalName = "Main Proc";
  MainBlock = std::make_unique<TPSBlockInfo>(nullptr);
  MainBlock->Proc = main;
  MainBlock->ProcNo = 0;
  MainBlock->SubType = bkMainBegin;
}

void TPSPascalCompiler::CleanUpCompile() {
  // A nested unit that fails gives back only its level. The tables belong to the outermost
  // compile, which is still running.
  if (CompileDepth >= 2) {
    --CompileDepth;
    return;
  }
  // Called before anything is freed, so the host can still look at the tables.
  if (OnCompileFinished) OnCompileFinished(this);
  MainBlock.reset();
  InitializationBlocks.clear();
  FinalizationBlocks.clear();
  // Procedures refer to registered routines and types; free them first.
  Procs.clear();
  RegProcs.clear();
  Constants.clear();
  Vars.clear();
  Interfaces.clear();
  Classes.clear();
  Types.clear();
  AttributeTypes.clear();
  UsedUnits.clear();
  CurrentUnit = nullptr;
  UnitGraph.reset();
  // These two point to entries of Types, which have just been destroyed.
  BooleanType = nullptr;
  AnyStringType = nullptr;
  CompileDepth = 0;
  ResetNameIndexes();
  tablesAlive_ = false;
}

bool TPSPascalCompiler::Compile(std::string_view source) {
  // A unit source can only be compiled from the uses event of a uses clause;
  // during the SYSTEM uses event the compile has not started reading yet.
  if (tablesAlive_ && CompileDepth == 0) return false;
  std::unique_ptr<TPSPascalParser> nestedParser;
  // The state of the surrounding compile, put back once a nested unit has been read.
  TPSPascalParser* savedParser = parser_;
  bool savedIsUnit = isUnit_;
  TPSUnit* savedUnit = CurrentUnit;
  if (CompileDepth == 0) {
    ModuleName.clear();
    TypeCounter = 0;
    isUnit_ = false;
    ClearMessages();
    lexError_ = false;
    // The built-in declarations are made under the name "System", after which the host's own unit
    // name is put back for the source itself.
    std::string hostUnit = CurrentUnitName;
    parser_ = mainParser_.get();
    parser_->SetText(source);
    CreateTables();
    CurrentUnitName = "System";
    // Listing SYSTEM as used keeps a "uses System" in the source from calling OnUses for it a
    // second time.
    UsedUnits.push_back("SYSTEM");
    DeclareBuiltInTypes();
    DeclareBuiltInRoutines();
    if (OnUses) {
      bool ok = false;
      try {
        ok = OnUses(this, "SYSTEM");
      } catch (const std::exception& e) {
        // An exception from the host's declarations becomes a compile error. A plain false adds no
        // message here, so a host that returns it should report the reason itself.
        AddErrorMessage("", ekCustomError, e.what());
        ok = false;
      }
      if (!ok) {
        CurrentUnitName = hostUnit;
        CleanUpCompile();
        return false;
      }
    }
    CurrentUnitName = hostUnit;
  } else {
    // The nested unit gets its own lexer, since the outer one stands in the middle of its uses
    // clause and must go on from there. This parser lives until Compile returns, so parser_ is set
    // back before that.
    nestedParser = std::make_unique<TPSPascalParser>(keywords_, keywordCount_);
    nestedParser->SetOnLexError(LexErrorHandler, this);
    parser_ = nestedParser.get();
    isUnit_ = false;
    parser_->SetText(source);
  }
  // CurrentUnit is the node in the graph of uses that CompileUsesClause compares against and
  // extends.
  CurrentUnit = UnitGraph->GetUnit(CurrentUnitName);
  ++CompileDepth;
  bool ok = ReadStructure();
  // With a program that uses unit A, the program runs at depth 1 and A at depth 2. Success or
  // failure both return to 1; CleanUpCompile does the counting down after a failure.
  if (CompileDepth > 1) {
    // A unit compiled from inside OnUses: give the outer compile its lexer back.
    if (ok)
      --CompileDepth;
    else
      CleanUpCompile();
    parser_ = savedParser;
    isUnit_ = savedIsUnit;
    CurrentUnit = savedUnit;
    return ok;
  }
  if (!ok) {
    CleanUpCompile();
    return false;
  }
  --CompileDepth;
  // The checks stop at the first that fails, and no image is written then. They wait for the end
  // of the source because a forward may be satisfied anywhere before it.
  bool result = CheckLabels(MainBlock->Proc) && CheckForwards() && CheckExports();
  if (result) {
    HintUnusedGlobals();
    result = WriteImage();
  }
  CompileDepth = 0;
  // The tables go, but the output and the messages stay for GetOutput and GetMessage.
  CleanUpCompile();
  return result;
}

bool TPSPascalCompiler::CheckForwards() {
  for (auto& p : Procs) {
    // Procs can also hold entries that are not internal procedures; the cast gives null for those
    // and they are passed over. The first open forward ends the check, reported at its
    // declaration.
    auto* proc = dynamic_cast<TPSInternalProcedure*>(p.get());
    if (proc && proc->Forwarded) {
      AddErrorMessageAt(proc->DeclareUnit, ekUnsatisfiedForward, proc->Name, proc->DeclarePos,
                        proc->DeclareRow, proc->DeclareCol);
      return false;
    }
  }
  return true;
}

bool TPSPascalCompiler::CheckExports() {
  if (!OnExportFilter) return true;
  for (auto& p : Procs) {
    auto* proc = dynamic_cast<TPSInternalProcedure*>(p.get());
    // The filter sees each internal procedure, !MAIN included, with its declaration as text. Its
    // refusal fails the compile without a message from here.
    if (proc && !OnExportFilter(this, proc, MakeDeclText(proc->Decl))) return false;
  }
  return true;
}

void TPSPascalCompiler::HintUnusedGlobals() {
  for (auto& v : Vars) {
    if (v->Used) continue;
    TPSPascalCompilerHint* hint = AddHint(v->DeclareUnit, hkVariableNeverUsed, v->Name);
    // By now the parser stands past the main block, so the hint is moved to the variable's
    // declaration.
    hint->SetPositionValues(v->DeclarePos, v->DeclareRow, v->DeclareCol);
  }
}

namespace {

// How far the source has been read. InterfaceDecls and Declarations mean that a declaration has
// been seen, after which a uses clause is refused.
enum class TSection {
  Start,
  AfterProgram,
  AfterUnit,
  Interface,
  InterfaceDecls,
  Implementation,
  Declarations,
};

}  // namespace

bool TPSPascalCompiler::ReadStructure() {
  // A unit's initialization or finalization part is a procedure of its own,
  // named after the unit, with its block kept for the master procedure.
  auto addunitblock = [this](const char* prefix, const char* origprefix, TPSBlockKind kind,
                             std::vector<std::unique_ptr<TPSBlockInfo>>& blocks) {
    TPSInternalProcedure* proc = AddInternalProcedure();
    // For a unit named Game this gives !MAIN_GAME or !FINISH_GAME, which no script identifier can
    // equal.
    proc->Name = prefix + AsciiUpperCase(CurrentUnitName);
    proc->NameHash = NameHash(proc->Name);
    proc->OriginalName = origprefix + CurrentUnitName;
    proc->DeclareUnit = CurrentUnitName;
    proc->DeclarePos = parser_->TokenPos();
    proc->DeclareRow = parser_->Row();
    proc->DeclareCol = parser_->Column();
    auto block = std::make_unique<TPSBlockInfo>(nullptr);
    block->Proc = proc;
    // AddInternalProcedure has just appended the procedure, so it is the last in the list.
    block->ProcNo = static_cast<int32_t>(Procs.size()) - 1;
    block->SubType = kind;
    blocks.push_back(std::move(block));
    return blocks.back().get();
  };
  TSection state = TSection::Start;
  auto inInterface = [&] { return state == TSection::Interface || state == TSection::InterfaceDecls; };
  // Moves on to the declaring state without leaving the interface part, so that procedures there
  // are still read as headers.
  auto nextDeclState = [&] {
    state = inInterface() ? TSection::InterfaceDecls : TSection::Declarations;
  };
  // In this loop "continue" means that a section was read, while "break" leaves the switch for the
  // error at the bottom. A token in the wrong place is therefore reported as a missing BEGIN.
  for (;;) {
    TPSToken tok = parser_->Token();
    switch (tok) {
      case tokProgram:
        if (state != TSection::Start) break;
        // A source compiled from a uses clause cannot be a program.
        if (CompileDepth >= 2) {
          AddErrorMessage("", ekNotAllowedHere, "program");
          return false;
        }
        parser_->Next();
        if (parser_->Token() != tokIdentifier) {
          AddErrorMessage("", ekIdentifierExpected, "");
          return false;
        }
        parser_->Next();
        if (parser_->Token() != tokSemicolon) {
          AddErrorMessage("", ekSemicolonExpected, "");
          return false;
        }
        parser_->Next();
        state = TSection::AfterProgram;
        continue;
      case tokUnit:
        if (state != TSection::Start || !AllowUnit) break;
        isUnit_ = true;
        parser_->Next();
        if (parser_->Token() != tokIdentifier) {
          AddErrorMessage("", ekIdentifierExpected, "");
          return false;
        }
        // Only the outermost source names the module; units compiled within it leave the name
        // alone.
        if (CompileDepth == 1) ModuleName = parser_->RawText();
        parser_->Next();
        if (parser_->Token() != tokSemicolon) {
          AddErrorMessage("", ekSemicolonExpected, "");
          return false;
        }
        parser_->Next();
        state = TSection::AfterUnit;
        continue;
      case tokInterface:
        if (state != TSection::AfterUnit) break;
        parser_->Next();
        state = TSection::Interface;
        continue;
      case tokImplementation:
        if (!inInterface()) break;
        parser_->Next();
        state = TSection::Implementation;
        continue;
      case tokUses:
        if (state != TSection::Start && state != TSection::AfterProgram &&
            state != TSection::AfterUnit && state != TSection::Interface)
          break;
        if (!CompileUsesClause()) return false;
        nextDeclState();
        continue;
      case tokOpenSquare:
      case tokProcedure:
      case tokFunction:
      case tokEvent:
      case tokTask: {
        // In the interface part only the header is read, as the body follows in the
        // implementation.
        bool headerOnly = inInterface();
        if (!ReadProcedure(headerOnly, nullptr)) return false;
        if (!headerOnly) state = TSection::Declarations;
        continue;
      }
      case tokConst:
        nextDeclState();
        if (!CompileConstSection()) return false;
        continue;
      case tokType:
        nextDeclState();
        if (!ReadTypeSection(parser_)) return false;
        continue;
      case tokVar:
        nextDeclState();
        if (!ReadVarSection(nullptr)) return false;
        continue;
      case tokLabel:
        nextDeclState();
        // Labels declared at this level belong to the main procedure, whose labels Compile checks
        // at the end.
        if (!ReadLabelSection(MainBlock->Proc)) return false;
        continue;
      case tokBegin:
      case tokInitialization:
        // In a program only BEGIN is valid here, and its block ends the source. In a unit the
        // block becomes a procedure of its own, and reading goes on for a finalization part or the
        // closing END.
        if (!isUnit_) {
          if (tok != tokBegin) break;
          TPSInternalProcedure* main = MainBlock->Proc;
          main->DeclareUnit = CurrentUnitName;
          main->DeclarePos = parser_->TokenPos();
          main->DeclareRow = parser_->Row();
          main->DeclareCol = parser_->Column();
          MainBlock->SubType = bkMainBegin;
          return CompileBlock(MainBlock.get());
        } else {
          TPSBlockInfo* b = addunitblock("!MAIN_", "Main Proc_", bkUnitInitialization, InitializationBlocks);
          if (!CompileBlock(b)) return false;
          if (parser_->Token() == tokEndOfText) return true;
          continue;
        }
      case tokFinalization: {
        if (!isUnit_) break;
        return CompileBlock(addunitblock("!FINISH_", "!Finish_", bkUnitFinalization, FinalizationBlocks));
      }
      case tokEnd:
        // "end." without a main block closes a unit, or a program if AllowNoBegin is set.
        if (!AllowNoBegin && !isUnit_) break;
        parser_->Next();
        if (parser_->Token() != tokPeriod) {
          AddErrorMessage("", ekPeriodExpected, "");
          return false;
        }
        return true;
      case tokEndOfText:
        // A lexer error has already been reported, so no second message is added, and AllowNoEnd
        // cannot turn the failure into success.
        if (lexError_) return false;
        if (AllowNoEnd) return true;
        AddErrorMessage("", ekUnexpectedEndOfFile, "");
        return false;
      default:
        break;
    }
    AddErrorMessage("", ekBeginExpected, "");
    return false;
  }
}

bool TPSPascalCompiler::CompileUsesClause() {
  parser_->Next();  // USES
  for (;;) {
    if (parser_->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return false;
    }
    // The upper-case form serves for lookups, the written form for messages and as the name under
    // which the unit is compiled.
    std::string upper = parser_->TokenText();
    std::string written = parser_->RawText();
    TPSUnit* used = UnitGraph->GetUnit(upper);
    if (used == CurrentUnit || used->HasUses(CurrentUnit->Name())) {
      AddErrorMessage("", ekCrossReference, upper);
      return false;
    }
    // Recorded before the unit is compiled, so that a circle is noticed. If A uses B and B then
    // names A, the test above finds that A already uses B and reports the cross-reference.
    CurrentUnit->AddUses(upper);
    bool known = false;
    for (const std::string& u : UsedUnits)
      if (u == upper) known = true;
    if (!known) {
      // Entered before OnUses is called, so a unit named by several others is requested from the
      // host once.
      UsedUnits.push_back(upper);
      if (OnUses) {
        std::string containing = CurrentUnitName;
        TPSPascalParser* lexer = parser_;
        CurrentUnitName = written;
        bool ok = false;
        std::string failure;
        bool raised = false;
        try {
          ok = OnUses(this, upper);
        } catch (const std::exception& e) {
          raised = true;
          failure = e.what();
        }
        // Put back here as well as in Compile, because an exception thrown through a nested
        // Compile skips the restoring done there.
        CurrentUnitName = containing;
        parser_ = lexer;
        if (raised) {
          AddErrorMessage("", ekCustomError, failure);
          return false;
        }
        if (!ok) {
          // The error is filed under the unit with the uses clause, not under the one that could
          // not be loaded.
          AddErrorMessage(containing, ekUnitNotFound, written);
          return false;
        }
      }
    }
    parser_->Next();
    if (parser_->Token() == tokSemicolon) {
      parser_->Next();
      return true;
    }
    if (parser_->Token() != tokComma) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser_->Next();
  }
}

bool TPSPascalCompiler::CompileConstSection() {
  parser_->Next();  // CONST
  for (;;) {
    if (parser_->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return false;
    }
    // Taken now because reading the value moves the parser on, and later messages should point to
    // the name.
    int32_t pos = parser_->TokenPos();
    int32_t row = parser_->Row();
    int32_t col = parser_->Column();
    std::string upper = parser_->TokenText();
    std::string written = parser_->RawText();
    if (IsDuplicate(upper, dupProcedures | dupVariables | dupConstants)) {
      AddErrorMessage("", ekDuplicateIdentifier, written);
      return false;
    }
    parser_->Next();
    if (parser_->Token() != tokEqual) {
      AddErrorMessage("", ekIsExpected, "");
      return false;
    }
    parser_->Next();
    std::unique_ptr<TPSConstValue> value = ReadConstantExpression(parser_);
    if (!value) return false;
    if (parser_->Token() != tokSemicolon) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    auto constant = std::make_unique<TPSConstant>();
    constant->OrgName = written;
    constant->Name = upper;
    constant->NameHash = NameHash(upper);
    constant->DeclareUnit = CurrentUnitName;
    constant->DeclarePos = pos;
    constant->DeclareRow = row;
    constant->DeclareCol = col;
    constant->Value = std::move(value);
    // The constant joins the table only after its value has been read, so it cannot refer to
    // itself.
    Constants.push_back(std::move(constant));
    parser_->Next();
    // Another identifier starts the next constant of the same section; any other token is left for
    // ReadStructure to judge.
    if (parser_->Token() != tokIdentifier) return true;
  }
}

}  // namespace quarn
