// Counted 8-bit and 16-bit strings of the machine, and the Windows-1252 code
// page between them.
#include <new>

#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F; the five undefined bytes map
// to the control code of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// An empty string has no block at all, so a null result means length 0, not failure. The requested
// capacity is raised to the length and then cut to the maximum, and the earlier length check keeps
// that cut from going below the length.
TPSStrBlock* NewBlock(size_t length, size_t charSize, size_t capacity = 0) {
  if (length == 0) return nullptr;
  if (length > static_cast<size_t>(kPSMaxStringLength)) throw EPSNativeError(kPSOutOfMemoryText);
  if (capacity < length) capacity = length;
  if (capacity > static_cast<size_t>(kPSMaxStringLength)) capacity = kPSMaxStringLength;
  // One character beyond the capacity is reserved for the terminating zero.
  size_t bytes = sizeof(TPSStrBlock) + (capacity + 1) * charSize;
  auto* b = static_cast<TPSStrBlock*>(::operator new(bytes));
  b->RefCount = 1;
  b->Length = static_cast<int32_t>(length);
  b->Capacity = static_cast<int32_t>(capacity);
  return b;
}

}  // namespace

TPSStrBlock* PSAnsiNew(std::string_view text) {
  TPSStrBlock* b = NewBlock(text.size(), 1);
  if (!b) return nullptr;
  char* chars = reinterpret_cast<char*>(b + 1);
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = 0;
  return b;
}

TPSStrBlock* PSWideNew(std::u16string_view text) {
  TPSStrBlock* b = NewBlock(text.size(), 2);
  if (!b) return nullptr;
  char16_t* chars = reinterpret_cast<char16_t*>(b + 1);
  std::memcpy(chars, text.data(), text.size() * 2);
  chars[text.size()] = 0;
  return b;
}

// Gives up one reference; null, the empty string, is accepted.
void PSStrRelease(TPSStrBlock* b) {
  if (b && --b->RefCount == 0) ::operator delete(b);
}

void PSSlotSetAnsi(void* slot, std::string_view text) {
  // The new block is built before the old one is released, so text may view the slot's own string,
  // and a throw leaves the slot unchanged.
  TPSStrBlock* fresh = PSAnsiNew(text);
  PSStrRelease(PSSlotStr(slot));
  PSStore(slot, fresh);
}

void PSSlotSetWide(void* slot, std::u16string_view text) {
  TPSStrBlock* fresh = PSWideNew(text);
  PSStrRelease(PSSlotStr(slot));
  PSStore(slot, fresh);
}

void PSSlotAssignStr(void* dst, const void* src) {
  TPSStrBlock* s = PSSlotStr(src);
  PSStrAddRef(s);  // before the release: dst and src may be one slot
  PSStrRelease(PSSlotStr(dst));
  PSStore(dst, s);
}

void PSSlotAppendAnsi(void* slot, std::string_view text) {
  if (text.empty()) return;
  TPSStrBlock* b = PSSlotStr(slot);
  const size_t length = b ? static_cast<size_t>(b->Length) : 0;
  const size_t total = length + text.size();
  // Writing in place needs a sole owner, since other slots sharing the block would see the change.
  // With length 10 and 6 more characters, a new block gets total 16 and capacity 24, so a
  // following append of up to 8 lands here.
  if (b && b->RefCount == 1 && total <= static_cast<size_t>(b->Capacity)) {
    char* chars = reinterpret_cast<char*>(b + 1);
    std::memmove(chars + length, text.data(), text.size());
    chars[total] = 0;
    b->Length = static_cast<int32_t>(total);
    return;
  }
  // Room for half as much again, so that a string built by appends is copied a
  // logarithmic number of times.
  TPSStrBlock* fresh = NewBlock(total, 1, length ? total + total / 2 : total);
  char* chars = reinterpret_cast<char*>(fresh + 1);
  if (length) std::memcpy(chars, PSAnsiChars(b), length);
  std::memcpy(chars + length, text.data(), text.size());
  chars[total] = 0;
  // Released only after both copies, because text may point into the old block. If others share
  // it, this drops just the slot's own reference.
  PSStrRelease(b);
  PSStore(slot, fresh);
}

void PSSlotClearStr(void* slot) {
  PSStrRelease(PSSlotStr(slot));
  PSStore<TPSStrBlock*>(slot, nullptr);
}

std::u16string PSAnsiToWide(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    // Only 0x80..0x9F needs the table: byte 0x80 becomes 0x20AC, while 0xE9 keeps its number.
    out[i] = (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : static_cast<char16_t>(c);
  }
  return out;
}

std::string PSWideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // These code units have the same number in the code page, including the five bytes that the
    // table maps to themselves.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || c == 0x81 || c == 0x8D || c == 0x8F ||
        c == 0x90 || c == 0x9D) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      ++i;  // one character outside the code page
      out.push_back('?');
      continue;
    }
    // Whatever the table lacks becomes '?', a lone surrogate included. 0x20AC is found at k = 0
    // and gives byte 0x80. A surrogate pair has already been reduced to one '?', so the result can
    // be shorter than the input.
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace quarn
