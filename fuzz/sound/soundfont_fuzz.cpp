// Any bytes as a soundfont: reduced for a song that plays every melodic
// program, a bank variation and the drum kit, never reading outside the
// bytes; a font that reduces reduces again to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "sound/i_soundfont.h"

namespace {

// Turns the input into a readable font source, asks the reducer for one fixed set of programs and
// keys, and lays the result out as a file image. That image then goes through the same source and
// requests again, so both passes must agree byte for byte. A refusal is a valid end only when it
// comes with an error text.
void Quiet(const std::string&) {}

quarn::sfsource_t Source(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  quarn::sfsource_t source;
  source.name = "fuzz.sf2";
  source.size = static_cast<int64_t>(bytes->size());
  // The lambda holds its own share of the bytes, so they live as long as the source. Testing
  // offset > size first keeps size - offset from going negative.
  source.read = [bytes](int64_t offset, int64_t length, uint8_t* out) {
    const auto size = static_cast<int64_t>(bytes->size());
    if (offset < 0 || length < 0 || offset > size || length > size - offset) return false;
    if (length > 0) std::memcpy(out, bytes->data() + offset, static_cast<size_t>(length));
    return true;
  };
  return source;
}

// Program p asks for keys p to p + 23, cut at 127: program 120 gets only 120 to 127.
quarn::sfneeds_t Needs() {
  quarn::sfneeds_t needs;
  for (int32_t program = 0; program < 128; ++program) {
    quarn::sfrequest_t r{0, program, false, {}};
    for (int32_t k = program; k < program + 24 && k < 128; ++k) r.keys.set(static_cast<size_t>(k));
    needs.push_back(r);
  }
  quarn::sfrequest_t strings{8, 48, false, {}};
  strings.keys.set(60);
  needs.push_back(strings);
  quarn::sfrequest_t kit{128, 0, true, {}};
  for (int32_t k : {35, 36, 38, 42, 46, 49}) kit.keys.set(static_cast<size_t>(k));
  needs.push_back(kit);
  return needs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarn::OutputHook = Quiet;
  if (size > (1 << 20)) return 0;
  static const quarn::sfneeds_t needs = Needs();
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  std::string error;
  const auto font = quarn::I_ReduceSoundFont(Source(bytes), needs, error);
  if (font == nullptr) {
    if (error.empty()) std::abort();
    return 0;
  }
  auto reduced = std::make_shared<const std::vector<uint8_t>>(quarn::I_FontImageBytes(*font, Source(bytes)));
  // The size test comes first because bytes 4 to 7 are read next; that little-endian length plus 8
  // must equal the image size.
  if (reduced->size() < 12 || reduced->size() != 8 + (static_cast<size_t>((*reduced)[4]) | ((*reduced)[5] << 8) |
                                                       ((*reduced)[6] << 16) | (static_cast<size_t>((*reduced)[7]) << 24)))
    std::abort();
  const auto twice = quarn::I_ReduceSoundFont(Source(reduced), needs, error);
  if (twice == nullptr || quarn::I_FontImageBytes(*twice, Source(reduced)) != *reduced) std::abort();
  return 0;
}
