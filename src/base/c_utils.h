#pragma once
// Small console commands: the folders and files around the program, the lump
// directory, saving a lump as a file, and the project's web pages.
#include <cstdint>
#include <string>

namespace quarn {

// ---------------------------------------------------------------------------
// The lump directory as these commands and the console's AUTOEXEC lumps read
// it. The lump directory sets these when it starts; while they are null
// there are no lumps.
// ---------------------------------------------------------------------------


// The same through the hooks, with their neutral results when none is set;
// lumps outside the directory have no size and no name.
int32_t C_LumpCheckNumForName(const std::string& name);
int32_t C_LumpCount();
int32_t C_LumpLength(int32_t lump);
std::string C_LumpName(int32_t lump);
// The lump's bytes as text, each NUL a blank; empty outside the directory.
std::string C_LumpText(int32_t lump);

// ---------------------------------------------------------------------------
// The desktop and the display
// ---------------------------------------------------------------------------


// The addresses of the project's web pages.
extern const char* const HOMEPAGEADDRESS;
extern const char* const DOWNLOADSADDRESS;

// ---------------------------------------------------------------------------
// Handlers (first word, rest of the line)
// ---------------------------------------------------------------------------

void C_CmdDir(const std::string& param1, const std::string& param2);
void C_CmdCd(const std::string& param1, const std::string& param2);
void C_CmdType(const std::string& param1, const std::string& param2);
void C_CmdGotoWebPage(const std::string& param1, const std::string& param2);
void C_CmdHomePage(const std::string& param1, const std::string& param2);
void C_CmdGetLatestVersion(const std::string& param1, const std::string& param2);
void C_CmdLumpSize(const std::string& param1, const std::string& param2);
void C_CmdLumpNum(const std::string& param1, const std::string& param2);
void C_CmdNumLumps(const std::string& param1, const std::string& param2);
void C_CmdSaveLumpToDisk(const std::string& param1, const std::string& param2);

// Registers the file, folder and web commands, then the lump commands.
void C_RegisterUtilsCmds();

}  // namespace quarn
