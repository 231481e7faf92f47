/*
 * Compiles script text into a container and loads containers into an executor. CompileScript sends
 * the source through PS_Preprocess, compiles the result and stores the image behind a list of the
 * units it used. TZethExec::LoadData takes that apart with PS_SplitContainer, registers the listed
 * units, loads the image and then binds the engine's objects to it. The line map filled during
 * preprocessing leads compiler messages back to the file and row they came from.
 */
#include "scripting/ps_import.h"
#include "scripting/psi_game.h"
#include "scripting/psi_globals.h"
#include "scripting/psi_overlay.h"

#include <algorithm>
#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/w_pak.h"
#include "scripting/ps_dll.h"
#include "scripting/ps_proclist.h"
#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_utils.h"

namespace quarn {

int32_t ps_compileractive = 0;

namespace {

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00. It
// overwrites in place, so the string must already reach at + 4.
void PutInt32(std::string& s, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

int32_t GetInt32(std::string_view s, size_t at) {
  uint32_t u = 0;
  // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and
  // spoil the higher bytes.
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

bool SameName(const std::string& a, const std::string& b) { return UpperCaseAscii(a) == UpperCaseAscii(b); }

// Keeps the rows and columns of the text: what a directive or a skipped
// section held becomes blanks, its line ends stay.
void Blank(std::string& out, std::string_view text) {
  // One character goes out for each one taken in, so later offsets do not shift.
  for (char c : text) out += (c == '\r' || c == '\n') ? c : ' ';
}

const TPSNativeClass kObjectClass{"TObject", nullptr};

class TScriptObject : public TPSObject {
 public:
  const TPSNativeClass* NativeClass() const override { return &kObjectClass; }
};

TScriptObject* NewScriptObject() { return new TScriptObject(); }

// TObject.Free: an object a script made with TObject.Create goes, and its
// handle with it. Engine objects (of the classes below TObject) stay: a
// script never frees them. Free of nil does nothing.
bool FreeScriptObject(TPSExec* exec, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 1) return false;
  TPSObject* object = PSClassObject(exec, st->GetItem(st->Count() - 1));
  if (PS_FreeScriptOverlay(exec, object)) return true;
  auto* mine = dynamic_cast<TScriptObject*>(object);
  // The cast gives null for nil as well as for engine objects; returning true lets the script
  // carry on.
  if (mine == nullptr) return true;
  // The handle goes first, while the object it refers to still exists.
  exec->ReleaseObject(mine);
  delete mine;
  return true;
}

}  // namespace

TPSRuntimeClassImporter& PS_ClassImporter() {
  // Lives as long as the program: executors are made and dropped at any time.
  static TPSRuntimeClassImporter* const importer = [] {
    auto* i = new TPSRuntimeClassImporter();
    // The root comes first because the classes registered below name kObjectClass as their
    // ancestor.
    TPSRuntimeClass* root = i->AddClass(&kObjectClass, "TObject");
    root->AddConstructor<TScriptObject>("Create", &NewScriptObject);
    auto item = std::make_unique<TClassItem>();
    item->Name = "FREE";
    item->NameHash = NameHash(item->Name);
    item->Kind = ciMethod;
    item->Handler = &FreeScriptObject;
    item->Signature = psadapt::TAdapter<void>::Mode();
    root->Items.push_back(std::move(item));
    PS_RegisterVariableClassesRuntime(*i, &kObjectClass);
    PS_RegisterGameRuntimeClasses(*i, &kObjectClass);
    PS_RegisterOverlayRuntimeClass(*i, &kObjectClass);
    return i;
  }();
  return *importer;
}

// The pointer leads into texts, so it must not be kept across a call that adds a text. The main
// source has the empty name.
const std::string* pslinemap_t::TextOf(const std::string& file) const {
  for (const auto& [name, text] : texts)
    if (name == file) return &text;
  return nullptr;
}

// Segments are added as the output grows, so their outOffset never falls and the last one not
// beyond out is the right one. Example: the main text has a six-character include directive at 10
// and the included file yields 50 characters. The segments then start at output 0, 10 and 60, the
// last with srcOffset 16, so output 65 is offset 21 of the main text.
bool pslinemap_t::Translate(size_t out, std::string& file, uint32_t& row, uint32_t& col, int32_t& pos) const {
  const pslinesegment_t* seg = nullptr;
  for (const pslinesegment_t& s : segments) {
    if (s.outOffset > out) break;
    seg = &s;
  }
  if (seg == nullptr) return false;
  const std::string* text = TextOf(seg->file);
  if (text == nullptr) return false;
  const size_t at = std::min(seg->srcOffset + (out - seg->outOffset), text->size());
  // Rows end at CR, CR LF or LF, as the lexer counts them.
  uint32_t r = 1;
  size_t lineStart = 0;
  for (size_t k = 0; k < at; ++k) {
    const char c = (*text)[k];
    // Stepping over the LF makes the pair count as one row end. For "a", CR, LF, "b" and offset 3,
    // the row is 2 and the column 1.
    if (c == '\r' && k + 1 < at && (*text)[k + 1] == '\n') ++k;
    if (c == '\r' || c == '\n') {
      ++r;
      lineStart = k + 1;
    }
  }
  file = seg->file;
  row = r;
  col = static_cast<uint32_t>(at - lineStart + 1);
  pos = static_cast<int32_t>(at);
  return true;
}

// Cuts the source into strings, comments, directives and single characters, and copies or blanks
// each piece. The recursion for includes shares defines, out, includes and lines, so a define made
// in an included file holds for the text after it. The conditions are local: each file must close
// its own. After a failure out and includes stay half done.
bool PS_Preprocess(const std::string& source, std::vector<std::string>& defines, std::string& out,
                   std::string& error, std::vector<std::string>& includes, pslinemap_t* lines) {
  // The main text runs with an empty list, so 30 nested files pass and the 31st fails.
  if (includes.size() > 30) {
    error = "Includes nest more than 30 deep";
    return false;
  }
  const std::string file = includes.empty() ? std::string() : includes.back();
  if (lines != nullptr) {
    lines->segments.push_back({out.size(), file, 0});
    if (lines->TextOf(file) == nullptr) lines->texts.emplace_back(file, source);
  }
  auto defined = [&](const std::string& name) {
    for (const std::string& d : defines)
      if (SameName(d, name)) return true;
    return false;
  };
  std::vector<std::pair<bool, bool>> conds;  // {active, any branch of it taken}
  auto active = [&] {
    for (const auto& c : conds)
      if (!c.first) return false;
    return true;
  };
  const size_t n = source.size();
  size_t i = 0;
  while (i < n) {
    const char c = source[i];
    size_t end = i + 1;
    bool directive = false;
    // Strings and comments are taken whole, so a brace or a directive inside a string has no
    // effect. A doubled quote simply reads as two strings side by side.
    if (c == '\'') {
      end = source.find('\'', i + 1);
      end = end == std::string::npos ? n : end + 1;
    } else if (c == '/' && i + 1 < n && source[i + 1] == '/') {
      end = source.find_first_of("\r\n", i);
      if (end == std::string::npos) end = n;
    } else if (c == '(' && i + 1 < n && source[i + 1] == '*') {
      end = source.find("*)", i + 2);
      end = end == std::string::npos ? n : end + 2;
    } else if (c == '{') {
      end = source.find('}', i + 1);
      end = end == std::string::npos ? n : end + 1;
      directive = i + 1 < n && source[i + 1] == '$';
    }
    const std::string_view piece(source.data() + i, end - i);
    if (!directive) {
      if (active()) out.append(piece);
      else Blank(out, piece);
      i = end;
      continue;
    }
    // Drops the opening "{$" and the closing brace if there is one: "{$IFDEF A}" gives "IFDEF A".
    std::string body(source.substr(i + 2, end - i - 2 - (source[end - 1] == '}' ? 1 : 0)));
    std::string name, arg;
    SplitAtChar(TrimText(body), name, arg, ' ');
    name = UpperCaseAscii(TrimText(name));
    arg = TrimText(arg);
    bool known = true;
    // Conditionals are handled before the active() test, since those in skipped text must be
    // counted too or an inner {$ENDIF} would close the outer section.
    if (name == "IFDEF" || name == "IFNDEF") {
      const bool take = defined(arg) == (name == "IFDEF");
      conds.push_back({take, take});
    } else if (name == "ELSE") {
      if (conds.empty()) {
        error = "{$ELSE} without {$IFDEF}";
        return false;
      }
      // The branch runs only if none before it was taken. Inside a skipped outer section it stays
      // skipped, because active() wants every level true.
      conds.back().first = !conds.back().second;
      conds.back().second = true;
    } else if (name == "ENDIF") {
      if (conds.empty()) {
        error = "{$ENDIF} without {$IFDEF}";
        return false;
      }
      conds.pop_back();
    } else if (!active()) {
      known = name == "DEFINE" || name == "UNDEF" || name == "I" || name == "INCLUDE";
    } else if (name == "DEFINE") {
      if (!defined(arg)) defines.push_back(arg);
    } else if (name == "UNDEF") {
      // The decrement makes the loop look again at the index the erase filled. At index 0 it wraps
      // around and the loop's increment brings it back to 0.
      for (size_t k = 0; k < defines.size(); ++k)
        if (SameName(defines[k], arg)) defines.erase(defines.begin() + static_cast<std::ptrdiff_t>(k--));
    } else if (name == "I" || name == "INCLUDE") {
      if (arg.size() >= 2 && arg.front() == '\'' && arg.back() == '\'') arg = arg.substr(1, arg.size() - 2);
      // The list holds only the files now open, so including a file twice in a row is allowed and
      // only a cycle is refused.
      for (const std::string& inc : includes)
        if (SameName(inc, arg)) {
          error = "File " + arg + " includes itself";
          return false;
        }
      const std::string text = PAK_ReadNewestText(arg);
      // An empty file is reported the same way as one that is absent.
      if (text.empty()) {
        error = "Include file " + arg + " not found";
        return false;
      }
      // The nested call takes its file name from the end of this list, so the name must be pushed
      // first.
      includes.push_back(arg);
      if (!PS_Preprocess(text, defines, out, error, includes, lines)) return false;
      includes.pop_back();
      if (lines != nullptr) {
        lines->includedAny = true;
        // The directive itself puts nothing out, so the outer file resumes right behind it, at
        // end.
        lines->segments.push_back({out.size(), file, end});
      }
      i = end;
      continue;
    } else {
      known = false;
    }
    // Unknown directives stay as the comments they are.
    if (!known && active()) out.append(piece);
    else Blank(out, piece);
    i = end;
  }
  if (!conds.empty()) {
    error = "{$IFDEF} without {$ENDIF}";
    return false;
  }
  return true;
}

TZethCompiler::TZethCompiler() : TPSPascalCompiler(GameKeywords, GameKeywordCount) {
  // The counter allows one live compiler at a time; the destructor gives the place back.
  if (ps_compileractive > 0) I_Error("TZethCompiler.CreateZethCompiler(): Compiler is already active!");
  ++ps_compileractive;
  AllowNoEnd = true;
  OnUses = [this](TPSPascalCompiler* c, const std::string& unit) {
    return PS_OnUses(*c, unit, usedUnits_);
  };
  OnExternalProc = PS_DllDeclarationHandler;
}

TZethCompiler::~TZethCompiler() { --ps_compileractive; }

// The container is written even when compiling fails, then with an empty image, so callers must go
// by the result. A preprocessing error replaces all earlier messages.
bool TZethCompiler::CompileScript(const std::string& source, std::string& container) {
  PS_ResetProcedureMarks();
  usedUnits_.clear();
  std::string image;
  std::vector<std::string> defines = {"QUARN"};
  if (M_ParamIndex("-devparm") > 0) defines.push_back("DEVPARM");
  for (const char* d : {"ZETH_OR_TREVASK", "ZETH_OR_KULVE", "ZETH_OR_OMBREL", "TREVASK_OR_ZETH", "KULVE_OR_ZETH",
                        "OMBREL_OR_ZETH", "OPENGL"})
    defines.push_back(d);
  std::string text, error;
  std::vector<std::string> includes;
  lines_ = pslinemap_t();
  bool ok = PS_Preprocess(source, defines, text, error, includes, &lines_);
  if (!ok) {
    ClearMessages();
    AddErrorMessage("", ekCustomError, error);
  } else {
    ok = Compile(text) && GetOutput(image);
    // Skipped text keeps its place; only includes move what follows them.
    if (lines_.includedAny)
      for (int32_t m = 0; m < GetMessageCount(); ++m) {
        TPSPascalCompilerMessage* msg = GetMessage(m);
        std::string file;
        uint32_t row, col;
        int32_t pos;
        // A message without a position, or one the map cannot place, keeps the values it has.
        if (msg->Position < 0 || !lines_.Translate(static_cast<size_t>(msg->Position), file, row, col, pos)) continue;
        msg->SetPositionValues(pos, static_cast<int32_t>(row), static_cast<int32_t>(col));
        if (!file.empty()) msg->ModuleName = file;
      }
  }
  if (!ok) image.clear();
  std::string list = "Quarn\r\n";
  for (const std::string& u : usedUnits_) list += u + "\r\n";
  // Layout: the mark at 0, the version at 4, the list size at 8, the list from 12, then the image.
  // With SYSTEM as the only unit the list takes 7 + 8 = 15 bytes and the image starts at 27.
  container.assign(12, '\0');
  std::memcpy(container.data(), "VZPS", 4);
  PutInt32(container, 4, VZPS_VERSION);
  PutInt32(container, 8, static_cast<int32_t>(list.size()));
  container += list;
  container += image;
  return ok;
}

TZethExec::TZethExec() {
  AllowNilObjects = true;
  PS_RegisterDllRuntime(*this);
  AddClassImporter(*this, &PS_ClassImporter());
  PSI_RegisterDateRoutines(*this);
}

void TZethExec::StepHook() {
  // With a budget of 3, three steps pass and the fourth raises the error and stops the script.
  if (--budget_ < 0) {
    RaiseCodeParam(erCustomError, "Script ran past its instruction budget");
    Stop();
    return;
  }
  TPSExec::StepHook();
}

// The unit names are copies, but image is a view into data, which must outlive it.
bool PS_SplitContainer(std::string_view data, std::vector<std::string>& units, std::string_view& image) {
  units.clear();
  if (data.size() <= 15 || data.substr(0, 4) != "VZPS") return false;
  if (GetInt32(data, 4) != VZPS_VERSION) return false;
  const int32_t n = GetInt32(data, 8);
  // The length test above keeps the subtraction from wrapping, and a list size beyond the
  // remaining bytes is refused before substr uses it.
  if (n < 0 || static_cast<uint64_t>(n) > data.size() - 12) return false;
  std::string_view list = data.substr(12, static_cast<size_t>(n));
  size_t i = 0;
  while (i < list.size()) {
    size_t e = list.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = list.size();
    units.emplace_back(list.substr(i, e - i));
    // CR LF counts as one line end, so no empty name arises between entries, and the final line
    // end adds none either.
    if (e < list.size() && list[e] == '\r' && e + 1 < list.size() && list[e + 1] == '\n') ++e;
    i = e + 1;
  }
  image = data.substr(12 + static_cast<size_t>(n));
  return true;
}

bool TZethExec::LoadData(std::string_view data) {
  if (data.size() <= 3) return false;
  // Data without the mark is taken as a bare image, which gets the SYSTEM unit alone.
  if (data.substr(0, 4) != "VZPS") {
    RegisterRTLUnit("SYSTEM", *this);
    if (!TPSExec::LoadData(data)) return false;
    PS_BindVariableObjects(*this);
    PS_BindGameObjects(*this);
    PS_BindOverlayObject(*this);
    return true;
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
  // Entry 0 is the game name checked above. An unknown unit only brings a warning here, and
  // loading goes on.
  for (size_t i = 1; i < units.size(); ++i) RegisterRTLUnit(units[i], *this);
  if (!TPSExec::LoadData(image)) return false;
  PS_BindVariableObjects(*this);
  PS_BindGameObjects(*this);
  PS_BindOverlayObject(*this);
  return true;
}

// The comparison is exact, so callers pass the name in upper case; otherwise a unit could be
// registered twice.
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
  // "ALL" stands for the whole registry, but only when no unit bears that name, as the lookup
  // above comes first.
  if (UpperCaseAscii(name) != "ALL") {
    I_WarningFmt("RegisterRTLUnit(): Unknown RTL unit %s\r\n", name);
    return false;
  }
  if (ps_unitregistry)
    for (auto& [n, unit] : *ps_unitregistry) exec.RegisterUnitOnce(UpperCaseAscii(n));
  return true;
}

}  // namespace quarn
