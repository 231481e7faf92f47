// The resource file system at start-up sizes: mounting a WAD of 3000 lumps,
// name look-ups on it, mounting a PK3 of 1000 members and reading all of
// them, against zlib's raw inflate of the same members from memory.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "base/w_wad.h"

namespace {

namespace fs = std::filesystem;

// Installed as the output hook, it drops the printed text, so that writing messages is not part of
// the measured time.
void Quiet(const std::string&) {}

// Shifting out one byte at a time gives little-endian order whatever the host's own order is:
// 0x04034B50 becomes the bytes 50 4B 03 04.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 255);
  return s;
}

// The low half of the 32-bit form, so 1000 becomes E8 03. Values above 65535 lose their upper
// bits.
std::string Le16(uint32_t v) { return Le32(v).substr(0, 2); }

// One folder for the files of every benchmark, made once.
const std::string& BenchFolder() {
  static const std::string folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, so afterwards tmpl holds the name of
    // the new folder.
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(BenchFolder()); });
    return tmpl;
  }();
  return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string LumpName(int32_t i) { return "LMP" + std::to_string(i); }

// 3000 lumps of 64 bytes in the classic layout.
const std::string& WadOf3000() {
  static const std::string path = [] {
    std::string data;
    std::string dir;
    for (int32_t i = 0; i < 3000; ++i) {
      std::string name = LumpName(i);
      // The directory name field is exactly 8 bytes, filled up with zeros. The longest name here,
      // LMP2999, has 7.
      name.resize(8, '\0');
      // Offsets count from the start of the file, hence the 12 bytes of header before the data.
      // This must come before the lump is appended: lump 0 is at 12, lump 1 at 76.
      dir += Le32(12 + static_cast<uint32_t>(data.size())) + Le32(64) + name;
      data += std::string(64, static_cast<char>('a' + i % 26));
    }
    const std::string p = BenchFolder() + "/lumps3000.wad";
    // The directory follows the data, at 12 + 3000 * 64 = 192012. The lump count in the header has
    // to match the loop above.
    WriteFile(p, "PWAD" + Le32(3000) + Le32(12 + static_cast<uint32_t>(data.size())) + data + dir);
    return p;
  }();
  return path;
}

void BM_MountWad3000(benchmark::State& state) {
  quarn::OutputHook = Quiet;
  quarn::TDStringList list;
  // The WAD is built here, on first use, which keeps its making out of the timed loop.
  list.Add(WadOf3000());
  for (auto _ : state) {
    benchmark::DoNotOptimize(quarn::W_InitMultipleFiles(list));
  }
  quarn::W_FreeFileStreams(list);
  quarn::W_ShutDown();
}
BENCHMARK(BM_MountWad3000)->Unit(benchmark::kMillisecond);

void BM_CheckNumForName(benchmark::State& state) {
  quarn::OutputHook = Quiet;
  quarn::TDStringList list;
  list.Add(WadOf3000());
  quarn::W_InitMultipleFiles(list);
  // Names as loaders pass them: mixed case, most present, some absent.
  std::vector<std::string> names;
  // One name in eight is absent, 512 of the 4096. The others step through the lumps by 7919 modulo
  // 3000 and so do not come in directory order: i = 1 asks for lmp1919, i = 2 for lmp838.
  for (int32_t i = 0; i < 4096; ++i)
    names.push_back(i % 8 == 7 ? "NOSUCH" + std::to_string(i % 100) : quarn::LowerCaseAscii(LumpName((i * 7919) % 3000)));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quarn::W_CheckNumForName(names[k], quarn::NS_ANY));
    // The mask works as a wrap-around because the list has 4096 names, a power of two.
    k = (k + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  quarn::W_FreeFileStreams(list);
  quarn::W_ShutDown();
}
BENCHMARK(BM_CheckNumForName);

struct member_t {
  std::string name;
  std::string plain;
  std::string packed;  // raw deflate
};

// 1000 members of 4 to 28 KB of varied text, deflated.
const std::vector<member_t>& Members() {
  static const std::vector<member_t> members = [] {
    std::vector<member_t> out;
    uint32_t seed = 1;
    for (int32_t i = 0; i < 1000; ++i) {
      member_t m;
      m.name = "textures/set" + std::to_string(i % 10) + "/member" + std::to_string(i) + ".txt";
      // Sizes run from 4096 bytes for i % 7 = 0 to 28672 for i % 7 = 6, which stays within the 64
      // KB buffers of the reading benchmarks.
      const size_t size = 4096 + (i % 7) * 4096;
      while (m.plain.size() < size) {
        // A fixed seed and unsigned wrap-around give the same text in each run. The first line is
        // "wall 1052 light 126".
        seed = seed * 1103515245u + 12345u;
        m.plain += "wall " + std::to_string(seed >> 20) + " light " + std::to_string((seed >> 8) & 255) + "\r\n";
      }
      m.plain.resize(size);
      z_stream z{};
      // Negative window bits make raw deflate without the zlib header and trailer, the form in
      // which a zip member is stored. The inflating side has to pass -15 as well.
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      // The bound is the worst case for this size, so a single deflate call with Z_FINISH can
      // complete; the string is then cut to the bytes really written.
      m.packed.resize(deflateBound(&z, static_cast<uLong>(size)));
      z.next_in = reinterpret_cast<Bytef*>(m.plain.data());
      z.avail_in = static_cast<uInt>(size);
      z.next_out = reinterpret_cast<Bytef*>(m.packed.data());
      z.avail_out = static_cast<uInt>(m.packed.size());
      deflate(&z, Z_FINISH);
      m.packed.resize(z.total_out);
      deflateEnd(&z);
      out.push_back(std::move(m));
    }
    return out;
  }();
  return members;
}

// The members in a PK3 with local headers, central directory and end record.
const std::string& Pk3Of1000() {
  static const std::string path = [] {
    std::string file;
    std::string central;
    for (const member_t& m : Members()) {
      // A zip checksum covers the plain bytes, not the packed ones.
      const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.plain.data()),
                                                       static_cast<uInt>(m.plain.size())));
      // The run of fields that the local header and the central entry have in common, from the
      // flags to the extra field length. Method 8 is deflate, matching the packed data.
      const std::string common = Le16(0) + Le16(8) + Le32(0) + Le32(crc) + Le32(static_cast<uint32_t>(m.packed.size())) +
                                 Le32(static_cast<uint32_t>(m.plain.size())) + Le16(static_cast<uint32_t>(m.name.size())) +
                                 Le16(0);
      // The offset of the member's local header is the file size at this moment, so the entry must
      // be built before the header is appended. The first is 0; the second is 55 plus the first
      // packed size, for 30 header bytes and a 25-character name.
      central += Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
                 Le32(static_cast<uint32_t>(file.size())) + m.name;
      file += Le32(0x04034B50) + Le16(20) + common + m.name + m.packed;
    }
    // Taken before the central directory is appended, as the end record must give the place where
    // the directory starts.
    const uint32_t cdoffset = static_cast<uint32_t>(file.size());
    file += central + Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(1000) + Le16(1000) +
            Le32(static_cast<uint32_t>(central.size())) + Le32(cdoffset) + Le16(0);
    const std::string p = BenchFolder() + "/members1000.pk3";
    WriteFile(p, file);
    return p;
  }();
  return path;
}

// Both reading benchmarks report their rate in unpacked bytes with this sum, so the two can be set
// side by side. It comes to 3997 * 4096 = 16 371 712 bytes a pass.
int64_t PlainBytes() {
  int64_t n = 0;
  for (const member_t& m : Members()) n += static_cast<int64_t>(m.plain.size());
  return n;
}

void BM_MountPk3_1000(benchmark::State& state) {
  quarn::OutputHook = Quiet;
  const std::string& pk3 = Pk3Of1000();
  // Set-up and shutdown are inside the loop, so the time covers a full cycle and each pass mounts
  // into a newly initialised file system.
  for (auto _ : state) {
    quarn::PAK_InitFileSystem();
    benchmark::DoNotOptimize(quarn::PAK_AddFile(pk3));
    quarn::PAK_ShutDown();
  }
}
BENCHMARK(BM_MountPk3_1000)->Unit(benchmark::kMillisecond);

void BM_ReadAllPk3Members(benchmark::State& state) {
  quarn::OutputHook = Quiet;
  quarn::PAK_InitFileSystem();
  quarn::PAK_AddFile(Pk3Of1000());
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    for (int32_t i = 0; i < quarn::pakmanager->EntryCount(); ++i) {
      // A new stream is made for each entry and released at the end of the loop body, so opening
      // and closing are part of the figure.
      std::unique_ptr<quarn::TPakStream> s = quarn::TPakStream::CreateEntry(i);
      benchmark::DoNotOptimize(s->Read(buffer.data(), s->Size()));
    }
  }
  state.SetBytesProcessed(state.iterations() * PlainBytes());
  quarn::PAK_ShutDown();
}
BENCHMARK(BM_ReadAllPk3Members)->Unit(benchmark::kMillisecond);

// zlib alone: each member inflated from memory into a buffer of its size.
void BM_RawInflateSameMembers(benchmark::State& state) {
  const std::vector<member_t>& members = Members();
  std::vector<char> out(1 << 16);
  for (auto _ : state) {
    for (const member_t& m : members) {
      z_stream z{};
      // Set up and ended once per member, so this baseline too pays a start cost for each one.
      inflateInit2(&z, -15);
      // zlib's next_in is not const by default, hence the cast; inflate only reads from it.
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.packed.data()));
      z.avail_in = static_cast<uInt>(m.packed.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(m.plain.size());
      benchmark::DoNotOptimize(inflate(&z, Z_SYNC_FLUSH));
      inflateEnd(&z);
    }
  }
  state.SetBytesProcessed(state.iterations() * PlainBytes());
}
BENCHMARK(BM_RawInflateSameMembers)->Unit(benchmark::kMillisecond);

}  // namespace

