/*
 * Keeps one directory of named byte ranges gathered from PACK, WAD2/WAD3, WAD and zip containers,
 * and opens them by name for reading, a disk file of that name coming first. Entries are numbered
 * in the order they are added, and each hash bucket chains from the newest to the oldest, so later
 * containers override earlier ones. Requests made before the manager exists wait in two queues:
 * PAK_InitFileSystem empties the one for single entries, PAK_AddPendingFiles the one for
 * containers and folders. An open handle is a plain disk file, a window of a container or a zip
 * member unpacked in memory, and the PAK_ handle functions hide the difference from TPakStream.
 */
#include "base/w_pak.h"

#include <cstring>

#include "base/i_system.h"
#include "base/t_picchecks.h"
#include "base/w_wad.h"
#include "base/w_zip.h"

namespace quarn {

// Null until PAK_InitFileSystem and again after PAK_ShutDown; the stream's name rules then find
// disk files only.
TPakManager* pakmanager = nullptr;

namespace {

// The bytes "PK", 3, 4 read as a little-endian number, which start a zip's first local file
// header.
constexpr uint32_t kZipSignature = 0x04034B50;
constexpr int32_t kContainerCache = 65536;

// An entry registered before the manager exists. Both names are kept as given; they are
// upper-cased when the entry is added.
struct pendingentry_t {
  int32_t position;
  int32_t size;
  std::string entryname;
  std::string containername;
};

// Both queues are created on first use and owned here. This one mixes files and folders, which are
// told apart only when it is emptied.
TDStringList* pendingpaks = nullptr;
std::vector<pendingentry_t>* pendingentries = nullptr;

// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more gives a
// negative result, which InsideFile later refuses as a position or size.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The characters of a fixed-size name field up to its first NUL, upper case.
std::string FieldName(const uint8_t* field, size_t length) {
  // The field need not hold a NUL: an eight-letter lump name fills all 8 bytes, so the length has
  // to bound the scan.
  size_t n = 0;
  while (n < length && field[n] != 0) ++n;
  return UpperCaseAscii(std::string_view(reinterpret_cast<const char*>(field), n));
}

std::string AfterLastBackslash(std::string_view path) {
  const size_t at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The name's file-name part in the form entries keep it.
std::string FileNameKey(std::string_view name) { return UpperCaseAscii(LastPathComponent(name)); }

// The 64-bit parameters keep the sum of two large 32-bit values from wrapping. An empty range
// right at the end of the file counts as inside.
bool InsideFile(int64_t position, int64_t size, int64_t filesize) {
  return position >= 0 && size >= 0 && position + size <= filesize;
}

// The file is opened into a local first, so a failure leaves the caller's handle as it was. Entry
// -1 marks a plain disk file, which PAK_ReadEntry reads without a window.
bool OpenDiskFile(const std::string& path, pakhandle_t& handle) {
  if (path.empty()) return false;
  TSysFile file;
  if (!file.Open(path, SYS_OPEN_READ)) return false;
  PAK_CloseEntry(handle);
  handle.entry = -1;
  handle.file = std::move(file);
  handle.start = 0;
  handle.size = 0;
  return true;
}

// The newest entry of the name's bucket that the test takes; -1 when none.
template <class F>
int32_t NewestEntry(const TPakManager* m, const std::string& filename, F test) {
  if (m == nullptr) return -1;
  const int32_t hash = PAK_NameHash(filename);
  int32_t found = -1;
  m->ForEachInBucket(hash, [&](int32_t e) {
    const pakentry_t& entry = m->Entry(e);
    // Different hashes can share a bucket and different names can share a hash, so both are
    // compared, the cheap number first.
    if (entry.hash == hash && entry.filename == filename && test(entry)) {
      found = e;
      // Returning false stops the walk; as the chain runs from newest to oldest, the first match
      // is the newest.
      return false;
    }
    return true;
  });
  return found;
}

// The open rules, usable before the manager exists (disk files only then).
bool DoOpenByFullName(const TPakManager* m, const std::string& path, pakhandle_t& handle) {
  if (OpenDiskFile(path, handle)) return true;
  // Entries keep normalised names, so the path is compared in that form.
  const std::string key = NormalizeBackslashes(UpperCaseAscii(path));
  // The bucket is found by the file name alone, since that is what AddEntry hashes; the test then
  // demands the whole path. "GFX\A.PNG" is looked up under "A.PNG".
  const int32_t e = NewestEntry(m, AfterLastBackslash(key), [&](const pakentry_t& x) { return x.fullname == key; });
  return e >= 0 && m->OpenByIndex(e, handle);
}

bool DoOpenByFileName(const TPakManager* m, const std::string& name, pakhandle_t& handle) {
  if (OpenDiskFile(name, handle)) return true;
  const int32_t e = NewestEntry(m, FileNameKey(name), [](const pakentry_t&) { return true; });
  return e >= 0 && m->OpenByIndex(e, handle);
}

bool DoOpenByRelativePath(const TPakManager* m, const std::string& path, pakhandle_t& handle) {
  std::string p = NormalizeBackslashes(path);
  // One leading backslash is dropped, so "\GFX\A.PNG" is looked for on disk as "GFX\A.PNG",
  // relative to the current folder.
  if (!p.empty() && p[0] == '\\') p.erase(0, 1);
  p = TrimText(p);
  // A name without a folder part is refused here, so the last resort in the TPakStream constructor
  // adds nothing for plain names.
  if (p.empty() || p.find('\\') == std::string::npos) return false;
  if (OpenDiskFile(p, handle)) return true;
  // The folder part does not narrow the search.
  const int32_t e = NewestEntry(m, FileNameKey(p), [](const pakentry_t&) { return true; });
  return e >= 0 && m->OpenByIndex(e, handle);
}

// Ranks every entry of that file name by the folder list and opens the one with the lowest
// priority value. The folders must be upper case and end in a backslash, as PAK_ParseDirList makes
// them, because they are joined to the file name and compared as they are.
bool DoOpenByDirList(const TPakManager* m, const std::string& name, const TDStringList* list, pakhandle_t& handle) {
  if (OpenDiskFile(name, handle)) return true;
  if (m == nullptr) return false;
  const std::string filename = FileNameKey(name);
  const int32_t hash = PAK_NameHash(filename);
  const int32_t folders = list != nullptr ? list->Count() : 0;
  int32_t best = -1;
  int32_t bestpriority = 2147483647;
  // Newest first: among equal priorities the newest entry stays.
  m->ForEachInBucket(hash, [&](int32_t e) {
    const pakentry_t& entry = m->Entry(e);
    if (entry.hash != hash || entry.filename != filename) return true;
    // An entry in none of the listed folders still qualifies, behind all the others: this value is
    // just below the starting best.
    int32_t priority = 2147483646;
    for (int32_t i = 0; i < folders; ++i) {
      const std::string& folder = list->Get(i);
      if (folder + filename == entry.fullname) {
        priority = i;
        break;
      }
      if (entry.fullname.find(folder) != std::string::npos) {
        priority = folders + i;
        break;
      }
    }
    if (priority < bestpriority) {
      bestpriority = priority;
      best = e;
    }
    // The walk goes through the whole bucket, unlike NewestEntry, because an older entry may lie
    // in a better folder.
    return true;
  });
  return best >= 0 && m->OpenByIndex(best, handle);
}

}  // namespace

// Rotates the sum left by 7 bits and adds the next byte: "AB" gives 65, then 65 * 128 + 66 = 8386.
// Case changes the result, so names must be upper-cased before they are hashed.
int32_t PAK_NameHash(std::string_view text) {
  uint32_t h = 0;
  for (char c : text) h = ((h << 7) | (h >> 25)) + static_cast<uint8_t>(c);
  return static_cast<int32_t>(h);
}

int32_t TPakManager::Bucket(int32_t hash) {
  // INT32_MIN has no positive counterpart, so negating it would overflow; it gets bucket 0. Other
  // hashes share a bucket with their negative.
  if (hash == INT32_MIN) return 0;
  return (hash < 0 ? -hash : hash) % PAKHASHSIZE;
}

// -1 marks an empty bucket. The first entry added there takes it over as its next_ value, which
// ends the chain.
TPakManager::TPakManager() : buckets_(PAKHASHSIZE, -1) {}

TPakManager::~TPakManager() = default;

// For a zip member position is its number in the archive and size is 0; for the rest they give the
// byte range in the container. Ranges are not checked here, so callers do that first.
void TPakManager::AddEntry(std::string_view container, std::string_view name, int32_t position, int32_t size,
                           TZipFile* zip) {
  if (entries_.size() == entries_.capacity()) {
    entries_.reserve(entries_.size() + 512);
    next_.reserve(entries_.size() + 512);
  }
  pakentry_t entry;
  entry.container = std::string(container);
  entry.fullname = NormalizeBackslashes(UpperCaseAscii(name));
  entry.filename = AfterLastBackslash(entry.fullname);
  entry.position = position;
  entry.size = size;
  entry.hash = PAK_NameHash(entry.filename);
  entry.zip = zip;
  const int32_t bucket = Bucket(entry.hash);
  const int32_t n = static_cast<int32_t>(entries_.size());
  entries_.push_back(std::move(entry));
  // The old head becomes the new entry's successor: if the bucket starts at 3 and entry 7 arrives,
  // next_[7] is 3 and the bucket starts at 7. entries_ and next_ must grow together, as one number
  // indexes both.
  next_.push_back(buckets_[static_cast<size_t>(bucket)]);
  buckets_[static_cast<size_t>(bucket)] = n;
}

void TPakManager::AddDirectory(const std::string& folder) {
  // The order of the masks sets precedence: WADs are added last, so their entries override those
  // of the same name in the folder's other containers.
  for (const char* mask : {"*.PAK", "*.PK3", "*.PK4", "*.WAD"}) {
    const std::string pattern = folder.empty() ? std::string(mask) : folder + "\\" + mask;
    for (const sysfileentry_t& e : Sys_ListFolder(pattern)) {
      if (e.isfolder) continue;
      AddFile(folder.empty() ? e.name : folder + "\\" + e.name);
    }
  }
}

bool TPakManager::AddFile(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  if (containers_.IndexOf(upper) >= 0) return false;
  // The name is recorded before the container is read, because the zip branch looks it up to
  // attach its reader. A container that fails therefore stays recorded, and a second request for
  // it returns false at once.
  containers_.Add(upper);
  return ReadContainer(name, upper);
}

// Recognises the container by its first four bytes, not by its extension, and adds an entry for
// each usable directory record. False means unreadable, of an unknown kind or with a bad
// directory; single bad records are passed over and the rest still count.
bool TPakManager::ReadContainer(const std::string& name, const std::string& upper) {
  TCachedFile file(name, kContainerCache, fOpenRead);
  if (!file.IsOpen()) return false;
  const int64_t filesize = file.Size();
  uint8_t id[4];
  if (file.Read(id, 4) != 4) return false;
  const bool pack = std::memcmp(id, "PACK", 4) == 0;
  const bool wad2 = std::memcmp(id, "WAD2", 4) == 0 || std::memcmp(id, "WAD3", 4) == 0;
  const bool zip = static_cast<uint32_t>(Get32(id)) == kZipSignature;
  const bool wad = std::memcmp(id, "IWAD", 4) == 0 || std::memcmp(id, "PWAD", 4) == 0 || std::memcmp(id, "DWAD", 4) == 0;
  if (!pack && !wad2 && !zip && !wad) return false;

  std::vector<std::string> wads;  // WADs inside, for the lump directory
  uint8_t header[8];
  if (!zip && file.Read(header, 8) != 8) return false;
  const int32_t first = Get32(header);
  const int32_t second = Get32(header + 4);

  if (pack) {
    // Directory offset and length; 64-byte records.
    const int32_t offset = first;
    const int32_t length = second;
    if (!InsideFile(offset, length, filesize)) {
      I_WarningFmt("TPakManager::AddFile(): %s has its directory outside the file\r\n", name);
      return false;
    }
    // A partial record at the end is ignored: a length of 200 gives 3 records. The length cannot
    // be negative after InsideFile.
    const int32_t count = length / 64;
    std::vector<uint8_t> dir(static_cast<size_t>(count) * 64);
    file.Seek(offset, sFromBeginning);
    if (count > 0 && file.Read(dir.data(), count * 64) != count * 64) return false;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* r = dir.data() + static_cast<size_t>(i) * 64;
      const std::string entryname = FieldName(r, 56);
      const int32_t position = Get32(r + 56);
      const int32_t size = Get32(r + 60);
      if (!InsideFile(position, size, filesize)) {
        I_WarningFmt("TPakManager::AddFile(): %s: entry %s lies outside the file, skipped\r\n", name, entryname);
        continue;
      }
      AddEntry(upper, entryname, position, size, nullptr);
      if (UpperCaseAscii(FileExtOf(entryname)) == ".WAD") wads.push_back(entryname);
    }
  } else if (zip) {
    auto reader = std::make_unique<TZipFile>(name);
    TZipFile* z = reader.get();
    // zips_ owns the reader; containers_ and the entries hold bare pointers to it, so it has to
    // live as long as they do.
    containers_.PutObject(containers_.IndexOf(upper), z);
    zips_.push_back(std::move(reader));
    for (int32_t i = 0; i < z->FileCount(); ++i) {
      const std::string member = z->GetFileName(i);
      // The member's number goes in as position. Its real size is learnt only when OpenEntry
      // unpacks it.
      AddEntry(upper, member, i, 0, z);
      if (FileExtOf(member) == ".WAD") wads.push_back(member);
    }
  } else if (wad2) {
    // Entry count and directory offset; 32-byte records.
    const int32_t count = first;
    const int32_t offset = second;
    // The product is formed in 64 bits: a count of 134217728 times 32 is 2^32, which would wrap to
    // 0 in 32 bits and pass as an empty directory.
    if (count < 0 || !InsideFile(offset, static_cast<int64_t>(count) * 32, filesize)) {
      I_WarningFmt("TPakManager::AddFile(): %s has a bad directory (%d entries at %d)\r\n", name, count, offset);
      return false;
    }
    std::vector<uint8_t> dir(static_cast<size_t>(count) * 32);
    file.Seek(offset, sFromBeginning);
    if (count > 0 && file.Read(dir.data(), count * 32) != count * 32) return false;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* r = dir.data() + static_cast<size_t>(i) * 32;
      const std::string entryname = FieldName(r + 16, 16);
      const int32_t position = Get32(r);
      const int32_t stored = Get32(r + 4);
      const int32_t size = Get32(r + 8);
      if (r[13] != 0) {
        // Compressed bytes served as they are would be garbage to every reader.
        I_WarningFmt("TPakManager::AddFile(): %s: entry %s is compressed, skipped\r\n", name, entryname);
        continue;
      }
      // Reads are served by the size field, yet the stored size has to fit too; a record with
      // either one out of range is dropped.
      if (!InsideFile(position, size, filesize) || !InsideFile(position, stored, filesize)) {
        I_WarningFmt("TPakManager::AddFile(): %s: entry %s lies outside the file, skipped\r\n", name, entryname);
        continue;
      }
      AddEntry(upper, entryname, position, size, nullptr);
    }
  } else {
    // A WAD: lump count and directory offset; 16-byte records.
    const int32_t count = first;
    const int32_t offset = second;
    if (count < 0 || !InsideFile(offset, static_cast<int64_t>(count) * 16, filesize)) {
      I_WarningFmt("TPakManager::AddFile(): %s has a bad directory (%d lumps at %d)\r\n", name, count, offset);
      return false;
    }
    std::vector<uint8_t> dir(static_cast<size_t>(count) * 16);
    file.Seek(offset, sFromBeginning);
    if (count > 0 && file.Read(dir.data(), count * 16) != count * 16) return false;
    std::string entrytext;
    // True between HI_START and HI_END. Lumps of a WAD become entries only inside such a block or
    // when a PK3ENTRY text names them.
    bool hires = false;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* r = dir.data() + static_cast<size_t>(i) * 16;
      const int32_t position = Get32(r);
      const int32_t size = Get32(r + 4);
      const std::string lumpname = FieldName(r + 8, 8);
      // This comes before the marker names, so HI_START and HI_END take effect only when their own
      // range fits; size 0 is enough.
      if (!InsideFile(position, size, filesize)) continue;
      if (lumpname == "PK3ENTRY") {
        std::string text(static_cast<size_t>(size), '\0');
        file.Seek(position, sFromBeginning);
        // Cuts the text to what was really read; a failed read leaves it empty.
        text.resize(static_cast<size_t>(IntMax(0, file.Read(text.data(), size))));
        entrytext += text;
        // Several PK3ENTRY lumps are joined, and the line end keeps the last line of one from
        // running into the first of the next.
        entrytext += "\r\n";
      } else if (lumpname == "HI_START") {
        hires = true;
      } else if (lumpname == "HI_END") {
        hires = false;
      } else if (hires) {
        // High-resolution pictures get the extension of their format.
        uint8_t sniff[128] = {};
        const int32_t want = IntMin(size, 128);
        file.Seek(position, sFromBeginning);
        const int32_t got = file.Read(sniff, want);
        const char* ext = nullptr;
        // TGA has no signature in front, so this looks for an empty ID field, no colour map and
        // image type 2.
        if (sniff[0] == 0 && sniff[1] == 0 && sniff[2] == 2 && sniff[3] == 0) {
          ext = ".TGA";
        } else if (std::memcmp(sniff + 1, "PNG", 3) == 0) {
          ext = ".PNG";
        } else if (std::memcmp(sniff, "BM", 2) == 0) {
          ext = ".BMP";
        } else if (std::memcmp(sniff + 6, "JFIF", 4) == 0) {
          ext = ".JPG";
        } else if (got >= 128 && T_IsValidPCXHeader(sniff)) {
          ext = ".PCX";
        } else if (got >= 4 && T_IsValidPatchLump(file, position, size)) {
          // Tried last, as it loads the whole lump. It also moves the file position, which matters
          // to nobody because each later read seeks first.
          ext = ".PATCH";
        }
        // A PNG in lump WALL1 is added as WALL1.PNG; a lump of no recognised format gets no entry.
        if (ext != nullptr) AddEntry(upper, lumpname + ext, position, size, nullptr);
      }
    }
    // Lines LUMPNAME=ENTRYNAME publish lumps under folder-style names.
    TDStringList lines;
    lines.SetTextStr(entrytext);
    TDStringList published;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      std::string line = lines.Get(i);
      const size_t comment = line.find("//");
      if (comment != std::string::npos) line.erase(comment);
      line = TrimText(RemoveBlanks(line));
      if (!line.empty()) published.Add(line);
    }
    if (published.Count() > 0) {
      // A second pass over the directory is needed because a PK3ENTRY lump may come after the
      // lumps it names. Of two lumps with the same name both are added, and the later one is found
      // first.
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = dir.data() + static_cast<size_t>(i) * 16;
        const int32_t position = Get32(r);
        const int32_t size = Get32(r + 4);
        const int32_t line = published.IndexOfName(FieldName(r + 8, 8));
        if (line < 0 || !InsideFile(position, size, filesize)) continue;
        AddEntry(upper, published.ValueFromIndex(line), position, size, nullptr);
      }
    }
  }
  PrintFormatted(" adding %s\r\n", name);
  // WADs inside the container are queued only after it has been read in full, so a container given
  // up on queues none.
  for (const std::string& w : wads) W_QueueRuntimeFile(w);
  return true;
}

// The number must be in range; OpenByIndex sees to that. The handle's old contents are closed only
// once the new entry is ready, so a failure leaves them usable.
bool TPakManager::OpenEntry(int32_t n, pakhandle_t& handle) const {
  const pakentry_t& e = entries_[static_cast<size_t>(n)];
  if (e.zip != nullptr) {
    auto cache = std::make_unique<TCompressorCache>();
    cache->zip = e.zip;
    cache->index = e.position;
    // The member is unpacked whole into a buffer the handle owns, so later reads and seeks do not
    // go back to the archive.
    if (!e.zip->ReadByIndex(e.position, cache->buffer, cache->size)) return false;
    PAK_CloseEntry(handle);
    handle.entry = n;
    handle.cache = std::move(cache);
    handle.start = 0;
    handle.size = handle.cache->size;
    return true;
  }
  TSysFile file;
  // Every open makes a file object of its own for the container, so handles on the same container
  // keep separate positions.
  if (!file.Open(e.container, SYS_OPEN_READ) || file.Seek(e.position) < 0) return false;
  PAK_CloseEntry(handle);
  handle.entry = n;
  handle.file = std::move(file);
  handle.start = e.position;
  handle.size = e.size;
  return true;
}

bool TPakManager::OpenByFullName(const std::string& path, pakhandle_t& handle) const {
  return DoOpenByFullName(this, path, handle);
}

bool TPakManager::OpenByFileName(const std::string& name, pakhandle_t& handle) const {
  return DoOpenByFileName(this, name, handle);
}

bool TPakManager::OpenByRelativePath(const std::string& path, pakhandle_t& handle) const {
  return DoOpenByRelativePath(this, path, handle);
}

bool TPakManager::OpenByDirList(const std::string& name, const TDStringList* list, pakhandle_t& handle) const {
  return DoOpenByDirList(this, name, list, handle);
}

bool TPakManager::OpenByIndex(int32_t n, pakhandle_t& handle) const {
  if (n < 0 || n >= EntryCount()) return false;
  return OpenEntry(n, handle);
}

// ---- Handles ----

bool TPakManager::CloseEntry(pakhandle_t& handle) { return PAK_CloseEntry(handle); }

// The failure flag is dropped, so callers see only a short count; TPakStream::Read calls
// PAK_ReadEntry itself to keep it.
int32_t TPakManager::ReadEntry(pakhandle_t& handle, void* buffer, int32_t count) {
  bool failed = false;
  return PAK_ReadEntry(handle, buffer, count, failed);
}

bool TPakManager::SeekEntry(pakhandle_t& handle, int32_t position) { return PAK_SeekEntry(handle, position); }

int32_t TPakManager::EntryPosition(const pakhandle_t& handle) { return PAK_EntryPosition(handle); }

int32_t TPakManager::EntrySize(const pakhandle_t& handle) { return PAK_EntrySize(handle); }

// Closing a handle that is already closed returns true and just resets the fields, so the open
// routines can call this on any handle. False comes only from a file that fails to close.
bool PAK_CloseEntry(pakhandle_t& handle) {
  bool ok = true;
  if (handle.cache != nullptr) {
    handle.cache.reset();
  } else if (handle.file.IsOpen()) {
    ok = handle.file.Close();
  }
  handle.entry = -1;
  handle.start = 0;
  handle.size = 0;
  return ok;
}

// Returns the bytes delivered, fewer than count at the end of the entry. That is no failure;
// failed is set only when a container yields less than its window still holds.
int32_t PAK_ReadEntry(pakhandle_t& handle, void* buffer, int32_t count, bool& failed) {
  failed = false;
  if (count <= 0) return 0;
  if (handle.cache != nullptr) {
    TCompressorCache& c = *handle.cache;
    const int32_t n = IntMax(0, IntMin(count, c.size - c.position));
    if (n > 0) std::memcpy(buffer, c.buffer.get() + c.position, static_cast<size_t>(n));
    c.position += n;
    return n;
  }
  if (!handle.file.IsOpen()) return 0;
  if (handle.entry < 0) return handle.file.Read(buffer, count);
  // With start 1000, size 100 and the file at 1090, a request for 50 bytes is cut to 10. A
  // position beyond the window makes this negative and reads nothing.
  const int64_t left = static_cast<int64_t>(handle.start) + handle.size - handle.file.Position();
  const int32_t want = static_cast<int32_t>(left < 0 ? 0 : (left < count ? left : count));
  const int32_t got = handle.file.Read(buffer, want);
  failed = got < want;
  return got;
}

bool PAK_SeekEntry(pakhandle_t& handle, int32_t position) {
  if (handle.cache != nullptr) {
    // The end itself is a legal position; the next read there returns 0.
    if (position < 0 || position > handle.cache->size) return false;
    handle.cache->position = position;
    return true;
  }
  if (!handle.file.IsOpen()) return false;
  // A stored entry is a window of its container: a position outside it would
  // read a neighbour's bytes.
  if (position < 0 || (handle.entry >= 0 && position > handle.size)) return false;
  return handle.file.Seek(static_cast<int64_t>(handle.start) + position) >= 0;
}

int32_t PAK_EntryPosition(const pakhandle_t& handle) {
  if (handle.cache != nullptr) return handle.cache->position;
  if (!handle.file.IsOpen()) return 0;
  // start is 0 for a plain disk file, so one subtraction serves both kinds of handle.
  return static_cast<int32_t>(handle.file.Position() - handle.start);
}

int32_t PAK_EntrySize(const pakhandle_t& handle) {
  if (handle.cache != nullptr) return handle.cache->size;
  if (!handle.file.IsOpen()) return 0;
  if (handle.entry >= 0) return handle.size;
  const int64_t size = handle.file.Size();
  // A disk file too large for 32 bits reports 2147483647, and a failed size query reports 0.
  return size < 0 ? 0 : static_cast<int32_t>(size > 2147483647 ? 2147483647 : size);
}

// ---- TPakStream ----

TPakStream::TPakStream(const std::string& entryname, uint8_t mode, const TDStringList* dirlist,
                       const std::string& folder)
    : mode_(mode) {
  // The stream keeps its own list, because CreateDirText frees the one it parsed on returning.
  if (dirlist != nullptr) dirlist_.AddStrings(*dirlist);
  const TPakManager* m = pakmanager;
  bool opened = false;
  bool foldertried = false;
  // A folder takes the place of the mode's own rule, except for pmFullName, where it is tried only
  // after the full name and the relative path have failed.
  if (!folder.empty() && mode != pmFullName) {
    opened = DoOpenByRelativePath(m, folder + "\\" + entryname, handle_);
    foldertried = true;
  } else if (mode == pmFullName) {
    opened = DoOpenByFullName(m, entryname, handle_);
  } else if (mode == pmFileName) {
    opened = DoOpenByFileName(m, entryname, handle_);
  } else if (mode == pmDirList) {
    opened = DoOpenByDirList(m, entryname, &dirlist_, handle_);
  }
  if (!opened) opened = DoOpenByRelativePath(m, entryname, handle_);
  if (!opened && !foldertried && !folder.empty())
    opened = DoOpenByRelativePath(m, folder + "\\" + entryname, handle_);
  opened_ = opened;
  // 0 means opened; failed reads and seeks and every write add to it, so it stays nonzero after
  // the first problem.
  FIOResult = opened ? 0 : 1;
}

TPakStream::~TPakStream() { PAK_CloseEntry(handle_); }

std::unique_ptr<TPakStream> TPakStream::CreateDirText(const std::string& entryname, uint8_t mode,
                                                      const std::string& dirlist, const std::string& folder) {
  std::unique_ptr<TDStringList> list = PAK_ParseDirList(dirlist);
  return std::make_unique<TPakStream>(entryname, mode, list.get(), folder);
}

// Opens by number without a search by name. The result is never null, so callers have to ask
// Opened().
std::unique_ptr<TPakStream> TPakStream::CreateEntry(int32_t n) {
  std::unique_ptr<TPakStream> s(new TPakStream());
  s->mode_ = pmFileName;
  s->opened_ = pakmanager != nullptr && pakmanager->OpenByIndex(n, s->handle_);
  s->FIOResult = s->opened_ ? 0 : 1;
  return s;
}

int32_t TPakStream::Read(void* buffer, int32_t count) {
  bool failed = false;
  const int32_t n = PAK_ReadEntry(handle_, buffer, count, failed);
  if (failed) ++FIOResult;
  return n;
}

int32_t TPakStream::Write(const void*, int32_t) {
  I_Warning("TPakStream::Write(): Pak managment is read-only\r\n");
  ++FIOResult;
  return 0;
}

// From the end the offset counts backwards: 10 in an entry of 100 bytes goes to 90. The target is
// returned even when the seek is refused, so a failure shows only in FIOResult.
int32_t TPakStream::Seek(int32_t offset, uint16_t origin) {
  int64_t target = offset;
  if (origin == sFromCurrent) target = static_cast<int64_t>(Position()) + offset;
  if (origin == sFromEnd) target = static_cast<int64_t>(Size()) - offset;
  const int32_t position = static_cast<int32_t>(target < INT32_MIN ? INT32_MIN : (target > INT32_MAX ? INT32_MAX : target));
  if (!PAK_SeekEntry(handle_, position)) ++FIOResult;
  return position;
}

int32_t TPakStream::Size() { return PAK_EntrySize(handle_); }

int32_t TPakStream::Position() { return PAK_EntryPosition(handle_); }

// ---- Unit routines ----

void PAK_InitFileSystem() {
  if (pakmanager == nullptr) pakmanager = new TPakManager();
  // Only registered entries are taken over here; queued containers and folders wait for
  // PAK_AddPendingFiles.
  if (pendingentries != nullptr) {
    for (const pendingentry_t& p : *pendingentries)
      pakmanager->AddEntry(UpperCaseAscii(p.containername), p.entryname, p.position, p.size, nullptr);
    delete pendingentries;
    pendingentries = nullptr;
  }
}

// The pointers are nulled as well as freed, so a second call does nothing and a later PAK_AddFile
// queues its name again.
void PAK_ShutDown() {
  delete pakmanager;
  pakmanager = nullptr;
  delete pendingpaks;
  pendingpaks = nullptr;
  delete pendingentries;
  pendingentries = nullptr;
}

void PAK_AddPendingFiles() {
  if (pakmanager == nullptr || pendingpaks == nullptr || pendingpaks->Count() == 0) return;
  TDStringList names;
  names.AddStrings(*pendingpaks);
  // The queue is emptied before the first container is read, so a nested call finds nothing to do
  // and no name is handled twice.
  pendingpaks->Clear();
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (FolderIsPresent(names.Get(i)))
      pakmanager->AddDirectory(names.Get(i));
    else
      pakmanager->AddFile(names.Get(i));
  }
}

// False can also mean that the name was only queued, as the manager does not exist yet. A folder
// gives true whatever it holds.
bool PAK_AddFile(const std::string& name) {
  if (pakmanager == nullptr) {
    if (pendingpaks == nullptr) pendingpaks = new TDStringList();
    pendingpaks->Add(name);
    return false;
  }
  // Earlier requests go in first, so that this container is newer and overrides them.
  PAK_AddPendingFiles();
  if (FolderIsPresent(name)) {
    PAK_AddDirectory(name);
    return true;
  }
  return pakmanager->AddFile(name);
}

void PAK_AddDirectory(const std::string& folder) {
  if (pakmanager == nullptr) {
    if (pendingpaks == nullptr) pendingpaks = new TDStringList();
    pendingpaks->Add(folder);
    return;
  }
  PAK_AddPendingFiles();
  PrintFormatted(" adding directory %s\r\n", folder);
  pakmanager->AddDirectory(folder);
}

// Publishes a byte range of a container under a name without opening the container. The range is
// not compared with its size, so the caller has to pass one that fits.
void PAK_RegisterEntry(int32_t position, int32_t size, const std::string& entryname,
                       const std::string& containername) {
  if (pakmanager == nullptr) {
    if (pendingentries == nullptr) pendingentries = new std::vector<pendingentry_t>();
    pendingentries->push_back({position, size, entryname, containername});
    return;
  }
  pakmanager->AddEntry(UpperCaseAscii(containername), entryname, position, size, nullptr);
}

namespace {

// A name the stream's rules take as one file name in one folder, as is.
bool PlainName(const std::string& name) {
  // Names with blanks around them are refused because DoOpenByRelativePath trims its path and
  // would look for a different file.
  if (name.empty() || name == "." || name == ".." || TrimText(name) != name) return false;
  // The explicit length 4 makes the NUL one of the characters searched for; without it the view
  // would end there.
  return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos;
}

}  // namespace

// False means the name surely cannot be opened; true means only that it may be. One folder listing
// answers for all names, and every case that cannot be settled stays true.
std::vector<bool> PAK_MayOpen(const std::vector<std::string>& names, uint8_t mode, const std::string& folder) {
  std::vector<bool> may(names.size(), true);
  if (mode == pmFullName || (!folder.empty() && !PlainName(folder))) return may;
  std::vector<std::pair<std::string, size_t>> ondisk;  // upper-cased plain names with their index
  for (size_t i = 0; i < names.size(); ++i) {
    if (!PlainName(names[i])) continue;
    const std::string key = UpperCaseAscii(names[i]);
    if (NewestEntry(pakmanager, key, [](const pakentry_t&) { return true; }) >= 0) continue;
    // No container has the name, so only a disk file can turn this back to true.
    may[i] = false;
    ondisk.emplace_back(key, i);
  }
  if (ondisk.empty()) return may;
  // A folder that is not there holds nothing; one that lists nothing may
  // still open a name it cannot list.
  if (!folder.empty() && !Sys_FolderIsPresent(folder)) return may;
  const std::vector<sysfileentry_t> entries = Sys_ListFolder(folder.empty() ? std::string("*") : folder + "\\*");
  if (entries.empty()) {
    for (const auto& [key, i] : ondisk) may[i] = true;
    return may;
  }
  for (const sysfileentry_t& entry : entries) {
    const std::string key = UpperCaseAscii(entry.name);
    // The scan does not stop at a match, so a name given twice is marked at both indices.
    for (const auto& [name, i] : ondisk)
      if (name == key) may[i] = true;
  }
  return may;
}

std::unique_ptr<TDNumberList> PAK_FindEntries(const std::string& name) {
  auto list = std::make_unique<TDNumberList>();
  if (pakmanager == nullptr) return list;
  const std::string filename = FileNameKey(name);
  const int32_t hash = PAK_NameHash(filename);
  std::vector<int32_t> found;
  pakmanager->ForEachInBucket(hash, [&](int32_t e) {
    const pakentry_t& entry = pakmanager->Entry(e);
    if (entry.hash == hash && entry.filename == filename) found.push_back(e);
    return true;
  });
  // The bucket yields the newest first, so the list is turned round: 9, 4, 2 becomes 2, 4, 9,
  // oldest first. PAK_ReadNewestText relies on the newest being last.
  for (size_t i = found.size(); i > 0; --i) list->Add(found[i - 1]);
  return list;
}

namespace {

bool EntryText(int32_t n, std::string& text) {
  std::unique_ptr<TPakStream> s = TPakStream::CreateEntry(n);
  if (!s->Opened()) return false;
  TDStringList lines;
  lines.LoadFromStream(*s);
  text = lines.GetTextStr();
  return true;
}

}  // namespace

// Runs from the oldest entry to the newest, so later containers have the last word. Entries that
// cannot be opened are skipped and not counted.
int32_t PAK_ForEachText(const std::string& name, const std::function<void(const std::string&)>& routine) {
  std::unique_ptr<TDNumberList> entries = PAK_FindEntries(name);
  int32_t calls = 0;
  for (int32_t i = 0; i < entries->Count; ++i) {
    std::string text;
    if (!EntryText(entries->Get(i), text)) continue;
    routine(text);
    ++calls;
  }
  return calls;
}

void W_ForEachDefinitionText(const std::string& name, const std::function<void(const std::string&)>& routine) {
  for (int32_t i = 0; i < numlumps; ++i) {
    // This comparison heeds case, so the name must be written as lump names are; the pak lookup
    // below upper-cases it by itself.
    if (char8tostring(W_GetNameForNum(i)) != name) continue;
    std::string text = W_TextLumpNum(i);
    for (char& c : text)
      if (c == '\0') c = ' ';
    routine(text);
  }
  for (const std::string& entry : {name, name + ".txt"}) PAK_ForEachText(entry, routine);
}

// Names go out in the order they were added, repeats included, so an overridden entry is reported
// along with the one that overrides it.
int32_t PAK_ForEachEntryName(const std::function<void(const std::string&)>& routine) {
  if (pakmanager == nullptr) return 0;
  const int32_t count = pakmanager->EntryCount();
  for (int32_t i = 0; i < count; ++i) routine(pakmanager->Entry(i).fullname);
  return count;
}

std::string PAK_ReadNewestText(const std::string& name) {
  std::unique_ptr<TDNumberList> entries = PAK_FindEntries(name);
  std::string text;
  // If the newest entry cannot be opened the result is empty; older ones are not tried.
  if (entries->Count > 0) EntryText(entries->Get(entries->Count - 1), text);
  return text;
}

std::string PAK_ReadAllTexts(const std::string& name) {
  std::string all;
  PAK_ForEachText(name, [&](const std::string& text) { all += text + "\r\n"; });
  return all;
}

std::unique_ptr<TDStringList> PAK_ParseDirList(std::string_view text) {
  std::unique_ptr<TDStringList> list = SplitByChars(text, " ,");
  for (int32_t i = 0; i < list->Count(); ++i) {
    std::string item = NormalizeBackslashes(UpperCaseAscii(list->Get(i)));
    // DoOpenByDirList puts the file name straight behind the folder, so "gfx" has to become "GFX\"
    // for "GFX\A.PNG" to match.
    if (item.empty() || item.back() != '\\') item += '\\';
    list->Put(i, item);
  }
  return list;
}

}  // namespace quarn
