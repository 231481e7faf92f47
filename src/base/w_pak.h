#pragma once
// The pak file system: a flat table of named entries with folder-style names
// ("MODELS\CAR.MD2"), gathered from containers (PACK, WAD2, WAD3, the ZIP
// kinds PK3, PK4 and ZIP, named lumps inside WAD files) and from the
// containers in folders. Every loader that reads a file by name opens it
// through a read-only TPakStream; a disk file of the asked name is always
// tried first and wins over every entry. Among entries of one name the one
// added last wins. Containers named before the file system exists are
// queued. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"
#include "platform/sys_files.h"

namespace quarn {

class TZipFile;

// One entry. Names are kept whole (upper case, "\" separators, no doubled
// separators).
struct pakentry_t {
  std::string container;  // upper-cased name of the file holding the bytes
  std::string fullname;
  std::string filename;  // the full name's text after its last "\"
  int32_t position;      // byte offset in the container; a ZIP member's index
  int32_t size;          // 0 for a ZIP member, known once it is inflated
  int32_t hash;          // PAK_NameHash(filename)
  TZipFile* zip;         // the member's archive; nullptr for other entries
};

constexpr int32_t PAKHASHSIZE = 8192;

// h = (h rotated left by 7) + byte, over every byte.
int32_t PAK_NameHash(std::string_view text);

// A whole ZIP member inflated when its stream opens, read from memory.
class TCompressorCache {
 public:
  TCompressorCache() = default;
  virtual ~TCompressorCache() = default;

  TZipFile* zip = nullptr;
  int32_t index = -1;
  int32_t position = 0;
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> buffer;
};

// What an open stream holds: an entry (-1 for a plain disk file) and either
// the inflated member or the open file. Everything needed to read is copied
// in, so an open stream does not need the manager any more.
struct pakhandle_t {
  int32_t entry = -1;
  TSysFile file;
  std::unique_ptr<TCompressorCache> cache;
  int32_t start = 0;  // the entry's byte range in its container
  int32_t size = 0;
};

class TPakManager {
 public:
  TPakManager();
  virtual ~TPakManager();
  TPakManager(const TPakManager&) = delete;
  TPakManager& operator=(const TPakManager&) = delete;

  // The containers of the folder (*.PAK, *.PK3, *.PK4 and *.WAD, in this
  // order, each listing sorted).
  void AddDirectory(const std::string& folder);
  // Adds one container, once; false for a container of another kind or one
  // that cannot be read (and for a name tried before).
  bool AddFile(const std::string& name);
  // One entry pointing at a byte range of a container file.
  void AddEntry(std::string_view container, std::string_view name, int32_t position, int32_t size, TZipFile* zip);

  // The open rules; each opens the newest match and tells whether it opened
  // anything.
  bool OpenByFullName(const std::string& path, pakhandle_t& handle) const;
  bool OpenByFileName(const std::string& name, pakhandle_t& handle) const;
  bool OpenByRelativePath(const std::string& path, pakhandle_t& handle) const;
  bool OpenByDirList(const std::string& name, const TDStringList* list, pakhandle_t& handle) const;
  bool OpenByIndex(int32_t n, pakhandle_t& handle) const;

  // The handle operations; an open handle needs nothing of the manager.
  static bool CloseEntry(pakhandle_t& handle);
  static int32_t ReadEntry(pakhandle_t& handle, void* buffer, int32_t count);
  static bool SeekEntry(pakhandle_t& handle, int32_t position);
  static int32_t EntryPosition(const pakhandle_t& handle);
  static int32_t EntrySize(const pakhandle_t& handle);

  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const pakentry_t& Entry(int32_t n) const { return entries_[static_cast<size_t>(n)]; }
  // Entry numbers of one bucket, newest first.
  template <class F>
  void ForEachInBucket(int32_t hash, F f) const {
    for (int32_t e = buckets_[Bucket(hash)]; e >= 0; e = next_[static_cast<size_t>(e)])
      if (!f(e)) return;
  }
  static int32_t Bucket(int32_t hash);

 private:
  bool OpenEntry(int32_t n, pakhandle_t& handle) const;
  bool ReadContainer(const std::string& name, const std::string& upper);

  std::vector<pakentry_t> entries_;
  std::vector<int32_t> next_;  // the next older entry of the same bucket
  std::vector<int32_t> buckets_;
  // Upper-cased container names; objects: the TZipFile of ZIP containers.
  TDStringList containers_;
  std::vector<std::unique_ptr<TZipFile>> zips_;
};

// Handle operations, the same for every kind of entry; a read that comes
// short inside a container entry sets failed.
bool PAK_CloseEntry(pakhandle_t& handle);
int32_t PAK_ReadEntry(pakhandle_t& handle, void* buffer, int32_t count, bool& failed);
bool PAK_SeekEntry(pakhandle_t& handle, int32_t position);
int32_t PAK_EntryPosition(const pakhandle_t& handle);
int32_t PAK_EntrySize(const pakhandle_t& handle);

// Open modes of TPakStream.
constexpr uint8_t pmFullName = 0;
constexpr uint8_t pmFileName = 1;
constexpr uint8_t pmDirList = 2;

// A read-only stream over one entry or disk file. One that opened nothing
// has I/O result 1 and reads nothing.
class TPakStream : public TDStream {
 public:
  // Mode 0 opens by full name, 1 by file name, 2 by the directory list; with
  // a folder and a mode other than 0 the folder's relative path is tried
  // first. Whatever finds nothing falls back to the relative path of the
  // name, then of the folder and the name.
  TPakStream(const std::string& entryname, uint8_t mode, const TDStringList* dirlist, const std::string& folder);
  ~TPakStream() override;

  // The same with the directory list given as text (PAK_ParseDirList).
  static std::unique_ptr<TPakStream> CreateDirText(const std::string& entryname, uint8_t mode,
                                                   const std::string& dirlist, const std::string& folder);
  // Entry n of the table.
  static std::unique_ptr<TPakStream> CreateEntry(int32_t n);

  int32_t Read(void* buffer, int32_t count) override;
  // Refused with a warning: the pak file system is read-only.
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override;
  int32_t Position() override;

  bool Opened() const { return opened_; }

 private:
  TPakStream() = default;

  pakhandle_t handle_;
  uint8_t mode_ = 0;
  TDStringList dirlist_;
  bool opened_ = false;
};

// The one manager, from PAK_InitFileSystem to PAK_ShutDown.
extern TPakManager* pakmanager;

// Creates the manager and adds the entries registered before it existed.
void PAK_InitFileSystem();
// Frees the manager with its entries, chains and ZIP readers. Open streams
// keep working; the lump directory shuts down before this all the same.
void PAK_ShutDown();
// Adds the names given before the manager existed, in order.
void PAK_AddPendingFiles();
// A folder or a container; before PAK_InitFileSystem only queued (false).
bool PAK_AddFile(const std::string& name);
void PAK_AddDirectory(const std::string& folder);
// One entry that points at a byte range of a container file.
void PAK_RegisterEntry(int32_t position, int32_t size, const std::string& entryname, const std::string& containername);
// For each name, whether a TPakStream of that name, mode and folder could
// open: false only when no container entry has the name and the folder the
// stream looks in (the current one, or the given one) holds no entry of the
// name in any case. One look at the folder answers for all the names. A name
// or folder with a path, a full-name search or a folder that cannot be read
// answers true.
std::vector<bool> PAK_MayOpen(const std::vector<std::string>& names, uint8_t mode, const std::string& folder);
// The numbers of all entries whose file-name part is the name's, oldest first.
std::unique_ptr<TDNumberList> PAK_FindEntries(const std::string& name);
// The routine gets the text of each such entry that opens, oldest first;
// the number of calls.
int32_t PAK_ForEachText(const std::string& name, const std::function<void(const std::string&)>& routine);
// A definition language's texts: every lump of the name in lump order (its
// NUL bytes as blanks), then the pak entries of the name and of the name
// with ".txt", oldest first.
void W_ForEachDefinitionText(const std::string& name, const std::function<void(const std::string&)>& routine);
// The routine gets every entry's full name, oldest first; the entry count.
int32_t PAK_ForEachEntryName(const std::function<void(const std::string&)>& routine);
// The text of the newest entry with that file name; empty when none opens.
std::string PAK_ReadNewestText(const std::string& name);
// The texts of all of them, oldest first, each followed by CR LF.
std::string PAK_ReadAllTexts(const std::string& name);
// Items split at blanks and commas, upper-cased, each ending in "\".
std::unique_ptr<TDStringList> PAK_ParseDirList(std::string_view text);

}  // namespace quarn
