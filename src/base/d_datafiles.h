#pragma once
// Which data files the engine runs on. During start-up these routines build
// the start-up file list from the system pak, an external main data file,
// the legacy data container, the command-line switches, the autoload
// settings and the loose file arguments; look each name up in the data
// search folders; mount the list through the lump directory, falling back
// to other files until a palette is found; derive the game mode; and build
// the game directory list through which other subsystems find their files
// in the pak file system. Also here: the paks that AUTOLOAD lumps name, the
// placeholder lumps for loose sound files and the storefront folders.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"

namespace quarn {

// The start-up file list handed to W_InitMultipleFiles; its objects are the
// streams the lump directory returned (freed by D_ShutDownDataFiles).
extern TDStringList* wadfiles;
// Game folder names, each ending in "\", for pak look-ups by directory list.
extern TDStringList* gamedirectories;
// The user added files, paks or patches.
extern bool modifiedgame;
// Pak containers were given on the command line.
extern bool pakfilesadded;
// 0, 1 or 2 by the episodes of the main data; 3 while undetermined.
extern uint8_t gamemode;

// ---- Settings ----
// searchzethwaddir, searchzethwadpath, additionalwadpaths, searchsteampaths,
// quarn_voz_file, wads_autoload and paks_autoload are rows of the settings
// table (base/m_defs.h).

// Storefront applications whose install folders are searched; 0 is none.
extern int32_t steamappids[3];
// Main data tried in this order when the start-up list has no palette.
extern std::string mainwadfallbacks[6];

// ---- The command line, as the start-up hands it over ----

// Entry 0 is the program path, then the arguments (upper-cased by the
// command-line reader, as written when they came from a response file).
void D_SetArgumentList(const std::vector<std::string>& argv);
// The index of the first argument equal to the upper-cased name, 0 when
// none (as the command-line reader's own look-up).
int32_t D_ArgumentIndex(std::string_view name);

// ---- Services of other subsystems; nullptr when absent ----


// ---- Start-up ----

// Creates the empty start-up list.
void D_InitDataFiles();
// Frees the start-up list with its streams and the game directories; after
// W_ShutDown.
void D_ShutDownDataFiles();

// Appends one file to the start-up list (once, without regard to case) and
// hands it to the pak file system.
void D_AddFile(const std::string& name);
// The name of an existing file: the name itself, or its file-name part in
// the first data search folder that holds it; the name unchanged otherwise.
std::string D_FindFileInDataPaths(const std::string& name);
// The three fixed sources, in this order. A system pak found nowhere ends
// the start-up with an error naming the places looked in (the working
// folder, then the data search folders); so does an empty or unreadable
// legacy container (unless an external main WAD is in use), naming the
// file.
void D_AddSystemWAD();
void D_AddMainWAD();
void D_AddQuarnVOZ();
// The names after a switch, up to the next argument starting with "-".
void D_AddFilesAfterSwitch(std::string_view switchname);
void D_AddPaksAfterSwitch(std::string_view switchname);
void D_ParseDehFilesAfterSwitch(std::string_view switchname);
// A list split at ";" while one remains, else at ",".
void D_AddAutoloadWADs(std::string_view list);
void D_AddAutoloadPaks(std::string_view list);
// Arguments ending in .WAD or .OUT go to the start-up list, then those
// ending in .PK3, .PK4, .ZIP or .PAK to the pak file system, as written.
void D_AddLooseFileArguments();
// Mounts the start-up list; without a palette, the first fallback main data
// found and then the first *.wad of the current folder are added and the
// list mounted again. Fatal when nothing mounts.
void D_FindMainData();
// The game mode from the map lumps present; fatal when there are none.
void D_IdentifyGameMode();
void D_IdentifyGameDirectories();

// ---- Auto-loaded paks, loose sound files, storefront folders ----

// Every AUTOLOAD lump, lowest first, names containers and folders to add to
// the pak file system: relative names inside the data folders only.
void W_AutoLoadPakFiles();
// A WAD of silent placeholder lumps named after the loose sound files of
// the pak file system, written to DATA\TMP, mounted, deleted at exit.
void W_InitPK3Sounds();
// The install folder of a storefront application, ending in "\"; empty
// when it is not installed.
std::string I_GetStorefrontFolder(int32_t id);
// A folder as the registry stores it in the program's form: "/" turned
// into "\" and a final "\" added; empty stays empty.
std::string I_StorefrontFolderText(std::string_view raw);

}  // namespace quarn
