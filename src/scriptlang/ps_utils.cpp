/*
 * Keeps lists, finds units by name and converts between text and numbers for the script core.
 * Names of units are stored in upper case, so lookups ignore ASCII letter case. Units refer to
 * each other by plain pointers, while the unit list alone owns them and creates missing ones on
 * demand. The number parsers accept a text only if all of it fits the syntax, and they report
 * failure through an empty optional, a default value or an exception.
 */
#include "scriptlang/ps_utils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quarn {

namespace {

// A new list has 16 slots and grows to 48, 80 and so on. Once compacted, its capacity is a
// multiple of 32 and at least 64.
constexpr int32_t kInitialCapacity = 16;
constexpr int32_t kGrowStep = 32;
constexpr int32_t kCompactAfter = 512;
constexpr int32_t kMinCompacted = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict decimal real: optional blanks, sign, digits with an optional "."
// fraction, optional exponent; nothing may follow. No inf, nan or hex forms.
std::optional<long double> ParseDecimalReal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" pass while a lone "." fails.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expdigits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++expdigits;
    // An exponent mark needs digits after it; "1e" and "1e+" are refused rather than read as 1.
    if (expdigits == 0) return std::nullopt;
    i = j;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars reads "." whatever the process locale; the syntax was
  // checked above, so its own extra forms (inf, nan, hex) never reach it.
  std::string_view body = s.substr(start);
  // from_chars accepts a leading minus but no plus.
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  long double v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ptr != body.data() + body.size() || r.ec == std::errc::result_out_of_range) return std::nullopt;
  return v;
}

}  // namespace

TPSList::TPSList() : items_(kInitialCapacity, nullptr) {}

int32_t TPSList::Add(void* item) {
  if (count_ >= Capacity()) items_.resize(items_.size() + kGrowStep, nullptr);
  items_[count_] = item;
  int32_t index = count_++;
  // Counts additions and removals alike, so the 513th change compacts. The order is kept, which
  // leaves the index taken above valid.
  if (++changes_ > kCompactAfter) Compact();
  return index;
}

void* TPSList::GetItem(int32_t index) const {
  // As an unsigned number a negative index becomes huge, so one comparison covers both ends.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return nullptr;
  return items_[index];
}

void TPSList::SetItem(int32_t index, void* item) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return;
  items_[index] = item;
}

// Closes the gap by moving later items down one place, so their indexes change. An index out of
// range is ignored and not counted as a change.
void TPSList::Delete(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count_)) return;
  for (int32_t i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
  --count_;
  items_[count_] = nullptr;
  if (++changes_ > kCompactAfter) Compact();
}

void TPSList::DeleteLast() {
  if (count_ == 0) return;
  --count_;
  items_[count_] = nullptr;
  if (++changes_ > kCompactAfter) Compact();
}

// Removes only the first match, whereas IndexOf searches from the end and returns the last one.
void TPSList::Remove(void* item) {
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i] == item) {
      Delete(i);
      return;
    }
  }
}

int32_t TPSList::IndexOf(void* item) const {
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (items_[i] == item) return i;
  return -1;
}

void TPSList::Clear() {
  count_ = 0;
  Compact();
}

// Rebuilds the storage at the smallest allowed capacity and restarts the change count. For 70
// items, (70 + 31) / 32 is 3, which gives 96 slots.
void TPSList::Compact() {
  changes_ = 0;
  int32_t capacity = (count_ + kGrowStep - 1) / kGrowStep * kGrowStep;
  if (capacity < kMinCompacted) capacity = kMinCompacted;
  std::vector<void*> fresh(capacity, nullptr);
  for (int32_t i = 0; i < count_; ++i) fresh[i] = items_[i];
  items_.swap(fresh);
}

std::string TPSStringList::Get(int32_t index) const {
  if (static_cast<uint32_t>(index) >= items_.size()) return std::string();
  return items_[index];
}

void TPSStringList::Set(int32_t index, std::string_view text) {
  if (static_cast<uint32_t>(index) >= items_.size()) return;
  items_[index] = std::string(text);
}

void TPSStringList::Add(std::string_view text) { items_.emplace_back(text); }

void TPSStringList::Delete(int32_t index) {
  if (static_cast<uint32_t>(index) >= items_.size()) return;
  items_.erase(items_.begin() + index);
}

void TPSUnit::SetName(std::string_view name) { name_ = AsciiUpperCase(name); }

// Stores a non-owning pointer. It stays valid when the unit list grows, because each unit is
// allocated on its own.
void TPSUnit::AddUses(std::string_view name) { uses_.push_back(owner_->GetUnit(name)); }

// Searches depth-first through the uses, and a unit counts as using itself.
bool TPSUnit::HasUses(std::string_view name) const {
  std::string upper = AsciiUpperCase(name);
  if (name_ == upper) return true;
  for (const TPSUnit* unit : uses_)
    if (unit->HasUses(upper)) return true;
  return false;
}

// The new unit has no name until SetName is called; GetUnit does that for the units it makes.
TPSUnit* TPSUnitList::Add() {
  units_.push_back(std::make_unique<TPSUnit>(this));
  return units_.back().get();
}

TPSUnit* TPSUnitList::GetUnit(std::string_view name) {
  std::string upper = AsciiUpperCase(name);
  for (const auto& unit : units_)
    if (unit->Name() == upper) return unit.get();
  TPSUnit* unit = Add();
  unit->SetName(upper);
  return unit;
}

uint32_t NameHash(std::string_view text) {
  uint32_t hash = 0;
  // Bytes are taken as unsigned so that those above 127 add the same amount on every platform.
  // "AB" gives 65 * 128 + 66 = 8386. Letter case matters.
  for (unsigned char b : text) hash = ((hash << 7) | (hash >> 25)) + b;
  return hash;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string CutFirstWord(std::string& text) {
  size_t blank = text.find(' ');
  std::string word;
  if (blank == std::string::npos) {
    // Without a blank the whole text is the word, and text is left empty.
    word.swap(text);
  } else {
    word = text.substr(0, blank);
    text.erase(0, blank + 1);
  }
  return word;
}

// "a b c" returns "c" and leaves "a b"; a trailing blank gives an empty word.
std::string CutLastWord(std::string& text) {
  size_t blank = text.rfind(' ');
  std::string word;
  if (blank == std::string::npos) {
    word.swap(text);
  } else {
    word = text.substr(blank + 1);
    text.erase(blank);
  }
  return word;
}

std::optional<long double> ScriptTryStrToFloat(std::string_view text) {
  if (auto v = ParseDecimalReal(text)) return v;
  // Tried only after the text failed as it stands. "1,5" becomes 1.5, but "1,234.5" then has two
  // points and fails again.
  std::string copy(text);
  for (char& c : copy)
    if (c == ',') c = '.';
  return ParseDecimalReal(copy);
}

long double ScriptStrToFloat(std::string_view text) {
  if (auto v = ScriptTryStrToFloat(text)) return *v;
  throw EPSConvertError("Invalid float");
}

std::string ScriptFloatToStr(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.12Lf", value);
  return buf;
}

std::string ScriptIntToStr(int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buf, r.ptr);
}

int64_t ScriptStrToInt64Def(std::string_view text, int64_t def) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The sign comes before the "$", so "-$10" is -16.
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return def;
  uint64_t magnitude = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Rejects a number that overflows 64 bits as well as any characters left over.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return def;
  // Hexadecimal texts may use all 64 bits and wrap into the sign: "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 10) {
    // Decimal texts must fit the signed range.
    if (!negative && magnitude > static_cast<uint64_t>(INT64_MAX)) return def;
    if (negative && magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return def;
  }
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int64_t ScriptStrToInt64(std::string_view text) { return ScriptStrToInt64Def(text, -1); }

}  // namespace quarn
