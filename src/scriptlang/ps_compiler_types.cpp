// Type records, type denotations and sections, compatibility, type numbers.
#include "scriptlang/ps_compiler.h"

#include <typeinfo>

namespace quarn {

// Sets three views of one name: DeclaredName keeps the spelling as written, Name is the upper-case
// form, and NameHash is computed from Name. They have to change together, so rename a type through
// this method rather than by assigning one field.
void TPSType::SetName(std::string_view declared) {
  DeclaredName = declared;
  Name = AsciiUpperCase(declared);
  NameHash = quarn::NameHash(Name);
}

// Bits a value of this set needs, one per possible element. Byte and char elements give 256. An
// enumeration gives its highest ordinal plus one, so (red, green, blue) with HighValue 2 needs 3
// bits. A missing or other element type gives 0.
int32_t TPSSetType::BitSize() const {
  if (!ElementType) return 0;
  if (ElementType->TypeCode == tcU8 || ElementType->TypeCode == tcChar) return 256;
  if (auto* e = dynamic_cast<const TPSEnumType*>(ElementType))
    return static_cast<int32_t>(e->HighValue) + 1;
  return 0;
}

// Appends a blank parameter and returns it for the caller to fill in. ReadProceduralType finishes
// with each one before it adds the next.
TPSParameterDecl& TPSParametersDecl::AddParam() {
  Params.emplace_back();
  return Params.back();
}

// Signatures match on result type, parameter count, and the mode and type of each parameter in
// order; parameter names play no part. Types are compared by pointer and links are not followed
// here, so both sides should already hold resolved types.
bool TPSParametersDecl::Same(const TPSParametersDecl& other) const {
  if (Result != other.Result || Params.size() != other.Params.size()) return false;
  for (size_t i = 0; i < Params.size(); ++i) {
    if (Params[i].Mode != other.Params[i].Mode) return false;
    if (Params[i].ParamType != other.Params[i].ParamType) return false;
  }
  return true;
}

// Follows a single hop only. That is enough for the links ReadType builds, because it resolves the
// target before storing it. Null passes through unchanged.
TPSType* TPSPascalCompiler::ResolveTypeLink(TPSType* type) {
  if (type && type->TypeCode == tcTypeLink) return static_cast<TPSTypeLink*>(type)->LinkTarget;
  return type;
}

// Compares by identity after following links, so two separately declared records with equal fields
// still differ. The test is not symmetric on null: a null b counts as no difference, while a null
// a against a real b does differ.
bool TPSPascalCompiler::TypesDiffer(TPSType* a, TPSType* b) {
  a = ResolveTypeLink(a);
  b = ResolveTypeLink(b);
  return a != b && b != nullptr;
}

// Creates the record class that belongs to the code, stamps it with the current unit and hands
// ownership to Types. Callers static_cast the result to the class chosen here, so a change to this
// mapping must be matched at those casts.
TPSType* TPSPascalCompiler::NewTypeOfCode(uint8_t code) {
  std::unique_ptr<TPSType> type;
  switch (code) {
    case tcRecord:
      type = std::make_unique<TPSRecordType>();
      break;
    case tcArray:
      type = std::make_unique<TPSArrayType>();
      break;
    case tcStaticArray:
      type = std::make_unique<TPSStaticArrayType>();
      break;
    case tcVariant:
    // Both variant codes share one class, so the code is passed along to tell them apart.
    case tcNotificationVariant:
      type = std::make_unique<TPSVariantType>(code, this);
      break;
    case tcProcPtr:
      type = std::make_unique<TPSProceduralType>();
      break;
    case tcSet:
      type = std::make_unique<TPSSetType>();
      break;
    case tcClass:
      type = std::make_unique<TPSClassType>();
      break;
    case tcInterface:
      type = std::make_unique<TPSInterfaceType>();
      break;
    case tcEnum:
      type = std::make_unique<TPSEnumType>();
      break;
    case tcExtClass:
      type = std::make_unique<TPSUndefinedClassType>();
      break;
    case tcTypeLink:
      type = std::make_unique<TPSTypeLink>();
      break;
    default:
      // Codes without a class of their own become a plain TPSType, which is the exact class
      // FindBaseType searches for.
      type = std::make_unique<TPSType>(code);
      break;
  }
  type->UnitName = CurrentUnitName;
  return AppendType(std::move(type));
}

// Types owns the record from here on, and the returned raw pointer is only borrowed. The pointer
// stays good when the vector grows, since only the unique_ptr moves and not the record it points
// to.
TPSType* TPSPascalCompiler::AppendType(std::unique_ptr<TPSType> type) {
  Types.push_back(std::move(type));
  return Types.back().get();
}

// Returns the first plain type with this code, creating one if there is none, and marks it used in
// both cases so that it has a type number.
TPSType* TPSPascalCompiler::FindBaseType(uint8_t code) {
  for (auto& t : Types) {
    // Only a plain type of the code, not one of the derived kinds.
    const TPSType& candidate = *t;
    // typeid asks for the exact class; a dynamic_cast to TPSType would accept the derived kinds as
    // well.
    if (candidate.TypeCode == code && typeid(candidate) == typeid(TPSType)) return MarkTypeUsed(t.get());
  }
  TPSType* type = NewTypeOfCode(code);
  return MarkTypeUsed(type);
}

// An existing type of that name wins, and the text is then not looked at, even if it would
// describe a different type.
TPSType* TPSPascalCompiler::GetOrAddType(std::string_view name, std::string_view text) {
  if (TPSType* t = FindType(name)) return t;
  return AddTypeFromText(name, text);
}

// Expects the name already in upper case. The flags choose which tables are searched, but RESULT
// is refused whatever the flags say.
bool TPSPascalCompiler::IsDuplicate(const std::string& upper, uint32_t flags) const {
  if (upper == "RESULT") return true;
  if ((flags & dupTypes) && FindTypeIndex(upper, true) >= 0) return true;
  if ((flags & dupProcedures) && FindProcIndex(upper) >= 0) return true;
  if ((flags & dupVariables) && FindVarIndex(upper) >= 0) return true;
  if ((flags & dupConstants) && FindConstIndex(upper) >= 0) return true;
  return false;
}

// BooleanType is recognised by identity, the three sized variants by their upper-case name. Null
// is not boolean.
bool TPSPascalCompiler::IsBooleanType(const TPSType* type) const {
  if (!type) return false;
  if (type == BooleanType) return true;
  return type->Name == "LONGBOOL" || type->Name == "WORDBOOL" || type->Name == "BYTEBOOL";
}

// An empty unit name, the current unit and SYSTEM are visible without a uses entry; other units
// must be listed by the current unit. Names are compared in upper case, and with no current unit
// set the uses test fails.
bool TPSPascalCompiler::IsUnitVisible(std::string_view unit) const {
  if (unit.empty()) return true;
  std::string upper = AsciiUpperCase(unit);
  if (upper == AsciiUpperCase(CurrentUnitName) || upper == "SYSTEM") return true;
  return CurrentUnit && CurrentUnit->HasUses(upper);
}

// Gives a type its number the first time it is needed, after marking the types it is built from.
// It returns the type behind a link, so callers should store the result back in place of what they
// passed. Null comes back as null.
TPSType* TPSPascalCompiler::MarkTypeUsed(TPSType* type) {
  type = ResolveTypeLink(type);
  if (!type || type->Used) return type;
  // Set before the walk below, so a type that reaches itself through its own parts stops at the
  // test above instead of recursing forever.
  type->Used = true;
  if (auto* rec = dynamic_cast<TPSRecordType*>(type)) {
    // Storing the result replaces a link in the field with its target, so a used record refers to
    // its field types directly.
    for (auto& f : rec->Fields) f.FieldType = MarkTypeUsed(f.FieldType);
  } else if (auto* arr = dynamic_cast<TPSArrayType*>(type)) {
    arr->ElementType = MarkTypeUsed(arr->ElementType);
  } else if (auto* set = dynamic_cast<TPSSetType*>(type)) {
    set->ElementType = MarkTypeUsed(set->ElementType);
  } else if (auto* pt = dynamic_cast<TPSProceduralType*>(type)) {
    MarkSignatureUsed(pt->Signature);
  }
  // Numbered after its parts: if TypeCounter is 5 and a record has one field of a type not yet
  // used, the field's type takes 5 and the record takes 6. Moving this line above the walk would
  // change that order.
  type->TypeNumber = TypeCounter++;
  return type;
}

// Marks the result and each parameter type, and swaps links for their targets on the way. A
// procedure without a result keeps its null Result.
void TPSPascalCompiler::MarkSignatureUsed(TPSParametersDecl& decl) {
  decl.Result = MarkTypeUsed(decl.Result);
  for (auto& p : decl.Params) p.ParamType = MarkTypeUsed(p.ParamType);
}

// ---------------------------------------------------------------------------
// Type denotations.

TPSType* TPSPascalCompiler::TypeFromStart(const std::string& upper) const {
  int32_t i = FindTypeIndex(upper, false);
  return i < 0 ? nullptr : Types[i].get();
}

// Dispatches on the token that starts a type denotation. A null name means the type is used in
// place, as for an array element or record field; a name means it is being declared. A failure
// returns nullptr, and the caller is expected to give up without a message of its own.
TPSType* TPSPascalCompiler::ReadType(const std::string* name, TPSPascalParser* parser) {
  // Switches the messages on or off for this parser. The nullptr result is the same either way, so
  // callers must test it and not rely on an error having been added.
  const bool report = ReportsOn(parser);
  switch (parser->Token()) {
    case tokIdentifier: {
      TPSType* found = TypeFromStart(parser->TokenText());
      if (!found) {
        if (report) AddErrorMessage("", ekUnknownType, parser->RawText());
        return nullptr;
      }
      // Resolving first keeps links one level deep. With A = Integer and B = A, B points straight
      // at Integer and not at A, which ResolveTypeLink depends on.
      found = ResolveTypeLink(found);
      parser->Next();
      if (!name) return found;
      // A declared alias gets a record of its own, so its name, unit and attributes do not touch
      // the type it refers to.
      auto link = std::make_unique<TPSTypeLink>();
      link->SetName(*name);
      link->LinkTarget = found;
      link->UnitName = CurrentUnitName;
      link->SourcePos = parser->TokenPos();
      link->SourceRow = parser->Row();
      link->SourceCol = parser->Column();
      return AppendType(std::move(link));
    }
    case tokOpenRound:
      return ReadEnumeration(name, parser);
    case tokArray:
      return ReadArrayType(name, parser);
    case tokRecord:
      return ReadRecordType(name, parser);
    case tokSet:
      return ReadSetType(name, parser);
    case tokProcedure:
    case tokFunction:
    case tokTask:
    case tokEvent:
      return ReadProceduralType(name ? *name : std::string(), parser);
    case tokInterface:
      return ReadInterfaceType(name, parser);
    default:
      if (report) AddErrorMessage("", ekIdentifierExpected, "");
      return nullptr;
  }
}

// Reads the names in parentheses and adds a constant for each one, typed with the new enumeration.
// The type has to exist before the loop because those constants point to it.
TPSType* TPSPascalCompiler::ReadEnumeration(const std::string* name, TPSPascalParser* parser) {
  const bool report = ReportsOn(parser);
  auto* type = static_cast<TPSEnumType*>(NewTypeOfCode(tcEnum));
  if (name) type->SetName(*name);
  type->SourcePos = parser->TokenPos();
  type->SourceRow = parser->Row();
  type->SourceCol = parser->Column();
  parser->Next();
  uint32_t ordinal = 0;
  for (;;) {
    if (parser->Token() != tokIdentifier) {
      if (report) AddErrorMessage("", ekIdentifierExpected, "");
      return nullptr;
    }
    if (TypeFromStart(parser->TokenText())) {
      if (report) AddErrorMessage("", ekDuplicateIdentifier, parser->RawText());
      return nullptr;
    }
    auto constant = std::make_unique<TPSConstant>();
    constant->OrgName = parser->RawText();
    constant->Name = parser->TokenText();
    constant->NameHash = NameHash(constant->Name);
    constant->DeclareUnit = CurrentUnitName;
    constant->DeclarePos = parser->TokenPos();
    constant->DeclareRow = parser->Row();
    constant->DeclareCol = parser->Column();
    constant->Value = NewConstValue(type);
    // Ordinals follow the order of the names: (red, green, blue) gives 0, 1 and 2.
    constant->Value->Int = ordinal;
    Constants.push_back(std::move(constant));
    parser->Next();
    if (parser->Token() == tokCloseRound) {
      // ordinal has not been advanced past the last name yet, so it is the highest value and not
      // the count: 2 for three names.
      type->HighValue = ordinal;
      parser->Next();
      return type;
    }
    if (parser->Token() != tokComma) {
      if (report) AddErrorMessage("", ekCloseRoundExpected, "");
      return nullptr;
    }
    parser->Next();
    ++ordinal;
  }
}

// Reads both array forms. A bracketed range makes a static array with a start index and a count;
// without brackets the result is a dynamic array. Either form may nest, since the element is read
// by ReadType again.
TPSType* TPSPascalCompiler::ReadArrayType(const std::string* name, TPSPascalParser* parser) {
  const bool report = ReportsOn(parser);
  parser->Next();  // ARRAY
  bool isStatic = false;
  int32_t low = 0;
  int32_t count = 0;
  if (parser->Token() == tokOpenSquare) {
    isStatic = true;
    parser->Next();
    // Reads one bound, which must be a constant of an integer type whose value can be fetched.
    // When the expression itself fails, no further message is added here.
    auto readBound = [&](int32_t& out) {
      std::unique_ptr<TPSConstValue> v = ReadConstantExpression(parser);
      if (!v) return false;
      uint8_t code = v->FType ? v->FType->TypeCode : 0;
      bool ok = IsIntegerType(code);
      if (ok) {
        ok = true;
        out = static_cast<int32_t>(GetInt64Value(*v, ok));
      }
      if (!ok) {
        AddErrorMessage("", ekTypeMismatch, "");
        return false;
      }
      return true;
    };
    if (!readBound(low)) return nullptr;
    if (parser->Token() != tokTwoDots) {
      AddErrorMessage("", ekPeriodExpected, "");
      return nullptr;
    }
    parser->Next();
    int32_t high = 0;
    if (!readBound(high)) return nullptr;
    // Worked out in 64 bits because the full int32 range would overflow: -2147483648..2147483647
    // gives 4294967296, which the limit below then refuses. The range 1..10 gives 10, and 5..4
    // gives 0, which is accepted as an empty array.
    int64_t n = static_cast<int64_t>(high) - low + 1;
    if (n < 0 || n > 536870911) {
      AddErrorMessage("", ekTypeMismatch, "");
      return nullptr;
    }
    count = static_cast<int32_t>(n);
    if (parser->Token() != tokCloseSquare) {
      AddErrorMessage("", ekCloseSquareExpected, "");
      return nullptr;
    }
    parser->Next();
  }
  if (parser->Token() != tokOf) {
    if (report || isStatic) AddErrorMessage("", ekOfExpected, "");
    return nullptr;
  }
  parser->Next();
  // The element type's own error is the one message.
  TPSType* element = ReadType(nullptr, parser);
  if (!element) return nullptr;
  // An unnamed dynamic array over an element type already in use is looked up first. Types are
  // told apart by pointer, so two places that write the same array of T should end up with one
  // record.
  if (!isStatic && !name && element->Used) {
    for (auto& t : Types) {
      // The code must be tested as well as the class, because a static array is also a
      // TPSArrayType and would pass the cast below.
      if (t->TypeCode != tcArray) continue;
      auto* arr = dynamic_cast<TPSArrayType*>(t.get());
      // Named arrays may be reused too, except those whose name begins with an exclamation mark.
      if (arr && arr->ElementType == element && (arr->Name.empty() || arr->Name[0] != '!'))
        return arr;
    }
  }
  TPSArrayType* arr;
  if (isStatic) {
    auto* sa = static_cast<TPSStaticArrayType*>(NewTypeOfCode(tcStaticArray));
    sa->StartIndex = low;
    sa->ElementCount = count;
    arr = sa;
  } else {
    arr = static_cast<TPSArrayType*>(NewTypeOfCode(tcArray));
  }
  if (name) arr->SetName(*name);
  arr->ElementType = element;
  arr->SourcePos = parser->TokenPos();
  arr->SourceRow = parser->Row();
  arr->SourceCol = parser->Column();
  return arr;
}

// Collects the fields in a local list and creates the record type only once END is reached, so a
// syntax error does not leave a half-filled record in Types. The position is taken before RECORD
// is consumed.
TPSType* TPSPascalCompiler::ReadRecordType(const std::string* name, TPSPascalParser* parser) {
  const bool report = ReportsOn(parser);
  int32_t pos = parser->TokenPos();
  int32_t row = parser->Row();
  int32_t col = parser->Column();
  parser->Next();  // RECORD
  std::vector<TPSRecordFieldTypeDef> fields;
  do {
    // Index of the first field in this group. In "x, y: Integer" both names are stored before the
    // type is known, and it is filled in from this index on.
    size_t groupStart = fields.size();
    for (;;) {
      if (parser->Token() != tokIdentifier) {
        if (report) AddErrorMessage("", ekIdentifierExpected, "");
        return nullptr;
      }
      std::string upper = parser->TokenText();
      uint32_t hash = NameHash(upper);
      for (size_t i = 0; i < groupStart; ++i) {
        // The hash is a quick filter; the name comparison decides, as two names can share a hash.
        if (fields[i].FieldNameHash == hash && fields[i].FieldName == upper) {
          if (report) AddErrorMessage("", ekDuplicateIdentifier, parser->RawText());
          return nullptr;
        }
      }
      TPSRecordFieldTypeDef field;
      field.FieldOrgName = parser->RawText();
      field.FieldName = upper;
      field.FieldNameHash = hash;
      fields.push_back(std::move(field));
      parser->Next();
      if (parser->Token() != tokComma) break;
      parser->Next();
    }
    if (parser->Token() != tokColon) {
      if (report) AddErrorMessage("", ekColonExpected, "");
      return nullptr;
    }
    parser->Next();
    TPSType* fieldType = ReadType(nullptr, parser);
    if (!fieldType) return nullptr;
    fieldType = ResolveTypeLink(fieldType);
    for (size_t i = groupStart; i < fields.size(); ++i) fields[i].FieldType = fieldType;
    if (parser->Token() != tokSemicolon) {
      if (report) AddErrorMessage("", ekSemicolonExpected, "");
      return nullptr;
    }
    parser->Next();
  } while (parser->Token() != tokEnd);
  parser->Next();  // END
  auto* rec = static_cast<TPSRecordType*>(NewTypeOfCode(tcRecord));
  if (name) rec->SetName(*name);
  rec->Fields = std::move(fields);
  rec->SourcePos = pos;
  rec->SourceRow = row;
  rec->SourceCol = col;
  return rec;
}

// The element must be a named type: a byte, a char or an enumeration. An enumeration written in
// place is not accepted after OF.
TPSType* TPSPascalCompiler::ReadSetType(const std::string* name, TPSPascalParser* parser) {
  parser->Next();  // SET
  if (parser->Token() != tokOf) {
    AddErrorMessage("", ekOfExpected, "");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return nullptr;
  }
  // Links are resolved before the code is tested, otherwise an alias of an enumeration would be
  // seen as tcTypeLink and refused.
  TPSType* element = ResolveTypeLink(TypeFromStart(parser->TokenText()));
  if (!element) {
    AddErrorMessage("", ekUnknownIdentifier, "");
    return nullptr;
  }
  if (element->TypeCode != tcU8 && element->TypeCode != tcChar && element->TypeCode != tcEnum) {
    AddErrorMessage("", ekTypeMismatch, "");
    return nullptr;
  }
  // A set holds at most 256 elements; the machine refuses a larger one.
  if (auto* e = dynamic_cast<const TPSEnumType*>(element); e != nullptr && e->HighValue > 255) {
    AddErrorMessage("", ekTypeMismatch, "");
    return nullptr;
  }
  parser->Next();
  auto* set = static_cast<TPSSetType*>(NewTypeOfCode(tcSet));
  if (name) set->SetName(*name);
  set->ElementType = element;
  set->SourcePos = parser->TokenPos();
  set->SourceRow = parser->Row();
  set->SourceCol = parser->Column();
  return set;
}

// Reads INTERFACE, a parent in parentheses, a GUID string in square brackets, then method headers
// up to END. The parent is mandatory and must itself be an interface; the cast to TPSInterfaceType
// further down relies on that check.
TPSType* TPSPascalCompiler::ReadInterfaceType(const std::string* name, TPSPascalParser* parser) {
  parser->Next();  // INTERFACE
  if (parser->Token() != tokOpenRound) {
    AddErrorMessage("", ekOpenRoundExpected, "");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return nullptr;
  }
  TPSType* parentType = FindType(parser->TokenText());
  if (!parentType) {
    AddErrorMessage("", ekUnknownType, parser->RawText());
    return nullptr;
  }
  if (parentType->TypeCode != tcInterface) {
    AddErrorMessage("", ekTypeMismatch, "");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokCloseRound) {
    AddErrorMessage("", ekCloseRoundExpected, "");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokOpenSquare) {
    AddErrorMessage("", ekOpenSquareExpected, "");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokString) {
    AddErrorMessage("", ekStringExpected, "");
    return nullptr;
  }
  std::string raw = parser->RawText();
  // The raw token still carries its quotes, so the first and last characters are cut off before
  // the GUID is parsed.
  std::string text = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string();
  uint8_t guid[16];
  if (!StringToGuid(text, guid)) {
    AddErrorMessage("", ekCustomError, "'" + text + "' is not a valid GUID value");
    return nullptr;
  }
  parser->Next();
  if (parser->Token() != tokCloseSquare) {
    AddErrorMessage("", ekCloseSquareExpected, "");
    return nullptr;
  }
  parser->Next();
  TPSInterface* intf = nullptr;
  // AddInterface reports trouble by throwing. The exception is turned into an ordinary compiler
  // message here so that this reader fails with nullptr like the others.
  try {
    intf = AddInterface(static_cast<TPSInterfaceType*>(parentType)->Intf, guid,
                        name ? std::string_view(*name) : std::string_view());
  } catch (const EPSCompilerException& e) {
    AddErrorMessage("", ekCustomError, e.what());
    return nullptr;
  }
  while (parser->Token() != tokEnd) {
    if (!intf->AddMethodFromParser(parser)) {
      AddErrorMessage("", ekCustomError, "Invalid method");
      return nullptr;
    }
    // AddMethodFromParser must stop on the token after the header, since exactly one token is
    // skipped here without being checked.
    parser->Next();  // the ";" after the header
  }
  parser->Next();  // END
  return intf->Type;
}

// Builds the signature in a local declaration and moves it into a new type only when the whole
// header has been read. An empty name leaves the type unnamed. Event types are refused at once.
TPSType* TPSPascalCompiler::ReadProceduralType(const std::string& name, TPSPascalParser* parser) {
  const bool report = ReportsOn(parser);
  TPSToken kind = parser->Token();
  if (kind == tokEvent) {
    if (report) AddErrorMessage("", ekEventTypeNotAllowed, "");
    return nullptr;
  }
  const bool isTask = kind == tokTask;
  TPSParametersDecl decl;
  parser->Next();
  // Parameter and result types must be given by name; a denotation such as an array or record
  // written in place is not read here.
  auto readTypeName = [&](TPSType*& out) {
    if (parser->Token() != tokIdentifier) {
      if (report) AddErrorMessage("", ekIdentifierExpected, "");
      return false;
    }
    out = FindType(parser->TokenText());
    if (!out) {
      if (report) AddErrorMessage("", ekUnknownIdentifier, parser->RawText());
      return false;
    }
    parser->Next();
    return true;
  };
  if (parser->Token() == tokOpenRound) {
    parser->Next();
    for (;;) {
      // A parameter marked const keeps this mode too, so const and unmarked parameters produce the
      // same signature.
      TPSParamMode mode = modeIn;
      if (parser->Token() == tokConst) {
        parser->Next();
      } else if (parser->Token() == tokOut || parser->Token() == tokVar) {
        mode = parser->Token() == tokOut ? modeOut : modeVar;
        // A task takes neither var nor out parameters.
        if (isTask) {
          if (report) AddErrorMessage("", ekTaskVarParams, "");
          return nullptr;
        }
        parser->Next();
      }
      size_t groupStart = decl.Params.size();
      // Taken once per group, so in "a, b: Integer" both parameters carry the position of a.
      int32_t pos = parser->TokenPos();
      int32_t row = parser->Row();
      int32_t col = parser->Column();
      for (;;) {
        if (parser->Token() != tokIdentifier) {
          if (report) AddErrorMessage("", ekIdentifierExpected, "");
          return nullptr;
        }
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
      if (parser->Token() != tokColon) {
        if (report) AddErrorMessage("", ekColonExpected, "");
        return nullptr;
      }
      parser->Next();
      TPSType* ptype = nullptr;
      if (!readTypeName(ptype)) return nullptr;
      // Only the parameters added since groupStart get this type; those of earlier groups already
      // have theirs.
      for (size_t i = groupStart; i < decl.Params.size(); ++i) decl.Params[i].ParamType = ptype;
      if (parser->Token() == tokCloseRound) {
        parser->Next();
        break;
      }
      if (parser->Token() != tokSemicolon) {
        if (report) AddErrorMessage("", ekSemicolonExpected, "");
        return nullptr;
      }
      parser->Next();
    }
  }
  if (kind == tokFunction) {
    if (parser->Token() != tokColon) {
      if (report) AddErrorMessage("", ekColonExpected, "");
      return nullptr;
    }
    parser->Next();
    if (!readTypeName(decl.Result)) return nullptr;
  }
  auto* type = static_cast<TPSProceduralType*>(NewTypeOfCode(tcProcPtr));
  if (!name.empty()) type->SetName(name);
  type->Signature = std::move(decl);
  type->SourcePos = parser->TokenPos();
  type->SourceRow = parser->Row();
  type->SourceCol = parser->Column();
  return type;
}

// Reads declarations of the form name = type; until the next token is neither an identifier nor an
// opening square bracket, which would begin the attributes of another declaration. False means the
// section was abandoned.
bool TPSPascalCompiler::ReadTypeSection(TPSPascalParser* parser) {
  parser->Next();  // TYPE
  for (;;) {
    TPSAttributes attributes;
    if (!ReadAttributes(attributes)) return false;
    TPSToken tok = parser->Token();
    if (tok == tokProcedure || tok == tokFunction || tok == tokEvent || tok == tokTask)
      return ReadProcedure(false, &attributes);
    if (tok != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return false;
    }
    // Copied before the parser moves on, because both the duplicate message and the new type need
    // the name as written.
    std::string written = parser->RawText();
    if (IsDuplicate(parser->TokenText(), dupTypes | dupProcedures | dupVariables)) {
      AddErrorMessage("", ekDuplicateIdentifier, written);
      return false;
    }
    parser->Next();
    if (parser->Token() != tokEqual) {
      AddErrorMessage("", ekIsExpected, "");
      return false;
    }
    parser->Next();
    TPSType* type = ReadType(&written, parser);
    if (!type) return false;
    // Attributes are attached before the handlers run, so a handler sees the complete list on the
    // type and not just its own attribute.
    type->Attributes.Assign(attributes, true);
    for (auto& attr : type->Attributes.Items)
      if (attr->AType && attr->AType->OnApplyAttributeToType)
        attr->AType->OnApplyAttributeToType(this, type, attr.get());
    if (parser->Token() != tokSemicolon) {
      AddErrorMessage("", ekSemicolonExpected, "");
      return false;
    }
    parser->Next();
    if (parser->Token() != tokIdentifier && parser->Token() != tokOpenSquare) return true;
  }
}

// ---------------------------------------------------------------------------
// Compatibility and value types.

bool TPSPascalCompiler::AreCompatible(TPSType* a, TPSType* b, bool cast) {
  // Decides by type code whether b can be used where a is wanted, and the order of the arguments
  // matters: a real a accepts an integer b, but an integer a does not accept a real b. The tests
  // run from general to specific, and the first match decides.
  a = ResolveTypeLink(a);
  b = ResolveTypeLink(b);
  if (!a || !b) return false;
  const uint8_t ca = a->TypeCode;
  const uint8_t cb = b->TypeCode;
  auto isArray = [](uint8_t c) { return c == tcArray || c == tcStaticArray; };
  auto isText = [](uint8_t c) {
    return c == tcString || c == tcPChar || c == tcChar || c == tcWideString || c == tcWideChar;
  };
  if (ca == tcProcPtr && a == b) return true;
  // A pointer or variant on either side is accepted with anything, which is why this comes before
  // the specific rules.
  if (ca == tcPointer || cb == tcPointer || ca == tcVariant || cb == tcVariant ||
      ca == tcNotificationVariant || cb == tcNotificationVariant)
    return true;
  if (IsIntegerType(ca) && IsIntegerType(cb)) return true;
  if (IsRealType(ca) && IsNumericType(cb)) return true;
  if ((ca == tcPChar || ca == tcString) && isText(cb)) return true;
  if (isArray(ca) && isArray(cb))
    return AreCompatible(static_cast<TPSArrayType*>(a)->ElementType,
                         static_cast<TPSArrayType*>(b)->ElementType, false);
  if (ca == tcChar && cb == tcChar) return true;
  if (ca == tcSet && cb == tcSet) return true;
  if ((ca == tcChar || ca == tcWideChar) && (cb == tcChar || cb == tcWideChar)) return true;
  if ((ca == tcWideString || ca == tcUnicodeString) && (isText(cb) || cb == tcUnicodeString))
    return true;
  if (cb == tcUnicodeString) return true;
  if (ca == tcRecord && cb == tcRecord) return !TypesDiffer(a, b);
  if (ca == tcEnum && cb == tcEnum) return true;
  // Enumerations and integers mix only under an explicit cast, in either direction.
  if (cast && ((IsIntegerType(ca) && cb == tcEnum) || (ca == tcEnum && IsIntegerType(cb))))
    return true;
  if (ca == tcClass) {
    TPSCompileTimeClass* cl = static_cast<TPSClassType*>(a)->Cl;
    return (cl && cl->IsCompatibleClass(b)) || cb == tcU32 || cb == tcS32;
  }
  // Two integer types were already accepted above, so a 32-bit integer reaching this point can
  // only match a class. It mirrors the class rule just before.
  if (ca == tcU32 || ca == tcS32) return cb == tcClass;
  if (ca == tcInterface) return IsInterfaceCompatible(static_cast<TPSInterfaceType*>(a)->Intf, b);
  if (ca == tcExtClass && cb == tcExtClass) {
    TPSExtClass* ea = static_cast<TPSUndefinedClassType*>(a)->ExtClass;
    TPSExtClass* eb = static_cast<TPSUndefinedClassType*>(b)->ExtClass;
    return ea && ea->CompatibleClass(eb);
  }
  return false;
}

// Maps a parameter slot to its type. In a function slot 0 is the result and the parameters start
// at slot 1, so slot 2 is Params[1]; in a procedure slot 2 is Params[2]. A slot out of range, or a
// block without a procedure, gives nullptr.
TPSType* TPSPascalCompiler::GetParamType(TPSBlockInfo* block, int32_t slot) {
  if (!block || !block->Proc) return nullptr;
  TPSParametersDecl& decl = block->Proc->Decl;
  int32_t index = slot;
  if (decl.Result) {
    if (slot == 0) return decl.Result;
    index = slot - 1;
  }
  if (index < 0 || index >= decl.ParamCount()) return nullptr;
  return decl.Params[index].ParamType;
}

// Finds the static type of a value node, or nullptr when it has none. The block matters only for
// parameters and locals, whose numbers mean something just within its procedure.
TPSType* TPSPascalCompiler::GetValueType(TPSBlockInfo* block, TPSValue* value) {
  if (!value) return nullptr;
  if (auto* u = ValueCast<TPSUnValueOp>(value)) return u->aType;
  if (auto* b = ValueCast<TPSBinValueOp>(value)) return b->aType;
  if (ValueCast<TPSValueArray>(value)) {
    TPSType* t = FindType("TVARIANTARRAY");
    return MarkTypeUsed(t);
  }
  if (auto* d = ValueCast<TPSValueData>(value)) return d->Data ? d->Data->FType : nullptr;
  if (auto* p = ValueCast<TPSValueProc>(value)) return p->ResultType;
  if (auto* v = ValueCast<TPSValueVar>(value)) {
    // With a field or index path the last step decides: for r.items[3] the type is that of the
    // element, not of r. This must be tested before the variable's own type is looked up.
    if (!v->RecItems.empty()) return v->RecItems.back()->aType;
    if (auto* g = ValueCast<TPSValueGlobalVar>(value))
      return g->GlobalVarNo < Vars.size() ? Vars[g->GlobalVarNo]->VarType : nullptr;
    if (auto* pv = ValueCast<TPSValueParamVar>(value)) return GetParamType(block, pv->ParamNo);
    if (auto* l = ValueCast<TPSValueLocalVar>(value)) {
      TPSInternalProcedure* proc = block ? block->Proc : nullptr;
      if (!proc || l->LocalVarNo < 0 || l->LocalVarNo >= static_cast<int32_t>(proc->ProcVars.size()))
        return nullptr;
      return proc->ProcVars[l->LocalVarNo]->VarType;
    }
    return nullptr;
  }
  // Takes the type of the value standing in now, whereas IsSameVariable follows OldValue to the
  // variable originally named.
  if (auto* r = ValueCast<TPSValueReplace>(value)) return GetValueType(block, r->NewValue);
  return nullptr;
}

namespace {

// Declared ahead because the two helpers call each other: comparing paths may mean comparing the
// variables used as indexes.
bool SameVariableNode(TPSValue* a, TPSValue* b);

bool SubItemsDiffer(const TPSSubItem* a, const TPSSubItem* b) {
  // Steps of different kinds differ. This check also makes the static_casts of b below valid, as b
  // then has the same class as a.
  if (typeid(*a) != typeid(*b)) return true;
  if (auto* na = dynamic_cast<const TPSSubNumber*>(a))
    return na->SubNo != static_cast<const TPSSubNumber*>(b)->SubNo;
  if (auto* va = dynamic_cast<const TPSSubValue*>(a)) {
    TPSValue* ia = va->SubNo.get();
    TPSValue* ib = static_cast<const TPSSubValue*>(b)->SubNo.get();
    // Two indexes by the same variable select the same element.
    return ia != ib && !SameVariableNode(ia, ib);
  }
  return false;
}

// Locals and temporaries are one kind: a temporary's node names its slot.
bool SameVariableNode(TPSValue* a, TPSValue* b) {
  auto* va = ValueCast<TPSValueVar>(a);
  auto* vb = ValueCast<TPSValueVar>(b);
  if (!va || !vb) return false;
  if (auto* g = ValueCast<TPSValueGlobalVar>(a)) {
    auto* gb = ValueCast<TPSValueGlobalVar>(b);
    if (!gb || g->GlobalVarNo != gb->GlobalVarNo) return false;
  } else if (auto* p = ValueCast<TPSValueParamVar>(a)) {
    auto* pb = ValueCast<TPSValueParamVar>(b);
    if (!pb || p->ParamNo != pb->ParamNo) return false;
  } else if (auto* l = ValueCast<TPSValueLocalVar>(a)) {
    auto* lb = ValueCast<TPSValueLocalVar>(b);
    if (!lb || l->LocalVarNo != lb->LocalVarNo) return false;
  } else {
    return false;
  }
  // Without the length check r and r.x would compare equal, and the loop would read past the end
  // of the shorter path.
  if (va->RecItems.size() != vb->RecItems.size()) return false;
  for (size_t i = 0; i < va->RecItems.size(); ++i)
    if (SubItemsDiffer(va->RecItems[i].get(), vb->RecItems[i].get())) return false;
  return true;
}

}  // namespace

// Strips replacements from both sides, however deeply nested, and then compares the variables
// underneath. A null on either side gives false, even when both are null.
bool TPSPascalCompiler::IsSameVariable(TPSValue* a, TPSValue* b) {
  if (!a || !b) return false;
  while (auto* r = ValueCast<TPSValueReplace>(a)) a = r->OldValue;
  while (auto* r = ValueCast<TPSValueReplace>(b)) b = r->OldValue;
  return SameVariableNode(a, b);
}

}  // namespace quarn
