/*
 * Turns program names, with backslashes, drive letters and any ASCII case, into host paths and
 * does file, folder and environment work on them. A name is split into components with "." and
 * ".." applied, then each component is matched to its spelling on disk; the file and folder
 * operations start from this conversion. An open file owns one descriptor and records error
 * numbers for its caller. The atomic file writes a temporary sibling and renames it over the
 * target on commit. The base folder, which stands in for every drive's root, is shared under a
 * mutex.
 */
#include "platform/sys_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/sys_time.h"

namespace quarn {

namespace {

// Name of the folder the original install lived in below a drive's root.
constexpr char kInstallFolder[] = "QUARN";

std::mutex basemutex;
std::string basefolder;

// Only a to z are folded; other bytes, such as those of UTF-8 letters, compare as they are, so the
// result does not depend on the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAsciiText(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool SameFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:file" without a separator counts too. The letter itself is not kept: every drive leads to the
// same base folder.
bool IsDriveName(const std::string& name) {
  if (name.size() < 2 || name[1] != ':') return false;
  char c = UpperAscii(name[0]);
  return c >= 'A' && c <= 'Z';
}

// A program name broken into the components of an absolute host path, with
// "." and ".." already applied. The first `exact` components are known to be
// spelled as on disk (they came from the current or base folder).
struct hostparts_t {
  std::vector<std::string> parts;
  size_t exact = 0;
};

void SplitHostPath(const std::string& path, std::vector<std::string>& parts) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
}

// Appends the components of a program name; ".." never removes one of the
// first `floor` components.
void AppendProgramComponents(const std::string& text, size_t floor, hostparts_t& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i == start) break;
    std::string comp = text.substr(start, i - start);
    if (comp == ".") continue;
    if (comp == "..") {
      // At the floor a ".." is dropped silently: with a base folder of two components, "C:\..\x"
      // still lands below the base.
      if (out.parts.size() > floor) out.parts.pop_back();
      // Components after a step up are the caller's spelling again. From /home/u, "..\Data" leaves
      // only home with exact at 1, so Data is looked up on disk; with exact still 2 it would be
      // passed over.
      out.exact = std::min(out.exact, out.parts.size());
      continue;
    }
    out.parts.push_back(std::move(comp));
  }
}

bool ProgramToHostParts(const std::string& name, hostparts_t& out) {
  out = hostparts_t();
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  if (IsDriveName(name)) {
    // The drive's root is the base folder; ".." stops there.
    std::string base = Sys_BaseFolder();
    if (base.empty()) return false;
    SplitHostPath(base, out.parts);
    size_t floor = out.parts.size();
    out.exact = floor;
    AppendProgramComponents(name.substr(2), floor, out);
    // With the base folder /games/q, "C:\quarn\maps\a.dat" becomes /games/q/maps/a.dat. One such
    // component directly below the root is dropped; a deeper one stays.
    if (out.parts.size() > floor && SameFolded(out.parts[floor], kInstallFolder))
      out.parts.erase(out.parts.begin() + static_cast<std::ptrdiff_t>(floor));
    return true;
  }
  // A leading separator means the host's root: nothing is prepended and exact stays 0, so the
  // whole path is looked up.
  if (!IsSeparator(name[0])) {
    std::string cwd = Sys_CurrentFolder();
    if (cwd.empty()) return false;
    SplitHostPath(cwd, out.parts);
    out.exact = out.parts.size();
  }
  AppendProgramComponents(name, 0, out);
  return true;
}

std::string JoinHostParts(const std::vector<std::string>& parts, size_t count) {
  if (count == 0) return "/";
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    path += '/';
    path += parts[i];
  }
  return path;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of a folder whose name equals `name` without ASCII case; the
// first in byte order when several do.
bool FindFolded(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (!SameFolded(candidate, name)) continue;
    // readdir gives no fixed order; keeping the smallest name makes the choice repeatable. Of
    // "map.dat" and "Map.dat" the latter wins, since capitals sort first.
    if (!any || candidate < found) found = candidate;
    any = true;
  }
  closedir(dir);
  return any;
}

// Spells every existing component as on disk; the rest keeps its case.
std::string ResolveHostParts(hostparts_t& host) {
  std::vector<std::string>& parts = host.parts;
  std::string whole = JoinHostParts(parts, parts.size());
  // An exact match wins over one that differs in case and spares the folder scans; parts then
  // already hold the disk spelling.
  if (EntryExists(whole)) return whole;
  std::string folder = JoinHostParts(parts, host.exact);
  for (size_t i = host.exact; i < parts.size(); ++i) {
    std::string path = (folder == "/" ? "" : folder) + "/" + parts[i];
    if (!EntryExists(path)) {
      std::string found;
      // Below a missing component nothing can exist, so the rest keeps the given spelling. That
      // lets names of files yet to be created pass through.
      if (!FindFolded(folder, parts[i], found)) break;
      // Written back into host.parts, from which Sys_MakeFolderPath builds its prefixes.
      parts[i] = found;
      path = (folder == "/" ? "" : folder) + "/" + found;
    }
    folder = path;
  }
  return JoinHostParts(parts, parts.size());
}

std::string ParentOf(const std::string& hostpath) {
  size_t slash = hostpath.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return hostpath.substr(0, slash);
}

std::string LastOf(const std::string& hostpath) {
  size_t slash = hostpath.rfind('/');
  return slash == std::string::npos ? hostpath : hostpath.substr(slash + 1);
}

// A rename that refuses to replace an existing entry.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the flag or the call is not supported; the others, EEXIST
  // among them, are the answer.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: test first (a narrow race remains).
  if (EntryExists(to)) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

uint64_t MixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::atomic<uint64_t> tempcounter{0};

std::string TempNameFor(const std::string& target) {
  static const char hex[] = "0123456789abcdef";
  // Clock, process and a per-call counter make a clash between two writers unlikely, not
  // impossible; the O_EXCL open in TSysAtomicFile::Begin settles the rest.
  uint64_t bits = MixBits(static_cast<uint64_t>(Sys_MonotonicNanoseconds()) ^
                          (static_cast<uint64_t>(getpid()) << 40) ^
                          MixBits(tempcounter.fetch_add(1, std::memory_order_relaxed)));
  std::string base = LastOf(target);
  // Leave room for the suffix below the 255-byte name limit.
  if (base.size() > 200) base.resize(200);
  std::string name = base + ".~";
  // Eight hex digits from the low 32 bits. The full name is at most 200 + 2 + 8 + 4 = 214 bytes.
  for (int i = 0; i < 8; ++i) name += hex[(bits >> (i * 4)) & 15];
  name += ".tmp";
  return ParentOf(target) == "/" ? "/" + name : ParentOf(target) + "/" + name;
}

// A rename is sure to last through a crash only once its folder is synced. Failures are ignored
// because the new file is already in place.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---- Base folder and path conversion ----

void Sys_SetBaseFolder(const std::string& folder) {
  // Converted before the lock is taken: for a drive name Sys_NativePath calls Sys_BaseFolder,
  // which locks the same non-recursive mutex. An empty or unconvertible folder clears the setting,
  // and drive names then start at the current folder.
  std::string host = folder.empty() ? std::string() : Sys_NativePath(folder);
  std::lock_guard<std::mutex> lock(basemutex);
  basefolder = host;
}

std::string Sys_BaseFolder() {
  {
    std::lock_guard<std::mutex> lock(basemutex);
    if (!basefolder.empty()) return basefolder;
  }
  return Sys_CurrentFolder();
}

std::string Sys_NativePath(const std::string& name) {
  hostparts_t host;
  if (!ProgramToHostParts(name, host)) return std::string();
  return ResolveHostParts(host);
}

std::string Sys_ToProgramPath(const std::string& hostpath) {
  std::string out = hostpath;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string Sys_FullPathOf(const std::string& name) { return Sys_ToProgramPath(Sys_NativePath(name)); }

// ---- Queries and whole-file operations ----

bool Sys_FileIsPresent(const std::string& name) {
  std::string path = Sys_NativePath(name);
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Sys_FolderIsPresent(const std::string& name) {
  std::string path = Sys_NativePath(name);
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t Sys_FileSize(const std::string& name) {
  std::string path = Sys_NativePath(name);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool Sys_DeleteFile(const std::string& name) {
  std::string path = Sys_NativePath(name);
  return !path.empty() && unlink(path.c_str()) == 0;
}

bool Sys_RenameFile(const std::string& oldname, const std::string& newname) {
  std::string from = Sys_NativePath(oldname);
  hostparts_t host;
  struct stat src;
  if (from.empty() || lstat(from.c_str(), &src) != 0) return false;
  if (!ProgramToHostParts(newname, host) || host.parts.empty()) return false;
  // Kept before ResolveHostParts overwrites the last component with the disk spelling. When Foo is
  // renamed to "foo", the resolved path ends in Foo again and the requested case survives only
  // here.
  std::string given = host.parts.back();
  std::string to = ResolveHostParts(host);
  struct stat dst;
  if (lstat(to.c_str(), &dst) == 0) {
    // The new name already names an entry: only the same one may be renamed
    // onto it, which changes the case of its name.
    if (dst.st_dev != src.st_dev || dst.st_ino != src.st_ino) {
      errno = EEXIST;
      return false;
    }
    std::string parent = ParentOf(to);
    to = (parent == "/" ? "" : parent) + "/" + given;
    if (to == from) return true;
  }
  return RenameNoReplace(from, to) == 0;
}

bool Sys_MakeFolder(const std::string& name) {
  std::string path = Sys_NativePath(name);
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool Sys_MakeFolderPath(const std::string& name) {
  hostparts_t host;
  if (!ProgramToHostParts(name, host)) return false;
  std::string whole = ResolveHostParts(host);
  struct stat st;
  if (stat(whole.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Creates the prefixes from the top down: for /a/b/c these are /a, /a/b and /a/b/c. Existing
  // ones answer EEXIST, also when another process makes one meanwhile; as plain files answer the
  // same, the stat at the end decides.
  for (size_t i = 1; i <= host.parts.size(); ++i) {
    std::string path = JoinHostParts(host.parts, i);
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return stat(whole.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Sys_RemoveFolder(const std::string& name) {
  std::string path = Sys_NativePath(name);
  return !path.empty() && rmdir(path.c_str()) == 0;
}

// ---- Open files ----

TSysFile::~TSysFile() {
  if (fd_ >= 0) close(fd_);
}

TSysFile::TSysFile(TSysFile&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  // The source gives up the descriptor, or both destructors would close it and the second might
  // hit a number reused by another open.
  other.fd_ = -1;
}

TSysFile& TSysFile::operator=(TSysFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

bool TSysFile::Open(const std::string& name, int32_t mode) {
  if (fd_ >= 0) Close();
  // Cleared after the Close above, so that a failure to close the old file is not taken for one of
  // this open.
  error_ = 0;
  int flags;
  switch (mode) {
    case SYS_OPEN_CREATE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case SYS_OPEN_READ: flags = O_RDONLY; break;
    case SYS_OPEN_READWRITE: flags = O_RDWR; break;
    default: error_ = EINVAL; return false;
  }
  std::string path = Sys_NativePath(name);
  if (path.empty()) {
    error_ = name.find('\0') != std::string::npos ? EINVAL : ENOENT;
    return false;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  // A folder opens read-only on this system; the engine never wants that.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error_ = EISDIR;
    return false;
  }
  fd_ = fd;
  return true;
}

bool TSysFile::Close() {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  int result = close(fd_);
  // Given up whatever close returned: on Linux the descriptor is gone even after EINTR, and a
  // second close could hit another file.
  fd_ = -1;
  if (result != 0 && errno != EINTR) {
    error_ = errno;
    return false;
  }
  return true;
}

int32_t TSysFile::Read(void* buffer, int32_t count) {
  if (fd_ < 0) {
    error_ = EBADF;
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t got = read(fd_, out + done, static_cast<size_t>(count - done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // End of file: a short count without a new error_. An earlier error stays, as reads do not
    // clear it.
    if (got == 0) break;
    done += static_cast<int32_t>(got);
  }
  return done;
}

int32_t TSysFile::Write(const void* buffer, int32_t count) {
  if (fd_ < 0) {
    error_ = EBADF;
    return 0;
  }
  const char* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t put = write(fd_, in + done, static_cast<size_t>(count - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // A write that takes nothing and reports no error would otherwise repeat forever.
    if (put == 0) {
      error_ = ENOSPC;
      break;
    }
    done += static_cast<int32_t>(put);
  }
  return done;
}

int64_t TSysFile::Seek(int64_t position) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  if (position < 0) {
    error_ = EINVAL;
    return -1;
  }
  off_t at = lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  if (at < 0) {
    error_ = errno;
    return -1;
  }
  return static_cast<int64_t>(at);
}

int64_t TSysFile::Position() const {
  if (fd_ < 0) return -1;
  off_t at = lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t TSysFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool TSysFile::Sync() {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  if (fsync(fd_) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

// ---- Safe replacement ----

TSysAtomicFile::~TSysAtomicFile() { Abandon(); }

bool TSysAtomicFile::Begin(const std::string& name) {
  Abandon();
  error_ = 0;
  target_ = Sys_NativePath(name);
  if (target_.empty() || target_ == "/") {
    error_ = name.empty() ? ENOENT : EINVAL;
    return false;
  }
  // A link is followed, so that the file it points to gets the new content.
  struct stat st;
  bool present = stat(target_.c_str(), &st) == 0;
  if (present && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return false;
  }
  struct stat lst;
  // Without this step the rename in Commit would replace the link itself and leave its target
  // unchanged. The temporary also goes to the real file's folder, as rename works only within one
  // file system.
  if (present && lstat(target_.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = realpath(target_.c_str(), nullptr)) {
      target_ = real;
      free(real);
    }
  }
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // A fresh name for each attempt; only a taken name or an interrupted call is retried. If all
    // 100 attempts fail that way, the last errno is reported.
    temppath_ = TempNameFor(target_);
    fd = open(temppath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    error_ = errno;
    temppath_.clear();
    return false;
  }
  // Carries the old file's permission bits over; the rename would otherwise leave those of a newly
  // created file.
  if (present) fchmod(fd, st.st_mode & 07777);
  file_.fd_ = fd;
  file_.error_ = 0;
  return true;
}

bool TSysAtomicFile::Commit() {
  if (!file_.IsOpen() || temppath_.empty()) {
    error_ = EBADF;
    return false;
  }
  // The data is synced before the rename, so that the target's name is not switched to content
  // that has yet to reach the disk.
  if (!file_.Sync() || !file_.Close()) {
    error_ = file_.Error();
    Abandon();
    return false;
  }
  if (rename(temppath_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    Abandon();
    return false;
  }
  // The temporary name no longer exists; clearing it keeps Abandon, which the destructor calls,
  // from unlinking anything.
  temppath_.clear();
  SyncFolder(ParentOf(target_));
  return true;
}

// Does nothing once committed or when nothing was begun, so Begin and the destructor call it
// unconditionally. It leaves target_ and error_ alone, which lets Commit set its error first.
void TSysAtomicFile::Abandon() {
  if (file_.IsOpen()) file_.Close();
  if (!temppath_.empty()) unlink(temppath_.c_str());
  temppath_.clear();
}

bool Sys_WriteFileAtomic(const std::string& name, const void* data, int64_t size) {
  TSysAtomicFile out;
  if (size < 0 || !out.Begin(name)) return false;
  const char* bytes = static_cast<const char*>(data);
  int64_t done = 0;
  while (done < size) {
    // Write counts in int32_t, so pieces stay within 1 GiB: 2.5 GiB go out as 1, 1 and 0.5. A size
    // of 0 skips the loop and commits an empty file.
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
    if (out.File().Write(bytes + done, chunk) != chunk) return false;
    done += chunk;
  }
  return out.Commit();
}

bool Sys_WriteFileAtomic(const std::string& name, const std::string& bytes) {
  return Sys_WriteFileAtomic(name, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---- Listings ----

bool Sys_MatchMask(const std::string& mask, const std::string& name) {
  // A final ".*" may also take nothing: "NAME.*" takes "NAME".
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      Sys_MatchMask(mask.substr(0, mask.size() - 2), name))
    return true;
  // next[j]: mask[i+1..] matches name[j..]; here[j]: mask[i..] matches it.
  const size_t n = name.size();
  std::vector<char> next(n + 1, 0), here(n + 1, 0);
  // The mask is worked through from its end with two rows. An empty rest of the mask matches only
  // the empty tail of the name, hence the single 1 at n.
  next[n] = 1;
  for (size_t i = mask.size(); i-- > 0;) {
    const char m = UpperAscii(mask[i]);
    for (size_t j = n + 1; j-- > 0;) {
      bool ok;
      if (m == '*') {
        // Either * takes nothing more (next[j]) or it takes name[j] and stays active (here[j + 1],
        // filled already because j runs down).
        ok = next[j] || (j < n && here[j + 1]);
      } else if (m == '?') {
        ok = (j < n && name[j] != '.') ? next[j + 1] != 0 : next[j] != 0;
      } else {
        ok = j < n && UpperAscii(name[j]) == m && next[j + 1];
      }
      here[j] = ok ? 1 : 0;
    }
    std::swap(here, next);
  }
  return next[0] != 0;
}

bool Sys_NameLess(const std::string& a, const std::string& b) {
  int order = UpperAsciiText(a).compare(UpperAsciiText(b));
  if (order != 0) return order < 0;
  return a < b;
}

std::vector<sysfileentry_t> Sys_ListFolder(const std::string& mask) {
  std::vector<sysfileentry_t> entries;
  if (mask.find('\0') != std::string::npos) return entries;
  size_t cut = mask.find_last_of("\\/");
  std::string folder;
  std::string pattern;
  if (cut != std::string::npos) {
    // The separator stays in the folder part: for "\*.txt" that leaves "\", the host's root, where
    // an empty name would be refused.
    folder = Sys_NativePath(mask.substr(0, cut + 1));
    pattern = mask.substr(cut + 1);
  } else if (IsDriveName(mask)) {
    folder = Sys_NativePath(mask.substr(0, 2));
    pattern = mask.substr(2);
  } else {
    folder = Sys_CurrentFolder();
    pattern = mask;
  }
  if (folder.empty()) return entries;
  if (pattern.empty()) pattern = "*";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return entries;
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  while (dirent* entry = readdir(dir)) {
    std::string entryname = entry->d_name;
    if (!Sys_MatchMask(pattern, entryname)) continue;
    bool isfolder = entry->d_type == DT_DIR;
    // d_type does not tell what a link leads to, and some file systems report no type; stat
    // answers for both. A broken link is listed as a non-folder.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isfolder = stat((prefix + entryname).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(sysfileentry_t{std::move(entryname), isfolder});
  }
  closedir(dir);
  // Sort on upper-cased keys made once, not once per comparison.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(UpperAsciiText(entries[i].name), i);
  std::sort(keys.begin(), keys.end(), [&entries](const auto& a, const auto& b) {
    int order = a.first.compare(b.first);
    return order != 0 ? order < 0 : entries[a.second].name < entries[b.second].name;
  });
  std::vector<sysfileentry_t> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  return sorted;
}

// ---- Process environment ----

std::string Sys_GetEnv(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::string();
  const char* value = getenv(name.c_str());
  return value != nullptr ? value : std::string();
}

std::string Sys_CurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(strlen(buffer.c_str()));
      return buffer;
    }
    // Only a buffer that is too small is worth another try; the size doubles from 256 bytes and
    // the last attempt is made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool Sys_SetCurrentFolder(const std::string& name) {
  std::string path = Sys_NativePath(name);
  return !path.empty() && chdir(path.c_str()) == 0;
}

std::string Sys_ExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return std::string();
    // readlink cuts a long path without telling, so a completely filled buffer may be incomplete
    // and is tried again larger.
    if (static_cast<size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<size_t>(got));
      return buffer;
    }
    if (buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string Sys_ErrorText(int32_t error) {
  char buffer[256];
  // The GNU form returns the text, which may or may not be in the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace quarn
