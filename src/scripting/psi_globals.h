#pragma once
// Map and world variables: two scopes of named strings, integers and
// single floats shared by scripts, actor actions and the console. Names are
// upper-cased; the three kinds of a scope are separate lists. The map scope
// is emptied at every level load, the world scope at every new game.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/d_morvel.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// Bucket number 0..8191 of a text: 0 for an empty text, else 177573 plus the
// first byte, times 33 plus every further byte (32-bit), and 8191.
int32_t HashKey(std::string_view text);

constexpr int32_t HASHBUCKETS = 8192;

// Buckets of item indices by HashKey over an attached string list, with the
// five newest hits kept for repeated look-ups.
class THashTable {
 public:
  THashTable();
  ~THashTable();
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  // The index of the item whose text equals name exactly; -1 when none.
  int32_t Find(std::string_view name);
  void Insert(std::string_view name, int32_t index);
  // Empties every bucket, attaches the list and enters all its items.
  void Rebuild(const TDStrings* list);

  TDNumberList* buckets[HASHBUCKETS];
  const TDStrings* list = nullptr;
  TDLimitNumberList recent{5};
};

// A string list whose IndexOf is a hashed, case-sensitive look-up.
class THashStringList : public TDStringList {
 public:
  THashStringList();

  int32_t Add(std::string_view text) override;
  void Insert(int32_t i, std::string_view text) override;
  void Put(int32_t i, std::string_view text) override;
  void Delete(int32_t i) override;
  void Clear() override;
  void Exchange(int32_t i, int32_t j) override;
  int32_t IndexOf(std::string_view text) const override;
  // Exchanges the items (and their objects) with another list.
  void Swap(THashStringList& other);

 private:
  mutable THashTable table_;
};

// One scope of variables.
class TGlobalVariablesList {
 public:
  TGlobalVariablesList() = default;
  virtual ~TGlobalVariablesList();
  TGlobalVariablesList(const TGlobalVariablesList&) = delete;
  TGlobalVariablesList& operator=(const TGlobalVariablesList&) = delete;

  // The integer of that name; else the float rounded (halves to even, the
  // int32 bounds at most); else 0.
  virtual int32_t GetInteger(std::string_view name);
  virtual void SetInteger(std::string_view name, int32_t value);
  // The float of that name; else the integer converted; else 0.
  virtual float GetFloat(std::string_view name);
  virtual void SetFloat(std::string_view name, float value);
  // The string of that name; else empty. Numbers are never converted.
  virtual std::string GetString(std::string_view name);
  virtual void SetString(std::string_view name, std::string_view value);
  // Append without looking for the name, which the caller upper-cased.
  virtual int32_t AddString(std::string_view name, std::string_view value);
  virtual int32_t AddInteger(std::string_view name, int32_t value);
  virtual int32_t AddFloat(std::string_view name, float value);
  // As the setters, returning the variable's index in its list.
  virtual int32_t PutString(std::string_view name, std::string_view value);
  virtual int32_t PutInteger(std::string_view name, int32_t value);
  virtual int32_t PutFloat(std::string_view name, float value);

  // Index of a variable of each kind by name (any case); -1 when none.
  int32_t StringIndex(std::string_view name) const;
  int32_t IntegerIndex(std::string_view name) const;
  int32_t FloatIndex(std::string_view name) const;

  void Clear();

  // The savegame block: string count, then name length, name, value length,
  // value for each; integer count, then name length, name, value; float
  // count, then name length, name, IEEE single. Little-endian int32.
  int32_t DataSize() const;
  // Writes DataSize() bytes at buffer; returns the bytes written.
  int32_t SaveToBuffer(uint8_t* buffer) const;
  // Clears the scope and reads a block of at most size bytes. Every count
  // and length is checked against what remains before anything is kept:
  // on a bad block the scope is left as it was and -1 comes back, with the
  // reason in error when it is given. Else the bytes read.
  int32_t LoadFromBuffer(const uint8_t* buffer, int32_t size, std::string* error = nullptr);

  const THashStringList& Strings() const { return strings_; }
  const THashStringList& Integers() const { return integers_; }
  const THashStringList& Floats() const { return floats_; }

 private:
  THashStringList strings_;
  THashStringList integers_;
  THashStringList floats_;
};

extern TGlobalVariablesList* ps_mapvariables;
extern TGlobalVariablesList* ps_worldvariables;

// Scope objects: one kind of one scope, as the scripts' default-array
// objects see it (MapIntegers['LAPS']).
extern TPSNativeClass ps_globalstringsclass, ps_globalintegersclass, ps_globalfloatsclass;
extern TPSNativeClass ps_mapstringsclass, ps_worldstringsclass, ps_mapintegersclass, ps_worldintegersclass,
    ps_mapfloatsclass, ps_worldfloatsclass;

template <class T>
class TGlobalScopeObject : public TPSObject {
 public:
  explicit TGlobalScopeObject(TGlobalVariablesList* scope) : scope_(scope) {}
  virtual T Get(const std::string& name) = 0;
  virtual void Set(const std::string& name, T value) = 0;
  // The script property "value": the value comes first when written.
  T ReadValue(std::string name) { return Get(name); }
  void WriteValue(T value, std::string name) { Set(name, value); }
  TGlobalVariablesList* Scope() const { return scope_; }

 protected:
  TGlobalVariablesList* scope_;
};

class TGlobalStrings : public TGlobalScopeObject<std::string> {
 public:
  using TGlobalScopeObject::TGlobalScopeObject;
  const TPSNativeClass* NativeClass() const override { return &ps_globalstringsclass; }
  std::string Get(const std::string& name) override { return scope_ ? scope_->GetString(name) : std::string(); }
  void Set(const std::string& name, std::string value) override {
    if (scope_) scope_->SetString(name, value);
  }
};
class TGlobalIntegers : public TGlobalScopeObject<int32_t> {
 public:
  using TGlobalScopeObject::TGlobalScopeObject;
  const TPSNativeClass* NativeClass() const override { return &ps_globalintegersclass; }
  int32_t Get(const std::string& name) override { return scope_ ? scope_->GetInteger(name) : 0; }
  void Set(const std::string& name, int32_t value) override {
    if (scope_) scope_->SetInteger(name, value);
  }
};
class TGlobalFloats : public TGlobalScopeObject<float> {
 public:
  using TGlobalScopeObject::TGlobalScopeObject;
  const TPSNativeClass* NativeClass() const override { return &ps_globalfloatsclass; }
  float Get(const std::string& name) override { return scope_ ? scope_->GetFloat(name) : 0.0f; }
  void Set(const std::string& name, float value) override {
    if (scope_) scope_->SetFloat(name, value);
  }
};

#define PSI_SCOPE_CLASS(NAME, BASE, SCOPE, NATIVE)                       \
  class NAME : public BASE {                                             \
   public:                                                               \
    NAME() : BASE(SCOPE) {}                                              \
    const TPSNativeClass* NativeClass() const override { return &NATIVE; } \
  };
PSI_SCOPE_CLASS(TMapStrings, TGlobalStrings, ps_mapvariables, ps_mapstringsclass)
PSI_SCOPE_CLASS(TWorldStrings, TGlobalStrings, ps_worldvariables, ps_worldstringsclass)
PSI_SCOPE_CLASS(TMapIntegers, TGlobalIntegers, ps_mapvariables, ps_mapintegersclass)
PSI_SCOPE_CLASS(TWorldIntegers, TGlobalIntegers, ps_worldvariables, ps_worldintegersclass)
PSI_SCOPE_CLASS(TMapFloats, TGlobalFloats, ps_mapvariables, ps_mapfloatsclass)
PSI_SCOPE_CLASS(TWorldFloats, TGlobalFloats, ps_worldvariables, ps_worldfloatsclass)
#undef PSI_SCOPE_CLASS

extern TMapStrings* ps_mapstrings;
extern TWorldStrings* ps_worldstrings;
extern TMapIntegers* ps_mapintegers;
extern TWorldIntegers* ps_worldintegers;
extern TMapFloats* ps_mapfloats;
extern TWorldFloats* ps_worldfloats;

// Creates both scopes and the six scope objects, and registers getmapvar,
// getworldvar, setmapvar and setworldvar. Safe to call again.
void PS_InitGlobalVariables();
void PS_ShutDownGlobalVariables();
// Empty the map scope (every level load) or both (every new game).
void PS_ClearMapVariables();
void PS_ClearWorldVariables();

class TPSPascalCompiler;
class TPSRuntimeClassImporter;
// The six scope classes and their predeclared variables (MapStrings ...
// WorldFloats) for the compiler; SYSTEM declares them.
void PS_RegisterVariableClasses(TPSPascalCompiler& compiler);
// The same classes at run time, below the root class of the importer. Their
// constructors give the scope's own object, so a script-made object serves
// the same scope and is never the script's to free.
void PS_RegisterVariableClassesRuntime(TPSRuntimeClassImporter& importer, const TPSNativeClass* root);
// Stores the six scope objects into the executor's globals of the same
// names, where it has them and they are of class type.
void PS_BindVariableObjects(TPSExec& exec);

// The savegame's section of both scopes: for the map scope, then the world
// scope, an int32 block size and the block. Loading reads the stored sizes
// against what the stream holds and checks both blocks before either scope
// changes; on a bad section it warns, naming the block, and keeps both.
bool PS_SaveGlobalVariables(TDStream& stream);
bool PS_LoadGlobalVariables(TDStream& stream);

// The savegame sections of the two scopes and of the map script's state
// (its size, then the state). Checking reads both scope blocks into
// scratch scopes; an empty map script state is skipped when loading.
class TSaveWriter;
class TSaveReader;
void PS_SaveVariablesSection(TSaveWriter& out);
bool PS_CheckVariablesSection(TSaveReader& in);
bool PS_LoadVariablesSection(TSaveReader& in);
void PS_SaveMapScriptSection(TSaveWriter& out);
bool PS_LoadMapScriptSection(TSaveReader& in);

// The console commands on one scope; word is "map" or "world".
void CmdGetVar(const std::string& param1, const std::string& param2, TGlobalVariablesList& scope,
               const char* word);
void CmdSetVar(const std::string& name, const std::string& value, TGlobalVariablesList& scope,
               const char* word);

// By name on the two scopes: empty texts and 0 before PS_InitGlobalVariables.
std::string GetMapString(const std::string& name);
void SetMapString(const std::string& name, const std::string& value);
int32_t GetMapInteger(const std::string& name);
void SetMapInteger(const std::string& name, int32_t value);
float GetMapFloat(const std::string& name);
void SetMapFloat(const std::string& name, float value);
std::string GetWorldString(const std::string& name);
void SetWorldString(const std::string& name, const std::string& value);
int32_t GetWorldInteger(const std::string& name);
void SetWorldInteger(const std::string& name, int32_t value);
float GetWorldFloat(const std::string& name);
void SetWorldFloat(const std::string& name, float value);

}  // namespace quarn
