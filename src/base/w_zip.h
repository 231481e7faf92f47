#pragma once
// The ZIP container reader behind the PK3, PK4 and ZIP containers of the pak
// file system. Members are found by scanning the local file headers from the
// start of the archive; the central directory is read only for the sizes of
// members whose local header leaves them to a data descriptor. A member is
// always read whole: stored members are copied, deflated ones inflated with
// zlib's raw inflate, and a member counts as read only when it is complete
// and its CRC-32 matches.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

// One member of an archive.
class TZipFileEntryInfo {
 public:
  TZipFileEntryInfo() = default;
  virtual ~TZipFileEntryInfo() = default;

  int32_t UncompressedSize = 0;
  int32_t CompressedSize = 0;
  int32_t DataOffset = 0;  // of the member's bytes in the archive
  bool Compressed = false;  // deflated (method 8); else stored
  uint32_t CRC32 = 0;
};

class TZipFile {
 public:
  // Stores the name and scans the archive.
  explicit TZipFile(const std::string& filename = std::string());
  virtual ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  const std::string& ArchiveName() const { return filename_; }
  // Clear, then open the archive and scan it (nothing for an empty name).
  // Members that cannot be read (encrypted, another method, damaged
  // headers) are left out with a warning naming the archive.
  virtual void Load();
  // Forgets every member and closes the archive.
  virtual void Clear();
  // A different name (exact comparison) is stored and loaded.
  virtual void SetFileName(const std::string& filename);

  int32_t FileCount() const { return members_.Count(); }
  // Member n's name, upper case with "\" separators; empty outside the range.
  std::string GetFileName(int32_t n) const;
  const TZipFileEntryInfo* EntryInfo(int32_t n) const;

  // The whole member n in a new buffer of its size. False outside the range,
  // and with a warning naming the archive when the member cannot be read
  // whole or its CRC-32 does not match.
  virtual bool ReadByIndex(int32_t n, std::unique_ptr<uint8_t[]>& buffer, int32_t& size);
  // The first member of that name (any case, "/" or "\").
  virtual bool ReadByName(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, int32_t& size);

 private:
  struct centralentry_t {
    uint32_t localoffset;
    uint32_t crc;
    uint32_t csize;
    uint32_t usize;
  };
  // The central directory's sizes, read once when a member needs them.
  const centralentry_t* CentralEntry(uint32_t localoffset);
  void ReadCentralDirectory();

  std::string filename_;
  TDStringList members_;  // objects: TZipFileEntryInfo, owned
  std::unique_ptr<TCachedFile> archive_;
  int32_t archivesize_ = 0;
  bool centralread_ = false;
  std::vector<centralentry_t> central_;
  // The compressed bytes of the member being read, kept for the next read.
  std::vector<uint8_t> scratch_;
};

// Inflates raw deflate data (no zlib or gzip header) into the destination
// of destsize bytes in one call. Returns zlib's code: Z_STREAM_END (1) when
// the stream ended, with produced = the bytes written; a negative code for
// damaged data or a zlib failure.
int32_t ZDecompress2(const void* source, int32_t sourcesize, void* dest, int32_t destsize, int32_t& produced);

}  // namespace quarn
