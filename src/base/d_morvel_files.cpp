// Disk files: TFile, TCachedFile, the log text writers, and the file and
// path helpers. Everything reaches the disk through the platform layer,
// which resolves program names without regard to case.
#include <cstring>
#include <vector>

#include "base/d_morvel.h"
#include "platform/sys_files.h"

namespace quarn {

namespace {

// Brings a 64-bit position or size into 0..2147483647, because the stream interface is 32-bit. A
// seek that works out to -15 lands on 0 instead of going to the disk layer as a negative number.
int32_t ClampToStream(int64_t v) {
  if (v < 0) return 0;
  if (v > 2147483647) return 2147483647;
  return static_cast<int32_t>(v);
}

bool IsPathDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

}  // namespace

// ---- TFile ----

TFile::TFile(const std::string& name, int32_t mode) : FFile(std::make_unique<TSysFile>()) {
  // The result is not passed on, so a constructed object may hold an unopened file. IsOpen is the
  // way to find out.
  OpenUntypedFile(*FFile, name, mode);
}

TFile::~TFile() = default;

bool TFile::IsOpen() const { return FFile->IsOpen(); }

int32_t TFile::DiskRead(void* buffer, int32_t count) {
  if (BeforeIO != nullptr) BeforeIO();
  int32_t n = FFile->Read(buffer, count);
  if (AfterIO != nullptr) AfterIO();
  // A negative count from the platform layer becomes 0, so callers can add the result to a
  // position without checking it first.
  return n > 0 ? n : 0;
}

int32_t TFile::DiskWrite(const void* buffer, int32_t count) {
  if (BeforeIO != nullptr) BeforeIO();
  int32_t n = FFile->Write(buffer, count);
  if (AfterIO != nullptr) AfterIO();
  return n > 0 ? n : 0;
}

void TFile::DiskSeek(int32_t position) { FFile->Seek(position); }

// A zero or negative count returns before DiskRead, so neither hook runs and the file is not
// touched.
int32_t TFile::Read(void* buffer, int32_t count) { return count > 0 ? DiskRead(buffer, count) : 0; }

int32_t TFile::Write(const void* buffer, int32_t count) { return count > 0 ? DiskWrite(buffer, count) : 0; }

int32_t TFile::Seek(int32_t offset, uint16_t origin) {
  int64_t target = 0;
  switch (origin) {
    case sFromBeginning:
      target = offset;
      break;
    case sFromCurrent:
      // Widened before the addition, so a position near the 32-bit limit cannot overflow before
      // ClampToStream sees it.
      target = static_cast<int64_t>(Position()) + offset;
      break;
    case sFromEnd:
      // The offset counts backwards from the end: size 100 with offset 10 gives 90.
      target = static_cast<int64_t>(Size()) - offset;
      break;
    default:
      break;
  }
  const int32_t position = ClampToStream(target);
  DiskSeek(position);
  return position;
}

int32_t TFile::Size() { return ClampToStream(FFile->Size()); }

int32_t TFile::Position() { return ClampToStream(FFile->Position()); }

// ---- TCachedFile ----

TCachedFile::TCachedFile(const std::string& name, int32_t buffersize, int32_t mode) : TFile(name, mode) {
  // The base constructor has already tried to open the file, so its size can cap the buffer: a
  // 300-byte file with a requested 4096 gets 300 bytes. An empty file gets a zero-sized buffer,
  // and every read then takes the direct path in Read.
  const int32_t filesize = TFile::Size();
  FBufferSize = buffersize < filesize ? buffersize : filesize;
  if (FBufferSize < 0) FBufferSize = 0;
  FBuffer = static_cast<uint8_t*>(AllocTracked(static_cast<size_t>(FBufferSize)));
  FLogicalPosition = 0;
  ResetCache();
  FFileSize = filesize;
}

// The size must equal the one allocated in the constructor, so FBufferSize may not change during
// the object's life.
TCachedFile::~TCachedFile() { FreeTracked(FBuffer, static_cast<size_t>(FBufferSize)); }

int32_t TCachedFile::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // Computed in 64 bits, since position plus count can pass the 32-bit limit.
  const int64_t end = static_cast<int64_t>(FLogicalPosition) + count;
  // Only a request lying wholly inside the cached span is served from memory. With a span of
  // 100..200, 20 bytes at 150 are a hit, but 20 bytes at 190 end at 210 and cause a refill
  // starting at 190.
  if (FCacheStart >= 0 && FCacheStart <= FLogicalPosition && end <= FCacheEnd) {
    std::memcpy(buffer, FBuffer + (FLogicalPosition - FCacheStart), static_cast<size_t>(count));
    FLogicalPosition += count;
    return count;
  }
  // Cache hits and Seek move only FLogicalPosition, so the disk position can be anywhere and must
  // be set before each transfer.
  DiskSeek(FLogicalPosition);
  if (count <= FBufferSize) {
    // Refill from the read's start, also when it began inside the old span.
    const int32_t got = DiskRead(FBuffer, FBufferSize);
    FCacheStart = FLogicalPosition;
    FCacheEnd = FLogicalPosition + got;
    // Near the end of the file the refill can be shorter than the request: 50 bytes asked for at
    // 990 of 1000 yield 10.
    const int32_t n = count < got ? count : got;
    if (n > 0) std::memcpy(buffer, FBuffer, static_cast<size_t>(n));
    FLogicalPosition += n;
    return n;
  }
  // Larger than the cache: straight into the caller's buffer.
  const int32_t n = DiskRead(buffer, count);
  FLogicalPosition += n;
  return n;
}

int32_t TCachedFile::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // Writes are not buffered. They go to disk at the logical position, which then advances only by
  // the bytes really written.
  DiskSeek(FLogicalPosition);
  const int32_t n = DiskWrite(buffer, count);
  FLogicalPosition += n;
  // Keeps the size that sFromEnd relies on up to date without asking the disk. Overwriting inside
  // the file leaves it unchanged.
  if (FLogicalPosition > FFileSize) FFileSize = FLogicalPosition;
  // The cached bytes may be stale now.
  ResetCache();
  return n;
}

// Does no disk access. The new logical position takes effect at the next transfer, and an unknown
// origin leaves it where it was.
int32_t TCachedFile::Seek(int32_t offset, uint16_t origin) {
  switch (origin) {
    case sFromBeginning:
      FLogicalPosition = ClampToStream(offset);
      break;
    case sFromCurrent:
      FLogicalPosition = ClampToStream(static_cast<int64_t>(FLogicalPosition) + offset);
      break;
    case sFromEnd:
      FLogicalPosition = ClampToStream(static_cast<int64_t>(FFileSize) - offset);
      break;
    default:
      break;
  }
  return FLogicalPosition;
}

// ---- Text writers ----

void FileWriteText(TSysFile& file, std::string_view text) {
  if (!text.empty()) file.Write(text.data(), static_cast<int32_t>(text.size()));
}

void StreamWriteText(TFile* stream, std::string_view text) {
  // Writes straight to the file record, so the hooks around DiskWrite do not run. A null stream
  // drops the text.
  if (stream != nullptr) FileWriteText(stream->FileRecord(), text);
}

// ---- Files and paths ----

bool FileIsPresent(const std::string& name) { return Sys_FileIsPresent(name); }

bool FolderIsPresent(const std::string& name) { return Sys_FolderIsPresent(name); }

std::string FullPathOf(const std::string& name) { return Sys_FullPathOf(name); }

void DeleteFileIfPresent(const std::string& name) {
  if (Sys_FileIsPresent(name)) Sys_DeleteFile(name);
}

// Scans from the end and returns the extension with its dot: "a.tar.gz" gives ".gz". A delimiter
// met first ends the scan, so a dot in a folder name does not count.
std::string FileExtOf(std::string_view name) {
  for (size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (c == '.') return std::string(name.substr(i - 1));
    if (IsPathDelimiter(c)) break;
  }
  return std::string();
}

// Splits at a backslash or colon only, so "a/b.txt" comes back whole. LastPathComponent accepts
// both slashes but not the colon.
std::string FileNameOf(std::string_view path) {
  size_t at = path.find_last_of("\\:");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string LastPathComponent(std::string_view path) {
  size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string ForwardToBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string NormalizeBackslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/') c = '\\';
    // Drops a backslash that follows one already written, so "a//b" becomes "a\b".
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  return out;
}

std::string DefaultMask(std::string_view mask) { return mask.empty() ? std::string("*.*") : std::string(mask); }

std::string FirstFileMatching(const std::string& mask) {
  std::vector<sysfileentry_t> entries = Sys_ListFolder(DefaultMask(mask));
  return entries.empty() ? std::string() : entries.front().name;
}

// The caller owns the list, which is empty rather than null when nothing matches.
std::unique_ptr<TDStringList> FilesMatching(const std::string& mask) {
  auto list = std::make_unique<TDStringList>();
  for (const sysfileentry_t& e : Sys_ListFolder(DefaultMask(mask))) list->Add(e.name);
  return list;
}

bool OpenUntypedFile(TSysFile& file, const std::string& name, int32_t mode) {
  // Any other mode fails here, before the file record is touched.
  if (mode != fCreate && mode != fOpenRead && mode != fOpenReadWrite) return false;
  return file.Open(name, mode);
}

int64_t FileSizeByName(const std::string& name) {
  int64_t size = Sys_FileSize(name);
  return size > 0 ? size : 0;
}

bool MakeFolder(const std::string& path) { return Sys_MakeFolder(path); }

void MakeFolderPath(const std::string& path) {
  if (Sys_FolderIsPresent(path)) return;
  // Tries the single folder first and falls back to building the whole path only when that fails,
  // as it would with a missing parent.
  if (!Sys_MakeFolder(path)) Sys_MakeFolderPath(path);
}

}  // namespace quarn
