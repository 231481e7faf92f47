// Host registration during the uses phase, compile-time classes and
// interfaces with their access routines, and the built-in declarations.
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace {

// Takes the name as the caller spelled it, so the message shows the original case although the
// comparison runs on upper case.
std::string DuplicateText(std::string_view name) {
  return "Duplicate identifier '" + std::string(name) + "'";
}

}  // namespace

// Gives back a bare type of the given code; the caller fills in what that code needs, such as
// LinkTarget for an alias or HighValue for an enumeration. The name must be free among types,
// procedures and variables unless duplicate registration is allowed.
TPSType* TPSPascalCompiler::AddType(std::string_view name, uint8_t code) {
  CheckUsesPhase();
  std::string upper = AsciiUpperCase(name);
  if (!AllowDuplicateRegistration && IsDuplicate(upper, dupTypes | dupProcedures | dupVariables))
    throw EPSCompilerException(DuplicateText(name));
  TPSType* type = NewTypeOfCode(code);
  type->SetName(name);
  return type;
}

// Runs the compiler's own type reader over the text, so a host can declare what a script's type
// section can. The lexer is a separate one with the same keyword table, which leaves the
// compiler's main parser where it stands.
TPSType* TPSPascalCompiler::AddTypeFromText(std::string_view name, std::string_view text) {
  CheckUsesPhase();
  std::string upper = AsciiUpperCase(name);
  if (!AllowDuplicateRegistration && IsDuplicate(upper, dupTypes))
    throw EPSCompilerException(DuplicateText(name));
  TPSPascalParser lexer(keywords_, keywordCount_);
  lexer.SetText(text);
  // ReadType takes the name by pointer to a mutable string, hence the copy.
  std::string declared(name);
  TPSType* type = ReadType(&declared, &lexer);
  if (!type) throw EPSCompilerException("Unable to register type " + declared);
  type->Exported = true;
  // The text belongs to no script, so the type gets no position in one.
  type->SourcePos = -1;
  type->SourceRow = 0;
  type->SourceCol = 0;
  type->UnitName = CurrentUnitName;
  return type;
}

// The target is resolved before the link is made, so an alias of an alias points straight at the
// real type. The link itself is returned, not its target.
TPSType* TPSPascalCompiler::AddTypeAlias(std::string_view name, TPSType* type) {
  CheckUsesPhase();
  type = ResolveTypeLink(type);
  if (!type) throw EPSCompilerException("Invalid Type");
  auto* link = static_cast<TPSTypeLink*>(AddType(name, tcTypeLink));
  link->LinkTarget = type;
  return link;
}

TPSType* TPSPascalCompiler::AddTypeAliasByName(std::string_view name, std::string_view typeName) {
  CheckUsesPhase();
  return AddTypeAlias(name, FindType(typeName));
}

// The newest type of that name wins, and an alias gives its target. Null means the name is unknown
// or the tables are already gone, so callers have to test for it.
TPSType* TPSPascalCompiler::FindType(std::string_view name) {
  if (!tablesAlive_) return nullptr;
  int32_t i = FindTypeIndex(AsciiUpperCase(name), true);
  return i < 0 ? nullptr : ResolveTypeLink(Types[i].get());
}

// The constant gets a fresh value of the resolved type; the caller sets the content afterwards, as
// DeclareBuiltInRoutines does with SetInt. The compiler keeps ownership, and the returned pointer
// survives growth of the list because the list holds pointers.
TPSConstant* TPSPascalCompiler::AddConstant(std::string_view name, TPSType* type) {
  CheckUsesPhase();
  type = ResolveTypeLink(type);
  if (!type) throw EPSCompilerException("Unable to register constant " + std::string(name));
  std::string upper = AsciiUpperCase(name);
  if (!AllowDuplicateRegistration &&
      IsDuplicate(upper, dupProcedures | dupVariables | dupConstants))
    throw EPSCompilerException(DuplicateText(name));
  auto constant = std::make_unique<TPSConstant>();
  constant->OrgName = name;
  constant->Name = upper;
  constant->NameHash = NameHash(upper);
  constant->DeclareUnit = CurrentUnitName;
  constant->DeclarePos = -1;
  constant->Value = NewConstValue(type);
  Constants.push_back(std::move(constant));
  return Constants.back().get();
}

TPSConstant* TPSPascalCompiler::AddConstantByTypeName(std::string_view name,
                                                      std::string_view typeName) {
  CheckUsesPhase();
  return AddConstant(name, FindType(typeName));
}

TPSVar* TPSPascalCompiler::AddVariableOfType(std::string_view name, TPSType* type) {
  CheckUsesPhase();
  if (!type) throw EPSCompilerException("Invalid type for variable " + std::string(name));
  std::string upper = AsciiUpperCase(name);
  // Unlike types and constants, a second variable of the same name is refused even when duplicate
  // registration is allowed. Only other variables count as a clash here.
  if (IsDuplicate(upper, dupVariables)) throw EPSCompilerException(DuplicateText(name));
  auto var = std::make_unique<TPSVar>();
  var->OrgName = name;
  var->Name = upper;
  var->NameHash = NameHash(upper);
  // WriteImage writes a type number for each variable, so the type has to be marked as used as
  // soon as the variable exists.
  var->VarType = MarkTypeUsed(type);
  var->SetExportName(upper);
  Vars.push_back(std::move(var));
  return Vars.back().get();
}

TPSVar* TPSPascalCompiler::AddVariable(std::string_view name, std::string_view typeName) {
  CheckUsesPhase();
  return AddVariableOfType(name, FindType(typeName));
}

// AddVariable already sets the same upper-case export name; what this adds is the Used flag.
bool AddExportedVariable(TPSPascalCompiler* compiler, std::string_view name,
                         std::string_view typeName) {
  TPSVar* var = compiler->AddVariable(name, typeName);
  var->SetExportName(AsciiUpperCase(name));
  var->Used = true;
  return true;
}

// Parses the header, settles the result type, and only then creates the entry, so a header that
// fails leaves no half-filled registration behind. A non-null resultType supplies the result of a
// header that declares none; a header with a result of its own is then refused.
TPSRegProc* TPSPascalCompiler::RegisterHeader(std::string_view header,
                                              const std::string* resultType) {
  CheckUsesPhase();
  int32_t kind = 0;
  TPSParametersDecl decl;
  std::string orgName;
  if (!ReadRoutineHeaderText(nullptr, header, kind, decl, orgName))
    throw EPSCompilerException("Unable to register function " + std::string(header));
  if (resultType) {
    if (decl.Result)
      throw EPSCompilerException("Setting RTL result requires procedure declaration [" +
                                 std::string(header) + "]");
    decl.Result = FindType(*resultType);
  }
  // The test comes before NewRegProc, so the new entry can't be found as its own duplicate.
  if (FindProc(orgName) >= 0 && !AllowDuplicateRegistration)
    throw EPSCompilerException(DuplicateText(header));
  TPSRegProc* proc = NewRegProc();
  proc->Name = AsciiUpperCase(orgName);
  // Name and hash must be set together, since the name lookups compare both.
  proc->NameHash = NameHash(proc->Name);
  proc->DeclaredName = orgName;
  proc->Named = true;
  // The header reader reports 2 for an event and 3 for a task; AddMethodFromHeader further down
  // turns both away for classes.
  proc->IsEvent = kind == 2;
  proc->IsTask = kind == 3;
  proc->Signature = std::move(decl);
  // Derived from the stored signature, so it has to come after the move above, which leaves decl
  // without its content.
  proc->ImportDecl = ParamModeFlags(proc->Signature);
  return proc;
}

TPSRegProc* TPSPascalCompiler::AddFunctionFromHeader(std::string_view header) {
  return RegisterHeader(header, nullptr);
}

TPSRegProc* TPSPascalCompiler::AddFunctionWithResultType(std::string_view header,
                                                         std::string_view resultType) {
  std::string result(resultType);
  return RegisterHeader(header, &result);
}

TPSInterfaceType* TPSPascalCompiler::NewInterfaceType(std::string_view name) {
  auto* type = static_cast<TPSInterfaceType*>(NewTypeOfCode(tcInterface));
  type->SetName(name);
  return type;
}

TPSInterface* TPSPascalCompiler::AddInterface(TPSInterface* parent, const uint8_t guid[16],
                                              std::string_view name) {
  CheckUsesPhase();
  std::string upper = AsciiUpperCase(name);
  if (!AllowDuplicateRegistration && IsDuplicate(upper, dupTypes))
    throw EPSCompilerException(DuplicateText(name));
  // Reached for a taken name only if the duplicate test let it pass. An interface already there is
  // updated in place, with new GUID and parent, so pointers to it and its methods stay valid. A
  // type without an interface behind it falls through to a new one.
  TPSType* existing = FindType(upper);
  if (existing && existing->TypeCode == tcInterface) {
    TPSInterface* intf = static_cast<TPSInterfaceType*>(existing)->Intf;
    if (intf) {
      std::copy(guid, guid + 16, intf->Guid);
      intf->Parent = parent;
      return intf;
    }
  }
  auto intf = std::make_unique<TPSInterface>(this, name);
  intf->Parent = parent;
  std::copy(guid, guid + 16, intf->Guid);
  TPSInterfaceType* type = NewInterfaceType(name);
  // Type and interface point at each other. The raw pointer taken here stays valid after the move
  // into Interfaces, because moving a unique_ptr doesn't move the object.
  type->Intf = intf.get();
  intf->Type = type;
  Interfaces.push_back(std::move(intf));
  return Interfaces.back().get();
}

// Throws on an unknown name, where FindType and FindClass return null, so the result needs no
// test. The search runs from the back, so the newest interface of a name is found.
TPSInterface* TPSPascalCompiler::FindInterface(std::string_view name) {
  CheckUsesPhase();
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  for (auto it = Interfaces.rbegin(); it != Interfaces.rend(); ++it)
    if ((*it)->NameHash == hash && (*it)->Name == upper) return it->get();
  throw EPSCompilerException("Unknown interface: " + std::string(name));
}

// A class can be announced first and completed later: after AddClass(nullptr, "T"), a call
// AddClass(base, "T") returns the same object with base as its parent. Once a parent is set, a
// further registration is a duplicate unless those are allowed. A null parent leaves the present
// one in place.
TPSCompileTimeClass* TPSPascalCompiler::AddClass(TPSCompileTimeClass* parent,
                                                 std::string_view name) {
  CheckUsesPhase();
  if (TPSCompileTimeClass* cl = FindClass(name)) {
    if (cl->Parent && !AllowDuplicateRegistration) throw EPSCompilerException(DuplicateText(name));
    if (parent) cl->Parent = parent;
    return cl;
  }
  auto cl = std::make_unique<TPSCompileTimeClass>(this, name);
  cl->Parent = parent;
  auto* type = static_cast<TPSClassType*>(NewTypeOfCode(tcClass));
  type->SetName(name);
  // Makes the image carry the type's name, which ImageType writes for exported types only.
  type->Exported = true;
  // Class and type refer to each other: the type leads to the members through Cl, and the access
  // routines take ClassType as the type of their reference parameter.
  type->Cl = cl.get();
  cl->ClassType = type;
  Classes.push_back(std::move(cl));
  return Classes.back().get();
}

TPSCompileTimeClass* TPSPascalCompiler::FindClass(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  for (auto& cl : Classes)
    if (cl->NameHash == hash && cl->Name == upper) return cl.get();
  return nullptr;
}

// Makes a routine that compiled code can call by number but a script can't call by name. It takes
// two linked entries: an external procedure, whose position in Procs is the number returned, and a
// registration holding the signature and the import declaration for the run time.
int32_t TPSPascalCompiler::MakeAccessRoutine(const TPSParametersDecl& signature,
                                             const std::string& importDecl) {
  int32_t no = NewExternalProcedure();
  // The header is a placeholder used only to obtain a registration; its name, signature and
  // declaration are replaced below.
  TPSRegProc* reg = AddFunction("procedure a;");
  // The placeholder name has to go before the next lookup by name. Otherwise a script could find
  // it, and the next access routine made from the same header would meet it as a duplicate.
  reg->Name.clear();
  reg->NameHash = 0;
  reg->Signature = signature;
  reg->ImportDecl = importDecl;
  // The procedure is fetched by number, and the cast holds because NewExternalProcedure has just
  // made that entry.
  static_cast<TPSExternalProcedure*>(Procs[no].get())->RegProc = reg;
  return no;
}

// ---------------------------------------------------------------------------
// Compile-time classes.

TPSCompileTimeClass::TPSCompileTimeClass(TPSPascalCompiler* owner, std::string_view name)
    : Name(AsciiUpperCase(name)), NameHash(quarn::NameHash(Name)), Owner(owner) {}

// On any failure it returns false before Items is touched, so the class is left as it was. The
// reader is given the class name along with the header, which the plain routine registration
// leaves null.
bool TPSCompileTimeClass::AddMethodFromHeader(std::string_view header) {
  int32_t kind = 0;
  TPSParametersDecl decl;
  std::string orgName;
  if (!Owner->ReadRoutineHeaderText(&Name, header, kind, decl, orgName)) return false;
  // Events and tasks can't be class members; kind 1 is a constructor and becomes an item class of
  // its own, so that FindConstructor can tell it from a method.
  if (kind == 2 || kind == 3) return false;
  std::unique_ptr<TPSMorvelClassItemMethod> item;
  if (kind == 1)
    item = std::make_unique<TPSMorvelClassItemConstructor>();
  else
    item = std::make_unique<TPSMorvelClassItemMethod>();
  item->Owner = this;
  item->DeclaredName = orgName;
  item->Name = AsciiUpperCase(orgName);
  item->NameHash = quarn::NameHash(item->Name);
  item->Signature = std::move(decl);
  item->DeclText = header;
  Items.push_back(std::move(item));
  return true;
}

// The type list is read word by word: the first word is the property's type, each further one the
// type of an index parameter. For "String Integer" the result is String and there is one
// parameter, param1. A property without further words takes no index.
void TPSCompileTimeClass::AddProperty(std::string_view name, std::string_view typeList,
                                      TPSPropertyAccess access) {
  auto item = std::make_unique<TPSMorvelClassItemProperty>();
  item->Owner = this;
  item->DeclaredName = name;
  item->Name = AsciiUpperCase(name);
  item->NameHash = quarn::NameHash(item->Name);
  item->DeclText = std::string(name) + " " + std::string(typeList);
  item->Access = access;
  std::string rest(typeList);
  int32_t index = 0;
  do {
    std::string word = AsciiUpperCase(CutFirstWord(rest));
    TPSType* type = Owner->FindType(word);
    // Leaving here destroys the unfinished item, so a property with an unknown type is not added
    // and the class stays unchanged.
    if (!type) return;
    if (index == 0) {
      item->Signature.Result = type;
    } else {
      TPSParameterDecl& p = item->Signature.AddParam();
      // Index 0 was the result type, so the parameter names start at param1.
      p.OrgName = "param" + std::to_string(index);
      p.Name = AsciiUpperCase(p.OrgName);
      p.Mode = modeIn;
      p.ParamType = type;
    }
    ++index;
  } while (!rest.empty());
  Items.push_back(std::move(item));
}

// Looks only at the class's own items, newest first, and the first item of that name decides: if
// it is a method or has no index parameters, the call throws.
void TPSCompileTimeClass::SetDefaultProperty(std::string_view name) {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = quarn::NameHash(upper);
  for (int32_t i = static_cast<int32_t>(Items.size()) - 1; i >= 0; --i) {
    TPSMorvelClassItem* item = Items[i].get();
    if (item->NameHash != hash || item->Name != upper) continue;
    auto* prop = dynamic_cast<TPSMorvelClassItemProperty*>(item);
    if (!prop) throw EPSCompilerException("Not a property : '" + std::string(name) + "'");
    if (prop->Signature.Params.empty())
      throw EPSCompilerException("Not an array property : '" + std::string(name) + "'");
    // Kept as a position in Items, so items must not be removed or reordered afterwards.
    DefaultProperty = i;
    return;
  }
  throw EPSCompilerException("Unknown Property : '" + std::string(name) + "'");
}

namespace {

// Searches the class and then its ancestors, newest item first, so a descendant's member hides an
// inherited one. An item of the right name but the wrong kind is passed over and the search goes
// on.
template <typename T>
T* FindMember(const TPSCompileTimeClass* cl, std::string_view name) {
  std::string upper = AsciiUpperCase(name);
  uint32_t hash = NameHash(upper);
  for (; cl; cl = cl->Parent)
    for (auto it = cl->Items.rbegin(); it != cl->Items.rend(); ++it)
      if ((*it)->NameHash == hash && (*it)->Name == upper)
        if (auto* found = dynamic_cast<T*>(it->get())) return found;
  return nullptr;
}

}  // namespace

TPSMorvelClassItemConstructor* TPSCompileTimeClass::FindConstructor(std::string_view name) const {
  return FindMember<TPSMorvelClassItemConstructor>(this, name);
}

// Constructors derive from the method item, so this finds them too, while FindConstructor accepts
// nothing else.
TPSMorvelClassItemMethod* TPSCompileTimeClass::FindMethod(std::string_view name) const {
  return FindMember<TPSMorvelClassItemMethod>(this, name);
}

TPSMorvelClassItemProperty* TPSCompileTimeClass::FindProperty(std::string_view name) const {
  // An empty name asks for the default property. The nearest class that has one wins, so a
  // descendant can replace its ancestor's choice.
  if (name.empty()) {
    for (const TPSCompileTimeClass* cl = this; cl; cl = cl->Parent)
      if (cl->DefaultProperty >= 0)
        return dynamic_cast<TPSMorvelClassItemProperty*>(cl->Items[cl->DefaultProperty].get());
    return nullptr;
  }
  return FindMember<TPSMorvelClassItemProperty>(this, name);
}

// Climbs from the class of b towards its root looking for this class. The class itself and its
// descendants pass, an ancestor doesn't. Null or a type that isn't a class gives false, because
// the dynamic_cast then yields null.
bool TPSCompileTimeClass::IsCompatibleClass(const TPSType* b) const {
  auto* ct = dynamic_cast<const TPSClassType*>(b);
  if (!ct) return false;
  for (const TPSCompileTimeClass* cl = ct->Cl; cl; cl = cl->Parent)
    if (cl == this) return true;
  return false;
}

bool TPSCompileTimeClass::GetPropertySignature(const TPSMorvelClassItemProperty* prop,
                                               TPSParametersDecl& out) {
  // The marking must reach the property's own signature and not just the copy handed out, hence
  // the cast away from const. The copy is taken after it.
  auto* p = const_cast<TPSMorvelClassItemProperty*>(prop);
  Owner->MarkSignatureUsed(p->Signature);
  out = p->Signature;
  return true;
}

namespace {

// The access routines of a class or interface type: the cast of a reference
// (Org) to the type numbered TypeNo, giving target, and the one setting a
// variable (VarNo) to nil. Each is made the first time it is asked for, its
// number then kept in procNo.
int32_t CastProcOf(TPSPascalCompiler* owner, TPSType* type, TPSType* target, int32_t& procNo) {
  // One cast routine serves the whole type: later calls get the number made for the first target,
  // and the type wanted is told apart at run time by the TypeNo argument.
  if (procNo != -1) return procNo;
  TPSParametersDecl sig;
  sig.Result = target;
  TPSParameterDecl& org = sig.AddParam();
  org.OrgName = "Org";
  org.Name = "ORG";
  org.ParamType = type;
  TPSParameterDecl& typeNo = sig.AddParam();
  typeNo.OrgName = "TypeNo";
  typeNo.Name = "TYPENO";
  typeNo.ParamType = owner->FindBaseType(tcU32);
  // The sign after the prefix selects the operation, plus for the cast and minus for nil; the
  // member routines have a class name in that place. Interfaces use the same two declarations.
  procNo = owner->MakeAccessRoutine(sig, "class:+");
  return procNo;
}

int32_t NilProcOf(TPSPascalCompiler* owner, TPSType* type, int32_t& procNo) {
  if (procNo != -1) return procNo;
  TPSParametersDecl sig;
  TPSParameterDecl& p = sig.AddParam();
  p.OrgName = "VarNo";
  p.Name = "VARNO";
  // Passed by reference, since the routine has to change the caller's variable.
  p.Mode = modeVar;
  p.ParamType = type;
  procNo = owner->MakeAccessRoutine(sig, "class:-");
  return procNo;
}

}  // namespace

int32_t TPSCompileTimeClass::GetCastProc(TPSType* target) {
  return CastProcOf(Owner, ClassType, target, CastProcNo);
}

int32_t TPSCompileTimeClass::GetNilProc() { return NilProcOf(Owner, ClassType, NilProcNo); }

int32_t TPSCompileTimeClass::GetConstructorProc(TPSMorvelClassItemConstructor* item) {
  // The test stands before the cached number is looked at, so each construction of an abstract
  // class is reported, not just the first.
  if (IsAbstract) Owner->AddWarning(Owner->CurrentUnitName, wkAbstractClassConstruction, "");
  return GetMethodProc(item);
}

// The declaration names the class and the member between bars. Method Bar of class TFoo gives
// "class:TFOO|BAR|", then the convention byte, then the parameter modes. The number is kept in the
// item, so repeated calls share one routine.
int32_t TPSCompileTimeClass::GetMethodProc(TPSMorvelClassItemMethod* item) {
  if (item->ProcNo != -1) return item->ProcNo;
  std::string decl = "class:" + Name + "|" + item->Name + "|";
  // Pushed as a character because appending the literal "\0" would add nothing.
  decl.push_back('\0');  // calling convention
  decl += ParamModeFlags(item->Signature);
  item->ProcNo = Owner->MakeAccessRoutine(item->Signature, decl);
  return item->ProcNo;
}

// Returns -1 for a write-only property, which callers must test before using the number. The
// signature carries just the result; the declaration holds a count of the index parameters plus
// one, so a property with one index stores 2.
int32_t TPSCompileTimeClass::GetPropertyReadProc(TPSMorvelClassItemProperty* item) {
  if (item->Access == paWriteOnly) return -1;
  if (item->ReadProcNo != -1) return item->ReadProcNo;
  TPSParametersDecl sig;
  sig.Result = item->Signature.Result;
  std::string decl = "class:" + Name + "|" + item->Name + "|" +
                     IntToBytes(item->Signature.ParamCount() + 1);
  item->ReadProcNo = Owner->MakeAccessRoutine(sig, decl);
  return item->ReadProcNo;
}

int32_t TPSCompileTimeClass::GetPropertyWriteProc(TPSMorvelClassItemProperty* item) {
  if (item->Access == paReadOnly) return -1;
  if (item->WriteProcNo != -1) return item->WriteProcNo;
  // The "@" after the member name is what sets a write apart from a read: "class:TFOO|BAR@|"
  // against "class:TFOO|BAR|".
  std::string decl = "class:" + Name + "|" + item->Name + "@|" +
                     IntToBytes(item->Signature.ParamCount() + 1);
  // The signature is left empty, so neither the value nor the index parameters can be read from
  // it.
  item->WriteProcNo = Owner->MakeAccessRoutine(TPSParametersDecl(), decl);
  return item->WriteProcNo;
}

// ---------------------------------------------------------------------------
// Interfaces.

TPSInterface::TPSInterface(TPSPascalCompiler* owner, std::string_view name)
    : Owner(owner), Name(AsciiUpperCase(name)), NameHash(quarn::NameHash(Name)) {}

// Works on a lexer of its own with the compiler's keywords, so it can be called while the main
// parser is in the middle of a script.
bool TPSInterface::AddMethodFromHeader(std::string_view header, uint8_t callingConvention) {
  TPSPascalParser lexer(Owner->Parser()->Keywords(), Owner->Parser()->KeywordCount());
  lexer.SetText(header);
  return AddMethodFromParser(&lexer, callingConvention);
}

// Methods must be added in the order of their slots, since GetSlotIndex counts positions in
// Methods.
bool TPSInterface::AddMethodFromParser(TPSPascalParser* parser, uint8_t callingConvention) {
  int32_t kind = 0;
  TPSParametersDecl decl;
  std::string orgName;
  TPSToken first = parser->Token();
  // Only looks at the current token, so after this refusal the parser still stands at the start of
  // the header.
  if (first == tokEvent || first == tokTask) return false;
  if (!Owner->ReadRoutineHeader(nullptr, parser, kind, decl, orgName)) return false;
  auto method = std::make_unique<TPSInterfaceMethod>();
  method->OrgName = orgName;
  method->Name = AsciiUpperCase(orgName);
  method->NameHash = quarn::NameHash(method->Name);
  method->Decl = std::move(decl);
  method->CallingConvention = callingConvention;
  method->Owner = this;
  Methods.push_back(std::move(method));
  return true;
}

// Fills a slot that scripts can't call by name, so that the methods after it get the right slot
// number.
void TPSInterface::AddDummyMethod() {
  auto method = std::make_unique<TPSInterfaceMethod>();
  method->Owner = this;
  Methods.push_back(std::move(method));
}

TPSInterfaceMethod* TPSInterface::FindMethod(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  // Dummy methods have an empty name, so an empty search must not get as far as the comparison.
  if (upper.empty()) return nullptr;
  uint32_t hash = quarn::NameHash(upper);
  for (const TPSInterface* intf = this; intf; intf = intf->Parent)
    for (auto it = intf->Methods.rbegin(); it != intf->Methods.rend(); ++it)
      if ((*it)->NameHash == hash && (*it)->Name == upper) return it->get();
  return nullptr;
}

// An interface counts as its own descendant. A null argument gives false, as the walk ends before
// null is ever compared.
bool TPSInterface::DescendsFrom(const TPSInterface* other) const {
  for (const TPSInterface* intf = this; intf; intf = intf->Parent)
    if (intf == other) return true;
  return false;
}

// Counts inherited methods and dummies too: IDispatch has four of its own and three from IUnknown,
// so 7.
int32_t TPSInterface::TotalMethodCount() const {
  int32_t n = 0;
  for (const TPSInterface* intf = this; intf; intf = intf->Parent)
    n += static_cast<int32_t>(intf->Methods.size());
  return n;
}

int32_t TPSInterface::GetCastProc(TPSType* target) {
  return CastProcOf(Owner, Type, target, CastProcNo);
}

int32_t TPSInterface::GetNilProc() { return NilProcOf(Owner, Type, NilProcNo); }

// Inherited slots come first, then the position within the own interface. The first method of an
// interface derived from IUnknown therefore gets 3 + 0 = 3. The result is kept, so methods added
// to an ancestor later would no longer shift it; the ancestors must be complete before this is
// asked.
int32_t TPSInterfaceMethod::GetSlotIndex() {
  if (SlotIndex != -1) return SlotIndex;
  int32_t own = 0;
  for (size_t i = 0; i < Owner->Methods.size(); ++i)
    if (Owner->Methods[i].get() == this) own = static_cast<int32_t>(i);
  SlotIndex = own + (Owner->Parent ? Owner->Parent->TotalMethodCount() : 0);
  return SlotIndex;
}

int32_t TPSInterfaceMethod::GetProc() {
  if (ProcNo != -1) return ProcNo;
  // The first Owner is the interface, the second its compiler. The types of the signature are
  // marked here, as a call to the method needs them in the image.
  Owner->Owner->MarkSignatureUsed(Decl);
  // The method is addressed by slot, not by name: the slot number follows the prefix, then one
  // byte for the calling convention, then the parameter modes.
  std::string decl = "intf:." + IntToBytes(GetSlotIndex());
  decl.push_back(static_cast<char>(CallingConvention));
  decl += ParamModeFlags(Decl);
  ProcNo = Owner->Owner->MakeAccessRoutine(Decl, decl);
  return ProcNo;
}

// Any class type is accepted, whatever interfaces it implements, and before intf is looked at. An
// interface type passes only if it is intf or descends from it.
bool IsInterfaceCompatible(const TPSInterface* intf, const TPSType* b) {
  if (!b) return false;
  if (b->TypeCode == tcClass) return true;
  auto* it = dynamic_cast<const TPSInterfaceType*>(b);
  return it && it->Intf && intf && it->Intf->DescendsFrom(intf);
}

// The first three fields are stored low byte first, the last eight bytes in the order of the text.
// "{00020400-0000-0000-C000-000000000046}" thus begins 00 04 02 00, and its second half begins C0
// 00. ImageType reads the bytes back in the same layout. After false the array may be partly
// written and must not be used.
bool StringToGuid(std::string_view text, uint8_t guid[16]) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  // The length test above makes these fixed positions valid.
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Reads exactly the given number of digits, most significant first. Eight digits fill the 32
  // bits, so nothing is shifted out. A character that isn't a hex digit ends it with false, which
  // also catches a misplaced dash.
  auto field = [&](size_t at, int digits, uint32_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
      int h = hex(text[at + i]);
      if (h < 0) return false;
      out = out << 4 | static_cast<uint32_t>(h);
    }
    return true;
  };
  uint32_t d1, d2, d3, v;
  if (!field(1, 8, d1) || !field(10, 4, d2) || !field(15, 4, d3)) return false;
  for (int i = 0; i < 4; ++i) guid[i] = static_cast<uint8_t>(d1 >> (8 * i));
  for (int i = 0; i < 2; ++i) guid[4 + i] = static_cast<uint8_t>(d2 >> (8 * i));
  for (int i = 0; i < 2; ++i) guid[6 + i] = static_cast<uint8_t>(d3 >> (8 * i));
  // Start of each byte's two digits: 20 and 22 lie in the fourth group, and 25 is the first
  // position after the dash at 24.
  const size_t tail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!field(tail[i], 2, v)) return false;
    guid[8 + i] = static_cast<uint8_t>(v);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Variant types.

int32_t TPSVariantType::GetDispatchInvokeProc() { return Owner->FindProc("IDISPATCHINVOKE"); }

// Marked on each request, so the type has a number in the image when code refers to it.
TPSType* TPSVariantType::GetDispatchType() { return Owner->MarkTypeUsed(Owner->FindType("IDISPATCH")); }

// Made at the first request and reused later. The "!" keeps the name out of reach of script
// identifiers.
TPSType* TPSVariantType::GetDynamicParamsType() {
  return Owner->MarkTypeUsed(Owner->GetOrAddType("!OPENARRAYOFVARIANT", "array of variant"));
}

// Needs no marking of its own, since DeclareBuiltInTypes has already marked Variant.
TPSType* TPSVariantType::GetVariantType() { return Owner->FindType("VARIANT"); }

// ---------------------------------------------------------------------------
// Built-in declarations.

void TPSPascalCompiler::DeclareBuiltInTypes() {
  // The order of these calls fixes the order of the type list, which the marking loop below walks,
  // so a new type in between moves the others.
  AddType("Byte", tcU8);
  BooleanType = AddTypeFromText("Boolean", "(False, True)");
  // These enumerations have no named values, only an upper bound, from which ImageType picks the
  // storage: 255 gives one byte, 65535 two and 2147483647 four.
  const struct {
    const char* name;
    uint32_t high;
  } bools[] = {{"LongBool", 2147483647}, {"WordBool", 65535}, {"ByteBool", 255}};
  for (const auto& b : bools) static_cast<TPSEnumType*>(AddType(b.name, tcEnum))->HighValue = b.high;
  AddType("Char", tcChar);
  AddType("WideChar", tcWideChar);
  AddType("WideString", tcWideString);
  AddType("UnicodeString", tcUnicodeString);
  AddType("AnsiString", tcString);
  AddType("String", tcString);
  AddType("resourcestring", tcString);
  AddType("NativeString", tcString);
  AnyStringType = AddType("AnyString", tcString);
  AddType("ShortInt", tcS8);
  AddType("Word", tcU16);
  AddType("SmallInt", tcS16);
  AddType("LongInt", tcS32);
  MarkTypeUsed(AddType("___Pointer", tcPointer));
  AddType("LongWord", tcU32);
  // An alias needs its target to exist already, so LongInt and LongWord have to be registered
  // first.
  AddTypeAlias("Integer", FindType("LONGINT"));
  AddTypeAlias("Cardinal", FindType("LONGWORD"));
  AddType("TbtString", tcString);
  AddType("Int64", tcInt64);
  AddType("Single", tcSingle);
  AddType("Double", tcDouble);
  AddType("Extended", tcExtended);
  AddType("Currency", tcCurrency);
  AddType("PChar", tcPChar);
  AddType("Variant", tcVariant);
  AddType("!NotificationVariant", tcNotificationVariant);
  // Every image starts with these types in the same order.
  for (size_t i = Types.size(); i-- > 0;) MarkTypeUsed(Types[i].get());
  // Added after the marking loop, so it isn't marked there like the types before it.
  auto* variantArray = static_cast<TPSArrayType*>(AddType("TVariantArray", tcArray));
  variantArray->ElementType = FindType("VARIANT");
  const struct {
    const char* header;
    const char* name;
  } hidden[] = {{"function Assigned(I: Longint): Boolean;", "!ASSIGNED"},
                {"procedure _T(Name: TbtString; v: Variant);", "!NOTIFICATIONVARIANTSET"},
                {"function _T(Name: TbtString): Variant;", "!NOTIFICATIONVARIANTGET"}};
  for (const auto& h : hidden) {
    // The header parser needs an ordinary name, so the hidden one is put in afterwards. The
    // renaming has to happen before the next AddFunction: two of the headers share the name _T and
    // would otherwise clash.
    TPSRegProc* proc = AddFunction(h.header);
    proc->Name = h.name;
    proc->NameHash = NameHash(proc->Name);
  }
}

namespace {

// The routine tables are split wherever DeclareBuiltInRoutines has to register a type or a
// hand-built signature in between.
const char* const kRoutinesPart1[] = {
    "function IntToStr(i: Int64): String;",
    "function StrToInt(s: String): Int64;",
    "function StrToIntDef(s: String; def: Int64): Int64;",
    "function Copy(s: AnyString; iFrom, iCount: Longint): AnyString;",
    "function Pos(SubStr, S: AnyString): Longint;",
    "procedure Delete(var s: AnyString; ifrom, icount: Longint);",
    "procedure Insert(s: AnyString; var s2: AnyString; iPos: Longint);",
};

const char* const kRoutinesPart3[] = {
    "Function StrGet(var S : String; I : Integer) : Char;",
    "Function StrGet2(S : String; I : Integer) : Char;",
    "procedure StrSet(c : Char; I : Integer; var s : String);",
    "Function WStrGet(var S : AnyString; I : Integer) : WideChar;",
    "procedure WStrSet(c : AnyString; I : Integer; var s : AnyString);",
    "Function VarArrayGet(var S : Variant; I : Integer) : Variant;",
    "procedure VarArraySet(c : Variant; I : Integer; var s : Variant);",
    "Function AnsiUppercase(s : String) : String;",
    "Function AnsiLowercase(s : String) : String;",
    "Function Uppercase(s : AnyString) : AnyString;",
    "Function Lowercase(s : AnyString) : AnyString;",
    "Function Trim(s : AnyString) : AnyString;",
};

const char* const kRoutinesPart6[] = {
    "Function Sin(e : Extended) : Extended;",
    "Function Cos(e : Extended) : Extended;",
    "Function Sqrt(e : Extended) : Extended;",
    "Function Round(e : Extended) : Longint;",
    "Function Trunc(e : Extended) : Longint;",
    "Function Int(e : Extended) : Extended;",
    "Function Pi : Extended;",
    "Function Abs(e : Extended) : Extended;",
    "function StrToFloat(s: String): Extended;",
    "Function FloatToStr(e : Extended) : String;",
    "Function Padl(s : AnyString;I : longInt) : AnyString;",
    "Function Padr(s : AnyString;I : longInt) : AnyString;",
    "Function Padz(s : AnyString;I : longInt) : AnyString;",
    "Function Replicate(c : char;I : longInt) : String;",
    "Function StringOfChar(c : char;I : longInt) : String;",
};

// The type codes of Variant values. varTypeMask strips the flag values varArray and varByRef: an
// array of integers has 8192 + 3 = 8195, and 8195 and 4095 leaves 3, varInteger.
const struct {
  const char* name;
  int32_t value;
} kVarTypes[] = {
    {"varEmpty", 0},      {"varNull", 1},       {"varSmallInt", 2},    {"varInteger", 3},
    {"varSingle", 4},     {"varDouble", 5},     {"varCurrency", 6},    {"varDate", 7},
    {"varOleStr", 8},     {"varDispatch", 9},   {"varError", 10},      {"varBoolean", 11},
    {"varVariant", 12},   {"varUnknown", 13},   {"varShortInt", 16},   {"varByte", 17},
    {"varWord", 18},      {"varLongWord", 19},  {"varInt64", 20},      {"varStrArg", 72},
    {"varAny", 257},      {"varString", 256},   {"varTypeMask", 4095}, {"varArray", 8192},
    {"varByRef", 16384},
};

// VarType returns TVarType, so this table can only be registered once that type exists.
const char* const kRoutinesPart8[] = {
    "function Unassigned: Variant;",
    "function VarIsEmpty(const V: Variant): Boolean;",
    "function VarIsClear(const V: Variant): Boolean;",
    "function Null: Variant;",
    "function VarIsNull(const V: Variant): Boolean;",
    "function VarType(const V: Variant): TVarType;",
};

// Several of these headers name TIFException and depend on its earlier declaration.
const char* const kRoutinesPart9[] = {
    "procedure RaiseLastException;",
    "procedure RaiseException(Ex: TIFException; Param: String);",
    "function ExceptionType: TIFException;",
    "function ExceptionParam: String;",
    "function ExceptionProc: Cardinal;",
    "function ExceptionPos: Cardinal;",
    "function ExceptionToString(er: TIFException; Param: String): String;",
    "function StrToInt64(s: String): int64;",
    "function Int64ToStr(i: Int64): String;",
    "function StrToInt64Def(s: String; def: int64): int64;",
};

// Both GUIDs are in the byte layout that StringToGuid produces.
const uint8_t kGuidIUnknown[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const uint8_t kGuidIDispatch[16] = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

}  // namespace

// Runs after DeclareBuiltInTypes, since the headers refer to those types by name. The order within
// matters as well: a type must be declared before the first header that uses it.
void TPSPascalCompiler::DeclareBuiltInRoutines() {
  for (const char* h : kRoutinesPart1) AddFunction(h);
  // Adds a parameter that a header text can't express. A null type means that no fixed type is
  // declared, as for Length or Inc, so code that reads these signatures must expect null. The
  // position of -1 marks a parameter without a place in a source.
  auto addParam = [](TPSRegProc* proc, const char* name, TPSParamMode mode, TPSType* type) {
    TPSParameterDecl& p = proc->Signature.AddParam();
    p.OrgName = name;
    p.Name = AsciiUpperCase(name);
    p.Mode = mode;
    p.ParamType = type;
    p.DeclarePos = -1;
  };
  addParam(AddFunction("function GetArrayLength: integer;"), "arr", modeIn, nullptr);
  {
    TPSRegProc* p = AddFunction("procedure SetArrayLength;");
    addParam(p, "arr", modeVar, nullptr);
    addParam(p, "count", modeIn, FindBaseType(tcS32));
  }
  for (const char* h : kRoutinesPart3) AddFunction(h);
  addParam(AddFunction("function Length: Integer;"), "s", modeIn, nullptr);
  {
    TPSRegProc* p = AddFunction("procedure SetLength;");
    addParam(p, "s", modeVar, nullptr);
    addParam(p, "NewLength", modeIn, FindBaseType(tcS32));
  }
  addParam(AddFunction("function Low: Int64;"), "x", modeIn, nullptr);
  addParam(AddFunction("function High: Int64;"), "x", modeIn, nullptr);
  addParam(AddFunction("procedure Dec;"), "x", modeVar, nullptr);
  addParam(AddFunction("procedure Inc;"), "x", modeVar, nullptr);
  // Both take the set by reference and the member by value, and neither has a fixed type.
  for (const char* h : {"procedure Include;", "procedure Exclude;"}) {
    TPSRegProc* p = AddFunction(h);
    addParam(p, "s", modeVar, nullptr);
    addParam(p, "m", modeIn, nullptr);
  }
  for (const char* h : kRoutinesPart6) AddFunction(h);
  AddTypeFromText("TVarType", "Word");
  // The constants are typed Word like TVarType itself; the largest value, 16384, fits.
  for (const auto& v : kVarTypes) AddConstantByTypeName(v.name, "Word")->SetInt(v.value);
  for (const char* h : kRoutinesPart8) AddFunction(h);
  // The position in the list is the value, starting with erNoError = 0, so a name inserted in the
  // middle would renumber the ones after it.
  AddTypeFromText("TIFException",
                  "(erNoError, erCannotImport, erInvalidType, erInternalError, erInvalidHeader, "
                  "erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, "
                  "erOutOfGlobalVarsRange, erOutOfProcRange, erOutOfRange, erOutOfStackRange, "
                  "erTypeMismatch, erUnexpectedEof, erVersionError, erDivideByZero, erMathError, "
                  "erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, "
                  "erNullPointerException, erNullVariantError, erInterfaceNotSupported, "
                  "erCustomError)");
  for (const char* h : kRoutinesPart9) AddFunction(h);
  addParam(AddFunction("function SizeOf: Longint;"), "Data", modeIn, nullptr);
  TPSInterface* unknown = AddInterface(nullptr, kGuidIUnknown, "IUnknown");
  // These stand for the three methods each COM interface begins with: QueryInterface, AddRef and
  // Release.
  for (int i = 0; i < 3; ++i) unknown->AddDummyMethod();
  // A second root with the GUID of IUnknown, not a child of it, so it needs three slots of its
  // own.
  TPSInterface* iinterface = AddInterface(nullptr, kGuidIUnknown, "IInterface");
  for (int i = 0; i < 3; ++i) iinterface->AddDummyMethod();
  TPSInterface* dispatch = AddInterface(unknown, kGuidIDispatch, "IDispatch");
  // With the three slots of IUnknown this makes seven, so a derived interface starts at slot 7.
  for (int i = 0; i < 4; ++i) dispatch->AddDummyMethod();
  // AddInterface doesn't export its type, and ImageType writes a name for exported types only.
  dispatch->Type->Exported = true;
  // Has to follow IDispatch, the type of its first parameter. GetDispatchInvokeProc finds the
  // routine by this name.
  AddFunctionFromHeader(
      "function IDispatchInvoke(Self: IDispatch; PropertySet: Boolean; const Name: String; Par: "
      "array of variant): variant;");
}

}  // namespace quarn
