/*
 * Keeps one numbered table of lumps gathered from WADs and single files, and serves look-ups by
 * name, reads and zone-cached copies from it. W_InitMultipleFiles rebuilds the table, mounting
 * each listed file through W_AddFile, while W_RuntimeLoad and W_Reload change it later. A lump
 * number indexes lumpinfo, hashnext and lumpcache alike, so numbers already handed out keep their
 * place until the next rebuild. After lumps are added or renamed W_InitLumpHash has to run, since
 * look-ups follow its chains and namespace flags. A name becomes a number in W_CheckNumForName,
 * and the bytes then come through ReadLumpBytes from the lump's stream or the reloadable file.
 */
#include "base/w_wad.h"

#include <cstdint>
#include <vector>

#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "base/d_services.h"

namespace quarn {

// The null result stands for "nothing to mount"; W_AddFile, on a null from its converter, leaves
// before it touches the directory.
std::unique_ptr<TDStream> W_RefuseLegacyContainer(const std::string& name) {
  I_WarningFmt("W_AddFile(): %s needs the legacy data converter, not added\r\n", name);
  return nullptr;
}

// Holds borrowed stream pointers: the streams belong to the caller's file list or to the records
// in runtimefiles. A null stream marks a lump of the reloadable file.
std::vector<lumpinfo_t> lumpinfo;
// Follows lumpinfo.size(); code that appends to the table must bring it up to date, as the bounds
// checks use this count.
int32_t numlumps = 0;
// A slot is null while its lump is not cached. Zone blocks keep the address of their slot as
// owner, so the array may be moved or freed only after RetargetCacheOwners.
void** lumpcache = nullptr;
// Slots allocated, not slots in use; it can be above or below numlumps until EnsureCache runs.
int32_t lumpcachesize = 0;
// Borrowed from hashstore. While it is null, look-ups scan the directory instead.
lumphash_t* lumphash = nullptr;
// Empty while no file is reloadable. Its lumps are reloadfirst .. reloadfirst + reloadcount - 1.
std::string reloadfile;
int32_t reloadfirst = 0;
int32_t reloadcount = 0;
// Each name carries an rtlinfo_t as its object, freed by hand in FreeRuntimeFiles.
TDStringList* runtimefiles = nullptr;
TDStringList* queuedwads = nullptr;


namespace {

// Read cache of the files lumps are read from.
constexpr int32_t kReadCache = 65535;
// Slots the cache array keeps beyond numlumps for run-time loads.
constexpr int32_t kCacheReserve = 1024;
// Trailer magic of the legacy data container.
constexpr uint32_t kVOZMagic = 0xDF73B489;

std::unique_ptr<lumphash_t[]> hashstore;
// The next lower lump whose name falls into the same bucket, -1 at the end:
// each bucket's chain runs from its highest lump down.
std::vector<int32_t> hashnext;
// Pak WADs mounted by W_InitMultipleFiles, mounted again when the directory
// is rebuilt from scratch.
std::unique_ptr<TDStringList> initpakwads;

// Nine characters hold an eight-letter marker and its NUL. ns is a bit number, not a mask:
// namespace 1 shows up in a lump's flags as 1 << 1 = 2.
struct markerdef_t {
  char start[9];
  char end[9];
  int32_t ns;
};

// Several marker pairs share a namespace, and they share its counter too. A lump between G_START
// and G_END gets the same flag, 1 << 3 = 8, as one between P_START and P_END.
constexpr markerdef_t kMarkers[] = {
    {"F_START", "F_END", 1},   {"F1_START", "F1_END", 1}, {"F2_START", "F2_END", 1}, {"F3_START", "F3_END", 1},
    {"F4_START", "F4_END", 1}, {"F5_START", "F5_END", 1}, {"F6_START", "F6_END", 1}, {"F7_START", "F7_END", 1},
    {"F8_START", "F8_END", 1}, {"F9_START", "F9_END", 1}, {"F0_START", "F0_END", 1}, {"FF_START", "FF_END", 1},
    {"S_START", "S_END", 2},   {"S1_START", "S1_END", 2}, {"S2_START", "S2_END", 2}, {"S3_START", "S3_END", 2},
    {"S4_START", "S4_END", 2}, {"S5_START", "S5_END", 2}, {"S6_START", "S6_END", 2}, {"S7_START", "S7_END", 2},
    {"S8_START", "S8_END", 2}, {"S9_START", "S9_END", 2}, {"S0_START", "S0_END", 2}, {"SS_START", "SS_END", 2},
    {"P_START", "P_END", 3},   {"P1_START", "P1_END", 3}, {"P2_START", "P2_END", 3}, {"P3_START", "P3_END", 3},
    {"P4_START", "P4_END", 3}, {"P5_START", "P5_END", 3}, {"P6_START", "P6_END", 3}, {"P7_START", "P7_END", 3},
    {"P8_START", "P8_END", 3}, {"P9_START", "P9_END", 3}, {"P0_START", "P0_END", 3}, {"PP_START", "PP_END", 3},
    {"G_START", "G_END", 3},   {"VX_START", "VX_END", 4}, {"HI_START", "HI_END", 5},
};
constexpr int32_t kMarkerCount = static_cast<int32_t>(sizeof(kMarkers) / sizeof(kMarkers[0]));
static_assert(kMarkerCount == 39);

// Turns eight name bytes into one integer so that W_InitLumpHash can compare markers in one step.
// This works only if the bytes after the name are zero, which the initialisers of kMarkers ensure.
// The copy through memcpy needs no alignment.
uint64_t NameKey(const char* c) {
  uint64_t k;
  std::memcpy(&k, c, 8);
  return k;
}

// Little-endian on every host: bytes 10 01 00 00 (hex) give 272. A set top bit gives a negative
// number, which ReadDirectory tests for.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The look-up form of a name: up to 8 characters, upper case, NUL-padded.
lumpname8_t LookupName(std::string_view name) {
  lumpname8_t out{};
  const size_t n = name.size() < 8 ? name.size() : 8;
  for (size_t i = 0; i < n && name[i] != '\0'; ++i) out.c[i] = CharUpperAscii(name[i]);
  return out;
}

// Upper case up to the first NUL, NUL after it.
lumpname8_t DirectoryName(const uint8_t* raw) {
  // Whatever a WAD stores after the NUL is dropped, as keys are taken over all eight bytes and
  // leftovers there would make equal names differ.
  lumpname8_t out{};
  for (int32_t i = 0; i < 8 && raw[i] != 0; ++i) out.c[i] = CharUpperAscii(static_cast<char>(raw[i]));
  return out;
}

// Unsigned arithmetic, so overflow wraps. "AB" gives 177573 + 65 = 177638, then 177638 * 33 + 66 =
// 5862120, of which the low bits pick the bucket. The mask covers all buckets only while
// LUMPHASHSIZE is a power of two. Names must be upper-cased first, or the same name lands in
// another bucket.
int32_t BucketOf(const lumpname8_t& name) {
  uint32_t h = 177573u + static_cast<uint8_t>(name.c[0]);
  for (int32_t i = 1; i < 8 && name.c[i] != '\0'; ++i) h = h * 33u + static_cast<uint8_t>(name.c[i]);
  return static_cast<int32_t>(h & (LUMPHASHSIZE - 1));
}

// The copy supplies the terminating NUL that a string_view does not promise.
int32_t AliasLumpNum(std::string_view name) {
  const std::string text(name);
  return D_Race.QB_GetAliasLumpNum(text.c_str());
}

// Mask 0 accepts a lump from anywhere; otherwise one common bit is enough. Mask 6 (2 + 4) takes
// lumps of namespace 1 or 2.
bool Matches(const lumpinfo_t& l, const lumpname8_t& name, int32_t mask) {
  return l.name == name && (mask == 0 || (l.flags & mask) != 0);
}

// One directory entry as stored.
struct wadentry_t {
  int32_t position;
  int32_t size;
  // Raw bytes: a name of eight letters has no NUL, and the case is as stored. DirectoryName makes
  // it usable.
  uint8_t name[8];
};

// Reads the header's count and directory offset and the directory itself;
// every count and offset is checked against the stream's size first. False
// with a warning naming the file when the directory cannot be trusted.
bool ReadDirectory(TDStream& stream, const char* routine, const std::string& filename, uint8_t header[12],
                   std::vector<wadentry_t>& directory) {
  const int32_t filesize = stream.Size();
  stream.Seek(0, sFromBeginning);
  if (stream.Read(header, 12) != 12) {
    I_WarningFmt("%s: %s is too short for a WAD header\r\n", routine, filename);
    return false;
  }
  const int32_t count = Get32(header + 4);
  const int32_t offset = Get32(header + 8);
  // The division bounds the count by what the file could hold: 60 bytes leave room for (60 - 12) /
  // 16 = 3 entries. It also keeps count * 16 below within 32 bits.
  if (count < 0 || count > (filesize - 12) / 16) {
    I_WarningFmt("%s: %s has a bad lump count (%d)\r\n", routine, filename, count);
    return false;
  }
  // Summed in 64 bits, because a large offset plus the directory's length could overflow 32. With
  // 10 entries in a file of 1000 bytes the offset may be 840 at most.
  if (offset < 0 || static_cast<int64_t>(offset) + static_cast<int64_t>(count) * 16 > filesize) {
    I_WarningFmt("%s: %s has its directory outside the file (offset %d)\r\n", routine, filename, offset);
    return false;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(count) * 16);
  stream.Seek(offset, sFromBeginning);
  if (count > 0 && stream.Read(raw.data(), count * 16) != count * 16) {
    I_WarningFmt("%s: %s: couldn't read the directory\r\n", routine, filename);
    return false;
  }
  directory.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = raw.data() + static_cast<size_t>(i) * 16;
    wadentry_t& d = directory[static_cast<size_t>(i)];
    d.position = Get32(e);
    d.size = Get32(e + 4);
    std::memcpy(d.name, e + 8, 8);
    // A bad entry is emptied rather than dropped, so the lumps after it keep their numbers and the
    // count still matches the header.
    if (d.position < 0 || d.size < 0 || static_cast<int64_t>(d.position) + d.size > filesize) {
      I_WarningFmt("%s: %s: lump %d (%s) lies outside the file, read as empty\r\n", routine, filename, i,
                   char8tostring(DirectoryName(e + 8)));
      d.position = 0;
      d.size = 0;
    }
  }
  return true;
}

// Compared as integers, since ordering pointers into different arrays has no defined result.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Zone blocks owned by a slot of the old cache array get the slot of the
// same index in the new array, or no owner at all.
void RetargetCacheOwners(void** oldarray, int32_t oldcount, void** newarray) {
  // The owner's distance from the old array is its lump number, so an owner at oldarray + 5
  // becomes newarray + 5. Has to run before the old array is deleted, or the blocks would keep
  // pointing into freed memory. Blocks owned from outside the array are left alone.
  if (memmanager == nullptr || oldarray == nullptr || oldcount <= 0) return;
  const uintptr_t lo = Address(oldarray);
  const uintptr_t hi = Address(oldarray + oldcount);
  for (int32_t i = 0; i < memmanager->Count(); ++i) {
    zoneblock_t* b = memmanager->Block(i);
    const uintptr_t at = Address(b->owner);
    if (b->owner == nullptr || at < lo || at >= hi) continue;
    b->owner = newarray != nullptr ? newarray + (b->owner - oldarray) : nullptr;
  }
}

// Room in the cache array for `needed` lumps, with the reserve.
void EnsureCache(int32_t needed) {
  // The second test makes an array even for needed = 0. Growing for 3000 lumps allocates 4024
  // slots, so the next 1024 lumps cause no move.
  if (needed <= lumpcachesize && lumpcache != nullptr) return;
  const int32_t size = needed + kCacheReserve;
  // The empty parentheses zero the slots, and a null slot means "not cached".
  void** fresh = new void*[static_cast<size_t>(size)]();
  for (int32_t i = 0; i < numlumps && i < lumpcachesize; ++i) fresh[i] = lumpcache[i];
  RetargetCacheOwners(lumpcache, IntMin(numlumps, lumpcachesize), fresh);
  delete[] lumpcache;
  lumpcache = fresh;
  lumpcachesize = size;
}

void FreeCachedLump(int32_t lump) {
  // The slot is not cleared here: the code relies on the zone doing so through the owner address
  // given in W_CacheLumpNum. There is no test for negative numbers, so callers must rule them out.
  if (lumpcache != nullptr && lump < lumpcachesize && lumpcache[lump] != nullptr) Z_Free(lumpcache[lump]);
}

void FreeRuntimeFiles() {
  if (runtimefiles == nullptr) return;
  // The cast gives delete the real type, so the record's current and retired streams go with it.
  // lumpinfo may point at those streams, so a caller has to clear it as well.
  for (int32_t i = 0; i < runtimefiles->Count(); ++i) delete static_cast<rtlinfo_t*>(runtimefiles->GetObject(i));
  delete runtimefiles;
  runtimefiles = nullptr;
}

}  // namespace

// ---- Name helpers ----

std::string char8tostring(const lumpname8_t& name) {
  // The bound of 8 matters because a name of full length has no NUL.
  size_t n = 0;
  while (n < 8 && name.c[n] != '\0') ++n;
  return std::string(name.c, n);
}

// Unlike LookupName it neither cuts nor upper-cases. The length test has to stop longer text,
// because the copy below takes all of it into eight bytes.
lumpname8_t stringtochar8(std::string_view text) {
  if (text.size() > 8) I_Error("stringtochar8(): length of %s is > 8", text);
  lumpname8_t out{};
  std::memcpy(out.c, text.data(), text.size());
  return out;
}

// Cuts at the first dot, not the last: "gfx/title.old.lmp" gives "TITLE". The length limit applies
// to the base alone, so long folders and extensions do no harm.
std::string ExtractFileBase(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  if (base.size() > 8) I_Error("ExtractFileBase(): Filename base of %s >8 chars", path);
  return UpperCaseAscii(base);
}

lumpname8_t ExtractFileBase8(std::string_view path) { return stringtochar8(ExtractFileBase(path)); }

// ---- Mounting ----

TDStream* W_AddFile(std::string& name) {
  // The caller's name loses its "~" here. A null result is not always a failure: a reloadable file
  // also returns null after its lumps were added. A returned stream belongs to the caller and must
  // outlive the directory's use of it.
  bool reloadable = false;
  if (!name.empty() && name[0] == '~') {
    name.erase(0, 1);
    if (reloadfile.empty()) {
      reloadable = true;
    } else {
      // Lumps without a stream are read through the one reloadable name.
      I_WarningFmt("W_AddFile(): %s is reloadable already, %s is added as an ordinary file\r\n", reloadfile, name);
    }
  }
  if (!FileIsPresent(name)) {
    I_WarningFmt("W_AddFile(): File %s does not exist\r\n", name);
    return nullptr;
  }
  auto file = std::make_unique<TCachedFile>(name, kReadCache, fOpenRead);
  if (!file->IsOpen()) {
    I_WarningFmt("W_AddFile(): couldn't open %s\r\n", name);
    return nullptr;
  }
  const std::string ext = UpperCaseAscii(FileExtOf(name));
  std::unique_ptr<TDStream> stream;
  bool converted = false;
  // The extension alone does not decide: without the magic at the start of the trailer the file is
  // rewound and mounted whole as a single lump.
  if (ext == ".VOZ" && file->Size() >= 16) {
    uint8_t trailer[16];
    file->Seek(16, sFromEnd);
    if (file->Read(trailer, 16) == 16 && static_cast<uint32_t>(Get32(trailer)) == kVOZMagic) {
      // The file is let go first, because the converter gets its name and not this stream.
      file.reset();
      stream = D_Race.QB_ConvertVOZToWAD(name);
      if (stream == nullptr) return nullptr;
      stream->Seek(0, sFromBeginning);
      converted = true;
      // Its lumps live in memory; the file is not reopened for them.
      reloadable = false;
    } else {
      file->Seek(0, sFromBeginning);
    }
  }
  if (!converted) stream = std::move(file);
  stream->BeforeIO = D_System.I_DiskBusyCallback;

  bool wad = converted || ext == ".WAD" || ext == ".SWD" || ext == ".GWA";
  // Here the content decides: with none of the three ids the file becomes a single lump. The
  // zeroed buffer makes a file too short for an id fail the comparison.
  if (ext == ".OUT") {
    uint8_t id[12] = {};
    stream->Read(id, 12);
    wad = std::memcmp(id, "IWAD", 4) == 0 || std::memcmp(id, "PWAD", 4) == 0 || std::memcmp(id, "DWAD", 4) == 0;
    stream->Seek(0, sFromBeginning);
  }

  // Taken before anything is appended, as it becomes the start of the reloadable range.
  const int32_t first = numlumps;
  // Reloadable lumps get no stream, so that ReadLumpBytes opens the file afresh for each read and
  // the file can be rewritten in between.
  TDStream* owner = reloadable ? nullptr : stream.get();
  if (!wad) {
    // A single file is one lump from offset 0 to its end, named after the file. A base name longer
    // than eight characters ends in I_Error.
    const lumpname8_t lumpname = ExtractFileBase8(name);
    PrintFormatted(" adding %s\r\n", name);
    lumpinfo.push_back({owner, 0, stream->Size(), 0, lumpname});
  } else {
    uint8_t header[12] = {};
    // A wrong id is fatal, while a bad directory below only skips the file. Nothing has been
    // appended by then, so the lump numbers are unaffected.
    stream->Read(header, 12);
    stream->Seek(0, sFromBeginning);
    if (std::memcmp(header, "IWAD", 4) != 0 && std::memcmp(header, "PWAD", 4) != 0 &&
        std::memcmp(header, "DWAD", 4) != 0)
      I_Error("W_AddFile(): Wad file %s doesn't have IWAD, PWAD or DWAD id\r\n", name);
    std::vector<wadentry_t> directory;
    if (!ReadDirectory(*stream, "W_AddFile()", name, header, directory)) return nullptr;
    const int32_t count = static_cast<int32_t>(directory.size());
    PrintFormatted(" adding %s (%d lump%s)\r\n", name, count, count == 1 ? "" : "s");
    lumpinfo.reserve(lumpinfo.size() + directory.size());
    for (const wadentry_t& d : directory) lumpinfo.push_back({owner, d.position, d.size, 0, DirectoryName(d.name)});
  }
  numlumps = static_cast<int32_t>(lumpinfo.size());
  // With 100 lumps before the file and 130 after it, reloadfirst is 100 and reloadcount 30. The
  // stream closes on return, as no lump refers to it.
  if (reloadable) {
    reloadfile = name;
    reloadfirst = first;
    reloadcount = numlumps - first;
    return nullptr;
  }
  return stream.release();
}

int32_t W_InitMultipleFiles(TDStringList& list) {
  // The list's objects are streams this code owns through the list; W_FreeFileStreams releases
  // them at the end. The order of the list is the order of the lump numbers, so later files win in
  // look-ups by name.
  FreeRuntimeFiles();
  runtimefiles = new TDStringList();
  // A rebuild from scratch: nothing cached or hashed stays valid.
  for (int32_t i = 0; i < lumpcachesize; ++i) FreeCachedLump(i);
  // Deleted only after the cached blocks were freed, since each of them has a slot of this array
  // as its owner.
  delete[] lumpcache;
  lumpcache = nullptr;
  lumpcachesize = 0;
  hashstore.reset();
  lumphash = nullptr;
  hashnext.clear();
  lumpinfo.clear();
  numlumps = 0;
  reloadfile.clear();
  reloadfirst = 0;
  reloadcount = 0;

  for (int32_t i = 0; i < list.Count(); ++i) {
    delete static_cast<TDStream*>(list.GetObject(i));
    // Cleared at once, so the list never holds a deleted stream while the file is mounted again.
    list.PutObject(i, nullptr);
    std::string name = list.Get(i);
    TDStream* stream = W_AddFile(name);
    list.PutObject(i, stream);
    // Stores the name as W_AddFile left it, without a "~".
    list.Put(i, name);
  }
  if (numlumps > 0) EnsureCache(numlumps);
  hashstore = std::make_unique<lumphash_t[]>(LUMPHASHSIZE);
  lumphash = hashstore.get();
  W_InitLumpHash();
  // Taken before the pak WADs go in, so the result counts the lumps of the listed files only.
  const int32_t mounted = numlumps;

  if (initpakwads == nullptr) initpakwads = std::make_unique<TDStringList>();
  if (queuedwads != nullptr) {
    initpakwads->AddStrings(*queuedwads);
    // Emptied after the copy; otherwise the next rebuild would append the same names again.
    queuedwads->Clear();
  }
  // These come last and get the highest numbers, so their lumps win over equal names in the listed
  // files.
  for (int32_t i = 0; i < initpakwads->Count(); ++i) W_RuntimeLoad(initpakwads->Get(i), true);
  return mounted;
}

void W_QueueRuntimeFile(const std::string& name) {
  // Nothing is opened here; the name waits for the next W_InitMultipleFiles.
  if (queuedwads == nullptr) queuedwads = new TDStringList();
  queuedwads->Add(name);
}

void W_FreeFileStreams(TDStringList& list) {
  // Lumps may still point at these streams, so no lump of a listed file may be read after this.
  // The cleared objects make a second call harmless.
  for (int32_t i = 0; i < list.Count(); ++i) {
    delete static_cast<TDStream*>(list.GetObject(i));
    list.PutObject(i, nullptr);
  }
}

void W_ShutDown() {
  // The streams of the listed files are not freed here, as they belong to the list given to
  // W_InitMultipleFiles.
  delete queuedwads;
  queuedwads = nullptr;
  initpakwads.reset();
  // The blocks stay with the zone, owned by nothing.
  RetargetCacheOwners(lumpcache, lumpcachesize, nullptr);
  delete[] lumpcache;
  lumpcache = nullptr;
  lumpcachesize = 0;
  lumpinfo.clear();
  lumpinfo.shrink_to_fit();
  numlumps = 0;
  hashstore.reset();
  lumphash = nullptr;
  hashnext.clear();
  hashnext.shrink_to_fit();
  // Comes after lumpinfo was cleared, so no lump is left pointing at a stream deleted here.
  FreeRuntimeFiles();
  reloadfile.clear();
  reloadfirst = 0;
  reloadcount = 0;
}

// ---- Run-time changes ----

void W_RuntimeLoad(std::string name, bool frompak) {
  PrintFormatted("W_RuntimeLoad(): adding %s\r\n", name);
  // The upper-cased name is the key in runtimefiles, so spellings that differ only in case share
  // one record.
  UpperCaseAsciiInPlace(name);
  if (!frompak && !FileIsPresent(name)) {
    I_WarningFmt("W_RuntimeLoad(): File %s does not exist\r\n", name);
    return;
  }
  if (runtimefiles == nullptr) runtimefiles = new TDStringList();
  std::unique_ptr<TDStream> stream;
  if (frompak) {
    stream = std::make_unique<TPakStream>(name, 0, nullptr, std::string());
  } else {
    auto file = std::make_unique<TCachedFile>(name, kReadCache, fOpenRead);
    if (!file->IsOpen()) {
      I_WarningFmt("W_RuntimeLoad(): couldn't open %s\r\n", name);
      return;
    }
    stream = std::move(file);
  }
  // Catches a pak stream that found nothing, which reports I/O result 1.
  const int32_t io = stream->IOResult();
  if (io != 0) {
    I_WarningFmt("W_RuntimeLoad(): couldn't open %s, IOResult = %d\r\n", name, io);
    return;
  }
  stream->BeforeIO = D_System.I_DiskBusyCallback;
  uint8_t header[12];
  std::vector<wadentry_t> directory;
  // The directory is read in full before any record or lump changes, so a failed load leaves an
  // earlier version of the file in use.
  if (!ReadDirectory(*stream, "W_RuntimeLoad()", name, header, directory)) return;
  const int32_t count = static_cast<int32_t>(directory.size());

  int32_t index = runtimefiles->IndexOf(name);
  if (index < 0) {
    auto* fresh = new rtlinfo_t();
    fresh->filename = name;
    index = runtimefiles->AddObject(name, fresh);
  }
  rtlinfo_t* record = static_cast<rtlinfo_t*>(runtimefiles->GetObject(index));
  // The same lump count reuses the numbers; another count takes a new block at the end. With 500
  // lumps, a file of 10 gets 500..509. Loaded again with 12 it gets 510..521, and the old ten stay
  // readable by number while the new ones win by name. A negative firstlump marks a record that
  // has no lumps yet.
  if (record->firstlump < 0 || record->lumpcount != count) {
    EnsureCache(numlumps + count);
    record->firstlump = numlumps;
    record->lumpcount = count;
    lumpinfo.resize(static_cast<size_t>(numlumps + count), lumpinfo_t{});
    numlumps += count;
  }
  // The old stream is kept, not closed, because lumps of an earlier block may still read from it.
  if (record->stream != nullptr) record->retired.push_back(std::move(record->stream));
  record->stream = std::move(stream);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lump = record->firstlump + i;
    const wadentry_t& d = directory[static_cast<size_t>(i)];
    // The cached bytes may be out of date. Pointers to this lump handed out earlier are no longer
    // valid afterwards.
    FreeCachedLump(lump);
    lumpinfo[static_cast<size_t>(lump)] = {record->stream.get(), d.position, d.size, 0, DirectoryName(d.name)};
  }
  // Names may have changed in place, and the flags were set to 0 above; both need the full pass.
  W_InitLumpHash();
}

void W_Reload() {
  if (reloadfile.empty()) return;
  // A missing file is fatal here, since its lumps hold no stream to fall back on. A damaged
  // directory only leaves the old positions in place.
  if (!FileIsPresent(reloadfile)) I_Error("W_Reload(): File %s does not exist\r\n", reloadfile);
  TCachedFile file(reloadfile, kReadCache, fOpenRead);
  if (!file.IsOpen()) I_Error("W_Reload(): couldn't open %s", reloadfile);
  file.BeforeIO = D_System.I_DiskBusyCallback;
  uint8_t header[12];
  std::vector<wadentry_t> directory;
  if (!ReadDirectory(file, "W_Reload()", reloadfile, header, directory)) return;
  const int32_t count = static_cast<int32_t>(directory.size());
  if (count != reloadcount) {
    // Lumps after the file have their numbers: the file cannot grow or shrink.
    I_WarningFmt("W_Reload(): %s now has %d lumps instead of %d, its old directory is kept\r\n", reloadfile, count,
                 reloadcount);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t lump = reloadfirst + i;
    FreeCachedLump(lump);
    // Only position and size are taken over. Names stay as first mounted, and the stream stays
    // null.
    lumpinfo[static_cast<size_t>(lump)].position = directory[static_cast<size_t>(i)].position;
    lumpinfo[static_cast<size_t>(lump)].size = directory[static_cast<size_t>(i)].size;
  }
  W_InitLumpHash();
}

void W_InitLumpHash() {
  // Lets W_RuntimeLoad work before W_InitMultipleFiles has made the table.
  if (hashstore == nullptr) {
    hashstore = std::make_unique<lumphash_t[]>(LUMPHASHSIZE);
    lumphash = hashstore.get();
  }
  for (int32_t b = 0; b < LUMPHASHSIZE; ++b) lumphash[b] = {lumpname8_t{}, -1};

  uint64_t starts[kMarkerCount];
  uint64_t ends[kMarkerCount];
  for (int32_t m = 0; m < kMarkerCount; ++m) {
    starts[m] = NameKey(kMarkers[m].start);
    ends[m] = NameKey(kMarkers[m].end);
  }
  // Walking backwards, an end marker opens its namespace and a start marker
  // closes it, so nested and repeated blocks simply count.
  int32_t counters[6] = {0, 0, 0, 0, 0, 0};
  // Bit n is set while counter n is above 0; counter 0 is not used. With a P1 block inside a P
  // block, counter 3 goes 1, 2, 1, 0 from P_END up to P_START, and the flags stay 8 until the last
  // step.
  int32_t flags = 0;
  for (int32_t i = numlumps - 1; i >= 0; --i) {
    lumpinfo_t& l = lumpinfo[static_cast<size_t>(i)];
    // Every marker contains an underscore, so names without one skip the comparison with the
    // table.
    if (std::memchr(l.name.c, '_', 8) != nullptr) {
      const uint64_t key = l.name.Key();
      for (int32_t m = 0; m < kMarkerCount; ++m) {
        const int32_t ns = kMarkers[m].ns;
        if (key == ends[m]) {
          ++counters[ns];
        } else if (key == starts[m]) {
          if (--counters[ns] < 0)
            I_WarningFmt("W_InitLumpHash(): Lump indicators misplaced, lump #%d (%s)\r\n", i, char8tostring(l.name));
        } else {
          continue;
        }
        // Rebuilt from all counters, because namespaces can overlap and closing one must not clear
        // another's bit.
        flags = 0;
        for (int32_t n = 1; n < 6; ++n)
          if (counters[n] > 0) flags |= 1 << n;
        break;
      }
    }
    // Set after the marker was counted: an end marker carries its own namespace's bit, while a
    // start marker that closes the outermost block does not.
    l.flags = flags;
  }

  // Each lump is put at the head of its chain in ascending order, so the highest number ends up
  // first. Lumps 4, 90 and 300 in one bucket give bucket.lump = 300, hashnext[300] = 90,
  // hashnext[90] = 4 and hashnext[4] = -1.
  hashnext.assign(static_cast<size_t>(numlumps), -1);
  int32_t filled = 0;
  for (int32_t i = 0; i < numlumps; ++i) {
    const lumpinfo_t& l = lumpinfo[static_cast<size_t>(i)];
    lumphash_t& bucket = lumphash[BucketOf(l.name)];
    // Counts buckets in use, so lumps that share a bucket count once.
    if (bucket.lump < 0) ++filled;
    hashnext[static_cast<size_t>(i)] = bucket.lump;
    bucket.lump = i;
    bucket.name = l.name;
  }
  PrintFormatted("W_InitLumpHash: Hash table indexed %d out of %d lumps.\r\n", filled, numlumps);
}

// ---- Look-ups ----

int32_t W_CheckNumForName(std::string_view name, int32_t mask) {
  if (name.empty()) return -1;
  // No lump has a name this long, so only an alias can match.
  if (name.size() > 8) return AliasLumpNum(name);
  const lumpname8_t key = LookupName(name);
  if (lumphash != nullptr) {
    // Chains run downwards, so the first match is the lump mounted last, which is how later files
    // override earlier ones.
    for (int32_t i = lumphash[BucketOf(key)].lump; i >= 0; i = hashnext[static_cast<size_t>(i)])
      if (Matches(lumpinfo[static_cast<size_t>(i)], key, mask)) return i;
  } else {
    // Scans in the same descending order, so the answer agrees with the chains.
    for (int32_t i = numlumps - 1; i >= 0; --i)
      if (Matches(lumpinfo[static_cast<size_t>(i)], key, mask)) return i;
  }
  // Asked last, so a lump of that name wins over an alias. With a mask, a lump outside the wanted
  // namespaces does not count and the alias is still tried.
  return AliasLumpNum(name);
}

int32_t W_GetNumForName(std::string_view name, int32_t mask) {
  const int32_t lump = W_CheckNumForName(name, mask);
  if (lump == -1) I_Error("W_GetNumForName(): %s not found!", name);
  return lump;
}

namespace {

std::string_view CutLongName(std::string_view name) {
  // Cuts with a warning: "CONBACK12" is searched as "CONBACK1". The result points into the
  // caller's text and must not outlive it.
  if (name.size() <= 8) return name;
  I_WarningFmt("W_CheckNumForName(): name string has more than 8 characters: %s\r\n", name);
  return name.substr(0, 8);
}

}  // namespace

int32_t W_CheckFirstNumForName(std::string_view name) {
  // Scans upwards to find the lowest number, which the chains would give last. Neither aliases nor
  // namespaces play a part.
  name = CutLongName(name);
  if (name.empty()) return -1;
  const lumpname8_t key = LookupName(name);
  for (int32_t i = 0; i < numlumps; ++i)
    if (lumpinfo[static_cast<size_t>(i)].name == key) return i;
  return -1;
}

int32_t W_GetFirstNumForName(std::string_view name) {
  const int32_t lump = W_CheckFirstNumForName(name);
  if (lump == -1) I_Error("W_GetNumForName(): %s not found!", name);
  return lump;
}

int32_t W_CheckNumForNameInRange(std::string_view name, int32_t first, int32_t last) {
  name = CutLongName(name);
  if (name.empty()) return -1;
  // Both ends are inclusive. Raising first to 0 also matters for the chain walk below, whose end
  // mark -1 must fall under it.
  if (first < 0) first = 0;
  if (last > numlumps - 1) last = numlumps - 1;
  const lumpname8_t key = LookupName(name);
  if (lumphash != nullptr) {
    // Numbers above last are passed over, and the walk stops once it drops below first. For the
    // chain 300, 90, 4 and the range 50..200 it skips 300 and returns 90.
    for (int32_t i = lumphash[BucketOf(key)].lump; i >= first; i = hashnext[static_cast<size_t>(i)])
      if (i <= last && lumpinfo[static_cast<size_t>(i)].name == key) return i;
  } else {
    for (int32_t i = last; i >= first; --i)
      if (lumpinfo[static_cast<size_t>(i)].name == key) return i;
  }
  return -1;
}

int32_t W_NumLumps() { return numlumps; }

lumpname8_t W_GetNameForNum(int32_t lump) {
  // A number out of range gives a blank name instead of the fatal error of W_LumpLength.
  if (lump < 0 || lump >= numlumps) return lumpname8_t{};
  return lumpinfo[static_cast<size_t>(lump)].name;
}

// ---- Data ----

int32_t W_LumpLength(int32_t lump) {
  if (lump >= numlumps) I_Error("W_LumpLength(): %d >= numlumps", lump);
  if (lump < 0) I_Error("W_LumpLength(): %d < 0", lump);
  return lumpinfo[static_cast<size_t>(lump)].size;
}

namespace {

// Bytes offset .. offset + count - 1 of a lump (checked by the callers).
void ReadLumpBytes(const char* caller, int32_t lump, int32_t offset, int32_t count, void* dest) {
  const lumpinfo_t& l = lumpinfo[static_cast<size_t>(lump)];
  TDStream* stream = l.stream;
  std::unique_ptr<TCachedFile> reopened;
  // Positions are those of the last mount or W_Reload, so after the file is rewritten W_Reload has
  // to run before its lumps are read.
  if (stream == nullptr) {
    if (reloadfile.empty() || !FileIsPresent(reloadfile)) I_Error("%s: couldn't open %s", caller, reloadfile);
    reopened = std::make_unique<TCachedFile>(reloadfile, kReadCache, fOpenRead);
    if (!reopened->IsOpen()) I_Error("%s: couldn't open %s", caller, reloadfile);
    stream = reopened.get();
  }
  // An empty lump needs no buffer, so dest may be null. The reloadable file must still exist, as
  // it was opened above.
  if (count == 0) return;
  stream->BeforeIO = D_System.I_DiskBusyCallback;
  stream->Seek(l.position + offset, sFromBeginning);
  const int32_t got = stream->Read(dest, count);
  if (got < count) I_Error("%s: only read %d of %d on lump %d", caller, got, count, lump);
}

}  // namespace

void W_ReadLump(int32_t lump, void* dest) {
  if (lump >= numlumps) I_Error("W_ReadLump(): %d >= numlumps", lump);
  if (lump < 0) I_Error("W_ReadLump(): %d < 0", lump);
  // dest must have room for W_LumpLength(lump) bytes.
  ReadLumpBytes("W_ReadLump()", lump, 0, lumpinfo[static_cast<size_t>(lump)].size, dest);
}

std::vector<uint8_t> W_LumpBytes(int32_t lump) {
  std::vector<uint8_t> bytes;
  // A bad number gives an empty result here, the same as an empty lump, where W_ReadLump would
  // stop the program.
  if (lump < 0 || lump >= W_NumLumps()) return bytes;
  const int32_t size = W_LumpLength(lump);
  if (size <= 0) return bytes;
  bytes.resize(static_cast<size_t>(size));
  W_ReadLump(lump, bytes.data());
  return bytes;
}

void W_ReadLumpPart(int32_t lump, int32_t offset, int32_t count, void* dest) {
  if (lump >= numlumps) I_Error("W_ReadLumpPart(): %d >= numlumps", lump);
  if (lump < 0) I_Error("W_ReadLumpPart(): %d < 0", lump);
  const int32_t size = lumpinfo[static_cast<size_t>(lump)].size;
  // Written as a subtraction because offset + count could overflow. For a lump of 100 bytes,
  // offset 90 allows a count up to 10, and offset 100 with count 0 passes.
  if (offset < 0 || count < 0 || offset > size || count > size - offset)
    I_Error("W_ReadLumpPart(): bytes %d + %d outside lump %d of %d bytes", offset, count, lump, size);
  ReadLumpBytes("W_ReadLumpPart()", lump, offset, count, dest);
}

bool W_LumpIsGenerated(int32_t lump) {
  if (lump < 0 || lump >= numlumps) return false;
  const lumpinfo_t& l = lumpinfo[static_cast<size_t>(lump)];
  // An empty lump has no bytes of its own at its position, so it is answered without asking.
  return l.size > 0 && W_IsGeneratedInImage(l.stream, l.position);
}

bool W_LumpIsCached(int32_t lump) {
  return lumpcache != nullptr && lump >= 0 && lump < lumpcachesize && lumpcache[lump] != nullptr;
}

void W_UncacheLump(int32_t lump) {
  if (lump >= 0) FreeCachedLump(lump);
}

void* W_CacheLumpNum(int32_t lump, int32_t tag) {
  if (lump >= numlumps) I_Error("W_CacheLumpNum(): lump = %d, >= numlumps", lump);
  if (lump < 0) I_Error("W_CacheLumpNum(): lump = %d, < 0", lump);
  // Must come before the slot's address is handed to the zone below. When the array grows later,
  // the owner moves along with it.
  EnsureCache(numlumps);
  if (lumpcache[lump] != nullptr) {
    // The newest caller's tag replaces the old one, also for those who already hold the block.
    Z_ChangeTag(lumpcache[lump], tag);
    return lumpcache[lump];
  }
  // The slot is not assigned here: the code relies on Z_Malloc storing the block through the owner
  // address. The block has exactly the lump's size, with no NUL after it.
  void* block = Z_Malloc(lumpinfo[static_cast<size_t>(lump)].size, tag, &lumpcache[lump]);
  W_ReadLump(lump, block);
  return block;
}

void* W_CacheLumpName(std::string_view name, int32_t tag, int32_t mask) {
  return W_CacheLumpNum(W_GetNumForName(name, mask), tag);
}

std::string W_TextLumpNum(int32_t lump) {
  // Only a negative number, such as a failed look-up, gives empty text; one past the end is fatal
  // in W_LumpLength.
  if (lump < 0) return std::string();
  const int32_t size = W_LumpLength(lump);
  // Filled in place, and NUL bytes later become blanks one for one, so the text keeps the lump's
  // length.
  std::string text(static_cast<size_t>(size), '\0');
  // A copy cached by someone else is theirs: read from it, leave it alone.
  if (lumpcache != nullptr && lump < lumpcachesize && lumpcache[lump] != nullptr) {
    if (size > 0) std::memcpy(text.data(), lumpcache[lump], static_cast<size_t>(size));
  } else if (size > 0) {
    W_ReadLump(lump, text.data());
  }
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

}  // namespace quarn
