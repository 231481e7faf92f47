/*
 * Serves two separate things: the allocation calls, which check their arguments and pass them to
 * memmanager, and a fixed region, mainzone, which Z_Init lays out as one free block. The checks,
 * reports and console commands walk the region's block list, not the manager's table, so blocks
 * from Z_Malloc do not appear in the zone dump. Z_Init must come before allocating; Z_FreeTags and
 * the region walks do nothing harmful without it and simply find nothing to work on.
 */
#include "base/z_zone.h"

#include <cstring>
#include <utility>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/i_system.h"

namespace quarn {

// Null before Z_Init and again after Z_ShutDown; Manager turns a use in that state into an error.
std::unique_ptr<TMemManager> memmanager;
memzone_t* mainzone = nullptr;

namespace {

// The table of commands is never emptied, so the commands go in once a run.
bool zonecmdsregistered = false;

// The pointer is dereferenced right after the check, so this relies on I_Error not returning. The
// routine's name goes into the message.
TMemManager& Manager(const char* routine) {
  if (memmanager == nullptr) I_Error("%s(): Zone memory is not initialized", routine);
  return *memmanager;
}

// The region is empty apart from one free block that fills it.
void ClearZone(memzone_t* zone) {
  // The first block lies directly behind the region's header, and its size leaves that header out.
  // zone->size must be set before this runs.
  memblock_t* block = reinterpret_cast<memblock_t*>(reinterpret_cast<uint8_t*>(zone) + sizeof(memzone_t));
  zone->blocklist.next = block;
  zone->blocklist.prev = block;
  zone->blocklist.user = zone;
  zone->blocklist.tag = ZT_STATIC;
  zone->blocklist.id = 0;
  zone->blocklist.size = 0;
  zone->rover = block;
  block->prev = &zone->blocklist;
  block->next = &zone->blocklist;
  block->user = nullptr;
  block->tag = 0;
  block->id = 0;
  block->size = zone->size - static_cast<int32_t>(sizeof(memzone_t));
}

std::string PaddedNumber(uint64_t value, int32_t digits) {
  return FormatText("%.*d", digits, value);
}

std::string PaddedAddress(const void* p) { return PaddedNumber(reinterpret_cast<uintptr_t>(p), 8); }

int64_t AddressValue(const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }

// Whole kilobytes, with the rest dropped: 2047 bytes give 1.
int64_t KB(int64_t bytes) { return bytes / 1024; }

// The walk of "zonedump": the lines of the blocks in range and the faults
// found between neighbours.
void DumpBlocks(std::string& out, bool filter, int32_t lowtag, int32_t hightag) {
  // The filter only hides lines; the neighbour checks also run for hidden blocks. The walk stops
  // before comparing the last block with the list head, which does not lie behind it in memory.
  for (memblock_t* block = mainzone->blocklist.next;; block = block->next) {
    if (!filter || (block->tag >= lowtag && block->tag <= hightag)) {
      out += FormatText("block:%s    size:%s    user:%s    tag:%s\r\n", PaddedAddress(block),
                        IntToTextZeroPad(7, block->size), PaddedAddress(block->user), IntToTextZeroPad(3, block->tag));
    }
    if (block->next == &mainzone->blocklist) break;
    // A block's size counts from the start of its own header, so a block at 4096 with size 256
    // must have its neighbour at 4352.
    if (reinterpret_cast<uint8_t*>(block) + block->size != reinterpret_cast<uint8_t*>(block->next))
      out += "ERROR: block size does not touch the next block\r\n";
    if (block->next->prev != block) out += "ERROR: next block doesn't have proper back link\r\n";
    if (block->user == nullptr && block->next->user == nullptr) out += "ERROR: two consecutive free blocks\r\n";
  }
}

}  // namespace

// A second call replaces the manager, which releases all its blocks without clearing their owner
// variables, but keeps an existing region. The commands are added only the first time.
void Z_Init() {
  memmanager = std::make_unique<TMemManager>();
  if (mainzone == nullptr) {
    mainzone = static_cast<memzone_t*>(AllocZeroed(ZONESIZE));
    mainzone->size = ZONESIZE;
    ClearZone(mainzone);
  }
  if (!zonecmdsregistered) {
    zonecmdsregistered = true;
    C_AddCmd("mem", Z_CmdMem);
    C_AddCmd("zonemem", Z_CmdZoneMem);
    C_AddCmd("zonedump", Z_CmdZoneDump);
    C_AddCmd("zonefiledump", Z_CmdZoneFileDump, CMD_WRITESFILES);
  }
}

// Pointers into zone blocks dangle after this, because the manager's destructor does not clear the
// owner variables.
void Z_ShutDown() {
  memmanager.reset();
  if (mainzone != nullptr) FreeTracked(mainzone, static_cast<size_t>(mainzone->size));
}

void* Z_Malloc(int32_t size, int32_t tag, void** owner) {
  TMemManager& m = Manager("Z_Malloc");
  // Checked before the manager converts the size to size_t, where -1 would become a huge number.
  // Size 0 passes and gives a block that is only a header.
  if (size < 0) I_Error("Z_Malloc(): Invalid size %d", size);
  return m.Malloc(size, tag, owner);
}

void* Z_Malloc2(int32_t size, int32_t tag, void** owner) { return Z_Malloc(size, tag, owner); }

// Null is accepted even without a manager, since the test comes before the call that needs one.
void Z_Free(void* block) {
  if (block == nullptr) return;
  Manager("Z_Free").Free(block);
}

void Z_ChangeTag(void* block, int32_t tag) {
  // Called only for its check that the zone is up; the tag itself is written straight into the
  // block's header.
  Manager("Z_ChangeTag");
  Z_BlockHeader(block)->tag = tag;
}

bool Z_FreeTags(int32_t lowtag, int32_t hightag) {
  if (memmanager != nullptr) memmanager->FreeTags(lowtag, hightag);
  return true;
}

// Size 0 frees the block and returns nullptr, and a null block makes this a plain Z_Malloc. An
// equal size returns the same block with its old tag and owner. Otherwise the data moves to a new
// block and the old pointer is no longer valid.
void* Z_Realloc(void* block, int32_t size, int32_t tag, void** owner) {
  TMemManager& m = Manager("Z_Realloc");
  if (size == 0) {
    Z_Free(block);
    return nullptr;
  }
  if (block == nullptr) return Z_Malloc(size, tag, owner);
  zoneblock_t* old = Z_BlockHeader(block);
  if (old->size == size) return block;
  if (size < 0) I_Error("Z_Realloc(): Invalid size %d", size);
  // The old block's owner is cleared before the new one is stored, also when
  // both are the same variable.
  void* fresh = m.Malloc(size, tag, nullptr);
  // Copies the smaller of the two sizes: from 40 to 100 bytes, 40 are copied and the other 60 are
  // uninitialised.
  std::memcpy(fresh, block, static_cast<size_t>(IntMin(old->size, size)));
  m.Free(block);
  Z_BlockHeader(fresh)->owner = owner;
  if (owner != nullptr) *owner = fresh;
  return fresh;
}

// Makes the same three neighbour checks as DumpBlocks, but stops with an error at the first fault
// where the dump adds a line and goes on.
void Z_CheckHeap() {
  if (mainzone == nullptr) return;
  for (memblock_t* block = mainzone->blocklist.next;; block = block->next) {
    if (block->next == &mainzone->blocklist) break;
    if (reinterpret_cast<uint8_t*>(block) + block->size != reinterpret_cast<uint8_t*>(block->next))
      I_Error("Z_CheckHeap(): block size does not touch the next block, block=%d, block size=%d, next block = %d",
              AddressValue(block), block->size, AddressValue(block->next));
    if (block->next->prev != block) I_Error("Z_CheckHeap(): next block doesn't have proper back link");
    if (block->user == nullptr && block->next->user == nullptr)
      I_Error("Z_CheckHeap(): two consecutive free blocks");
  }
}

void Z_CheckMemory() {
  if (mainzone == nullptr) return;
  for (memblock_t* block = mainzone->blocklist.next; block != &mainzone->blocklist; block = block->next) {
    const uintptr_t user = reinterpret_cast<uintptr_t>(block->user);
    // Flags user values from 101 to 65535; null, which marks a free block, and values up to 100
    // pass.
    if (user > 100 && user < 65536)
      I_Error("Z_CheckMemory(): User is invalid pointer ($%.*x)", 4, static_cast<int32_t>(user));
  }
}

std::string Z_ZoneMemText() {
  int64_t size = 0, free = 0, cache = 0;
  if (mainzone != nullptr) {
    size = mainzone->size;
    for (memblock_t* block = mainzone->blocklist.next; block != &mainzone->blocklist; block = block->next) {
      // Blocks tagged 100 or more count as free as well as cache, and the lines below take that
      // overlap out again. With 1000 KB in all, 300 KB unused and 200 KB of cache, free is 500 and
      // cache 200: 700 KB in use, 500 static, 300 free and 500 available.
      if (block->user == nullptr || block->tag >= 100) free += block->size;
      if (block->tag >= 100) cache += block->size;
    }
  }
  std::string out;
  out += FormatText("%6d KB memory allocated for zone.\r\n", KB(size));
  out += FormatText("%6d KB zone memory in use.\r\n", KB(size - free + cache));
  out += FormatText("%6d KB zone memory used for static memory allocation.\r\n", KB(size - free));
  out += FormatText("%6d KB zone memory used for cache.\r\n", KB(cache));
  out += FormatText("%6d KB free zone memory.\r\n", KB(free - cache));
  out += FormatText("%6d KB zone memory available for Z_Malloc().\r\n", KB(free));
  return out;
}

std::string Z_MemText(int64_t imagesize) {
  // Without a region this is 0, and all the tracked memory is reported as external.
  const int64_t zonesize = mainzone != nullptr ? mainzone->size : 0;
  std::string out;
  out += FormatText("%6d KB total memory in use.\r\n", KB(imagesize + TrackedMemory));
  out += FormatText("%6d KB program image size.\r\n", KB(imagesize));
  out += FormatText("%6d KB program memory allocation.\r\n", KB(ProgramMemoryAllocated()));
  out += FormatText("%6d KB total memory dynamically allocated.\r\n", KB(TrackedMemory));
  out += "\r\n";
  out += FormatText("%6d KB external memory allocated.\r\n", KB(TrackedMemory - zonesize));
  out += Z_ZoneMemText();
  return out;
}

// Both ends of the range are included. With lowtag above hightag no block is listed, which is why
// Z_CmdZoneDump puts them in order first.
std::string Z_DumpHeapText(int32_t lowtag, int32_t hightag) {
  if (mainzone == nullptr) return std::string();
  std::string out = FormatText("zone size: %d  location: %s\r\n", mainzone->size, PaddedAddress(mainzone));
  out += FormatText("tag range: %s to %s\r\n", IntToTextZeroPad(3, lowtag), IntToTextZeroPad(3, hightag));
  DumpBlocks(out, true, lowtag, hightag);
  return out;
}

std::string Z_DumpHeapFileText() {
  if (mainzone == nullptr) return std::string();
  std::string out = FormatText("zone size: %d  location: %s\r\n", mainzone->size, PaddedAddress(mainzone));
  DumpBlocks(out, false, 0, 0);
  return out;
}

void Z_DumpHeap(int32_t lowtag, int32_t hightag) {
  PrintText(Z_DumpHeapText(lowtag, hightag));
  I_Warning("Z_DumpHeap(): Old zone code is obsolete.\r\n");
}

// The file must already be open for writing. The text is built in full and written with one call.
void Z_DumpHeapFile(TSysFile& file) {
  const std::string text = Z_DumpHeapFileText();
  file.Write(text.data(), static_cast<int32_t>(text.size()));
  I_Warning("Z_DumpHeap(): Old zone code is obsolete.\r\n");
}

void Z_CmdMem(const std::string&, const std::string&) {
  // The program file's size stands for the size of its image.
  const int64_t imagesize = Sys_FileSize(Sys_ExecutablePath());
  // A size of zero or less is shown as 0, so a failed query cannot lower the total.
  PrintText(Z_MemText(imagesize > 0 ? imagesize : 0));
  I_Warning("Z_CmdMem(): Old zone code is obsolete.\r\n");
}

void Z_CmdZoneMem(const std::string&, const std::string&) { PrintText(Z_ZoneMemText()); }

void Z_CmdZoneDump(const std::string& param1, const std::string& param2) {
  // Without parameters the range is 1 to 101, which leaves out tag 0, the tag of the free block
  // that ClearZone makes. One parameter selects that single tag, and "100 1" is turned into 1 to
  // 100.
  int32_t lowtag = 1, hightag = 101;
  if (!param1.empty()) {
    lowtag = TextToInt(param1);
    hightag = param2.empty() ? lowtag : TextToInt(param2);
    if (lowtag > hightag) std::swap(lowtag, hightag);
  }
  Z_DumpHeap(lowtag, hightag);
}

void Z_CmdZoneFileDump(const std::string& param1, const std::string&) {
  if (param1.empty()) {
    PrintText("Please specify the filename to dump the Zone Heap\r\n");
    return;
  }
  // The name is checked before the file is opened, so a refused name neither creates nor empties a
  // file.
  if (!C_CheckFileName("zonefiledump", param1)) return;
  TSysFile file;
  if (!file.Open(param1, SYS_OPEN_CREATE)) {
    I_WarningFmt("Z_FileDumpHeap(): Can not create output file: %s\r\n", param1);
    return;
  }
  Z_DumpHeapFile(file);
}

}  // namespace quarn
