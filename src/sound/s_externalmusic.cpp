/*
 * Finds a tracker file that stands in for a music lump and keeps its bytes in a map keyed by the
 * lump's upper-case name. The pointers handed out lead into that map, so music playing from it
 * must be stopped before S_ShutDownExternalMusic empties it.
 */
#include "sound/s_externalmusic.h"

#include <map>
#include <memory>
#include <vector>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "sound/sounds.h"

namespace quarn {

namespace {

// One tracker file read whole.
struct TExternalMusicInfo {
  explicit TExternalMusicInfo(TDStream& stream) {
    const int32_t size = stream.Size();
    data.resize(static_cast<size_t>(size > 0 ? size : 0));
    stream.Seek(0, 0);
    const int32_t got = data.empty() ? 0 : stream.Read(data.data(), static_cast<int32_t>(data.size()));
    // A short read cuts the data to the bytes that arrived, and a failed one leaves it empty.
    data.resize(static_cast<size_t>(got > 0 ? got : 0));
  }
  std::vector<uint8_t> data;
};

std::unique_ptr<std::map<std::string, std::unique_ptr<TExternalMusicInfo>>> cache;
int32_t reads = 0;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

void S_InitExternalMusic() {
  if (!cache) cache = std::make_unique<std::map<std::string, std::unique_ptr<TExternalMusicInfo>>>();
}

void S_ShutDownExternalMusic() { cache.reset(); }

int32_t S_ExternalMusicReads() { return reads; }

bool S_FindExternalTrackerMusic(const musicinfo_t& row, const uint8_t*& data, int32_t& size) {
  // A row without a lump has no name to look for.
  if (row.lumpnum < 0 || row.lumpnum >= numlumps) return false;
  S_InitExternalMusic();
  const std::string key = Upper(char8tostring(W_GetNameForNum(row.lumpnum)));
  auto found = cache->find(key);
  if (found == cache->end()) {
    // The first extension found wins. A lump without a file is not remembered, so each call for it
    // searches again.
    for (const char* extension : {".MOD", ".S3M", ".IT", ".XM"}) {
      TPakStream stream(key + extension, pmDirList, gamedirectories, std::string());
      if (stream.IOResult() != 0) continue;
      ++reads;
      found = cache->emplace(key, std::make_unique<TExternalMusicInfo>(stream)).first;
      break;
    }
  }
  // An empty file stays cached, counts as a read and yields to the lump.
  if (found == cache->end() || found->second->data.empty()) return false;
  data = found->second->data.data();
  size = static_cast<int32_t>(found->second->data.size());
  return true;
}

}  // namespace quarn
