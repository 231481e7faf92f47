/*
 * Lets scripts call routines of native libraries. The compiler side packs an external declaration
 * into an import text; when an image is loaded, PS_PrepareDllImport unpacks it, and
 * PS_ResolveDllProc finds the routine's address, at once or at the first call if the load is
 * delayed. PS_CallDllProc then builds the arguments from the script's stack. A table shared by all
 * executors keeps one counted row per library file, while each executor holds its references as
 * resources, so they are given back when those resources are released.
 */
#include "scripting/ps_dll.h"

#include <algorithm>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "platform/sys_dll.h"
#include "platform/sys_ffi.h"
#include "platform/sys_files.h"
#include "scriptlang/ps_utils.h"

namespace quarn {

namespace {

// ---------------------------------------------------------------------------
// The shared table of loaded libraries

struct dllrow_t {
  // Identifies the row: names that lead to the same path share one row, one handle and one count.
  std::string key;  // the full host path of the library's file
  void* handle = nullptr;
  int32_t count = 0;
  std::vector<std::string> names;  // upper-cased names that found it
};

struct dlltable_t {
  bool allowed = false;            // -scriptdlls given
  std::vector<std::string> listed;  // upper-cased names after the switch
  std::vector<dllrow_t> rows;
};

// Null before first use and again after PS_PAKFreeDlls. Code that only releases or counts tests it
// first, so as not to create a new table.
dlltable_t* dlltable = nullptr;

dlltable_t& Table() {
  if (!dlltable) PS_InitPAKDlls();
  return *dlltable;
}

// The pointer goes into the rows vector and is valid only until a row is added or erased.
dllrow_t* RowOfName(const std::string& upper) {
  for (dllrow_t& r : Table().rows)
    if (std::find(r.names.begin(), r.names.end(), upper) != r.names.end()) return &r;
  return nullptr;
}

dllrow_t* RowOfHandle(void* handle) {
  for (dllrow_t& r : Table().rows)
    if (r.handle == handle) return &r;
  return nullptr;
}

// Drops one reference; at zero the library is unloaded and the row erased, after which the
// caller's pointer must not be used. The handle is read from the row, so the unloading comes
// before the erasing.
void ReleaseRow(dllrow_t* row) {
  dlltable_t& t = Table();
  if (row->count > 0)
    --row->count;
  else
    I_WarningFmt("PS_PAKUnLoadDll(): Zero LoadCount on dll \"%s\"\r\n", row->key);
  if (row->count != 0) return;
  Sys_FreeLibrary(row->handle);
  // The pointer's distance from the first element is the row's index.
  t.rows.erase(t.rows.begin() + (row - t.rows.data()));
}

// Where a library of that name may be loaded from: a host path of the DLL
// folder, or the name itself for the system loader. Empty, with a warning
// naming the library and the switch, when it may not load.
std::string AllowedSource(const std::string& name) {
  const dlltable_t& t = Table();
  if (!t.allowed) {
    I_WarningFmt("PS_PAKLoadDll(): Native library \"%s\" refused: native libraries load only "
                 "when the program is started with -scriptdlls\r\n", name);
    return std::string();
  }
  // Tested before a path is built, so a name cannot lead out of the DLL folder by a separator, a
  // drive colon or a dot name, and a zero byte cannot cut it short.
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
      name.find('\0') != std::string::npos || name == "." || name == "..") {
    I_WarningFmt("PS_PAKLoadDll(): Native library \"%s\" refused: a name with a folder part "
                 "never loads, also with -scriptdlls\r\n", name);
    return std::string();
  }
  const std::string local = Sys_NativePath("DLL\\" + name);
  // A file in the DLL folder goes before a listed name. Its full path is returned, so the loader
  // does not search for it.
  if (Sys_IsRegularFile(local)) return local;
  // The whole name has to match apart from case: FOO on the command line does not admit foo.dll.
  if (std::find(t.listed.begin(), t.listed.end(), AsciiUpperCase(name)) != t.listed.end())
    return name;
  I_WarningFmt("PS_PAKLoadDll(): Native library \"%s\" refused: it is no file in the folder DLL "
               "and not named after -scriptdlls\r\n", name);
  return std::string();
}

// ---------------------------------------------------------------------------
// The libraries and routines of one executor

// One library held by one executor (a resource of it).
struct TLoadedDll {
  // Compared before the name to pass over most entries cheaply; the name decides.
  uint32_t hash;
  std::string name;  // as declared
  void* handle;
};

void ReleaseLoadedDll(TPSExec*, void* data) {
  auto* d = static_cast<TLoadedDll*>(data);
  // The table may already be gone when an executor is released late; then only the record is
  // deleted.
  if (dlltable)
    if (dllrow_t* row = RowOfHandle(d->handle)) ReleaseRow(row);
  delete d;
}

// One imported routine of the loaded image (a resource of the executor, so
// that it goes with the image); the routine's address is the record's Ext1.
struct TDllProc {
  psdllimport_t imp;
  uint32_t libraryHash = 0;
  // Keeps a routine that could not be found from being searched for, and warned about, at each
  // call. Unloading the library does not clear it.
  bool failed = false;  // stays failed until the image is loaded again
};

void ReleaseDllProc(TPSExec*, void* data) { delete static_cast<TDllProc*>(data); }

void ReleaseLastError(TPSExec*, void* data) { delete static_cast<int32_t*>(data); }

void UnloadDllNative(TPSExec* exec, std::string name) { PS_UnloadScriptDll(exec, name); }
int32_t DllGetLastErrorNative(TPSExec* exec) { return PS_GetDllLastError(exec); }

// The cast matters where char is signed: bytes from 128 up would be negative and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t e = i;
    while (e < text.size() && !IsBlank(text[e])) ++e;
    if (e > i) out.emplace_back(text.substr(i, e - i));
    i = e;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Import texts

bool PS_ParseDllImport(std::string_view text, psdllimport_t& out, std::string& error) {
  // Reset first, so a refused text leaves no fields of an earlier import behind.
  out = psdllimport_t();
  if (text.substr(0, 4) == "dll:") text.remove_prefix(4);
  const size_t z1 = text.find('\0');
  if (z1 == std::string_view::npos) {
    error = "no end of the library name";
    return false;
  }
  const size_t z2 = text.find('\0', z1 + 1);
  if (z2 == std::string_view::npos) {
    error = "no end of the routine name";
    return false;
  }
  // After the second zero byte come the convention, delay, search path and result bytes, then one
  // byte per parameter. The bytes 2 0 0 1 0 1 mean convention 2, loaded at once, with a result and
  // two parameters, the second by reference.
  const std::string_view flags = text.substr(z2 + 1);
  if (flags.size() < 4) {
    error = "the convention, load and result bytes are missing";
    return false;
  }
  if (static_cast<uint8_t>(flags[0]) > 3) {
    error = "calling convention " + std::to_string(static_cast<uint8_t>(flags[0]));
    return false;
  }
  out.library = std::string(text.substr(0, z1));
  out.routine = std::string(text.substr(z1 + 1, z2 - z1 - 1));
  out.convention = static_cast<uint8_t>(flags[0]);
  out.delayLoad = flags[1] == 1;
  out.alteredSearchPath = flags[2] == 1;
  out.hasResult = flags[3] != 0;
  for (size_t i = 4; i < flags.size(); ++i) out.byRef.push_back(flags[i] != 0);
  return true;
}

// Takes a text such as Beep@"my lib.dll" stdcall delayload, here giving routine Beep, library my
// lib.dll, convention 3 and a delayed load. Anything malformed adds a compiler error and returns
// null.
std::unique_ptr<TPSRegProc> PS_DllDeclarationHandler(TPSPascalCompiler* compiler,
                                                     TPSParametersDecl* decl,
                                                     const std::string& orgName,
                                                     const std::string& importText) {
  auto refuse = [compiler](const char* text) {
    compiler->AddErrorMessage("", ekCustomError, text);
    return std::unique_ptr<TPSRegProc>();
  };
  const size_t at = importText.rfind('@');
  if (at == std::string::npos || at == 0) return refuse("Invalid External");
  const std::string routine = importText.substr(0, at);
  std::string_view rest = std::string_view(importText).substr(at + 1);
  std::string library;
  if (!rest.empty() && rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return refuse("Invalid External");
    library = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !IsBlank(rest[0])) return refuse("Invalid External");
  } else {
    size_t e = 0;
    while (e < rest.size() && !IsBlank(rest[e])) ++e;
    library = std::string(rest.substr(0, e));
    rest.remove_prefix(e);
  }
  if (library.empty()) return refuse("Invalid External");
  uint8_t convention = 0;  // register
  bool delayLoad = false, altered = false;
  const std::vector<std::string> words = Words(rest);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string w = AsciiUpperCase(words[i]);
    if (w == "DELAYLOAD") {
      delayLoad = true;
    } else if (w == "LOADWITHALTEREDSEARCHPATH") {
      // A convention counts only as the first word, before the options; as a later word it falls
      // through to the refusal.
      altered = true;
    } else if (i == 0 && (w == "REGISTER" || w == "PASCAL" || w == "CDECL" || w == "STDCALL")) {
      convention = w == "REGISTER" ? 0 : w == "PASCAL" ? 1 : w == "CDECL" ? 2 : 3;
    } else {
      return refuse(i == 0 ? "Invalid Calling Convention" : "Invalid External");
    }
  }
  auto reg = std::make_unique<TPSRegProc>();
  reg->Name = AsciiUpperCase(orgName);
  reg->NameHash = NameHash(reg->Name);
  reg->DeclaredName = orgName;
  reg->Signature = *decl;
  reg->Named = false;
  // The zero bytes are built as one-character strings, because a literal "\0" would append
  // nothing.
  reg->ImportDecl = "dll:" + library + std::string(1, '\0') + routine + std::string(1, '\0');
  reg->ImportDecl.push_back(static_cast<char>(convention));
  reg->ImportDecl.push_back(delayLoad ? 1 : 0);
  reg->ImportDecl.push_back(altered ? 1 : 0);
  // These bytes have to follow directly: PS_ParseDllImport reads them as the result byte and the
  // parameter bytes.
  reg->ImportDecl += ParamModeFlags(*decl);
  return reg;
}

// ---------------------------------------------------------------------------
// The shared table

void PS_InitPAKDlls() {
  // An existing table keeps its rows; only the permission and the listed names are read anew.
  if (!dlltable) dlltable = new dlltable_t();
  const int32_t p = M_ParamIndex("-scriptdlls");
  dlltable->allowed = p > 0;
  dlltable->listed.clear();
  if (p > 0) {
    // Every word after the switch up to the next switch names a library
    // that the system loader may load.
    for (int32_t i = p + 1;; ++i) {
      const std::string a = M_ArgText(i);
      if (a.empty() || a[0] == '-' || a[0] == '+' || a[0] == '@') break;
      dlltable->listed.push_back(AsciiUpperCase(a));
    }
  }
}

void PS_PAKFreeDlls() {
  // Code of a library may still be referred to (a model's draw routine): the
  // libraries stay loaded until the process ends.
  delete dlltable;
  // Executors released after this find no table and leave the libraries alone.
  dlltable = nullptr;
}

// Each successful call adds one reference that the caller must give back. A name that already has
// a row passed AllowedSource when it was first loaded, so it is not checked again.
void* PS_PAKLoadDll(const std::string& name) {
  const std::string upper = AsciiUpperCase(name);
  if (dllrow_t* row = RowOfName(upper)) {
    ++row->count;
    return row->handle;
  }
  const std::string source = AllowedSource(name);
  if (source.empty()) return nullptr;
  void* handle = Sys_LoadLibrary(source);
  if (!handle) {
    I_WarningFmt("PS_PAKLoadDll(): Can not load native library \"%s\"\r\n", source);
    return nullptr;
  }
  // The path is known only after loading, so a second name for a loaded file shows up here, not
  // before.
  std::string key = Sys_LibraryPath(handle);
  if (key.empty()) key = source;
  for (dllrow_t& r : Table().rows) {
    if (r.key == key) {
      // Another name found the same file: one row, one more reference.
      Sys_FreeLibrary(handle);
      ++r.count;
      // Remembering the name lets the next request for it end at RowOfName, without asking the
      // loader.
      r.names.push_back(upper);
      return r.handle;
    }
  }
  PrintFormatted("PS_PAKLoadDll(): Loaded native library \"%s\"\r\n", key);
  Table().rows.push_back(dllrow_t{key, handle, 1, {upper}});
  return handle;
}

void PS_PAKUnLoadDll(const std::string& name) {
  if (!dlltable) return;
  if (dllrow_t* row = RowOfName(AsciiUpperCase(name))) ReleaseRow(row);
}

int32_t PS_PAKDllCount(const std::string& name) {
  if (!dlltable) return 0;
  const dllrow_t* row = RowOfName(AsciiUpperCase(name));
  return row ? row->count : 0;
}

// ---------------------------------------------------------------------------
// The executor's side

void PS_RegisterDllRuntime(TPSExec& exec) {
  exec.AddSpecialImport("dll", PS_PrepareDllImport, nullptr);
  RegisterNativeFunction(exec, "UnloadDll", UnloadDllNative);
  RegisterNativeFunction(exec, "DllGetLastError", DllGetLastErrorNative);
}

// For a routine loaded at once, a missing library or routine makes this return false; with a
// delayed load it shows only at the first call.
bool PS_PrepareDllImport(TPSExec* exec, TPSExternalProcRec* proc, void* /*tag*/) {
  auto d = std::make_unique<TDllProc>();
  std::string error;
  if (!PS_ParseDllImport(proc->Decl, d->imp, error)) {
    I_WarningFmt("PS_PrepareDllImport(): Bad library import of routine \"%s\": %s\r\n", proc->Name,
                 error);
    return false;
  }
  d->libraryHash = NameHash(d->imp.library);
  proc->ProcPtr = PS_CallDllProc;
  proc->Ext1 = nullptr;
  proc->Ext2 = d.get();
  // The executor's resource list now owns the record and Ext2 merely points to it; the local
  // pointer is empty from here on, hence the read through Ext2 below.
  exec->AddResource(ReleaseDllProc, d.release());
  if (static_cast<TDllProc*>(proc->Ext2)->imp.delayLoad) return true;
  return PS_ResolveDllProc(exec, proc);
}

bool PS_ResolveDllProc(TPSExec* exec, TPSExternalProcRec* proc) {
  auto* d = static_cast<TDllProc*>(proc->Ext2);
  if (!d || proc->ProcPtr != PS_CallDllProc) return false;
  if (d->failed) return false;
  void* handle = nullptr;
  for (size_t i = exec->Resources.size(); i-- > 0;) {
    const TPSResource& r = exec->Resources[i];
    // The release function doubles as the type mark: only entries with this one hold a TLoadedDll.
    if (r.Proc != ReleaseLoadedDll) continue;
    const auto* l = static_cast<const TLoadedDll*>(r.P);
    if (l->hash == d->libraryHash && l->name == d->imp.library) {
      handle = l->handle;
      break;
    }
  }
  if (!handle) {
    if (d->imp.library.empty()) {
      I_WarningFmt("PS_ResolveDllProc(): Routine \"%s\" names no library\r\n", d->imp.routine);
      d->failed = true;
      return false;
    }
    handle = PS_PAKLoadDll(d->imp.library);
    if (!handle) {
      d->failed = true;
      return false;
    }
    // One reference per executor and library name, shared by its routines. It stays held even when
    // the routine below is not found. Names are compared exactly here, so two spellings take two
    // references.
    exec->AddResource(ReleaseLoadedDll, new TLoadedDll{d->libraryHash, d->imp.library, handle});
  }
  void* address = d->imp.routine.empty() ? nullptr : Sys_LibrarySymbol(handle, d->imp.routine);
  if (!address) {
    I_WarningFmt("PS_ResolveDllProc(): Routine \"%s\" not found in native library \"%s\"\r\n",
                 d->imp.routine, d->imp.library);
    d->failed = true;
    return false;
  }
  proc->Ext1 = address;
  return true;
}

bool PS_CallDllProc(TPSExec* exec, TPSExternalProcRec* proc, TPSStack* /*globals*/,
                    TPSStack* stack) {
  auto* d = static_cast<TDllProc*>(proc->Ext2);
  if (!d || d->failed) return false;
  // The address is missing before the first delayed call and after an unload; in both cases it is
  // looked up now, which may load the library again.
  if (!proc->Ext1 && !PS_ResolveDllProc(exec, proc)) return false;
  const psdllimport_t& imp = d->imp;
  const int32_t params = static_cast<int32_t>(imp.byRef.size());
  // With 10 cells and a frame base of 6, the cells 7 to 9 belong to the frame, enough for a result
  // and two parameters.
  const int32_t need = params + (imp.hasResult ? 1 : 0);
  // Only cells of the running procedure's frame are arguments.
  if (stack->Count() - (exec->FrameBase + 1) < need) return false;
  // The result, if there is one, is the top cell, the first parameter lies beneath it and later
  // ones deeper: with 10 cells that is 9, 8 and 7.
  int32_t at = stack->Count() - 1;
  for (int32_t k = 0; k < need; ++k)
    if (stack->GetItem(at - k)->FType->BaseType == tcReturnAddress) return false;
  TPSNativeArgument result;
  if (imp.hasResult) result = MakeNativeArgument(stack->GetItem(at--), true);
  std::vector<TPSNativeArgument> args;
  args.reserve(static_cast<size_t>(params));
  for (int32_t k = 0; k < params; ++k)
    args.push_back(MakeNativeArgument(stack->GetItem(at--), imp.byRef[static_cast<size_t>(k)]));
  // Conventions 0 to 3 all mean the C convention of this platform.
  if (!exec->CallNative(nullptr, proc->Ext1, imp.hasResult ? &result : nullptr, args,
                        imp.convention))
    return false;
  // Taken straight after the call, before another system call can replace the value.
  PS_SetDllLastError(exec, Sys_LastError());
  return true;
}

void PS_UnloadScriptDll(TPSExec* exec, const std::string& name) {
  // Addresses are cleared before the library is released, so that no later call jumps into
  // unloaded code; such a call resolves the routine afresh.
  for (int32_t i = exec->GetProcedureCount() - 1; i >= 0; --i) {
    TPSProcRec* p = exec->GetProcedure(i);
    if (!p->IsExternal()) continue;
    auto* e = static_cast<TPSExternalProcRec*>(p);
    if (e->ProcPtr != PS_CallDllProc || !e->Ext2) continue;
    if (static_cast<TDllProc*>(e->Ext2)->imp.library == name) e->Ext1 = nullptr;
  }
  const uint32_t hash = NameHash(name);
  for (size_t i = exec->Resources.size(); i-- > 0;) {
    // A copy, because the erasing below would leave a reference pointing at another entry. Going
    // from the end, it moves only entries already visited.
    const TPSResource r = exec->Resources[i];
    if (r.Proc != ReleaseLoadedDll) continue;
    auto* l = static_cast<TLoadedDll*>(r.P);
    if (l->hash != hash || l->name != name) continue;
    // Removed from the list before the release, so the executor cannot release the same record a
    // second time.
    exec->Resources.erase(exec->Resources.begin() + static_cast<ptrdiff_t>(i));
    ReleaseLoadedDll(exec, l);
  }
}

// Each executor keeps its own value, created at the first call that sets it; until then
// PS_GetDllLastError gives 0.
void PS_SetDllLastError(TPSExec* exec, int32_t value) {
  auto* p = static_cast<int32_t*>(exec->FindResourceData(ReleaseLastError));
  if (!p) {
    p = new int32_t(0);
    exec->AddResource(ReleaseLastError, p);
  }
  *p = value;
}

int32_t PS_GetDllLastError(TPSExec* exec) {
  const auto* p = static_cast<const int32_t*>(exec->FindResourceData(ReleaseLastError));
  return p ? *p : 0;
}

}  // namespace quarn
