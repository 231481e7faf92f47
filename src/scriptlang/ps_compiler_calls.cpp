// Identifiers inside procedure bodies and their selector chains: fields,
// indexes, string characters, class members and properties, interface and
// late-bound members, procedure-pointer calls, casts and constructors, and
// the call nodes with their checked arguments.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// Turns a name in a procedure body, and whatever selectors follow it, into one value node.
// ReadIdentifierValue resolves the name, then ReadSelectorChain offers the node to a row of step
// methods that share the parser's current token. A step that applies consumes its tokens and
// either extends the node or replaces it with a call that owns the old one. Steps answer with
// these three results: kUnchanged leaves the token for the next step, kChanged asks for another
// pass, and kFailed means an error has been reported and parsing of the value must stop.
constexpr int32_t kFailed = -1;
constexpr int32_t kUnchanged = 0;
constexpr int32_t kChanged = 1;

// A missing type yields 0, so callers can compare codes without testing the pointer first.
uint8_t CodeOfType(const TPSType* t) { return t ? t->TypeCode : 0; }

// Creates a node stamped with the parser's current position, so it has to be called before the
// token it describes is consumed.
template <typename T>
std::unique_ptr<T> NodeAt(const TPSPascalParser* parser) {
  auto node = std::make_unique<T>();
  node->SetParserPos(parser);
  return node;
}

// Used when one node takes the place of another or is derived from it, so that messages and line
// information still refer to the source text of the first.
void CopyPos(TPSValue* to, const TPSValue* from) {
  to->Pos = from->Pos;
  to->Row = from->Row;
  to->Col = from->Col;
}

// Appends one argument with its type and mode already decided, for calls the compiler builds
// itself. The order of these calls is the argument order of the routine. The returned pointer
// stays owned by the list.
TPSParameter* AddArgument(TPSParameters* params, std::unique_ptr<TPSValue> value, TPSType* type,
                          TPSParamMode mode) {
  TPSParameter* p = params->Add();
  p->Val = std::move(value);
  p->ExpectedType = type;
  p->ParamMode = mode;
  return p;
}

}  // namespace

// Gives the signature of a script procedure or of a host routine, as a pointer into the procedure
// object itself, not a copy. The result is null for a number outside Procs and for an external
// procedure without a RegProc. BuildProcCall reports that as an internal error, while
// BuildPropertyCall and BuildDispatchCall carry on without the declaration.
TPSParametersDecl* TPSPascalCompiler::DeclarationOf(int32_t procNo) {
  if (procNo < 0 || procNo >= static_cast<int32_t>(Procs.size())) return nullptr;
  if (auto* ip = dynamic_cast<TPSInternalProcedure*>(Procs[procNo].get())) return &ip->Decl;
  auto* ep = static_cast<TPSExternalProcedure*>(Procs[procNo].get());
  return ep->RegProc ? &ep->RegProc->Signature : nullptr;
}

// ---------------------------------------------------------------------------
// Identifiers.

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadIdentifierValue(TPSBlockInfo* block,
                                                                 int32_t mode) {
  TPSPascalParser* p = parser_;
  if (p->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return nullptr;
  }
  // The parser's token text is what gets compared with stored names and upper-case literals such
  // as RESULT; the raw text keeps the spelling of the source and serves for messages.
  const std::string name = p->TokenText();
  const std::string written = p->RawText();
  TPSInternalProcedure* proc = block->Proc;
  std::unique_ptr<TPSValue> node;
  bool global = false;
  // A type, a procedure or a constant where mode 1 wants a variable.
  auto variableexpected = [&]() -> std::unique_ptr<TPSValue> {
    AddErrorMessage("", ekVariableExpected, "");
    return nullptr;
  };

  // Fields and members of the WITH variables, innermost statement first and
  // within one statement the last variable first.
  if (mode == 0) {
    // Walks outwards through the owning blocks, so an inner WITH hides an outer one, and a match
    // here also hides parameters, locals and globals of the same name. With mode 1 the search is
    // skipped.
    for (TPSBlockInfo* b = block; b && !node; b = b->Owner) {
      for (auto it = b->WithList.rbegin(); it != b->WithList.rend(); ++it) {
        auto* rep = static_cast<TPSValueReplace*>(it->get());
        auto* temp = static_cast<TPSValueLocalVar*>(rep->NewValue);
        // The probes work on a fresh reference to the WITH temporary, because a match adds
        // selectors to the node or moves it into a call. The stored temporary stays as it was for
        // later names.
        auto trial = NodeAt<TPSValueLocalVar>(p);
        trial->LocalVarNo = temp->LocalVarNo;
        std::unique_ptr<TPSValue> t = std::move(trial);
        // Probe mode means that the current token is itself the member name, with no period before
        // it. A name the type doesn't have is then no error and the search goes on; kFailed arises
        // once a member has matched and the rest of it, such as its arguments, is wrong.
        int32_t r = ReadIndexOrField(block, t, true);
        if (r == kUnchanged) r = ReadClassMember(block, t, true);
        if (r == kUnchanged) r = ReadExtClassMember(block, t, true);
        if (r == kFailed) return nullptr;
        if (r == kChanged) {
          node = std::move(t);
          break;
        }
      }
    }
  }
  // Lookup order from here on: RESULT, parameters, locals, globals, types, procedures, constants.
  // The first hit wins, so a local hides a type or procedure of the same name.
  if (!node) {
    // For names that need no further parsing: takes the position while the name is still the
    // current token, then moves past it. Swapping the two steps would record the position of the
    // following token.
    auto consume = [&](std::unique_ptr<TPSValue> n) {
      n->SetParserPos(p);
      p->Next();
      return n;
    };
    int32_t found = -1;
    const bool hasResult = proc->Decl.Result != nullptr;
    // RESULT is settled before parameters and locals are searched. In a procedure without a result
    // it is an error at once, even if a variable of that name exists further out.
    if (name == "RESULT") {
      if (!hasResult) {
        AddErrorMessage("", ekUnknownIdentifier, written);
        return nullptr;
      }
      proc->ResultUsed = true;
      auto v = std::make_unique<TPSValueParamVar>();
      v->ParamNo = 0;
      node = consume(std::move(v));
    }
    if (!node) {
      for (int32_t i = 0; i < proc->Decl.ParamCount(); ++i)
        if (proc->Decl.Params[i].Name == name) found = i;
      if (found >= 0) {
        auto v = std::make_unique<TPSValueParamVar>();
        // Slot 0 belongs to the result when there is one, so parameters shift up by one. The
        // second parameter (found = 1) becomes number 2 in a function and stays 1 in a procedure.
        v->ParamNo = found + (hasResult ? 1 : 0);
        node = consume(std::move(v));
      }
    }
    if (!node) {
      const uint32_t hash = NameHash(name);
      // Searched from the end, so the latest of several entries with the same name is taken.
      // Entries without a name can't be matched, and the text comparison after the hash settles
      // collisions.
      for (int32_t i = static_cast<int32_t>(proc->ProcVars.size()) - 1; i >= 0; --i) {
        TPSProcVar* pv = proc->ProcVars[i].get();
        if (!pv->Name.empty() && pv->NameHash == hash && pv->Name == name) {
          pv->Used = true;
          auto v = std::make_unique<TPSValueLocalVar>();
          v->LocalVarNo = i;
          node = consume(std::move(v));
          break;
        }
      }
    }
    if (!node) {
      found = FindVarIndex(name);
      // A variable from a unit that isn't visible is passed over without a message, which lets a
      // type, procedure or constant of the same name still be found below.
      if (found >= 0 && IsUnitVisible(Vars[found]->DeclareUnit)) {
        Vars[found]->Used = true;
        auto v = std::make_unique<TPSValueGlobalVar>();
        v->GlobalVarNo = static_cast<uint32_t>(found);
        node = consume(std::move(v));
        global = true;
      }
    }
    if (!node) {
      TPSType* type = FindType(name);
      if (type) {
        if (mode == 1) return variableexpected();
        // This node is a mere holder for the position of the type name. ReadTypeReference starts
        // after the name has been consumed and would otherwise leave the node pointing at a later
        // token.
        auto start = NodeAt<TPSValueData>(p);
        p->Next();
        node = ReadTypeReference(block, type);
        if (!node) return nullptr;
        CopyPos(node.get(), start.get());
      }
    }
    if (!node) {
      found = FindProc(name);
      if (found >= 0) {
        if (mode == 1) return variableexpected();
        auto start = NodeAt<TPSValueData>(p);
        p->Next();
        node = BuildProcCall(block, found, nullptr);
        if (!node) return nullptr;
        CopyPos(node.get(), start.get());
      }
    }
    if (!node) {
      TPSConstant* constant = FindConstant(name);
      if (constant && IsUnitVisible(constant->DeclareUnit)) {
        if (mode == 1) return variableexpected();
        auto d = std::make_unique<TPSValueData>();
        // The node gets a duplicate, so that later work on the node's value can't alter the
        // declared constant.
        d->Data = DuplicateConstValue(*constant->Value);
        node = consume(std::move(d));
      }
    }
    if (!node) {
      AddErrorMessage("", ekUnknownIdentifier, written);
      return nullptr;
    }
  }
  if (!ReadSelectorChain(block, node, global)) return nullptr;
  return node;
}

// Runs the steps over the node until a full pass changes nothing. In r.List[2] the first pass
// takes the field and the next one the index, since the type of the node has changed in between.
// The order within a pass matters: ReadProcPtrCall rejects an opening parenthesis after a value
// that can't be called, so it comes after the member steps, which read the argument lists of their
// own calls. On failure the node may already have been moved away and must not be used.
bool TPSPascalCompiler::ReadSelectorChain(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node,
                                          bool global) {
  for (;;) {
    bool changed = false;
    auto step = [&](int32_t r) {
      if (r == kChanged) changed = true;
      return r != kFailed;
    };
    // Comes first because such a global has to become a call that yields a Variant before the
    // other steps look at its type. Once replaced, the node is no longer a global variable, so
    // later passes leave it alone.
    if (global && !step(ReadNotificationVariant(block, node))) return false;
    if (!step(ReadIndexOrField(block, node, false))) return false;
    if (!step(ReadClassMember(block, node, false))) return false;
    if (!step(ReadExtClassMember(block, node, false))) return false;
    if (!step(ReadInterfaceOrVariantMember(block, node))) return false;
    if (!step(ReadProcPtrCall(block, node))) return false;
    if (!step(ReadDefaultProperty(block, node))) return false;
    if (!changed) return true;
  }
}

// ---------------------------------------------------------------------------
// Fields, indexes and string characters.

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadIndex(TPSBlockInfo* block) {
  TPSPascalParser* p = parser_;
  p->Next();
  std::unique_ptr<TPSValue> index = ReadExpression(block);
  if (!index) return nullptr;
  if (!IsIntegerType(CodeOfType(GetValueType(block, index.get())))) {
    AddErrorMessage("", ekTypeMismatch, "");
    return nullptr;
  }
  if (p->Token() != tokCloseSquare) {
    AddErrorMessage("", ekCloseSquareExpected, "");
    return nullptr;
  }
  p->Next();
  return index;
}

// Brings the parser to a member name and leaves it there for the caller to look up and consume.
// Without probe the current token is the period, which is skipped, and an identifier must follow.
// With probe the current token is tested where it stands, and something else is just kUnchanged.
int32_t TPSPascalCompiler::ReadMemberName(bool probe) {
  TPSPascalParser* p = parser_;
  if (!probe) {
    p->Next();
    if (p->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return kFailed;
    }
  } else if (p->Token() != tokIdentifier) {
    return kUnchanged;
  }
  return kChanged;
}

// Handles one index or one record field per call. Array elements and fields are appended to the
// variable's RecItems, a path followed from the variable down to the part. Characters of strings
// and elements of Variants have no such path and become calls of helper routines, including the
// assignment form.
int32_t TPSPascalCompiler::ReadIndexOrField(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node,
                                            bool probe) {
  TPSPascalParser* p = parser_;
  TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
  const uint8_t code = CodeOfType(type);
  // Types with members of their own are left to the later steps. A bracket after a class therefore
  // survives until ReadDefaultProperty sees it.
  if (!type || code == tcClass || code == tcInterface || code == tcNotificationVariant ||
      code == tcExtClass)
    return kUnchanged;
  auto* var = ValueCast<TPSValueVar>(node.get());
  if (!probe && p->Token() == tokOpenSquare) {
    if (code == tcString || code == tcVariant || code == tcWideString ||
        code == tcUnicodeString) {
      std::unique_ptr<TPSValue> index = ReadIndex(block);
      if (!index) return kFailed;
      const bool narrow = code == tcString;
      const bool variant = code == tcVariant;
      // The assignment has to be parsed here, because the write is a different routine from the
      // read. For s[2] := 'x' the node becomes the call STRSET('x', 2, s), which stands for the
      // whole assignment.
      if (p->Token() == tokAssign) {
        if (!var) {
          AddErrorMessage("", ekVariableExpected, "");
          return kFailed;
        }
        p->Next();
        std::unique_ptr<TPSValue> value = ReadExpression(block);
        if (!value) return kFailed;
        const uint8_t vc = CodeOfType(GetValueType(block, value.get()));
        // A string element accepts a character value; an element of a Variant takes a value of
        // another type too, as the argument is then passed with the Variant type.
        if (!variant && vc != tcChar && vc != tcWideChar) {
          AddErrorMessage("", ekTypeMismatch, "");
          return kFailed;
        }
        const char* routine = narrow ? "STRSET" : variant ? "VARARRAYSET" : "WSTRSET";
        const int32_t no = FindProc(routine);
        if (no < 0) {
          AddErrorMessage("", ekUnknownIdentifier, "StrSet");
          return kFailed;
        }
        auto call = std::make_unique<TPSValueProcNo>();
        CopyPos(call.get(), node.get());
        call->ProcNo = static_cast<uint32_t>(no);
        TPSType* valueType = narrow ? FindBaseType(tcChar)
                             : variant ? type
                                       : GetValueType(block, value.get());
        if (!narrow && !variant && vc == tcWideChar) valueType = FindBaseType(tcUnicodeString);
        // The set routines take value, index, then the container by reference, whereas the get
        // routines below take container, then index. The node is moved last, after its position
        // has been copied to the call.
        AddArgument(call->Parameters.get(), std::move(value), valueType, modeIn);
        AddArgument(call->Parameters.get(), std::move(index), FindBaseType(tcS32), modeIn);
        AddArgument(call->Parameters.get(), std::move(node), type, modeVar);
        node = std::move(call);
        return kChanged;
      }
      const char* routine = narrow ? "STRGET" : variant ? "VARARRAYGET" : "WSTRGET";
      const int32_t no = FindProc(routine);
      if (no < 0) {
        AddErrorMessage("", ekUnknownIdentifier, "StrGet");
        return kFailed;
      }
      auto call = std::make_unique<TPSValueProcNo>();
      CopyPos(call.get(), node.get());
      call->ProcNo = static_cast<uint32_t>(no);
      call->ResultType = FindBaseType(narrow ? tcChar : variant ? tcVariant : tcWideChar);
      // A variable is passed by reference; a value without a storage place, such as the string
      // returned by a function, has to go by value.
      const TPSParamMode mode = var ? modeVar : modeIn;
      AddArgument(call->Parameters.get(), std::move(node), type, mode);
      AddArgument(call->Parameters.get(), std::move(index), FindBaseType(tcS32), modeIn);
      node = std::move(call);
      return kChanged;
    }
    if ((code == tcArray || code == tcStaticArray) && var) {
      std::unique_ptr<TPSValue> index = ReadIndex(block);
      if (!index) return kFailed;
      auto* arr = static_cast<TPSArrayType*>(type);
      // Element numbers count from 0 inside the compiled path, so the lower bound of a static
      // array has to be subtracted. Dynamic arrays already start at 0.
      const int32_t start =
          code == tcStaticArray ? static_cast<TPSStaticArrayType*>(type)->StartIndex : 0;
      // A constant index is resolved now and stored as a plain number: with a lower bound of 5,
      // a[7] becomes element 2.
      if (auto* d = ValueCast<TPSValueData>(index.get())) {
        bool ok = true;
        auto sub = std::make_unique<TPSSubNumber>();
        sub->SubNo = static_cast<uint32_t>(GetIntValue(*d->Data, ok) - start);
        sub->aType = MarkTypeUsed(arr->ElementType);
        var->RecItems.push_back(std::move(sub));
      } else {
        auto sub = std::make_unique<TPSSubValue>();
        sub->aType = MarkTypeUsed(arr->ElementType);
        // An index known at run time gets the subtraction compiled in: with a lower bound of 5,
        // a[i] becomes a[i - 5] in the path. With a lower bound of 0 the index is used as it is,
        // which saves an operation per access.
        if (code == tcStaticArray && start != 0) {
          auto minus = std::make_unique<TPSBinValueOp>();
          CopyPos(minus.get(), index.get());
          minus->Operator = boSub;
          minus->aType = FindBaseType(tcS32);
          auto k = std::make_unique<TPSValueData>();
          CopyPos(k.get(), index.get());
          k->Data = NewConstValue(FindBaseType(tcS32));
          SetConstInteger(*k->Data, start);
          minus->Val1 = std::move(index);
          minus->Val2 = std::move(k);
          sub->SubNo = std::move(minus);
        } else {
          sub->SubNo = std::move(index);
        }
        var->RecItems.push_back(std::move(sub));
      }
      return kChanged;
    }
    AddErrorMessage("", ekSemicolonExpected, "");
    return kFailed;
  }
  if (!probe && p->Token() != tokPeriod) return kUnchanged;
  if (code != tcRecord) {
    // A period after a Variant begins a late-bound member and is left for
    // ReadInterfaceOrVariantMember. After other types without fields it is an error.
    if (probe || code == tcVariant) return kUnchanged;
    AddErrorMessage("", ekSemicolonExpected, "");
    return kFailed;
  }
  // The period is consumed here but the field name isn't, so its raw text is still available for
  // the message if the lookup fails.
  if (const int32_t r = ReadMemberName(probe); r != kChanged) return r;
  auto* rec = static_cast<TPSRecordType*>(type);
  const std::string field = p->TokenText();
  const uint32_t hash = NameHash(field);
  int32_t found = -1;
  // The position in Fields doubles as the SubNo written into the path, so it must match the order
  // of the record's declaration.
  for (size_t i = 0; i < rec->Fields.size(); ++i)
    if (rec->Fields[i].FieldNameHash == hash && rec->Fields[i].FieldName == field) {
      found = static_cast<int32_t>(i);
      break;
    }
  if (found < 0) {
    if (probe) return kUnchanged;
    AddErrorMessage("", ekUnknownIdentifier, p->RawText());
    return kFailed;
  }
  TPSType* fieldType = MarkTypeUsed(rec->Fields[found].FieldType);
  if (auto* call = ValueCast<TPSValueProcNo>(node.get())) {
    // The record a function returns is stored at once; its field is copied
    // into a second temporary that stands for it.
    auto whole = AllocStackVar(block, type);
    std::unique_ptr<TPSValue> wholeRef = std::make_unique<TPSValueLocalVar>();
    static_cast<TPSValueLocalVar*>(wholeRef.get())->LocalVarNo = whole->LocalVarNo;
    // This emits the call while the expression is still being parsed, because a path can be
    // attached to a variable but not to a call. The result goes to the whole temporary, so this
    // must happen before the field is selected on it.
    if (!WriteCall(block, call, &wholeRef)) return kFailed;
    auto sub = std::make_unique<TPSSubNumber>();
    sub->SubNo = static_cast<uint32_t>(found);
    sub->aType = fieldType;
    whole->RecItems.push_back(std::move(sub));
    auto copy = AllocStackVar(block, fieldType);
    std::unique_ptr<TPSValue> copyRef = std::make_unique<TPSValueLocalVar>();
    static_cast<TPSValueLocalVar*>(copyRef.get())->LocalVarNo = copy->LocalVarNo;
    std::unique_ptr<TPSValue> fieldRef = std::make_unique<TPSValueLocalVar>();
    static_cast<TPSValueLocalVar*>(fieldRef.get())->LocalVarNo = whole->LocalVarNo;
    auto sub2 = std::make_unique<TPSSubNumber>();
    sub2->SubNo = static_cast<uint32_t>(found);
    sub2->aType = fieldType;
    static_cast<TPSValueVar*>(fieldRef.get())->RecItems.push_back(std::move(sub2));
    if (!WriteAssignment(block, copyRef, fieldRef)) return kFailed;
    auto rep = std::make_unique<TPSValueReplace>();
    CopyPos(rep.get(), node.get());
    // The replacement takes over both temporaries through release() and the two free flags.
    // Neither may be owned by anything else from here on.
    rep->OldValue = whole.release();
    rep->FreeOldValue = true;
    rep->NewValue = copy.release();
    rep->FreeNewValue = true;
    p->Next();
    node = std::move(rep);
    return kChanged;
  }
  if (!var) {
    AddErrorMessage("", ekVariableExpected, "");
    return kFailed;
  }
  auto sub = std::make_unique<TPSSubNumber>();
  sub->SubNo = static_cast<uint32_t>(found);
  sub->aType = fieldType;
  var->RecItems.push_back(std::move(sub));
  p->Next();
  return kChanged;
}

// ---------------------------------------------------------------------------
// Classes.

std::unique_ptr<TPSValue> TPSPascalCompiler::BuildPropertyCall(TPSBlockInfo* block,
                                                               TPSCompileTimeClass* cl,
                                                               TPSMorvelClassItemProperty* prop,
                                                               std::unique_ptr<TPSValue> object,
                                                               bool bracketed) {
  TPSPascalParser* p = parser_;
  TPSParametersDecl sig;
  cl->GetPropertySignature(prop, sig);
  auto call = std::make_unique<TPSValueProcNo>();
  CopyPos(call.get(), object.get());
  TPSType* objectType = GetValueType(block, object.get());
  // Added first to keep index 0 free, since ReadActualParameters appends. The object is filled in
  // after ValidateParameters has run, so the check sees this slot without a value.
  call->Parameters->Add();  // the object's slot
  // An indexed property must be followed by a bracket. For a default property the caller has
  // already seen the bracket and sets bracketed.
  if (!sig.Params.empty() || bracketed) {
    if (p->Token() != tokOpenSquare) {
      AddErrorMessage("", ekOpenSquareExpected, "");
      return nullptr;
    }
    if (!ReadActualParameters(block, tokOpenSquare, call->Parameters.get())) return nullptr;
    if (!ValidateParameters(block, call->Parameters.get(), sig)) return nullptr;
  }
  TPSParameter* self = call->Parameters->Items[0].get();
  self->Val = std::move(object);
  self->ExpectedType = objectType;
  self->ParamMode = modeIn;
  if (p->Token() == tokAssign) {
    p->Next();
    std::unique_ptr<TPSValue> value = ReadExpression(block);
    if (!value) return nullptr;
    // A write needs a write routine; a negative number means the property has none. The call is
    // left without a ResultType, as an assignment yields no value.
    const int32_t no = cl->GetPropertyWriteProc(prop);
    if (no < 0) {
      AddErrorMessage("", ekReadOnlyProperty, "");
      return nullptr;
    }
    AddArgument(call->Parameters.get(), std::move(value), MarkTypeUsed(sig.Result), modeIn);
    call->ProcNo = static_cast<uint32_t>(no);
    return call;
  }
  const int32_t no = cl->GetPropertyReadProc(prop);
  if (no < 0) {
    AddErrorMessage("", ekWriteOnlyProperty, "");
    return nullptr;
  }
  call->ProcNo = static_cast<uint32_t>(no);
  // The declared result of the read routine takes precedence, with the property's own type as
  // fallback when the routine has no declaration.
  TPSParametersDecl* decl = DeclarationOf(no);
  call->ResultType = MarkTypeUsed(decl ? decl->Result : sig.Result);
  return call;
}

// Follows a run of class members such as A.B.C in one call, taking the type anew after each member
// and stopping when it isn't a class or no period follows. With probe it takes a single member and
// leaves the rest to ReadSelectorChain.
int32_t TPSPascalCompiler::ReadClassMember(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node,
                                           bool probe) {
  TPSPascalParser* p = parser_;
  bool changed = false;
  for (;;) {
    TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
    if (CodeOfType(type) != tcClass) return changed ? kChanged : kUnchanged;
    TPSCompileTimeClass* cl = static_cast<TPSClassType*>(type)->Cl;
    if (!probe && p->Token() != tokPeriod) return changed ? kChanged : kUnchanged;
    if (const int32_t r = ReadMemberName(probe); r != kChanged) return r;
    const std::string name = p->TokenText();
    TPSMorvelClassItemMethod* method = cl ? cl->FindMethod(name) : nullptr;
    // Methods are looked up first, so a method hides a property of the same name.
    TPSMorvelClassItemProperty* prop = method || !cl ? nullptr : cl->FindProperty(name);
    if (method) {
      // The name is consumed before the call is built, because both builders expect the parser at
      // the token after it, where an argument list or an assignment may begin.
      p->Next();
      node = BuildProcCall(block, cl->GetMethodProc(method), std::move(node));
    } else if (prop) {
      p->Next();
      node = BuildPropertyCall(block, cl, prop, std::move(node), false);
    } else {
      if (probe) return kUnchanged;
      AddErrorMessage("", ekUnknownIdentifier, name);
      return kFailed;
    }
    if (!node) return kFailed;
    changed = true;
    if (probe) return kChanged;
  }
}

// Applies to an object followed directly by a bracket. The bracket isn't consumed here, since
// BuildPropertyCall reads the index list itself.
int32_t TPSPascalCompiler::ReadDefaultProperty(TPSBlockInfo* block,
                                               std::unique_ptr<TPSValue>& node) {
  TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
  if (CodeOfType(type) != tcClass || parser_->Token() != tokOpenSquare) return kUnchanged;
  TPSCompileTimeClass* cl = static_cast<TPSClassType*>(type)->Cl;
  TPSMorvelClassItemProperty* prop = cl ? cl->FindProperty("") : nullptr;
  if (!prop) {
    AddErrorMessage("", ekPeriodExpected, "");
    return kFailed;
  }
  node = BuildPropertyCall(block, cl, prop, std::move(node), true);
  return node ? kChanged : kFailed;
}

// Values of this type pass through untouched until a period follows, which then ends in an error.
// In probe mode they are skipped, so a WITH over one contributes no names.
int32_t TPSPascalCompiler::ReadExtClassMember(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node,
                                              bool probe) {
  TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
  if (CodeOfType(type) != tcExtClass || probe || parser_->Token() != tokPeriod) return kUnchanged;
  parser_->Next();
  if (parser_->Token() != tokIdentifier) {
    AddErrorMessage("", ekIdentifierExpected, "");
    return kFailed;
  }
  // The host's class objects offer no members of their own here.
  AddErrorMessage("", ekUnknownIdentifier, parser_->RawText());
  return kFailed;
}

// Both kinds can chain: a late-bound call yields a Variant and an interface method may return
// another interface, so the loop looks at the new type after each member.
int32_t TPSPascalCompiler::ReadInterfaceOrVariantMember(TPSBlockInfo* block,
                                                        std::unique_ptr<TPSValue>& node) {
  TPSPascalParser* p = parser_;
  bool changed = false;
  for (;;) {
    TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
    const uint8_t code = CodeOfType(type);
    if ((code != tcVariant && code != tcInterface) || p->Token() != tokPeriod)
      return changed ? kChanged : kUnchanged;
    p->Next();
    if (p->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return kFailed;
    }
    if (code == tcVariant) {
      // A late-bound name is resolved at run time, so its source spelling is passed on and an
      // unknown member can't be reported here. Interface methods, by contrast, are looked up and
      // checked at once.
      const std::string name = p->RawText();
      p->Next();
      node = BuildDispatchCall(block, name, static_cast<TPSVariantType*>(type), std::move(node));
    } else {
      TPSInterface* intf = static_cast<TPSInterfaceType*>(type)->Intf;
      TPSInterfaceMethod* method = intf ? intf->FindMethod(p->TokenText()) : nullptr;
      if (!method) {
        AddErrorMessage("", ekUnknownIdentifier, p->RawText());
        return kFailed;
      }
      p->Next();
      node = BuildProcCall(block, method->GetProc(), std::move(node));
    }
    if (!node) return kFailed;
    changed = true;
  }
}

// Both p(1) and p^(1) call through a procedure pointer, and p^ alone calls it without arguments.
// Without either token the pointer stays an ordinary value that can be assigned or passed. Either
// token after a value of another type is a type mismatch.
int32_t TPSPascalCompiler::ReadProcPtrCall(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node) {
  const TPSToken t = parser_->Token();
  if (t != tokOpenRound && t != tokDereference) return kUnchanged;
  TPSType* type = ResolveTypeLink(GetValueType(block, node.get()));
  if (CodeOfType(type) != tcProcPtr) {
    AddErrorMessage("", ekTypeMismatch, "");
    return kFailed;
  }
  if (t == tokDereference) parser_->Next();
  node = BuildProcVarCall(block, std::move(node));
  return node ? kChanged : kFailed;
}

// Replaces a global of this kind by a call that hands over the variable's name as a string. An
// assignment passes the new value as second argument; reading gives a Variant, on which the
// following steps can go on.
int32_t TPSPascalCompiler::ReadNotificationVariant(TPSBlockInfo* block,
                                                   std::unique_ptr<TPSValue>& node) {
  auto* g = ValueCast<TPSValueGlobalVar>(node.get());
  if (!g || !g->RecItems.empty() || g->GlobalVarNo >= Vars.size() ||
      CodeOfType(ResolveTypeLink(Vars[g->GlobalVarNo]->VarType)) != tcNotificationVariant)
    return kUnchanged;
  auto nameConst = std::make_unique<TPSValueData>();
  CopyPos(nameConst.get(), node.get());
  nameConst->Data = NewConstValue(FindBaseType(tcString));
  nameConst->Data->Str = Vars[g->GlobalVarNo]->Name;
  auto call = std::make_unique<TPSValueProcNo>();
  CopyPos(call.get(), node.get());
  AddArgument(call->Parameters.get(), std::move(nameConst), FindBaseType(tcString), modeIn);
  if (parser_->Token() == tokAssign) {
    parser_->Next();
    std::unique_ptr<TPSValue> value = ReadExpression(block);
    if (!value) return kFailed;
    AddArgument(call->Parameters.get(), std::move(value), FindBaseType(tcVariant), modeIn);
    call->ProcNo = static_cast<uint32_t>(FindProc("!NOTIFICATIONVARIANTSET"));
  } else {
    call->ProcNo = static_cast<uint32_t>(FindProc("!NOTIFICATIONVARIANTGET"));
    call->ResultType = FindBaseType(tcVariant);
  }
  node = std::move(call);
  return kChanged;
}

// ---------------------------------------------------------------------------
// Type names used as values.

std::unique_ptr<TPSValue> TPSPascalCompiler::ReadTypeReference(TPSBlockInfo* block,
                                                               TPSType* type) {
  TPSPascalParser* p = parser_;
  type = ResolveTypeLink(type);
  const int32_t pos = p->TokenPos();
  const int32_t row = p->Row();
  const int32_t col = p->Column();
  // Host routines receive a type as its number, so the type is marked as used and its TypeNumber
  // packed into a U32 constant.
  auto typeNumber = [&](TPSType* t) {
    auto k = std::make_unique<TPSValueData>();
    k->Pos = pos;
    k->Row = row;
    k->Col = col;
    k->Data = NewConstValue(FindBaseType(tcU32));
    k->Data->Int = static_cast<uint32_t>(MarkTypeUsed(t)->TypeNumber);
    return k;
  };
  if (p->Token() == tokOpenRound) {
    p->Next();
    std::unique_ptr<TPSValue> value = ReadRelation(block);
    if (!value) return nullptr;
    if (p->Token() != tokCloseRound) {
      AddErrorMessage("", ekCloseRoundExpected, "");
      return nullptr;
    }
    p->Next();
    TPSType* vt = ResolveTypeLink(GetValueType(block, value.get()));
    const uint8_t tc = CodeOfType(type);
    const uint8_t vc = CodeOfType(vt);
    const bool objects = (tc == tcClass || tc == tcInterface) && (vc == tcClass || vc == tcInterface);
    // A cast between different class or interface types goes through a routine of the source type,
    // which gets the object and the number of the target type. A cast to the very same type falls
    // through to the plain cast below.
    if (objects && vt != type) {
      const int32_t no = vc == tcClass ? static_cast<TPSClassType*>(vt)->Cl->GetCastProc(type)
                                       : static_cast<TPSInterfaceType*>(vt)->Intf->GetCastProc(type);
      auto call = std::make_unique<TPSValueProcNo>();
      call->Pos = value->Pos;
      call->Row = value->Row;
      call->Col = value->Col;
      call->ProcNo = static_cast<uint32_t>(no);
      call->ResultType = MarkTypeUsed(type);
      AddArgument(call->Parameters.get(), std::move(value), vt, modeIn);
      AddArgument(call->Parameters.get(), typeNumber(type), FindBaseType(tcU32), modeIn);
      return call;
    }
    // Checked with the last argument true, the explicit-cast case, before an operator node with
    // the target type is built.
    if (!AreCompatible(type, vt, true)) {
      AddErrorMessage("", ekTypeMismatch, "");
      return nullptr;
    }
    auto cast = std::make_unique<TPSUnValueOp>();
    cast->Pos = pos;
    cast->Row = row;
    cast->Col = col;
    cast->Operator = uoCast;
    cast->aType = MarkTypeUsed(type);
    cast->Val1 = std::move(value);
    return cast;
  }
  if (p->Token() == tokPeriod) {
    if (CodeOfType(type) != tcClass) {
      AddErrorMessage("", ekClassTypeExpected, "");
      return nullptr;
    }
    p->Next();
    if (p->Token() != tokIdentifier) {
      AddErrorMessage("", ekIdentifierExpected, "");
      return nullptr;
    }
    TPSCompileTimeClass* cl = static_cast<TPSClassType*>(type)->Cl;
    TPSMorvelClassItemConstructor* ctor = cl ? cl->FindConstructor(p->TokenText()) : nullptr;
    if (!ctor) {
      AddErrorMessage("", ekUnknownIdentifier, p->RawText());
      return nullptr;
    }
    p->Next();
    // There is no object yet, so the type number takes the place of argument 0 that a method call
    // gives to its object.
    std::unique_ptr<TPSValue> call =
        BuildProcCall(block, cl->GetConstructorProc(ctor), typeNumber(type));
    if (!call) return nullptr;
    // The result is set to the class that was named, whatever the constructor's own declaration
    // says, so members of that class can follow directly.
    static_cast<TPSValueProc*>(call.get())->ResultType = MarkTypeUsed(type);
    return call;
  }
  if (CodeOfType(type) == tcExtClass) {
    AddErrorMessage("", ekPeriodExpected, "");
    return nullptr;
  }
  auto k = std::make_unique<TPSValueData>();
  k->Pos = pos;
  k->Row = row;
  k->Col = col;
  k->Data = NewConstValue(FindBaseType(tcType));
  k->Data->TypeValue = MarkTypeUsed(type);
  return k;
}

// ---------------------------------------------------------------------------
// Calls.

bool TPSPascalCompiler::ReadActualParameters(TPSBlockInfo* block, TPSToken open,
                                             TPSParameters* params) {
  TPSPascalParser* p = parser_;
  const TPSToken close = open == tokOpenSquare ? tokCloseSquare : tokCloseRound;
  if (p->Token() != open) return true;
  p->Next();
  if (p->Token() == close) {
    p->Next();
    return true;
  }
  for (;;) {
    std::unique_ptr<TPSValue> arg = ReadExpression(block);
    if (!arg) return false;
    arg->SetParserPos(p);
    params->Add()->Val = std::move(arg);
    if (p->Token() == close) {
      p->Next();
      return true;
    }
    if (p->Token() != tokComma) {
      AddErrorMessage("", ekCommaExpected, "");
      return false;
    }
    p->Next();
  }
}

// Builds a call of a numbered procedure, with the parser standing after its name. An object, if
// given, becomes argument 0 ahead of those written in the source. Ownership of the object passes
// to the call, or ends here if an error returns null.
std::unique_ptr<TPSValue> TPSPascalCompiler::BuildProcCall(TPSBlockInfo* block, int32_t procNo,
                                                           std::unique_ptr<TPSValue> object) {
  TPSParametersDecl* decl = DeclarationOf(procNo);
  if (!decl) {
    AddErrorMessage("", ekInternalError, "00014");
    return nullptr;
  }
  MarkSignatureUsed(*decl);
  auto call = NodeAt<TPSValueProcNo>(parser_);
  if (object) CopyPos(call.get(), object.get());
  call->ProcNo = static_cast<uint32_t>(procNo);
  call->ResultType = decl->Result;
  // Taken while the object is still at hand, for it is moved into the call further down.
  TPSType* objectType = object ? GetValueType(block, object.get()) : nullptr;
  // Reserves argument 0 before the written arguments are appended; the slot is filled once these
  // have been validated against the declaration.
  if (object) call->Parameters->Add();
  if (!ReadActualParameters(block, tokOpenRound, call->Parameters.get())) return nullptr;
  if (!ValidateParameters(block, call->Parameters.get(), *decl)) return nullptr;
  if (object) {
    TPSParameter* self = call->Parameters->Items[0].get();
    self->Val = std::move(object);
    self->ExpectedType = objectType;
    self->ParamMode = modeIn;
  }
  return call;
}

// The caller must have made sure that the value is a procedure pointer, as the cast below relies
// on it. The arguments are checked against the signature of the pointer's type, since the target
// procedure isn't known until run time.
std::unique_ptr<TPSValue> TPSPascalCompiler::BuildProcVarCall(TPSBlockInfo* block,
                                                              std::unique_ptr<TPSValue> ptr) {
  auto* type = static_cast<TPSProceduralType*>(ResolveTypeLink(GetValueType(block, ptr.get())));
  MarkSignatureUsed(type->Signature);
  auto call = std::make_unique<TPSValueProcVal>();
  CopyPos(call.get(), ptr.get());
  call->ResultType = type->Signature.Result;
  if (!ReadActualParameters(block, tokOpenRound, call->Parameters.get())) return nullptr;
  if (!ValidateParameters(block, call->Parameters.get(), type->Signature)) return nullptr;
  // In this node ProcNo holds the pointer expression itself, not a number. It is moved in last
  // because its type and position are needed before.
  call->ProcNo = std::move(ptr);
  return call;
}

// Packs a late-bound access into one call of the invoke routine with four arguments: object, set
// flag, member name and an array of values. For v.Cells[1, 2] := 7 these are v, True, 'Cells' and
// [1, 2, 7]; reading the same element gives False and [1, 2].
std::unique_ptr<TPSValue> TPSPascalCompiler::BuildDispatchCall(TPSBlockInfo* block,
                                                               const std::string& name,
                                                               TPSVariantType* type,
                                                               std::unique_ptr<TPSValue> object) {
  TPSPascalParser* p = parser_;
  auto list = std::make_unique<TPSParameters>();
  // Arguments may stand in brackets or parentheses. With neither, the parenthesis is assumed,
  // ReadActualParameters consumes nothing and the list stays empty.
  const TPSToken open = p->Token() == tokOpenSquare ? tokOpenSquare : tokOpenRound;
  if (!ReadActualParameters(block, open, list.get())) return nullptr;
  bool isSet = false;
  if (p->Token() == tokAssign) {
    p->Next();
    std::unique_ptr<TPSValue> value = ReadExpression(block);
    if (!value) return nullptr;
    // The assigned value joins the arguments as the last element; the flag is what tells it apart
    // from an ordinary argument.
    list->Add()->Val = std::move(value);
    isSet = true;
  }
  const int32_t no = type->GetDispatchInvokeProc();
  if (no < 0) {
    AddErrorMessage("", ekUnknownIdentifier, "IDispatchInvoke");
    return nullptr;
  }
  auto call = std::make_unique<TPSValueProcNo>();
  CopyPos(call.get(), object.get());
  call->ProcNo = static_cast<uint32_t>(no);
  TPSParametersDecl* decl = DeclarationOf(no);
  if (decl) MarkSignatureUsed(*decl);
  call->ResultType = MarkTypeUsed(type->GetVariantType());
  auto flag = std::make_unique<TPSValueData>();
  CopyPos(flag.get(), object.get());
  flag->Data = NewConstValue(MarkTypeUsed(BooleanType));
  flag->Data->Int = isSet ? 1 : 0;
  auto member = std::make_unique<TPSValueData>();
  CopyPos(member.get(), object.get());
  member->Data = NewConstValue(FindBaseType(tcString));
  member->Data->Str = name;
  auto array = std::make_unique<TPSValueArray>();
  CopyPos(array.get(), object.get());
  // Moves the values out of the temporary list, so the array node owns them and the emptied list
  // is simply dropped at the end.
  for (auto& arg : list->Items) array->Items.push_back(std::move(arg->Val));
  TPSParameters* params = call->Parameters.get();
  AddArgument(params, std::move(object), type->GetDispatchType(), modeIn);
  AddArgument(params, std::move(flag), MarkTypeUsed(BooleanType), modeIn);
  AddArgument(params, std::move(member), FindBaseType(tcString), modeIn);
  AddArgument(params, std::move(array), type->GetDynamicParamsType(), modeIn);
  return call;
}

}  // namespace quarn
