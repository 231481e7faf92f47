#pragma once
// The script core's own containers and helpers, shared by the compiler and
// the machine: reference list, text list, the uses graph of units, the name
// hash and the number conversions of literals and standard routines.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Base type codes of the script core, one byte, as stored in compiled images.
enum TPSTypeCode : uint8_t {
  tcReturnAddress = 0,
  tcU8 = 1,
  tcS8 = 2,
  tcU16 = 3,
  tcS16 = 4,
  tcU32 = 5,
  tcS32 = 6,
  tcSingle = 7,
  tcDouble = 8,
  tcExtended = 9,
  tcString = 10,
  tcRecord = 11,
  tcArray = 12,
  tcPointer = 13,
  tcPChar = 14,
  tcResourcePointer = 15,
  tcVariant = 16,
  tcInt64 = 17,
  tcChar = 18,
  tcWideString = 19,
  tcWideChar = 20,
  tcProcPtr = 21,
  tcStaticArray = 22,
  tcSet = 23,
  tcCurrency = 24,
  tcClass = 25,
  tcInterface = 26,
  tcNotificationVariant = 27,
  tcUnicodeString = 28,
  tcType = 130,      // compile-time only: a type used as a value
  tcEnum = 129,      // compile-time only: enumerations
  tcExtClass = 131,  // compile-time only: host classes
  tcTypeLink = 255,  // compile-time only: a type alias
};

// Raised by the conversions below when a text is not a number; the compiler
// and the machine catch it where they turn it into their own messages.
class EPSConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Growable list of references that owns nothing. Grows by 32 slots and gives
// memory back by compacting after more than 512 changes.
class TPSList {
 public:
  TPSList();
  virtual ~TPSList() = default;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
  int32_t Changes() const { return changes_; }

  int32_t Add(void* item);
  void* GetItem(int32_t index) const;
  void SetItem(int32_t index, void* item);
  void Delete(int32_t index);
  void DeleteLast();
  void Remove(void* item);
  int32_t IndexOf(void* item) const;
  virtual void Clear();

 protected:
  void Compact();

 private:
  std::vector<void*> items_;  // size() is the capacity
  int32_t count_ = 0;
  int32_t changes_ = 0;
};

// List of texts; owns its texts.
class TPSStringList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  std::string Get(int32_t index) const;
  void Set(int32_t index, std::string_view text);
  void Add(std::string_view text);
  void Delete(int32_t index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::string> items_;
};

class TPSUnitList;

// One compiled unit in the uses graph.
class TPSUnit {
 public:
  explicit TPSUnit(TPSUnitList* owner) : owner_(owner) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  // Appends the named unit (made when unknown) to this unit's uses; twice when named twice.
  void AddUses(std::string_view name);
  // This unit is the named one, or uses it directly or through its uses.
  bool HasUses(std::string_view name) const;
  const std::vector<TPSUnit*>& Uses() const { return uses_; }

 private:
  std::string name_;
  std::vector<TPSUnit*> uses_;
  TPSUnitList* owner_;
};

// Owns the units of one compile.
class TPSUnitList {
 public:
  TPSUnit* Add();
  // First unit of that name, made and named when there is none.
  TPSUnit* GetUnit(std::string_view name);
  int32_t Count() const { return static_cast<int32_t>(units_.size()); }

 private:
  std::vector<std::unique_ptr<TPSUnit>> units_;
};

// Rotate-left-by-7-and-add hash of a text; every named table compares it first.
uint32_t NameHash(std::string_view text);

std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

// The part before the first blank; the rest after that blank stays in text.
std::string CutFirstWord(std::string& text);
// The part after the last blank; the part before it stays in text.
std::string CutLastWord(std::string& text);

// Decimal text with "." (or "," as a fallback) to an 80-bit real;
// EPSConvertError("Invalid float") when it is not a number.
long double ScriptStrToFloat(std::string_view text);
std::optional<long double> ScriptTryStrToFloat(std::string_view text);
// Fixed notation with exactly 12 decimals: 2.5 gives "2.500000000000".
std::string ScriptFloatToStr(long double value);
std::string ScriptIntToStr(int64_t value);
// Decimal or "$" hexadecimal whole-number text; -1 (or the default) otherwise.
int64_t ScriptStrToInt64(std::string_view text);
int64_t ScriptStrToInt64Def(std::string_view text, int64_t def);

}  // namespace quarn
