#include "scripting/ps_main.h"

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "definitions/sc_actordef.h"

namespace quarn {

std::vector<scriptsource_t>* ps_scriptsources = nullptr;

void PS_Init() {
  if (ps_scriptsources == nullptr) ps_scriptsources = new std::vector<scriptsource_t>();
  PS_AddSourceScriptHook = PS_AddSourceScript;
  PS_AddCompiledScriptHook = PS_AddCompiledScript;
}

void PS_ShutDown() {
  if (PS_AddSourceScriptHook == PS_AddSourceScript) PS_AddSourceScriptHook = nullptr;
  if (PS_AddCompiledScriptHook == PS_AddCompiledScript) PS_AddCompiledScriptHook = nullptr;
  delete ps_scriptsources;
  ps_scriptsources = nullptr;
}

// The compiler and the overlay come with the script integration.
void PS_CompileAllScripts() {}
void PS_DrawOverlay() {}
void PS_NewWorld() {}
void PS_NewMap() {}

void PS_AddSourceScript(const std::string& name, const std::string& source, int32_t kind) {
  PrintFormatted("PS_AddSourceScript(): Adding script \"%s\"\r\n", name);
  if (ps_scriptsources == nullptr) return;
  scriptsource_t item;
  item.name = name;
  item.source = source;
  item.kind = kind;
  ps_scriptsources->push_back(std::move(item));
}

void PS_AddCompiledScript(const std::string& name, const std::string& file) {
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
  if (ps_scriptsources == nullptr) return;
  scriptsource_t item;
  item.name = name;
  item.code = code;
  item.compiled = true;
  ps_scriptsources->push_back(std::move(item));
}

}  // namespace quarn
