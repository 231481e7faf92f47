#pragma once
// The Pascal-syntax script compiler. This header is the whole unit: the type
// records, constants, declarations, registered routines, compile-time classes
// and interfaces, attributes, the value tree and blocks, the messages and the
// compiler object. The sources are split by concern:
//   ps_compiler.cpp           compiler object, messages, the driver
//   ps_compiler_types.cpp     type records, type declarations, compatibility
//   ps_compiler_consts.cpp    constant values, folding, literals, immediates
//   ps_compiler_decls.cpp     routine headers, procedures, variables, labels
//   ps_compiler_reg.cpp       host registration, classes, interfaces, built-ins
//   ps_compiler_constexpr.cpp constant expressions and attributes
//   ps_compiler_expr.cpp      expressions, operator types, folding
//   ps_compiler_calls.cpp     identifiers, selectors, call nodes
//   ps_compiler_emit.cpp      value emission, temporaries, calls
//   ps_compiler_statements.cpp statement blocks and jump patching
//   ps_compiler_image.cpp     image output
//
// Inside the compiler records are plain C++ objects; what reaches the image
// (type numbers, immediates, mode strings) is written byte by byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_lexer.h"
#include "scriptlang/ps_utils.h"

namespace quarn {

class TPSPascalCompiler;
class TPSType;
class TPSCompileTimeClass;
class TPSInterface;
class TPSInternalProcedure;
class TPSProcedure;
class TPSAttribute;

// Raised by the host registration operations; inside OnUses the compile turns
// it into a custom error carrying the text.
class EPSCompilerException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The instructions the compiler writes into a procedure's code.
constexpr uint8_t OpAssign = 0;
constexpr uint8_t OpCalculate = 1;
constexpr uint8_t OpPush = 2;
constexpr uint8_t OpPushReference = 3;
constexpr uint8_t OpPop = 4;
constexpr uint8_t OpCall = 5;
constexpr uint8_t OpJump = 6;
constexpr uint8_t OpJumpIfTrue = 7;
constexpr uint8_t OpJumpIfFalse = 8;
constexpr uint8_t OpReturn = 9;
constexpr uint8_t OpPushType = 11;
constexpr uint8_t OpCompare = 12;
constexpr uint8_t OpCallPointer = 13;
constexpr uint8_t OpSetPointer = 14;
constexpr uint8_t OpBoolNot = 15;
constexpr uint8_t OpNegate = 16;
constexpr uint8_t OpSetFlag = 17;
constexpr uint8_t OpJumpIfFlag = 18;
constexpr uint8_t OpPushExceptionFrame = 19;
constexpr uint8_t OpPopExceptionFrame = 20;
constexpr uint8_t OpBitNot = 21;
constexpr uint8_t OpPointToCopy = 22;
constexpr uint8_t OpIncrement = 23;
constexpr uint8_t OpDecrement = 24;
constexpr uint8_t OpPopJump = 25;
constexpr uint8_t OpPop2Jump = 26;
constexpr uint8_t OpNop = 255;

// Operand kinds.
constexpr uint8_t OperandVariable = 0;
constexpr uint8_t OperandImmediate = 1;
constexpr uint8_t OperandConstIndex = 2;
constexpr uint8_t OperandVarIndex = 3;

// Block kinds of OpPopExceptionFrame.
constexpr uint8_t ExBlockTry = 0;
constexpr uint8_t ExBlockFinally = 1;
constexpr uint8_t ExBlockExcept = 2;
constexpr uint8_t ExBlockSecondFinally = 3;

// The placeholder offset of a forward jump until it is patched.
constexpr int32_t kJumpPlaceholder = 0x12345678;
// Expressions, statements and blocks nest at most this deep.
constexpr int32_t kMaxNesting = 1024;

// Four bytes, least significant first.
std::string IntToBytes(int32_t value);

// ---------------------------------------------------------------------------
// Base-code classes.

bool IsIntegerType(uint8_t code);  // 1..6, 17
bool IsRealType(uint8_t code);     // 7, 8, 9, 24
bool IsNumericType(uint8_t code);  // 1..9, 17, 24

// ---------------------------------------------------------------------------
// Parameter lists.

enum TPSParamMode : uint8_t {
  modeIn = 0,  // by value or const
  modeOut = 1,
  modeVar = 2,
};

struct TPSParameterDecl {
  std::string Name;  // upper case
  std::string OrgName;
  TPSParamMode Mode = modeIn;
  TPSType* ParamType = nullptr;  // nil: untyped
  std::string DeclareUnit;
  int32_t DeclarePos = 0;
  int32_t DeclareRow = 0;
  int32_t DeclareCol = 0;
};

class TPSParametersDecl {
 public:
  TPSType* Result = nullptr;  // nil for procedures
  std::vector<TPSParameterDecl> Params;

  TPSParameterDecl& AddParam();
  int32_t ParamCount() const { return static_cast<int32_t>(Params.size()); }
  // Same result type, count, and per parameter the same mode and type object.
  bool Same(const TPSParametersDecl& other) const;
};

// One byte 1/0 for a result, then 1 per var or out parameter and 0 per other.
std::string ParamModeFlags(const TPSParametersDecl& decl);
// Compares a procedure's declaration with type codes (result first, 0 for
// none) and parameter modes.
bool CheckProcedureTemplate(const TPSInternalProcedure* proc, const std::vector<uint8_t>& codes,
                            const std::vector<TPSParamMode>& modes);

// ---------------------------------------------------------------------------
// Constant values.

// One typed constant. Integer-like values (codes 1..6, 17, 18, 20, 21, 24 as
// the value times 10000, 129) are kept in Int at their own width; the reals in
// their own fields; String and set bytes in Str; wide texts in WStr.
class TPSConstValue {
 public:
  TPSType* FType = nullptr;
  uint64_t Int = 0;
  float Single = 0;
  double Double = 0;
  long double Extended = 0;
  std::string Str;
  std::u16string WStr;
  TPSType* TypeValue = nullptr;  // code 130
};

void InitConstValue(TPSConstValue& value, TPSType* type);
// Bits an integer-like value (integers, characters, enumerations, procedure
// pointers, currency) occupies in a constant's cell; 0 for other codes.
int32_t PS_IntCellWidth(uint8_t code);
// The low width bits (all of them from 64 up).
uint64_t PS_MaskToWidth(uint64_t bits, int32_t width);
std::unique_ptr<TPSConstValue> NewConstValue(TPSType* type);
void FinalizeConstValue(TPSConstValue& value);
// Copies the value part by the source type's code; the target's type stays.
void CopyConstValue(const TPSConstValue& source, TPSConstValue& target);
std::unique_ptr<TPSConstValue> DuplicateConstValue(const TPSConstValue& value);

// Getters clear ok on an unsupported type and give 0 or an empty text.
uint32_t GetUIntValue(const TPSConstValue& value, bool& ok);
int32_t GetIntValue(const TPSConstValue& value, bool& ok);
int64_t GetInt64Value(const TPSConstValue& value, bool& ok);
long double GetRealValue(const TPSConstValue& value, bool& ok);
std::string GetStringValue(const TPSConstValue& value, bool& ok);
std::u16string GetWideStringValue(const TPSConstValue& value, bool& ok);

// Stores an integer into a constant of any integer, character, enumeration
// or real type (the host fills registered constants this way).
void SetConstInteger(TPSConstValue& value, int64_t number);

// Set bytes (the left operand receives the result).
void SetUnion(std::string& left, const std::string& right);
void SetDifference(std::string& left, const std::string& right);
void SetIntersection(std::string& left, const std::string& right);
bool SetIsSubset(const std::string& a, const std::string& b);
bool SetEquals(const std::string& a, const std::string& b);
bool SetHasElement(uint32_t bit, const std::string& set);
void SetInclude(uint32_t bit, std::string& set);

// The immediate form of a constant: type number, then its bytes by code.
void WriteConstantImmediate(std::string& code, const TPSConstValue& value);

// ---------------------------------------------------------------------------
// Attributes.

struct TPSAttributeTypeField {
  std::string FieldName;
  TPSType* FieldType = nullptr;
  bool Hidden = false;  // filled automatically with its type's empty value
};

class TPSAttributeType {
 public:
  std::string Name;  // upper case
  std::string OrgName;
  uint32_t NameHash = 0;
  std::vector<TPSAttributeTypeField> Fields;
  std::function<bool(TPSPascalCompiler*, TPSProcedure*, TPSAttribute*)> OnApplyAttributeToProc;
  std::function<bool(TPSPascalCompiler*, TPSType*, TPSAttribute*)> OnApplyAttributeToType;
};

class TPSAttribute {
 public:
  explicit TPSAttribute(TPSAttributeType* type) : AType(type) {}
  TPSAttributeType* AType;
  std::vector<std::unique_ptr<TPSConstValue>> Values;

  void AddValue(std::unique_ptr<TPSConstValue> value) { Values.push_back(std::move(value)); }
  // Copies the other's values one by one.
  void Assign(const TPSAttribute& other);
};

class TPSAttributes {
 public:
  std::vector<std::unique_ptr<TPSAttribute>> Items;

  TPSAttribute* Add(TPSAttributeType* type);
  // move: the other list's attributes move over and it ends empty; else copied.
  void Assign(TPSAttributes& other, bool move);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
};

// ---------------------------------------------------------------------------
// Types.

class TPSType {
 public:
  explicit TPSType(uint8_t code) : TypeCode(code) {}
  virtual ~TPSType() = default;

  std::string Name;  // upper case, empty for anonymous types
  uint32_t NameHash = 0;
  std::string DeclaredName;
  uint8_t TypeCode;  // a TPSTypeCode, or tcTypeLink
  std::string UnitName;
  int32_t SourcePos = -1;
  int32_t SourceRow = 0;
  int32_t SourceCol = 0;
  bool Used = false;
  int32_t TypeNumber = -1;
  bool Exported = false;
  TPSAttributes Attributes;

  void SetName(std::string_view declared);
};

struct TPSRecordFieldTypeDef {
  std::string FieldOrgName;
  std::string FieldName;  // upper case
  uint32_t FieldNameHash = 0;
  TPSType* FieldType = nullptr;
};

class TPSRecordType : public TPSType {
 public:
  TPSRecordType() : TPSType(tcRecord) {}
  std::vector<TPSRecordFieldTypeDef> Fields;
};

class TPSArrayType : public TPSType {
 public:
  TPSArrayType() : TPSType(tcArray) {}
  TPSType* ElementType = nullptr;

 protected:
  explicit TPSArrayType(uint8_t code) : TPSType(code) {}
};

class TPSStaticArrayType : public TPSArrayType {
 public:
  TPSStaticArrayType() : TPSArrayType(tcStaticArray) {}
  int32_t StartIndex = 0;
  int32_t ElementCount = 0;
};

// Variant and notification variant: late-bound member access.
class TPSVariantType : public TPSType {
 public:
  TPSVariantType(uint8_t code, TPSPascalCompiler* owner) : TPSType(code), Owner(owner) {}
  TPSPascalCompiler* Owner;
  virtual int32_t GetDispatchInvokeProc();
  virtual TPSType* GetDispatchType();
  virtual TPSType* GetDynamicParamsType();
  virtual TPSType* GetVariantType();
};

class TPSProceduralType : public TPSType {
 public:
  TPSProceduralType() : TPSType(tcProcPtr) {}
  TPSParametersDecl Signature;
};

class TPSSetType : public TPSType {
 public:
  TPSSetType() : TPSType(tcSet) {}
  TPSType* ElementType = nullptr;
  // 256 for Byte and Char, HighValue + 1 for an enumeration.
  int32_t BitSize() const;
  int32_t ByteSize() const { return (BitSize() + 7) / 8; }
};

class TPSClassType : public TPSType {
 public:
  TPSClassType() : TPSType(tcClass) {}
  TPSCompileTimeClass* Cl = nullptr;
};

class TPSInterfaceType : public TPSType {
 public:
  TPSInterfaceType() : TPSType(tcInterface) {}
  TPSInterface* Intf = nullptr;
};

class TPSEnumType : public TPSType {
 public:
  TPSEnumType() : TPSType(tcEnum) {}
  uint32_t HighValue = 0;
};

// A class object supplied by the host that decides compatibility and what is
// written into the image for its type.
class TPSExtClass {
 public:
  virtual ~TPSExtClass() = default;
  virtual bool CompatibleClass(TPSExtClass* other) = 0;
  virtual TPSType* WrittenType() = 0;
};

class TPSUndefinedClassType : public TPSType {
 public:
  TPSUndefinedClassType() : TPSType(tcExtClass) {}
  TPSExtClass* ExtClass = nullptr;
};

class TPSTypeLink : public TPSType {
 public:
  TPSTypeLink() : TPSType(tcTypeLink) {}
  TPSType* LinkTarget = nullptr;  // never itself a link
};

// ---------------------------------------------------------------------------
// Constants, routines, variables.

class TPSConstant {
 public:
  std::string OrgName;
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  std::string DeclareUnit;
  int32_t DeclarePos = -1;
  int32_t DeclareRow = 0;
  int32_t DeclareCol = 0;
  std::unique_ptr<TPSConstValue> Value;

  // Fillers for host constants, by the constant's type.
  void SetInt(int64_t number);
  void SetExtended(long double number);
  void SetString(std::string_view text);
  void SetWideString(std::u16string_view text);
  void SetSet(std::string_view bytes);
};

class TPSRegProc {
 public:
  std::string Name;  // upper case; written into the image
  uint32_t NameHash = 0;
  std::string DeclaredName;
  TPSParametersDecl Signature;
  bool Named = true;
  std::string ImportDecl;
  bool IsEvent = false;
  bool IsTask = false;
};

class TPSProcedure {
 public:
  virtual ~TPSProcedure() = default;
  TPSAttributes Attributes;
};

struct TPSProcVar {
  std::string OrgName;
  std::string Name;  // upper case; empty for temporaries
  uint32_t NameHash = 0;
  TPSType* VarType = nullptr;
  std::string DeclareUnit;
  int32_t DeclarePos = 0;
  int32_t DeclareRow = 0;
  int32_t DeclareCol = 0;
  bool Used = false;
};

class TPSInternalProcedure : public TPSProcedure {
 public:
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  std::string OriginalName;
  TPSParametersDecl Decl;
  bool Forwarded = false;
  std::string DeclareUnit;
  int32_t DeclarePos = 0;
  int32_t DeclareRow = 0;
  int32_t DeclareCol = 0;
  std::string Data;  // byte code
  std::vector<std::unique_ptr<TPSProcVar>> ProcVars;
  // Items: 4-byte code position (-1 until placed), 4-byte NameHash, name.
  TPSStringList Labels;
  // Items: 4-byte code position just behind the jump, label name.
  TPSStringList Gotos;
  // The code ranges of loop, WITH, CASE and TRY statements (both ends
  // inclusive): no goto may cross their borders.
  std::vector<std::pair<uint32_t, uint32_t>> JumpRanges;
  bool ResultUsed = false;

  // Label index of an upper-case name, -1 when absent.
  int32_t FindLabel(std::string_view upper) const;
};

class TPSExternalProcedure : public TPSProcedure {
 public:
  TPSRegProc* RegProc = nullptr;  // owned by the registered-routine list
};

class TPSVar {
 public:
  std::string OrgName;
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  TPSType* VarType = nullptr;
  std::string DeclareUnit;
  int32_t DeclarePos = -1;
  int32_t DeclareRow = 0;
  int32_t DeclareCol = 0;
  std::string ExportName;
  bool Used = false;

  void SetExportName(std::string_view name) { ExportName = name; }
};

// ---------------------------------------------------------------------------
// Compile-time classes and interfaces.

enum TPSPropertyAccess : uint8_t {
  paReadWrite = 0,
  paReadOnly = 1,
  paWriteOnly = 2,
};

class TPSMorvelClassItem {
 public:
  virtual ~TPSMorvelClassItem() = default;
  TPSCompileTimeClass* Owner = nullptr;
  std::string DeclaredName;
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  TPSParametersDecl Signature;
  std::string DeclText;
};

class TPSMorvelClassItemMethod : public TPSMorvelClassItem {
 public:
  int32_t ProcNo = -1;
};

class TPSMorvelClassItemConstructor : public TPSMorvelClassItemMethod {};

class TPSMorvelClassItemProperty : public TPSMorvelClassItem {
 public:
  int32_t ReadProcNo = -1;
  int32_t WriteProcNo = -1;
  TPSPropertyAccess Access = paReadWrite;
};

class TPSCompileTimeClass {
 public:
  TPSCompileTimeClass(TPSPascalCompiler* owner, std::string_view name);

  TPSCompileTimeClass* Parent = nullptr;
  std::string Name;  // upper case
  uint32_t NameHash = 0;
  std::vector<std::unique_ptr<TPSMorvelClassItem>> Items;
  int32_t DefaultProperty = -1;
  bool IsAbstract = false;
  int32_t CastProcNo = -1;
  int32_t NilProcNo = -1;
  TPSClassType* ClassType = nullptr;
  TPSPascalCompiler* Owner;

  // False for a header that does not parse and for event and task headers.
  bool AddMethodFromHeader(std::string_view header);
  // Type list: value type, then one index type per further word; a word that
  // names no type drops the property silently.
  void AddProperty(std::string_view name, std::string_view typeList, TPSPropertyAccess access);
  void SetDefaultProperty(std::string_view name);

  TPSMorvelClassItemConstructor* FindConstructor(std::string_view name) const;
  TPSMorvelClassItemMethod* FindMethod(std::string_view name) const;
  // Empty name: the default property of the nearest class that has one.
  TPSMorvelClassItemProperty* FindProperty(std::string_view name) const;
  // b is a class type whose class is this one or descends from it.
  bool IsCompatibleClass(const TPSType* b) const;
  bool GetPropertySignature(const TPSMorvelClassItemProperty* prop, TPSParametersDecl& out);

  int32_t GetCastProc(TPSType* target);
  int32_t GetNilProc();
  int32_t GetConstructorProc(TPSMorvelClassItemConstructor* item);
  int32_t GetMethodProc(TPSMorvelClassItemMethod* item);
  // -1 for a write-only (read maker) or read-only (write maker) property.
  int32_t GetPropertyReadProc(TPSMorvelClassItemProperty* item);
  int32_t GetPropertyWriteProc(TPSMorvelClassItemProperty* item);
};

class TPSInterfaceMethod {
 public:
  std::string Name;  // upper case; empty for slot placeholders
  TPSParametersDecl Decl;
  uint32_t NameHash = 0;
  uint8_t CallingConvention = 0;
  int32_t ProcNo = -1;
  std::string OrgName;
  TPSInterface* Owner = nullptr;
  int32_t SlotIndex = -1;

  int32_t GetSlotIndex();
  int32_t GetProc();
};

class TPSInterface {
 public:
  TPSInterface(TPSPascalCompiler* owner, std::string_view name);

  TPSPascalCompiler* Owner;
  TPSInterfaceType* Type = nullptr;
  TPSInterface* Parent = nullptr;
  uint8_t Guid[16] = {};
  int32_t CastProcNo = -1;
  int32_t NilProcNo = -1;
  std::vector<std::unique_ptr<TPSInterfaceMethod>> Methods;
  std::string Name;  // upper case
  uint32_t NameHash = 0;

  // Routine header syntax; event and task headers are refused. With the main
  // lexer the errors become messages.
  bool AddMethodFromHeader(std::string_view header, uint8_t callingConvention = 0);
  bool AddMethodFromParser(TPSPascalParser* parser, uint8_t callingConvention = 0);
  void AddDummyMethod();
  TPSInterfaceMethod* FindMethod(std::string_view name) const;
  // This interface is the given one or descends from it.
  bool DescendsFrom(const TPSInterface* other) const;
  // Methods of this interface and all its ancestors.
  int32_t TotalMethodCount() const;
  int32_t GetCastProc(TPSType* target);
  int32_t GetNilProc();
};

// True for any class type and for an interface type that is intf or descends from it.
bool IsInterfaceCompatible(const TPSInterface* intf, const TPSType* b);
// "{8-4-4-4-12}" hexadecimal text to the 16-byte layout; false when no GUID.
bool StringToGuid(std::string_view text, uint8_t guid[16]);

// ---------------------------------------------------------------------------
// Value tree (expressions, designators and calls).

enum TPSBinaryOperator : uint8_t {
  boAdd = 0,
  boSub = 1,
  boMul = 2,
  boDiv = 3,
  boMod = 4,
  boShl = 5,
  boShr = 6,
  boAnd = 7,
  boOr = 8,
  boXor = 9,
  boAs = 10,
  boIntDiv = 11,
  boGreaterEqual = 12,
  boLessEqual = 13,
  boGreater = 14,
  boLess = 15,
  boEqual = 16,
  boNotEqual = 17,
  boIs = 18,
  boIn = 19,
};

enum TPSUnaryOperator : uint8_t {
  uoNot = 0,
  uoMinus = 1,
  uoCast = 2,
};

// The class of a value node, so that the hot paths tell nodes apart without
// run-time type look-ups (ValueCast below).
enum TPSValueKind : uint8_t {
  vkValue = 0,
  vkGlobalVar,
  vkLocalVar,
  vkParamVar,
  vkAllocatedStackVar,
  vkData,
  vkReplace,
  vkUnValueOp,
  vkBinValueOp,
  vkNil,
  vkProcPtr,
  vkProcNo,
  vkProcVal,
  vkArray,
};

class TPSValue {
 public:
  virtual ~TPSValue() = default;
  uint8_t Kind = vkValue;
  int32_t Pos = 0;
  int32_t Row = 0;
  int32_t Col = 0;
  void SetParserPos(const TPSPascalParser* parser);
};

class TPSSubItem {
 public:
  virtual ~TPSSubItem() = default;
  TPSType* aType = nullptr;
};

class TPSSubNumber : public TPSSubItem {
 public:
  uint32_t SubNo = 0;
};

class TPSSubValue : public TPSSubItem {
 public:
  std::unique_ptr<TPSValue> SubNo;
};

class TPSValueVar : public TPSValue {
 public:
  std::vector<std::unique_ptr<TPSSubItem>> RecItems;
};

class TPSValueGlobalVar : public TPSValueVar {
 public:
  TPSValueGlobalVar() { Kind = vkGlobalVar; }
 public:
  uint32_t GlobalVarNo = 0;
};

class TPSValueLocalVar : public TPSValueVar {
 public:
  TPSValueLocalVar() { Kind = vkLocalVar; }
 public:
  int32_t LocalVarNo = 0;
};

class TPSValueParamVar : public TPSValueVar {
 public:
  TPSValueParamVar() { Kind = vkParamVar; }
 public:
  int32_t ParamNo = 0;
};

// A compiler temporary. Releasing it drops the procedure's last local record
// and appends OpPop: the stack slot is freed where the compiler lets go of it.
class TPSValueAllocatedStackVar : public TPSValueLocalVar {
 public:
  TPSValueAllocatedStackVar() { Kind = vkAllocatedStackVar; }
 public:
  ~TPSValueAllocatedStackVar() override;
  TPSInternalProcedure* Proc = nullptr;
};

// A node naming a temporary (or any local) without owning it.
std::unique_ptr<TPSValue> PS_LocalRef(const TPSValueLocalVar* var);

class TPSValueData : public TPSValue {
 public:
  TPSValueData() { Kind = vkData; }
 public:
  std::unique_ptr<TPSConstValue> Data;
};

class TPSValueReplace : public TPSValue {
 public:
  TPSValueReplace() { Kind = vkReplace; }
 public:
  ~TPSValueReplace() override;
  bool FreeOldValue = false;
  bool FreeNewValue = true;
  bool PreWriteAllocated = false;
  TPSValue* OldValue = nullptr;
  TPSValue* NewValue = nullptr;
  int32_t ReplaceTimes = 1;
};

class TPSUnValueOp : public TPSValue {
 public:
  TPSUnValueOp() { Kind = vkUnValueOp; }
 public:
  std::unique_ptr<TPSValue> Val1;
  TPSUnaryOperator Operator = uoNot;
  TPSType* aType = nullptr;
};

class TPSBinValueOp : public TPSValue {
 public:
  TPSBinValueOp() { Kind = vkBinValueOp; }
 public:
  std::unique_ptr<TPSValue> Val1;
  std::unique_ptr<TPSValue> Val2;
  TPSBinaryOperator Operator = boAdd;
  TPSType* aType = nullptr;
};

class TPSValueNil : public TPSValue {
 public:
  TPSValueNil() { Kind = vkNil; }
};

class TPSValueProcPtr : public TPSValue {
 public:
  TPSValueProcPtr() { Kind = vkProcPtr; }
 public:
  uint32_t ProcNo = 0;
};

class TPSParameter {
 public:
  std::unique_ptr<TPSValue> Val;  // nil: a placeholder
  std::unique_ptr<TPSValue> TempVar;
  TPSParamMode ParamMode = modeIn;
  TPSType* ExpectedType = nullptr;
};

class TPSParameters {
 public:
  std::vector<std::unique_ptr<TPSParameter>> Items;
  TPSParameter* Add();
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
};

class TPSValueProc : public TPSValue {
 public:
  TPSType* ResultType = nullptr;
  std::unique_ptr<TPSValue> SelfPtr;
  std::unique_ptr<TPSParameters> Parameters = std::make_unique<TPSParameters>();
};

class TPSValueProcNo : public TPSValueProc {
 public:
  TPSValueProcNo() { Kind = vkProcNo; }
 public:
  uint32_t ProcNo = 0;
};

class TPSValueProcVal : public TPSValueProc {
 public:
  TPSValueProcVal() { Kind = vkProcVal; }
 public:
  std::unique_ptr<TPSValue> ProcNo;
};

class TPSValueArray : public TPSValue {
 public:
  TPSValueArray() { Kind = vkArray; }
 public:
  std::vector<std::unique_ptr<TPSValue>> Items;
};

template <typename T>
struct TPSValueKinds;
template <> struct TPSValueKinds<TPSValueVar> {
  static bool Is(uint8_t k) { return k >= vkGlobalVar && k <= vkAllocatedStackVar; }
};
template <> struct TPSValueKinds<TPSValueLocalVar> {
  static bool Is(uint8_t k) { return k == vkLocalVar || k == vkAllocatedStackVar; }
};
template <> struct TPSValueKinds<TPSValueProc> {
  static bool Is(uint8_t k) { return k == vkProcNo || k == vkProcVal; }
};
#define QUARN_VALUE_KIND(T, K) \
  template <> struct TPSValueKinds<T> { static bool Is(uint8_t k) { return k == K; } };
QUARN_VALUE_KIND(TPSValueGlobalVar, vkGlobalVar)
QUARN_VALUE_KIND(TPSValueParamVar, vkParamVar)
QUARN_VALUE_KIND(TPSValueAllocatedStackVar, vkAllocatedStackVar)
QUARN_VALUE_KIND(TPSValueData, vkData)
QUARN_VALUE_KIND(TPSValueReplace, vkReplace)
QUARN_VALUE_KIND(TPSUnValueOp, vkUnValueOp)
QUARN_VALUE_KIND(TPSBinValueOp, vkBinValueOp)
QUARN_VALUE_KIND(TPSValueNil, vkNil)
QUARN_VALUE_KIND(TPSValueProcPtr, vkProcPtr)
QUARN_VALUE_KIND(TPSValueProcNo, vkProcNo)
QUARN_VALUE_KIND(TPSValueProcVal, vkProcVal)
QUARN_VALUE_KIND(TPSValueArray, vkArray)
#undef QUARN_VALUE_KIND

// The node as T when it is one, else nil.
template <typename T>
T* ValueCast(TPSValue* v) {
  return v && TPSValueKinds<T>::Is(v->Kind) ? static_cast<T*>(v) : nullptr;
}
template <typename T>
const T* ValueCast(const TPSValue* v) {
  return v && TPSValueKinds<T>::Is(v->Kind) ? static_cast<const T*>(v) : nullptr;
}

// ---------------------------------------------------------------------------
// Blocks.

enum TPSBlockKind : uint8_t {
  bkMainBegin = 0,
  bkProcBegin = 1,
  bkSubBegin = 2,
  bkOneLiner = 3,
  bkIfOneLiner = 4,
  bkRepeat = 5,
  bkTry = 6,
  bkTryEnd = 7,
  bkUnitInitialization = 8,
  bkUnitFinalization = 9,
};

class TPSBlockInfo {
 public:
  // A new block takes the procedure of its outer block.
  explicit TPSBlockInfo(TPSBlockInfo* owner);
  // Releases the WITH temporaries, last first.
  ~TPSBlockInfo();
  TPSBlockInfo(const TPSBlockInfo&) = delete;
  TPSBlockInfo& operator=(const TPSBlockInfo&) = delete;
  TPSBlockInfo* Owner;
  std::vector<std::unique_ptr<TPSValue>> WithList;
  int32_t ProcNo = 0;
  TPSInternalProcedure* Proc = nullptr;
  TPSBlockKind SubType = bkMainBegin;
};

void BlockWriteByte(TPSBlockInfo* block, uint8_t b);
void BlockWriteData(TPSBlockInfo* block, const void* data, int32_t count);
void BlockWriteLong(TPSBlockInfo* block, int32_t value);
void BlockWriteConstant(TPSBlockInfo* block, const TPSConstValue& value);

// ---------------------------------------------------------------------------
// Messages.

enum TPSErrorKind : uint8_t {
  ekUnknownIdentifier = 0,
  ekIdentifierExpected,
  ekCommentError,
  ekStringError,
  ekCharError,
  ekSyntaxError,
  ekUnexpectedEndOfFile,
  ekSemicolonExpected,
  ekBeginExpected,
  ekPeriodExpected,
  ekDuplicateIdentifier,
  ekColonExpected,
  ekUnknownType,
  ekCloseRoundExpected,
  ekTypeMismatch,
  ekInternalError,
  ekAssignmentExpected,
  ekThenExpected,
  ekDoExpected,
  ekNoResult,
  ekOpenRoundExpected,
  ekCommaExpected,
  ekToExpected,
  ekIsExpected,
  ekOfExpected,
  ekCloseSquareExpected,
  ekVariableExpected,
  ekStringExpected,
  ekEndExpected,
  ekLabelNotSet,
  ekNotInLoop,
  ekInvalidJump,
  ekOpenSquareExpected,
  ekWriteOnlyProperty,
  ekReadOnlyProperty,
  ekClassTypeExpected,
  ekCustomError,
  ekDivideByZero,
  ekMathError,
  ekUnsatisfiedForward,
  ekForwardParameterMismatch,
  ekInvalidNumberOfParameters,
  ekEventParamsMismatch,
  ekTaskVarParams,
  ekEventTypeNotAllowed,
  ekNotAllowedHere,
  ekUnitNotFound,
  ekCrossReference,  // 47
};

enum TPSHintKind : uint8_t {
  hkVariableNeverUsed = 0,
  hkFunctionNeverUsed = 1,
  hkCustomHint = 2,
};

enum TPSWarningKind : uint8_t {
  wkAlwaysEvaluatesTo = 0,
  wkNotNeeded = 1,
  wkAbstractClassConstruction = 2,
  wkCustomWarning = 3,
};

class TPSPascalCompilerMessage {
 public:
  virtual ~TPSPascalCompilerMessage() = default;
  uint32_t Row = 0;
  uint32_t Column = 0;
  std::string ModuleName;
  std::string Param;
  int32_t Position = 0;

  virtual std::string KindText() const = 0;
  // "[Error] Unit(row:col): text"
  std::string FullText() const;
  virtual std::string MessageText() const = 0;
  void SetPosition(const TPSPascalParser* parser);
  void SetPositionValues(int32_t pos, int32_t row, int32_t col);
};

class TPSPascalCompilerError : public TPSPascalCompilerMessage {
 public:
  TPSErrorKind Kind = ekCustomError;
  std::string KindText() const override { return "Error"; }
  std::string MessageText() const override;
};

class TPSPascalCompilerHint : public TPSPascalCompilerMessage {
 public:
  TPSHintKind Kind = hkCustomHint;
  std::string KindText() const override { return "Hint"; }
  std::string MessageText() const override;
};

class TPSPascalCompilerWarning : public TPSPascalCompilerMessage {
 public:
  TPSWarningKind Kind = wkCustomWarning;
  std::string KindText() const override { return "Warning"; }
  std::string MessageText() const override;
};

// ---------------------------------------------------------------------------
// The compiler.

// Duplicate kinds of IsDuplicate.
constexpr uint32_t dupTypes = 1;
constexpr uint32_t dupProcedures = 2;
constexpr uint32_t dupVariables = 4;
constexpr uint32_t dupConstants = 8;

// A string literal being assembled from quoted parts and character codes.
struct TPSStringBuilder {
  std::u16string Text;
  bool Wide = false;
};

// The number after "#" of a character-code literal; above 255 makes the builder wide.
int32_t CharCodeValue(std::string_view tokenText, TPSStringBuilder& builder);

class TPSPascalCompiler {
 public:
  TPSPascalCompiler(const TRTab* keywords, int32_t keywordCount);
  virtual ~TPSPascalCompiler();
  TPSPascalCompiler(const TPSPascalCompiler&) = delete;
  TPSPascalCompiler& operator=(const TPSPascalCompiler&) = delete;

  virtual bool Compile(std::string_view source);
  virtual bool GetOutput(std::string& image) const;
  virtual bool GetDebugOutput(std::string& debug) const;

  // --- messages
  int32_t GetMessageCount() const { return static_cast<int32_t>(messages_.size()); }
  TPSPascalCompilerMessage* GetMessage(int32_t index) const;
  TPSPascalCompilerError* AddErrorMessage(std::string_view unit, TPSErrorKind kind,
                                          std::string_view param);
  TPSPascalCompilerError* AddErrorMessageAt(std::string_view unit, TPSErrorKind kind,
                                            std::string_view param, int32_t pos, int32_t row,
                                            int32_t col);
  TPSPascalCompilerHint* AddHint(std::string_view unit, TPSHintKind kind, std::string_view param);
  TPSPascalCompilerWarning* AddWarning(std::string_view unit, TPSWarningKind kind,
                                       std::string_view param);
  void ClearMessages();

  // --- switches and callbacks
  bool AllowDuplicateRegistration = true;
  bool AllowUnit = true;
  bool AllowNoBegin = false;
  bool AllowNoEnd = false;
  std::function<bool(TPSPascalCompiler*, const std::string& unitName)> OnUses;
  std::function<bool(TPSPascalCompiler*, TPSInternalProcedure*, const std::string& decl)>
      OnExportFilter;
  std::function<bool(TPSPascalCompiler*)> OnOutputReady;
  std::function<void(TPSPascalCompiler*)> OnCompileFinished;
  std::function<bool(TPSPascalCompiler*, const std::string& unit, int32_t pos)> OnStatementPosition;
  std::function<void(TPSPascalCompiler*, int32_t& pos, int32_t& row, std::string& unit,
                     int32_t& col)>
      OnMapPosition;
  // Makes the registered routine of an "external 'text'" declaration; nil refuses it.
  std::function<std::unique_ptr<TPSRegProc>(TPSPascalCompiler*, TPSParametersDecl* decl,
                                            const std::string& orgName,
                                            const std::string& importText)>
      OnExternalProc;

  // --- state
  std::string ModuleName;
  int32_t CompileDepth = 0;
  std::string CurrentUnitName;
  TPSPascalParser* Parser() const { return parser_; }
  // The compile's tables exist (the uses phase and the rest of the compile).
  bool InCompile() const { return tablesAlive_; }

  // The compile's tables, in order of declaration; freed at the end of a compile.
  std::vector<std::unique_ptr<TPSType>> Types;
  std::vector<std::unique_ptr<TPSRegProc>> RegProcs;
  std::vector<std::unique_ptr<TPSConstant>> Constants;
  std::vector<std::unique_ptr<TPSProcedure>> Procs;
  std::vector<std::unique_ptr<TPSVar>> Vars;
  std::vector<std::unique_ptr<TPSAttributeType>> AttributeTypes;
  std::vector<std::unique_ptr<TPSCompileTimeClass>> Classes;
  std::vector<std::unique_ptr<TPSInterface>> Interfaces;
  std::vector<std::unique_ptr<TPSBlockInfo>> InitializationBlocks;
  std::vector<std::unique_ptr<TPSBlockInfo>> FinalizationBlocks;
  std::vector<std::string> UsedUnits;
  std::unique_ptr<TPSUnitList> UnitGraph;
  TPSUnit* CurrentUnit = nullptr;
  std::unique_ptr<TPSBlockInfo> MainBlock;
  TPSType* BooleanType = nullptr;
  TPSType* AnyStringType = nullptr;
  int32_t TypeCounter = 0;

  // --- host registration (uses phase)
  TPSType* AddType(std::string_view name, uint8_t code);
  TPSType* AddTypeFromText(std::string_view name, std::string_view text);
  TPSType* AddTypeAlias(std::string_view name, TPSType* type);
  TPSType* AddTypeAliasByName(std::string_view name, std::string_view typeName);
  // Latest declaration wins; links resolved; nil outside a compile.
  TPSType* FindType(std::string_view name);
  TPSConstant* AddConstant(std::string_view name, TPSType* type);
  TPSConstant* AddConstantByTypeName(std::string_view name, std::string_view typeName);
  TPSVar* AddVariableOfType(std::string_view name, TPSType* type);
  TPSVar* AddVariable(std::string_view name, std::string_view typeName);
  TPSRegProc* AddFunctionFromHeader(std::string_view header);
  TPSRegProc* AddFunctionWithResultType(std::string_view header, std::string_view resultType);
  TPSRegProc* AddFunction(std::string_view header);
  TPSInterface* AddInterface(TPSInterface* parent, const uint8_t guid[16], std::string_view name);
  TPSInterface* FindInterface(std::string_view name);
  TPSCompileTimeClass* AddClass(TPSCompileTimeClass* parent, std::string_view name);
  TPSCompileTimeClass* FindClass(std::string_view name) const;

  // --- type system
  static TPSType* ResolveTypeLink(TPSType* type);
  TPSType* FindBaseType(uint8_t code);
  TPSType* GetOrAddType(std::string_view name, std::string_view text);
  bool IsDuplicate(const std::string& upper, uint32_t flags) const;
  TPSType* ReadType(const std::string* name, TPSPascalParser* parser);
  TPSType* ReadProceduralType(const std::string& name, TPSPascalParser* parser);
  bool ReadTypeSection(TPSPascalParser* parser);
  bool AreCompatible(TPSType* a, TPSType* b, bool cast);
  static bool TypesDiffer(TPSType* a, TPSType* b);
  TPSType* GetValueType(TPSBlockInfo* block, TPSValue* value);
  TPSType* GetParamType(TPSBlockInfo* block, int32_t slot);
  static bool IsSameVariable(TPSValue* a, TPSValue* b);
  TPSType* MarkTypeUsed(TPSType* type);
  void MarkSignatureUsed(TPSParametersDecl& decl);
  bool IsBooleanType(const TPSType* type) const;
  bool IsUnitVisible(std::string_view unit) const;
  TPSInterfaceType* NewInterfaceType(std::string_view name);

  // --- constants
  void SetBooleanResult(bool markUsed, TPSConstValue& value, bool truth);
  void SetStringResult(bool markUsed, TPSConstValue& value, const std::string& text);
  void SetUnicodeResult(bool markUsed, TPSConstValue& value, const std::u16string& text);
  void ConvertConstant(bool markUsed, TPSConstValue& value, TPSType* newType);
  std::unique_ptr<TPSConstValue> ReadRealLiteral(std::string_view tokenText);
  std::unique_ptr<TPSConstValue> ReadIntegerConstant(std::string_view tokenText);
  // Adjacent string and character-code tokens at the parser's token.
  std::unique_ptr<TPSConstValue> ReadStringConstant(TPSPascalParser* parser);
  bool FoldBinaryConstant(bool markUsed, TPSBinaryOperator op, const TPSConstValue& right,
                          TPSConstValue& left, int32_t pos, int32_t row, int32_t col);
  TPSConstant* FindConstant(std::string_view upper) const;

  // --- declarations
  // kind out: 0 function or procedure, 1 constructor, 2 event, 3 task.
  bool ReadRoutineHeader(const std::string* className, TPSPascalParser* parser, int32_t& kind,
                         TPSParametersDecl& decl, std::string& orgName);
  bool ReadRoutineHeaderText(const std::string* className, std::string_view header, int32_t& kind,
                             TPSParametersDecl& decl, std::string& orgName);
  int32_t FindProc(std::string_view name);
  bool ReadProcedure(bool headerOnly, TPSAttributes* attributes);
  bool ReadVarSection(TPSInternalProcedure* proc);
  bool ReadLabelSection(TPSInternalProcedure* proc);
  bool ValidateParameters(TPSBlockInfo* block, TPSParameters* params, TPSParametersDecl& decl);
  std::string MakeDeclText(const TPSParametersDecl& decl) const;
  TPSInternalProcedure* AddInternalProcedure();
  int32_t NewExternalProcedure();
  TPSRegProc* NewRegProc();
  void HintUnusedVariables(TPSInternalProcedure* proc);
  bool CheckLabels(TPSInternalProcedure* proc);
  bool CheckProcAttributes(TPSProcedure* proc);
  void WriteProcedureNames(int32_t procNo, TPSInternalProcedure* proc);
  void WritePositionRecord(int32_t procNo, TPSInternalProcedure* proc);
  void WriteLineInfo(TPSBlockInfo* block);
  void AppendDebugOutput(std::string_view bytes) { debugOutput_.append(bytes); }
  void EmitLocalVariables(TPSInternalProcedure* proc);

  // --- constant expressions and attributes
  std::unique_ptr<TPSConstValue> ReadConstantExpression(TPSPascalParser* parser);
  bool ReadAttributes(TPSAttributes& attributes);

  // --- expressions (ps_compiler_expr.cpp)
  // One whole expression at the current token; nil after its error.
  std::unique_ptr<TPSValue> ReadExpression(TPSBlockInfo* block);
  std::unique_ptr<TPSValue> ReadRelation(TPSBlockInfo* block);
  std::unique_ptr<TPSValue> ReadSum(TPSBlockInfo* block);
  std::unique_ptr<TPSValue> ReadTerm(TPSBlockInfo* block);
  std::unique_ptr<TPSValue> ReadFactor(TPSBlockInfo* block);
  // The result type of a binary operator over two operand nodes; nil when
  // they do not fit.
  TPSType* BinaryResultType(TPSBlockInfo* block, TPSValue* left, TPSValue* right,
                            TPSBinaryOperator op);
  // Replaces constant sub-trees by constants; false after its error.
  bool FoldConstants(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node);

  // --- identifiers, selectors and calls (ps_compiler_calls.cpp)
  // mode 0 normal, 1 variables only (FOR control variables).
  std::unique_ptr<TPSValue> ReadIdentifierValue(TPSBlockInfo* block, int32_t mode);
  // The selector passes over a node until it stops changing; false after an error.
  bool ReadSelectorChain(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node, bool global);

  // --- value emission (ps_compiler_emit.cpp)
  std::unique_ptr<TPSValueAllocatedStackVar> AllocStackVar(TPSBlockInfo* block, TPSType* type);
  // The run-time item is a pointer; the compile-time type is the given one.
  std::unique_ptr<TPSValueAllocatedStackVar> AllocStackPointer(TPSBlockInfo* block,
                                                               TPSType* type);
  // The temporary's slot declared and pushed: as a pointer, or as the type.
  std::unique_ptr<TPSValueAllocatedStackVar> AllocStackSlot(TPSBlockInfo* block, TPSType* type, bool pointer);
  static uint32_t VariableReference(TPSValue* node);
  bool WriteOperand(TPSBlockInfo* block, TPSValue* node, bool allowImmediate);
  bool PreWriteValue(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot, TPSType* expected);
  void AfterWriteValue(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot);
  bool WriteAssignment(TPSBlockInfo* block, std::unique_ptr<TPSValue>& dest,
                       std::unique_ptr<TPSValue>& value);
  bool WriteBinaryOperation(TPSBlockInfo* block, TPSBinValueOp* node,
                            std::unique_ptr<TPSValue>& dest);
  bool WriteUnaryOperation(TPSBlockInfo* block, TPSUnValueOp* node,
                           std::unique_ptr<TPSValue>& dest);
  // dest may be nil: a result is then dropped.
  bool WriteCall(TPSBlockInfo* block, TPSValueProc* call, std::unique_ptr<TPSValue>* dest);
  bool WriteNilValue(TPSBlockInfo* block, int32_t pos, int32_t row, int32_t col,
                     TPSValue* temp);
  bool CheckAssignTypes(TPSBlockInfo* block, TPSValue* dest, TPSValue* value);
  bool ValueUsesVariable(TPSValue* value, TPSValue* variable, bool topLevel);

  // --- statements (ps_compiler_statements.cpp)
  // Compiles a statement block into its procedure's code.
  virtual bool CompileBlock(TPSBlockInfo* block);
  // "Invalid jump" when a goto crosses the border of the range; true then.
  bool CheckJumpsInRange(TPSInternalProcedure* proc, uint32_t first, uint32_t last);

  // --- driver pieces
  bool CompileConstSection();
  bool CompileUsesClause();
  void DeclareBuiltInTypes();
  void DeclareBuiltInRoutines();
  // The output step: the host's consent, the master procedure, the debug
  // names and the image itself; false when the host refused.
  bool WriteImage();
  // Appends "!MASTERPROC", which calls the unit initializations, "!MAIN" and
  // the unit finalizations; its procedure number.
  int32_t BuildMasterProcedure();
  // The debug records of the procedure names and the global variable names.
  void WriteDebugNames();
  // Result type number (-1 for none), then per parameter " !n" or " @n".
  std::string MakeExportDeclaration(const TPSParametersDecl& decl) const;
  // An access routine: a nameless external procedure with this signature.
  int32_t MakeAccessRoutine(const TPSParametersDecl& signature, const std::string& importDecl);

 protected:
  std::string output_;
  std::string debugOutput_;

 private:
  static void LexErrorHandler(void* user, TPSPascalParser* parser, TPSLexError error);
  void CheckUsesPhase() const;
  TPSType* NewTypeOfCode(uint8_t code);
  TPSType* AppendType(std::unique_ptr<TPSType> type);
  bool IsVarDuplicate(TPSInternalProcedure* proc, const std::string& upper,
                      const std::vector<std::string>& line) const;
  bool IsParamDuplicate(const TPSParametersDecl& decl, const std::string& procName,
                        const std::string& upper, const std::vector<std::string>& group) const;
  TPSType* ReadEnumeration(const std::string* name, TPSPascalParser* parser);
  TPSType* ReadArrayType(const std::string* name, TPSPascalParser* parser);
  TPSType* ReadRecordType(const std::string* name, TPSPascalParser* parser);
  TPSType* ReadSetType(const std::string* name, TPSPascalParser* parser);
  TPSType* ReadInterfaceType(const std::string* name, TPSPascalParser* parser);
  TPSType* OpenArrayType(TPSType* element);
  TPSRegProc* RegisterHeader(std::string_view header, const std::string* resultType);
  bool ReadStructure();
  void CreateTables();
  void CleanUpCompile();
  bool CheckForwards();
  bool CheckExports();
  void HintUnusedGlobals();
  // A message at the current token only while reading the main source.
  bool ReportsOn(const TPSPascalParser* parser) const { return parser == parser_; }

  // Name look-ups of the big tables go through hash indexes that catch up
  // with the table on each look-up (the tables only grow during a compile).
  // An entry's name must be final before the next look-up of its table.
  struct TNameIndex {
    std::unordered_map<uint32_t, std::vector<int32_t>> map;
    size_t indexed = 0;
  };
  // Index of the first or the last entry of that upper-case name, -1 when none.
  int32_t FindTypeIndex(const std::string& upper, bool last) const;
  // The earliest type of that name (type denotations use the first one).
  TPSType* TypeFromStart(const std::string& upper) const;
  int32_t FindConstIndex(const std::string& upper) const;
  int32_t FindVarIndex(const std::string& upper) const;
  int32_t FindProcIndex(const std::string& upper) const;
  int32_t FindRegProcIndex(const std::string& upper) const;
  // The first script routine of that name still waiting for its body.
  int32_t FindForwardIndex(const std::string& upper) const;
  void ResetNameIndexes();
  mutable TNameIndex typeIndex_, constIndex_, varIndex_, procIndex_, regProcIndex_;

  // Statements and selectors (ps_compiler_statements.cpp, ps_compiler_calls.cpp).
  struct TJumpContext {
    std::vector<uint32_t>* Breaks = nullptr;  // nil outside every loop
    std::vector<uint32_t>* Continues = nullptr;
    int32_t HeldTemps = 0;   // temporaries a leaving jump pops (WITH, TRY)
    int32_t CaseDepth = 0;   // CASE statements open inside the context
    TPSValue* Pending = nullptr;  // a try part's pending-jump temporary
  };
  TJumpContext jumps_;
  int32_t nesting_ = 0;
  bool EnterNesting();
  void LeaveNesting() { --nesting_; }
  bool CompileStatement(TPSBlockInfo* block, bool& ended);
  bool CompileAssignOrCall(TPSBlockInfo* block);
  int32_t CompileLabelStatement(TPSBlockInfo* block);
  bool CompileBreakOrContinue(TPSBlockInfo* block, bool isBreak);
  bool EmitLeavingJump(TPSBlockInfo* block, bool isBreak);
  bool CompileIf(TPSBlockInfo* block);
  bool CompileWhile(TPSBlockInfo* block);
  bool CompileRepeat(TPSBlockInfo* block);
  bool CompileFor(TPSBlockInfo* block);
  bool CompileCase(TPSBlockInfo* block);
  bool CompileWith(TPSBlockInfo* block);
  bool CompileTry(TPSBlockInfo* block);
  bool CompileGoto(TPSBlockInfo* block);
  // Records a statement's code range and checks the gotos so far against it.
  bool CheckStatementJumps(TPSBlockInfo* block, uint32_t first, uint32_t last);
  bool CompileSubBlock(TPSBlockInfo* outer, TPSBlockKind kind);
  bool WriteCondition(TPSBlockInfo* block, std::unique_ptr<TPSValue>& cond,
                      std::unique_ptr<TPSValueAllocatedStackVar>& temp);
  // Selector steps: -1 failed (reported), 0 nothing to do, 1 the node changed.
  // At "[": the index expression, which must be an integer, and "]"; the
  // token after it current. nullptr after an error.
  std::unique_ptr<TPSValue> ReadIndex(TPSBlockInfo* block);
  // After a selector's ".": 1 when a member name is current, -1 after the
  // error of a missing one, 0 where a probe finds none (a probe stands on
  // the name already and reports nothing).
  int32_t ReadMemberName(bool probe);
  int32_t ReadIndexOrField(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node, bool probe);
  int32_t ReadClassMember(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node, bool probe);
  int32_t ReadExtClassMember(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node, bool probe);
  int32_t ReadInterfaceOrVariantMember(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node);
  int32_t ReadProcPtrCall(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node);
  int32_t ReadDefaultProperty(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node);
  int32_t ReadNotificationVariant(TPSBlockInfo* block, std::unique_ptr<TPSValue>& node);
  std::unique_ptr<TPSValue> ReadTypeReference(TPSBlockInfo* block, TPSType* type);
  bool ReadActualParameters(TPSBlockInfo* block, TPSToken open, TPSParameters* params);
  std::unique_ptr<TPSValue> BuildProcCall(TPSBlockInfo* block, int32_t procNo,
                                          std::unique_ptr<TPSValue> object);
  std::unique_ptr<TPSValue> BuildProcVarCall(TPSBlockInfo* block, std::unique_ptr<TPSValue> ptr);
  std::unique_ptr<TPSValue> BuildDispatchCall(TPSBlockInfo* block, const std::string& name,
                                              TPSVariantType* type,
                                              std::unique_ptr<TPSValue> object);
  std::unique_ptr<TPSValue> BuildPropertyCall(TPSBlockInfo* block, TPSCompileTimeClass* cl,
                                              TPSMorvelClassItemProperty* prop,
                                              std::unique_ptr<TPSValue> object, bool bracketed);
  TPSParametersDecl* DeclarationOf(int32_t procNo);
  bool WriteArrayConstructor(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot,
                             TPSType* expected);
  bool BuildSetConstant(TPSBlockInfo* block, TPSSetType* type, std::unique_ptr<TPSValue>& slot);
  bool WriteDesignatorPointer(TPSBlockInfo* block, std::unique_ptr<TPSValue>& slot);

  const TRTab* keywords_;
  int32_t keywordCount_;
  TPSPascalParser* parser_;  // current lexer (the nested compiles swap it)
  std::unique_ptr<TPSPascalParser> mainParser_;
  std::vector<std::unique_ptr<TPSPascalCompilerMessage>> messages_;
  // After a lexical error the parsers meet an early end of the text; what
  // they report then is not listed.
  std::unique_ptr<TPSPascalCompilerError> discarded_;
  bool isUnit_ = false;
  bool lexError_ = false;
  bool textEnded_ = false;  // reading past a program's or unit's final period
  bool tablesAlive_ = false;
};

// AddVariable, then the export name and the used mark; true.
bool AddExportedVariable(TPSPascalCompiler* compiler, std::string_view name,
                         std::string_view typeName);

}  // namespace quarn
