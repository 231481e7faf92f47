/*
 * Tests the zone allocator on two levels: the table of blocks behind Z_Malloc, Z_Free, Z_FreeTags
 * and Z_Realloc, and the older linked block list inside mainzone that the dump and check functions
 * walk. The fixture starts a fresh zone for each test and routes output into one shared string,
 * which the report tests compare word for word. The table tests follow owner variables, whose
 * addresses are handed to Z_Malloc and which are set and cleared by the allocator. The list tests
 * write block headers by hand, since they need broken links to be found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/z_zone.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn {

namespace {

// Shared by all tests of the fixture. Capture appends to it, so a test that compares output
// several times has to clear it in between.
std::string printed;
void Capture(const std::string& text) { printed += text; }

// Every table slot holds a block that knows its slot.
void ExpectTableConsistent() {
  for (int32_t i = 0; i < memmanager->Count(); ++i) {
    ASSERT_NE(memmanager->Block(i), nullptr) << i;
    EXPECT_EQ(memmanager->Block(i)->index, i);
  }
  // The slot just past the last block must read as null, not as a stale pointer.
  EXPECT_EQ(memmanager->Block(memmanager->Count()), nullptr);
}

// Writes an address in decimal with zeros on the left, as the dumps do. A null pointer with 8
// digits gives 00000000, and an address longer than that is kept whole.
std::string Padded(const void* p, size_t digits) {
  std::string s = std::to_string(reinterpret_cast<uintptr_t>(p));
  return std::string(s.size() < digits ? digits - s.size() : 0, '0') + s;
}

class ZoneMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputHook = Capture;
    // Clearing comes before Z_Init, so any text printed during start-up would show in the first
    // comparison of a test.
    printed.clear();
    Z_Init();
  }
  void TearDown() override {
    Z_ShutDown();
  }

 private:
  // This member is constructed before SetUp runs, while OutputHook still has its earlier value and
  // not Capture.
  TSavedValue<TOutputHook> output_{OutputHook};
};

}  // namespace

TEST_F(ZoneMemory, FreeingClearsTheOwnerVariable) {
  int32_t* numbers = nullptr;
  char* text = nullptr;
  void* loose = Z_Malloc(64, ZT_STATIC, nullptr);
  void* p = Z_Malloc(40, ZT_LEVEL, &numbers);
  void* q = Z_Malloc(8, ZT_CACHE, &text);
  // Z_Malloc hands the block over twice, as its return value and through the owner's address.
  EXPECT_EQ(static_cast<void*>(numbers), p);
  EXPECT_EQ(static_cast<void*>(text), q);
  // The user data keeps the heap's alignment whatever the header's size.
  for (void* block : {loose, p, q})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  for (int32_t i = 0; i < 10; ++i) numbers[i] = i;

  Z_Free(numbers);
  EXPECT_EQ(numbers, nullptr);
  EXPECT_EQ(static_cast<void*>(text), q);
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(text, nullptr);
  // Freeing a null pointer is allowed and must leave the table alone.
  Z_Free(nullptr);
  Z_Free(loose);
  EXPECT_EQ(memmanager->Count(), 0);
}

TEST_F(ZoneMemory, FreeingMovesTheLastBlockIntoTheHole) {
  void* owners[3] = {};
  // The loop variable is a reference, so &o is the address of the array element. A copy would
  // leave the allocator with the address of a variable that is gone after each round.
  for (void*& o : owners) Z_Malloc(16, ZT_STATIC, &o);
  Z_Free(owners[0]);
  EXPECT_EQ(owners[0], nullptr);
  ASSERT_EQ(memmanager->Count(), 2);
  // Slot 0 was freed, so the block from slot 2 fills it and the table now holds owners[2],
  // owners[1]. Its stored index must change from 2 to 0, or a later free would go to the wrong
  // slot.
  EXPECT_EQ(Z_BlockUser(memmanager->Block(0)), owners[2]);
  ExpectTableConsistent();
  // The moved block still frees from its new slot.
  Z_Free(owners[2]);
  EXPECT_EQ(owners[2], nullptr);
  ASSERT_EQ(memmanager->Count(), 1);
  EXPECT_EQ(Z_BlockUser(memmanager->Block(0)), owners[1]);
  ExpectTableConsistent();
}

// Both ends of the range count as inside: 50 to 99 takes the tags 50, 51, 75 and 99 but leaves 49
// and 100. A reversed range such as 99 to 50 frees nothing, and negative tags are ordinary values.
TEST_F(ZoneMemory, FreeTagsTakesExactlyTheRange) {
  const int32_t tags[] = {ZT_STATIC, ZT_SOUND, ZT_MUSIC, 49, ZT_LEVEL, ZT_LEVELSPEC, 75, 99, 100, ZT_CACHE, -3};
  struct Case {
    int32_t lo, hi;
    std::vector<int32_t> kept;
  };
  const Case cases[] = {
      {50, 99, {1, 2, 3, 49, 100, 101, -3}},
      {101, 101, {1, 2, 3, 49, 50, 51, 75, 99, 100, -3}},
      {99, 50, {1, 2, 3, 49, 50, 51, 75, 99, 100, 101, -3}},
      {-10, 2, {3, 49, 50, 51, 75, 99, 100, 101}},
      {INT32_MIN, INT32_MAX, {}},
  };
  for (const Case& c : cases) {
    // Blocks of every tag, several times over, interleaved.
    std::vector<void*> owner(3 * std::size(tags));
    std::vector<int32_t> tagof(owner.size());
    for (size_t i = 0; i < owner.size(); ++i) {
      tagof[i] = tags[i % std::size(tags)];
      // The loop counter doubles as the size, so the first block asks for 0 bytes and must still
      // get a pointer that is not null. The owner vector has its full size already; growing it
      // here would move the variables whose addresses the zone holds.
      Z_Malloc(static_cast<int32_t>(i), tagof[i], &owner[i]);
    }
    EXPECT_TRUE(Z_FreeTags(c.lo, c.hi));
    for (size_t i = 0; i < owner.size(); ++i) {
      bool kept = std::find(c.kept.begin(), c.kept.end(), tagof[i]) != c.kept.end();
      EXPECT_EQ(owner[i] != nullptr, kept) << c.lo << ".." << c.hi << " tag " << tagof[i];
    }
    // Each tag was used three times, so the first case, which keeps 7 tags, leaves 21 blocks.
    EXPECT_EQ(memmanager->Count(), static_cast<int32_t>(3 * c.kept.size()));
    ExpectTableConsistent();
    // Frees the blocks that were kept while the owner vector still exists, because freeing writes
    // null into its elements.
    Z_FreeTags(INT32_MIN, INT32_MAX);
  }
}

TEST_F(ZoneMemory, TableGrowsByAThirdPlus64) {
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < 300; ++i) {
    Z_Malloc(1, ZT_LEVEL, nullptr);
    if (seen.empty() || seen.back() != memmanager->Capacity()) seen.push_back(memmanager->Capacity());
  }
  // The numbers fit old + old / 3 + 64, rounded down to a multiple of 16: 64 + 21 + 64 = 149
  // becomes 144, 144 + 48 + 64 is exactly 256, and 256 + 85 + 64 = 405 becomes 400. The last step
  // comes with block 257, and 400 slots are enough for all 300.
  EXPECT_EQ(seen, (std::vector<int32_t>{64, 144, 256, 400}));
  Z_FreeTags(ZT_LEVEL, ZT_LEVEL);
  EXPECT_EQ(memmanager->Count(), 0);
  // Freeing empties the table but does not shrink it.
  EXPECT_EQ(memmanager->Capacity(), 400);
}

TEST_F(ZoneMemory, ReallocKeepsTheBytesAndMovesTheOwner) {
  uint8_t* data = nullptr;
  Z_Malloc(10, ZT_STATIC, &data);
  for (int32_t i = 0; i < 10; ++i) data[i] = static_cast<uint8_t>(i + 1);
  // The same variable owns the old and the new block. Releasing the old one clears it, so the new
  // pointer must be what it holds in the end.
  void* grown = Z_Realloc(data, 20, ZT_LEVEL, &data);
  EXPECT_EQ(static_cast<void*>(data), grown);
  // The escapes are octal: \10, \11 and \12 are the bytes 8, 9 and 10.
  EXPECT_EQ(std::memcmp(data, "\1\2\3\4\5\6\7\10\11\12", 10), 0);
  EXPECT_EQ(Z_BlockHeader(grown)->tag, ZT_LEVEL);
  EXPECT_EQ(Z_BlockHeader(grown)->size, 20);
  EXPECT_EQ(memmanager->Count(), 1);

  // Shrinking keeps the first bytes; the same size changes nothing at all.
  void* other = nullptr;
  // A new owner is given here, so the old variable becomes null and the new one takes the block.
  void* shrunk = Z_Realloc(data, 4, ZT_SOUND, &other);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(other, shrunk);
  EXPECT_EQ(std::memcmp(shrunk, "\1\2\3\4", 4), 0);
  // An equal size returns at once, so the new tag and the new owner in this call are ignored.
  EXPECT_EQ(Z_Realloc(shrunk, 4, ZT_CACHE, &data), shrunk);
  EXPECT_EQ(Z_BlockHeader(shrunk)->tag, ZT_SOUND);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(other, shrunk);

  // Size 0 frees; no block allocates.
  EXPECT_EQ(Z_Realloc(shrunk, 0, ZT_STATIC, &other), nullptr);
  EXPECT_EQ(other, nullptr);
  void* fresh = Z_Realloc(nullptr, 12, ZT_MUSIC, &other);
  EXPECT_EQ(other, fresh);
  EXPECT_EQ(Z_BlockHeader(fresh)->tag, ZT_MUSIC);
  // The retagged block now falls to the ZT_CACHE sweep below, which would have passed over it as
  // ZT_MUSIC.
  Z_ChangeTag(fresh, ZT_CACHE);
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(memmanager->Count(), 0);
}

TEST_F(ZoneMemory, BlocksAreTrackedAndShutDownGivesEverythingBack) {
  // The zone from SetUp must go first, so that the figure taken next counts no zone memory.
  Z_ShutDown();
  const int64_t before = TrackedMemory;
  Z_Init();
  void* kept = nullptr;
  Z_Malloc(1000, ZT_STATIC, &kept);
  void* p = Z_Malloc(24, ZT_LEVEL, nullptr);
  // The two blocks ask for 1000 + 24 = 1024 bytes. The test is for at least that much, as block
  // headers and the table add to it.
  EXPECT_GE(TrackedMemory, before + ZONESIZE + 1024);
  Z_Free(p);
  Z_ShutDown();
  EXPECT_EQ(TrackedMemory, before);
  // Shut-down leaves owner variables alone.
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(mainzone, nullptr);

  try {
    Z_Malloc(4, ZT_STATIC, nullptr);
    ADD_FAILURE() << "allocated without a zone";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "Z_Malloc(): Zone memory is not initialized");
  }
  // Without a zone Z_Malloc is a fatal error, whereas freeing by tag still reports success.
  EXPECT_TRUE(Z_FreeTags(1, 101));
  // Brings the zone back so that TearDown finds the state SetUp left.
  Z_Init();
}

TEST_F(ZoneMemory, ZoneMemReportAfterStartUp) {
  // The zone's own header comes out of its 65536 bytes, so the free part falls just short of 64 KB
  // and is shown as 63.
  Z_CmdZoneMem("", "");
  EXPECT_EQ(printed,
            "    64 KB memory allocated for zone.\r\n"
            "     0 KB zone memory in use.\r\n"
            "     0 KB zone memory used for static memory allocation.\r\n"
            "     0 KB zone memory used for cache.\r\n"
            "    63 KB free zone memory.\r\n"
            "    63 KB zone memory available for Z_Malloc().\r\n");
}

TEST_F(ZoneMemory, MemReportAddsTheImageToTheTrackedTotal) {
  std::vector<void*> blocks(8);
  for (void*& b : blocks) Z_Malloc(100000, ZT_STATIC, &b);
  // 3 << 20 bytes are 3072 KB, the image size expected in the second line.
  const std::string text = Z_MemText(3 << 20);
  std::vector<std::string> lines;
  // Each line must end in CR LF to be collected; a tail without one would be left out.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 12u) << text;
  EXPECT_EQ(lines[1], "  3072 KB program image size.");
  EXPECT_EQ(lines[4], "");
  // The six zone lines must close the report unchanged, which with the six lines before them makes
  // the 12 counted above.
  EXPECT_EQ(text.substr(text.find("    64 KB memory allocated for zone.")), Z_ZoneMemText());
  const int32_t total = TextToInt(TrimText(lines[0].substr(0, 6)));
  const int32_t dynamic = TextToInt(TrimText(lines[3].substr(0, 6)));
  const int32_t external = TextToInt(TrimText(lines[5].substr(0, 6)));
  EXPECT_GE(dynamic, 8 * 100000 / 1024);
  // Every figure is cut to whole KB by itself, so a sum of two may differ by one from the printed
  // total. The same holds for the external memory, which is the dynamic part less the 64 KB zone.
  EXPECT_NEAR(total, 3072 + dynamic, 1);
  EXPECT_NEAR(external, dynamic - 64, 1);
  EXPECT_EQ(lines[0].substr(6), " KB total memory in use.");
  EXPECT_EQ(lines[2].substr(6), " KB program memory allocation.");
  EXPECT_EQ(lines[3].substr(6), " KB total memory dynamically allocated.");
  EXPECT_EQ(lines[5].substr(6), " KB external memory allocated.");
}

TEST_F(ZoneMemory, ZoneDumpTakesItsTagRangeFromTheArguments) {
  // After start-up the list holds a single free block that covers everything behind the zone
  // header.
  memblock_t* block = mainzone->blocklist.next;
  const std::string head = "zone size: 65536  location: " + Padded(mainzone, 8) + "\r\n";
  const std::string freeline = "block:" + Padded(block, 8) + "    size:" +
                               std::to_string(65536 - sizeof(memzone_t)).insert(0, 2, '0') +
                               "    user:00000000    tag:000\r\n";
  const std::string warning = "I_Warning: Z_DumpHeap(): Old zone code is obsolete.\r\n";
  struct Case {
    const char *param1, *param2, *range;
    bool listsfree;
  };
  // No argument means 1 to 101, one argument gives both ends, and two are put in ascending order.
  // Text that is no number counts as 0. The free block has tag 0, so it is listed when the range
  // includes 0. Zeros are put before the sign too, so -1 in three places reads 0-1.
  const Case cases[] = {
      {"", "", "001 to 101", false},  {"5", "2", "002 to 005", false}, {"2", "5", "002 to 005", false},
      {"7", "", "007 to 007", false}, {"0x10", "", "016 to 016", false}, {"0", "", "000 to 000", true},
      {"junk", "", "000 to 000", true}, {"-1", "1", "0-1 to 001", true},
  };
  for (const Case& c : cases) {
    printed.clear();
    Z_CmdZoneDump(c.param1, c.param2);
    EXPECT_EQ(printed, head + "tag range: " + c.range + "\r\n" + (c.listsfree ? freeline : "") + warning)
        << c.param1 << " " << c.param2;
  }
  // The file form has no tag range line and lists the free block without being asked for tag 0.
  EXPECT_EQ(Z_DumpHeapFileText(), head + freeline);
}

TEST_F(ZoneMemory, ZoneFileDumpWritesEveryBlockIntoANewFile) {
  test::TTempFolder folder;
  folder.WriteFile("sub/old.txt", "x");
  const std::string warning = "I_Warning: Z_DumpHeap(): Old zone code is obsolete.\r\n";
  struct Case {
    const char* name;
    const char* file;  // where it lands; nullptr: nothing is written
    std::string printed;
  };
  // SUB finds the existing folder sub in spite of its case, while the new file keeps the spelling
  // given. A folder that does not exist is not created and leads to the warning.
  const Case cases[] = {
      {"zone.txt", "zone.txt", warning},
      {"SUB\\Zone.txt", "sub/Zone.txt", warning},
      {"", nullptr, "Please specify the filename to dump the Zone Heap\r\n"},
      {"missing\\zone.txt", nullptr,
       "I_Warning: Z_FileDumpHeap(): Can not create output file: missing\\zone.txt\r\n"},
  };
  for (const Case& c : cases) {
    printed.clear();
    Z_CmdZoneFileDump(c.name, "");
    EXPECT_EQ(printed, c.printed) << c.name;
    if (c.file != nullptr) {
      EXPECT_EQ(folder.ReadFile(c.file), Z_DumpHeapFileText()) << c.name;
    }
  }
  EXPECT_EQ(folder.ReadFile("missing/zone.txt"), "");
}

TEST_F(ZoneMemory, HeapWalkReportsBrokenNeighbours) {
  // Split the free block into a used block A of 1000 bytes and a free rest B.
  memblock_t* a = mainzone->blocklist.next;
  memblock_t* b = reinterpret_cast<memblock_t*>(reinterpret_cast<uint8_t*>(a) + 1000);
  // Rebuilds both headers and the links of the ring for each case, so the damage of the case
  // before is undone.
  auto build = [&] {
    // The two sizes must add up to the zone less its header: A takes 1000 bytes and B the rest. A
    // counts as used because its user is not null.
    const int32_t total = mainzone->size - static_cast<int32_t>(sizeof(memzone_t));
    *a = {1000, mainzone, 5, 0, b, &mainzone->blocklist};
    *b = {total - 1000, nullptr, 0, 0, &mainzone->blocklist, a};
    mainzone->blocklist.next = a;
    mainzone->blocklist.prev = b;
  };
  const std::string touch = "Z_CheckHeap(): block size does not touch the next block, block=" +
                            std::to_string(reinterpret_cast<uintptr_t>(a)) + ", block size=999, next block = " +
                            std::to_string(reinterpret_cast<uintptr_t>(b));
  struct Case {
    void (*breakit)(memblock_t* a, memblock_t* b);
    const char* dumperror;
    std::string fatal;
  };
  // The lambdas capture nothing, as they must to become plain function pointers, so the blocks
  // arrive as parameters. With size 999, A ends one byte before B begins. Clearing A's user makes
  // it free next to B, which is free already.
  const Case cases[] = {
      {[](memblock_t*, memblock_t*) {}, "", ""},
      {[](memblock_t* a, memblock_t*) { a->size = 999; }, "ERROR: block size does not touch the next block\r\n",
       touch},
      {[](memblock_t*, memblock_t* b) { b->prev = b; }, "ERROR: next block doesn't have proper back link\r\n",
       "Z_CheckHeap(): next block doesn't have proper back link"},
      {[](memblock_t* a, memblock_t*) { a->user = nullptr; }, "ERROR: two consecutive free blocks\r\n",
       "Z_CheckHeap(): two consecutive free blocks"},
  };
  for (const Case& c : cases) {
    build();
    c.breakit(a, b);
    const std::string dump = Z_DumpHeapText(0, 255);
    // The first ERROR in the dump must be the expected one, so a different error reported earlier
    // also fails. The intact list must show none.
    EXPECT_EQ(dump.find("ERROR"), c.dumperror[0] ? dump.find(c.dumperror) : std::string::npos) << c.fatal;
    EXPECT_NE(dump.find("block:" + Padded(a, 8) + "    size:" + (a->size == 999 ? "0000999" : "0001000") +
                        "    user:" + Padded(a->user, 8) + "    tag:005\r\n"),
              std::string::npos)
        << dump;
    if (c.fatal.empty()) {
      // The dump notes a fault and carries on, while Z_CheckHeap stops with a fatal error, so the
      // intact list is the one case that must not throw.
      EXPECT_NO_THROW(Z_CheckHeap());
      continue;
    }
    try {
      Z_CheckHeap();
      ADD_FAILURE() << "accepted: " << c.fatal;
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.Message(), c.fatal);
    }
  }
}

TEST_F(ZoneMemory, CheckMemoryRejectsSmallUserValues) {
  struct Case {
    uintptr_t user;
    const char* fatal;
  };
  // The values stand on both sides of each limit: 100 and 65536 pass, 101 and 65535 do not. The
  // message shows hex with at least four digits, so 101 appears as $0065.
  const Case cases[] = {
      {0, nullptr},
      {100, nullptr},
      {101, "Z_CheckMemory(): User is invalid pointer ($0065)"},
      {0x1234, "Z_CheckMemory(): User is invalid pointer ($1234)"},
      {65535, "Z_CheckMemory(): User is invalid pointer ($FFFF)"},
      {65536, nullptr},
  };
  for (const Case& c : cases) {
    // Puts the bare number into the user field of the first list block, where a pointer would
    // normally be.
    mainzone->blocklist.next->user = reinterpret_cast<void*>(c.user);
    if (c.fatal == nullptr) {
      EXPECT_NO_THROW(Z_CheckMemory()) << c.user;
      continue;
    }
    try {
      Z_CheckMemory();
      ADD_FAILURE() << "accepted " << c.user;
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.Message(), c.fatal);
    }
  }
}

}  // namespace quarn
