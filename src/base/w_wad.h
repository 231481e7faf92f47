#pragma once
// The lump directory: the engine's one table of named data blocks. Every WAD
// file, every single data file and every WAD found inside a pak container
// adds lumps; later files override earlier ones, so a name look-up answers
// with the highest-numbered lump of that name. The directory is built at
// start-up (W_InitMultipleFiles), grows through run-time loads
// (W_RuntimeLoad), and one reloadable file ("~" before its name) may have its
// directory re-read before a level loads (W_Reload). Lump numbers never
// change once given. Main thread only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

// An 8-byte lump name: upper case, NUL-padded, not terminated when 8 long.
struct lumpname8_t {
  char c[8];

  uint64_t Key() const {
    uint64_t k;
    std::memcpy(&k, c, 8);
    return k;
  }
  friend bool operator==(const lumpname8_t& a, const lumpname8_t& b) { return a.Key() == b.Key(); }
};

// Namespace masks: flag bit n is set inside the marker pairs of namespace n.
constexpr int32_t NS_ANY = 0;
constexpr int32_t NS_FLATS = 2;
constexpr int32_t NS_SPRITES = 4;
constexpr int32_t NS_PATCHES = 8;
constexpr int32_t NS_VOXELS = 16;
constexpr int32_t NS_HIRES = 32;

struct lumpinfo_t {
  // Holds the lump's bytes; nullptr for lumps of the reloadable file, which
  // is reopened by name for each read.
  TDStream* stream;
  int32_t position;
  int32_t size;
  int32_t flags;  // namespace bits, recomputed by W_InitLumpHash
  lumpname8_t name;
};

// One bucket of the name hash: the highest-numbered lump whose name falls
// into it; an empty bucket has a zero name and lump -1.
struct lumphash_t {
  lumpname8_t name;
  int32_t lump;
};

constexpr int32_t LUMPHASHSIZE = 16384;

// One WAD mounted at run time.
class rtlinfo_t {
 public:
  std::string filename;
  int32_t firstlump = -1;  // -1 until mounted
  int32_t lumpcount = -1;
  std::unique_ptr<TDStream> stream;
  // Streams of earlier mounts of the file: lumps left in the directory by a
  // mount with another lump count still read through them, so they live
  // until shut-down.
  std::vector<std::unique_ptr<TDStream>> retired;
};

// The directory: numlumps entries in mounting order.
extern std::vector<lumpinfo_t> lumpinfo;
extern int32_t numlumps;
// One slot per lump: nullptr or the lump's bytes in zone memory. Each slot
// is the owner variable of its block, so freeing the block clears the slot.
extern void** lumpcache;
extern int32_t lumpcachesize;
// LUMPHASHSIZE buckets once the directory exists, else nullptr.
extern lumphash_t* lumphash;
// The reloadable file (without its "~") and its first lump and count.
extern std::string reloadfile;
extern int32_t reloadfirst;
extern int32_t reloadcount;
// Upper-cased file names with their rtlinfo_t as objects.
extern TDStringList* runtimefiles;
// Names of WADs found inside pak containers, loaded by W_InitMultipleFiles.
extern TDStringList* queuedwads;

// ---- Services of higher subsystems; nullptr when absent ----


// ---- Start-up and shut-down ----

// Builds the directory from scratch from the names of the list, in order.
// Each item's object becomes the stream returned by W_AddFile (the list owns
// it; an earlier one is freed) and its text the name without "~". Then the
// pak WADs queued so far are loaded. Returns numlumps before those.
int32_t W_InitMultipleFiles(TDStringList& list);
// Mounts one file and returns the stream its lumps are read through (owned
// by the caller); nullptr when it was not mounted or is the reloadable file.
// A leading "~" is removed from the caller's name.
TDStream* W_AddFile(std::string& name);
// Frees the directory, the cache array, the hash, the run-time files with
// their streams and the queue. Cached blocks stay in the zone, no longer
// owned. Runs before the pak file system shuts down, since run-time streams
// may be pak streams.
void W_ShutDown();
void W_QueueRuntimeFile(const std::string& name);
// Frees the objects of a start-up list (the streams W_InitMultipleFiles
// stored there) and clears them.
void W_FreeFileStreams(TDStringList& list);

// ---- Run-time changes ----

// Mounts a WAD after start-up, or mounts it again; frompak opens it from
// the pak file system by its full name.
void W_RuntimeLoad(std::string name, bool frompak);
// Re-reads the reloadable file's directory: new positions and sizes, cached
// copies dropped. A file whose lump count or directory no longer fits is
// left as it was, with a warning.
void W_Reload();
// Recomputes every namespace flag and rebuilds the hash.
void W_InitLumpHash();

// ---- Look-ups; names of up to 8 characters, any case ----

// The highest-numbered lump of that name whose flags share a bit with mask
// (any lump for mask 0); otherwise the alias table's answer. Names longer
// than 8 characters go to the alias table alone; an empty name gives -1.
int32_t W_CheckNumForName(std::string_view name, int32_t mask = NS_ANY);
// Fatal when W_CheckNumForName gives -1.
int32_t W_GetNumForName(std::string_view name, int32_t mask = NS_ANY);
// The lowest-numbered lump of that name; no namespaces, no aliases.
int32_t W_CheckFirstNumForName(std::string_view name);
int32_t W_GetFirstNumForName(std::string_view name);
// The highest-numbered lump of that name within [first, last].
int32_t W_CheckNumForNameInRange(std::string_view name, int32_t first, int32_t last);
int32_t W_NumLumps();
// An empty name outside 0 .. numlumps - 1.
lumpname8_t W_GetNameForNum(int32_t lump);

// ---- Data ----

int32_t W_LumpLength(int32_t lump);
// The whole lump into dest; a short read is fatal.
void W_ReadLump(int32_t lump, void* dest);
// The lump's bytes; none for a number out of range or an empty lump.
std::vector<uint8_t> W_LumpBytes(int32_t lump);
// Bytes offset .. offset + count - 1 of the lump into dest; a part outside
// the lump or a short read is fatal.
void W_ReadLumpPart(int32_t lump, int32_t offset, int32_t count, void* dest);
// True when the lump's bytes are made from smaller data each time they are
// read (a map flat of the converted legacy container): a part costs only
// itself, and nothing is read from disk.
bool W_LumpIsGenerated(int32_t lump);
// The lump in zone memory with that tag; a cached copy is re-tagged and
// returned. Callers done with it re-tag it ZT_CACHE.
void* W_CacheLumpNum(int32_t lump, int32_t tag);
// True while the lump's bytes are held in zone memory.
bool W_LumpIsCached(int32_t lump);
// Frees the lump's copy in zone memory, if there is one: for a reader that
// brought it in only to look at it once. Nobody may hold it ZT_STATIC.
void W_UncacheLump(int32_t lump);
void* W_CacheLumpName(std::string_view name, int32_t tag, int32_t mask = NS_ANY);
// The lump's bytes as text, NUL bytes turned into blanks; empty for a
// negative number. A cached copy is read as it is and left in place.
std::string W_TextLumpNum(int32_t lump);

// ---- Name helpers ----

// The characters up to the first NUL, at most 8.
std::string char8tostring(const lumpname8_t& name);
// The text NUL-padded, case unchanged; fatal when longer than 8.
lumpname8_t stringtochar8(std::string_view text);
// The upper-cased name after the last "/" or "\" up to the first "."; fatal
// when longer than 8.
std::string ExtractFileBase(std::string_view path);
lumpname8_t ExtractFileBase8(std::string_view path);

// What a legacy container becomes without the racing game's converter:
// nothing, with a warning that the file was not added.
std::unique_ptr<TDStream> W_RefuseLegacyContainer(const std::string& name);

}  // namespace quarn
