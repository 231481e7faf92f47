// The actor definition parser: top-level declarations, actor headers,
// properties, flags and state sequences.
#include <cmath>
#include <unordered_map>

#include "base/c_cmds.h"
#include "base/i_startup.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/r_renderstyle.h"
#include "definitions/sc_actordef_local.h"
#include "definitions/sc_evaluate.h"
#include "definitions/sc_states.h"
#include "definitions/sc_services.h"

namespace quarn {


// Label names without their colon, as ParseGoto compares them. It uses an entry's index to read
// labelmask and labelstates, which StandardLabel's index fills, so this list and standardlabels
// must keep the same order.
const char* const actorlabelnames[NUMACTORLABELS] = {"SPAWN", "SEE",   "MELEE", "MISSILE", "PAIN",    "DEATH",
                                                      "XDEATH", "RAISE", "HEAL",  "CRASH",   "INTERACT"};

// The reference points into the row passed in, so a caller can read or write the field by label
// number. A number without a case of its own lands on interactstate, so callers keep it below
// NUMACTORLABELS.
int32_t& SC_LabelStateField(mobjinfo_t& info, int32_t label) {
  switch (label) {
    case AL_SPAWN: return info.spawnstate;
    case AL_SEE: return info.seestate;
    case AL_MELEE: return info.meleestate;
    case AL_MISSILE: return info.missilestate;
    case AL_PAIN: return info.painstate;
    case AL_DEATH: return info.deathstate;
    case AL_XDEATH: return info.xdeathstate;
    case AL_RAISE: return info.raisestate;
    case AL_HEAL: return info.healstate;
    case AL_CRASH: return info.crashstate;
    default: return info.interactstate;
  }
}

// ---------------------------------------------------------------------------
// Tokenizer
// ---------------------------------------------------------------------------

std::string TActordefScriptEngine::RestOfLine() {
  std::string result;
  // At a line end the cursor stays where it is and the result is empty. The loop below stops in
  // front of the newline too, so the tokenizer or NextRawLine still sees the line change.
  if (Cursor >= TextEnd || *Cursor == '\n') return result;
  ++Cursor;  // the character that ended the token
  while (Cursor < TextEnd && *Cursor != '\n') {
    if (*Cursor != '\r') result += *Cursor;
    ++Cursor;
  }
  return result;
}

// Skips what is left of the current line and returns the next one without its line end. With the
// cursor on the first of two lines, the first call gives the second line; the next call finds no
// newline, sets AtEnd and returns false. Text still wanted from the current line must be fetched
// with RestOfLine first.
bool TActordefScriptEngine::NextRawLine(std::string& line) {
  line.clear();
  while (Cursor < TextEnd && *Cursor != '\n') ++Cursor;
  if (Cursor >= TextEnd) {
    AtEnd = true;
    return false;
  }
  ++Cursor;
  ++rawlines_;
  while (Cursor < TextEnd && *Cursor != '\n') {
    if (*Cursor != '\r') line += *Cursor;
    ++Cursor;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Vocabulary
// ---------------------------------------------------------------------------

namespace {

// These words end an actor when they stand where a property or state line is expected, and Run has
// a branch for each of them. A new declaration word needs both: without an entry here it would be
// read as part of the actor before it.
const char* const toplevelkeywords[] = {"ACTOR",    "ACTORALIAS", "DEH_PARSE", "DEH_PARSE_ALL", "COMPILED",
                                        "PRECOMPILED", "EXTERNAL", "SCRIPT",    "THINKER",       "GLOBAL"};
// StandardLabel returns the index in this list, which then serves as the label number for
// labelstates and labelmask, so the order has to follow the AL_ values.
const char* const standardlabels[NUMACTORLABELS] = {"SPAWN:", "SEE:",   "MELEE:", "MISSILE:", "PAIN:",    "DEATH:",
                                                    "XDEATH:", "RAISE:", "HEAL:",  "CRASH:",   "INTERACT:"};

constexpr int32_t NUMFLAGWORDS = 5;
// Indexed by flag word, in the numbering of Info_FlagNames. Cutting the prefix off gives the short
// name: in word 1, MF_EX_BOSS becomes BOSS.
const char* const flagprefixes[NUMFLAGWORDS] = {"MF_", "MF_EX_", "MF2_EX_", "MF3_EX_", "MF4_EX_"};
// The forms that set a flag, built on its short name S.
const char* const flagforms[NUMFLAGWORDS][6] = {
    {"", "+", "MF_", "+MF_", nullptr, nullptr},
    {"", "+", "MF_", "MF_EX_", "+MF_", "+MF_EX_"},
    {"", "+", "MF2_", "MF2_EX_", "+MF2_", "+MF2_EX_"},
    {"", "+", "MF3_", "MF3_EX_", "+MF3_", "+MF3_EX_"},
    {"", "+", "MF4_", "MF4_EX_", "+MF4_", "+MF4_EX_"},
};
// What a cleared flag's entries may be written as, besides the short name.
const char* const clearprefixes[] = {"MF_", "MF2_", "MF_EX_", "MF2_EX_", "MF3_EX_", "MF4_EX_"};

// The word is an index into the actor's flag texts. The short name is what gets appended there,
// whichever spelling the definition used.
struct flagname_t {
  int32_t word;
  std::string shortname;
};

// Every setting and clearing form of every flag, upper case; the first
// word in order and, within it, the first bit wins.
}  // namespace

// For MF_EX_BOSS the set map receives BOSS, +BOSS, MF_BOSS, MF_EX_BOSS, +MF_BOSS and +MF_EX_BOSS,
// and the clear map receives -BOSS. An existing key is left alone by try_emplace, so with equal
// spellings the earlier flag stays.
struct flagvocabulary_t {
  std::unordered_map<std::string, flagname_t> set;
  std::unordered_map<std::string, flagname_t> clear;

  flagvocabulary_t() {
    for (int32_t w = 0; w < NUMFLAGWORDS; ++w) {
      int32_t count = 0;
      const char* const* names = Info_FlagNames(w, count);
      const std::string prefix = flagprefixes[w];
      for (int32_t b = 0; b < count; ++b) {
        std::string s = names[b];
        // rfind from position 0 tests only the start of the name; a name without the prefix is
        // kept whole.
        if (s.rfind(prefix, 0) == 0) s.erase(0, prefix.size());
        for (const char* form : flagforms[w])
          if (form != nullptr) set.try_emplace(form + s, flagname_t{w, s});
        clear.try_emplace("-" + s, flagname_t{w, s});
      }
    }
  }
};

namespace {

// Words the flag matcher reads as other words.
const char* FlagAlias(const std::string& upper) {
  // Gives the spelling to look up instead. The minus is kept, so that a clearing word still
  // clears; null means that the token is used as written.
  if (upper == "CANPASS" || upper == "+CANPASS") return "PASSMOBJ";
  if (upper == "-CANPASS") return "-PASSMOBJ";
  if (upper == "DONTSPLASH" || upper == "+DONTSPLASH") return "NOHITFLOOR";
  if (upper == "-DONTSPLASH") return "-NOHITFLOOR";
  return nullptr;
}

// Nearest integer, halves to even, low 32 bits.
int32_t RoundToInt(long double value) {
  // Written as a negation so that NaN, for which both comparisons are false, also gives 0. The
  // bounds keep the value inside int64_t, outside which the cast would be undefined.
  if (!(value > -9.2e18L && value < 9.2e18L)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::nearbyintl(value))));
}

// Text of a file named by game data, or empty with a warning when the name
// is refused.
bool CheckDataFileName(const TActordefParser& p, const std::string& name) {
  if (SC_IsDataFileName(name)) return true;
  p.Warn(FormatText("SC_ActordefToDEH(): File name \"%s\" refused: only names inside the game data are read\r\n",
                    name));
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The parser
// ---------------------------------------------------------------------------

TActordefParser::TActordefParser(const std::string& text, const std::string& source, const sourcemap_t* map)
    : sc(text), source_(source), map_(map) {
  parsed.reserve(64);
}

void TActordefParser::WarnAt(int32_t line, const std::string& message) const {
  // With a map, a line of the preprocessed text is traced back to where it came from; without one,
  // the number counts lines of the parsed text itself. The parser keeps just the pointer, so the
  // map must live as long as the parser.
  const std::string where = map_ != nullptr ? map_->Where(line) : FormatText("%s, line %d", source_, line);
  std::string text = message;
  const std::string tail = " (" + where + ")";
  // The place goes in front of a closing line break, so that the message and its place stay on one
  // line; a message without a line break gets one.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.insert(text.size() - 2, tail);
  else
    text += tail + "\r\n";
  I_Warning(text);
}

std::string TActordefParser::Context() const {
  std::string context;
  // For an actor named Foo with editor number 9001 the result is ' while parsing mobj "Foo"
  // (zethednum=9001)', ready to follow a message. A part that is not known yet is left out.
  if (!actor.name.empty()) context = " while parsing mobj \"" + actor.name + "\"";
  if (actor.zethednum >= 0) context += FormatText(" (zethednum=%d)", actor.zethednum);
  return context;
}

bool TActordefParser::IsTopLevelKeyword() const {
  for (const char* k : toplevelkeywords)
    if (sc.MatchString(k)) return true;
  return false;
}

int32_t TActordefParser::StandardLabel() const {
  for (int32_t i = 0; i < NUMACTORLABELS; ++i)
    if (sc.MatchString(standardlabels[i])) return i;
  return -1;
}

void TActordefParser::Submit() {
  // Does nothing unless an actor is pending, so the exits of ParseActor and ParseStates and the
  // end of Run can call it without checking first.
  if (!pending) return;
  FinishProperties();
  SC_SubmitParsedData(*this);
}

void TActordefParser::Run() {
  // While have is true, the current token still waits to be handled. ParseThinker and ParseActor
  // read one token past their declaration and return whether there is one, so their branches skip
  // the GetString at the end of the loop; calling it there would lose that token.
  bool have = sc.GetString();
  while (have) {
    // An actor cut short by a top-level word leaves its braces open. The depths go back to zero so
    // that the following declaration is not measured against them.
    if (IsTopLevelKeyword() && sc.BraceDepth > 0) {
      Warn(FormatText("SC_ActordefToDEH(): Missing closing bracket \"}\" before \"%s\"\r\n", sc.TokenString()));
      sc.BraceDepth = 0;
      sc.ParenDepth = 0;
    }
    if (sc.MatchString("THINKER")) {
      have = ParseThinker();
      continue;
    }
    if (sc.MatchString("GLOBAL")) {
      if (!sc.GetString()) break;
      if (sc.MatchString("SCRIPT")) {
        ParseInlineScript(1);
      } else if (sc.MatchString("EXTERNAL")) {
        ParseExternalScript(1);
      } else {
        Warn(FormatText("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.TokenString()));
        // Hands the word back, so that the GetString at the end of the loop returns it again and a
        // declaration after a stray GLOBAL is still read.
        sc.UnGet();
      }
    } else if (sc.MatchString("SCRIPT")) {
      ParseInlineScript(0);
    } else if (sc.MatchString("COMPILED") || sc.MatchString("PRECOMPILED")) {
      ParseCompiledScript();
    } else if (sc.MatchString("EXTERNAL")) {
      ParseExternalScript(0);
    } else if (sc.MatchString("ACTORALIAS")) {
      ParseActorAlias();
    } else if (sc.MatchString("DEH_PARSE") || sc.MatchString("DEH_PARSE_ALL")) {
      ParseDehInclude(sc.MatchString("DEH_PARSE_ALL"));
    } else if (sc.MatchString("ACTOR")) {
      have = ParseActor();
      continue;
    }
    have = sc.GetString();
  }
  if (sc.BraceDepth > 0) Warn("SC_ActordefToDEH(): Missing closing bracket \"}\" at the end of the text\r\n");
  Submit();
}

// ---- Scripts, aliases and DeHackEd includes ----

void TActordefParser::ParseInlineScript(int32_t kind) {
  sc.MustGetString();
  if (sc.AtEnd) return;
  std::string name = sc.TokenString();
  if (!name.empty() && name.back() == ';') name.pop_back();
  std::string body;
  bool first = true;
  // The body may begin on the name's own line; when only blanks follow the name, it begins on the
  // next line. Lines are taken raw, so quotes and braces inside a script do not reach the
  // tokenizer and its depth counts.
  std::string line = sc.RestOfLine();
  bool have = true;
  if (TrimText(line).empty()) have = sc.NextRawLine(line);
  while (have) {
    // Only the first word of the line counts, in any case and cut at a blank, tab, point or
    // semicolon, so "EndScript;" ends the body as well. Without such a line the body runs to the
    // end of the text.
    std::string word = UpperCaseAscii(LeftOfCharSet(TrimText(line), "\t .;"));
    if (word == "ENDSCRIPT") break;
    if (!first) body += "\r\n";
    body += line;
    first = false;
    have = sc.NextRawLine(line);
  }
  if (name.empty() || body.empty()) return;
  SC_Scripts.PS_AddSourceScript(name, body, kind);
}

// Reads the word SCRIPT, a name and a file name. A wrong first word is handed back so that Run can
// treat it as the next declaration. The name may already be filled when the result is false, so
// callers use both texts only after true.
bool TActordefParser::ReadScriptFileHead(std::string& name, std::string& file) {
  if (!sc.GetString()) return false;
  if (!sc.MatchString("SCRIPT")) {
    Warn(FormatText("SC_ActordefToDEH(): Unknown token \"%s\" found, \"SCRIPT\" expected\r\n", sc.TokenString()));
    sc.UnGet();
    return false;
  }
  sc.MustGetString();
  name = sc.TokenString();
  sc.MustGetString();
  if (sc.AtEnd) return false;
  file = sc.TokenString();
  return CheckDataFileName(*this, file);
}

void TActordefParser::ParseExternalScript(int32_t kind) {
  std::string name, file;
  if (!ReadScriptFileHead(name, file)) return;
  // The file is read here and its text handed on as source, whereas ParseCompiledScript passes on
  // the file name.
  const std::string text = PAK_ReadNewestText(file);
  SC_Scripts.PS_AddSourceScript(name, text, kind);
}

void TActordefParser::ParseCompiledScript() {
  std::string name, file;
  if (!ReadScriptFileHead(name, file)) return;
  SC_Scripts.PS_AddCompiledScript(name, file);
}

void TActordefParser::ParseActorAlias() {
  // Names up to the line end; a quoted name may hold blanks, and "=" outside
  // quotes separates names as a blank does.
  const std::string rest = SC_RemoveLineComment(sc.RestOfLine());
  std::vector<std::string> names;
  std::string current;
  bool quoted = false, any = false;
  for (char c : rest) {
    if (c == '"') {
      quoted = !quoted;
      // Tells an empty quoted name, which counts as a name, from two separators in a row, which
      // add nothing.
      any = true;
      continue;
    }
    const bool separator = !quoted && (static_cast<unsigned char>(c) <= ' ' || c == '=' || c == ',' || c == '(' ||
                                       c == ')' || c == '{' || c == '}');
    if (separator) {
      if (any) names.push_back(current);
      current.clear();
      any = false;
      continue;
    }
    current += c;
    any = true;
  }
  if (any) names.push_back(current);
  if (names.size() < 2) {
    std::string shown;
    for (size_t i = 0; i < names.size(); ++i) shown += (i > 0 ? " \"" : "\"") + names[i] + "\"";
    Warn(FormatText("DoParseActorAlias(): Invalid alias declaration \"%s\"\r\n", shown));
    return;
  }
  // Neighbours are linked in pairs: A = B = C gives A with B, then B with C. A refused pair is
  // reported and the remaining pairs are still tried.
  for (size_t i = 0; i + 1 < names.size(); ++i)
    if (!Info_AddMobjNameAlias(names[i], names[i + 1]))
      Warn(FormatText("DoParseActorAlias(): Can not match aliases \"%s\" and \"%s\"\r\n", names[i], names[i + 1]));
}

void TActordefParser::ParseDehInclude(bool all) {
  std::unique_ptr<TDStringList> files = sc.GetTokensEOL();
  for (int32_t i = 0; i < files->Count(); ++i) {
    const std::string& file = files->Get(i);
    if (!CheckDataFileName(*this, file)) continue;
    // Applied at once and in the order named, so before the declarations that follow in this text.
    DEH_ParseText(all ? PAK_ReadAllTexts(file) : PAK_ReadNewestText(file));
  }
}

// ---- Thinkers ----

bool TActordefParser::ParseThinker() {
  thinkerdeclaration_t decl;
  sc.MustGetString();
  if (sc.AtEnd) return false;
  decl.name = sc.TokenString().substr(0, 255);
  // A number on the name's line is the id; options may follow on that line.
  bool have = sc.GetString();
  if (have && !sc.NewLine && IsIntegerText(sc.TokenString())) {
    decl.id = TextToInt(sc.TokenString());
    have = sc.GetString();
  }
  // Each option is taken once. A repeated option word ends the declaration and goes back to Run,
  // where a second SCRIPT would start an inline script.
  bool script = false, repeat = false, interval = false;
  while (have) {
    if (!script && sc.MatchString("SCRIPT")) {
      sc.MustGetString();
      decl.script = sc.TokenString().substr(0, 255);
      script = true;
    } else if (!repeat && sc.MatchString("REPEAT")) {
      sc.MustGetString();
      // FOREVER is stored as 0. The unit after the number may be left out: "REPEAT 1 TIME" and
      // "REPEAT 5 TIMES" consume it, while another word is handed back and read as the next option
      // or declaration.
      decl.repeat = sc.MatchString("FOREVER") ? 0 : TextToInt(sc.TokenString());
      if (sc.GetString() && !(decl.repeat == 1 ? sc.MatchString("TIME") : sc.MatchString("TIMES"))) sc.UnGet();
      repeat = true;
    } else if (!interval && sc.MatchString("INTERVAL")) {
      sc.MustGetInteger();
      decl.interval = sc.Number;
      interval = true;
    } else {
      break;
    }
    have = sc.GetString();
  }
  if (decl.script.empty())
    Warn(FormatText("SC_ActordefToDEH(): \"THINKER\" %s does not have script\r\n", decl.name));
  else
    SC_SubmitThinker(decl);
  return have;
}

// ---- Actors ----

void TActordefParser::CopyParent(int32_t type, bool replaces) {
  // Fills the actor from an existing row, so that later properties override single values. Numbers
  // change to the units of the definition text: a radius of 1310720 becomes 20, losing any
  // fraction, and a vspeed of 98304 becomes 1.5. Sounds, drop item, missile type and render style
  // become number texts, because those fields can also hold names.
  const mobjinfo_t& info = mobjinfo[type];
  actor.spawnhealth = info.spawnhealth;
  actor.reactiontime = info.reactiontime;
  actor.painchance = info.painchance;
  actor.speed = info.speed;
  actor.radius = info.radius / 65536;
  actor.height = info.height / 65536;
  actor.mass = info.mass;
  actor.damage = info.damage;
  actor.explosiondamage = info.explosiondamage;
  actor.explosionradius = info.explosionradius;
  actor.meleedamage = info.meleedamage;
  // Not divided like the sizes above, because the ALPHA property stores its value times 65536 in
  // this field too.
  actor.alpha = info.alpha;
  actor.missileheight = info.missileheight;
  actor.vspeed = static_cast<float>(info.vspeed / 65536.0L);
  actor.pushfactor = static_cast<float>(info.pushfactor / 65536.0L);
  actor.scale = static_cast<float>(info.scale / 65536.0L);
  actor.gravity = static_cast<float>(info.gravity / 65536.0L);
  actor.seesound = IntToText(info.seesound);
  actor.attacksound = IntToText(info.attacksound);
  actor.painsound = IntToText(info.painsound);
  actor.deathsound = IntToText(info.deathsound);
  actor.activesound = IntToText(info.activesound);
  actor.customsound1 = IntToText(info.customsound1);
  actor.customsound2 = IntToText(info.customsound2);
  actor.customsound3 = IntToText(info.customsound3);
  actor.meleesound = IntToText(info.meleesound);
  actor.dropitem = IntToText(info.dropitem);
  actor.missiletype = IntToText(info.missiletype);
  actor.renderstyle = IntToText(info.renderstyle);
  const int32_t words[NUMFLAGWORDS] = {info.flags, info.flags_ex, info.flags2_ex, info.flags3_ex, info.flags4_ex};
  for (int32_t w = 0; w < NUMFLAGWORDS; ++w) {
    int32_t count = 0;
    const char* const* names = Info_FlagNames(w, count);
    std::string& text = actor.flags[w];
    // Writes the word as names in bit order, each followed by a blank, which is the form ParseFlag
    // appends to and removes from. Flags of 6 give "MF_SOLID MF_SHOOTABLE ". Set bits without a
    // name are left out.
    text.clear();
    for (int32_t b = 0; b < count; ++b)
      if ((static_cast<uint32_t>(words[w]) >> b) & 1) text += std::string(names[b]) + " ";
  }
  mobjinfo_t& row = mobjinfo[type];
  for (int32_t l = 0; l < NUMACTORLABELS; ++l) {
    const int32_t s = SC_LabelStateField(row, l);
    // The base marks a row of the global state table, while the actor's own states are numbered
    // from 0 by their place in parsed. The mask bit is set only for a state above 0, so ParseGoto
    // does not match a label that the parent leaves empty.
    actor.labelstates[l] = s + ORIGINALSTATEBASE;
    if (s > 0) actor.labelmask |= 1 << l;
  }
  // Inheriting alone leaves the parent's editor number behind; replacing takes it over and records
  // which row is meant.
  if (replaces) {
    actor.zethednum = info.zethednum;
    actor.replacedtype = type;
  }
}

// Returns true with a top-level word as the current token and false at the end of the text, the
// value Run stores in have. The previous actor is submitted first, since its data is cleared right
// after. Every exit submits the new actor, ParseStates doing so for the path through it, so a
// definition cut off by the end of the text is still handed on.
bool TActordefParser::ParseActor() {
  Submit();
  actor = rtl_mobjinfo_t();
  parsed.clear();
  pending = true;
  missile = false;

  if (!sc.GetString()) {
    Submit();
    return false;
  }
  std::string name = sc.TokenString();
  std::string parent;
  bool inherits = false, replaces = false;
  // A colon directly after the name means inheritance, as in "Foo: Bar". The other branch takes a
  // separate colon or one of the words inherits, inheritsfrom and replaces.
  const size_t colon = name.find(':');
  if (colon != std::string::npos && colon + 1 == name.size()) {
    name.pop_back();
    actor.name = name;
    if (!sc.GetString()) {
      Submit();
      return false;
    }
    parent = sc.TokenString();
    inherits = true;
  } else {
    actor.name = name;
    if (!sc.GetString()) {
      Submit();
      return false;
    }
    if (sc.MatchString(":") || sc.MatchString("inherits") || sc.MatchString("inheritsfrom")) inherits = true;
    if (sc.MatchString("replaces")) replaces = true;
    if (inherits || replaces) {
      if (!sc.GetString()) {
        Submit();
        return false;
      }
      parent = sc.TokenString();
    }
  }
  if (!parent.empty()) {
    // Set for replaces as well. It keeps the written name even when no thing type matches, in
    // which case nothing is copied.
    actor.inheritsfrom = parent;
    // The parent is copied also when nothing follows the header.
    const int32_t type = Info_GetMobjNumForName(parent);
    if (type >= 0) CopyParent(type, replaces);
    if (!sc.GetString()) {
      FinishProperties();
      Submit();
      return false;
    }
  }
  // The editor number counts only on the header line. An inheriting actor whose header ends
  // without one gets -1 and cannot be placed in a map, unless a later replaces property supplies a
  // number. Any other token stays current for the property loop.
  if (!sc.NewLine && IsIntegerText(sc.TokenString())) {
    actor.zethednum = TextToInt(sc.TokenString());
    if (!sc.GetString()) {
      Submit();
      return false;
    }
  } else if (sc.NewLine && inherits) {
    actor.zethednum = -1;
  }

  // Properties, until "states", a top-level keyword or the end.
  for (;;) {
    // The token that ended the header has not been handled yet, so each round looks at the current
    // token first and fetches the next one at its end.
    if (IsTopLevelKeyword()) {
      FinishProperties();
      Submit();
      return true;
    }
    if (sc.MatchString("states")) break;
    bool atend = false;
    if (!ParseProperty(atend))
      Warn(FormatText("SC_ActordefToDEH(): Unknown token \"%s\" found%s\r\n", sc.TokenString(), Context()));
    if (atend || !sc.GetString()) {
      FinishProperties();
      Submit();
      return false;
    }
  }
  FinishProperties();
  return ParseStates();
}

void TActordefParser::FinishProperties() {
  for (std::string& f : actor.flags) {
    f = TrimText(f);
    // An empty word becomes "0", so that the text is never blank. A second pass changes nothing,
    // which matters because Submit runs this again after ParseActor.
    if (f.empty()) f = "0";
  }
}

bool TActordefParser::ParseFlag() {
  // Built when the first word reaches this point and kept for the ones after it.
  if (!flagvocabulary_) flagvocabulary_ = std::make_shared<const flagvocabulary_t>();
  const flagvocabulary_t* vocabulary = flagvocabulary_.get();
  std::string token = UpperCaseAscii(sc.TokenString());
  if (const char* alias = FlagAlias(token)) token = alias;
  auto set = vocabulary->set.find(token);
  if (set != vocabulary->set.end()) {
    // The closing blank separates this entry from the next one. Each text that adds flags ends
    // with a blank for the same reason.
    actor.flags[set->second.word] += set->second.shortname + " ";
    return true;
  }
  if (token.empty() || token[0] != '-') return false;
  auto clear = vocabulary->clear.find(token);
  if (clear == vocabulary->clear.end()) return false;
  const std::string& s = clear->second.shortname;
  // One flag can stand here in several spellings, since CopyParent and the monster property write
  // full names and the line above a short one; each spelling is removed. After "monster", the word
  // -SOLID leaves "MF_SHOOTABLE MF_COUNTKILL ".
  std::unique_ptr<TDStringList> entries = SplitByChars(actor.flags[clear->second.word], " ");
  std::string kept;
  for (int32_t i = 0; i < entries->Count(); ++i) {
    const std::string e = UpperCaseAscii(entries->Get(i));
    bool remove = e == s;
    for (const char* prefix : clearprefixes) remove = remove || e == prefix + s;
    if (!remove) kept += entries->Get(i) + " ";
  }
  actor.flags[clear->second.word] = kept;
  return true;
}

// Handles the current token and reads the value it takes, if it takes one. False means that the
// word is unknown, which ParseActor reports. When the text ends where a value is expected, atend
// is set and the result is still true, so that no unknown word is reported.
bool TActordefParser::ParseProperty(bool& atend) {
  auto is = [&](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (sc.MatchString(w)) return true;
    return false;
  };
  auto integer = [&](int32_t& field) {
    if (!sc.GetInteger() && sc.AtEnd) atend = true;
    field = sc.Number;
  };
  auto real = [&](float& field) {
    if (!sc.GetFloat() && sc.AtEnd) atend = true;
    field = sc.Float;
  };
  auto token = [&](std::string& field) {
    if (!sc.GetString()) {
      atend = true;
      return;
    }
    field = sc.TokenString();
  };
  // Values above 64 are raw 16.16 fixed point.
  auto fixedorfloat = [&](float& field, bool absolute) {
    real(field);
    // A scale of 1.5 stays as it is, while 98304 becomes 1.5. With absolute set the sign is
    // ignored in the test, so a pushfactor of -65536 becomes -1.
    if ((absolute ? std::fabs(field) : field) > 64) field = static_cast<float>(field / 65536.0L);
  };

  if (is({"health"})) {
    integer(actor.spawnhealth);
  } else if (is({"inherits", "inheritsfrom"})) {
    token(actor.inheritsfrom);
  } else if (is({"replaces"})) {
    std::string name;
    token(name);
    if (atend) return true;
    const int32_t type = Info_GetMobjNumForName(name);
    if (type < 0) {
      Warn(FormatText("SC_ActordefToDEH(): Replaces keyword point to an unknown mobj %s\r\n", name));
    } else if (actor.zethednum <= 0) {
      actor.zethednum = mobjinfo[type].zethednum;
      actor.replacedtype = type;
    } else if (actor.zethednum == mobjinfo[type].zethednum) {
      actor.replacedtype = type;
    } else {
      Warn(FormatText("SC_ActordefToDEH(): Replaces keyword found but points to a new zethednum %d, old zethednum=%d",
                      mobjinfo[type].zethednum, actor.zethednum));
    }
  } else if (is({"monster", "+monster"})) {
    // Added to the text so far, so flags copied from a parent or named earlier stay, and a later
    // -SOLID can still take one out.
    actor.flags[0] += "MF_SOLID MF_SHOOTABLE MF_COUNTKILL ";
  } else if (is({"projectile", "+projectile"})) {
    actor.flags[0] += "MF_NOGRAVITY MF_DROPOFF  MF_MISSILE ";
  } else if (is({"RENDERSTYLE"})) {
    std::string style;
    token(style);
    // Going through the style number stores one spelling per style: "additive" becomes "ADD", and
    // a text that names no style becomes "NORMAL".
    if (!atend) actor.renderstyle = renderstylenames[R_GetRenderStyleForName(style)];
  } else if (is({"ALPHA"})) {
    float alpha = 0;
    real(alpha);
    // Stored as 16.16 fixed point: 0.5 becomes 32768 and 1 becomes 65536.
    actor.alpha = RoundToInt(static_cast<long double>(alpha) * 65536);
  } else if (ParseFlag()) {
  } else if (is({"DEFAULTMISSILE", "+DEFAULTMISSILE"})) {
    actor.flags[0] += "NOGRAVITY MISSILE NOBLOCKMAP DROPOFF ";
  } else if (is({"DEFAULTTRANSPARENT", "+DEFAULTTRANSPARENT"})) {
    actor.renderstyle = "TRANSLUCENT";
    // About 0.67 in the same 16.16 form. An ALPHA property further down replaces it.
    actor.alpha = 43909;
  } else if (is({"DEFAULTADDITIVE", "+DEFAULTADDITIVE"})) {
    actor.renderstyle = "ADD";
    actor.alpha = 43909;
  } else if (is({"FULLVOLSOUND", "FULLVOLSOUNDS", "+FULLVOLSOUND", "+FULLVOLSOUNDS"})) {
    actor.flags[2] += "FULLVOLACTIVE FULLVOLDEATH FULLVOLSEE FULLVOLPAIN FULLVOLATTACK ";
  } else if (is({"radius", "width"})) {
    integer(actor.radius);
  } else if (is({"height"})) {
    integer(actor.height);
  } else if (is({"vspeed"})) {
    real(actor.vspeed);
  } else if (is({"pushfactor"})) {
    fixedorfloat(actor.pushfactor, true);
  } else if (is({"scale"})) {
    fixedorfloat(actor.scale, false);
  } else if (is({"gravity"})) {
    fixedorfloat(actor.gravity, false);
  } else if (is({"speed"})) {
    integer(actor.speed);
  } else if (is({"damage"})) {
    integer(actor.damage);
  } else if (is({"painchance"})) {
    integer(actor.painchance);
  } else if (is({"mass"})) {
    integer(actor.mass);
  } else if (is({"reactiontime"})) {
    integer(actor.reactiontime);
  } else if (is({"dropitem"})) {
    token(actor.dropitem);
  } else if (is({"missiletype"})) {
    token(actor.missiletype);
  } else if (is({"explosiondamage"})) {
    integer(actor.explosiondamage);
  } else if (is({"explosionradius"})) {
    integer(actor.explosionradius);
  } else if (is({"meleedamage"})) {
    integer(actor.meleedamage);
  } else if (is({"seesound"})) {
    token(actor.seesound);
  } else if (is({"attacksound"})) {
    token(actor.attacksound);
  } else if (is({"painsound"})) {
    token(actor.painsound);
  } else if (is({"deathsound"})) {
    token(actor.deathsound);
  } else if (is({"activesound"})) {
    token(actor.activesound);
  } else if (is({"customsound1"})) {
    token(actor.customsound1);
  } else if (is({"customsound2"})) {
    token(actor.customsound2);
  } else if (is({"customsound3"})) {
    token(actor.customsound3);
  } else if (is({"meleesound"})) {
    token(actor.meleesound);
  } else if (is({"missileheight"})) {
    integer(actor.missileheight);
  } else {
    return false;
  }
  return true;
}

// ---- States ----

bool TActordefParser::ParseStates() {
  // The block's own braces make the depth of its state lines.
  const int32_t statesdepth = sc.BraceDepth;
  // Limits the message to one for a run of unlabelled lines; the next label allows it again.
  bool warned = false;
  for (;;) {
    if (!sc.GetString()) {
      Submit();
      return false;
    }
    if (IsTopLevelKeyword()) {
      Submit();
      return true;
    }
    const int32_t label = StandardLabel();
    if (label >= 0) {
      actor.labelmask |= 1 << label;
      // The index of the state that will be appended next. Two labels in a row therefore share one
      // state, and a label inherited from the parent is redirected to the actor's own states.
      actor.labelstates[label] = static_cast<int32_t>(parsed.size());
      warned = false;
      ParseSequence(label, statesdepth);
      continue;
    }
    // State lines without a label belong to no sequence.
    if (sc.BraceDepth > statesdepth && !warned) {
      Warn(FormatText("SC_ActordefToDEH(): State \"%s\" found without a label, skipped up to the next label%s\r\n",
                      sc.TokenString(), Context()));
      warned = true;
    }
  }
}

// Appends states and sets the next state of the last one from the flow words. A token that belongs
// to something else, such as a new label or a top-level word, is handed back for ParseStates to
// read.
void TActordefParser::ParseSequence(int32_t label, int32_t statesdepth) {
  for (;;) {
    if (!sc.GetString()) return;
    // Fetched again in each round, because ParseStateLine appends to parsed and may move its
    // elements, which would leave an older pointer dangling.
    rtl_state_t* last = parsed.empty() ? nullptr : &parsed.back();
    // The flow word that comes last decides.
    if (last != nullptr && (sc.MatchString("loop") || sc.MatchString("stop") || sc.MatchString("wait")))
      last->jumpset = false;
    if (sc.MatchString("loop")) {
      // With the label starting at state 4 and states 4 to 7 read, state 7 gets 4 as its next
      // state.
      if (last != nullptr) last->next = actor.labelstates[label];
      const int32_t depth = sc.BraceDepth;
      if (!sc.GetString()) return;
      // State lines may go on after loop under the same label. A change of brace depth or a word
      // with a colon ends the sequence instead.
      const bool goeson = sc.BraceDepth == depth && sc.TokenString().find(':') == std::string::npos;
      sc.UnGet();
      if (!goeson) return;
      continue;
    }
    if (sc.MatchString("stop")) {
      if (last != nullptr) last->next = -1;
      return;
    }
    if (sc.MatchString("wait")) {
      // The state's own index, so the last state is followed by itself.
      if (last != nullptr) last->next = static_cast<int32_t>(parsed.size()) - 1;
      return;
    }
    if (IsTopLevelKeyword()) {
      // The last state still points one place past the list, so it is ended here, unless a goto
      // has already chosen its next state.
      if (last != nullptr && !last->jumpset) last->next = -1;
      sc.UnGet();
      return;
    }
    if (sc.MatchString("goto")) {
      ParseGoto();
      if (!sc.GetString()) return;
      const bool islabel = StandardLabel() >= 0;
      sc.UnGet();
      // Without a label after the goto, further lines are read as part of this sequence.
      if (islabel) return;
      continue;
    }
    if (StandardLabel() >= 0) {
      sc.UnGet();
      return;
    }
    if (sc.BraceDepth > statesdepth) {
      ParseStateLine();
      continue;
    }
    // The block is closed.
    if (last != nullptr && !last->jumpset) last->next = static_cast<int32_t>(parsed.size()) - 1;
    sc.UnGet();
    return;
  }
}

void TActordefParser::ParseGoto() {
  // Taken before the rest of the line is read, so that it names the line of the goto itself.
  const int32_t line = sc.CurrentLine();
  std::string target = UpperCaseAscii(sc.GetStringEOL());
  const size_t comment = target.find("//");
  if (comment != std::string::npos) target.resize(comment);
  if (parsed.empty()) return;
  rtl_state_t& last = parsed.back();
  last.gotoline = line;
  last.gototext = target;
  const std::string compact = RemoveBlanks(target);
  for (int32_t l = 0; l < NUMACTORLABELS; ++l) {
    // Only labels known so far can match, those of the parent included. A label further down in
    // this actor has no mask bit yet unless the parent had that label.
    if ((actor.labelmask & (1 << l)) == 0) continue;
    const std::string word = actorlabelnames[l];
    if (compact.compare(0, word.size(), word) != 0) continue;
    const std::string rest = compact.substr(word.size());
    // Keeps a longer word from matching its beginning: "SEEK" leaves "K" after SEE and is passed
    // over, while "SEE+2" goes on.
    if (!rest.empty() && rest[0] != '+' && rest[0] != '-') continue;
    int32_t offset = 0;
    if (rest.size() > 1) offset = TextToInt(rest.substr(1));
    if (!rest.empty() && rest[0] == '-') offset = -offset;
    last.gotobase = actor.labelstates[l];
    // With See starting at state 4, "goto See + 2" gives 6. The start alone is kept in gotobase,
    // so that base and offset can be told apart.
    last.next = actor.labelstates[l] + offset;
    last.jumpset = true;
    return;
  }
  // No label matched, so the goto is marked and its text and line stay with the state.
  last.namedgoto = true;
}

void TActordefParser::ParseStateLine() {
  // Remembered now, because a label's state may stand on a later line and the messages should name
  // where this entry began.
  const int32_t line = sc.CurrentLine();
  std::string label, statename;
  std::string token = sc.TokenString();
  if (!token.empty() && token.back() == ':') {
    label = token.substr(0, token.size() - 1);
    // Label "Wait2" of actor "Foo" gives S_FOO_WAIT2.
    statename = "S_" + UpperCaseAscii(actor.name + "_" + label);
    if (!sc.GetString()) return;
    token = sc.TokenString();
    // A label names the state line that follows it.
    if (IsTopLevelKeyword() || StandardLabel() >= 0 || sc.MatchString("loop") || sc.MatchString("stop") ||
        sc.MatchString("wait") || sc.MatchString("goto")) {
      WarnAt(line, FormatText("SC_ActordefToDEH(): Label \"%s\" is not followed by a state%s\r\n", label, Context()));
      // The flow word or label goes back, so that ParseSequence still acts on it for the state
      // before.
      sc.UnGet();
      return;
    }
  }
  const std::string sprite = token;
  std::string shown = sprite;
  // The sprite, its frames and the duration stand on one line.
  auto next = [&]() {
    const bool got = sc.GetString();
    if (got && !sc.NewLine) {
      shown += " " + sc.TokenString();
      return true;
    }
    // The token belongs to the next line; handed back, it starts an entry of its own instead of
    // filling the gap in this one.
    if (got) sc.UnGet();
    WarnAt(line, FormatText("SC_ActordefToDEH(): Incomplete state \"%s\" found%s\r\n", shown, Context()));
    return false;
  };
  if (!next()) return;
  const std::string frames = sc.TokenString();
  if (!next()) return;
  int32_t tics = 0, tics2 = 0, flags = 0;
  if (sc.MatchString("RANDOMSELECT") || sc.MatchString("RANDOMRANGE")) {
    flags = sc.MatchString("RANDOMSELECT") ? MF_EX_STATE_RANDOM_SELECT : MF_EX_STATE_RANDOM_RANGE;
    if (!next()) return;
    // "RANDOMRANGE 5 10" gives tics 5 and tics2 10. A plain duration is stored in both fields.
    tics = TextToInt(sc.TokenString());
    if (!next()) return;
    tics2 = TextToInt(sc.TokenString());
  } else {
    tics = tics2 = TextToInt(sc.TokenString());
  }
  // A sprite the DeHackEd reader cannot take would stop the program there.
  const int32_t spritenum = TextToIntDef(sprite, -1);
  // A sprite number must lie inside the table and be written in its plain form: "5" can pass,
  // while "05" is neither that form nor four characters long.
  const bool numbered = spritenum >= 0 && spritenum < numspritenames && IntToText(spritenum) == sprite;
  const bool spriteok = numbered || sprite.size() == 4;

  std::string action;
  if (sc.GetString()) {
    if (sc.NewLine) {
      sc.UnGet();
    } else if (sc.MatchString("BRIGHT")) {
      action = "BRIGHT " + SC_RemoveLineComment(sc.RestOfLine());
    } else {
      const std::string name = sc.TokenString();
      std::string params = TrimText(SC_RemoveLineComment(sc.RestOfLine()));
      // RestOfLine drops the character that ended the name. In "A_Jump(128, 2)" that is the
      // opening bracket, leaving "128, 2)", so the bracket is put back. Text that does not start
      // with a bracket is set off by a blank.
      if (!params.empty() && params.back() == ')') params.insert(0, "(");
      if (params.empty() || params[0] != '(') params.insert(0, " ");
      action = name + params;
    }
  }
  action = TrimText(action);
  bool bright = false;
  const size_t firstblank = action.find(' ');
  const size_t lastblank = action.rfind(' ');
  // BRIGHT may stand before or after the action: "BRIGHT A_Look" and "A_Look BRIGHT" both give
  // A_Look with bright set. BRIGHT alone leaves an empty action, which becomes A_Null below.
  if (UpperCaseAscii(action.substr(0, firstblank)) == "BRIGHT") {
    bright = true;
    action = firstblank == std::string::npos ? std::string() : TrimText(action.substr(firstblank + 1));
  } else if (lastblank != std::string::npos && UpperCaseAscii(action.substr(lastblank + 1)) == "BRIGHT") {
    bright = true;
    // Removes the blank and the six letters of BRIGHT.
    action.resize(action.size() - 7);
  }
  if (action.empty()) action = "A_Null";

  // Tested only after the action has been read. Returning earlier would leave the action on the
  // line, to be taken for the next state.
  if (!spriteok) {
    WarnAt(line, FormatText("SC_ActordefToDEH(): Sprite name \"%s\" must have 4 characters%s\r\n", sprite, Context()));
    return;
  }
  bool first = true;
  // One state is made for each letter, with the same duration and action: "ABCD AB 10 A_Look" adds
  // two states with frames 0 and 1. Letters past the state limit are reported and dropped.
  for (char letter : frames) {
    if (static_cast<int32_t>(parsed.size()) >= ACTORDEF_MAXSTATES) {
      WarnAt(line, FormatText("SC_ActordefToDEH(): Object has more than %d states\r\n", ACTORDEF_MAXSTATES));
      continue;
    }
    rtl_state_t s;
    s.sprite = sprite;
    s.frame = static_cast<unsigned char>(letter) - 'A';
    s.tics = tics;
    s.tics2 = tics2;
    s.flags = flags;
    s.action = action;
    s.bright = bright;
    // Points to the state that will follow, so a sequence without a flow word runs on into the
    // next label. ParseSequence and ParseGoto change it for the last state where needed.
    s.next = static_cast<int32_t>(parsed.size()) + 1;
    if (first) {
      // A label marks one state, so it goes to the first frame and the other frames stay unnamed.
      s.label = label;
      s.statename = statename;
    }
    first = false;
    parsed.push_back(std::move(s));
  }
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

namespace {
bool sccommandsregistered = false;
}  // namespace

void SC_Init() {
  SC_InitSoundAliases();
  SC_InitActorEvaluator();
  // The console keeps its commands for the run; a later start-up adds none.
  if (!sccommandsregistered) {
    sccommandsregistered = true;
    C_AddCmd("DEH_PrintActordef, PrintActordef", DEH_CmdPrintActordef);
    C_AddCmd("DEH_SaveActordef, SaveActordef", DEH_CmdSaveActordef, CMD_WRITESFILES);
  }
}

void SC_ShutDown() {
  SC_ShutDownSoundAliases();
  SC_ShutDownStateNames();
  SC_ShutDownActorEvaluator();
}

namespace {

void ParseMapped(const std::string& text, const std::string& source, const sourcemap_t* map) {
  // The parser exists only during this call and takes the map by pointer, so a map on the caller's
  // stack lives long enough.
  if (devparm) SC_ListDefinitionText("SC_ParseActordefLump(): Parsing ACTORDEF lump:\r\n", text);
  TActordefParser parser(text, source, map);
  parser.Run();
}

}  // namespace

// Takes the text as it is, without preprocessing, so line numbers need no map.
void SC_ActordefToDEH(const std::string& text, const std::string& source) { ParseMapped(text, source, nullptr); }

void SC_ParseActordefLump(const std::string& text, const std::string& source) {
  sourcemap_t map;
  // Preprocessing can shift lines. The map filled here lets warnings name the place in the text as
  // it was written.
  const std::string preprocessed = SC_PreprocessMapped(text, devparm, source, &map);
  ParseMapped(preprocessed, source, &map);
}

void SC_ParseActordefLumps() {
  // State definitions come first, then the lumps in ascending number, then the pak entries. The
  // order matters, because an actor can copy a parent only if that type exists when its header is
  // read.
  SC_ParseStateDefs();
  I_StartupDisableOutput();
  std::vector<int32_t> lumps;
  for (int32_t i = 0; i < numlumps; ++i)
    if (char8tostring(W_GetNameForNum(i)) == "ACTORDEF") lumps.push_back(i);
  I_StartupProgress2Begin(static_cast<int32_t>(lumps.size()));
  for (size_t k = 0; k < lumps.size(); ++k) {
    I_StartupProgress2(static_cast<int32_t>(k));
    SC_ParseActordefLump(W_TextLumpNum(lumps[k]), FormatText("ACTORDEF lump %d", lumps[k]));
  }
  I_StartupProgress2End();
  for (const char* name : {"ACTORDEF", "ACTORDEF.txt"}) {
    std::unique_ptr<TDNumberList> entries = PAK_FindEntries(name);
    for (int32_t i = 0; i < entries->Count; ++i) {
      const int32_t e = entries->Get(i);
      std::unique_ptr<TPakStream> stream = TPakStream::CreateEntry(e);
      // An entry that cannot be opened is passed over and the rest are still read.
      if (!stream->Opened()) continue;
      TDStringList lines;
      lines.LoadFromStream(*stream);
      SC_ParseActordefLump(lines.GetTextStr(), pakmanager->Entry(e).fullname);
    }
  }
  // Matches the disable call above; leaving before this point would keep the start-up output
  // switched off.
  I_StartupEnableOutput();
}

}  // namespace quarn
