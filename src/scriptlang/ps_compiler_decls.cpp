// Routine headers, script routines, variable and label sections, procedure
// look-up, call argument checks and the declaration records of the debug text.
#include "scriptlang/ps_compiler.h"

namespace quarn {

// Packs a signature into one byte per slot: first 1 or 0 for whether there is a result, then 0 for
// a modeIn parameter and 1 for the other modes. A function taking one value and one var parameter
// gives the bytes 1, 0, 1, so the string is one longer than the parameter count.
std::string ParamModeFlags(const TPSParametersDecl& decl) {
  std::string out(1, decl.Result ? '\1' : '\0');
  for (const TPSParameterDecl& p : decl.Params)
    out.push_back(p.Mode == modeIn ? '\0' : '\1');
  return out;
}

// Matches a routine against an expected shape. codes[0] stands for the result and codes[i + 1] for
// parameter i, so codes must be one longer than modes. A missing result or an untyped parameter
// counts as type code 0, and the type codes are compared as stored, without resolving type links.
bool CheckProcedureTemplate(const TPSInternalProcedure* proc, const std::vector<uint8_t>& codes,
                            const std::vector<TPSParamMode>& modes) {
  const TPSParametersDecl& decl = proc->Decl;
  if (decl.ParamCount() != static_cast<int32_t>(modes.size())) return false;
  if (codes.size() != modes.size() + 1) return false;
  uint8_t resultCode = decl.Result ? decl.Result->TypeCode : 0;
  if (codes[0] != resultCode) return false;
  for (size_t i = 0; i < modes.size(); ++i) {
    if (decl.Params[i].Mode != modes[i]) return false;
    uint8_t code = decl.Params[i].ParamType ? decl.Params[i].ParamType->TypeCode : 0;
    if (code != codes[i + 1]) return false;
  }
  return true;
}

// Builds a one-line text of type names: the result first, or "0" without one, then " @" before a
// modeIn parameter and " !" before the others. A result of type A with a value parameter of type B
// and a var parameter of type C gives "A @B !C". An untyped parameter leaves just its mark.
std::string TPSPascalCompiler::MakeDeclText(const TPSParametersDecl& decl) const {
  std::string out = decl.Result ? decl.Result->Name : std::string("0");
  for (const TPSParameterDecl& p : decl.Params) {
    out += p.Mode == modeIn ? " @" : " !";
    if (p.ParamType) out += p.ParamType->Name;
  }
  return out;
}

// Scans the label entries by name, which starts at byte 8 behind a four-byte code position and a
// four-byte hash. The name must come in upper case, as ReadLabelSection stores it, and -1 means
// the routine declares no such label.
int32_t TPSInternalProcedure::FindLabel(std::string_view upper) const {
  for (int32_t i = 0; i < Labels.Count(); ++i)
    if (std::string_view(Labels.Get(i)).substr(8) == upper) return i;
  return -1;
}

// Procs owns the new routine. The returned pointer stays good while Procs grows, because the
// vector moves the owning pointers and not the objects. Straight after the call its number is
// Procs.size() - 1, which ReadProcedure relies on.
TPSInternalProcedure* TPSPascalCompiler::AddInternalProcedure() {
  auto proc = std::make_unique<TPSInternalProcedure>();
  TPSInternalProcedure* result = proc.get();
  Procs.push_back(std::move(proc));
  return result;
}

// Returns the index in Procs instead of a pointer, since the index is the number that call
// instructions carry.
int32_t TPSPascalCompiler::NewExternalProcedure() {
  Procs.push_back(std::make_unique<TPSExternalProcedure>());
  return static_cast<int32_t>(Procs.size()) - 1;
}

TPSRegProc* TPSPascalCompiler::NewRegProc() {
  RegProcs.push_back(std::make_unique<TPSRegProc>());
  return RegProcs.back().get();
}

// ---------------------------------------------------------------------------
// Routine headers.

namespace {

struct TOpenArrayName {
  uint8_t code;
  const char* name;
  const char* text;
};

// Maps an element's type code to the name and declaration text handed to GetOrAddType. The names
// share the "!OPENARRAY" prefix, which the call emitter tests to recognise open arrays, so a new
// entry has to keep it. Both variant codes lead to the same array type.
const TOpenArrayName kOpenArrays[] = {
    {tcU8, "!OPENARRAYOFU8", "array of byte"},
    {tcS8, "!OPENARRAYOFS8", "array of ShortInt"},
    {tcU16, "!OPENARRAYOFU16", "array of Word"},
    {tcS16, "!OPENARRAYOFS16", "array of SmallInt"},
    {tcU32, "!OPENARRAYOFU32", "array of Cardinal"},
    {tcS32, "!OPENARRAYOFS32", "array of Longint"},
    {tcSingle, "!OPENARRAYOFSINGLE", "array of Single"},
    {tcDouble, "!OPENARRAYOFDOUBLE", "array of Double"},
    {tcExtended, "!OPENARRAYOFEXTENDED", "array of Extended"},
    {tcString, "!OPENARRAYOFSTRING", "array of String"},
    {tcPChar, "!OPENARRAYOFPCHAR", "array of PChar"},
    {tcVariant, "!OPENARRAYOFVARIANT", "array of variant"},
    {tcNotificationVariant, "!OPENARRAYOFVARIANT", "array of variant"},
    {tcInt64, "!OPENARRAYOFS64", "array of Int64"},
    {tcChar, "!OPENARRAYOFCHAR", "array of Char"},
    {tcWideString, "!OPENARRAYOFWIDESTRING", "array of WideString"},
    {tcWideChar, "!OPENARRAYOFWIDECHAR", "array of WideChar"},
    {tcClass, "!OPENARRAYOFTOBJECT", "array of TObject"},
    {tcUnicodeString, "!OPENARRAYOFUNICODESTRING", "array of UnicodeString"},
};

}  // namespace

// Finds or creates the open array type for an element type. Links are resolved first so that an
// alias gets the array of its target. Null comes back for a null element, for a type code that is
// not in the table and when creating the type throws, so callers have to test the result.
TPSType* TPSPascalCompiler::OpenArrayType(TPSType* element) {
  element = ResolveTypeLink(element);
  if (!element) return nullptr;
  try {
    if (element->TypeCode == tcRecord) {
      // The array type's name and its text are both built from the record's name, so a record
      // without one cannot be an open array element. A record named R gives "!OPENARRAYOFRECORD_R"
      // and "array of R".
      if (element->Name.empty()) return nullptr;
      return GetOrAddType("!OPENARRAYOFRECORD_" + element->Name, "array of " + element->Name);
    }
    for (const TOpenArrayName& o : kOpenArrays)
      if (o.code == element->TypeCode) return GetOrAddType(o.name, o.text);
  } catch (const EPSCompilerException&) {
  }
  return nullptr;
}

// Parses a header from its keyword up to, but not including, whatever follows the parameters or
// result type; a closing semicolon is left to the caller. kind becomes 0 for a function or
// procedure, 1 for a constructor, 2 for an event and 3 for a task. On false, kind, orgName and
// decl may already be partly filled.
bool TPSPascalCompiler::ReadRoutineHeader(const std::string* className, TPSPascalParser* parser,
                                          int32_t& kind, TPSParametersDecl& decl,
                                          std::string& orgName) {
  // Messages are added just when ReportsOn accepts this parser. The caller gets false either way,
  // so a failed parse of a separate header text can stay silent.
  const bool report = ReportsOn(parser);
  auto fail = [&](TPSErrorKind error, std::string_view param) {
    if (report) AddErrorMessage("", error, param);
    return false;
  };
  TPSToken first = parser->Token();
  bool hasResult = false;
  switch (first) {
    case tokFunction:
      kind = 0;
      hasResult = true;
      break;
    case tokProcedure:
      kind = 0;
      break;
    case tokEvent:
      kind = 2;
      break;
    case tokTask:
      kind = 3;
      break;
    case tokConstructor:
      // A constructor's result is its class, so without a class name there is nothing to build the
      // declaration from.
      if (!className) return false;
      kind = 1;
      break;
    default:
      return false;
  }
  parser->Next();
  if (parser->Token() != tokIdentifier) return fail(ekIdentifierExpected, "");
  orgName = parser->RawText();
  parser->Next();
  if (parser->Token() == tokOpenRound) {
    parser->Next();
    // An empty pair of parentheses is accepted and leaves the parameter list empty.
    if (parser->Token() == tokCloseRound) {
      parser->Next();
    } else {
      for (;;) {
        TPSParamMode mode = modeIn;
        if (parser->Token() == tokConst) {
          parser->Next();
        } else if (parser->Token() == tokVar || parser->Token() == tokOut) {
          mode = parser->Token() == tokVar ? modeVar : modeOut;
          // A task header is refused as soon as var or out is seen, before the names of that group
          // are read.
          if (kind == 3) return fail(ekTaskVarParams, "");
          parser->Next();
        }
        // Parameters are added before their type is known. This index marks where the current
        // group begins, so that the type can be filled in for the whole group later. In "a, b: T;
        // c: U" the second group starts at 2.
        size_t groupStart = decl.Params.size();
        // The position is taken once per group, so names that share a type also share the position
        // of the first name.
        int32_t pos = parser->TokenPos();
        int32_t row = parser->Row();
        int32_t col = parser->Column();
        for (;;) {
          if (parser->Token() != tokIdentifier) return fail(ekIdentifierExpected, "");
          TPSParameterDecl& p = decl.AddParam();
          p.OrgName = parser->RawText();
          p.Name = parser->TokenText();
          p.Mode = mode;
          p.DeclareUnit = CurrentUnitName;
          p.DeclarePos = pos;
          p.DeclareRow = row;
          p.DeclareCol = col;
          parser->Next();
          if (parser->Token() != tokComma) break;
          parser->Next();
        }
        if (parser->Token() != tokColon) return fail(ekColonExpected, "");
        parser->Next();
        TPSType* ptype = nullptr;
        if (parser->Token() == tokArray) {
          parser->Next();
          if (parser->Token() != tokOf) return fail(ekOfExpected, "");
          parser->Next();
          // "array of const" has no named element type and maps to a fixed open array type whose
          // elements are pointers.
          if (parser->Token() == tokConst) {
            try {
              ptype = GetOrAddType("!OPENARRAYOFCONST", "array of ___Pointer");
            } catch (const EPSCompilerException&) {
              ptype = nullptr;
            }
            if (!ptype) return false;
          } else {
            if (parser->Token() != tokIdentifier) return fail(ekIdentifierExpected, "");
            TPSType* element = FindType(parser->TokenText());
            if (!element) return fail(ekUnknownType, parser->RawText());
            ptype = OpenArrayType(element);
            if (!ptype) return false;
          }
          // The current token is still the element name or const here. It is passed over this late
          // because the unknown type message above needs its text.
          parser->Next();
        } else if (parser->Token() == tokConst) {
          // A parameter written with const in place of a type stays untyped: ptype remains null,
          // and ValidateParameters later takes the type of the argument itself.
          parser->Next();
        } else {
          if (parser->Token() != tokIdentifier) return fail(ekIdentifierExpected, "");
          ptype = FindType(parser->TokenText());
          if (!ptype) return fail(ekUnknownType, parser->RawText());
          parser->Next();
        }
        for (size_t i = groupStart; i < decl.Params.size(); ++i) decl.Params[i].ParamType = ptype;
        if (parser->Token() == tokCloseRound) {
          parser->Next();
          break;
        }
        if (parser->Token() != tokSemicolon) return fail(ekSemicolonExpected, "");
        parser->Next();
      }
    }
  }
  if (hasResult) {
    if (parser->Token() != tokColon) return fail(ekColonExpected, "");
    parser->Next();
    if (parser->Token() != tokIdentifier) return fail(ekIdentifierExpected, "");
    decl.Result = FindType(parser->TokenText());
    if (!decl.Result) return fail(ekUnknownType, parser->RawText());
    parser->Next();
  } else if (kind == 1) {
    // No result type is written after a constructor, so the class is looked up by name and used as
    // the result.
    decl.Result = FindType(*className);
  }
  return true;
}

// Runs ReadRoutineHeader over a text of its own with a temporary parser that knows the compiler's
// keywords, leaving the script parser where it was. Text after the header is not looked at.
bool TPSPascalCompiler::ReadRoutineHeaderText(const std::string* className, std::string_view header,
                                              int32_t& kind, TPSParametersDecl& decl,
                                              std::string& orgName) {
  TPSPascalParser lexer(keywords_, keywordCount_);
  lexer.SetText(header);
  return ReadRoutineHeader(className, &lexer, kind, decl, orgName);
}

// Registers a host routine from its Pascal header. Errors are thrown as EPSCompilerException
// instead of being added as messages, and the RegProcs entry is made after the whole header has
// been read, so a bad header adds none. Parameters need a plain type name here; the array and
// const forms that ReadRoutineHeader knows are thrown out.
TPSRegProc* TPSPascalCompiler::AddFunction(std::string_view header) {
  CheckUsesPhase();
  TPSPascalParser lexer(keywords_, keywordCount_);
  lexer.SetText(header);
  const TPSToken first = lexer.Token();
  if (first != tokFunction && first != tokProcedure && first != tokEvent && first != tokTask)
    throw EPSCompilerException("Unable to register function ");
  lexer.Next();
  if (lexer.Token() != tokIdentifier) throw EPSCompilerException("Unable to register function ");
  const std::string orgName = lexer.RawText();
  const std::string failure = "Unable to register function " + orgName;
  TPSParametersDecl decl;
  lexer.Next();
  // Reads one type name and steps past it. An unknown name throws, so a caller can use the
  // returned pointer without testing it.
  auto readTypeName = [&]() {
    if (lexer.Token() != tokIdentifier) throw EPSCompilerException(failure);
    TPSType* t = FindType(lexer.TokenText());
    if (!t) throw EPSCompilerException(failure);
    lexer.Next();
    return t;
  };
  if (lexer.Token() == tokOpenRound) {
    lexer.Next();
    for (;;) {
      TPSParamMode mode = modeIn;
      if (lexer.Token() == tokConst) {
        lexer.Next();
      } else if (lexer.Token() == tokVar || lexer.Token() == tokOut) {
        mode = lexer.Token() == tokVar ? modeVar : modeOut;
        if (first == tokTask)
          throw EPSCompilerException("Task declaration can not have var/out parameters");
        lexer.Next();
      }
      size_t groupStart = decl.Params.size();
      for (;;) {
        if (lexer.Token() != tokIdentifier) throw EPSCompilerException(failure);
        TPSParameterDecl& p = decl.AddParam();
        p.OrgName = lexer.RawText();
        p.Name = lexer.TokenText();
        p.Mode = mode;
        p.DeclareUnit = CurrentUnitName;
        // The header comes from the host and not from script source, so -1 stands in for a text
        // position.
        p.DeclarePos = -1;
        lexer.Next();
        if (lexer.Token() != tokComma) break;
        lexer.Next();
      }
      if (lexer.Token() != tokColon) throw EPSCompilerException(failure);
      lexer.Next();
      TPSType* t = readTypeName();
      for (size_t i = groupStart; i < decl.Params.size(); ++i) decl.Params[i].ParamType = t;
      if (lexer.Token() == tokCloseRound) {
        lexer.Next();
        break;
      }
      if (lexer.Token() != tokSemicolon) throw EPSCompilerException(failure);
      lexer.Next();
    }
  }
  if (first == tokFunction) {
    if (lexer.Token() != tokColon) throw EPSCompilerException(failure);
    lexer.Next();
    decl.Result = readTypeName();
  }
  // From here on nothing is parsed any more, so the entry added to RegProcs gets its complete
  // declaration.
  TPSRegProc* proc = NewRegProc();
  // The upper case form is what FindProc searches for, and the hash has to be taken from that same
  // form. The spelling as written is kept apart in DeclaredName.
  proc->Name = AsciiUpperCase(orgName);
  proc->NameHash = NameHash(proc->Name);
  proc->DeclaredName = orgName;
  proc->Named = true;
  proc->Signature = std::move(decl);
  // Reads proc->Signature because decl was moved from on the line above; its contents can no
  // longer be relied on.
  proc->ImportDecl = ParamModeFlags(proc->Signature);
  proc->IsEvent = first == tokEvent;
  proc->IsTask = first == tokTask;
  return proc;
}

// Looks a routine up by name in any letter case and returns its index in Procs, or -1. Procs is
// searched first. If the name is found among the registered routines instead, an external entry is
// appended for it, so a mere look-up can make Procs grow and give a host routine its number on
// first use.
int32_t TPSPascalCompiler::FindProc(std::string_view name) {
  if (!tablesAlive_) return -1;
  std::string upper = AsciiUpperCase(name);
  if (upper.empty()) return -1;
  int32_t found = FindProcIndex(upper);
  if (found >= 0) return found;
  int32_t reg = FindRegProcIndex(upper);
  if (reg >= 0) {
    auto ext = std::make_unique<TPSExternalProcedure>();
    // A borrowed pointer: RegProcs owns the registered routine and has to keep it as long as the
    // external entry exists.
    ext->RegProc = RegProcs[reg].get();
    Procs.push_back(std::move(ext));
    return static_cast<int32_t>(Procs.size()) - 1;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Script routines.

bool TPSPascalCompiler::IsParamDuplicate(const TPSParametersDecl& decl, const std::string& procName,
                                         const std::string& upper,
                                         const std::vector<std::string>& group) const {
  // Result is refused even in routines that return nothing, and so is the routine's own name. The
  // comparisons are exact, so the names must already be in upper case.
  if (upper == "RESULT" || upper == procName) return true;
  for (const TPSParameterDecl& p : decl.Params)
    if (p.Name == upper) return true;
  // Names of the group being read are not in decl yet, so "a, a: T" is caught here and not by the
  // loop above.
  for (const std::string& g : group)
    if (g == upper) return true;
  return false;
}

// Asks the attribute types' handlers one after another and stops at the first refusal. Attributes
// without a type or handler pass. No message is added here, and ReadProcedure calls this after the
// routine was stored, so a refused routine stays in Procs.
bool TPSPascalCompiler::CheckProcAttributes(TPSProcedure* proc) {
  for (auto& attr : proc->Attributes.Items)
    if (attr->AType && attr->AType->OnApplyAttributeToProc &&
        !attr->AType->OnApplyAttributeToProc(this, proc, attr.get()))
      return false;
  return true;
}

// Compiles one routine of the script: header, then either an external import, a forward entry or a
// full body. With headerOnly the routine is recorded as forward even without the directive. When
// attributes is null they are read here, before the routine keyword; otherwise the parser must
// already stand on that keyword.
bool TPSPascalCompiler::ReadProcedure(bool headerOnly, TPSAttributes* attributes) {
  TPSAttributes localAttributes;
  if (!attributes) {
    if (!ReadAttributes(localAttributes)) return false;
    attributes = &localAttributes;
  }
  TPSPascalParser* parser = parser_;
  const TPSToken kindToken = parser->Token();
  const bool hasResult =
      kindToken != tokEvent && kindToken != tokProcedure && kindToken != tokTask;
  const bool isTask = kindToken == tokTask;
  const bool isEvent = kindToken == tokEvent;
  // Taken before the keyword is passed, so the stored position of the routine is that of its
  // keyword and not of its name.
  const int32_t declPos = parser->TokenPos();
  const int32_t declRow = parser->Row();
  const int32_t declCol = parser->Column();
  parser->Next();
  if (parser->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  }
  const std::string upper = parser->TokenText();
  const std::string orgName = parser->RawText();
  // A forward declaration already holds the name, so finding one has to exempt it from the
  // duplicate check below. The cast relies on forward entries being internal procedures.
  const int32_t forwardNo = FindForwardIndex(upper);
  TPSInternalProcedure* forward =
      forwardNo >= 0 ? static_cast<TPSInternalProcedure*>(Procs[forwardNo].get()) : nullptr;
  if (!forward && IsDuplicate(upper, dupTypes | dupProcedures | dupVariables | dupConstants)) {
    AddErrorMessage("", ekDuplicateIdentifier, upper);
    return false;
  }
  parser->Next();
  TPSParametersDecl decl;
  if (parser->Token() == tokOpenRound) {
    parser->Next();
    for (;;) {
      TPSParamMode mode = modeIn;
      if (parser->Token() == tokConst) {
        parser->Next();
      } else if (parser->Token() == tokVar || parser->Token() == tokOut) {
        mode = parser->Token() == tokVar ? modeVar : modeOut;
        if (isTask) {
          AddErrorMessage("", ekTaskVarParams, "");
          return false;
        }
        parser->Next();
      }
      // Names wait in these two lists until the type is read, upper case in one and as written in
      // the other, index by index. That way decl receives finished parameters, and a failure
      // inside the group adds none of them.
      std::vector<std::string> group;
      int32_t pos = parser->TokenPos();
      int32_t row = parser->Row();
      int32_t col = parser->Column();
      std::vector<std::string> orgNames;
      for (;;) {
        if (parser->Token() != tokIdentifier) {
          AddErrorMessage("", ekIdentifierExpected, "");
          return false;
        }
        if (IsParamDuplicate(decl, upper, parser->TokenText(), group)) {
          AddErrorMessage("", ekDuplicateIdentifier, parser->RawText());
          return false;
        }
        group.push_back(parser->TokenText());
        orgNames.push_back(parser->RawText());
        parser->Next();
        if (parser->Token() != tokComma) break;
        parser->Next();
      }
      if (parser->Token() != tokColon) {
        AddErrorMessage("", ekColonExpected, "");
        return false;
      }
      parser->Next();
      TPSType* ptype = ReadType(nullptr, parser);
      if (!ptype) return false;
      ptype = MarkTypeUsed(ptype);
      for (size_t i = 0; i < group.size(); ++i) {
        TPSParameterDecl& p = decl.AddParam();
        p.Name = group[i];
        p.OrgName = orgNames[i];
        p.Mode = mode;
        p.ParamType = ptype;
        p.DeclareUnit = CurrentUnitName;
        p.DeclarePos = pos;
        p.DeclareRow = row;
        p.DeclareCol = col;
      }
      if (parser->Token() == tokCloseRound) {
        parser->Next();
        break;
      }
      if (parser->Token() != tokSemicolon) {
        AddErrorMessage("", ekSemicolonExpected, "");
        return false;
      }
      parser->Next();
    }
  }
  if (hasResult) {
    if (parser->Token() != tokColon) {
      AddErrorMessage("", ekColonExpected, "");
      return false;
    }
    parser->Next();
    TPSType* result = ReadType(nullptr, parser);
    if (!result) return false;
    decl.Result = MarkTypeUsed(result);
  }
  if (parser->Token() != tokSemicolon) {
    AddErrorMessage("", ekSemicolonExpected, "");
    return false;
  }
  parser->Next();

  // An external directive counts just for a name without a forward entry. After a matching forward
  // header it falls through to the section loop, which reports that begin was expected.
  if (parser->Token() == tokExternal && !forward) {
    if (!OnExternalProc) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser->Next();
    if (parser->Token() != tokString) {
      AddErrorMessage("", ekStringExpected, "");
      return false;
    }
    std::string raw = parser->RawText();
    // Drops the first and last character, the quotes around the token: a raw text of five
    // characters keeps the middle three. Doubled quotes inside are not folded, and a token shorter
    // than two characters becomes empty text.
    std::string importText = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string();
    parser->Next();
    if (parser->Token() != tokSemicolon) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser->Next();
    // The handler receives the address of the parsed declaration and hands over ownership of the
    // routine it returns. A null result makes the declaration fail.
    std::unique_ptr<TPSRegProc> reg = OnExternalProc(this, &decl, orgName, importText);
    if (!reg) {
      AddErrorMessage("", ekCustomError, "");
      return false;
    }
    // Set after the handler has returned, so the keyword in the script decides over whatever the
    // handler stored in these flags.
    reg->IsEvent = isEvent;
    reg->IsTask = isTask;
    auto ext = std::make_unique<TPSExternalProcedure>();
    // The plain pointer is taken before ownership moves into RegProcs. Moving a unique_ptr does
    // not move the routine, so the pointer remains good.
    ext->RegProc = reg.get();
    ext->Attributes.Assign(*attributes, true);
    TPSExternalProcedure* e = ext.get();
    Procs.push_back(std::move(ext));
    RegProcs.push_back(std::move(reg));
    return CheckProcAttributes(e);
  }

  // Builds the internal entry from the values read so far. The attributes are copied in here, so a
  // body that follows a forward declaration does not bring in its own.
  auto newProcedure = [&](bool forwarded) {
    TPSInternalProcedure* proc = AddInternalProcedure();
    proc->Name = upper;
    proc->NameHash = NameHash(upper);
    proc->OriginalName = orgName;
    proc->Decl = decl;
    proc->Forwarded = forwarded;
    proc->DeclareUnit = CurrentUnitName;
    proc->DeclarePos = declPos;
    proc->DeclareRow = declRow;
    proc->DeclareCol = declCol;
    proc->Attributes.Assign(*attributes, true);
    return proc;
  };

  if (parser->Token() == tokForward || headerOnly) {
    // A second header without a body for a name that is already forward is refused; what is
    // missing at this point is the body.
    if (forward) {
      AddErrorMessage("", ekBeginExpected, "");
      return false;
    }
    // With headerOnly the directive may be absent, so it is read here just when present.
    if (parser->Token() == tokForward) {
      parser->Next();
      if (parser->Token() != tokSemicolon) {
        AddErrorMessage("", ekSemicolonExpected, "");
        return false;
      }
      parser->Next();
    }
    TPSInternalProcedure* proc = newProcedure(true);
    return CheckProcAttributes(proc);
  }

  TPSInternalProcedure* proc;
  int32_t procNo;
  if (forward) {
    if (!forward->Decl.Same(decl)) {
      AddErrorMessage("", ekForwardParameterMismatch, "");
      return false;
    }
    // The body sees the names of its own header; the forward keeps its attributes.
    forward->Decl = decl;
    forward->Forwarded = false;
    proc = forward;
    // The body takes over the number of the forward entry, so calls compiled between the two
    // already carry the right number.
    procNo = forwardNo;
  } else {
    proc = newProcedure(false);
    procNo = static_cast<int32_t>(Procs.size()) - 1;
    if (!CheckProcAttributes(proc)) return false;
  }

  // The export directive is accepted and passed over; nothing is recorded for it.
  if (parser->Token() == tokExport) {
    parser->Next();
    if (parser->Token() != tokSemicolon) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser->Next();
  }
  // Variable and label sections may come in any order and repeat until begin ends the loop.
  for (;;) {
    if (parser->Token() == tokVar) {
      if (!ReadVarSection(proc)) return false;
    } else if (parser->Token() == tokLabel) {
      if (!ReadLabelSection(proc)) return false;
    } else if (parser->Token() == tokBegin) {
      break;
    } else {
      AddErrorMessage("", ekBeginExpected, "");
      return false;
    }
  }
  // Has to run between the sections and the body. The locals are complete by now, while the body
  // will add nameless temporaries to the same ProcVars list, and those would otherwise enter the
  // debug names.
  WriteProcedureNames(procNo, proc);
  EmitLocalVariables(proc);
  TPSBlockInfo block(nullptr);
  block.Proc = proc;
  block.ProcNo = procNo;
  block.SubType = bkProcBegin;
  if (!CompileBlock(&block)) return false;
  // Hints come after the body because compiling it is what marks variables as used. The label
  // check is last since it needs the code positions of the whole body.
  HintUnusedVariables(proc);
  return CheckLabels(proc);
}

// Emits one push per local at the very start of the routine, in list order, so that the place on
// the stack agrees with the index in ProcVars. Each takes one opcode byte and a four-byte type
// number, so three locals need 15 bytes. A variable without a type gets -1.
void TPSPascalCompiler::EmitLocalVariables(TPSInternalProcedure* proc) {
  for (auto& v : proc->ProcVars) {
    proc->Data.push_back(static_cast<char>(OpPushType));
    proc->Data += IntToBytes(v->VarType ? v->VarType->TypeNumber : -1);
  }
}

// Temporaries live in the same list but are created as used, so they cause no hint. Result has no
// declaration of its own, and its hint therefore points at the routine's header.
void TPSPascalCompiler::HintUnusedVariables(TPSInternalProcedure* proc) {
  for (auto& v : proc->ProcVars) {
    if (v->Used) continue;
    TPSPascalCompilerHint* hint = AddHint(CurrentUnitName, hkVariableNeverUsed, v->Name);
    hint->SetPositionValues(v->DeclarePos, v->DeclareRow, v->DeclareCol);
  }
  if (proc->Decl.Result && !proc->ResultUsed) {
    TPSPascalCompilerHint* hint = AddHint(CurrentUnitName, hkVariableNeverUsed, "Result");
    hint->SetPositionValues(proc->DeclarePos, proc->DeclareRow, proc->DeclareCol);
  }
}

// Finishes the jumps of a routine in three steps: every declared label must have a position, no
// goto may break the rules of the recorded statement ranges, and then the offset of each goto is
// written into the code. A failure in the first two leaves the code unpatched.
bool TPSPascalCompiler::CheckLabels(TPSInternalProcedure* proc) {
  for (int32_t i = 0; i < proc->Labels.Count(); ++i) {
    std::string item = proc->Labels.Get(i);
    int32_t pos = 0;
    // Puts the four low-byte-first bytes back together. The cast to uint8_t keeps a byte above 127
    // from spreading its sign into the higher bits. The bytes 10, 1, 0, 0 give 266, and four bytes
    // of 255 give -1.
    for (int b = 0; b < 4; ++b) pos |= static_cast<int32_t>(static_cast<uint8_t>(item[b])) << (8 * b);
    // -1 is the value ReadLabelSection stores at declaration; still finding it means no statement
    // carries the label.
    if (pos == -1) {
      AddErrorMessage("", ekLabelNotSet, item.substr(8));
      return false;
    }
  }
  // Every goto against every statement it might enter or leave, also those
  // compiled after the statement.
  for (const auto& range : proc->JumpRanges)
    if (CheckJumpsInRange(proc, range.first, range.second)) return false;
  // A goto entry holds the code position right behind the jump's four-byte offset, followed at
  // byte 4 by the label name. Label entries differ in having a hash in between.
  for (int32_t i = 0; i < proc->Gotos.Count(); ++i) {
    std::string item = proc->Gotos.Get(i);
    uint32_t after = 0;
    for (int b = 0; b < 4; ++b) after |= static_cast<uint32_t>(static_cast<uint8_t>(item[b])) << (8 * b);
    int32_t label = proc->FindLabel(item.substr(4));
    // The bounds keep the patch inside Data: a position below 4 would make after - 4 wrap round,
    // and one beyond the end would have no complete offset in front of it.
    if (label < 0 || after < 4 || after > proc->Data.size()) continue;
    std::string target = proc->Labels.Get(label);
    uint32_t labelPos = 0;
    for (int b = 0; b < 4; ++b)
      labelPos |= static_cast<uint32_t>(static_cast<uint8_t>(target[b])) << (8 * b);
    // The offset counts from the end of the offset field. With after at 50, a label at 80 gives 30
    // and one at 20 gives -30; the unsigned subtraction wraps and the cast turns it into the
    // negative number.
    std::string offset = IntToBytes(static_cast<int32_t>(labelPos - after));
    proc->Data.replace(after - 4, 4, offset);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Variables and labels.

bool TPSPascalCompiler::IsVarDuplicate(TPSInternalProcedure* proc, const std::string& upper,
                                       const std::vector<std::string>& line) const {
  // The scope decides what clashes. Inside a routine the name is held against its locals and
  // parameters but not against global variables, so a local may hide a global. With a null proc
  // the global variables are checked instead.
  if (upper == "RESULT") return true;
  if (IsDuplicate(upper, dupProcedures | dupConstants)) return true;
  uint32_t hash = NameHash(upper);
  if (proc) {
    for (auto& v : proc->ProcVars)
      if (v->NameHash == hash && v->Name == upper) return true;
    for (const TPSParameterDecl& p : proc->Decl.Params)
      if (p.Name == upper) return true;
  } else if (IsDuplicate(upper, dupVariables)) {
    return true;
  }
  // Names earlier in the same comma list are not stored as variables yet, so they are checked
  // separately.
  for (const std::string& n : line)
    if (n == upper) return true;
  return false;
}

// Reads a whole var section into the routine's ProcVars, or into the global Vars when proc is
// null. A further declaration is assumed as long as an identifier follows the semicolon, so any
// other token ends the section. Declarations read before an error remain stored.
bool TPSPascalCompiler::ReadVarSection(TPSInternalProcedure* proc) {
  TPSPascalParser* parser = parser_;
  parser->Next();  // VAR
  if (parser->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return false;
  }
  do {
    std::vector<std::string> line;
    std::vector<std::string> orgNames;
    int32_t pos = parser->TokenPos();
    int32_t row = parser->Row();
    int32_t col = parser->Column();
    for (;;) {
      if (parser->Token() != tokIdentifier) {
        AddErrorMessage("", ekIdentifierExpected, "");
        return false;
      }
      if (IsVarDuplicate(proc, parser->TokenText(), line)) {
        AddErrorMessage("", ekDuplicateIdentifier, parser->RawText());
        return false;
      }
      line.push_back(parser->TokenText());
      orgNames.push_back(parser->RawText());
      parser->Next();
      if (parser->Token() != tokComma) break;
      parser->Next();
    }
    if (parser->Token() != tokColon) {
      AddErrorMessage("", ekColonExpected, "");
      return false;
    }
    parser->Next();
    TPSType* type = ReadType(nullptr, parser);
    if (!type) return false;
    type = MarkTypeUsed(type);
    // Variables are stored in the order written. For a routine that order matters, because the
    // index in ProcVars becomes the local's number in the code.
    for (size_t i = 0; i < line.size(); ++i) {
      if (proc) {
        auto v = std::make_unique<TPSProcVar>();
        v->OrgName = orgNames[i];
        v->Name = line[i];
        v->NameHash = NameHash(line[i]);
        v->VarType = type;
        v->DeclareUnit = CurrentUnitName;
        v->DeclarePos = pos;
        v->DeclareRow = row;
        v->DeclareCol = col;
        proc->ProcVars.push_back(std::move(v));
      } else {
        auto v = std::make_unique<TPSVar>();
        v->OrgName = orgNames[i];
        v->Name = line[i];
        v->NameHash = NameHash(line[i]);
        v->VarType = type;
        v->DeclareUnit = CurrentUnitName;
        v->DeclarePos = pos;
        v->DeclareRow = row;
        v->DeclareCol = col;
        Vars.push_back(std::move(v));
      }
    }
    if (parser->Token() != tokSemicolon) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser->Next();
  } while (parser->Token() == tokIdentifier);
  return true;
}

// Reads a comma list of labels up to its semicolon. proc must not be null. A label added here has
// no position yet; CheckLabels rejects the routine if it never gets one.
bool TPSPascalCompiler::ReadLabelSection(TPSInternalProcedure* proc) {
  TPSPascalParser* parser = parser_;
  parser->Next();  // LABEL
  for (;;) {
    if (parser->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return false;
    }
    const std::string upper = parser->TokenText();
    // FindLabel also catches a name repeated in the same list, since a label is added before the
    // next name is read.
    bool taken = upper == "RESULT" || upper == proc->Name ||
                 IsDuplicate(upper, dupProcedures | dupVariables | dupConstants) ||
                 proc->FindLabel(upper) >= 0;
    for (const TPSParameterDecl& p : proc->Decl.Params)
      if (p.Name == upper) taken = true;
    for (auto& v : proc->ProcVars)
      if (v->Name == upper) taken = true;
    if (taken) {
      AddErrorMessage("", ekDuplicateIdentifier, upper);
      return false;
    }
    // The entry is a four-byte position, -1 for not yet placed, then the four-byte hash, then the
    // name. A label of four letters makes 12 bytes. FindLabel and CheckLabels cut the text at byte
    // 8, so this layout must not change alone.
    proc->Labels.Add(IntToBytes(-1) + IntToBytes(static_cast<int32_t>(NameHash(upper))) + upper);
    parser->Next();
    if (parser->Token() == tokSemicolon) {
      parser->Next();
      return true;
    }
    if (parser->Token() != tokComma) {
      AddErrorMessage("", ekCommaExpected, "");
      return false;
    }
    parser->Next();
  }
}

// ---------------------------------------------------------------------------
// Call arguments against a declaration.

bool TPSPascalCompiler::ValidateParameters(TPSBlockInfo* block, TPSParameters* params,
                                           TPSParametersDecl& decl) {
  // Pairs the arguments with the declared parameters and stores in each argument the ExpectedType
  // and ParamMode that WriteCall works from. Entries without a value are skipped on both sides of
  // the count, so two entries of which one is empty satisfy a single parameter.
  MarkSignatureUsed(decl);
  int32_t j = 0;
  const int32_t count = params ? params->Count() : 0;
  for (const TPSParameterDecl& p : decl.Params) {
    while (j < count && !params->Items[j]->Val) ++j;
    if (j >= count) {
      AddErrorMessage("", ekInvalidNumberOfParameters, "");
      return false;
    }
    TPSParameter* arg = params->Items[j].get();
    ++j;
    arg->ExpectedType = p.ParamType;
    arg->ParamMode = p.Mode;
    TPSValue* value = arg->Val.get();
    auto mismatch = [&]() {
      AddErrorMessageAt("", ekTypeMismatch, "", value->Pos, value->Row, value->Col);
      return false;
    };
    const bool byReference = p.Mode != modeIn;
    // A var or out argument must be something that can be referred to, so a constant, a call or an
    // operation is refused here.
    if (byReference && !dynamic_cast<TPSValueVar*>(value)) {
      AddErrorMessageAt("", ekVariableExpected, "", value->Pos, value->Row, value->Col);
      return false;
    }
    // An untyped or any-string parameter has no fixed type, so the type of the argument becomes
    // the expected one. For any-string it must be one of the string or character types.
    if (!p.ParamType || p.ParamType == AnyStringType) {
      TPSType* own = GetValueType(block, value);
      if (p.ParamType == AnyStringType) {
        uint8_t code = own ? own->TypeCode : 0;
        if (code != tcString && code != tcChar && code != tcWideChar && code != tcWideString &&
            code != tcUnicodeString)
          return mismatch();
        // A single character is passed as a string: a Char as String and a WideChar as
        // UnicodeString.
        if (code == tcChar) own = FindBaseType(tcString);
        if (code == tcWideChar) own = FindBaseType(tcUnicodeString);
      }
      arg->ExpectedType = own;
      continue;
    }
    // Value arguments are not compared with the declared type here. WriteCall assigns them to a
    // temporary of the expected type, and that assignment does the check.
    if (!byReference) continue;
    TPSType* own = ResolveTypeLink(GetValueType(block, value));
    TPSType* want = ResolveTypeLink(p.ParamType);
    // By reference there is no conversion, so the types must agree. Arrays may be declared under
    // different names as long as their element type is the same object.
    if (want->TypeCode == tcArray && own && own->TypeCode == tcArray) {
      if (static_cast<TPSArrayType*>(want)->ElementType != static_cast<TPSArrayType*>(own)->ElementType)
        return mismatch();
    } else if (TypesDiffer(want, own) || !own) {
      return mismatch();
    }
  }
  // Entries left over after the last parameter may be empty, but one with a value means too many
  // arguments.
  for (; j < count; ++j) {
    if (params->Items[j]->Val) {
      AddErrorMessage("", ekInvalidNumberOfParameters, "");
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Debug text.

void TPSPascalCompiler::WriteProcedureNames(int32_t procNo, TPSInternalProcedure* proc) {
  // Writes two records in one go: tag 2 with Result and the parameter names, tag 3 with the
  // locals. Both carry the routine number, end each name with byte 1 and close with byte 0. For a
  // function with one parameter x the first reads 2, number, "Result", 1, "x", 1, 0. Names keep
  // their written spelling.
  std::string rec(1, '\2');
  rec += IntToBytes(procNo);
  if (proc->Decl.Result) rec += std::string("Result") + '\1';
  for (const TPSParameterDecl& p : proc->Decl.Params) rec += p.OrgName + '\1';
  rec.push_back('\0');
  rec.push_back('\3');
  rec += IntToBytes(procNo);
  for (auto& v : proc->ProcVars) rec += v->OrgName + '\1';
  rec.push_back('\0');
  AppendDebugOutput(rec);
}

// Ties the parser's present position to the present end of the routine's code, so it has to run
// before the code of the statement is emitted. The record is tag 4, the unit name, byte 1 and five
// four-byte numbers; for a four-letter unit name that makes 26 bytes.
void TPSPascalCompiler::WritePositionRecord(int32_t procNo, TPSInternalProcedure* proc) {
  int32_t pos = parser_->TokenPos();
  int32_t row = parser_->Row();
  int32_t col = parser_->Column();
  std::string unit = CurrentUnitName;
  // The handler works with the local copies, and the record is built from those copies after it
  // returns.
  if (OnMapPosition) OnMapPosition(this, pos, row, unit, col);
  std::string rec(1, '\4');
  rec += unit;
  rec.push_back('\1');
  rec += IntToBytes(procNo);
  rec += IntToBytes(static_cast<int32_t>(proc->Data.size()));
  rec += IntToBytes(pos);
  rec += IntToBytes(row);
  rec += IntToBytes(col);
  AppendDebugOutput(rec);
}

// A handler that returns false suppresses the record for this statement; without a handler the
// record is written.
void TPSPascalCompiler::WriteLineInfo(TPSBlockInfo* block) {
  if (OnStatementPosition && !OnStatementPosition(this, CurrentUnitName, parser_->TokenPos()))
    return;
  WritePositionRecord(block->ProcNo, block->Proc);
}

}  // namespace quarn
