/*
 * Builds the tables of sound and music rows and turns names into row numbers, adding a row when a
 * name is new. S_InitSoundTables must run before the look-ups; it also hands the definitions code
 * a set of functions that work on the same tables. Play sounds and their numbered variants resolve
 * through S_GetSoundNumForName, so asking for a variant list can itself grow the sound table.
 * S_ShutDownSoundTables frees the shared variant lists, empties both tables and lets a later init
 * build them anew.
 */
#include "sound/sounds.h"

#include <string_view>

#include "base/i_system.h"
#include "base/w_wad.h"
#include "definitions/deh_main.h"
#include "definitions/sc_sndinfo.h"

namespace quarn {

std::vector<sfxinfo_t> S_sfx;
// Kept equal to S_sfx.size(); 0 also tells S_InitSoundTables that the table still has to be built.
int32_t numsfx = 0;
std::vector<musicinfo_t> S_music;
int32_t nummusic = 0;

namespace {

// Checked before each cast to size_t, where a negative number would turn into a huge index. With
// an empty table every number is refused.
bool InSfx(int32_t n) { return n >= 0 && n < numsfx; }
bool InMusic(int32_t n) { return n >= 0 && n < nummusic; }

int32_t DehNumSounds() { return numsfx; }
std::string DehGetSoundName(int32_t n) { return S_GetSoundName(n); }
void DehSetSoundName(int32_t n, const std::string& name) {
  if (InSfx(n)) S_sfx[static_cast<size_t>(n)].name = name;
}
void DehSetSoundSingularity(int32_t n, int32_t value) {
  if (InSfx(n)) S_sfx[static_cast<size_t>(n)].singular = value;
}
void DehSetSoundPriority(int32_t n, int32_t value) {
  if (InSfx(n)) S_sfx[static_cast<size_t>(n)].priority = value;
}
int32_t DehNumMusic() { return nummusic; }
std::string DehGetMusicName(int32_t n) {
  return InMusic(n) ? UpperCaseAscii(S_music[static_cast<size_t>(n)].name) : std::string();
}
std::string DehGetMusicMP3Name(int32_t n) {
  return InMusic(n) ? S_music[static_cast<size_t>(n)].mp3name : std::string();
}
void DehSetMusicName(int32_t n, const std::string& name) {
  if (InMusic(n)) S_music[static_cast<size_t>(n)].name = name;
}

// Filled by position, so the entries must stay in the field order of dehsoundtables_t.
const dehsoundtables_t dehsoundtables = {
    S_GetSoundNumForName, DehNumSounds,    DehGetSoundName,    DehSetSoundName, DehSetSoundSingularity,
    DehSetSoundPriority,  DehNumMusic,     DehGetMusicName,    DehGetMusicMP3Name, DehSetMusicName,
};

}  // namespace

void S_InitSoundTables() {
  if (numsfx == 0) {
    S_sfx.clear();
    // The links set below are pointers into this vector. Growing past the reserved capacity would
    // move the rows and leave those pointers dangling.
    S_sfx.reserve(MAXSFX);
    for (const builtinsfx_t& b : builtinsfx) {
      sfxinfo_t row;
      row.name = b.name;
      row.singular = b.singular;
      row.priority = b.priority;
      row.pitch = b.pitch;
      row.volume = b.volume;
      S_sfx.push_back(row);
    }
    // A second pass, once all rows exist, so that a link may name a later row; a negative link
    // leaves the pointer as it is.
    for (int32_t i = 0; i < NUMBUILTINSFX; ++i)
      if (builtinsfx[i].link >= 0) S_sfx[static_cast<size_t>(i)].link = &S_sfx[static_cast<size_t>(builtinsfx[i].link)];
    numsfx = NUMBUILTINSFX;
  }
  if (nummusic == 0) {
    S_music.clear();
    S_music.reserve(MAXMUSIC);
    for (const builtinmusic_t& b : builtinmusic) {
      musicinfo_t row;
      row.name = b.name;
      row.mp3name = b.mp3name;
      row.aliases = b.aliases;
      S_music.push_back(row);
    }
    nummusic = NUMBUILTINMUSIC;
  }
  DEH_SoundTables = &dehsoundtables;
}

void S_FreeSoundData() {
  // Rows of one variant group share their list: clear every reference to a
  // list before freeing it, so that each is freed once.
  for (sfxinfo_t& row : S_sfx) {
    TDNumberList* list = row.variants;
    if (list == nullptr) continue;
    for (sfxinfo_t& other : S_sfx)
      if (other.variants == list) other.variants = nullptr;
    delete list;
  }
}

void S_ShutDownSoundTables() {
  // Must come before the clear, while the rows still hold the pointers to their lists.
  S_FreeSoundData();
  S_sfx.clear();
  numsfx = 0;
  S_music.clear();
  nummusic = 0;
  // Withdraws the functions only if they are still the ones installed here.
  if (DEH_SoundTables == &dehsoundtables) DEH_SoundTables = nullptr;
}

int32_t S_GetSoundNumForName(const std::string& name) {
  const int32_t n = TextToIntDef(name, -1);
  // Only the plain spelling of a number counts as one: "7" gives row 7, while "007" is looked up
  // as a name.
  if (n >= 0 && n < numsfx && IntToText(n) == name) return n;
  if (name.empty()) {
    I_Warning("S_GetSoundNumForName(): No sound name specified, using default\r\n");
    return 1;
  }
  // Logical names (imp/sight) become lump names through the SNDINFO
  // aliases. A name nothing fits comes back as "0": no sound, rather than a
  // new row of that name.
  std::string text = UpperCaseAscii(SC_SoundAlias(name));
  const int32_t aliased = TextToIntDef(text, -1);
  if (aliased >= 0 && aliased < numsfx && IntToText(aliased) == text) return aliased;
  // A row's name in capitals equals the text, or the text less its "DS"
  // (compared in place: the racing engines ask by name many times a second).
  const bool prefixed = text.size() >= 2 && text[0] == 'D' && text[1] == 'S';
  // A view into text, so it may not be used once text is changed by the erase further down.
  const std::string_view bare = prefixed ? std::string_view(text).substr(2) : std::string_view();
  auto sameupper = [](const std::string& row, std::string_view upper) {
    if (row.size() != upper.size()) return false;
    for (size_t k = 0; k < row.size(); ++k)
      if (CharUpperAscii(row[k]) != upper[k]) return false;
    return true;
  };
  // Row 0 is never matched by name. The text "DSPISTOL" finds a row named "pistol" or "dspistol",
  // but "PISTOL" does not find "dspistol".
  for (int32_t i = 1; i < numsfx; ++i) {
    const std::string& row = S_sfx[static_cast<size_t>(i)].name;
    if (sameupper(row, text) || (prefixed && sameupper(row, bare))) return i;
  }
  if (numsfx >= SFXLIMIT) {
    I_WarningFmt("S_GetSoundNumForName(): Can not add %s sound, limit of %d sounds exceeded\r\n", name, numsfx);
    return 1;
  }
  // New rows are stored without the prefix, so "DSFOO" and "FOO" asked for later both find the
  // same row. A bare "DS" leaves nothing and gets the default.
  if (text.compare(0, 2, "DS") == 0) text.erase(0, 2);
  if (text.empty()) {
    I_Warning("S_GetSoundNumForName(): No sound name specified, using default\r\n");
    return 1;
  }
  sfxinfo_t row;
  row.name = text;
  row.priority = 72;
  row.usecount = 0;
  S_sfx.push_back(row);
  // The old count is the index of the row just added.
  return numsfx++;
}

std::string S_GetSoundName(int32_t n) {
  return InSfx(n) ? UpperCaseAscii(S_sfx[static_cast<size_t>(n)].name) : std::string();
}

// Builds the list on first use and returns the stored one afterwards; nullptr for a number out of
// range or a nameless row. The list belongs to the table and S_FreeSoundData deletes it, so
// callers must not.
TDNumberList* S_GetRandomSoundList(int32_t n) {
  if (!InSfx(n) || S_sfx[static_cast<size_t>(n)].name.empty()) return nullptr;
  if (S_sfx[static_cast<size_t>(n)].variants == nullptr) S_sfx[static_cast<size_t>(n)].variants = new TDNumberList();
  TDNumberList* list = S_sfx[static_cast<size_t>(n)].variants;
  // A list that stayed empty because no lump was found is searched for again on the next call.
  if (list->Count > 0) return list;
  const std::string name = UpperCaseAscii(S_sfx[static_cast<size_t>(n)].name);
  if (!IsDigitChar(name.back())) {
    list->Add(n);
    return list;
  }
  std::string prefixed;
  std::string plain;
  if (name.compare(0, 2, "DS") == 0) {
    prefixed = name;
    plain = name.substr(2);
  } else {
    prefixed = "DS" + name;
    plain = name;
  }
  prefixed = prefixed.substr(0, 8);
  plain = plain.substr(0, 8);
  // The last character is replaced by each digit in turn: "POSIT1" tries DSPOSIT0 to DSPOSIT9, and
  // for each digit without such a lump POSIT0 to POSIT9.
  for (char digit = '0'; digit <= '9'; ++digit) {
    std::string candidate = prefixed;
    if (!candidate.empty()) candidate.back() = digit;
    int32_t lump = W_CheckNumForName(candidate, NS_ANY);
    if (lump < 0) {
      candidate = plain;
      if (!candidate.empty()) candidate.back() = digit;
      lump = W_CheckNumForName(candidate, NS_ANY);
    }
    if (lump < 0) continue;
    const int32_t variant = S_GetSoundNumForName(candidate);
    if (!InSfx(variant)) continue;
    list->Add(variant);
    // Taken only after the name look-up, which may add a row and so move the vector's storage; the
    // list is on the heap and stays put.
    sfxinfo_t& row = S_sfx[static_cast<size_t>(variant)];
    row.lumpnum = lump;
    // Variants share one list, so a later request for any of them skips the search; a row that
    // already has a list keeps it.
    if (row.variants == nullptr) row.variants = list;
  }
  return list;
}

int32_t S_GetSfxLumpNum(int32_t sfx) {
  if (!InSfx(sfx)) return -1;
  const sfxinfo_t* row = &S_sfx[static_cast<size_t>(sfx)];
  // Only one link is followed; a link of the linked row is not looked at.
  if (row->link != nullptr) row = row->link;
  if (row->name.empty()) return -1;
  // Lump names hold 8 characters, so the prefix fits names of up to 6. Those of 7 or 8 are tried
  // bare only, and longer ones give -1.
  if (row->name.size() + 2 <= 8) {
    const int32_t lump = W_CheckNumForName("ds" + row->name, NS_ANY);
    if (lump >= 0) return lump;
  }
  if (row->name.size() > 8) return -1;
  return W_CheckNumForName(row->name, NS_ANY);
}

// Works like the sound look-up, but without aliases, and falls back to row 0 instead of 1.
int32_t S_GetMusicNumForName(const std::string& name) {
  const int32_t n = TextToIntDef(name, -1);
  if (n >= 0 && n < nummusic && IntToText(n) == name) return n;
  if (name.empty()) {
    I_Warning("S_GetMusicNumForName(): No music name specified, using default\r\n");
    return 0;
  }
  std::string text = UpperCaseAscii(name);
  for (int32_t i = 1; i < nummusic; ++i) {
    const std::string row = UpperCaseAscii(S_music[static_cast<size_t>(i)].name);
    if (row == text || "D_" + row == text) return i;
  }
  if (nummusic >= MUSICLIMIT) {
    I_WarningFmt("S_GetMusicNumForName(): Can not add \"%s\" music, limit of %d music lumps exceeded\r\n", name,
                 nummusic);
    return 0;
  }
  if (text.compare(0, 2, "D_") == 0) text.erase(0, 2);
  if (text.empty()) {
    I_Warning("S_GetMusicNumForName(): No sound name specified, using default\r\n");
    return 0;
  }
  musicinfo_t row;
  row.name = text;
  // The prefixed lump is preferred to the bare one; the number stays -1 when neither exists, and
  // the row is added all the same.
  row.lumpnum = text.size() + 2 <= 8 ? W_CheckNumForName("D_" + text, NS_ANY) : -1;
  if (row.lumpnum < 0 && text.size() <= 8) row.lumpnum = W_CheckNumForName(text, NS_ANY);
  S_music.push_back(row);
  return nummusic++;
}

int32_t S_MusicNumForLevel(int32_t episode, int32_t map) {
  // Nine rows per episode, starting at 1: episode 2, map 3 gives 9 + 3 = 12. The map number is not
  // checked here.
  if (episode >= 1 && episode <= 4) return (episode - 1) * 9 + map;
  // Indexed by map for all other episodes, so map 4 gives 5. Entry 0 is never read, as maps
  // outside 1..9 give row 1.
  static const int32_t later[10] = {1, 22, 20, 21, 5, 16, 13, 15, 14, 9};
  return map >= 1 && map <= 9 ? later[map] : 1;
}

}  // namespace quarn
