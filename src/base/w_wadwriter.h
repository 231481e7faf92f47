#pragma once
// The WAD writer: builds a PWAD in memory from named lumps and writes it to
// a stream or a new file, in the layout the lump directory reads: the
// 12-byte header, the directory right after it, then the lump data in the
// order the lumps were added, without padding.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/d_morvel.h"

namespace quarn {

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

  // Writes the WAD at the stream's position (the directory positions count
  // from the stream's start, so callers write at position 0) and leaves the
  // stream at the end of the data. A name of more than 8 characters is
  // fatal here.
  void SaveToStream(TDStream& stream);
  // Creates or truncates the file and writes the WAD into it; false when
  // not every byte reached the file.
  bool SaveToFile(const std::string& filename);

  int32_t LumpCount() const { return lumps_.Count(); }

 private:
  // Texts: the upper-cased names; objects: a TDMemoryStream each, nullptr
  // for a marker.
  TDStringList lumps_;
};

}  // namespace quarn
