/*
 * Finds, builds, checks and caches the GL nodes of a map, running an external builder when the
 * cache has no usable file. gly_OpenGWAFile names a cache file after the map and its checksum, and
 * hands it to TGWAFile, which reads the WAD image, splits it with GL_ParseLumps and tests every
 * index with GL_Validate. A missing or faulty file is built under a temporary name and renamed
 * only after it passes. ND_NodesCheck does similar work for a map whose own lumps are incomplete
 * or out of order, loading a completed WAD instead. Parsing must come before validation, because
 * the parser checks sizes and magics but leaves indexes untested.
 */
#include "play/p_glnodes.h"
#include "play/p_udmf.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_crc32.h"
#include "base/m_mapword.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "platform/sys_files.h"

namespace quarn {

// The first argument of every builder run; the extra options below follow it, ahead of the
// arguments of the particular call.
std::string glbspprogram = "glbsp";
std::vector<std::string> glbspextraoptions;

namespace {

// Joins bytes low first, whatever the host's byte order or the pointer's alignment: 0x34 0x12
// gives 0x1234. The caller must have checked that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool HasMagic(const std::vector<uint8_t>& lump, const char* magic) {
  // The size test comes first, so a lump shorter than four bytes just counts as having no magic.
  return lump.size() >= 4 && std::memcmp(lump.data(), magic, 4) == 0;
}

std::string LumpNameOf(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!FileIsPresent(name)) return false;
  TFile file(name, fOpenRead);
  if (!file.IsOpen()) return false;
  const int32_t size = file.Size();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  // An empty file succeeds with no bytes, while a short read fails and leaves the buffer at full
  // size, so callers must heed the result.
  return size == 0 || file.Read(bytes.data(), size) == size;
}

// The lumps of a WAD image by name (the last of equal names wins); false
// when the header or directory does not fit.
struct wadlump_t {
  // Upper case and at most eight characters, so names looked up must be upper case too.
  std::string name;
  uint32_t offset, size;
};

// Reads a 12-byte header, then entries of 16 bytes: offset, size and name. Once it returns true,
// each lump lies inside the image and WadLump can copy it without further tests. On false the list
// may hold the entries read so far.
bool ReadWadDirectory(const std::vector<uint8_t>& image, std::vector<wadlump_t>& lumps, int32_t& count) {
  lumps.clear();
  count = 0;
  if (image.size() < 12) return false;
  if (std::memcmp(image.data(), "PWAD", 4) != 0 && std::memcmp(image.data(), "IWAD", 4) != 0) return false;
  // A count of 0x80000000 or more turns negative here and is refused below.
  count = static_cast<int32_t>(U32(&image[4]));
  const uint32_t dir = U32(&image[8]);
  // The sum is made in 64 bits: a directory at 0xFFFFFFF0 with two entries would wrap to 16 in 32
  // bits and seem to fit.
  if (count < 0 || static_cast<uint64_t>(dir) + static_cast<uint64_t>(count) * 16 > image.size()) return false;
  for (int32_t i = 0; i < count; i++) {
    const uint8_t* p = &image[dir + static_cast<size_t>(i) * 16];
    wadlump_t l;
    l.offset = U32(p);
    l.size = U32(p + 4);
    // A name of the full eight characters has no closing zero, so the scan is bounded by length as
    // well.
    size_t n = 0;
    while (n < 8 && p[8 + n] != 0) n++;
    l.name = UpperCaseAscii(std::string(reinterpret_cast<const char*>(p + 8), n));
    // This holds for empty lumps as well: an offset beyond the image fails the whole directory
    // even when the size is 0.
    if (static_cast<uint64_t>(l.offset) + l.size > image.size()) return false;
    lumps.push_back(l);
  }
  return true;
}

std::vector<uint8_t> WadLump(const std::vector<uint8_t>& image, const std::vector<wadlump_t>& lumps,
                             const std::string& name) {
  // Searching from the back makes the last of equal names win. A missing lump and an empty one
  // both give an empty result; WadHasLump tells them apart.
  for (auto it = lumps.rbegin(); it != lumps.rend(); ++it)
    if (it->name == name) return std::vector<uint8_t>(image.begin() + it->offset, image.begin() + it->offset + it->size);
  return {};
}

bool WadHasLump(const std::vector<wadlump_t>& lumps, const std::string& name) {
  for (const wadlump_t& l : lumps)
    if (l.name == name) return true;
  return false;
}

// Adler-32 (modulus 65521, start 1).
void AdlerAdd(uint32_t& a, uint32_t& b, const std::vector<uint8_t>& bytes) {
  // Both sums carry over between calls, so several lumps can be added as one stream. Starting at a
  // = 1 and b = 0, a single byte 97 gives a = 98 and b = 98.
  for (uint8_t c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t sep = name.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "A.B\MAP" stays whole, while
  // "A.B\MAP.wad" loses its ending.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}

std::string Native(const std::string& name) { return Sys_NativePath(FullPathOf(name)); }

// The cache folder below DATA, made when missing.
std::string CacheFolder(const std::string& sub) {
  const std::string folder = M_CDROMPath("DATA\\" + sub + "\\");
  MakeFolderPath(folder);
  return folder;
}

// A completed map's WAD holds the map with its nodes.
bool CompletedWadIsUsable(const std::string& name, const std::string& mapname) {
  std::vector<uint8_t> image;
  std::vector<wadlump_t> lumps;
  int32_t count = 0;
  if (!ReadWholeFile(name, image) || !ReadWadDirectory(image, lumps, count)) return false;
  if (!WadHasLump(lumps, UpperCaseAscii(mapname))) return false;
  // Either the ordinary or the GL subsectors will do. WadLump's empty result covers both a lump
  // that is absent and one without data.
  return !WadLump(image, lumps, "SSECTORS").empty() || !WadLump(image, lumps, "GL_SSECT").empty();
}

bool RunBuilder(const std::vector<std::string>& argv) {
  std::vector<std::string> args = {glbspprogram};
  for (const std::string& o : glbspextraoptions) args.push_back(o);
  for (const std::string& a : argv) args.push_back(a);
  return I_Exec(args, false);
}

// Counts of -1 mean the map's sizes are unknown, and the check of the result then leaves out those
// upper limits.
bool BuildGWA(const std::string& wad, const std::string& gwa, int32_t mapvertexes, int32_t numlines) {
  PrintFormatted("\r\n  gly_BuildNodes: Building GL-Friendly nodes for %s\r\n", wad);
  // The builder takes its output form from the extension: it writes a new
  // name with it, which replaces the cache only once it reads back well.
  const std::string fresh = WithoutExtension(gwa) + ".new.gwa";
  // A file left by an earlier run could otherwise pass the check below although the builder wrote
  // nothing this time.
  DeleteFileIfPresent(fresh);
  bool ok = RunBuilder({Native(wad), "-q", "-xp", "-o", Native(fresh)});
  PrintText("\r\n");
  if (ok) {
    TGWAFile check(fresh, mapvertexes, numlines);
    ok = check.Valid();
    if (!ok) I_WarningFmt("gly_BuildNodes(): %s is unusable: %s\r\n", fresh, check.Error());
  }
  if (ok) ok = Sys_RenameFile(fresh, gwa);
  if (!ok) {
    DeleteFileIfPresent(fresh);
    I_WarningFmt("gly_BuildNodes(): Failed to build GL-Friendly nodes for %s\r\n", wad);
  }
  return ok;
}

}  // namespace

int32_t GL_VersionOfLumps(const std::vector<uint8_t>& vert, const std::vector<uint8_t>& segs) {
  // Versions 2 and 3 share the vertex magic, so the segs decide between them. The result 0 stands
  // for data without magic, and equally for a magic not listed here.
  if (HasMagic(vert, "gNd2")) return HasMagic(segs, "gNd3") ? 3 : 2;
  if (HasMagic(vert, "gNd4")) return 4;
  if (HasMagic(vert, "gNd5")) return 5;
  return 0;
}

bool GL_ParseLumps(int32_t version, const std::vector<uint8_t>& vert, const std::vector<uint8_t>& segs,
                   const std::vector<uint8_t>& ssect, const std::vector<uint8_t>& nodes, int32_t mapvertexes,
                   gldata_t& data, std::string& error) {
  // Starts from empty data, but a failure part way leaves what was read before it. Indexes are
  // only converted here, and GL_Validate must run before they are used.
  data = gldata_t();
  data.version = version;
  auto records = [&error](const std::vector<uint8_t>& lump, size_t skip, size_t size, const char* name,
                          size_t& count) {
    // The lump must hold whole records after the skipped bytes: 34 bytes with skip 4 and size 8
    // leave 30, which is refused. Testing the skip first keeps the unsigned subtraction from
    // wrapping.
    if (lump.size() < skip || (lump.size() - skip) % size != 0) {
      error = FormatText("%s of %d bytes is cut short", name, static_cast<int32_t>(lump.size()));
      return false;
    }
    count = (lump.size() - skip) / size;
    return true;
  };
  size_t n = 0;
  // Vertexes: without magic two int16 map units each; else 16.16 pairs.
  if (version == 0) {
    if (!records(vert, 0, 4, "GL_VERT", n)) return false;
    for (size_t i = 0; i < n; i++)
      data.vertexes.push_back({S16(&vert[i * 4]) * 65536, S16(&vert[i * 4 + 2]) * 65536});
  } else {
    if (!records(vert, 4, 8, "GL_VERT", n)) return false;
    for (size_t i = 0; i < n; i++)
      data.vertexes.push_back(
          {static_cast<int32_t>(U32(&vert[4 + i * 8])), static_cast<int32_t>(U32(&vert[8 + i * 8]))});
  }
  // The mark bit tells a vertex of GL_VERT from one of the map, and its place depends on the
  // version.
  const uint32_t mark = version >= 5 ? 0x80000000u : version >= 3 ? 0x40000000u : 0x8000u;
  auto vertexindex = [mark, mapvertexes](uint32_t v) -> int32_t {
    // GL vertexes are numbered on from the map's own: in version 2 with 100 map vertexes, 0x8003
    // becomes 103. Values too large for int32_t come out negative, which GL_Validate refuses.
    if (v & mark) return static_cast<int32_t>((v & ~mark) + static_cast<uint32_t>(mapvertexes));
    return static_cast<int32_t>(v);
  };
  if (version >= 3) {
    // Version 3 puts a magic before the segs and subsectors; in versions 4 and 5 the records start
    // at once.
    const size_t skip = version == 3 ? 4 : 0;
    // A version from GL_VersionOfLumps has passed this test already, but the version is a
    // parameter and another caller may pass 3 directly.
    if (version == 3 && !HasMagic(segs, "gNd3")) {
      error = "GL_SEGS lacks its magic";
      return false;
    }
    if (!records(segs, skip, 16, "GL_SEGS", n)) return false;
    for (size_t i = 0; i < n; i++) {
      const uint8_t* p = &segs[skip + i * 16];
      data.segs.push_back({vertexindex(U32(p)), vertexindex(U32(p + 4)), U16(p + 8), U16(p + 10),
                           static_cast<int32_t>(U32(p + 12))});
    }
  } else {
    if (!records(segs, 0, 10, "GL_SEGS", n)) return false;
    for (size_t i = 0; i < n; i++) {
      const uint8_t* p = &segs[i * 10];
      // The 16-bit value for no partner becomes -1, the same as 0xFFFFFFFF gives in the 32-bit
      // form above, so users of the data test one value.
      const uint16_t partner = U16(p + 8);
      data.segs.push_back({vertexindex(U16(p)), vertexindex(U16(p + 2)), U16(p + 4), U16(p + 6),
                           partner == 0xFFFF ? -1 : partner});
    }
  }
  if (version < 3) {
    if (!records(ssect, 0, 4, "GL_SSECT", n)) return false;
    for (size_t i = 0; i < n; i++) data.subsectors.push_back({U16(&ssect[i * 4]), U16(&ssect[i * 4 + 2])});
  } else {
    const size_t skip = version == 3 ? 4 : 0;
    if (version == 3 && !HasMagic(ssect, "gNd3")) {
      error = "GL_SSECT lacks its magic";
      return false;
    }
    if (!records(ssect, skip, 8, "GL_SSECT", n)) return false;
    for (size_t i = 0; i < n; i++)
      data.subsectors.push_back({static_cast<int32_t>(U32(&ssect[skip + i * 8])),
                                 static_cast<int32_t>(U32(&ssect[skip + i * 8 + 4]))});
  }
  // The first 24 bytes are alike in both forms; two children of four bytes or of two then make 32
  // or 28.
  const size_t nodesize = version >= 4 ? 32 : 28;
  if (!records(nodes, 0, nodesize, "GL_NODES", n)) return false;
  for (size_t i = 0; i < n; i++) {
    const uint8_t* p = &nodes[i * nodesize];
    glnode_t node;
    node.x = S16(p);
    node.y = S16(p + 2);
    node.dx = S16(p + 4);
    node.dy = S16(p + 6);
    for (int32_t j = 0; j < 2; j++)
      for (int32_t k = 0; k < 4; k++) node.bbox[j][k] = S16(p + 8 + j * 8 + k * 2);
    for (int32_t j = 0; j < 2; j++) {
      if (version >= 4) {
        node.children[j] = static_cast<int32_t>(U32(p + 24 + j * 4));
      } else {
        const uint16_t child = U16(p + 24 + j * 2);
        // Moves the subsector flag from bit 15 to bit 31, so 0x8005 becomes 0x80000005 and
        // GL_CheckNodeTree needs to know only one form.
        node.children[j] = (child & 0x8000) ? static_cast<int32_t>((child & 0x7FFFu) | 0x80000000u) : child;
      }
    }
    data.nodes.push_back(node);
  }
  return true;
}

// Stops at the first fault and describes it in error. A negative mapvertexes or numlines means
// unknown and drops that upper limit, while negative vertex indexes and sides above 1 are still
// refused.
bool GL_Validate(const gldata_t& data, int32_t mapvertexes, int32_t numlines, std::string& error) {
  const int64_t vertexcount = static_cast<int64_t>(mapvertexes) + static_cast<int64_t>(data.vertexes.size());
  const int64_t segcount = static_cast<int64_t>(data.segs.size());
  if (data.subsectors.empty()) {
    error = "no subsectors";
    return false;
  }
  for (size_t i = 0; i < data.segs.size(); i++) {
    const glseg_t& s = data.segs[i];
    if (s.v1 < 0 || s.v2 < 0 || (mapvertexes >= 0 && (s.v1 >= vertexcount || s.v2 >= vertexcount))) {
      error = FormatText("seg %d names vertex %d or %d of %d", static_cast<int32_t>(i), s.v1, s.v2,
                         static_cast<int32_t>(vertexcount));
      return false;
    }
    if (s.line != 0xFFFF && ((numlines >= 0 && s.line >= numlines) || s.side > 1)) {
      error = FormatText("seg %d names line %d side %d", static_cast<int32_t>(i), s.line, s.side);
      return false;
    }
  }
  for (size_t i = 0; i < data.subsectors.size(); i++) {
    const glsubsector_t& ss = data.subsectors[i];
    // An empty subsector is refused. The end is summed in 64 bits, since first plus count could
    // overflow int32_t.
    if (ss.count <= 0 || ss.first < 0 || static_cast<int64_t>(ss.first) + ss.count > segcount) {
      error = FormatText("subsector %d names segs %d..%d of %d", static_cast<int32_t>(i), ss.first,
                         ss.first + ss.count - 1, static_cast<int32_t>(segcount));
      return false;
    }
  }
  std::vector<std::array<int32_t, 2>> children(data.nodes.size());
  for (size_t i = 0; i < data.nodes.size(); i++) children[i] = {data.nodes[i].children[0], data.nodes[i].children[1]};
  return GL_CheckNodeTree(children, static_cast<int32_t>(data.subsectors.size()), error);
}

bool GL_CheckNodeTree(const std::vector<std::array<int32_t, 2>>& children, int32_t numsubsectors,
                      std::string& error) {
  // Walks the tree with its own stack instead of recursion, so a deep tree cannot exhaust the call
  // stack. Every subsector must be reached; a node the walk does not meet is no error, nor is a
  // subsector named twice.
  const size_t numnodes = children.size();
  if (numnodes == 0) {
    // With one subsector there is nothing to divide, so a map without nodes is valid then.
    if (numsubsectors <= 1) return true;
    error = FormatText("no nodes for %d subsectors", numsubsectors);
    return false;
  }
  std::vector<uint8_t> nodeseen(numnodes, 0), subseen(static_cast<size_t>(IntMax(numsubsectors, 0)), 0);
  // The root is the last node. It is marked as seen at once, so a child pointing back to it is
  // caught as a loop.
  std::vector<uint32_t> pending = {static_cast<uint32_t>(numnodes - 1)};
  nodeseen[numnodes - 1] = 1;
  // A node is marked when pushed and so is pushed at most once, which bounds the loop by the
  // number of nodes even for bad data.
  while (!pending.empty()) {
    const uint32_t node = pending.back();
    pending.pop_back();
    for (int32_t j = 0; j < 2; j++) {
      const uint32_t child = static_cast<uint32_t>(children[node][j]);
      // Bit 31 marks a leaf and the other bits are the subsector: 0x80000005 is subsector 5. It
      // must be tested before the node range, as any such value would look like a node far out of
      // range.
      if (child & 0x80000000u) {
        const uint32_t sub = child & 0x7FFFFFFFu;
        if (sub >= subseen.size()) {
          error = FormatText("node %d names subsector %d of %d", static_cast<int32_t>(node), static_cast<int32_t>(sub),
                             numsubsectors);
          return false;
        }
        subseen[sub] = 1;
      } else if (child >= numnodes) {
        error = FormatText("node %d names node %d of %d", static_cast<int32_t>(node), static_cast<int32_t>(child),
                           static_cast<int32_t>(numnodes));
        return false;
      } else if (nodeseen[child]) {
        // A tree reaches each node once: a second time is a loop or a join.
        error = FormatText("node %d leads back to node %d", static_cast<int32_t>(node), static_cast<int32_t>(child));
        return false;
      } else {
        nodeseen[child] = 1;
        pending.push_back(child);
      }
    }
  }
  for (size_t i = 0; i < subseen.size(); i++)
    if (!subseen[i]) {
      error = FormatText("subsector %d is not reached from the root node", static_cast<int32_t>(i));
      return false;
    }
  return true;
}

// Does not throw for the faults it finds itself: each early return leaves the reason in error_,
// and callers ask Valid() before using the data.
TGWAFile::TGWAFile(const std::string& name, int32_t mapvertexes, int32_t numlines) : name_(name) {
  std::vector<uint8_t> image;
  std::vector<wadlump_t> lumps;
  int32_t count = 0;
  if (!ReadWholeFile(name, image)) {
    error_ = "it cannot be read";
    return;
  }
  if (!ReadWadDirectory(image, lumps, count)) {
    error_ = "its header or directory is cut short";
    return;
  }
  if (count > 10 || count < 1) {
    error_ = FormatText("Standalone GWA constains %d lumps", count);
    return;
  }
  // Presence is tested by name and not by content, because an empty GL_NODES is legitimate for a
  // map with one subsector.
  for (const char* l : {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"}) {
    if (!WadHasLump(lumps, l)) {
      error_ = FormatText("%s is missing", l);
      return;
    }
  }
  const std::vector<uint8_t> vert = WadLump(image, lumps, "GL_VERT");
  const std::vector<uint8_t> segs = WadLump(image, lumps, "GL_SEGS");
  const int32_t version = GL_VersionOfLumps(vert, segs);
  // An unknown vertex count goes in as 0 here, because the parser adds it to indexes; GL_Validate
  // gets the negative value itself and skips the limit.
  if (!GL_ParseLumps(version, vert, segs, WadLump(image, lumps, "GL_SSECT"), WadLump(image, lumps, "GL_NODES"),
                     mapvertexes < 0 ? 0 : mapvertexes, data_, error_))
    return;
  valid_ = GL_Validate(data_, mapvertexes, numlines, error_);
}

uint32_t gly_MapChecksum(int32_t maplump) {
  uint32_t a = 1, b = 0;
  // VERTEXES go in before LINEDEFS, and the sum depends on that order. Changing it would orphan
  // cached files and make markers in WADs stop matching.
  AdlerAdd(a, b, W_LumpBytes(maplump + 4));
  AdlerAdd(a, b, W_LumpBytes(maplump + 2));
  return (b << 16) | a;
}

std::string gly_ChecksumText(uint32_t checksum) { return M_Hex32Text(checksum); }

// Gives the lump number of the map's GL marker, or -1 unless a CHECKSUM line in it equals the sum
// of the map as loaded, so nodes made for a different state of the map are passed over.
int32_t gly_FindGLMarker(int32_t maplump) {
  const uint32_t checksum = gly_MapChecksum(maplump);
  if (checksum == 0) return -1;
  const std::string name = "GL_" + LumpNameOf(maplump);
  // Lump names have eight characters, so only map names of up to five can have such a marker:
  // MAP01 gives GL_MAP01.
  if (name.size() > 8) return -1;
  const int32_t marker = W_CheckNumForName(name);
  if (marker < 0) return -1;
  // The marker's text: KEY=VALUE lines, CHECKSUM in decimal or 0x hex.
  const std::string text = UpperCaseAscii(W_TextLumpNum(marker));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A CR LF pair yields an empty line in between, which has no equals sign and is skipped. After
    // the last line this steps past the end and stops the loop.
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || TrimText(line.substr(0, eq)) != "CHECKSUM") continue;
    const std::string value = TrimText(line.substr(eq + 1));
    uint64_t v = 0;
    bool ok = !value.empty();
    // A bare "0X" is too short for this branch and fails in the decimal one at its X.
    if (value.size() > 2 && value[0] == '0' && value[1] == 'X') {
      for (size_t i = 2; i < value.size() && ok; i++) {
        const char c = value[i];
        if (c >= '0' && c <= '9') v = v * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'A' && c <= 'F') v = v * 16 + static_cast<uint64_t>(c - 'A' + 10);
        else ok = false;
        // Tested after every digit, so v cannot overflow its 64 bits however long the text is.
        if (v > 0xFFFFFFFFull) ok = false;
      }
    } else {
      for (char c : value) {
        if (c < '0' || c > '9') ok = false;
        else v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 0xFFFFFFFFull) ok = false;
        if (!ok) break;
      }
    }
    // A malformed or different checksum does not end the search; a later CHECKSUM line can still
    // match.
    if (ok && v == checksum) return marker;
  }
  return -1;
}

int32_t gly_GetGLNodesVersion(int32_t marker) {
  // All four lumps after the marker must exist before their names are asked for. They must also
  // stand in exactly this order, or the result is 0, which data without a known magic gives too.
  if (marker < 0 || marker + 4 >= W_NumLumps()) return 0;
  const char* names[4] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
  for (int32_t i = 0; i < 4; i++)
    if (UpperCaseAscii(LumpNameOf(marker + 1 + i)) != names[i]) return 0;
  const int32_t version = GL_VersionOfLumps(W_LumpBytes(marker + 1), W_LumpBytes(marker + 2));
  if (version != 0) PrintFormatted("gly_GetGLNodesVersion(): GL v%d nodes found.\r\n", version);
  return version;
}

bool gly_BuildNodes(const std::string& wad, const std::string& gwa) { return BuildGWA(wad, gwa, -1, -1); }

namespace {

// A seg of the file that names the back side of a line the map gives none
// (the map's LINEDEFS and SIDEDEFS as the line loader reads them); empty
// when every side named is there.
std::string MissingBackSide(const gldata_t& data, int32_t maplump) {
  // GL_Validate knows only how many lines there are, so this looks at the map itself. A line takes
  // 14 bytes with its back side in the last two, and a side takes 30.
  const std::vector<uint8_t> lines = W_LumpBytes(maplump + 2);
  const int32_t numsides = W_LumpLength(maplump + 3) / 30;
  const size_t numlines = lines.size() / 14;
  for (size_t i = 0; i < data.segs.size(); i++) {
    const glseg_t& s = data.segs[i];
    if (s.line == 0xFFFF || s.side != 1 || static_cast<size_t>(s.line) >= numlines) continue;
    const uint8_t* p = &lines[static_cast<size_t>(s.line) * 14 + 12];
    const int32_t back = MapWordIndex(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    // Covers both a line marked as one-sided and one whose side number lies beyond SIDEDEFS.
    if (back < 0 || back >= numsides)
      return FormatText("seg %d names side 1 of line %d, which has none", static_cast<int32_t>(i), s.line);
  }
  return std::string();
}

}  // namespace

// Returns a checked file owned by the caller, or null when building fails. It can take as long as
// a builder run.
std::unique_ptr<TGWAFile> gly_OpenGWAFile(const std::string& mapname) {
  const int32_t lump = W_GetNumForName(mapname);
  const std::string sum = gly_ChecksumText(gly_MapChecksum(lump));
  // With the checksum in the name, a changed map looks for a different file instead of meeting
  // nodes that no longer fit.
  const std::string gwa = CacheFolder("BSP") + mapname + "_" + sum + ".gwa";
  const int32_t mapvertexes = W_LumpLength(lump + 4) / 4;
  const int32_t numlines = W_LumpLength(lump + 2) / 14;
  if (FileIsPresent(gwa)) {
    auto cached = std::make_unique<TGWAFile>(gwa, mapvertexes, numlines);
    // The back sides are examined only when the file is valid, since otherwise its data may be
    // incomplete. An empty fault means the file can be used.
    const std::string fault = cached->Valid() ? MissingBackSide(cached->Data(), lump) : cached->Error();
    if (fault.empty()) return cached;
    I_WarningFmt("TGWAFile.Create(): %s is unusable (%s); building it again\r\n", gwa, fault);
    DeleteFileIfPresent(gwa);
  }
  // The map and the lumps that follow it, as the builder's input.
  TWadWriter writer;
  writer.AddSeparator(mapname);
  // Up to ten following lumps are copied under their own names, stopping early at the end of the
  // directory.
  for (int32_t i = 1; i <= 10 && lump + i < W_NumLumps(); i++) {
    const std::vector<uint8_t> bytes = W_LumpBytes(lump + i);
    writer.AddData(LumpNameOf(lump + i), bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  const std::string input = I_NewTempFileName(mapname + "_" + sum + ".wad");
  if (!writer.SaveToFile(input)) {
    I_WarningFmt("gly_BuildNodes(): Failed to build GL-Friendly nodes for %s\r\n", input);
    return nullptr;
  }
  if (!BuildGWA(input, gwa, mapvertexes, numlines)) return nullptr;
  // BuildGWA only reports success, so the file is read again from its final name, with the same
  // limits.
  auto built = std::make_unique<TGWAFile>(gwa, mapvertexes, numlines);
  // Without the move, the conditional expression would try to copy the unique_ptr, which does not
  // compile.
  return built->Valid() ? std::move(built) : nullptr;
}

std::string gly_GetGWAFileName(const std::string& mapname) {
  // Opening may build the file first; the name is empty when that fails.
  const std::unique_ptr<TGWAFile> file = gly_OpenGWAFile(mapname);
  return file ? file->Name() : std::string();
}

void ND_NodesCheck(const std::string& mapname) {
  const int32_t lump = W_GetNumForName(mapname);
  const int32_t numlumps = W_NumLumps();
  if (lump >= numlumps - 1) return;
  const char* const names[10] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                 "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
  // For each name above, the number of the lump that holds it, or -1 while it is not found.
  int32_t at[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  const int32_t follow = numlumps - 1 - lump;
  // With ten or more lumps after the map, ten are searched for every name; with five to nine, only
  // the first five, for the critical names. Fewer leave all at -1, which ends in the warning
  // below.
  if (follow >= 10) {
    for (int32_t i = 1; i <= 10; i++) {
      const std::string n = UpperCaseAscii(LumpNameOf(lump + i));
      for (int32_t k = 0; k < 10; k++)
        if (at[k] < 0 && n == names[k]) {
          at[k] = lump + i;
          break;
        }
    }
  } else if (follow >= 5) {
    // Indexes into names: THINGS, LINEDEFS, SIDEDEFS, VERTEXES and SECTORS, which the builder
    // cannot supply.
    const int32_t critical[5] = {0, 1, 2, 3, 7};
    for (int32_t i = 1; i <= 5; i++) {
      const std::string n = UpperCaseAscii(LumpNameOf(lump + i));
      for (int32_t k : critical)
        if (at[k] < 0 && n == names[k]) {
          at[k] = lump + i;
          break;
        }
    }
  }
  bool complete = true;
  // Being present is not enough: each lump must stand at its fixed distance from the map, so a map
  // with all ten in another order is rebuilt too.
  for (int32_t k = 0; k < 10; k++)
    if (at[k] != lump + 1 + k) complete = false;
  if (complete) return;
  for (int32_t k : {0, 1, 2, 3, 7}) {
    if (at[k] < 0) {
      I_Warning("ND_NodesCheck(): Missing critical map data to play the map\r\n");
      return;
    }
  }
  const std::vector<uint8_t> linedefs = W_LumpBytes(at[1]), sidedefs = W_LumpBytes(at[2]);
  const std::vector<uint8_t> vertexes = W_LumpBytes(at[3]), sectors = W_LumpBytes(at[7]);
  auto crc = [](const std::vector<uint8_t>& b) { return M_BufferCRC32(b.data(), static_cast<int32_t>(b.size())); };
  // The sums of four lumps are part of the name, so an edit to lines, sides, vertexes or sectors
  // leads to a new file.
  const std::string cache = CacheFolder("WADS") + mapname + "_" + crc(linedefs) + "_" + crc(sidedefs) + "_" +
                            crc(vertexes) + "_" + crc(sectors) + ".wad";
  if (FileIsPresent(cache)) {
    if (CompletedWadIsUsable(cache, mapname)) {
      W_RuntimeLoad(cache, false);
      return;
    }
    DeleteFileIfPresent(cache);
  }
  const std::string input = WithoutExtension(cache) + ".out";
  I_RegisterTempFile(input);
  TWadWriter writer;
  P_AddMapWithoutNodes(writer, UpperCaseAscii(mapname), W_LumpBytes(at[0]), linedefs, sidedefs, vertexes, sectors);
  bool ok = writer.SaveToFile(input);
  PrintFormatted("\r\n  ND_NodesCheck: Building GL-Friendly nodes for %s\r\n", mapname);
  const std::string fresh = WithoutExtension(cache) + ".new.wad";
  DeleteFileIfPresent(fresh);
  // When saving failed the builder is not run, but control still goes on to the cleanup and the
  // warning.
  if (ok) ok = RunBuilder({Native(input), "-o", Native(fresh)});
  PrintText("\r\n");
  // The rename comes only after the check, so a bad result does not take the cache name. The input
  // is then deleted whatever the outcome.
  if (ok) ok = CompletedWadIsUsable(fresh, mapname) && Sys_RenameFile(fresh, cache);
  DeleteFileIfPresent(input);
  if (!ok) {
    DeleteFileIfPresent(fresh);
    I_WarningFmt("ND_NodesCheck(): Failed to build GL-Friendly nodes for %s\r\n", input);
    return;
  }
  W_RuntimeLoad(cache, false);
}

}  // namespace quarn
