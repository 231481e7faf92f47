#pragma once
// DeHackEd text: the one way thing types, states and the other game tables
// are changed from outside the program. Patch files (.deh, .bex), the
// GAMEDEF and DEHACKED lumps and the actor definitions (which become
// DeHackEd text) all go through DEH_Parse; DEH_CurrentSettings writes the
// tables back as DeHackEd text that DEH_Parse reads again, and three CSV
// builders derive tables for a spreadsheet from that text.
//
// Text is read leniently: a line that is not understood is skipped, a bad
// value gives a warning naming its line and reading goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "definitions/info_names.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Action table
// ---------------------------------------------------------------------------

// One row: the routine it names and its name in upper case. The routine is
// the row's own number (states keep it in state_t.action; the play
// simulation runs the routine it binds to that number); row 0 is "NULL",
// no routine.
struct deh_action_t {
  int32_t action = 0;
  std::string name;
};

// Filled once by DEH_Init.
extern deh_action_t dehactions[NUMDEHACTIONS];

// The row whose name, or "A_" + name, equals the upper-case text; -1 when
// none. Only one "A_" is accepted.
int32_t DEH_FindAction(const std::string& name);
// The name of the first row with that routine; "NULL" for none; empty when
// no row has it.
std::string DEH_GetActionName(int32_t action);

// ---------------------------------------------------------------------------
// Settable texts
// ---------------------------------------------------------------------------

// A message or name text of the program that [STRINGS] and TEXT sections
// replace, under its key (upper case, at most 24 characters). Several keys
// may name one text.
struct dehstring_t {
  std::string* ref = nullptr;
  std::string name;
};
using dehstringtable_t = std::vector<dehstring_t>;

// Built by DEH_Init through SC_FrontEnd.DEH_AddStrings; freed by DEH_ShutDown.
extern dehstringtable_t dehstrings;

// Appends a row; the table grows 64 rows at a time.
void DEH_AddString(dehstringtable_t& table, std::string* ref, const std::string& name);


// Escapes of patch texts ("\N" a line break, "\R" nothing) into CR LF.
std::string DEH_Unescape(const std::string& text);
// The writer's inverse: CR dropped, LF written as "\n".
std::string DEH_Escape(const std::string& text);
// Upper case, only A..Z and 0..9 kept.
std::string DEH_NormalizeText(const std::string& text);

// ---------------------------------------------------------------------------
// Tables of other subsystems
// ---------------------------------------------------------------------------

// The sound and music tables as DeHackEd text reads and writes them. The
// sound unit hands its routines over at start-up; while none are set, sound
// fields of things read numbers only and the sound sections change nothing.
struct dehsoundtables_t {
  int32_t (*GetSoundNumForName)(const std::string& name);  // adds unknown names
  int32_t (*NumSounds)();                                   // rows 1..count-1 in use
  std::string (*GetSoundName)(int32_t sound);               // upper case
  void (*SetSoundName)(int32_t sound, const std::string& name);
  void (*SetSoundSingularity)(int32_t sound, int32_t singularity);
  void (*SetSoundPriority)(int32_t sound, int32_t priority);
  int32_t (*NumMusic)();
  std::string (*GetMusicName)(int32_t music);  // upper case
  std::string (*GetMusicMP3Name)(int32_t music);
  void (*SetMusicName)(int32_t music, const std::string& name);
};
extern const dehsoundtables_t* DEH_SoundTables;

// Field numbers are the positions in the field lists of the AMMO, WEAPON and
// MISC sections: ammunition 0 "MAX AMMO", 1 "PER AMMO"; weapon 0 "AMMO
// TYPE", 1 "DESELECT FRAME" (raise state), 2 "SELECT FRAME" (lower state),
// 3 "BOBBING FRAME", 4 "SHOOTING FRAME", 5 "FIRING FRAME"; misc 0 "MAX
// HEALTH" .. 10 "BFG CELLS/SHOT".
constexpr int32_t DEHNUMAMMO = 4;
constexpr int32_t DEHNUMWEAPONS = 9;
constexpr int32_t DEHNUMAMMOFIELDS = 2;
constexpr int32_t DEHNUMWEAPONFIELDS = 6;
constexpr int32_t DEHNUMMISCFIELDS = 11;

// The weapon and ammunition tables and the game values of the play
// simulation; set by the play unit at start-up.
struct dehplaytables_t {
  int32_t (*GetWeaponField)(int32_t weapon, int32_t field);
  void (*SetWeaponField)(int32_t weapon, int32_t field, int32_t value);
  void (*SetAmmoField)(int32_t ammo, int32_t field, int32_t value);
  int32_t (*GetMiscValue)(int32_t field);
  void (*SetMiscValue)(int32_t field, int32_t value);
};
extern const dehplaytables_t* DEH_PlayTables;


// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

// Builds the vocabulary, the action table and the settable-text table and
// registers the console commands; does nothing after the first call.
void DEH_Init();
// Frees the vocabulary and the settable-text table.
void DEH_ShutDown();

// Applies the lines to the tables (DEH_Init first when needed).
void DEH_Parse(const TDStrings& lines);
void DEH_ParseText(const std::string& text);

// A text without "." and "," is a raw fixed-point integer; otherwise a
// number f read as round(f x 65536) when |f| <= limit, else round(f).
int32_t DEH_FixedOrFloat(const std::string& text, int32_t limit);

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

// The whole tables as DeHackEd text; the caller owns the list.
std::unique_ptr<TDStringList> DEH_CurrentSettings();
// The thing, state and sprite tables as CSV (";" between cells, cells in
// double quotes, column names first).
std::unique_ptr<TDStringList> DEH_MobjInfoCSV();
std::unique_ptr<TDStringList> DEH_StatesCSV();
std::unique_ptr<TDStringList> DEH_SpritesCSV();

// ---------------------------------------------------------------------------
// Files, lumps and console commands
// ---------------------------------------------------------------------------

// Parses the lump of that name the lump directory returns (the last loaded);
// false when there is none.
bool DEH_ParseLumpName(const std::string& name);
void DEH_ParseLumpNum(int32_t lump);
// The name itself when it holds a "."; else name.deh, then name.bex. The
// first that opens through the pak file system (folder DEHACKED) is parsed.
void DEH_ParseFile(const std::string& name);
// DEH_ParseFile for every argument after -deh up to the next switch, then
// the same after -bex. The arguments are the command line, program first.
void DEH_ParseFilesAfterSwitches(const TDStrings& args);

// The lump directory and the pak file system as the definitions read them.
int32_t DEH_CheckLumpNum(const std::string& name);
int32_t DEH_CheckFirstLumpNum(const std::string& name);
// The lump's bytes as text, NUL bytes turned into blanks.
std::string DEH_LumpText(int32_t lump);

// Console command handlers (registered by DEH_Init).
void DEH_CmdParseFile(const std::string& param1, const std::string& param2);
void DEH_CmdParseLump(const std::string& param1, const std::string& param2);
void DEH_CmdPrintSettings(const std::string& param1, const std::string& param2);
void DEH_CmdSaveSettings(const std::string& param1, const std::string& param2);
void DEH_CmdSaveMobjInfoCSV(const std::string& param1, const std::string& param2);
void DEH_CmdSaveStatesCSV(const std::string& param1, const std::string& param2);
void DEH_CmdSaveSpritesCSV(const std::string& param1, const std::string& param2);
void DEH_CmdPrintActions(const std::string& param1, const std::string& param2);

// The actor definitions of every thing type, from row 0 upward, joined.
std::string DEH_ActorDefText();
// Console command handlers registered by the script engine's start-up
// (SC_Init): print the actor definitions, save them (default extension
// ".txt").
void DEH_CmdPrintActordef(const std::string& param1, const std::string& param2);
void DEH_CmdSaveActordef(const std::string& param1, const std::string& param2);

}  // namespace quarn
