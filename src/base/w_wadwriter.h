#pragma once
// The WAD writer: builds a PWAD in memory from named lumps and writes it to
// a stream or a new file, in the layout the lump directory reads: the
// 12-byte header, the directory right after it, then the lump data in the
// order the lumps were added, without padding. A lump may also be made on
// demand: its size is known, its bytes are written only when asked for.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/d_morvel.h"

namespace quarn {

// Writes bytes offset .. offset + count - 1 of a generated lump into out
// (a whole lump is offset 0 and its size; a read of one byte asks for one).
using TLumpGenerator = std::function<void(uint8_t* out, int32_t offset, int32_t count)>;

class TWadWriter {
 public:
  TWadWriter() = default;
  virtual ~TWadWriter();
  TWadWriter(const TWadWriter&) = delete;
  TWadWriter& operator=(const TWadWriter&) = delete;

  // Frees every lump and empties the list.
  virtual void Clear();

  // A lump holding a copy of size bytes of the buffer. Names are upper-cased
  // here and checked for their length only when saved.
  void AddData(std::string_view name, const void* buffer, int32_t size);
  // A lump holding the characters of the text (no terminator).
  void AddString(std::string_view name, std::string_view text);
  // A lump without data: a map name or a start or end marker.
  void AddSeparator(std::string_view name);
  // A lump of size bytes that the generator makes when they are needed
  // (large lumps made from small data, such as the rendered map flats).
  void AddGenerated(std::string_view name, int32_t size, TLumpGenerator fill);

  // Writes the WAD at the stream's position (the directory positions count
  // from the stream's start, so callers write at position 0) and leaves the
  // stream at the end of the data. A name of more than 8 characters is
  // fatal here.
  void SaveToStream(TDStream& stream);
  // Creates or truncates the file and writes the WAD into it; false when
  // not every byte reached the file.
  bool SaveToFile(const std::string& filename);
  // The WAD as SaveToStream would write it, as a read-only stream that holds
  // the stored lumps (those of 4 KB and more deflated where that saves an
  // eighth, inflated when read) and makes a generated lump each time it is
  // read, so
  // that its bytes live only where the reader puts them: a read of part of
  // a generated lump makes only that part. The writer is left empty; a name
  // of more than 8 characters is fatal here.
  std::unique_ptr<TDStream> TakeImage();

  int32_t LumpCount() const { return lumps_.Count(); }

 private:
  struct generatedlump_t {
    int32_t size;
    TLumpGenerator fill;
  };
  // The lump's size, stored or generated.
  int32_t LumpSize(int32_t index) const;

  // Texts: the upper-cased names; objects: a TDMemoryStream each, nullptr
  // for a marker or a generated lump.
  TDStringList lumps_;
  std::unordered_map<int32_t, generatedlump_t> generated_;  // by lump index
};

// True when stream is an image of TakeImage and the byte at position lies in
// a generated lump: reading parts of it costs only those parts, no disk.
bool W_IsGeneratedInImage(const TDStream* stream, int32_t position);
// The bytes an image of TakeImage holds for its header, directory and stored
// lumps (deflated ones as deflated); -1 for any other stream.
int64_t W_ImageHeldBytes(const TDStream* stream);

}  // namespace quarn
