/*
 * Keeps the native routines that scripts can call, grouped by unit, and declares them to the
 * compiler and binds them in executors. PS_InitProcedureLists fills the shared registry once, and
 * it must exist before units are looked up. For each used unit PS_OnUses declares its routines and
 * notes its name; SYSTEM also brings the base types, classes and constants. RegisterCompiler marks
 * each routine the compiler took and keeps its name, and RegisterExec later binds the routine in
 * an executor under that name.
 */
#include "scripting/ps_proclist.h"
#include "scripting/psi_game.h"
#include "scripting/psi_globals.h"
#include "scripting/psi_overlay.h"

#include <strings.h>

#include <limits>
#include <unordered_set>

#include "base/d_morvel.h"
#include "definitions/info.h"
#include "definitions/info_names.h"
#include "definitions/sc_states.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

psunitregistry_t* ps_unitregistry = nullptr;

namespace {

// Removes blanks and control characters, the bytes below 33, from both ends: " \tFoo;\r\n" becomes
// "Foo;". The unsigned cast keeps bytes from 128 up from counting as negative and being cut.
std::string TrimBelow33(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return s.substr(b, e - b);
}

// Takes ASCII letters, digits and "_", with no digit in front: "MM9" passes, "9MM" does not.
bool IsIdentifier(const std::string& s) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

void AddIntConst(TPSPascalCompiler& c, const char* name, const char* type, int64_t v) {
  TPSConstant* k = c.AddConstantByTypeName(name, type);
  if (k) k->SetInt(v);
}

// A declaration as it is registered: trimmed and ending in ';' (empty for
// none).
std::string DeclarationText(const std::string& declaration) {
  std::string d = TrimBelow33(declaration);
  if (!d.empty() && d.back() != ';') d += ';';
  return d;
}

}  // namespace

// Names that differ in ASCII case alone compare as equal, so "ps_game" and "PS_GAME" are one key.
bool psunitless_t::operator()(const std::string& a, const std::string& b) const {
  return Upper(a) < Upper(b);
}

// The empty result type makes RegisterCompiler take the result from the header itself.
void TProcedureList::Add(const std::string& declaration, psnativebinder_t routine) {
  const std::string d = DeclarationText(declaration);
  if (d.empty()) return;
  AddWithResultType(d, std::string(), std::move(routine), d);
}

// For a result type given apart from the header. A declaration that is blank after trimming adds
// nothing.
void TProcedureList::AddWithResultType(const std::string& declaration, const std::string& resultType,
                                       psnativebinder_t routine, const std::string& altDeclaration) {
  const std::string d = DeclarationText(declaration);
  if (d.empty()) return;
  procedureitem_t item;
  item.routine = std::move(routine);
  item.declaration = d;
  item.resultType = resultType;
  item.altDeclaration = altDeclaration;
  items_.push_back(std::move(item));
}

// A declaration the compiler does not take leaves its item as it was. For the others the
// compiler's own name is kept, so that executor and compiled script agree on it.
void TProcedureList::RegisterCompiler(TPSPascalCompiler& compiler) {
  for (procedureitem_t& item : items_) {
    TPSRegProc* p = item.resultType.empty()
                        ? compiler.AddFunctionFromHeader(item.declaration)
                        : compiler.AddFunctionWithResultType(item.declaration, item.resultType);
    if (p) {
      item.registeredName = p->Name;
      item.marked = true;
    }
  }
}

// Without "all", binds what a compile has marked since the last ResetRegistered; with it, every
// item that has a routine. Items without one exist for the compiler alone.
void TProcedureList::RegisterExec(TPSExec& exec, bool all) const {
  for (const procedureitem_t& item : items_) {
    if (!item.routine) continue;
    if (!all && !item.marked) continue;
    std::string name = item.registeredName;
    if (name.empty()) {
      // Not registered by a compile yet: the header's name.
      std::string d = item.declaration;
      size_t s = d.find_first_of(" \t");
      // The name lies between the first blank and the next "(", ":" or ";". For "function Foo(x:
      // integer): integer;" these are at 8 and 12, which cuts out " Foo" and gives "FOO". The
      // header must have a blank after its keyword; the ";" that DeclarationText adds ends the
      // name of a routine without parameters.
      size_t e = d.find_first_of("(:;", s);
      name = Upper(TrimBelow33(d.substr(s, e - s)));
    }
    item.routine(exec, name);
  }
}

// Clears the marks but keeps the registered names, so a later RegisterExec with "all" still uses
// them.
void TProcedureList::ResetRegistered() {
  for (procedureitem_t& item : items_) item.marked = false;
}

void PS_InitProcedureLists() {
  // A registry that exists is kept, since filling it again would replace the lists and lose their
  // marks and names.
  if (ps_unitregistry) return;
  ps_unitregistry = new psunitregistry_t();
  auto sys = std::make_unique<TProcedureList>("SYSTEM");
  PSI_AddSystemRoutines(*sys);
  (*ps_unitregistry)["SYSTEM"] = std::move(sys);
  // The game interface and the overlay bring their routines with them.
  auto game = std::make_unique<TProcedureList>("PS_GAME");
  PSI_AddGameRoutines(*game);
  (*ps_unitregistry)["PS_GAME"] = std::move(game);
  auto fixed = std::make_unique<TProcedureList>("PS_FIXED");
  PSI_AddFixedRoutines(*fixed);
  (*ps_unitregistry)["PS_FIXED"] = std::move(fixed);
  auto overlay = std::make_unique<TProcedureList>("PS_OVERLAY");
  PSI_AddOverlayRoutines(*overlay);
  (*ps_unitregistry)["PS_OVERLAY"] = std::move(overlay);
}

void PS_FreeProcedureLists() {
  delete ps_unitregistry;
  // The null lets PS_FindUnit answer "not found" and a later PS_InitProcedureLists build the
  // registry anew.
  ps_unitregistry = nullptr;
}

// Afterwards RegisterExec without "all" binds nothing until a compile has marked routines again.
void PS_ResetProcedureMarks() {
  if (!ps_unitregistry) return;
  for (auto& [name, unit] : *ps_unitregistry) unit->ResetRegistered();
}

// The registry owns the list; the pointer is good until PS_FreeProcedureLists.
TProcedureList* PS_FindUnit(const std::string& name) {
  if (!ps_unitregistry) return nullptr;
  auto it = ps_unitregistry->find(name);
  return it == ps_unitregistry->end() ? nullptr : it->second.get();
}

namespace {

// The flag numbers of the five flag words, the state names and the thing
// type names, as the definitions know them when the script compiles.
void DeclareDefinitionNames(TPSPascalCompiler& c) {
  // The first use of a name wins, whatever its case: flags go before states, and states before
  // thing types.
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& name, const char* type, int64_t value) {
    // Names that a script could not write as an identifier are left out.
    if (name.empty() || !IsIdentifier(name) || !seen.insert(Upper(name)).second) return;
    AddIntConst(c, name.c_str(), type, value);
  };
  struct flaglist_t {
    const char* const* names;
    int32_t count;
    int32_t base;
  };
  // A constant is the flag's number over all words and not a bit mask: entry 3 of the second list
  // is 64 + 3 = 67. The bases leave 64 numbers for the first list and 32 for each of the next
  // three; a longer list would run into the numbers of the one after it.
  const flaglist_t kFlags[] = {{mobjflagnames, mobjflagnames_count, 0},
                               {mobjflagexnames, mobjflagexnames_count, 64},
                               {mobjflag2exnames, mobjflag2exnames_count, 96},
                               {mobjflag3exnames, mobjflag3exnames_count, 128},
                               {mobjflag4exnames, mobjflag4exnames_count, 160}};
  for (const flaglist_t& f : kFlags)
    for (int32_t i = 0; i < f.count; ++i) add(f.names[i], "longword", f.base + i);
  if (statenames != nullptr)
    for (int32_t i = 0; i < statenames->Count(); ++i) {
      // An entry may list several names of its state.
      std::string rest = statenames->Get(i);
      // Every name in the entry gets the same state number: "A,B" at index 7 declares both A and B
      // as 7.
      while (!rest.empty()) {
        std::string name, tail;
        SplitAtChar(rest, name, tail, ',');
        add(TrimText(name), "integer", i);
        rest = tail;
      }
    }
  for (int32_t i = 0; i < NUMMOBJTYPES; ++i) add(builtinmobjtypenames[i], "integer", i);
}

// Declares what every script may use. The order matters: the root class comes before the classes
// built on it, and types and aliases come before the routines, whose headers can name them.
void DeclareSystem(TPSPascalCompiler& c) {
  // The root of the game's classes.
  if (c.FindClass("TObject") == nullptr) {
    // Declared when the compiler does not know TObject yet, so an existing root class is kept.
    TPSCompileTimeClass* root = c.AddClass(nullptr, "TObject");
    root->AddMethodFromHeader("constructor Create");
    root->AddMethodFromHeader("procedure Free");
  }
  PS_RegisterVariableClasses(c);
  static const char* const kAliases[][2] = {
      {"TActorArray", "array of LongWord"}, {"TIntegerArray", "array of integer"},
      {"TInt64Array", "array of int64"},    {"TLongWordArray", "array of LongWord"},
      {"TSingleArray", "array of single"},  {"TFloatArray", "array of single"},
      {"TDoubleArray", "array of double"},  {"TExtendedArray", "array of extended"},
  };
  for (const auto& a : kAliases) c.AddTypeFromText(a[0], a[1]);
  c.AddTypeAliasByName("float", "single");
  c.AddTypeAliasByName("real", "double");
  c.AddTypeAliasByName("fixed_t", "integer");
  c.AddTypeAliasByName("angle_t", "longword");
  PS_RegisterGameClasses(c);
  PSI_DeclareDateRoutines(c);
  if (TProcedureList* u = PS_FindUnit("SYSTEM")) u->RegisterCompiler(c);

  struct intconst_t {
    const char* name;
    const char* type;
    // 64 bits wide because the table holds both negative integers and longwords up to 4294967295.
    int64_t value;
  };
  if (TPSConstant* k = c.AddConstantByTypeName("NaN", "extended")) k->SetExtended(PSExtendedNaN());
  if (TPSConstant* k = c.AddConstantByTypeName("Infinity", "extended"))
    k->SetExtended(std::numeric_limits<long double>::infinity());
  if (TPSConstant* k = c.AddConstantByTypeName("NegInfinity", "extended"))
    k->SetExtended(-std::numeric_limits<long double>::infinity());
  AddIntConst(c, "MAXINT", "integer", 2147483647);
  AddIntConst(c, "alLeft", "integer", 0);
  AddIntConst(c, "alRight", "integer", 1);
  AddIntConst(c, "alCenter", "integer", 2);
  DeclareDefinitionNames(c);
  // Longword angles spread the full circle over 2^32, so ANG90 is a quarter of it, 1073741824.
  // Shifted right by ANGLETOFINESHIFT, 19, that is 2048, a quarter of FINEANGLES. FINEMASK is
  // FINEANGLES - 1 and wraps such an index.
  static const intconst_t kConsts[] = {
      {"MAXPLAYERS", "integer", 4},
      {"sk_baby", "integer", 0}, {"sk_easy", "integer", 1}, {"sk_medium", "integer", 2},
      {"sk_hard", "integer", 3}, {"sk_nightmare", "integer", 4},
      {"it_bluecard", "integer", 0}, {"it_yellowcard", "integer", 1}, {"it_redcard", "integer", 2},
      {"it_blueskull", "integer", 3}, {"it_yellowskull", "integer", 4}, {"it_redskull", "integer", 5},
      {"NUMCARDS", "integer", 6},
      {"wp_fist", "integer", 0}, {"wp_pistol", "integer", 1}, {"wp_shotgun", "integer", 2},
      {"wp_chaingun", "integer", 3}, {"wp_missile", "integer", 4}, {"wp_plasma", "integer", 5},
      {"wp_bfg", "integer", 6}, {"wp_chainsaw", "integer", 7}, {"wp_supershotgun", "integer", 8},
      {"NUMWEAPONS", "integer", 9},
      {"mrs_normal", "integer", 0}, {"mrs_translucent", "integer", 1}, {"mrs_add", "integer", 2},
      {"mrs_subtract", "integer", 3}, {"NUMMOBJRENDERSTYLES", "integer", 4},
      {"am_clip", "integer", 0}, {"am_shell", "integer", 1}, {"am_cell", "integer", 2},
      {"am_misl", "integer", 3}, {"NUMAMMO", "integer", 4},
      {"pw_invulnerability", "integer", 0}, {"pw_strength", "integer", 1},
      {"pw_invisibility", "integer", 2}, {"pw_ironfeet", "integer", 3}, {"pw_allmap", "integer", 4},
      {"pw_infrared", "integer", 5}, {"NUMPOWERS", "integer", 6},
      {"ONFLOORZ", "integer", -2147483647 - 1}, {"FLOORZ", "integer", -2147483647 - 1},
      {"ONCEILINGZ", "integer", 2147483647}, {"CEILINGZ", "integer", 2147483647},
      {"ONFLOATZ", "integer", 2147483646}, {"FLOATZ", "integer", 2147483646},
      {"TICRATE", "integer", 35}, {"FRACUNIT", "integer", 65536},
      {"ACTOR_INVALID", "integer", 2147483647}, {"PLAYER_INVALID", "integer", 2147483647},
      {"MOBJTYPE_INVALID", "integer", 2147483647}, {"STATE_INVALID", "integer", 2147483647},
      {"EDITORNUMBER_INVALID", "integer", 2147483647}, {"EDITORNUMBER_UNKNOWN", "integer", -1},
      {"TEXTURE_INVALID", "integer", 2147483647}, {"FLAT_INVALID", "integer", 2147483647},
      {"SECTOR_INVALID", "integer", 2147483647}, {"LINE_INVALID", "integer", 2147483647},
      {"SIDE_INVALID", "integer", 2147483647}, {"VERTEX_INVALID", "integer", 2147483647},
      {"LIGHTLEVEL_INVALID", "integer", 2147483647},
      {"ANGLETOFINESHIFT", "longword", 19}, {"ANGLETOFINEUNIT", "longword", 524288},
      {"FINEANGLES", "longword", 8192}, {"FINEMASK", "longword", 8191},
      {"DIR256ANGLES", "longword", 256}, {"DIR256TOANGLEUNIT", "longword", 16777216},
      {"DIR256TOANGLESHIFT", "longword", 24},
      {"ANG1", "longword", 11930464}, {"ANG5", "longword", 59652323},
      {"ANG30", "longword", 357913941}, {"ANG45", "longword", 536870912},
      {"ANG60", "longword", 715827883}, {"ANG90", "longword", 1073741824},
      {"ANG120", "longword", 1431655765}, {"ANG180", "longword", 2147483648LL},
      {"ANG240", "longword", 2863311531LL}, {"ANG270", "longword", 3221225472LL},
      {"ANG300", "longword", 3579139414LL}, {"ANG315", "longword", 3758096384LL},
      {"ANG355", "longword", 4235314963LL}, {"ANGLE_MAX", "longword", 4294967295LL},
      {"SLOPEBITS", "longword", 11}, {"SLOPERANGE", "longword", 2048},
      {"DBITS", "longword", 5}, {"DRANGE", "longword", 32},
  };
  for (const intconst_t& k : kConsts) AddIntConst(c, k.name, k.type, k.value);
  if (TPSConstant* k = c.AddConstantByTypeName("D_PI", "extended")) k->SetExtended(3.141592657L);
  // Radians for one angle unit: ANG180, 2147483648, times this gives D_PI.
  if (TPSConstant* k = c.AddConstantByTypeName("ANGLE_T_TO_RAD", "extended"))
    k->SetExtended(3.141592657L / 2147483648.0L);
}

}  // namespace

// Handles one name of a uses clause, in any case. The name is noted in usedUnits after its
// declarations went through, so an unknown unit gives a compiler error and false and is not noted.
bool PS_OnUses(TPSPascalCompiler& compiler, const std::string& name,
               std::vector<std::string>& usedUnits) {
  const std::string upper = Upper(name);
  if (upper == "SYSTEM") {
    DeclareSystem(compiler);
  } else if (upper == "ALL") {
    // SYSTEM is left out here because it has its own branch above with much more to declare. The
    // units are noted one by one and "ALL" after them; the first that fails ends the walk. Without
    // a registry "ALL" succeeds and declares nothing.
    if (ps_unitregistry)
      for (auto& [unitName, unit] : *ps_unitregistry)
        if (Upper(unitName) != "SYSTEM" && !PS_OnUses(compiler, Upper(unitName), usedUnits)) return false;
  } else if (TProcedureList* u = PS_FindUnit(upper)) {
    u->RegisterCompiler(compiler);
    // The overlay's class is not part of its routine list, so it is registered separately.
    if (upper == "PS_OVERLAY") PS_RegisterOverlayClass(compiler);
  } else {
    compiler.AddErrorMessage("", ekUnknownIdentifier, "");
    return false;
  }
  usedUnits.push_back(upper);
  return true;
}

}  // namespace quarn
