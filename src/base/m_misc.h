#pragma once
// Settings file and settings commands over the table of m_defs; whole-file
// helpers; screenshots.
#include <cstdint>
#include <string>

#include "base/m_defs.h"

namespace quarn {

// ---------------------------------------------------------------------------
// The command line, as the settings, the console and the screenshots read it.
// The command-line unit sets these at start-up; while they are null there are
// no arguments and no CD-ROM mode.
// ---------------------------------------------------------------------------


// The same through the hooks, with their neutral results when none is set.
int32_t M_ArgIndex(const std::string& name);
// The argument after a switch that is not the last argument; empty otherwise.
std::string M_ArgValue(const std::string& name);
std::string M_CDROMPathOf(const std::string& name);

// ---------------------------------------------------------------------------
// Settings file and commands
// ---------------------------------------------------------------------------

// The settings file before -config; the start-up chooses it.
extern std::string basedefaultname;
// The settings file in use, chosen by M_LoadDefaults; empty with
// -defaultvalues, and then nothing is written at exit.
extern std::string defaultfile;
// No settings file with a valid first line was read.
extern bool nodefaultsfile;


// Applies every default, then reads the settings file.
void M_LoadDefaults();
// Writes every setting to the settings file, safely replaced. A file that
// was there at start-up but was not accepted is left as it is.
void M_SaveDefaults();

// Console handlers: "set" (name, value), "get" (name or pattern), "typeof"
// (name or pattern), "defaults" and "default" (name or pattern).
void M_CmdSet(const std::string& name, const std::string& value);
void M_CmdGet(const std::string& name, const std::string& unused);
void M_CmdTypeOf(const std::string& name, const std::string& unused);
void M_ResetToDefault(const std::string& name, const std::string& unused);
void M_ResetAllDefaults(const std::string& unused1, const std::string& unused2);

// Registers "set", "get", "typeof", "defaults", "default" with their
// aliases unless the menus did already, and a console variable for every
// setting whose owner has registered none: a handler that takes a new value
// (C_BoolEval for booleans, TextToInt for integers, the whole argument text
// for texts) and prints "Current setting: ...". Runs once the subsystems
// have registered their own.
void M_RegisterSettingsCmds();

// Around lines from game data (see TCmdOriginScope): settings they change are
// remembered, and the settings file keeps the value they had before, unless
// the setting is changed again afterwards by other means.
void M_BeginDataLines();
void M_EndDataLines();

// The setting's value as the settings file writes it; empty for no row.
std::string M_SettingText(const std::string& name);

// ---------------------------------------------------------------------------
// Whole-file helpers
// ---------------------------------------------------------------------------

// Creates or replaces the file (safely) with count bytes; true when more than
// 0 bytes were written (a count of 0 leaves an empty file and gives false).
bool M_WriteFileData(const std::string& name, const void* buffer, int32_t count);
// A missing file is written whole (count on success, else 0); an existing one
// gets the bytes at its end and the number written comes back; count <= 0
// gives 0 and leaves the file alone.
int32_t M_AppendFileData(const std::string& name, const void* buffer, int32_t count);
// Reads the whole file into a new zone block of tag 1 and returns its size;
// the caller frees the block. Fatal when the file cannot be read whole.
int32_t M_ReadFile(const std::string& name, void*& buffer);

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------


// screenshotformat trimmed, upper-cased, one leading "." removed; anything
// but PNG, JPG and TGA becomes PNG.
void M_FixScreenShotFormat();
// The frame as an uncompressed 32-bit TGA, bottom-left origin, alpha 255.
bool M_WriteTGAScreenshot(const std::string& name);
// The frame as an 8-bit RGB PNG, the right way up.
bool M_WritePNGScreenshot(const std::string& name);
// The screenshot command: an empty name gives an automatic name below
// DATA\SCREENSHOTS\ in the format of screenshotformat. A JPG screenshot
// succeeds when its JPEG was made; a failed JPEG copy of a TGA or PNG
// screenshot warns naming the JPEG.
void M_CaptureScreenShot(const std::string& name, bool quiet);

}  // namespace quarn
