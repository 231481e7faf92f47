#include "scripting/ps_import.h"

#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "scripting/ps_proclist.h"
#include "scriptlang/ps_defs.h"

namespace quarn {

int32_t ps_compileractive = 0;

namespace {

void PutInt32(std::string& s, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

int32_t GetInt32(std::string_view s, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

TZethCompiler::TZethCompiler() : TPSPascalCompiler(GameKeywords, GameKeywordCount) {
  if (ps_compileractive > 0) I_Error("TZethCompiler.CreateZethCompiler(): Compiler is already active!");
  ++ps_compileractive;
  AllowNoEnd = true;
  OnUses = [this](TPSPascalCompiler* c, const std::string& unit) {
    return PS_OnUses(*c, unit, usedUnits_);
  };
}

TZethCompiler::~TZethCompiler() { --ps_compileractive; }

bool TZethCompiler::CompileScript(const std::string& source, std::string& container) {
  PS_ResetProcedureMarks();
  usedUnits_.clear();
  std::string image;
  const bool ok = Compile(source) && GetOutput(image);
  if (!ok) image.clear();
  std::string list = "Quarn\r\n";
  for (const std::string& u : usedUnits_) list += u + "\r\n";
  container.assign(12, '\0');
  std::memcpy(container.data(), "VZPS", 4);
  PutInt32(container, 4, VZPS_VERSION);
  PutInt32(container, 8, static_cast<int32_t>(list.size()));
  container += list;
  container += image;
  return ok;
}

TZethExec::TZethExec() { AllowNilObjects = true; }

void TZethExec::StepHook() {
  if (--budget_ < 0) {
    RaiseCodeParam(erCustomError, "Script ran past its instruction budget");
    Stop();
    return;
  }
  TPSExec::StepHook();
}

bool PS_SplitContainer(std::string_view data, std::vector<std::string>& units, std::string_view& image) {
  units.clear();
  if (data.size() <= 15 || data.substr(0, 4) != "VZPS") return false;
  if (GetInt32(data, 4) != VZPS_VERSION) return false;
  const int32_t n = GetInt32(data, 8);
  if (n < 0 || static_cast<uint64_t>(n) > data.size() - 12) return false;
  std::string_view list = data.substr(12, static_cast<size_t>(n));
  size_t i = 0;
  while (i < list.size()) {
    size_t e = list.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = list.size();
    units.emplace_back(list.substr(i, e - i));
    if (e < list.size() && list[e] == '\r' && e + 1 < list.size() && list[e + 1] == '\n') ++e;
    i = e + 1;
  }
  image = data.substr(12 + static_cast<size_t>(n));
  return true;
}

bool TZethExec::LoadData(std::string_view data) {
  if (data.size() <= 3) return false;
  if (data.substr(0, 4) != "VZPS") {
    RegisterRTLUnit("SYSTEM", *this);
    return TPSExec::LoadData(data);
  }
  std::vector<std::string> units;
  std::string_view image;
  if (!PS_SplitContainer(data, units, image)) return false;
  if (units.size() <= 1) return false;
  if (units[0] != "Quarn") {
    I_WarningFmt("TZethExec.LoadData(): Can not load \"%s\" compiled script while playing \"%s\"\r\n",
                 units[0], std::string("Quarn"));
    return false;
  }
  for (size_t i = 1; i < units.size(); ++i) RegisterRTLUnit(units[i], *this);
  return TPSExec::LoadData(image);
}

void TZethExec::RegisterUnitOnce(const std::string& upperName) {
  for (const std::string& u : units_)
    if (u == upperName) return;
  if (TProcedureList* u = PS_FindUnit(upperName)) {
    // Every routine of a listed unit: the container names the units whose
    // routines its image imports, whatever the latest compile used.
    u->RegisterExec(*this, true);
    units_.push_back(upperName);
  }
}

bool RegisterRTLUnit(const std::string& name, TZethExec& exec) {
  if (PS_FindUnit(name)) {
    exec.RegisterUnitOnce(UpperCaseAscii(name));
    return true;
  }
  if (UpperCaseAscii(name) != "ALL") {
    I_WarningFmt("RegisterRTLUnit(): Unknown RTL unit %s\r\n", name);
    return false;
  }
  if (ps_unitregistry)
    for (auto& [n, unit] : *ps_unitregistry) exec.RegisterUnitOnce(UpperCaseAscii(n));
  return true;
}

}  // namespace quarn
