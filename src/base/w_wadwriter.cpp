#include "base/w_wadwriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/i_system.h"
#include "base/w_wad.h"

namespace quarn {

namespace {

void PutInt32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// A piece of a WAD image: bytes held in the image's memory, plain or
// deflated, or a generated lump made when read.
struct imagepiece_t {
  int32_t start;     // position in the WAD
  int32_t size;
  int32_t memory;    // offset in the held bytes; -1 for a generated lump
  TLumpGenerator fill;
  int32_t packed = 0;  // > 0: the held bytes at memory are this many deflated ones
};

// Stored lumps of at least this many bytes are held deflated when that
// saves an eighth or more; smaller ones stay plain, one run of bytes.
constexpr int32_t PACKMIN = 4096;

// The deflated bytes of a lump (zlib's fastest level: the image is made at
// every start), or nothing when they would not save an eighth.
std::vector<uint8_t> Deflated(const uint8_t* bytes, int32_t size) {
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, bytes, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK ||
      length > static_cast<uLongf>(size) - static_cast<uLongf>(size) / 8)
    return {};
  out.resize(length);
  return out;
}

// The WAD of a writer with its generated lumps made on every read. Reads of
// a whole generated lump go straight into the reader's buffer.
class TWadImageStream : public TDStream {
 public:
  TWadImageStream(std::vector<uint8_t> held, std::vector<imagepiece_t> pieces, int32_t size)
      : held_(std::move(held)), pieces_(std::move(pieces)), size_(size) {}

  int32_t Read(void* buffer, int32_t count) override {
    if (count <= 0 || position_ >= size_) return 0;
    const int32_t n = std::min(count, size_ - position_);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The last piece that starts at or before the position.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), position_,
                                  [](int32_t p, const imagepiece_t& q) { return p < q.start; });
    --piece;
    while (done < n) {
      const int32_t at = position_ + done;
      while (at >= piece->start + piece->size) ++piece;
      const int32_t offset = at - piece->start;
      const int32_t part = std::min(n - done, piece->size - offset);
      if (piece->packed > 0) {
        const uint8_t* bytes = Inflated(*piece);
        std::memcpy(out + done, bytes + offset, static_cast<size_t>(part));
      } else if (piece->memory >= 0) {
        std::memcpy(out + done, held_.data() + piece->memory + offset, static_cast<size_t>(part));
      } else {
        piece->fill(out + done, offset, part);
      }
      done += part;
    }
    position_ += n;
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int32_t Seek(int32_t offset, uint16_t origin) override {
    int64_t target = 0;
    if (origin == sFromBeginning)
      target = offset;
    else if (origin == sFromCurrent)
      target = static_cast<int64_t>(position_) + offset;
    else if (origin == sFromEnd)
      target = static_cast<int64_t>(size_) - offset;
    position_ = static_cast<int32_t>(std::clamp<int64_t>(target, 0, 2147483647));
    return position_;
  }
  int32_t Size() override { return size_; }
  int32_t Position() override { return position_; }

  int64_t HeldBytes() const { return static_cast<int64_t>(held_.size()); }

  bool Generated(int32_t position) const {
    if (position < 0 || position >= size_) return false;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                  [](int32_t p, const imagepiece_t& q) { return p < q.start; });
    if (piece == pieces_.begin()) return false;
    --piece;
    return piece->memory < 0 && position < piece->start + piece->size;
  }

 private:
  // The bytes of a deflated lump. The last one inflated is kept, so that
  // reads of its parts one after another (a byte at a time, say) inflate
  // it once.
  const uint8_t* Inflated(const imagepiece_t& piece) {
    if (&piece == inflatedpiece_) return inflated_.data();
    inflated_.resize(static_cast<size_t>(piece.size));
    uLongf length = static_cast<uLongf>(piece.size);
    if (uncompress(inflated_.data(), &length, held_.data() + piece.memory, static_cast<uLong>(piece.packed)) != Z_OK ||
        length != static_cast<uLongf>(piece.size))
      I_Error("TWadImageStream.Read(): a held lump of %d bytes does not inflate", piece.size);
    inflatedpiece_ = &piece;
    return inflated_.data();
  }

  std::vector<uint8_t> held_;
  std::vector<imagepiece_t> pieces_;
  int32_t size_;
  int32_t position_ = 0;
  const imagepiece_t* inflatedpiece_ = nullptr;
  std::vector<uint8_t> inflated_;
};

}  // namespace

TWadWriter::~TWadWriter() { Clear(); }

void TWadWriter::Clear() {
  for (int32_t i = 0; i < lumps_.Count(); ++i) delete static_cast<TDMemoryStream*>(lumps_.GetObject(i));
  lumps_.Clear();
  generated_.clear();
}

int32_t TWadWriter::LumpSize(int32_t index) const {
  if (const auto g = generated_.find(index); g != generated_.end()) return g->second.size;
  auto* data = static_cast<TDMemoryStream*>(lumps_.GetObject(index));
  return data != nullptr ? data->Size() : 0;
}

void TWadWriter::AddGenerated(std::string_view name, int32_t size, TLumpGenerator fill) {
  const int32_t index = lumps_.AddObject(UpperCaseAscii(name), nullptr);
  generated_[index] = generatedlump_t{std::max(size, 0), std::move(fill)};
}

void TWadWriter::AddData(std::string_view name, const void* buffer, int32_t size) {
  auto* data = new TDMemoryStream();
  if (size > 0 && buffer != nullptr) data->Write(buffer, size);
  lumps_.AddObject(UpperCaseAscii(name), data);
}

void TWadWriter::AddString(std::string_view name, std::string_view text) {
  AddData(name, text.data(), static_cast<int32_t>(text.size()));
}

void TWadWriter::AddSeparator(std::string_view name) { lumps_.AddObject(UpperCaseAscii(name), nullptr); }

void TWadWriter::SaveToStream(TDStream& stream) {
  const int32_t count = lumps_.Count();
  const int32_t start = stream.Position();
  uint8_t header[12] = {'P', 'W', 'A', 'D'};
  PutInt32(header + 4, count);
  PutInt32(header + 8, start + 12);
  stream.Write(header, 12);

  // The directory is written twice: a placeholder now, the real one once
  // every lump's position is known.
  std::vector<uint8_t> directory(static_cast<size_t>(count) * 16);
  if (count > 0) stream.Write(directory.data(), static_cast<int32_t>(directory.size()));
  for (int32_t i = 0; i < count; ++i) {
    auto* data = static_cast<TDMemoryStream*>(lumps_.GetObject(i));
    uint8_t* entry = directory.data() + static_cast<size_t>(i) * 16;
    const int32_t size = LumpSize(i);
    PutInt32(entry, stream.Position());
    PutInt32(entry + 4, size);
    if (data != nullptr && size > 0) {
      stream.Write(data->Memory(), size);
    } else if (size > 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      generated_[i].fill(bytes.data(), 0, size);
      stream.Write(bytes.data(), size);
    }
    const lumpname8_t name = stringtochar8(lumps_.Get(i));
    for (int32_t k = 0; k < 8; ++k) entry[8 + k] = static_cast<uint8_t>(name.c[k]);
  }
  const int32_t end = stream.Position();
  stream.Seek(start + 12, sFromBeginning);
  if (count > 0) stream.Write(directory.data(), static_cast<int32_t>(directory.size()));
  stream.Seek(end, sFromBeginning);
}

std::unique_ptr<TDStream> TWadWriter::TakeImage() {
  const int32_t count = lumps_.Count();
  int64_t heldsize = 12 + static_cast<int64_t>(count) * 16;
  int64_t total = heldsize;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t size = LumpSize(i);
    total += size;
    if (!generated_.contains(i)) heldsize += size;
  }
  if (total > 2147483647) I_Error("TWadWriter.TakeImage(): the WAD would be %d bytes\r\n", total);
  // Sized for every stored lump plain; the deflated ones take less, and the
  // rest is let go at the end.
  std::vector<uint8_t> held(static_cast<size_t>(heldsize));
  std::vector<imagepiece_t> pieces;
  uint8_t* header = held.data();
  std::memcpy(header, "PWAD", 4);
  PutInt32(header + 4, count);
  PutInt32(header + 8, 12);
  pieces.push_back({0, 12 + count * 16, 0, nullptr});
  int32_t position = 12 + count * 16;
  int32_t memory = position;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t size = LumpSize(i);
    uint8_t* entry = held.data() + 12 + static_cast<size_t>(i) * 16;
    PutInt32(entry, position);
    PutInt32(entry + 4, size);
    const lumpname8_t name = stringtochar8(lumps_.Get(i));
    for (int32_t k = 0; k < 8; ++k) entry[8 + k] = static_cast<uint8_t>(name.c[k]);
    if (const auto g = generated_.find(i); g != generated_.end()) {
      if (size > 0) pieces.push_back({position, size, -1, std::move(g->second.fill)});
    } else if (size > 0) {
      auto* data = static_cast<TDMemoryStream*>(lumps_.GetObject(i));
      const auto* bytes = static_cast<const uint8_t*>(data->Memory());
      const std::vector<uint8_t> packed = size >= PACKMIN ? Deflated(bytes, size) : std::vector<uint8_t>();
      if (!packed.empty()) {
        std::memcpy(held.data() + memory, packed.data(), packed.size());
        pieces.push_back({position, size, memory, nullptr, static_cast<int32_t>(packed.size())});
        memory += static_cast<int32_t>(packed.size());
      } else {
        std::memcpy(held.data() + memory, bytes, static_cast<size_t>(size));
        // Plain held bytes that follow plain held bytes extend the last piece.
        imagepiece_t& last = pieces.back();
        if (last.memory >= 0 && last.packed == 0 && last.start + last.size == position)
          last.size += size;
        else
          pieces.push_back({position, size, memory, nullptr});
        memory += size;
      }
    }
    // Each lump leaves the writer as soon as the image holds it.
    delete static_cast<TDMemoryStream*>(lumps_.GetObject(i));
    lumps_.PutObject(i, nullptr);
    position += size;
  }
  lumps_.Clear();
  generated_.clear();
  held.resize(static_cast<size_t>(memory));
  held.shrink_to_fit();
  return std::make_unique<TWadImageStream>(std::move(held), std::move(pieces), position);
}

bool TWadWriter::SaveToFile(const std::string& filename) {
  // Built in memory first, so that a fatal name leaves no half file behind.
  TDMemoryStream image;
  SaveToStream(image);
  TFile file(filename, fCreate);
  if (!file.IsOpen()) return false;
  return file.Write(image.Memory(), image.Size()) == image.Size();
}

bool W_IsGeneratedInImage(const TDStream* stream, int32_t position) {
  const auto* image = dynamic_cast<const TWadImageStream*>(stream);
  return image != nullptr && image->Generated(position);
}

int64_t W_ImageHeldBytes(const TDStream* stream) {
  const auto* image = dynamic_cast<const TWadImageStream*>(stream);
  return image != nullptr ? image->HeldBytes() : -1;
}

}  // namespace quarn
