// String lists: the TDStrings interface and TDStringList.
#include <cstring>
#include <new>
#include <vector>

#include "base/d_morvel.h"
#include "platform/sys_files.h"

namespace quarn {

namespace {

// What Get returns outside the list.
const std::string emptytext;

// Only the letters a to z fold, so "Size" equals "SIZE" while bytes above 127 must match exactly.
// Both lookups, by text and by name, rest on this rule.
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x != y && CharUpperAscii(x) != CharUpperAscii(y)) return false;
  }
  return true;
}

// The low byte of every complete UTF-16 LE code unit after the FF FE mark.
std::string NarrowUTF16(const char* data, size_t size) {
  std::string out;
  if (size < 2) return out;
  // The mark takes two bytes and an odd last byte is dropped: a size of 7 gives 2 characters.
  const size_t n = (size - 2) / 2;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = data[2 + 2 * i];
  return out;
}

bool StartsWithUTF16Mark(const char* data, size_t size) {
  return size > 1 && static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xFE;
}

// Cuts text that may arrive in pieces into lines: CR LF, a lone LF and a
// lone CR each end one line; a NUL ends the text; a last line without a
// line end counts when it holds a character.
template <class F>
class TLineSplitter {
 public:
  explicit TLineSplitter(F& line) : line_(line) {}

  // False once a NUL has ended the text.
  bool Feed(const char* p, size_t n) {
    const char* end = p + n;
    while (p < end && !ended_) {
      // A CR that ended the previous piece has already emitted its line, so an LF opening this one
      // belongs to it and is skipped. Without the flag, a CR LF split across two reads would add
      // an empty line.
      if (aftercr_) {
        aftercr_ = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      const char* q = p;
      while (q < end && *q != '\r' && *q != '\n' && *q != 0) ++q;
      // The line may go on in the next piece, whose buffer can overwrite this one, so its start is
      // copied into partial_.
      if (q == end) {
        partial_.append(p, static_cast<size_t>(q - p));
        break;
      }
      const char c = *q;
      // A CR or LF emits even an empty line, but a NUL emits only when characters stand before it:
      // "a\n" followed by NUL is one line, not two.
      if (c != 0 || q > p || !partial_.empty()) Emit(p, q);
      ended_ = c == 0;
      aftercr_ = c == '\r';
      p = q + 1;
    }
    return !ended_;
  }

  // Must be called after the last Feed, or a last line without a line end is lost.
  void Finish() {
    if (!ended_ && !partial_.empty()) Emit(nullptr, nullptr);
    partial_.clear();
  }

 private:
  // A line lying wholly in the current piece is passed on without a copy; only one begun in an
  // earlier piece is joined in partial_. Either way the view holds only during the call, so the
  // receiver must copy what it keeps.
  void Emit(const char* p, const char* q) {
    if (partial_.empty()) {
      line_(std::string_view(p, static_cast<size_t>(q - p)));
      return;
    }
    partial_.append(p, static_cast<size_t>(q - p));
    line_(std::string_view(partial_));
    partial_.clear();
  }

  // Held by reference, so the counter or adder must outlive the splitter and shows its result
  // directly to the caller.
  F& line_;
  std::string partial_;
  bool aftercr_ = false;
  bool ended_ = false;
};

struct TLineCounter {
  int32_t lines = 0;
  void operator()(std::string_view) { ++lines; }
};

struct TLineAdder {
  TDStrings* list;
  void operator()(std::string_view line) { list->Add(line); }
};

// Feeds a whole file to a splitter in pieces, reducing a UTF-16 LE file
// (FF FE first) to the low bytes of its complete code units.
template <class F>
void FeedFile(TSysFile& file, std::vector<char>& chunk, TLineSplitter<F>& splitter) {
  // LoadFromFile runs this twice on the same open file, so each pass has to start from the
  // beginning.
  file.Seek(0);
  bool first = true, wide = false, havelow = false;
  char low = 0;
  std::string narrow;
  for (;;) {
    const int32_t n = file.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
    if (n <= 0) break;
    size_t start = 0;
    if (first) {
      first = false;
      wide = StartsWithUTF16Mark(chunk.data(), static_cast<size_t>(n));
      if (wide) start = 2;
    }
    if (!wide) {
      if (!splitter.Feed(chunk.data(), static_cast<size_t>(n))) break;
      continue;
    }
    narrow.clear();
    for (size_t i = start; i < static_cast<size_t>(n); ++i) {
      // havelow and low live across reads: when a read ends in the middle of a code unit, the
      // first byte of the next read completes it.
      if (!havelow) {
        low = chunk[i];
      } else {
        narrow += low;  // the unit is complete: keep its low byte
      }
      havelow = !havelow;
    }
    if (!splitter.Feed(narrow.data(), narrow.size())) break;
  }
  splitter.Finish();
}


}  // namespace

// ---- TDStrings ----

void* TDStrings::GetObject(int32_t) const { return nullptr; }

// Every line gets a CR LF, the last one too: "a" and "b" give "a\r\nb\r\n", hence the 2 added per
// item when the size is reserved.
std::string TDStrings::GetTextStr() const {
  const int32_t n = GetCount();
  size_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += Get(i).size() + 2;
  std::string out;
  out.reserve(total);
  for (int32_t i = 0; i < n; ++i) {
    out += Get(i);
    out += "\r\n";
  }
  return out;
}

// The general way for lists that cannot change an item in place: remove it and insert the new text
// with the old object. TDStringList overrides it.
void TDStrings::Put(int32_t i, std::string_view text) {
  void* object = GetObject(i);
  // The text may live in the item about to go.
  std::string copy(text);
  Delete(i);
  InsertObject(i, copy, object);
}

void TDStrings::PutObject(int32_t, void*) {}

void TDStrings::SetCapacity(int32_t) {}

void TDStrings::SetTextStr(std::string_view text) {
  SetTextBuf(text.data(), static_cast<int32_t>(text.size()));
}

// Runs the same splitter twice, first to count and then to add. The buffer is read after Clear, so
// it must not point into this list's own items.
void TDStrings::SetTextBuf(const char* buffer, int32_t length) {
  Clear();
  if (buffer == nullptr || length <= 0) return;
  // Room for every line at once, so that a long text is not moved again and
  // again while the list grows.
  TLineCounter counter;
  TLineSplitter<TLineCounter> count(counter);
  count.Feed(buffer, static_cast<size_t>(length));
  count.Finish();
  if (counter.lines > GetCapacity()) SetCapacity(counter.lines);
  TLineAdder adder{this};
  TLineSplitter<TLineAdder> add(adder);
  add.Feed(buffer, static_cast<size_t>(length));
  add.Finish();
}

// This goes through Insert, while TDStringList::Insert goes through Add for the end position. The
// two do not call each other forever only because TDStringList has an Add of its own.
int32_t TDStrings::Add(std::string_view text) {
  const int32_t i = GetCount();
  Insert(i, text);
  return i;
}

int32_t TDStrings::AddObject(std::string_view text, void* object) {
  const int32_t i = Add(text);
  PutObject(i, object);
  return i;
}

void TDStrings::AddStrings(const TDStrings& other) {
  const int32_t n = other.GetCount();
  for (int32_t i = 0; i < n; ++i) AddObject(other.Get(i), other.GetObject(i));
}

// Both texts are copied first, since the first Put may destroy what Get referred to. The objects
// are set after each Put because Put keeps the old one.
void TDStrings::Exchange(int32_t i, int32_t j) {
  std::string a = Get(i), b = Get(j);
  void* oa = GetObject(i);
  void* ob = GetObject(j);
  Put(i, b);
  PutObject(i, ob);
  Put(j, a);
  PutObject(j, oa);
}

int32_t TDStrings::IndexOf(std::string_view text) const {
  const int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (SameTextAscii(Get(i), text)) return i;
  return -1;
}

bool TDStrings::LoadFromStream(TDStream& stream) {
  stream.Seek(0, sFromBeginning);
  const int32_t size = stream.Size();
  if (size <= 0) {
    Clear();
    return true;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  const int32_t got = stream.Read(bytes.data(), size);
  // A short read keeps only the bytes that arrived, so the zero filling behind them is not taken
  // for text.
  bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
  if (StartsWithUTF16Mark(bytes.data(), bytes.size())) bytes = NarrowUTF16(bytes.data(), bytes.size());
  SetTextBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  return true;
}

bool TDStrings::LoadFromFile(const std::string& name) {
  TSysFile file;
  if (!OpenUntypedFile(file, name, fOpenRead)) return false;
  // Two passes over the file in pieces: the lines are counted first, so the
  // list is sized once and the whole text is never held in memory.
  std::vector<char> chunk(65536);
  TLineCounter counter;
  TLineSplitter<TLineCounter> count(counter);
  FeedFile(file, chunk, count);
  // The list is cleared only now, so a file that cannot be opened leaves the old lines in place.
  Clear();
  if (counter.lines > GetCapacity()) SetCapacity(counter.lines);
  TLineAdder adder{this};
  TLineSplitter<TLineAdder> add(adder);
  FeedFile(file, chunk, add);
  return true;
}

// The target index counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
void TDStrings::Move(int32_t from, int32_t to) {
  if (from == to) return;
  std::string text = Get(from);
  void* object = GetObject(from);
  Delete(from);
  InsertObject(to, text, object);
}

// An empty list writes nothing and returns false. A list with one empty line still writes its CR
// LF.
bool TDStrings::SaveToStream(TDStream& stream) const {
  const std::string text = GetTextStr();
  if (text.empty()) return false;
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  return true;
}

bool TDStrings::SaveToFile(const std::string& name) const { return Sys_WriteFileAtomic(name, GetTextStr()); }

void TDStrings::SetText(const char* text) { SetTextStr(text != nullptr ? std::string_view(text) : std::string_view()); }

void TDStrings::InsertObject(int32_t i, std::string_view text, void* object) {
  Insert(i, text);
  PutObject(i, object);
}

std::string TDStrings::Names(int32_t i) const {
  const std::string& s = Get(i);
  size_t at = s.find('=');
  return at == std::string::npos ? std::string() : s.substr(0, at);
}

// Items without "=" are skipped, and the first match wins when a name occurs twice.
int32_t TDStrings::IndexOfName(std::string_view name) const {
  const int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const std::string& s = Get(i);
    size_t at = s.find('=');
    if (at != std::string::npos && SameTextAscii(std::string_view(s).substr(0, at), name)) return i;
  }
  return -1;
}

std::string TDStrings::Values(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  if (i < 0) return std::string();
  const std::string& s = Get(i);
  // The matched name is as long as the part before "=", so its length finds the value: "Size=12"
  // asked for "size" is cut at 5 and gives "12". Blanks around the value stay.
  return name.size() + 1 <= s.size() ? s.substr(name.size() + 1) : std::string();
}

// Splits at the first "=", so "a=b=c" gives "b=c". Unlike Values, the result is trimmed.
std::string TDStrings::ValueFromIndex(int32_t i) const {
  const std::string& s = Get(i);
  if (s.find('=') == std::string::npos) return std::string();
  std::string left, right;
  SplitAtChar(s, left, right, '=');
  return right;
}

// ---- TDStringList ----

TDStringList::~TDStringList() {
  // The items sit in raw memory from AllocTracked, so their destructors must be run by hand before
  // the block goes. FreeTracked needs the full capacity in bytes, not the count, to keep
  // TrackedMemory balanced.
  for (int32_t i = 0; i < FCount; ++i) FItems[i].~TStringItem();
  FCount = 0;
  FreeTracked(FItems, static_cast<size_t>(FCapacity) * sizeof(TStringItem));
  FCapacity = 0;
}

// The reference points at the item itself and holds only until the list changes.
const std::string& TDStringList::Get(int32_t i) const {
  return i >= 0 && i < FCount ? FItems[i].text : emptytext;
}

void* TDStringList::GetObject(int32_t i) const { return i >= 0 && i < FCount ? FItems[i].object : nullptr; }

void TDStringList::Put(int32_t i, std::string_view text) {
  if (i >= 0 && i < FCount) FItems[i].text.assign(text.data(), text.size());
}

void TDStringList::PutObject(int32_t i, void* object) {
  if (i >= 0 && i < FCount) FItems[i].object = object;
}

// Never drops items: a request below FCount is raised to it. With 0 on an empty list AllocTracked
// returns null, which just releases the block.
void TDStringList::SetCapacity(int32_t n) {
  if (n < FCount) n = FCount;
  if (n == FCapacity) return;
  // Texts are moved, not copied bytewise: a short text points into itself.
  TStringItem* fresh = static_cast<TStringItem*>(AllocTracked(static_cast<size_t>(n) * sizeof(TStringItem)));
  for (int32_t i = 0; i < FCount; ++i) {
    new (&fresh[i]) TStringItem(std::move(FItems[i]));
    // A moved-from item is still an object and has to be destroyed before its memory is freed.
    FItems[i].~TStringItem();
  }
  FreeTracked(FItems, static_cast<size_t>(FCapacity) * sizeof(TStringItem));
  FItems = fresh;
  FCapacity = n;
}

void TDStringList::Grow() {
  const int32_t c = FCapacity;
  // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: fixed steps at first, then a
  // quarter more each time.
  SetCapacity(c <= 8 ? c + 4 : c <= 64 ? c + 16 : c + c / 4);
}

int32_t TDStringList::Add(std::string_view text) {
  if (FCount == FCapacity) Grow();
  new (&FItems[FCount]) TStringItem{std::string(text), nullptr};
  return FCount++;
}

void TDStringList::Insert(int32_t i, std::string_view text) {
  if (i < 0 || i > FCount) return;
  if (i == FCount) {
    Add(text);
    return;
  }
  // The text may live in an item that is about to move.
  std::string copy(text);
  if (FCount == FCapacity) Grow();
  // The slot past the end is raw memory, so the last item is constructed there; the others are
  // assigned into live slots, from the back so that none is overwritten before it has moved.
  new (&FItems[FCount]) TStringItem(std::move(FItems[FCount - 1]));
  for (int32_t k = FCount - 1; k > i; --k) FItems[k] = std::move(FItems[k - 1]);
  FItems[i].text = std::move(copy);
  FItems[i].object = nullptr;
  ++FCount;
}

void TDStringList::Delete(int32_t i) {
  if (i < 0 || i >= FCount) return;
  // Later items move down one place, and the emptied last slot is destroyed. The capacity stays.
  for (int32_t k = i; k < FCount - 1; ++k) FItems[k] = std::move(FItems[k + 1]);
  FItems[FCount - 1].~TStringItem();
  --FCount;
}

void TDStringList::Exchange(int32_t i, int32_t j) {
  if (i < 0 || i >= FCount || j < 0 || j >= FCount) return;
  std::swap(FItems[i], FItems[j]);
}

void TDStringList::Clear() {
  if (FCount == 0 && FCapacity == 0) return;
  for (int32_t k = 0; k < FCount; ++k) FItems[k].~TStringItem();
  // Must be zero before SetCapacity, which would otherwise raise 0 back to the count and move
  // items already destroyed.
  FCount = 0;
  SetCapacity(0);
}

// ---- Splitting ----

std::unique_ptr<TDStringList> SplitByChars(std::string_view text, std::string_view set) {
  auto list = std::make_unique<TDStringList>();
  size_t start = 0;
  // A missing separator puts the end at text.size(), so start becomes one more and the loop stops.
  // Empty pieces are dropped: "a, b;;c" split at ",;" gives a, b and c.
  while (start <= text.size()) {
    size_t at = text.find_first_of(set, start);
    if (at == std::string_view::npos) at = text.size();
    std::string piece = TrimText(text.substr(start, at - start));
    if (!piece.empty()) list->Add(piece);
    start = at + 1;
  }
  return list;
}

}  // namespace quarn
