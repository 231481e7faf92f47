#pragma once
// Native libraries: routines of shared libraries that scripts declare with
// "external 'Routine@library ...'" and call like their own, and the shared
// table of loaded libraries that the renderer's library models use too.
//
// Native code runs only when the user asked for it: without the switch
// -scriptdlls no library loads. With it, a library loads from a regular file
// of its name in the disk folder DLL of the working folder, or, for a name
// listed after the switch ("-scriptdlls libm.so.6"), through the system
// loader. A name with a folder part never loads; nothing loads out of a pak.
// Every load is printed with the library's full path, and the table is keyed
// by that path, so one library is loaded once whatever name found it.
//
// Import text of a library routine in a compiled image: "dll:", the library
// name, a zero byte, the routine name, a zero byte, then one byte each: the
// calling convention (0 to 3, all the C convention here), delay load (1:
// resolve at the first call), altered search path (ignored), the result byte
// (1 when the routine returns a value) and one byte per parameter (1 for a
// var or out parameter).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// An import text taken apart.
struct psdllimport_t {
  std::string library;
  std::string routine;
  uint8_t convention = 0;
  bool delayLoad = false;
  bool alteredSearchPath = false;
  bool hasResult = false;
  std::vector<bool> byRef;  // one per parameter
};

// Splits an import text (with or without its "dll:" prefix); false with the
// reason when it is not well formed.
bool PS_ParseDllImport(std::string_view text, psdllimport_t& out, std::string& error);

// The compile-time declaration handler: the external text "Routine@library
// [STDCALL|CDECL|REGISTER|PASCAL] [DELAYLOAD] [LOADWITHALTEREDSEARCHPATH]"
// (case ignored; a library name with blanks in double quotes) becomes a
// routine with its import text. Compile errors "Invalid External" and
// "Invalid Calling Convention"; nullptr then.
std::unique_ptr<TPSRegProc> PS_DllDeclarationHandler(TPSPascalCompiler* compiler,
                                                     TPSParametersDecl* decl,
                                                     const std::string& orgName,
                                                     const std::string& importText);

// The shared table: from PS_Init (which reads the switch and the names after
// it) to PS_ShutDown. PS_PAKFreeDlls frees every library still held.
void PS_InitPAKDlls();
void PS_PAKFreeDlls();
// A library handle, one more reference of it; nullptr when it is refused or
// does not load (with a warning).
void* PS_PAKLoadDll(const std::string& name);
// One reference less of the library that name loaded; freed at zero. A name
// the table does not know does nothing.
void PS_PAKUnLoadDll(const std::string& name);
// References the table holds of the library that name loaded; 0 when none.
int32_t PS_PAKDllCount(const std::string& name);

// The "dll" import handler and the natives UnloadDll and DllGetLastError of
// one executor.
void PS_RegisterDllRuntime(TPSExec& exec);
bool PS_PrepareDllImport(TPSExec* exec, TPSExternalProcRec* proc, void* tag);
bool PS_ResolveDllProc(TPSExec* exec, TPSExternalProcRec* proc);
bool PS_CallDllProc(TPSExec* exec, TPSExternalProcRec* proc, TPSStack* globals, TPSStack* stack);
// Forgets the routines of the library (they resolve again at their next
// call) and releases the executor's hold on it.
void PS_UnloadScriptDll(TPSExec* exec, const std::string& name);
void PS_SetDllLastError(TPSExec* exec, int32_t value);
int32_t PS_GetDllLastError(TPSExec* exec);

}  // namespace quarn
