#pragma once
// The command line: read once at start-up into a table of upper-cased
// arguments, with default arguments from Quarn32.cmd after a marker and
// response files ("@" and a file name) replaced by their words. Every
// subsystem then asks for switches by name. Also the CD-ROM mode, in which
// writable files go below "c:\quarn\", and savegame file names.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Entries of the table: the program path and at most 1024 arguments.
constexpr int32_t MAXARGVS = 1025;

// Entry 0 the program's path, then the arguments; empty from argcount on.
extern std::string argtable[MAXARGVS];
extern int32_t argcount;
// -1 not yet tested, else the test's result (above 0: on).
extern int32_t cdrommode;

// The argument table as given, upper case, without the default parameters
// file and without the echo; false when the table filled up.
bool M_SetArgv(const std::vector<std::string>& commandline);

// Builds the table from the process's command line (program path first),
// appends the default arguments of Quarn32.cmd and prints the command line.
// Also points the command-line hooks of the settings and the console here.
void M_InitArgv(const std::vector<std::string>& commandline);
// Appends "-DEFAULTCMDMARKER" and the words of the file (comments after
// "// " removed) while the table has room; a missing file is written with
// its three lines when allowed.
void M_ReadDefaultParamsFile(const std::string& name, bool createifmissing);
// Replaces every "@file" argument by the words of that file, case kept.
void D_FindResponseFile();

// The index (1 .. argcount - 1) of the first argument equal to the
// upper-cased name; 0 when none. Remembers every name asked for.
int32_t M_ParamIndex(const std::string& name);
// Argument i; empty outside the table.
std::string M_ArgText(int32_t index);
// The number of arguments, the program's name included.
int32_t M_ArgCount();
// The argument after the switch when one follows it; empty otherwise.
std::string M_ParamValue(const std::string& name);
// The entries in use, the program path first.
std::vector<std::string> M_ArgList();

// Tested once: the program runs from an optical disc, or -cdrom is given;
// when on, the folder "c:\quarn\" is made.
bool M_CDROMMode();
// "c:\quarn\" + name in CD-ROM mode, else the name.
std::string M_CDROMPath(const std::string& name);
// A name already holding DATA\SAVES\ as it is; else the folders DATA and
// DATA\SAVES are made and the name is put below them.
std::string M_SaveFileName(const std::string& name);

// Console commands: "commandlineparams" [mask], every switch asked for;
// "cmdline", the arguments after the program name.
void M_CmdCommandLineParams(const std::string& param1, const std::string& param2);
void M_CmdCmdLine(const std::string& param1, const std::string& param2);

// Forgets the table, the names asked for and the CD-ROM test.
void M_ShutDownArgv();

}  // namespace quarn
