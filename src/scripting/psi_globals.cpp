// Map and world variables: hashed string lists, the two scopes, their
// savegame blocks and the console commands on them.
#include "scripting/psi_globals.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "play/p_saveg.h"
#include "scriptlang/ps_compiler.h"
#include "scripting/ps_serializer.h"

namespace quarn {

// Keeps named strings, integers and floats in two scopes, map and world, and makes them reachable
// from scripts, game code, the console and savegames. Each scope holds three hashed lists whose
// items point to heap-allocated value holders, and names are upper-cased on the way in. Six small
// script objects forward to the scopes by raw pointer, so PS_InitGlobalVariables makes the scopes
// first and PS_ShutDownGlobalVariables deletes them last. Saving turns each scope into one
// length-prefixed block, and loading parses both blocks into temporary scopes before the live ones
// change.
TGlobalVariablesList* ps_mapvariables = nullptr;
TGlobalVariablesList* ps_worldvariables = nullptr;
TMapStrings* ps_mapstrings = nullptr;
TWorldStrings* ps_worldstrings = nullptr;
TMapIntegers* ps_mapintegers = nullptr;
TWorldIntegers* ps_worldintegers = nullptr;
TMapFloats* ps_mapfloats = nullptr;
TWorldFloats* ps_worldfloats = nullptr;

// These three parent classes start without a parent of their own. AddRuntimeClass links them to
// the importer's root class when the runtime classes are registered.
TPSNativeClass ps_globalstringsclass{"TGlobalStrings", nullptr};
TPSNativeClass ps_globalintegersclass{"TGlobalIntegers", nullptr};
TPSNativeClass ps_globalfloatsclass{"TGlobalFloats", nullptr};
TPSNativeClass ps_mapstringsclass{"TMapStrings", &ps_globalstringsclass};
TPSNativeClass ps_worldstringsclass{"TWorldStrings", &ps_globalstringsclass};
TPSNativeClass ps_mapintegersclass{"TMapIntegers", &ps_globalintegersclass};
TPSNativeClass ps_worldintegersclass{"TWorldIntegers", &ps_globalintegersclass};
TPSNativeClass ps_mapfloatsclass{"TMapFloats", &ps_globalfloatsclass};
TPSNativeClass ps_worldfloatsclass{"TWorldFloats", &ps_globalfloatsclass};

int32_t HashKey(std::string_view text) {
  if (text.empty()) return 0;
  // The cast to an unsigned byte keeps bytes above 127 from being sign-extended, so a text hashes
  // alike whatever the sign of char.
  uint32_t h = 177573u + static_cast<uint8_t>(text[0]);
  for (size_t i = 1; i < text.size(); ++i) h = h * 33u + static_cast<uint8_t>(text[i]);
  // Keeping the low 13 bits bounds the result to the bucket array. "A" gives 177573 + 65 = 177638,
  // which is bucket 5606; "AB" gives 177638 * 33 + 66 = 5862120, which is bucket 4840.
  return static_cast<int32_t>(h & 8191u);
}

// ---- THashTable ----

THashTable::THashTable() {
  // A null bucket means that no text has hashed there yet; Insert makes the number list on first
  // use.
  for (TDNumberList*& b : buckets) b = nullptr;
}

// Frees the buckets only. The attached list is borrowed, and in THashStringList it is the very
// object that contains this table.
THashTable::~THashTable() {
  for (TDNumberList* b : buckets) delete b;
}

// Tries the remembered hits first, from the last entry backwards, then the one bucket the name
// hashes to. Both paths compare the stored text, because different names can share a bucket and a
// remembered index may be out of date.
int32_t THashTable::Find(std::string_view name) {
  if (list == nullptr) return -1;
  const int32_t count = list->GetCount();
  for (int32_t k = recent.Count - 1; k >= 0; --k) {
    const int32_t i = recent.Items[k];
    // Rebuild leaves the remembered indices alone, so after a deletion or a swap they may lie past
    // the end or point at another text. The range test and the comparison turn such an entry into
    // a plain miss.
    if (i >= 0 && i < count && list->Get(i) == name) return i;
  }
  const TDNumberList* b = buckets[HashKey(name)];
  if (b == nullptr) return -1;
  for (int32_t k = 0; k < b->Count; ++k) {
    const int32_t i = b->Items[k];
    if (i >= 0 && i < count && list->Get(i) == name) {
      // Only hits found through a bucket are remembered; a hit from the recent list returns
      // earlier and is not entered twice.
      recent.Add(i);
      return i;
    }
  }
  return -1;
}

// Records the index without looking for an equal text, so duplicates each get an entry in the same
// bucket and the bucket scan meets the one entered first.
void THashTable::Insert(std::string_view name, int32_t index) {
  if (list == nullptr) return;
  TDNumberList*& b = buckets[HashKey(name)];
  if (b == nullptr) b = new TDNumberList();
  b->Add(index);
}

void THashTable::Rebuild(const TDStrings* attach) {
  // The bucket objects are emptied but stay allocated, which spares new allocations when the items
  // are entered again below.
  for (TDNumberList* b : buckets)
    if (b) b->FastClear();
  list = attach;
  if (list == nullptr) return;
  const int32_t n = list->GetCount();
  for (int32_t i = 0; i < n; ++i) Insert(list->Get(i), i);
}

// ---- THashStringList ----

THashStringList::THashStringList() { table_.list = this; }

// Appending moves no other item, so one new bucket entry is enough here, while the other changes
// to the list rebuild the table.
int32_t THashStringList::Add(std::string_view text) {
  const int32_t i = TDStringList::Add(text);
  // The key is the text as the list now stores it, the same one Rebuild would read.
  table_.Insert(Get(i), i);
  return i;
}

void THashStringList::Insert(int32_t i, std::string_view text) {
  // An insertion at the end shifts nothing and takes the cheap path through Add. Anywhere else the
  // later items move up by one, so their indices in the buckets must be entered anew.
  if (i == GetCount()) {
    Add(text);
    return;
  }
  TDStringList::Insert(i, text);
  table_.Rebuild(this);
}

// A new text usually belongs to another bucket, and the old entry would otherwise stay behind in
// the former one.
void THashStringList::Put(int32_t i, std::string_view text) {
  TDStringList::Put(i, text);
  table_.Rebuild(this);
}

// The items after the deleted one move down by one. The rebuild has to follow the base call, since
// it reads the list as it then stands.
void THashStringList::Delete(int32_t i) {
  TDStringList::Delete(i);
  table_.Rebuild(this);
}

void THashStringList::Clear() {
  TDStringList::Clear();
  table_.Rebuild(this);
}

void THashStringList::Exchange(int32_t i, int32_t j) {
  TDStringList::Exchange(i, j);
  table_.Rebuild(this);
}

// Exchanges the storage rather than the items, so no text or object is copied and the holders
// change owner with their list. The tables are not exchanged, because each one points back at its
// own list; both are rebuilt from the new contents instead.
void THashStringList::Swap(THashStringList& other) {
  std::swap(FItems, other.FItems);
  std::swap(FCount, other.FCount);
  std::swap(FCapacity, other.FCapacity);
  table_.Rebuild(this);
  other.table_.Rebuild(&other);
}

// Find notes its hits in the table, so a look-up changes state although this method is const; that
// is why the table is mutable.
int32_t THashStringList::IndexOf(std::string_view text) const {
  if (GetCount() == 0) return -1;
  return table_.Find(text);
}

// ---- TGlobalVariablesList ----

namespace {

// The cast is unchecked, so T must suit the list: TString for strings_, TInteger for integers_ and
// TFloat for floats_.
template <class T>
T* Holder(const THashStringList& list, int32_t i) {
  return static_cast<T*>(list.GetObject(i));
}

// Deletes the holders while the list can still name them, then drops the entries, which would
// otherwise dangle.
template <class T>
void FreeHolders(THashStringList& list) {
  for (int32_t i = 0; i < list.GetCount(); ++i) delete Holder<T>(list, i);
  list.Clear();
}

// Nearest integer, halves to even, held inside the int32 bounds (NaN is 0).
int32_t RoundToInt32(float f) {
  // Converting NaN or an out-of-range value to an integer is undefined in C++, so these cases are
  // settled before the final cast.
  if (std::isnan(f)) return 0;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The work is done in double
  // because 2147483647 has no exact float.
  const double r = std::nearbyint(static_cast<double>(f));
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Writes the low byte first whatever the machine's own order and moves the caller's pointer on by
// 4. The value 300 becomes the bytes 2C 01 00 00.
void PutInt32(uint8_t*& p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
  p += 4;
}

void PutBytes(uint8_t*& p, std::string_view s) {
  PutInt32(p, static_cast<int32_t>(s.size()));
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p += s.size();
}

// A bounded reader of one block.
struct TBlockReader {
  const uint8_t* p;
  // Bytes not yet read. Each read is tested against it before it is lowered, so it does not go
  // below zero.
  int32_t left;
  std::string error;

  // On failure the position and v stay as they were, and error names the item that was cut.
  bool Int32(int32_t& v, const char* what) {
    if (left < 4) {
      error = std::string("the block ends inside ") + what;
      return false;
    }
    // Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not
    // shift into the sign bit of an int.
    v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    p += 4;
    left -= 4;
    return true;
  }
  bool Text(std::string& s, const char* what) {
    int32_t n = 0;
    if (!Int32(n, what)) return false;
    // The length comes from the block itself. Refusing a negative or too large one here keeps the
    // assign below inside the buffer.
    if (n < 0 || n > left) {
      error = FormatText("%s length %d runs past the block", what, n);
      return false;
    }
    s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    left -= n;
    return true;
  }
  // Each item takes at least minItem bytes: a count past what remains is
  // refused before anything is made for it.
  bool Count(int32_t& n, int32_t minItem, const char* what) {
    if (!Int32(n, what)) return false;
    // Dividing avoids the overflow that n * minItem could cause. With 20 bytes left and items of
    // at least 8, a count of 2 passes and 3 is refused.
    if (n < 0 || n > left / minItem) {
      error = FormatText("%s %d runs past the block", what, n);
      return false;
    }
    return true;
  }
};

}  // namespace

// The lists hold bare pointers to the holders, so the scope has to free them before its lists go.
TGlobalVariablesList::~TGlobalVariablesList() { Clear(); }

// Stored names are upper case and the list compares exactly, so "laps" finds LAPS only through
// this conversion.
int32_t TGlobalVariablesList::StringIndex(std::string_view name) const {
  return strings_.IndexOf(UpperCaseAscii(name));
}
int32_t TGlobalVariablesList::IntegerIndex(std::string_view name) const {
  return integers_.IndexOf(UpperCaseAscii(name));
}
int32_t TGlobalVariablesList::FloatIndex(std::string_view name) const {
  return floats_.IndexOf(UpperCaseAscii(name));
}

// The lists are independent, so one name can exist as several kinds. With X stored as the integer
// 3 and as the float 2.5, this gives 3 and GetFloat gives 2.5; the other kind is asked only when
// the own one lacks the name.
int32_t TGlobalVariablesList::GetInteger(std::string_view name) {
  const std::string key = UpperCaseAscii(name);
  int32_t i = integers_.IndexOf(key);
  if (i >= 0) return Holder<TInteger>(integers_, i)->value;
  i = floats_.IndexOf(key);
  if (i >= 0) return RoundToInt32(Holder<TFloat>(floats_, i)->value);
  return 0;
}

void TGlobalVariablesList::SetInteger(std::string_view name, int32_t value) { PutInteger(name, value); }

float TGlobalVariablesList::GetFloat(std::string_view name) {
  const std::string key = UpperCaseAscii(name);
  int32_t i = floats_.IndexOf(key);
  if (i >= 0) return Holder<TFloat>(floats_, i)->value;
  i = integers_.IndexOf(key);
  // A float holds integers exactly only up to 16777216, so 16777217 comes back as 16777216.
  if (i >= 0) return static_cast<float>(Holder<TInteger>(integers_, i)->value);
  return 0.0f;
}

void TGlobalVariablesList::SetFloat(std::string_view name, float value) { PutFloat(name, value); }

std::string TGlobalVariablesList::GetString(std::string_view name) {
  const int32_t i = strings_.IndexOf(UpperCaseAscii(name));
  return i >= 0 ? Holder<TString>(strings_, i)->value : std::string();
}

void TGlobalVariablesList::SetString(std::string_view name, std::string_view value) { PutString(name, value); }

// The new holder belongs to the scope until Clear. PutString calls this only after a failed
// look-up; a direct call with a name already present leaves two items of that name, and both are
// saved.
int32_t TGlobalVariablesList::AddString(std::string_view name, std::string_view value) {
  return strings_.AddObject(name, new TString(std::string(value)));
}
int32_t TGlobalVariablesList::AddInteger(std::string_view name, int32_t value) {
  return integers_.AddObject(name, new TInteger(value));
}
int32_t TGlobalVariablesList::AddFloat(std::string_view name, float value) {
  return floats_.AddObject(name, new TFloat(value));
}

// An existing variable is changed in place and keeps its index and holder. Only the string list is
// searched, so an integer or float of the same name stays untouched.
int32_t TGlobalVariablesList::PutString(std::string_view name, std::string_view value) {
  const std::string key = UpperCaseAscii(name);
  const int32_t i = strings_.IndexOf(key);
  if (i < 0) return AddString(key, value);
  Holder<TString>(strings_, i)->value.assign(value);
  return i;
}
int32_t TGlobalVariablesList::PutInteger(std::string_view name, int32_t value) {
  const std::string key = UpperCaseAscii(name);
  const int32_t i = integers_.IndexOf(key);
  if (i < 0) return AddInteger(key, value);
  Holder<TInteger>(integers_, i)->value = value;
  return i;
}
int32_t TGlobalVariablesList::PutFloat(std::string_view name, float value) {
  const std::string key = UpperCaseAscii(name);
  const int32_t i = floats_.IndexOf(key);
  if (i < 0) return AddFloat(key, value);
  Holder<TFloat>(floats_, i)->value = value;
  return i;
}

void TGlobalVariablesList::Clear() {
  FreeHolders<TString>(strings_);
  FreeHolders<TInteger>(integers_);
  FreeHolders<TFloat>(floats_);
}

// Must count exactly what SaveToBuffer writes, since callers size their buffers by it. The 12 is
// the three counts; a string costs 8 plus both texts, a number 8 plus its name. A scope holding
// only the string A with the value XY takes 12 + 8 + 1 + 2 = 23 bytes.
int32_t TGlobalVariablesList::DataSize() const {
  int64_t size = 12;
  for (int32_t i = 0; i < strings_.GetCount(); ++i)
    size += 8 + static_cast<int64_t>(strings_.Get(i).size()) + Holder<TString>(strings_, i)->value.size();
  for (int32_t i = 0; i < integers_.GetCount(); ++i) size += 8 + static_cast<int64_t>(integers_.Get(i).size());
  for (int32_t i = 0; i < floats_.GetCount(); ++i) size += 8 + static_cast<int64_t>(floats_.Get(i).size());
  return static_cast<int32_t>(size);
}

// Does not check the room at buffer: the caller must supply DataSize() bytes. The order of
// strings, integers and floats is the one LoadFromBuffer expects.
int32_t TGlobalVariablesList::SaveToBuffer(uint8_t* buffer) const {
  uint8_t* p = buffer;
  PutInt32(p, strings_.GetCount());
  for (int32_t i = 0; i < strings_.GetCount(); ++i) {
    PutBytes(p, strings_.Get(i));
    PutBytes(p, Holder<TString>(strings_, i)->value);
  }
  PutInt32(p, integers_.GetCount());
  for (int32_t i = 0; i < integers_.GetCount(); ++i) {
    PutBytes(p, integers_.Get(i));
    PutInt32(p, Holder<TInteger>(integers_, i)->value);
  }
  PutInt32(p, floats_.GetCount());
  for (int32_t i = 0; i < floats_.GetCount(); ++i) {
    PutBytes(p, floats_.Get(i));
    const float f = Holder<TFloat>(floats_, i)->value;
    int32_t bits;
    // Copies the float's bit pattern, so the value returns unchanged on loading. 1.0 is stored as
    // the bytes 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    PutInt32(p, bits);
  }
  return static_cast<int32_t>(p - buffer);
}

int32_t TGlobalVariablesList::LoadFromBuffer(const uint8_t* buffer, int32_t size, std::string* error) {
  // Read into a scope of its own first, so that a bad block changes nothing.
  TGlobalVariablesList fresh;
  // A null buffer or a negative size counts as an empty block, so the first count fails and the
  // scope stays as it is.
  TBlockReader r{buffer, size < 0 || buffer == nullptr ? 0 : size, {}};
  int32_t n = 0;
  // The smallest item is 8 bytes in all three parts: two zero lengths for a string, or a zero name
  // length and a 4-byte value for a number. Passing this test also bounds the capacity reserved
  // next.
  bool ok = r.Count(n, 8, "the string count");
  if (ok) fresh.strings_.SetCapacity(n);
  for (int32_t k = 0; ok && k < n; ++k) {
    std::string name, value;
    ok = r.Text(name, "a string name") && r.Text(value, "a string value");
    // Going through PutString upper-cases the name and lets a later duplicate replace an earlier
    // value, so the list may end up shorter than the stored count.
    if (ok) fresh.PutString(name, value);
  }
  // Once ok is false nothing more is read, so the error passed on is that of the first failure.
  ok = ok && r.Count(n, 8, "the integer count");
  if (ok) fresh.integers_.SetCapacity(n);
  for (int32_t k = 0; ok && k < n; ++k) {
    std::string name;
    int32_t value = 0;
    ok = r.Text(name, "an integer name") && r.Int32(value, "an integer value");
    if (ok) fresh.PutInteger(name, value);
  }
  ok = ok && r.Count(n, 8, "the float count");
  if (ok) fresh.floats_.SetCapacity(n);
  for (int32_t k = 0; ok && k < n; ++k) {
    std::string name;
    int32_t bits = 0;
    ok = r.Text(name, "a float name") && r.Int32(bits, "a float value");
    float f;
    std::memcpy(&f, &bits, 4);
    if (ok) fresh.PutFloat(name, f);
  }
  if (!ok) {
    if (error) *error = r.error;
    return -1;
  }
  // The old variables go with the fresh scope.
  strings_.Swap(fresh.strings_);
  // The swaps come only after the whole block has been read.
  integers_.Swap(fresh.integers_);
  floats_.Swap(fresh.floats_);
  // Bytes after the float part are not an error here. Callers that require an exact fit compare
  // this result with the size they passed.
  return size - r.left;
}

// ---- Savegame section ----

bool PS_SaveGlobalVariables(TDStream& stream) {
  if (ps_mapvariables == nullptr || ps_worldvariables == nullptr) return false;
  // The map scope goes first; the loader tells the two blocks apart by position alone.
  for (const TGlobalVariablesList* scope : {ps_mapvariables, ps_worldvariables}) {
    const int32_t size = scope->DataSize();
    // The size and the block share one buffer and go out in one write. The stored size leaves out
    // its own 4 bytes, so an empty scope stores 12 and takes 16 bytes in the stream.
    std::vector<uint8_t> b(4 + static_cast<size_t>(size));
    uint8_t* p = b.data();
    PutInt32(p, size);
    // PutInt32 has already moved p past the size field, so the block lands right behind it.
    if (scope->SaveToBuffer(p) != size) return false;
    if (stream.Write(b.data(), static_cast<int32_t>(b.size())) != static_cast<int32_t>(b.size())) return false;
  }
  return true;
}

bool PS_LoadGlobalVariables(TDStream& stream) {
  if (ps_mapvariables == nullptr || ps_worldvariables == nullptr) return false;
  static const char* const kBlocks[2] = {"map variables", "world variables"};
  TGlobalVariablesList read[2];
  for (int32_t k = 0; k < 2; ++k) {
    uint8_t head[4];
    // Stays -1 when the stream ends inside the size field, and the range test below then refuses
    // it.
    int32_t size = -1;
    if (stream.Read(head, 4) == 4) {
      TBlockReader r{head, 4, {}};
      r.Int32(size, "the block size");
    }
    const int64_t remains = int64_t(stream.Size()) - stream.Position();
    // A block has at least its three counts, hence 12. The upper limit also keeps a damaged size
    // from asking for a huge buffer.
    if (size < 12 || size > remains) {
      I_WarningFmt("PS_LoadGlobalVariables(): Invalid size of the %s block\r\n", kBlocks[k]);
      return false;
    }
    std::vector<uint8_t> b(static_cast<size_t>(size));
    std::string error;
    if (stream.Read(b.data(), size) != size || read[k].LoadFromBuffer(b.data(), size, &error) != size) {
      // The text is still empty when the read came up short or when the block parsed well but did
      // not use up its size.
      if (error.empty()) error = "the block is shorter than its stored size";
      I_WarningFmt("PS_LoadGlobalVariables(): Invalid %s block: %s\r\n", kBlocks[k], error);
      return false;
    }
  }
  // Both blocks are good: each scope takes its own.
  TGlobalVariablesList* scopes[2] = {ps_mapvariables, ps_worldvariables};
  for (int32_t k = 0; k < 2; ++k) {
    // The parsed variables reach the live scope by being written out and read again, since a
    // scope's lists are private. The buffer can be smaller than the stored block if duplicate
    // names were merged.
    std::vector<uint8_t> b(static_cast<size_t>(read[k].DataSize()));
    read[k].SaveToBuffer(b.data());
    scopes[k]->LoadFromBuffer(b.data(), static_cast<int32_t>(b.size()));
  }
  return true;
}

// ---- Console commands ----

void CmdGetVar(const std::string& param1, const std::string& param2, TGlobalVariablesList& scope,
               const char* word) {
  if (param1.empty()) {
    PrintText(FormatText("Please specify the names of the %s variables to display.\r\n", word));
    return;
  }
  // Both parameters form one list of names divided by spaces. For "laps" and "time" it becomes
  // "LAPS TIME", and the loop cuts off LAPS and then TIME.
  std::string rest = UpperCaseAscii(TrimText(param2.empty() ? param1 : param1 + " " + param2));
  while (!rest.empty()) {
    const size_t at = rest.find(' ');
    const std::string name = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : TrimText(rest.substr(at + 1));
    if (name.empty()) continue;
    int32_t i;
    // Where a name exists in several kinds only the first match is shown, in the order string,
    // integer, float.
    if ((i = scope.StringIndex(name)) >= 0)
      PrintText(FormatText("[%s]=%s\r\n", name, scope.GetString(name)));
    else if ((i = scope.IntegerIndex(name)) >= 0)
      PrintText(FormatText("[%s]=%d\r\n", name, scope.GetInteger(name)));
    else if ((i = scope.FloatIndex(name)) >= 0)
      PrintText(FormatText("[%s]=%2.3f\r\n", name, static_cast<double>(scope.GetFloat(name))));
    else
      PrintText(FormatText("[%s] - (undeclared %s variable)\r\n", name, word));
  }
}

void CmdSetVar(const std::string& name, const std::string& value, TGlobalVariablesList& scope,
               const char* word) {
  if (name.empty()) {
    PrintText(FormatText("Please specify the names of the %s variable to set.\r\n", word));
    return;
  }
  // An empty value and one with a space are stored as strings without asking whether the name is
  // already a number.
  if (value.empty()) {
    scope.SetString(name, "");
    return;
  }
  if (value.find(' ') != std::string::npos) {
    scope.SetString(name, value);
    return;
  }
  // An existing variable decides the kind before the look of the value does, so a string variable
  // given 12 stays a string. For a new name the integer test precedes the float test. The Add
  // calls need no further look-up, because all three lists have been searched for this upper-cased
  // key.
  const std::string key = UpperCaseAscii(name);
  if (scope.StringIndex(key) >= 0)
    scope.SetString(key, value);
  else if (scope.IntegerIndex(key) >= 0)
    scope.SetInteger(key, TextToInt(value));
  else if (scope.FloatIndex(key) >= 0)
    scope.SetFloat(key, static_cast<float>(TextToFloat(value)));
  else if (IsIntegerText(value))
    scope.AddInteger(key, TextToInt(value));
  else if (IsFloatText(value))
    scope.AddFloat(key, static_cast<float>(TextToFloat(value)));
  else
    scope.AddString(key, value);
}

namespace {

// The scope pointer is read at each call. The command stays registered after shutdown, when it
// does nothing, and serves the new scope after another initialisation.
void CmdGetMapVar(const std::string& a, const std::string& b) {
  if (ps_mapvariables) CmdGetVar(a, b, *ps_mapvariables, "map");
}
void CmdGetWorldVar(const std::string& a, const std::string& b) {
  if (ps_worldvariables) CmdGetVar(a, b, *ps_worldvariables, "world");
}
void CmdSetMapVar(const std::string& a, const std::string& b) {
  if (ps_mapvariables) CmdSetVar(a, b, *ps_mapvariables, "map");
}
void CmdSetWorldVar(const std::string& a, const std::string& b) {
  if (ps_worldvariables) CmdSetVar(a, b, *ps_worldvariables, "world");
}

}  // namespace

// The scopes must come first: each scope object copies its scope pointer when constructed and
// would otherwise keep a null one. The tests let a repeated call fill in only what is absent,
// leaving stored variables alone.
void PS_InitGlobalVariables() {
  if (ps_mapvariables == nullptr) ps_mapvariables = new TGlobalVariablesList();
  if (ps_worldvariables == nullptr) ps_worldvariables = new TGlobalVariablesList();
  if (ps_mapstrings == nullptr) ps_mapstrings = new TMapStrings();
  if (ps_worldstrings == nullptr) ps_worldstrings = new TWorldStrings();
  if (ps_mapintegers == nullptr) ps_mapintegers = new TMapIntegers();
  if (ps_worldintegers == nullptr) ps_worldintegers = new TWorldIntegers();
  if (ps_mapfloats == nullptr) ps_mapfloats = new TMapFloats();
  if (ps_worldfloats == nullptr) ps_worldfloats = new TWorldFloats();
  if (!C_CmdExists("getworldvar")) C_AddCmd("getworldvar", CmdGetWorldVar);
  if (!C_CmdExists("getmapvar")) C_AddCmd("getmapvar", CmdGetMapVar);
  if (!C_CmdExists("setworldvar")) C_AddCmd("setworldvar", CmdSetWorldVar);
  if (!C_CmdExists("setmapvar")) C_AddCmd("setmapvar", CmdSetMapVar);
}

// The scope objects go before the scopes they point to. Resetting each pointer makes the by-name
// functions and console commands fall back to doing nothing and allows a later initialisation.
void PS_ShutDownGlobalVariables() {
  delete ps_mapstrings;
  ps_mapstrings = nullptr;
  delete ps_worldstrings;
  ps_worldstrings = nullptr;
  delete ps_mapintegers;
  ps_mapintegers = nullptr;
  delete ps_worldintegers;
  ps_worldintegers = nullptr;
  delete ps_mapfloats;
  ps_mapfloats = nullptr;
  delete ps_worldfloats;
  ps_worldfloats = nullptr;
  delete ps_mapvariables;
  ps_mapvariables = nullptr;
  delete ps_worldvariables;
  ps_worldvariables = nullptr;
}

// Empties the scope but keeps the object, so the pointers held by the scope objects stay valid.
void PS_ClearMapVariables() {
  if (ps_mapvariables) ps_mapvariables->Clear();
}

void PS_ClearWorldVariables() {
  if (ps_worldvariables) ps_worldvariables->Clear();
  PS_ClearMapVariables();
}

// ---- Script classes ----

namespace {

struct scopeclass_t {
  const char* className;
  // The value's type comes first, then the type of the index: "integer string" is an integer
  // looked up by a string.
  const char* typeList;
  const char* variable;
};
// The order must match the cases of ScopeObject, as PS_BindVariableObjects uses one index for
// both.
const scopeclass_t kScopeClasses[6] = {
    {"!TMapStrings", "string string", "MapStrings"},      {"!TWorldStrings", "string string", "WorldStrings"},
    {"!TMapIntegers", "integer string", "MapIntegers"},   {"!TWorldIntegers", "integer string", "WorldIntegers"},
    {"!TMapFloats", "single string", "MapFloats"},        {"!TWorldFloats", "single string", "WorldFloats"},
};

TPSObject* ScopeObject(int32_t i) {
  switch (i) {
    case 0: return ps_mapstrings;
    case 1: return ps_worldstrings;
    case 2: return ps_mapintegers;
    case 3: return ps_worldintegers;
    case 4: return ps_mapfloats;
    default: return ps_worldfloats;
  }
}

template <class C>
C* SharedObject(C* object) {
  return object;
}
// A script's Create ends up in one of these functions and receives the existing object, read from
// the global at that moment, instead of a new one.
TMapStrings* NewMapStrings() { return SharedObject(ps_mapstrings); }
TWorldStrings* NewWorldStrings() { return SharedObject(ps_worldstrings); }
TMapIntegers* NewMapIntegers() { return SharedObject(ps_mapintegers); }
TWorldIntegers* NewWorldIntegers() { return SharedObject(ps_worldintegers); }
TMapFloats* NewMapFloats() { return SharedObject(ps_mapfloats); }
TWorldFloats* NewWorldFloats() { return SharedObject(ps_worldfloats); }

// Free on a scope object: the object is the scope's own and stays.
bool KeepScopeObject(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

template <class C, class K>
void AddRuntimeClass(TPSRuntimeClassImporter& importer, TPSNativeClass& native, const TPSNativeClass* root,
                     C* (*factory)()) {
  // The six classes have one of the three shared parents, so each parent is given the same root
  // twice. The descriptors themselves are not const, only the pointer to them is, which makes the
  // cast valid.
  const_cast<TPSNativeClass*>(native.Parent)->Parent = root;
  // The added mark makes the name equal to the className the compiler side registers, such as
  // !TMapStrings.
  TPSRuntimeClass* c = importer.AddClass(&native, "!" + native.Name);
  c->AddConstructor<C>("Create", factory);
  c->AddPropertyHelper<K>("value", &K::ReadValue, &K::WriteValue);
  // Adds a FREE method of the class itself, so that a script's call reaches KeepScopeObject and
  // the shared object is not destroyed.
  auto item = std::make_unique<TClassItem>();
  item->Name = "FREE";
  item->NameHash = NameHash(item->Name);
  item->Kind = ciMethod;
  item->Handler = &KeepScopeObject;
  item->Signature = psadapt::TAdapter<void>::Mode();
  c->Items.push_back(std::move(item));
}

}  // namespace

void PS_RegisterVariableClasses(TPSPascalCompiler& compiler) {
  TPSCompileTimeClass* root = compiler.FindClass("TObject");
  for (const scopeclass_t& sc : kScopeClasses) {
    // Skipping classes already known makes a second registration on the same compiler harmless.
    if (compiler.FindClass(sc.className) != nullptr) continue;
    TPSCompileTimeClass* c = compiler.AddClass(root, sc.className);
    c->AddMethodFromHeader("constructor Create");
    c->AddProperty("value", sc.typeList, paReadWrite);
    // Being the default property lets a script write MapStrings['NAME'] without naming value.
    c->SetDefaultProperty("value");
    AddExportedVariable(&compiler, sc.variable, sc.className);
    // Scripts name the class without the mark that keeps it apart from
    // their own types.
    if (compiler.FindType(sc.className + 1) == nullptr) compiler.AddTypeAliasByName(sc.className + 1, sc.className);
  }
}

// The second template argument is the base that defines ReadValue and WriteValue, so its value
// type has to agree with the scope class beside it.
void PS_RegisterVariableClassesRuntime(TPSRuntimeClassImporter& importer, const TPSNativeClass* root) {
  AddRuntimeClass<TMapStrings, TGlobalScopeObject<std::string>>(importer, ps_mapstringsclass, root, &NewMapStrings);
  AddRuntimeClass<TWorldStrings, TGlobalScopeObject<std::string>>(importer, ps_worldstringsclass, root,
                                                                   &NewWorldStrings);
  AddRuntimeClass<TMapIntegers, TGlobalScopeObject<int32_t>>(importer, ps_mapintegersclass, root, &NewMapIntegers);
  AddRuntimeClass<TWorldIntegers, TGlobalScopeObject<int32_t>>(importer, ps_worldintegersclass, root,
                                                               &NewWorldIntegers);
  AddRuntimeClass<TMapFloats, TGlobalScopeObject<float>>(importer, ps_mapfloatsclass, root, &NewMapFloats);
  AddRuntimeClass<TWorldFloats, TGlobalScopeObject<float>>(importer, ps_worldfloatsclass, root, &NewWorldFloats);
}

void PS_BindVariableObjects(TPSExec& exec) {
  for (int32_t i = 0; i < 6; ++i) {
    TPSObject* object = ScopeObject(i);
    if (object == nullptr) continue;
    const int32_t index = exec.FindVariable(UpperCaseAscii(kScopeClasses[i].variable));
    if (index < 0) continue;
    TPSTypedCell* cell = exec.GetGlobalVariable(index);
    // A script may have its own variable of this name with another type. Only a class variable can
    // take the object handle written below.
    if (cell == nullptr || cell->FType == nullptr || cell->FType->BaseType != tcClass) continue;
    PSStore<uint32_t>(cell->Data(), exec.ObjectToHandle(object));
  }
}

std::string GetMapString(const std::string& name) {
  return ps_mapvariables ? ps_mapvariables->GetString(name) : std::string();
}
// Before initialisation the value is dropped silently.
void SetMapString(const std::string& name, const std::string& value) {
  if (ps_mapvariables) ps_mapvariables->SetString(name, value);
}
int32_t GetMapInteger(const std::string& name) { return ps_mapvariables ? ps_mapvariables->GetInteger(name) : 0; }
void SetMapInteger(const std::string& name, int32_t value) {
  if (ps_mapvariables) ps_mapvariables->SetInteger(name, value);
}
float GetMapFloat(const std::string& name) { return ps_mapvariables ? ps_mapvariables->GetFloat(name) : 0.0f; }
void SetMapFloat(const std::string& name, float value) {
  if (ps_mapvariables) ps_mapvariables->SetFloat(name, value);
}
// The world functions touch only the world scope, so a map variable of the same name is neither
// read nor changed.
std::string GetWorldString(const std::string& name) {
  return ps_worldvariables ? ps_worldvariables->GetString(name) : std::string();
}
void SetWorldString(const std::string& name, const std::string& value) {
  if (ps_worldvariables) ps_worldvariables->SetString(name, value);
}
int32_t GetWorldInteger(const std::string& name) {
  return ps_worldvariables ? ps_worldvariables->GetInteger(name) : 0;
}
void SetWorldInteger(const std::string& name, int32_t value) {
  if (ps_worldvariables) ps_worldvariables->SetInteger(name, value);
}
float GetWorldFloat(const std::string& name) { return ps_worldvariables ? ps_worldvariables->GetFloat(name) : 0.0f; }
void SetWorldFloat(const std::string& name, float value) {
  if (ps_worldvariables) ps_worldvariables->SetFloat(name, value);
}

// ---- Savegame sections ----

void PS_SaveVariablesSection(TSaveWriter& out) {
  // Collecting the blocks in memory first means that nothing has reached the savegame when saving
  // fails, so the empty blocks can be written in their place.
  TDMemoryStream stream;
  if (!PS_SaveGlobalVariables(stream)) {
    // No scopes: two empty blocks of three zero counts.
    for (int32_t scope = 0; scope < 2; ++scope) {
      out.I32(12);
      out.Zeros(12);
    }
    return;
  }
  out.Bytes(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// Applies the same parser as the real load, but into a scope that is thrown away, so the live
// variables are untouched. A block must use up its stored size exactly.
bool PS_CheckVariablesSection(TSaveReader& in) {
  static const char* const kBlocks[2] = {"map variables", "world variables"};
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t size = in.I32();
    // A negative size is turned into a null block here, before the cast could make it a huge
    // unsigned length.
    const uint8_t* p = size >= 0 ? in.Take(static_cast<size_t>(size)) : nullptr;
    if (p == nullptr) return in.Fail(FormatText("the %s block is cut", kBlocks[k]));
    TGlobalVariablesList scratch;
    std::string error;
    if (scratch.LoadFromBuffer(p, size, &error) != size)
      return in.Fail(FormatText("the %s block is bad: %s", kBlocks[k], error.empty() ? "short" : error));
  }
  return true;
}

bool PS_LoadVariablesSection(TSaveReader& in) {
  // Without scopes there is nowhere to put the variables, and this counts as success.
  if (ps_mapvariables == nullptr || ps_worldvariables == nullptr) return true;
  TAttachableMemoryStream stream;
  // Attach takes a pointer to mutable data, hence the cast; the load itself only reads from the
  // stream.
  stream.Attach(const_cast<uint8_t*>(in.Data()), static_cast<int32_t>(in.Remaining()));
  return PS_LoadGlobalVariables(stream);
}

void PS_SaveMapScriptSection(TSaveWriter& out) {
  TDMemoryStream stream;
  if (!PS_SaveScriptVariablesToStream(stream)) {
    // A zero size stands for no script state, and PS_LoadMapScriptSection accepts it without
    // calling the script loader.
    out.I32(0);
    return;
  }
  out.I32(stream.Size());
  out.Bytes(stream.Memory(), static_cast<size_t>(stream.Size()));
}

bool PS_LoadMapScriptSection(TSaveReader& in) {
  const int32_t size = in.I32();
  // Tested before the size is looked at, so that a failed read is not mistaken for an empty state.
  if (!in.Ok()) return false;
  if (size == 0) return true;
  const uint8_t* p = in.Take(static_cast<size_t>(size));
  if (p == nullptr) return false;
  TAttachableMemoryStream stream;
  // The stream covers just this section's bytes, which keeps the script loader out of whatever
  // follows.
  stream.Attach(const_cast<uint8_t*>(p), size);
  if (!PS_LoadScriptVariablesFromStream(stream)) return in.Fail("the map script state was refused");
  return true;
}

}  // namespace quarn
