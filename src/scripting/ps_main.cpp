/*
 * Carries game scripts from the definitions that declare them to runs on actors and to the events
 * of the current map. Scripts are handed over between PS_Init and PS_ShutDown; unit-style ones are
 * merged into the GLOBAL item, the others become items of their own. CompileAllScripts turns
 * sources into containers and loads each item into its own executor, and ExecuteScript then runs
 * an item's main block. LinkScriptEvents loads the map's container once more into a separate map
 * executor, which serves the events. The free functions at the end reach the one shared manager
 * through ps_scriptmanager.
 */
#include "scripting/ps_main.h"

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/c_cmds.h"
#include "base/m_argv.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_params.h"
#include "play/p_actions.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "platform/sys_files.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_events.h"
#include "scripting/ps_proclist.h"
#include "scripting/psi_game.h"
#include "scripting/psi_globals.h"
#include "scripting/psi_overlay.h"
#include "definitions/sc_services.h"


namespace quarn {

std::vector<scriptsource_t>* ps_scriptsources = nullptr;
TPSExecManager* ps_scriptmanager = nullptr;

namespace {

// The definitions hand their scripts on only while the script machine is up.
bool scriptsaccepted = false;

const char* const kDashLine = "//---------------------------------------------------------\r\n";

// CR, LF and the pair CR LF each end one line, and a line end that closes the text adds no empty
// line after it: "a\r\n\r\nb" gives "a", "" and "b". A NUL byte ends the text early.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  const size_t n = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  while (i < n) {
    size_t e = text.find_first_of("\r\n", i);
    // The search covers the whole string, so a line end found behind the NUL is pulled back to n.
    if (e == std::string::npos || e > n) e = n;
    lines.push_back(text.substr(i, e - i));
    if (e < n && text[e] == '\r' && e + 1 < n && text[e + 1] == '\n') ++e;
    i = e + 1;
  }
  return lines;
}

std::string NumberedLine(size_t i, const std::string& line) {
  return IntToTextZeroPad(6, static_cast<int32_t>(i + 1)) + ": " + line + "\r\n";
}

// The whole content of a pak entry, byte for byte; empty when it does not open.
std::string ReadPakBytes(const std::string& file) {
  std::string code;
  TPakStream stream(file, pmFileName, nullptr, "SCRIPTS");
  if (stream.Opened() && stream.IOResult() == 0) {
    const int32_t size = stream.Size();
    code.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    const int32_t got = size > 0 ? stream.Read(code.data(), size) : 0;
    // A short read cuts the buffer to the bytes that came, and a failed one leaves it empty, which
    // LinkScriptEvents takes as "no such file".
    code.resize(static_cast<size_t>(got > 0 ? got : 0));
  }
  return code;
}

// The lines that refuse a global of this type for savegames; empty when it
// can be stored. Records answer for their fields, arrays for their elements.
std::string CheckVariableType(const TPSTypeRec* t, int32_t depth = 0) {
  // The depth limit ends the descent for a type that leads back to itself, such as a record
  // holding an array of its own type.
  if (t == nullptr || depth > 64) return std::string();
  switch (t->BaseType) {
    case tcRecord: {
      // Each refused field adds a line of its own, so one global can yield several lines;
      // LinkScriptEvents splits them again to print them.
      std::string lines;
      for (const TPSTypeRec* f : static_cast<const TPSTypeRec_Record*>(t)->FieldTypes)
        lines += CheckVariableType(f, depth + 1);
      return lines;
    }
    case tcArray:
    case tcStaticArray:
      return CheckVariableType(static_cast<const TPSTypeRec_Array*>(t)->ElementType, depth + 1);
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 17: case 18: case 19: case 23: case 24: case 28:
      return std::string();
    default:
      return FormatText("TPSExecManager.LinkScriptEvents(): Unsupported global variable type %d (%s)\r\n",
                        static_cast<int32_t>(t->BaseType), t->ExportName);
  }
}

// Globals of these types skip the savegame check in LinkScriptEvents. The leading "!" is part of
// the compared name and case does not count: "!TActors" matches, "TActors" does not.
bool IsPredeclaredObjectType(const std::string& exportName) {
  static const char* const kNames[] = {"!TACTORS", "!TMAPFLOATS", "!TMAPINTEGERS", "!TMAPSTRINGS",
                                       "!TWORLDFLOATS", "!TWORLDINTEGERS", "!TWORLDSTRINGS", "!TVERTEXES",
                                       "!TSIDES", "!TLINES", "!TSECTORS", "!TOVERLAY", "!TMOBJINFO"};
  const std::string upper = UpperCaseAscii(exportName);
  for (const char* n : kNames)
    if (upper == n) return true;
  return false;
}

// The reason is read from the executor, so call this before the executor is cleared or given other
// data.
void WarnLoadError(const char* prefix, const TZethExec& exec) {
  I_Warning(std::string(prefix) + "Internal error! Can not load script assembly.\r\n");
  I_Warning(RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam) + "\r\n");
}

}  // namespace

// The compiler is fatal when a second one exists, so there can be one manager at a time. The map
// executor must exist before the events, which keep a plain pointer to it. GLOBAL is added here
// with an empty text to make it item 0; CompileAllScripts fills it in later.
TPSExecManager::TPSExecManager() {
  compiler_ = std::make_unique<TZethCompiler>();
  compiler_->OnExportFilter = CheckEventTemplates;
  mapExec_ = std::make_unique<TZethExec>();
  events_ = std::make_unique<TScriptEvents>(mapExec_.get());
  AddNormalSourceFile("GLOBAL", "");
}

int32_t TPSExecManager::ScriptIndex(const std::string& id) const {
  const std::string upper = UpperCaseAscii(id);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == upper) return static_cast<int32_t>(i);
  return -1;
}

// The first script with an id wins: a later one is dropped with a warning, and the caller gets the
// index of the first. GLOBAL is taken from the constructor on, so a plain script of that name is
// refused.
int32_t TPSExecManager::AddNormalSourceFile(const std::string& id, const std::string& text) {
  const int32_t existing = ScriptIndex(id);
  if (existing >= 0) {
    I_Warning("TPSExecManager.AddNormalSourceFile(): Script id=\"" + UpperCaseAscii(id) + "\" already exists.\r\n");
    return existing;
  }
  scriptitem_t item;
  item.id = UpperCaseAscii(id);
  item.hasSource = true;
  item.source = text;
  items_.push_back(std::move(item));
  return Count() - 1;
}

// The item has no source, so Add skips the compile and loads the given code directly.
int32_t TPSExecManager::AddCompiledFile(const std::string& id, const std::string& code) {
  const int32_t existing = ScriptIndex(id);
  if (existing >= 0) {
    I_Warning("TPSExecManager.AddCompiledFile(): Script id=\"" + UpperCaseAscii(id) + "\" already exists.\r\n");
    return existing;
  }
  scriptitem_t item;
  item.id = UpperCaseAscii(id);
  item.hasCode = true;
  item.code = code;
  items_.push_back(std::move(item));
  return Count() - 1;
}

// Sorts the lines of a unit into three texts that all units share. A section keyword counts when
// it stands alone on its line, in any case and with blanks around it; lines before the first
// keyword go to the interface. A closing "end." of the initialization is dropped, because
// CompileAllScripts writes a single one after the joined text.
int32_t TPSExecManager::AddUnitSourceFile(const std::string& id, const std::string& text) {
  interface_ += "// --- \"" + id + "\" Interface --- \r\n";
  implementation_ += "// --- \"" + id + "\" Implementation --- \r\n";
  initialization_ += "// --- \"" + id + "\" Initialization --- \r\n";
  std::string* section = &interface_;
  for (const std::string& line : SplitLines(text)) {
    const std::string key = UpperCaseAscii(TrimText(line));
    if (key == "INTERFACE") {
      section = &interface_;
    } else if (key == "IMPLEMENTATION") {
      section = &implementation_;
    } else if (key == "INITIALIZATION") {
      section = &initialization_;
    } else if (!(section == &initialization_ && key == "END.")) {
      *section += line + "\r\n";
    }
  }
  // The unit gets no item of its own, so its index is that of GLOBAL.
  return ScriptIndex("GLOBAL");
}

int32_t TPSExecManager::AddSourceFile(const std::string& id, const std::string& text, int32_t type) {
  if (type == 0) return AddNormalSourceFile(id, text);
  if (type == 1) return AddUnitSourceFile(id, text);
  I_Warning("TPSExecManager.AddSourceFile(): Internal error! Unidentified script type.\r\n");
  return -1;
}

// A container may be filled in even when the compile fails, so callers must go by the result. With
// -devparm a successful compile lists its source too.
bool TPSExecManager::CompileAndReport(const std::string& source, std::string& container, const char* prefix) {
  if (compiler_->CompileScript(source, container)) {
    if (M_ParamIndex("-devparm") > 0) {
      const std::vector<std::string> lines = SplitLines(source);
      for (size_t i = 0; i < lines.size(); ++i) PrintText(NumberedLine(i, lines[i]));
    }
    return true;
  }
  I_Warning(std::string(prefix) + "Can not compile script:\r\n");
  const std::vector<std::string> lines = SplitLines(source);
  for (size_t i = 0; i < lines.size(); ++i) I_Warning(NumberedLine(i, lines[i]));
  for (int32_t m = 0; m < compiler_->GetMessageCount(); ++m) {
    const TPSPascalCompilerMessage* msg = compiler_->GetMessage(m);
    I_Warning(kDashLine);
    I_Warning(" Pos: " + IntToTextZeroPad(6, msg->Position) + " Compiler: " + msg->MessageText() + "\r\n");
    // A message of an included file shows that file's text.
    const std::string* text = compiler_->SourceText(msg->ModuleName);
    // Messages without a module, or with one whose text is not kept, are shown against the main
    // source.
    if (text == nullptr || msg->ModuleName.empty()) text = &source;
    // The position is held within the text because substr throws past its end; at the very end the
    // excerpt is empty.
    const size_t at = msg->Position > 0 ? std::min(static_cast<size_t>(msg->Position), text->size()) : 0;
    I_Warning(" <<" + text->substr(at, 80) + ">>\r\n");
    I_Warning(kDashLine);
  }
  return false;
}

// Brings an item to the loaded state: compile if it has a source, then load. A loaded item is left
// alone, while a failed one is tried again at the next call.
void TPSExecManager::Add(int32_t index) {
  if (index < 0 || index >= Count()) return;
  scriptitem_t& item = items_[static_cast<size_t>(index)];
  if (item.loaded) return;
  if (item.hasSource) {
    std::string container;
    // A failed compile returns before the item is touched, so it keeps its earlier code and stays
    // unloaded.
    if (!CompileAndReport(item.source, container, "TPSExecManager.Add(): ")) return;
    item.code = std::move(container);
    item.hasCode = true;
  }
  if (!item.exec) item.exec = std::make_unique<TZethExec>();
  item.loaded = item.exec->LoadData(item.code);
  if (!item.loaded) WarnLoadError("TPSExecManager.Add(): ", *item.exec);
}

void TPSExecManager::CompileAllScripts() {
  const int32_t g = ScriptIndex("GLOBAL");
  if (g >= 0) {
    scriptitem_t& global = items_[static_cast<size_t>(g)];
    // All interfaces come before all implementations, so a routine of one unit can use what
    // another unit declares, whichever was added first. The initialization lines of every unit
    // form the one main block.
    global.source = "uses all;\r\n" + interface_ + implementation_ + "begin\r\n" + initialization_ + "end.\r\n";
    global.hasSource = true;
    if (globalExec_) global.exec = std::move(globalExec_);
    // The old code and the loaded mark must go, or Add would keep the image of an earlier call
    // instead of compiling the newly joined text.
    global.code.clear();
    global.hasCode = false;
    global.isGlobal = true;
    global.loaded = false;
    globalIndex_ = g;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    // A failed script does not stop the loop; the others are still compiled and reported.
    Add(i);
    const scriptitem_t& item = items_[static_cast<size_t>(i)];
    if (item.loaded) {
      PrintFormatted(" \"%s\"...success\r\n", item.id);
    } else {
      I_WarningFmt(" \"%s\"...failed\r\n", item.id);
      I_Warning(kDashLine);
      I_Warning("\r\n");
    }
  }
}

// Returns false without running anything for a bad index or an item that did not load.
bool TPSExecManager::ExecuteScript(mobj_t* actor, int32_t index) {
  if (index < 0 || index >= Count()) return false;
  scriptitem_t& item = items_[static_cast<size_t>(index)];
  if (!item.loaded || !item.exec) return false;
  // The scope object lives until the return, so it covers the whole run and the error report.
  TActorScope scope(actor);
  // Each run starts with the full budget of 100000000 instructions; without the reset, earlier
  // runs of this executor would use it up.
  item.exec->ResetBudget();
  const bool ok = item.exec->Run();
  // A run that failed leaves the machine paused at the fault: the next run
  // starts again from the main block.
  if (item.exec->Status == esPaused) item.exec->Stop();
  if (item.exec->ErrorCode != erNoError)
    I_Warning("[Runtime Error] : " + RuntimeErrorToText(item.exec->ErrorCode, item.exec->ErrorParam) + " in " +
              IntToText(item.exec->ExceptionProcNo) + " at " + IntToText(item.exec->ExceptionPos) + "\r\n");
  return ok;
}

// Looks for the map's script among the items first, then for a compiled .vzout, then for a
// .vzscript source, so for MAP01 the file MAP01.vzout goes before MAP01.vzscript. Whatever fails
// on the way, the map executor is left cleared and no events are linked.
void TPSExecManager::LinkScriptEvents(const std::string& mapname) {
  events_->Clear();
  int32_t i = ScriptIndex(mapname);
  if (i < 0) {
    const std::string code = ReadPakBytes(mapname + ".vzout");
    if (!code.empty()) {
      i = AddCompiledFile(mapname, code);
      Add(i);
    }
  }
  if (i < 0) {
    const std::string text = PAK_ReadNewestText(mapname + ".vzscript");
    if (!text.empty()) {
      i = AddNormalSourceFile(mapname, text);
      Add(i);
    }
  }
  if (i < 0) {
    mapExec_->Clear();
    return;
  }
  // Covers an item that was registered earlier but is not loaded yet; for a loaded one it does
  // nothing.
  Add(i);
  const scriptitem_t& item = items_[static_cast<size_t>(i)];
  if (!item.loaded) {
    mapExec_->Clear();
    return;
  }
  // The map executor loads its own image of the code, so its globals are apart from those of the
  // item's executor that ExecuteScript runs.
  if (!mapExec_->LoadData(item.code)) {
    WarnLoadError("TPSExecManager.LinkScriptEvents(): ", *mapExec_);
    mapExec_->Clear();
    return;
  }
  // Every global of a map script must go into savegames.
  for (int32_t v = 0; v < mapExec_->GetGlobalVariableCount(); ++v) {
    const TPSTypedCell* cell = mapExec_->GetGlobalVariable(v);
    if (cell == nullptr || cell->FType == nullptr || IsPredeclaredObjectType(cell->FType->ExportName)) continue;
    const std::string lines = CheckVariableType(cell->FType);
    if (!lines.empty()) {
      for (const std::string& line : SplitLines(lines)) I_Warning(line + "\r\n");
      // One global that cannot be stored refuses the whole script, so no event of it runs.
      mapExec_->Clear();
      return;
    }
  }
  // Comes last, when the map executor holds an image that passed every check.
  events_->LinkEvents();
}

// The unit registry is built before the manager, and ps_scriptevents borrows the manager's events.
// A second call keeps the existing lists and manager. Scripts are accepted at the very end, when
// everything they are handed to exists.
void PS_Init() {
  PS_InitPAKDlls();
  if (ps_scriptsources == nullptr) ps_scriptsources = new std::vector<scriptsource_t>();
  PS_InitProcedureLists();
  if (ps_scriptmanager == nullptr) ps_scriptmanager = new TPSExecManager();
  ps_scriptevents = &ps_scriptmanager->Events();
  PS_InitGlobalVariables();
  PS_InitGameObjects();
  if (!C_CmdExists("compile")) C_AddCmd("compile, compilescript, pscomp", CmdCompileScript, CMD_WRITESFILES);
  scriptsaccepted = true;
}

// Scripts are refused first, and the borrowed events pointer is dropped before the manager that
// owns the events is deleted. The unit registry is freed after the manager, and the DLLs, set up
// first in PS_Init, go last.
void PS_ShutDown() {
  scriptsaccepted = false;
  ps_scriptevents = nullptr;
  PS_ShutDownOverlay();
  PS_CurrentActor = nullptr;
  PS_CurrentActorKey = 0;
  delete ps_scriptmanager;
  ps_scriptmanager = nullptr;
  PS_FreeGameObjects();
  PS_FreeProcedureLists();
  PS_ShutDownGlobalVariables();
  delete ps_scriptsources;
  ps_scriptsources = nullptr;
  PS_PAKFreeDlls();
}

// The overlay comes with its own unit.
void PS_CompileAllScripts() {
  // A second call keeps the drawer that is already there.
  if (overlaydrawer == nullptr) PS_InitOverlay();
  if (ps_scriptmanager) ps_scriptmanager->CompileAllScripts();
}
void PS_DrawOverlay() { PS_DrawOverlayFrame(); }
void PS_NewWorld() {
  if (ps_scriptmanager) ps_scriptmanager->Events().Clear();
  PS_ClearWorldVariables();
  PS_OverlayClear();
}
// Unlike PS_NewWorld it leaves the world variables to carry over. The cleared events stay unlinked
// until PS_LinkMapScript is called for the new map.
void PS_NewMap() {
  if (ps_scriptmanager) ps_scriptmanager->Events().Clear();
  PS_ClearMapVariables();
  PS_OverlayClear();
}

// Without a manager the answer is the same -1 as for an unknown id, so callers need one test for
// both.
int32_t PS_ScriptIndex(const std::string& id) { return ps_scriptmanager ? ps_scriptmanager->ScriptIndex(id) : -1; }

bool PS_RunScriptOnActor(mobj_t* actor, int32_t index) {
  return ps_scriptmanager && ps_scriptmanager->ExecuteScript(actor, index);
}

void PS_LinkMapScript(const std::string& mapname) {
  if (ps_scriptmanager) ps_scriptmanager->LinkScriptEvents(mapname);
}

void A_RunScript(mobj_t* actor) {
  if (actor == nullptr || (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS) != 0) return;
  // Must pass before the parameter list below is used.
  if (!P_CheckStateParams(actor, -1, 0)) return;
  TCustomParamList* p = actor->state->params.get();
  for (int32_t i = 0; i < p->count; ++i) {
    // Each id is looked up once for the life of the list; -1 is kept too.
    if (!p->IsComputed(i)) p->SetIntVal(i, PS_ScriptIndex(p->StrVal(i)));
    // A stored index stays right because the manager appends items and does not remove or reorder
    // them.
    const int32_t index = p->IntVal(i);
    if (index >= 0) PS_RunScriptOnActor(actor, index);
  }
}

// Checks both names, reads the whole source and compiles it with the manager's compiler. The
// output is written after a successful compile, so a failed one leaves an existing file as it was.
void CmdCompileScript(const std::string& source, const std::string& output) {
  if (source.empty()) {
    PrintText("Please specify the source file.\r\n");
    return;
  }
  if (output.empty()) {
    PrintText("Please specify the output file.\r\n");
    return;
  }
  // Both names resolve as the platform's names do, without case.
  const std::string a = UpperCaseAscii(Sys_NativePath(source));
  const std::string b = UpperCaseAscii(Sys_NativePath(output));
  if (a == b) {
    PrintText("Source file and destination file can not be the same.\r\n");
    return;
  }
  TSysFile in;
  const int64_t size = in.Open(source, SYS_OPEN_READ) ? in.Size() : -1;
  std::string text(static_cast<size_t>(size > 0 && size <= 0x7FFFFFFF ? size : 0), '\0');
  // Read takes a 32-bit count, so a file above 2147483647 bytes is refused, with the same message
  // as one that does not open or is read short. An empty file passes and is compiled.
  if (size < 0 || size > 0x7FFFFFFF ||
      (size > 0 && in.Read(text.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))) {
    I_WarningFmt("CmdCompileScript(): Source file %s not found.\r\n", source);
    return;
  }
  in.Close();
  if (ps_scriptmanager == nullptr) {
    PrintText("Compiler not initialized.\r\n");
    return;
  }
  std::string container;
  if (ps_scriptmanager->CompileAndReport(text, container, "pscomp: ")) {
    if (!Sys_WriteFileAtomic(output, container)) {
      I_WarningFmt("CmdCompileScript(): Can not write file %s.\r\n", output);
      return;
    }
    PrintFormatted(" \"%s\"...success\r\n", source);
  } else {
    I_WarningFmt(" \"%s\"...failed\r\n", source);
    I_Warning(kDashLine);
  }
}

// Scripts offered before PS_Init or after PS_ShutDown are dropped without a message. Accepted ones
// go to the manager and are also recorded in ps_scriptsources.
void PS_AddSourceScript(const std::string& name, const std::string& source, int32_t kind) {
  if (!scriptsaccepted) return;
  PrintFormatted("PS_AddSourceScript(): Adding script \"%s\"\r\n", name);
  if (ps_scriptmanager) ps_scriptmanager->AddSourceFile(name, source, kind);
  if (ps_scriptsources == nullptr) return;
  scriptsource_t item;
  item.name = name;
  item.source = source;
  item.kind = kind;
  ps_scriptsources->push_back(std::move(item));
}

void PS_AddCompiledScript(const std::string& name, const std::string& file) {
  if (!scriptsaccepted) return;
  std::string code;
  if (SC_IsDataFileName(file)) {
    TPakStream stream(file, pmFileName, nullptr, "SCRIPTS");
    if (stream.Opened() && stream.IOResult() == 0) {
      PrintFormatted("PS_AddCompiledScript(): Adding script \"%s\" (file \"%s\")\r\n", name, file);
      const int32_t size = stream.Size();
      code.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
      const int32_t got = size > 0 ? stream.Read(code.data(), size) : 0;
      code.resize(static_cast<size_t>(got > 0 ? got : 0));
    }
  } else {
    I_WarningFmt("PS_AddCompiledScript(): File name \"%s\" refused: only names inside the game data are read\r\n",
                 file);
  }
  // Reached also when the name was refused or the file did not open: the script is then registered
  // with an empty image, and its id is taken.
  if (ps_scriptmanager) ps_scriptmanager->AddCompiledFile(name, code);
  if (ps_scriptsources == nullptr) return;
  scriptsource_t item;
  item.name = name;
  item.code = code;
  item.compiled = true;
  ps_scriptsources->push_back(std::move(item));
}

}  // namespace quarn
