#pragma once
// Zone memory: tagged blocks that know their owner variable. Whole classes of
// blocks are released by tag range, and releasing a block writes nullptr into
// its owner variable, so that caches notice by themselves that their data
// went away. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "base/z_memmgr.h"
#include "platform/sys_files.h"

namespace quarn {

// Tags the engine gives its blocks (any int32 may be passed).
constexpr int32_t ZT_STATIC = 1;      // freed explicitly; lump data
constexpr int32_t ZT_SOUND = 2;       // sound effect data
constexpr int32_t ZT_MUSIC = 3;       // music data
constexpr int32_t ZT_LEVEL = 50;      // level data; 50..99 go at every level load
constexpr int32_t ZT_LEVELSPEC = 51;  // level special thinkers
constexpr int32_t ZT_CACHE = 101;     // kept for reuse until the cache is cleared

// The one block manager, from Z_Init to Z_ShutDown.
extern std::unique_ptr<TMemManager> memmanager;

// Creates the block manager, sets up the obsolete linked zone and registers
// the zone's console commands.
void Z_Init();
// Frees the manager with every block still in it (owner variables are not
// touched) and the obsolete zone.
void Z_ShutDown();

// A new uninitialised block of size user bytes; the user pointer is also
// stored in *owner when owner is given. Fatal before Z_Init.
void* Z_Malloc(int32_t size, int32_t tag, void** owner);
void* Z_Malloc2(int32_t size, int32_t tag, void** owner);
template <class T>
void* Z_Malloc(int32_t size, int32_t tag, T** owner) {
  return Z_Malloc(size, tag, reinterpret_cast<void**>(owner));
}
// Frees a block of this allocator; its owner variable becomes nullptr.
// nullptr is ignored.
void Z_Free(void* block);
void Z_ChangeTag(void* block, int32_t tag);
// Frees every block whose tag lies in [lowtag, hightag]; true.
bool Z_FreeTags(int32_t lowtag, int32_t hightag);
// Size 0 frees the block (nullptr back); a nullptr block is Z_Malloc; the
// same size returns the block unchanged (tag and owner stay); otherwise a new
// block with the tag and owner takes the first min(old, new) bytes and the
// old one is freed (its owner variable cleared first).
void* Z_Realloc(void* block, int32_t size, int32_t tag, void** owner);
template <class T>
void* Z_Realloc(void* block, int32_t size, int32_t tag, T** owner) {
  return Z_Realloc(block, size, tag, reinterpret_cast<void**>(owner));
}

// ---------------------------------------------------------------------------
// The obsolete linked zone: a fixed 64 KB region in the classic linked-block
// form, set up once and only inspected by the reports and heap checks.
// ---------------------------------------------------------------------------

struct memblock_t {
  int32_t size;  // bytes of the block, its record included
  void* user;    // nullptr for a free block
  int32_t tag;
  int32_t id;
  memblock_t* next;
  memblock_t* prev;
};

struct memzone_t {
  int32_t size;          // bytes of the whole region, this header included
  memblock_t blocklist;  // head of the ring of blocks
  memblock_t* rover;
};

constexpr int32_t ZONESIZE = 65536;

// The obsolete zone from Z_Init to Z_ShutDown; nullptr otherwise.
extern memzone_t* mainzone;

// Fatal when a block does not touch the next, a back link is wrong or two
// free blocks follow each other.
void Z_CheckHeap();
// Fatal for a block whose user value lies in 101..65535.
void Z_CheckMemory();

// ---------------------------------------------------------------------------
// Reports. The console commands "mem", "zonemem", "zonedump" and
// "zonefiledump" print these; figures are KB, truncated.
// ---------------------------------------------------------------------------

// The six lines of "zonemem".
std::string Z_ZoneMemText();
// The lines of "mem", up to the obsolete-zone warning; imagesize is the
// program image's size in bytes.
std::string Z_MemText(int64_t imagesize);
// The dump of the obsolete zone for a tag range, with the walk's errors.
std::string Z_DumpHeapText(int32_t lowtag, int32_t hightag);
// The same for every block, without the tag-range line (for the file dump).
std::string Z_DumpHeapFileText();

// Prints the dump of a tag range, then the obsolete-zone warning.
void Z_DumpHeap(int32_t lowtag, int32_t hightag);
// Writes the dump of every block into an open file, then prints the warning.
void Z_DumpHeapFile(TSysFile& file);

// Console command handlers (first parameter, the rest of the line); Z_Init
// registers them.
void Z_CmdMem(const std::string& param1, const std::string& param2);
void Z_CmdZoneMem(const std::string& param1, const std::string& param2);
// No argument: tags 1..101; one: that tag alone; bounds in either order.
void Z_CmdZoneDump(const std::string& param1, const std::string& param2);
// The dump of every block into a new file named by the first parameter.
void Z_CmdZoneFileDump(const std::string& param1, const std::string& param2);

}  // namespace quarn
