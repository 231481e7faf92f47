/*
 * Holds three lookup tables filled from "key=value" text: course data by map name, lump numbers by
 * alias, and world sizes by flat name. Each init routine frees the old table and rebuilds it from
 * the lump directory, so that directory must be loaded first. Each lookup also works without a
 * table and then falls back to a default. Duplicates are settled differently: the first key wins
 * in a course text, the last line of the earliest lump for an alias, and the latest line for a
 * flat size.
 */
#include "racing/quarn_mapdata.h"

#include <memory>
#include <unordered_map>

#include "base/w_pak.h"
#include "base/w_wad.h"

namespace quarn {

TDStringList* mapdatalist = nullptr;

namespace {

// Alias names (upper case) and their lumps. The first entry of a name
// stays: lines are added from the last line of a lump to its first, lumps in
// directory order.
std::unordered_map<std::string, int32_t>* aliases = nullptr;
// While the table is being built the lump directory must not consult it.
bool buildingaliases = false;
// Flat names (upper case) and their world sizes; later lines win.
std::unordered_map<std::string, int32_t>* flatsizes = nullptr;

// The lines of a text.
std::unique_ptr<TDStringList> Lines(std::string_view text) {
  auto lines = std::make_unique<TDStringList>();
  lines->SetTextStr(text);
  return lines;
}

// Calls routine(left, right) for every line holding "=", both sides trimmed.
template <class F>
void ForEachPair(const TDStringList& lines, int32_t first, int32_t last, int32_t step, F&& routine) {
  // The loop ends only when i equals last, so last must be reachable in whole steps. An empty text
  // runs no rounds in either direction: 0 to 0 forwards, -1 to -1 backwards.
  for (int32_t i = first; i != last; i += step) {
    const std::string& line = lines.Get(i);
    if (CharPos('=', line) == 0) continue;
    std::string left, right;
    SplitAtChar(line, left, right, '=');
    routine(left, right);
  }
}

bool IsLumpNamed(int32_t lump, const char* name) { return char8tostring(W_GetNameForNum(lump)) == name; }

}  // namespace

// ---------------------------------------------------------------------------
// Course table
// ---------------------------------------------------------------------------

void QB_ApplyMapDataText(std::string_view text, mapdata_t& record) {
  const std::unique_ptr<TDStringList> lines = Lines(text);
  // Marks the keys already taken in this text: of two NAME lines the first sets the title and the
  // second is ignored. A key that does not appear leaves its field as the caller passed it.
  bool seen[8] = {};
  static const char* const kKeys[8] = {"NAME", "LENGTH", "BEST", "LEVEL", "SPRITE", "SKY", "MOUNTAIN", "GROUND"};
  ForEachPair(*lines, 0, lines->Count(), 1, [&](const std::string& key, const std::string& value) {
    const std::string k = UpperCaseAscii(key);
    for (int32_t i = 0; i < 8; ++i) {
      if (k != kKeys[i] || seen[i]) continue;
      seen[i] = true;
      switch (i) {
        case 0:
          record.title = LeftText(value, 64);
          break;
        case 1:
          record.length = TextToInt(value);
          break;
        case 2:
          record.best = TextToInt(value);
          break;
        case 3:
          record.level = TextToInt(value);
          break;
        case 4:
          // Lump names have at most eight characters, so the picture names are cut to that length.
          record.sprite = LeftText(value, 8);
          break;
        case 5:
          record.sky = LeftText(value, 8);
          break;
        case 6:
          record.mountain = LeftText(value, 8);
          break;
        default:
          record.ground = LeftText(value, 8);
          break;
      }
    }
  });
}

void QB_InitMapData() {
  // Freeing the old list first lets this run again after the lump directory has changed.
  QB_ShutMapData();
  mapdatalist = new TDStringList();
  for (int32_t episode = 1; episode <= 4; ++episode)
    for (int32_t map = 1; map <= 9; ++map) {
      const std::string slot = FormatText("E%dM%d", episode, map);
      const int32_t marker = W_CheckNumForName(slot);
      // A text file alone does not make a course.
      if (marker < 0) continue;
      std::string text;
      bool found = false;
      // The lumps belonging to a map follow its marker, so with the marker at 100 the lumps 101 to
      // 112 are searched, stopping at the end of the directory.
      for (int32_t lump = marker + 1; lump <= marker + 12 && lump < W_NumLumps(); ++lump)
        if (IsLumpNamed(lump, "MAPDATA")) {
          text = W_TextLumpNum(lump);
          found = true;
          break;
        }
      // The text file is read only when no MAPDATA lump was found. An empty lump still counts as
      // found and keeps the file from being used, while an empty file counts as missing.
      if (!found) {
        text = PAK_ReadNewestText(slot + "_MAPDATA.txt");
        found = !text.empty();
      }
      if (!found) continue;
      auto* course = new TMapData();
      // Episode, map and name come from the slot; the text has no keys for them and cannot change
      // them.
      course->data.episode = episode;
      course->data.map = map;
      course->data.mapname = slot;
      QB_ApplyMapDataText(text, course->data);
      // The list keeps a bare pointer, which QB_ShutMapData deletes. The slot name is in upper
      // case, matching the key that QB_GetMapData builds.
      mapdatalist->AddObject(slot, course);
    }
}

void QB_ShutMapData() {
  if (mapdatalist == nullptr) return;
  // The courses have to go before the list, which holds the only pointers to them.
  for (int32_t i = 0; i < mapdatalist->Count(); ++i) delete static_cast<TMapData*>(mapdatalist->GetObject(i));
  delete mapdatalist;
  mapdatalist = nullptr;
}

void QB_GetMapData(const std::string& mapname, mapdata_t& record) {
  const int32_t index = mapdatalist != nullptr ? mapdatalist->IndexOf(UpperCaseAscii(mapname)) : -1;
  if (index >= 0) {
    record = static_cast<const TMapData*>(mapdatalist->GetObject(index))->data;
    return;
  }
  // For an unknown course only the name and the texts are set. The numeric fields keep what the
  // caller had in them, so they must not be read as course data.
  record.mapname = LeftText(mapname, 8);
  record.title.clear();
  record.sprite.clear();
  record.sky.clear();
  record.mountain.clear();
  record.ground.clear();
}

// ---------------------------------------------------------------------------
// Alias table
// ---------------------------------------------------------------------------

void QB_AddAliasText(std::string_view text) {
  // Creates the table on demand, so a text can be added without the init routine; a later
  // QB_InitQuarnAlias discards what was added.
  if (aliases == nullptr) aliases = new std::unordered_map<std::string, int32_t>();
  const std::unique_ptr<TDStringList> lines = Lines(text);
  buildingaliases = true;
  // The lump name stands left of "=" and the alias right. Reading backwards with emplace, which
  // never replaces an entry, makes the lower of two lines with the same alias win.
  ForEachPair(*lines, lines->Count() - 1, -1, -1, [](const std::string& lumpname, const std::string& alias) {
    if (lumpname.empty() || lumpname.size() > 8) return;
    // The flag makes QB_GetAliasLumpNum answer -1 during this search, so an alias can only point
    // to a real lump name, not to another alias.
    const int32_t lump = W_CheckNumForName(lumpname);
    if (lump >= 0) aliases->emplace(UpperCaseAscii(alias), lump);
  });
  buildingaliases = false;
}

void QB_InitQuarnAlias() {
  QB_ShutDownQuarnAlias();
  aliases = new std::unordered_map<std::string, int32_t>();
  // Directory order matters: an alias set by an earlier QUARNINF lump is kept when a later one
  // names it again.
  for (int32_t lump = 0; lump < W_NumLumps(); ++lump)
    if (IsLumpNamed(lump, "QUARNINF")) QB_AddAliasText(W_TextLumpNum(lump));
}

void QB_ShutDownQuarnAlias() {
  delete aliases;
  aliases = nullptr;
}

int32_t QB_GetAliasLumpNum(const char* name) {
  // -1 stands for "no alias" in every case: no table, a table still being built, a null name or an
  // unknown one.
  if (aliases == nullptr || buildingaliases || name == nullptr) return -1;
  const auto found = aliases->find(UpperCaseAscii(name));
  return found == aliases->end() ? -1 : found->second;
}

// ---------------------------------------------------------------------------
// Flat-size table
// ---------------------------------------------------------------------------

void QB_AddFlatSizeText(std::string_view text) {
  if (flatsizes == nullptr) flatsizes = new std::unordered_map<std::string, int32_t>();
  const std::unique_ptr<TDStringList> lines = Lines(text);
  ForEachPair(*lines, 0, lines->Count(), 1, [](const std::string& flat, const std::string& size) {
    const int32_t value = TextToInt(size);
    // Zero and negative sizes are dropped and an earlier size for that flat stays, so the table
    // holds positive values only.
    if (value > 0) (*flatsizes)[UpperCaseAscii(flat)] = value;
  });
}

void QB_InitFlatSize() {
  QB_ShutDownFlatSize();
  flatsizes = new std::unordered_map<std::string, int32_t>();
  // Lumps are read in directory order and later entries overwrite earlier ones, so the last
  // FLATSIZE lump has the final say, the reverse of the alias table.
  for (int32_t lump = 0; lump < W_NumLumps(); ++lump)
    if (IsLumpNamed(lump, "FLATSIZE")) QB_AddFlatSizeText(W_TextLumpNum(lump));
}

void QB_ShutDownFlatSize() {
  delete flatsizes;
  flatsizes = nullptr;
}

int32_t QB_GetFlatSize(const std::string& flatname) {
  // A flat without an entry measures 64, with or without a table, so callers always get a size
  // above zero.
  if (flatsizes == nullptr) return 64;
  const auto found = flatsizes->find(UpperCaseAscii(flatname));
  return found == flatsizes->end() ? 64 : found->second;
}

}  // namespace quarn
