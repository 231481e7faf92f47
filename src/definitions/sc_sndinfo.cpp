/*
 * Collects sound aliases from lumps and pak entries into one list and resolves sound names through
 * it. Parsing and look-up both pass their text through SC_NormalizeSoundName, which is what makes
 * the two sides match. Look-ups use a hash index that catches up with the list on demand, so
 * aliases appended later are found as well.
 */
#include "definitions/sc_sndinfo.h"

#include <unordered_map>

#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "definitions/sc_actordef.h"

namespace quarn {

TDStringList* soundaliases = nullptr;

namespace {

// The first entry of every alias name, kept beside the list: actor
// definitions look up every sound they name.
std::unordered_map<std::string, int32_t>* aliasindex = nullptr;
// The number of list entries already in the index; entries from here on are still to be added.
int32_t aliasindexed = 0;

int32_t FindAlias(const std::string& name) {
  if (soundaliases == nullptr) return -1;
  if (aliasindex == nullptr) aliasindex = new std::unordered_map<std::string, int32_t>();
  // A list shorter than the indexed part has been emptied or cut, so the index starts again. A
  // change in place that keeps the count goes unnoticed, so aliases should only be appended.
  if (aliasindexed > soundaliases->Count()) {
    aliasindex->clear();
    aliasindexed = 0;
  }
  // try_emplace leaves an existing key alone, which is how the first definition of a name wins.
  for (; aliasindexed < soundaliases->Count(); ++aliasindexed)
    aliasindex->try_emplace(UpperCaseAscii(soundaliases->Names(aliasindexed)), aliasindexed);
  auto at = aliasindex->find(UpperCaseAscii(name));
  return at != aliasindex->end() ? at->second : -1;
}

void FreeAliasIndex() {
  delete aliasindex;
  aliasindex = nullptr;
  aliasindexed = 0;
}

// The texts of every lump of the name, in directory order.
void AddLumpTexts(const std::string& name, std::string& text) {
  for (int32_t i = 0; i < numlumps; ++i) {
    if (char8tostring(W_GetNameForNum(i)) != name) continue;
    text += W_TextLumpNum(i);
    // Keeps the last line of one lump from running into the first line of the next.
    text += "\r\n";
  }
}

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

}  // namespace

void SC_InitSoundAliases() {
  if (soundaliases == nullptr) soundaliases = new TDStringList();
}

void SC_ShutDownSoundAliases() {
  delete soundaliases;
  soundaliases = nullptr;
  // The index holds positions in the list just deleted, so the two have to go together.
  FreeAliasIndex();
}

std::string SC_NormalizeSoundName(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '"' || c == '{' || c == '}') c = ' ';
    else if (c == '\\') c = '/';
    else c = CharUpperAscii(c);
  }
  return out;
}

void SC_ParseSndInfoLumps() {
  SC_InitSoundAliases();
  std::string text;
  AddLumpTexts("SNDINFO", text);
  for (const char* name : {"SNDINFO", "SNDINFO.txt"})
    PAK_ForEachText(name, [&](const std::string& entry) { text += SC_Preprocess(entry, false) + "\r\n"; });
  TDStringList lines;
  // Normalizing before the split turns braces and quotes into blanks, so that the trimming below
  // removes them around names and values.
  lines.SetTextStr(SC_NormalizeSoundName(text));
  for (int32_t i = 0; i < lines.Count(); ++i) {
    std::string line = TrimText(lines.Get(i));
    size_t at = line.find("//");
    if (at != std::string::npos) line.resize(at);
    at = line.find(';');
    if (at != std::string::npos) line.resize(at);
    if (line.empty()) continue;
    const size_t cut = line.find_first_of("\t =");
    // A line with a name but no separator defines nothing and is skipped.
    if (cut == std::string::npos) continue;
    const std::string name = TrimText(line.substr(0, cut));
    std::string value = TrimText(line.substr(cut + 1));
    // "name = lump": the blank came first, the "=" still separates.
    if (!value.empty() && value[0] == '=') value = TrimText(value.substr(1));
    if (value.empty()) continue;
    soundaliases->AddFmt("%s=%s", name, value);
  }
}

std::string SC_SoundAlias(const std::string& name) {
  if (name.empty()) return "0";
  std::string normalized = SC_NormalizeSoundName(name);
  // The erased 8 characters are the keyword and its blank; the rest is looked up like any other
  // name.
  if (normalized.rfind("$RANDOM ", 0) == 0) normalized.erase(0, 8);
  const int32_t i = FindAlias(normalized);
  if (i < 0) {
    if (Contains(name, '/')) {
      I_WarningFmt("SC_SoundAlias(): Sound %s does not have a corresponding alias.\r\n", name);
      return "0";
    }
    if (name.size() <= 8) return name;
    I_WarningFmt("SC_SoundAlias(): Sound %s has length %d > 8.\r\n", name, static_cast<int32_t>(name.size()));
    return "0";
  }
  std::string value = soundaliases->ValueFromIndex(i);
  // The second step is taken only when the first value cannot be a lump name. It is not repeated,
  // so aliases that point at each other cannot loop.
  if (value.size() > 8 || Contains(value, '/')) {
    const int32_t k = FindAlias(value);
    if (k >= 0) value = soundaliases->ValueFromIndex(k);
  }
  if (value.size() > 8 || Contains(value, '/')) {
    I_WarningFmt("SC_SoundAlias(): Sound %s has length %d > 8.\r\n", value, static_cast<int32_t>(value.size()));
    return "0";
  }
  return value;
}

}  // namespace quarn
