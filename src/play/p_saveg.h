#pragma once
// Savegames: a running level written whole to a file and read back
// exactly. The file is the header, then the sections in a fixed order:
// players, world, thinkers, specials, script variables, map script,
// overlay, race information, race settings, race path and the end byte.
// Records that hold pointers keep their 32-bit layouts; the codecs write
// every field little-endian at its offset and put in each pointer slot 0 or
// what the format stores there (state numbers, slot + 1, sector and line
// numbers, keys, 1 for a non-nil link).
//
// Subsystems above play supply the sections they own through
// P_SetSaveSection; a section nobody supplies is written empty in its
// layout and skipped when read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

struct player_t;
struct mobj_t;
struct sector_t;
struct ceilingmover_t;
struct doormover_t;
struct floormover_t;
struct platform_t;
struct lightflicker_t;
struct lightblink_t;
struct lightstrobe_t;
struct lightglow_t;
struct scroller_t;
struct sectorfriction_t;
struct sectorpusher_t;

constexpr int32_t SAVEGAMEVERSION = 205;
constexpr int32_t SAVESTRINGSIZE = 24;
constexpr int32_t SAVEVERSIONSIZE = 16;
// Description, version, skill, race mode, episode, map, the four in-game
// bytes, gearbox and the two 3-byte times.
constexpr int32_t SAVEHEADERSIZE = 55;
constexpr uint8_t SAVEGAMEEND = 29;

constexpr int32_t SAVEPLAYERSIZE = 3008;
constexpr int32_t SAVEMOBJSIZE = 528;
constexpr int32_t SAVECUSTOMPARAMSIZE = 76;

// Class bytes of the specials section, with their record sizes.
constexpr uint8_t tc_ceiling = 0, tc_door = 1, tc_floor = 2, tc_plat = 3, tc_flash = 4, tc_strobe = 5,
                  tc_glow = 6, tc_scroll = 7, tc_friction = 8, tc_pusher = 9, tc_fireflicker = 10,
                  tc_endspecials = 11;
extern const int32_t savespecialsizes[11];

// A growing buffer the sections are appended to.
class TSaveWriter {
 public:
  void U8(uint8_t v) { buffer_.push_back(v); }
  void I16(int16_t v);
  void I32(int32_t v);
  void Bytes(const void* data, size_t size);
  void Zeros(size_t size) { buffer_.resize(buffer_.size() + size, 0); }
  // size zero bytes appended; the pointer is valid until the next append.
  uint8_t* Reserve(size_t size);
  size_t Size() const { return buffer_.size(); }
  const std::vector<uint8_t>& Buffer() const { return buffer_; }
  std::vector<uint8_t>& Buffer() { return buffer_; }

 private:
  std::vector<uint8_t> buffer_;
};

// A bounded view of saved bytes. Every read is checked against what
// remains: a short read gives 0 (or nullptr), and the reader remembers the
// first fault with the name of the section it happened in.
class TSaveReader {
 public:
  TSaveReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t U8();
  int16_t I16();
  int32_t I32();
  // The next size bytes, or nullptr (and a fault) when fewer remain.
  const uint8_t* Take(size_t size);
  // A reader over the next size bytes, which this one moves past.
  TSaveReader Sub(size_t size);

  // Records the fault (the first one counts); always false.
  bool Fail(const std::string& what);
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  const uint8_t* Data() const { return data_; }
  // The section named in fault messages.
  void SetSection(const char* name) { section_ = name; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  const char* section_ = "header";
  std::string error_;
};

// ---------------------------------------------------------------------------
// The section interface
// ---------------------------------------------------------------------------

// Sections supplied by other subsystems, in file order.
constexpr int32_t SAVE_SCRIPTVARIABLES = 0;  // map scope, world scope: size, block
constexpr int32_t SAVE_MAPSCRIPT = 1;        // size, the map script's state
constexpr int32_t SAVE_OVERLAY = 2;          // count, 292-byte items
constexpr int32_t SAVE_RACEINFO = 3;         // 140 bytes
constexpr int32_t SAVE_RACESETUP = 4;        // 44 bytes
constexpr int32_t SAVE_RACEPATH = 5;         // count, 5312-byte records
constexpr int32_t NUMSAVESECTIONS = 6;

// The savegame reader frames each section by its layout and hands check
// and load exactly the section's bytes.
struct savesection_t {
  // Appends the section in its layout.
  void (*save)(TSaveWriter& out) = nullptr;
  // Checks the bytes without changing anything; false (with a fault on the
  // reader) refuses the savegame before any of it is applied.
  bool (*check)(TSaveReader& in) = nullptr;
  // Reads the bytes into the running level; false (with a fault) after the
  // level was started drops the game to the title pages.
  bool (*load)(TSaveReader& in) = nullptr;
};
void P_SetSaveSection(int32_t id, const savesection_t& section);

// ---------------------------------------------------------------------------
// Services of the layers above
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Record codecs
// ---------------------------------------------------------------------------

// Writes the record at out (its stored size) / reads it from in. Reading
// fills only what the layout holds; pointer slots are left to the caller,
// with the stored values given back where the format keeps one.
void P_EncodePlayer(const player_t& player, uint8_t* out);
struct savedplayerlinks_t {
  int32_t weaponstates[2] = {};  // state numbers, 0 none
  uint32_t enginesound = 0;      // keys
  uint32_t messagesound = 0;
};
void P_DecodePlayer(const uint8_t* in, player_t& player, savedplayerlinks_t& links);

void P_EncodeMobj(const mobj_t& mobj, uint8_t* out);
struct savedmobjlinks_t {
  int32_t state = 0;
  int32_t laststate = 0;
  int32_t player = 0;  // slot + 1, 0 none
  bool customparams = false;
};
void P_DecodeMobj(const uint8_t* in, mobj_t& mobj, savedmobjlinks_t& links);

// The special records by class byte; record is the thinker record of that
// class. Sector and line slots hold numbers (-1 none), the function slot 1
// when the thinker has one.
void P_EncodeSpecial(uint8_t tclass, const void* record, uint8_t* out);
struct savedspeciallinks_t {
  int32_t sector = -1;
  int32_t line = -1;
  bool function = false;
};
void P_DecodeSpecial(uint8_t tclass, const uint8_t* in, void* record, savedspeciallinks_t& links);

// ---------------------------------------------------------------------------
// Saving and loading
// ---------------------------------------------------------------------------

// The console name rule: a single digit 0..7 names that slot's file; any
// other text is the file name, with ".sav" added unless it ends in ".sav"
// in any case.
std::string G_SaveGameFileName(const std::string& text);
// The file of a slot 0..7 in the save folder.
std::string G_SlotFileName(int32_t slot);
// The whole savegame of the running level.
std::vector<uint8_t> P_BuildSaveGame(const std::string& description);
// Action save game: every save the tic's commands asked for (this node's
// console saves under their names, the slot save of savegameslot); called
// with none due, the file of savegameslot (8: savegamename when not empty).
void G_DoSaveGameSlot();
// Writes the running level with the description to the file (through
// G_SaveGameFileName); G_DoSaveGame takes savedescription and clears it.
bool G_DoSaveGameAs(const std::string& name, const std::string& description);
// Writes the running level to the file (through G_SaveGameFileName): a
// temporary file, synced and renamed over the old one. False with a
// warning when it cannot be written; the old file stays.
bool G_DoSaveGame(const std::string& name);
// Action load game: loadgamename through G_SaveGameFileName, read.
void G_DoLoadGame();
// Loads the savegame bytes; name is used in messages. Faults the file alone
// shows are refused with a warning before anything changes; faults that
// need the started level drop to the title pages with a warning.
bool G_LoadGameBytes(const std::vector<uint8_t>& bytes, const std::string& name);
// Loads the savegame into the running level, which must be the saved map
// with the saved players (the level start left out, as benchmarks measure).
bool G_LoadGameIntoLevel(const std::vector<uint8_t>& bytes, const std::string& name);
// Checks the header and the level-independent part; true when the
// savegame may be loaded, else the reason in error.
bool P_CheckSaveGameHeader(const std::vector<uint8_t>& bytes, std::string& error);
// Checks the whole savegame against the running level without changing
// anything; the reason in error when it would be refused.
bool P_CheckSaveGameBytes(const uint8_t* data, size_t size, std::string& error);
// The description of a savegame file (for the load and save pages); false
// when the file is missing or too short to hold a header.
bool P_ReadSaveGameDescription(const std::string& path, std::string& description);

}  // namespace quarn
