/*
 * Lists the members of a ZIP archive and hands each one out whole and checked. Load steps from one
 * local header to the next by the sizes it finds and records the members it can read; when a
 * header defers its sizes, CentralEntry looks them up in a table built on first use. ReadByIndex
 * then seeks to the recorded offset, inflates through ZDecompress2 where needed and compares the
 * CRC-32. The steps share one file position in archive_, so a read either seeks first or continues
 * directly from the read before it.
 */
#include "base/w_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/i_system.h"

namespace quarn {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;

// Flag bits of the local header.
constexpr uint32_t kFlagEncrypted = 1;
constexpr uint32_t kFlagDescriptor = 8;

// Built byte by byte, low byte first, so neither the alignment of p nor the machine's byte order
// matters: the bytes 50 4B give 0x4B50.
uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Deflate never expands data by more than about 1032 to 1: a header that
// claims more lies, and its size is not worth allocating.
bool PlausibleSizes(bool compressed, uint32_t csize, uint32_t usize) {
  if (!compressed) return csize == usize;
  // Computed in 64 bits because csize * 1032 passes 32 bits from about 4 MB on. The extra 1024
  // gives small members some slack: 10 compressed bytes may claim up to 11344.
  return static_cast<uint64_t>(usize) <= static_cast<uint64_t>(csize) * 1032 + 1024;
}

}  // namespace

int32_t ZDecompress2(const void* source, int32_t sourcesize, void* dest, int32_t destsize, int32_t& produced) {
  produced = 0;
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  // A negative window size tells zlib to expect raw deflate data without a header; 15 allows the
  // largest window, 32 KB.
  int ret = inflateInit2(&z, -15);
  if (ret != Z_OK) return ret;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  z.avail_in = static_cast<uInt>(sourcesize < 0 ? 0 : sourcesize);
  z.next_out = static_cast<Bytef*>(dest);
  z.avail_out = static_cast<uInt>(destsize < 0 ? 0 : destsize);
  ret = inflate(&z, Z_SYNC_FLUSH);
  if (ret == Z_OK && z.avail_out == 0) {
    // The output is full: the stream may still have to show its end, which
    // produces nothing more when the member has the size it claimed.
    uint8_t spare = 0;
    z.next_out = &spare;
    z.avail_out = 1;
    ret = inflate(&z, Z_SYNC_FLUSH);
    // A byte in the spare means that the stream holds more than destsize bytes, so the result is
    // an error whatever inflate returned.
    if (z.avail_out == 0) ret = Z_DATA_ERROR;
  }
  produced = static_cast<int32_t>(z.total_out);
  inflateEnd(&z);
  return ret;
}

// Inside a constructor the call reaches this class's own Load even if a derived class overrides
// it; the same holds for Clear in the destructor.
TZipFile::TZipFile(const std::string& filename) : filename_(filename) { Load(); }

TZipFile::~TZipFile() { Clear(); }

// The list holds the entries as plain pointers, so they are deleted before it is emptied. The file
// name stays, which lets Load begin with this call and then open that name.
void TZipFile::Clear() {
  for (int32_t i = 0; i < members_.Count(); ++i) delete static_cast<TZipFileEntryInfo*>(members_.GetObject(i));
  members_.Clear();
  archive_.reset();
  archivesize_ = 0;
  centralread_ = false;
  central_.clear();
  scratch_.clear();
  scratch_.shrink_to_fit();
}

void TZipFile::SetFileName(const std::string& filename) {
  if (filename == filename_) return;
  filename_ = filename;
  Load();
}

std::string TZipFile::GetFileName(int32_t n) const { return members_.Get(n); }

const TZipFileEntryInfo* TZipFile::EntryInfo(int32_t n) const {
  return static_cast<const TZipFileEntryInfo*>(members_.GetObject(n));
}

void TZipFile::ReadCentralDirectory() {
  // Set before anything can fail, so that an archive without an end record is searched only once;
  // later lookups then find an empty table.
  centralread_ = true;
  // The end record is in the last 22 bytes plus a comment of up to 65535.
  const int32_t tail = IntMin(archivesize_, 22 + 65535);
  if (tail < 22) return;
  std::vector<uint8_t> buf(static_cast<size_t>(tail));
  archive_->Seek(archivesize_ - tail, sFromBeginning);
  if (archive_->Read(buf.data(), tail) != tail) return;
  // Starts at the last place where a 22-byte record fits and goes backwards, so the match nearest
  // to the end of the file wins.
  int32_t at = tail - 22;
  while (at >= 0 && Get32(buf.data() + at) != kEndSignature) --at;
  if (at < 0) return;
  const uint32_t count = Get16(buf.data() + at + 10);
  const uint32_t cdsize = Get32(buf.data() + at + 12);
  const uint32_t cdoffset = Get32(buf.data() + at + 16);
  // Added in 64 bits so that two large fields cannot wrap round and pass. The test also limits
  // cdsize to the archive's size before a buffer of that size is made.
  if (static_cast<uint64_t>(cdoffset) + cdsize > static_cast<uint64_t>(archivesize_)) return;
  std::vector<uint8_t> cd(cdsize);
  archive_->Seek(static_cast<int32_t>(cdoffset), sFromBeginning);
  if (cdsize > 0 && archive_->Read(cd.data(), static_cast<int32_t>(cdsize)) != static_cast<int32_t>(cdsize)) return;
  size_t p = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 46 > cd.size() || Get32(cd.data() + p) != kCentralSignature) break;
    const uint8_t* e = cd.data() + p;
    central_.push_back({Get32(e + 42), Get32(e + 16), Get32(e + 20), Get32(e + 24)});
    // An entry has 46 fixed bytes, then the name, extra field and comment. With a 9-byte name and
    // neither of the others, the next entry starts 55 bytes on.
    p += 46 + static_cast<size_t>(Get16(e + 28)) + Get16(e + 30) + Get16(e + 32);
  }
  // CentralEntry uses a binary search, which needs the entries in the order of their local header
  // offsets.
  std::sort(central_.begin(), central_.end(),
            [](const centralentry_t& a, const centralentry_t& b) { return a.localoffset < b.localoffset; });
}

// Matches only an entry with exactly this offset. The pointer leads into central_ and is good
// until Clear empties it.
const TZipFile::centralentry_t* TZipFile::CentralEntry(uint32_t localoffset) {
  if (!centralread_) ReadCentralDirectory();
  auto it = std::lower_bound(central_.begin(), central_.end(), localoffset,
                             [](const centralentry_t& e, uint32_t off) { return e.localoffset < off; });
  return it != central_.end() && it->localoffset == localoffset ? &*it : nullptr;
}

void TZipFile::Load() {
  Clear();
  if (filename_.empty()) return;
  archive_ = std::make_unique<TCachedFile>(filename_, 256, fOpenRead);
  if (!archive_->IsOpen()) {
    archive_.reset();
    return;
  }
  archivesize_ = archive_->Size();
  int64_t pos = 0;
  uint8_t header[30];
  while (pos + 4 <= archivesize_) {
    archive_->Seek(static_cast<int32_t>(pos), sFromBeginning);
    const int32_t got = archive_->Read(header, 30);
    // Any other signature ends the scan without a warning, since the central directory normally
    // follows the last member.
    if (got < 4 || Get32(header) != kLocalSignature) break;
    if (got < 30) {
      I_WarningFmt("TZipFile::Load(): %s is cut short in the header of member %d\r\n", filename_, FileCount());
      break;
    }
    const uint32_t flags = Get16(header + 6);
    const uint32_t method = Get16(header + 8);
    uint32_t crc = Get32(header + 14);
    uint32_t csize = Get32(header + 18);
    uint32_t usize = Get32(header + 22);
    const uint32_t namelength = Get16(header + 26);
    const uint32_t extralength = Get16(header + 28);
    if (namelength == 0) {
      // No name, no member: the next header follows at once.
      pos += 30;
      continue;
    }
    // The header read has left the file position at the name, which is why the name is read below
    // without a seek. For a header at 0 with a 9-byte name and no extra field the data starts at
    // 39.
    const int64_t dataoffset = pos + 30 + namelength + extralength;
    std::string name(namelength, '\0');
    if (dataoffset > archivesize_ || archive_->Read(name.data(), static_cast<int32_t>(namelength)) !=
                                         static_cast<int32_t>(namelength)) {
      I_WarningFmt("TZipFile::Load(): %s is cut short in the header of member %d\r\n", filename_, FileCount());
      break;
    }
    UpperCaseAsciiInPlace(name);
    for (char& c : name)
      if (c == '/') c = '\\';

    if ((flags & kFlagDescriptor) != 0) {
      // The local header may leave the sizes to the descriptor after the data.
      const centralentry_t* e = CentralEntry(static_cast<uint32_t>(pos));
      if (e != nullptr) {
        crc = e->crc;
        csize = e->csize;
        usize = e->usize;
      } else if (csize == 0) {
        I_WarningFmt("TZipFile::Load(): %s: the sizes of member %s are not in the central directory\r\n",
                     filename_, name);
        break;
      }
    }
    // Without a true size the next header cannot be located, so the whole scan stops here.
    // 0xFFFFFFFF is the ZIP64 mark for a size that is stored elsewhere.
    if (csize == 0xFFFFFFFF || usize == 0xFFFFFFFF || dataoffset + csize > archivesize_) {
      I_WarningFmt("TZipFile::Load(): %s: member %s reaches past the end of the archive\r\n", filename_, name);
      break;
    }
    int64_t next = dataoffset + csize;
    if ((flags & kFlagDescriptor) != 0) {
      uint8_t sig[4] = {0, 0, 0, 0};
      archive_->Seek(static_cast<int32_t>(next), sFromBeginning);
      const bool signature = archive_->Read(sig, 4) == 4 && Get32(sig) == kDescriptorSignature;
      // The descriptor is a CRC and two sizes, 12 bytes; the 4-byte signature before them is
      // optional.
      next += signature ? 16 : 12;
    }

    // The next header's position is known by now, so a member refused below is left out and the
    // scan still goes on behind it.
    if ((flags & kFlagEncrypted) != 0) {
      I_WarningFmt("TZipFile::Load(): %s: member %s is encrypted, skipped\r\n", filename_, name);
    } else if (method != 0 && method != 8) {
      I_WarningFmt("TZipFile::Load(): %s: member %s uses compression method %d, skipped\r\n", filename_, name,
                   static_cast<int32_t>(method));
    } else if (!PlausibleSizes(method != 0, csize, usize) || usize > 0x7FFFFFFF) {
      I_WarningFmt("TZipFile::Load(): %s: member %s has damaged sizes, skipped\r\n", filename_, name);
    } else {
      auto* info = new TZipFileEntryInfo();
      info->UncompressedSize = static_cast<int32_t>(usize);
      info->CompressedSize = static_cast<int32_t>(csize);
      info->DataOffset = static_cast<int32_t>(dataoffset);
      info->Compressed = method != 0;
      info->CRC32 = crc;
      members_.AddObject(name, info);
    }
    pos = next;
  }
}

bool TZipFile::ReadByIndex(int32_t n, std::unique_ptr<uint8_t[]>& buffer, int32_t& size) {
  const TZipFileEntryInfo* info = EntryInfo(n);
  if (info == nullptr || archive_ == nullptr) return false;
  const int32_t usize = info->UncompressedSize;
  const int32_t csize = info->CompressedSize;
  std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(usize > 0 ? usize : 1)]);
  bool complete;
  archive_->Seek(info->DataOffset, sFromBeginning);
  if (!info->Compressed) {
    complete = archive_->Read(out.get(), usize) == usize;
  } else {
    // Grows only, so its size may exceed csize; the read and the inflate below are therefore given
    // csize.
    if (scratch_.size() < static_cast<size_t>(csize)) scratch_.resize(static_cast<size_t>(csize));
    int32_t produced = 0;
    // A deflated member must both reach the end of its stream and fill the claimed size exactly;
    // either one alone would let a short or mismatched member through.
    complete = archive_->Read(scratch_.data(), csize) == csize &&
               ZDecompress2(scratch_.data(), csize, out.get(), usize, produced) == Z_STREAM_END && produced == usize;
  }
  if (complete) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, out.get(), static_cast<uInt>(usize)));
    complete = crc == info->CRC32;
  }
  if (!complete) {
    I_WarningFmt("TZipFile::ReadByIndex(): %s: member %s is damaged\r\n", filename_, members_.Get(n));
    return false;
  }
  // The caller's buffer and size are changed only here, so a failed read leaves both as they were.
  buffer = std::move(out);
  size = usize;
  return true;
}

bool TZipFile::ReadByName(std::string_view name, std::unique_ptr<uint8_t[]>& buffer, int32_t& size) {
  // The key gets the same upper case and backslashes that Load gave the stored names; without this
  // "maps/a.wad" would not match "MAPS\A.WAD".
  std::string key = UpperCaseAscii(name);
  for (char& c : key)
    if (c == '/') c = '\\';
  const int32_t n = members_.IndexOf(key);
  return n >= 0 && ReadByIndex(n, buffer, size);
}

}  // namespace quarn
