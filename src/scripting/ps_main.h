#pragma once
// The script manager: start-up, the scripts that actor definitions declare,
// compiling every script, the overlay.
//
// Until the compiler is wired in, the manager keeps the sources and compiled
// images it is handed, in the order they come, for PS_CompileAllScripts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scripting/ps_events.h"
#include "scripting/ps_import.h"

namespace quarn {

// One script of the manager.
struct scriptitem_t {
  std::unique_ptr<TZethExec> exec;  // created when first compiled or loaded
  std::string id;                   // upper case
  bool hasSource = false;
  std::string source;
  bool hasCode = false;
  std::string code;                 // the container or a plain image
  bool isGlobal = false;
  bool loaded = false;
};

// Every game script: item 0 is GLOBAL, assembled from the unit-style
// sources; each item runs in its own executor; the map's script is loaded
// into the map executor, whose events the play tic raises.
class TPSExecManager {
 public:
  TPSExecManager();
  int32_t AddNormalSourceFile(const std::string& id, const std::string& text);
  int32_t AddUnitSourceFile(const std::string& id, const std::string& text);
  int32_t AddSourceFile(const std::string& id, const std::string& text, int32_t type);
  int32_t AddCompiledFile(const std::string& id, const std::string& code);
  void Add(int32_t index);
  void CompileAllScripts();
  bool ExecuteScript(mobj_t* actor, int32_t index);
  void LinkScriptEvents(const std::string& mapname);
  int32_t ScriptIndex(const std::string& id) const;
  // Compiles a source text and prints the messages the way the items do
  // (prefix names the caller in the first warning).
  bool CompileAndReport(const std::string& source, std::string& container, const char* prefix);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const scriptitem_t& Item(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  TZethExec& MapExec() { return *mapExec_; }
  TScriptEvents& Events() { return *events_; }
  TZethCompiler& Compiler() { return *compiler_; }
  const std::string& InterfaceText() const { return interface_; }
  const std::string& ImplementationText() const { return implementation_; }
  const std::string& InitializationText() const { return initialization_; }

 private:
  std::vector<scriptitem_t> items_;
  std::unique_ptr<TZethCompiler> compiler_;
  std::unique_ptr<TZethExec> globalExec_;
  std::unique_ptr<TZethExec> mapExec_;
  std::unique_ptr<TScriptEvents> events_;
  int32_t globalIndex_ = -1;
  std::string interface_, implementation_, initialization_;
};

// From PS_Init to PS_ShutDown.
extern TPSExecManager* ps_scriptmanager;

int32_t PS_ScriptIndex(const std::string& id);
bool PS_RunScriptOnActor(mobj_t* actor, int32_t index);
void PS_LinkMapScript(const std::string& mapname);
// The state action RunScript: runs every script its parameters name on the
// actor, unless the actor has MF2_EX_DONTRUNSCRIPTS.
void A_RunScript(mobj_t* actor);
// The console command: compile, compilescript, pscomp (source, output).
void CmdCompileScript(const std::string& source, const std::string& output);

// One script handed to the manager.
struct scriptsource_t {
  std::string name;
  std::string source;    // source text; empty for a compiled script
  std::string code;      // the compiled image of a compiled script
  int32_t kind = 0;      // 0 a plain script, 1 a global (unit-style) one
  bool compiled = false;
};

// From PS_Init to PS_ShutDown.
extern std::vector<scriptsource_t>* ps_scriptsources;

// Unit registry, variables, script manager and its console command; hands
// the actor definitions their way to the manager.
void PS_Init();
void PS_ShutDown();
// Creates the overlay drawer and compiles and loads every script.
void PS_CompileAllScripts();
// The script overlay over the frame while a level is played.
void PS_DrawOverlay();
// Clear the world and map variables (new game) or the map variables (new
// level), with the overlay and the script events.
void PS_NewWorld();
void PS_NewMap();

// A script source of an actor definition text, kept to be compiled later;
// an empty source is kept as it is.
void PS_AddSourceScript(const std::string& name, const std::string& source, int32_t kind);
// A compiled script read whole from the file in the folder SCRIPTS (or any
// pak entry of that name); an empty image when it cannot be opened. Names
// outside the game data are refused.
void PS_AddCompiledScript(const std::string& name, const std::string& file);

}  // namespace quarn
