#pragma once
// The console command registry: command names to handlers, for the console,
// command files, autoexec text, queued commands and the settings commands.
//
// Every subsystem registers its commands at its own start-up with C_AddCmd,
// giving a comma-separated list of aliases for one handler. Names are stored
// upper case and found without case by binary search over a table that is
// sorted on the first look-up after a change. A line whose first word names
// no command falls back to the settings: one word reads a setting ("get"),
// one word and a value set it ("set").
//
// Every line runs with an origin: typed by the user (or read from the user's
// own files), or taken from game data (AUTOEXEC lumps, actor actions,
// scripts). Commands registered as writing files or opening addresses are
// refused for lines from game data.
#include <cstdint>
#include <memory>
#include <string>

#include "base/d_morvel.h"

namespace quarn {

// Every handler receives the first word after the command and the trimmed
// rest of the line; either may be empty. Handlers that want the whole
// argument text join them with one blank.
using cmdhandler_t = void (*)(const std::string& param1, const std::string& param2);

// What a command does beyond the console, given at registration.
constexpr uint32_t CMD_WRITESFILES = 1;   // creates or replaces files
constexpr uint32_t CMD_OPENSADDRESS = 2;  // hands an address to the desktop
// A setting's generic console variable, which stands in until the setting's
// owner registers its own command of that name.
constexpr uint32_t CMD_SETTING = 4;

struct cmd_t {
  std::string name;  // upper case, at most 255 characters
  cmdhandler_t handler = nullptr;
  uint32_t flags = 0;
};

// The table holds at most this many names; each alias is one name. The
// program's own commands and its settings variables need well over 256.
constexpr int32_t MAXCMDS = 1024;

// Names registered so far.
extern int32_t numcmds;

// Where the line being executed came from.
enum cmdorigin_t : uint8_t {
  CO_USER = 0,  // typed, or read from the user's own files
  CO_DATA = 1,  // taken from game data
};

// The origin of the line being executed; CO_USER outside any scope.
extern cmdorigin_t cmdorigin;

// Runs what follows with the origin given, and gives the previous one back
// when it ends. A line from game data never becomes the user's again: inside
// a CO_DATA scope a CO_USER scope keeps CO_DATA. While the outermost CO_DATA
// scope is open the settings note what the lines change, so that those
// changes are not written to the settings file.
class TCmdOriginScope {
 public:
  explicit TCmdOriginScope(cmdorigin_t origin);
  ~TCmdOriginScope();
  TCmdOriginScope(const TCmdOriginScope&) = delete;
  TCmdOriginScope& operator=(const TCmdOriginScope&) = delete;

 private:
  cmdorigin_t previous_;
};

// Registers every alias of the comma-separated list for the handler; an
// empty list does nothing. A name held by a setting's generic console
// variable (CMD_SETTING) is taken over in place by the new handler, whenever
// the owner registers it; such a stand-in is itself never added where the
// name is taken. Fatal when the table is full, also for a later
// alias of a list whose first ones were taken.
void C_AddCmd(const std::string& names, cmdhandler_t handler, uint32_t flags = 0);

// Executes one command line: the first word is the command, the second word
// the first parameter, the trimmed rest the second. True when some handler
// ran.
bool C_ExecuteCmd(const std::string& line);
// The argument text is split at its first blank into the two parameters.
bool C_ExecuteCmdText(const std::string& name, const std::string& args);
// Look-up, then the handler or the settings fallback.
bool C_ExecuteCmdParams(const std::string& name, const std::string& param1, const std::string& param2);

// Look-up only; on success the entry is copied out.
bool C_FindCmd(const std::string& name, cmd_t& entry);
bool C_CmdExists(const std::string& name);
// Whether a command of that name exists that is not a setting's generic
// console variable: an owner registering its command once asks this.
bool C_OwnCmdExists(const std::string& name);
// False when the entry or its handler is null, or when the line comes from
// game data and the command may not run from there (a warning says so);
// otherwise calls the handler and returns true.
bool C_CallCmd(const cmd_t* entry, const std::string& param1, const std::string& param2);
void C_SortCmds();

// TRUE, ON, YES, 1 and FALSE, OFF, NO, 0, compared after upper-casing (no
// trimming); any other word gives the default.
bool C_BoolEval(const std::string& word, bool def);
// The texts of the list that the pattern accepts, in list order, case kept.
// "*" takes any run; the end of a text is never anchored.
std::unique_ptr<TDStringList> C_GetWildcardMatches(const TDStrings& list, const std::string& pattern);

// "Unknown command" and CR LF.
void C_PrintUnknownCommand();
// "cmdlist": every registered name (or those the pattern in param1 accepts),
// then the count.
void C_CmdList(const std::string& param1, const std::string& param2);

// File names that commands write, and names of command files run by lines
// from game data, stay inside the program's folders: relative, without a
// drive, and without "..".
bool C_IsProgramFileName(const std::string& name);
// C_IsProgramFileName; on refusal prints a warning naming the command.
bool C_CheckFileName(const std::string& command, const std::string& name);

}  // namespace quarn
