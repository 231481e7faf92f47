#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Files, folders and paths of the host system, in the program's own terms.
//
// Every name handed to these routines is a program name: "\" and "/" both
// separate components, runs of separators count as one, "." and ".." are
// taken apart by text (as the original platform did), and each component is
// looked up case-insensitively: the exact name first, then a scan of the
// folder that compares ASCII letters without case (the first match in byte
// order wins when several names differ only in case). Components that do not
// exist keep the case they were given, so a new file or folder is created
// with the caller's spelling inside the existing folders it resolved to.
//
// A drive-letter name ("c:\quarn\QUARN.INI", any letter) belongs to the
// original install: the drive's root is the base folder, and a first
// component "quarn" (any case) is the install folder itself, so that name
// maps to <base>/QUARN.INI and "c:\temp\a.png" to <base>/temp/a.png. ".."
// never climbs above the base folder in such a name. A name that starts with
// a separator is an absolute host path; any other name is relative to the
// current folder.
//
// Names never pass through a shell. A name holding a NUL byte names nothing.

namespace quarn {

// ---- Base folder and path conversion ----

// Sets the folder that drive-letter names map to; a relative name is taken
// from the current folder now. An empty name (the state at start) means the
// current folder at the time of each call; the program entry fixes the base
// folder at start-up with Sys_SetBaseFolder(Sys_CurrentFolder()).
void Sys_SetBaseFolder(const std::string& folder);
// The base folder as a host path, or the current folder when none was set.
std::string Sys_BaseFolder();

// The absolute host path of a program name ("/" separators, no trailing
// separator except for "/"), each existing component in its on-disk case.
// Empty for an empty name, a name holding NUL, or when the current folder
// cannot be read.
std::string Sys_NativePath(const std::string& name);
// Sys_NativePath in the program's form, every "/" turned into "\"; such a
// name maps back to the same host path.
std::string Sys_FullPathOf(const std::string& name);
// Every "/" of a host path turned into "\" (the program's form).
std::string Sys_ToProgramPath(const std::string& hostpath);

// ---- Queries and whole-file operations ----

// A file (anything but a folder) exists under the name.
bool Sys_FileIsPresent(const std::string& name);
// A folder exists under the name.
bool Sys_FolderIsPresent(const std::string& name);
// Size in bytes of the file, -1 when there is no such file (or it is a folder).
int64_t Sys_FileSize(const std::string& name);
// Deletes a file (not a folder); true on success.
bool Sys_DeleteFile(const std::string& name);
// Renames a file or folder; fails when the new name already names another
// entry (a change of case only, or of folder, of the same entry is allowed).
// The new name's last component keeps the given case. True on success.
bool Sys_RenameFile(const std::string& oldname, const std::string& newname);
// Creates one folder (the parent must exist); false when it exists already
// or cannot be made.
bool Sys_MakeFolder(const std::string& name);
// Creates a folder with every missing parent; true when the folder exists
// afterwards.
bool Sys_MakeFolderPath(const std::string& name);
// Removes an empty folder; true on success.
bool Sys_RemoveFolder(const std::string& name);

// ---- Open files ----

// Open modes of TSysFile::Open, as the engine's file streams number them.
constexpr int32_t SYS_OPEN_CREATE = 0;     // create or truncate, read and write
constexpr int32_t SYS_OPEN_READ = 1;       // an existing file, read only
constexpr int32_t SYS_OPEN_READWRITE = 2;  // an existing file, read and write

// One open host file: unbuffered block reads and writes at a 64-bit position.
// Closed when destroyed. Transfers never fail loudly: they return the number
// of bytes moved and leave the reason in Error().
class TSysFile {
 public:
  TSysFile() = default;
  ~TSysFile();
  TSysFile(TSysFile&& other) noexcept;
  TSysFile& operator=(TSysFile&& other) noexcept;
  TSysFile(const TSysFile&) = delete;
  TSysFile& operator=(const TSysFile&) = delete;

  // Closes any file held, then opens the name in one of the SYS_OPEN_ modes
  // (a folder never opens as a file). False on failure, with Error() set;
  // another mode fails with EINVAL.
  bool Open(const std::string& name, int32_t mode);
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the file; false when the system reported an error (or nothing
  // was open). The object may be opened again.
  bool Close();

  // Moves up to count bytes from the position into the buffer and advances
  // by them; fewer only at the end of the file or on an error. 0 when count
  // <= 0 or no file is open.
  int32_t Read(void* buffer, int32_t count);
  // Writes count bytes at the position and advances by the bytes written;
  // fewer only on an error (disk full, a read-only file).
  int32_t Write(const void* buffer, int32_t count);
  // Sets the position from the start (beyond the end is allowed; the file
  // grows on the next write); returns the new position, -1 on failure
  // (negative position, no file), which leaves the position unchanged.
  int64_t Seek(int64_t position);
  // Current position; -1 when no file is open.
  int64_t Position() const;
  // Current size in bytes; -1 when no file is open.
  int64_t Size() const;
  // Forces the written bytes to the disk; true on success.
  bool Sync();

  // System error number (errno) of the last failure, 0 when none; kept until
  // the next failure or Open.
  int32_t Error() const { return error_; }

 private:
  friend class TSysAtomicFile;
  int fd_ = -1;
  int32_t error_ = 0;
};

// Safe replacement of a file: the new content goes to a temporary file in
// the same folder, which is forced to disk and renamed over the old file in
// one step, so readers and a crash see either the old or the new content.
// An unfinished replacement is abandoned when the object is destroyed.
//   TSysAtomicFile out;
//   if (out.Begin(name)) { out.File().Write(...); ok = out.Commit(); }
class TSysAtomicFile {
 public:
  TSysAtomicFile() = default;
  ~TSysAtomicFile();
  TSysAtomicFile(const TSysAtomicFile&) = delete;
  TSysAtomicFile& operator=(const TSysAtomicFile&) = delete;

  // Abandons any replacement in progress and starts one for the name (the
  // folder must exist; the name must not be a folder). The temporary file
  // takes the old file's permissions. False on failure, with Error() set.
  bool Begin(const std::string& name);
  // The temporary file, open for writing (closed when no replacement runs).
  TSysFile& File() { return file_; }
  // Forces the temporary file to disk and renames it over the target. True
  // when the new content is in place; on false the old file is untouched and
  // the temporary file is gone.
  bool Commit();
  // Closes and deletes the temporary file; the old file stays as it was.
  void Abandon();
  // Host path of the temporary file while a replacement runs, else empty.
  const std::string& TempPath() const { return temppath_; }
  int32_t Error() const { return error_; }

 private:
  TSysFile file_;
  std::string target_;
  std::string temppath_;
  int32_t error_ = 0;
};

// Replaces (or creates) a whole file safely with the bytes; true on success.
bool Sys_WriteFileAtomic(const std::string& name, const std::string& bytes);
bool Sys_WriteFileAtomic(const std::string& name, const void* data, int64_t size);

// ---- Listings ----

// One entry of a folder listing: its name as stored, and whether it is a
// folder (a link counts as what it points to).
struct sysfileentry_t {
  std::string name;
  bool isfolder;
};

// Whether a name matches a DOS mask, ASCII letters without case: "*" takes
// any run of characters, "?" one character other than "." or none where the
// name ends or reaches a "." ("GAME?.SAV" takes "GAME.SAV", "A?C" does not
// take "A.C"), and a final ".*" may also take nothing, so "*.*" and "NAME.*"
// take names without a dot.
bool Sys_MatchMask(const std::string& mask, const std::string& name);

// Orders names by the bytes of their upper-cased forms, then by their own
// bytes: the order of every listing, the same on every machine.
bool Sys_NameLess(const std::string& a, const std::string& b);

// The entries of one folder that match a mask: "DATA\SAVES\*.SAV" lists the
// folder DATA\SAVES (resolved as any name); a mask without folder lists the
// current folder; an empty last component takes every entry. "." and ".."
// are listed like other folders when the mask takes them ("*.*" does).
// Sorted by Sys_NameLess; empty when the folder is missing or unreadable.
std::vector<sysfileentry_t> Sys_ListFolder(const std::string& mask);

// ---- Process environment ----

// The environment variable's value as stored (untrimmed); empty when unset.
std::string Sys_GetEnv(const std::string& name);
// The current folder as an absolute host path; empty when it cannot be read.
std::string Sys_CurrentFolder();
// Makes the folder the current folder; true on success.
bool Sys_SetCurrentFolder(const std::string& name);
// Absolute host path of the running executable; empty when unknown.
std::string Sys_ExecutablePath();

// Text of a system error number, for messages.
std::string Sys_ErrorText(int32_t error);

}  // namespace quarn
