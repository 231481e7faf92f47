#pragma once
// Map and world variables: two scopes of named strings, integers and
// single floats shared by scripts, actor actions and the console. Names are
// upper-cased; the three kinds of a scope are separate lists. The map scope
// is emptied at every level load, the world scope at every new game.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/d_morvel.h"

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
// objects see it.
class TGlobalStrings {
 public:
  explicit TGlobalStrings(TGlobalVariablesList* scope) : scope_(scope) {}
  virtual ~TGlobalStrings() = default;
  virtual std::string Get(const std::string& name) { return scope_ ? scope_->GetString(name) : std::string(); }
  virtual void Set(const std::string& name, const std::string& value) {
    if (scope_) scope_->SetString(name, value);
  }

 protected:
  TGlobalVariablesList* scope_;
};
class TGlobalIntegers {
 public:
  explicit TGlobalIntegers(TGlobalVariablesList* scope) : scope_(scope) {}
  virtual ~TGlobalIntegers() = default;
  virtual int32_t Get(const std::string& name) { return scope_ ? scope_->GetInteger(name) : 0; }
  virtual void Set(const std::string& name, int32_t value) {
    if (scope_) scope_->SetInteger(name, value);
  }

 protected:
  TGlobalVariablesList* scope_;
};
class TGlobalFloats {
 public:
  explicit TGlobalFloats(TGlobalVariablesList* scope) : scope_(scope) {}
  virtual ~TGlobalFloats() = default;
  virtual float Get(const std::string& name) { return scope_ ? scope_->GetFloat(name) : 0.0f; }
  virtual void Set(const std::string& name, float value) {
    if (scope_) scope_->SetFloat(name, value);
  }

 protected:
  TGlobalVariablesList* scope_;
};
class TMapStrings : public TGlobalStrings {
 public:
  TMapStrings() : TGlobalStrings(ps_mapvariables) {}
};
class TWorldStrings : public TGlobalStrings {
 public:
  TWorldStrings() : TGlobalStrings(ps_worldvariables) {}
};
class TMapIntegers : public TGlobalIntegers {
 public:
  TMapIntegers() : TGlobalIntegers(ps_mapvariables) {}
};
class TWorldIntegers : public TGlobalIntegers {
 public:
  TWorldIntegers() : TGlobalIntegers(ps_worldvariables) {}
};
class TMapFloats : public TGlobalFloats {
 public:
  TMapFloats() : TGlobalFloats(ps_mapvariables) {}
};
class TWorldFloats : public TGlobalFloats {
 public:
  TWorldFloats() : TGlobalFloats(ps_worldvariables) {}
};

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
