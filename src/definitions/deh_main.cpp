/*
 * Reads DeHackEd-style patch text and writes the values straight into the global thing and state
 * tables. DEH_Init builds the name lists that turn field, flag and action names into numbers, and
 * DEH_Parse calls it before it runs a parser over the lines. The parser's main loop hands each
 * header line to a block method, which takes "field = value" lines until one does not fit and
 * passes that line back through reuse_. Names here are in capitals because ReadLine raises each
 * accepted line to upper case. Numbers of new states count from statecountatstart_, and pointer
 * patches copy actions from snapshot_; the two are set together.
 */
#include "definitions/deh_main.h"

#include <cmath>

#include "base/sc_engine.h"
#include "definitions/deh_main_local.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "definitions/sc_states.h"
#include "definitions/sc_services.h"

namespace quarn {

// A row's index is the number a patch may give in CODEP FRAME. DEH_Init stores that same index as
// the row's action, so the two agree after start-up.
deh_action_t dehactions[NUMDEHACTIONS];
dehstringtable_t dehstrings;
// While this is nullptr, ParseThing reads sound fields as plain numbers instead of asking for a
// sound by name.
const dehsoundtables_t* DEH_SoundTables = nullptr;
const dehplaytables_t* DEH_PlayTables = nullptr;
// The parser uses this pointer without a check, so DEH_Init must have run before any block is
// read.
dehvocabulary_t* dehvocabulary = nullptr;

void DEH_RegisterCommands();  // deh_main_files.cpp

namespace {

// The console commands outlive a shut-down of the vocabulary: they are
// registered once.
bool dehcommandsregistered = false;

// The order must match the DEH_TF_ constants: ParseThing switches on the position at which a name
// is found. A name inserted in the middle without its constant would shift every later field onto
// the wrong member.
const char* const kThingFieldNames[DEH_NUMTHINGFIELDS] = {
    "ID #", "INITIAL FRAME", "HIT POINTS", "FIRST MOVING FRAME", "ALERT SOUND", "REACTION TIME",
    "ATTACK SOUND", "INJURY FRAME", "PAIN CHANCE", "PAIN SOUND", "CLOSE ATTACK FRAME", "FAR ATTACK FRAME",
    "DEATH FRAME", "EXPLODING FRAME", "DEATH SOUND", "SPEED", "WIDTH", "HEIGHT", "MASS", "MISSILE DAMAGE",
    "ACTION SOUND", "BITS", "BITS2", "RESPAWN FRAME", "FLAGS_EX", "CUSTOM SOUND 1", "CUSTOM SOUND 2",
    "CUSTOM SOUND 3", "EXPLOSION DAMAGE", "EXPLOSION RADIUS", "MELEE DAMAGE", "INHERITSFROM", "NAME",
    "MELEE SOUND", "RENDERSTYLE", "ALPHA", "DROPITEM", "MISSILETYPE", "HEAL FRAME", "FLAGS2_EX", "CRASH FRAME",
    "INTERACT FRAME", "MISSILEHEIGHT", "VSPEED", "PUSHFACTOR", "SCALE", "GRAVITY", "FLAGS3_EX", "FLAGS4_EX",
    "ACTIVE SOUND", "RADIUS"};

// Same rule as for the thing fields: positions are the DEH_SF_ values that ParseFrame switches on.
const char* const kStateFieldNames[DEH_NUMSTATEFIELDS] = {
    "SPRITE NUMBER", "SPRITE SUBNUMBER", "DURATION", "NEXT FRAME", "CODEP FRAME",
    "UNKNOWN 1", "UNKNOWN 2", "FLAGS_EX", "OWNER", "DURATION 2"};

const char* const kSoundFieldNames[] = {"ZERO/ONE", "VALUE", "NAME"};
const char* const kAmmoFieldNames[DEHNUMAMMOFIELDS] = {"MAX AMMO", "PER AMMO"};
const char* const kWeaponFieldNames[DEHNUMWEAPONFIELDS] = {"AMMO TYPE", "DESELECT FRAME", "SELECT FRAME",
                                                           "BOBBING FRAME", "SHOOTING FRAME", "FIRING FRAME"};
const char* const kMiscFieldNames[DEHNUMMISCFIELDS] = {
    "MAX HEALTH", "SOULSPHERE HEALTH", "MEGASPHERE HEALTH", "MEDIKIT HEALTH", "STIMPACK HEALTH",
    "HEALTHBONUS HEALTH", "MAX ARMOR", "GREEN ARMOR CLASS", "BLUE ARMOR CLASS", "INITIAL BULLETS",
    "BFG CELLS/SHOT"};

// The count comes from the array's own type, so a list cannot get out of step with its table. The
// overload below serves tables that are only known as a pointer and a count.
template <size_t N>
void FillList(TDTextList& list, const char* const (&names)[N]) {
  for (const char* name : names) list.Add(name);
}

void FillList(TDTextList& list, const char* const* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) list.Add(names[i]);
}

// The section keywords, in the order they are compared.
const char* const kKeywords[] = {"THING", "NEWTHING", "FRAME", "STATE", "TEXT", "POINTER", "SOUND",
                                 "AMMO", "WEAPON", "SPRITE", "CHEAT", "MISC", "[STRINGS]", "STRINGS",
                                 "[CODEPTR]", "CODEPTR", "[MUSIC]", "MUSIC", "[SOUND]", "[SOUNDS]",
                                 "SUBMITNEWSTATES", "SUBMITNEWFRAMES"};

// The round trip through a number rejects digits in an unusual form: "7" passes, while "007" comes
// back as "7" and fails. ParseThing then takes such an id as a name, not as a row number.
bool IsPlainDecimal(const std::string& text) { return IsIntegerText(text) && IntToText(TextToInt(text)) == text; }

int32_t RoundToInt32(long double f) {
  const long double r = std::nearbyint(f);
  // Written as a negated comparison so that NaN lands here too, since every ordered comparison
  // with NaN is false. NaN then gives 0 and too small a value INT32_MIN; casting either directly
  // would be undefined.
  if (!(r >= -2147483648.0L)) return r != r ? 0 : INT32_MIN;
  if (r > 2147483647.0L) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// The first word of a text (up to the first blank) and what follows it, trimmed.
void FirstWord(const std::string& text, std::string& word, std::string& rest) {
  SplitAtChar(text, word, rest, ' ');
  word = TrimText(word);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------

void DEH_Init() {
  // Makes repeated calls harmless, which matters because DEH_Parse calls this for every text.
  if (dehvocabulary != nullptr) return;
  dehvocabulary = new dehvocabulary_t();
  dehvocabulary_t& v = *dehvocabulary;
  FillList(v.thingfields, kThingFieldNames);
  // In the flag lists a name's position is its bit number, so their order is part of the data
  // format. Lists 0 to 4 serve the thing flag words and list 5 the state flags.
  FillList(v.flaglists[0], mobjflagnames, mobjflagnames_count);
  FillList(v.flaglists[1], mobjflagexnames, mobjflagexnames_count);
  FillList(v.flaglists[2], mobjflag2exnames, mobjflag2exnames_count);
  FillList(v.flaglists[3], mobjflag3exnames, mobjflag3exnames_count);
  FillList(v.flaglists[4], mobjflag4exnames, mobjflag4exnames_count);
  FillList(v.flaglists[5], stateflagexnames, stateflagexnames_count);
  FillList(v.statefields, kStateFieldNames);
  for (int32_t i = 0; i < NUMDEHACTIONS; ++i) {
    dehactions[i].action = i;
    // Stored in capitals because DEH_FindAction compares exactly and gets names from lines already
    // raised to upper case.
    dehactions[i].name = UpperCaseAscii(dehactionnames[i]);
  }
  // The table is emptied first, so that building it again does not add to rows left from before.
  dehstrings.clear();
  SC_FrontEnd.DEH_AddStrings(dehstrings);
  FillList(v.ammofields, kAmmoFieldNames);
  FillList(v.weaponfields, kWeaponFieldNames);
  FillList(v.soundfields, kSoundFieldNames);
  FillList(v.renderstyles, renderstylenames, NUMMOBJRENDERSTYLES);
  FillList(v.miscfields, kMiscFieldNames);
  if (!dehcommandsregistered) {
    dehcommandsregistered = true;
    DEH_RegisterCommands();
  }
}

// Parsing after this is possible again, because DEH_Parse goes through DEH_Init, which rebuilds
// the vocabulary once the pointer is nullptr.
void DEH_ShutDown() {
  FreeObjectRef(dehvocabulary);
  dehstrings.clear();
  dehstrings.shrink_to_fit();
  // The action names stay until the program ends; a later DEH_Init builds
  // the rest again.
}

// ---------------------------------------------------------------------------
// Actions and texts
// ---------------------------------------------------------------------------

int32_t DEH_FindAction(const std::string& name) {
  for (int32_t i = 0; i < NUMDEHACTIONS; ++i) {
    const std::string& row = dehactions[i].name;
    if (row == name) return i;
    // Accepts the name with an "A_" in front of the row's own name: for a row "CHASE" both "CHASE"
    // and "A_CHASE" match. The length test comes first, so that a longer name that merely begins
    // the same way does not.
    if (name.size() == row.size() + 2 && name.compare(0, 2, "A_") == 0 && name.compare(2, row.size(), row) == 0)
      return i;
  }
  return -1;
}

std::string DEH_GetActionName(int32_t action) {
  // Action 0 is answered before the table is searched, so it reads "NULL" whatever the row for it
  // is called. A number without a row gives an empty string.
  if (action == 0) return "NULL";
  for (int32_t i = 0; i < NUMDEHACTIONS; ++i)
    if (dehactions[i].action == action) return dehactions[i].name;
  return std::string();
}

// Only the pointer is stored, so the string must outlive its row in the table. Names are cut to 24
// characters, which means that two names must differ within that length to be told apart.
void DEH_AddString(dehstringtable_t& table, std::string* ref, const std::string& name) {
  if (table.size() == table.capacity()) table.reserve(table.capacity() + 64);
  table.push_back(dehstring_t{ref, LeftText(UpperCaseAscii(name), 24)});
}

// Turns the two-character escapes into line ends, looking back at what has been written so far.
// Only capital N and R count, as the text has been upper-cased by then: A\NB becomes A, CR, LF, B,
// while \R vanishes altogether. A bare line feed gains a CR unless one precedes it.
std::string DEH_Unescape(const std::string& text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() + 8);
  // The first character can never complete an escape, so it is copied as it stands and the loop
  // starts at the second.
  out += text[0];
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'N') {
      if (!out.empty() && out.back() == '\\') {
        out.back() = '\r';
        out += '\n';
      } else {
        out += 'N';
      }
    } else if (c == 'R') {
      // Removing the backslash can leave the output empty, as with a text that starts with \R.
      // That is why the branches test for empty before they call back().
      if (!out.empty() && out.back() == '\\')
        out.pop_back();
      else
        out += 'R';
    } else if (c == '\n') {
      if (out.empty() || out.back() == '\r')
        out += '\n';
      else
        out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Works in the opposite direction to DEH_Unescape: CR is dropped and each LF becomes a backslash
// and a small n, so the result fits on one line. ReadLine raises that n to the capital that
// DEH_Unescape looks for.
std::string DEH_Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Keeps only ASCII letters, in capitals, and digits, so that texts differing in spacing,
// punctuation or case compare equal: "Got it, 2!" gives "GOTIT2".
std::string DEH_NormalizeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const char c = CharUpperAscii(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Text without a point or comma is returned as the raw integer, so "98304" stays 98304. With one,
// a magnitude up to and including limit is scaled to 16.16 fixed point: "1.5" gives 98304 as well.
// Above the limit the number is taken as already scaled and only rounded, so with limit 64
// "65536.0" gives 65536.
int32_t DEH_FixedOrFloat(const std::string& text, int32_t limit) {
  if (text.find('.') == std::string::npos && text.find(',') == std::string::npos) return TextToInt(text);
  const long double f = TextToFloat(text);
  if (std::fabs(f) <= static_cast<long double>(limit)) return RoundToInt32(f * 65536.0L);
  return RoundToInt32(f);
}

int32_t DEH_FlagWordFromNames(const std::string& value, const TDTextList& names,
                              const std::vector<std::string>& prefixes, bool& found) {
  found = false;
  int32_t bits = 0;
  std::unique_ptr<TDStringList> words = SplitByChars(value, " +,|");
  for (int32_t w = 0; w < words->Count(); ++w) {
    const std::string& word = words->Get(w);
    // Prefixes are tried in the given order and the first hit ends the search, so one word sets at
    // most one bit. Words at list positions 1 and 2 give 2 | 4 = 6. Unknown words are passed over
    // without a warning; found tells the caller whether at least one matched.
    for (const std::string& prefix : prefixes) {
      const int32_t bit = names.IndexOf(prefix + word);
      if (bit >= 0) {
        bits |= ShiftLeft(1, bit);
        found = true;
        break;
      }
    }
  }
  return bits;
}

// ---------------------------------------------------------------------------
// Reader: lines and dispatch
// ---------------------------------------------------------------------------

TDehParser::TDehParser(const TDStrings& lines) : lines_(lines) {}

void TDehParser::Warn(const std::string& message) {
  std::string text = message;
  const std::string tail = FormatText(" (line %d)", linenum_);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.insert(text.size() - 2, tail);
  else
    text += tail + "\r\n";
  I_Warning(text);
}

// Fetches the next line that is neither a comment, too long nor, when trim is set, blank. Without
// trim, indentation and blank lines are kept for callers to whom they matter. False means the end
// of the text or a stop at binary data, which is final because stopped_ is not reset here.
bool TDehParser::ReadLine(bool trim) {
  while (!stopped_) {
    if (next_ >= lines_.Count()) return false;
    line_ = lines_.Get(next_);
    linenum_ = ++next_;
    // A DeHackEd text holds no control characters but tabs; anything else
    // is a binary file or a damaged one, and nothing in it can be trusted.
    bool binary = false;
    // The cast matters where char is signed: bytes above 127 would be negative there and count as
    // control characters, so accented text would stop the parser. The test sees the line before
    // trimming, so characters that trimming might remove still count.
    for (char c : line_)
      if (static_cast<unsigned char>(c) < 32 && c != '\t') binary = true;
    if (trim) TrimTextInPlace(line_);
    if (binary) {
      I_WarningFmt("DEH_Parse(): Line %d holds binary data, the rest of the text is not read\r\n", linenum_);
      stopped_ = true;
      return false;
    }
    if (line_.size() > DEH_MAXLINELENGTH) {
      I_WarningFmt("DEH_Parse(): Line %d is longer than %d characters and is skipped\r\n", linenum_,
                   static_cast<int32_t>(DEH_MAXLINELENGTH));
      continue;
    }
    if (trim && line_.empty()) continue;
    // In untrimmed mode comment marks are looked for in a trimmed copy, so an indented comment is
    // skipped too while line_ keeps its blanks.
    const std::string trimmed = trim ? std::string() : TrimText(line_);
    const std::string& t = trim ? line_ : trimmed;
    if (!t.empty() && t[0] == '#') continue;
    if (t.size() >= 2 && t[0] == '/' && t[1] == '/') continue;
    UpperCaseAsciiInPlace(line_);
    return true;
  }
  return false;
}

// Decides only whether ReadBodyLine warns. Dispatch compares the words itself, so a new section
// keyword has to be added in both places, or its header would be reported as a broken field.
bool TDehParser::IsKeyword(const std::string& word) {
  for (const char* k : kKeywords)
    if (word == k) return true;
  return false;
}

// True leaves a line with "=" in line_. False means either the end of input or a line put back for
// Run. Blank lines do not end a block, since ReadLine skips them.
bool TDehParser::ReadBodyLine() {
  if (!ReadLine(true)) return false;
  if (line_.find('=') != std::string::npos) return true;
  // Kept for dispatch. A line that is no header either is most likely a
  // field that lost its "=": say so, since nothing will read it.
  reuse_ = true;
  std::string word, rest;
  FirstWord(line_, word, rest);
  if (!IsKeyword(word)) WarnFmt("DEH_Parse(): Field without \"=\": \"%s\", skipped\r\n", line_);
  return false;
}

bool TDehParser::ReadField(std::string& field, std::string& value) {
  if (!ReadBodyLine()) return false;
  SplitAtChar(line_, field, value, '=');
  return true;
}

// The state count and the actions are recorded before the first block, because blocks change both.
// SubmitNewStates is the one other place that moves this reference point.
void TDehParser::Run() {
  SC_InitStateNames();
  statecountatstart_ = numstates;
  snapshot_.resize(static_cast<size_t>(numstates));
  for (int32_t i = 0; i < numstates; ++i) snapshot_[static_cast<size_t>(i)] = states[i].action;
  for (;;) {
    if (!reuse_) {
      if (next_ >= lines_.Count() || !ReadLine(true)) break;
    }
    // Cleared before Dispatch, because the block method may set it again for the line that ended
    // its block. Clearing it afterwards would lose that header.
    reuse_ = false;
    std::string word, rest;
    FirstWord(line_, word, rest);
    Dispatch(word, rest);
    if (stopped_) break;
  }
  snapshot_.clear();
}

// Only the first word chooses the method; the rest of the header is passed on to the blocks that
// take something from it. Field lines left over from an abandoned block also arrive here and are
// skipped unless they start with a keyword.
void TDehParser::Dispatch(const std::string& word, const std::string& rest) {
  if (word == "THING" || word == "NEWTHING") {
    ParseThing(word, rest);
  } else if (word == "FRAME" || word == "STATE") {
    ParseFrame(word, rest);
  } else if (word == "TEXT") {
    ParseText(rest);
  } else if (word == "POINTER") {
    ParsePointer(rest);
  } else if (word == "SOUND") {
    ParseSound(rest);
  } else if (word == "AMMO") {
    ParseAmmo(rest);
  } else if (word == "WEAPON") {
    ParseWeapon(rest);
  } else if (word == "SPRITE") {
    ParseSprite();
  } else if (word == "CHEAT") {
    // Accepted; the typed cheat sequences cannot be patched, so the lines
    // of the block are left to be skipped.
  } else if (word == "MISC") {
    ParseMisc();
  } else if (word == "[STRINGS]" || word == "STRINGS") {
    ParseStrings();
  } else if (word == "[CODEPTR]" || word == "CODEPTR") {
    ParseCodePointers();
  } else if (word == "[MUSIC]" || word == "MUSIC") {
    ParseMusic();
  } else if (word == "[SOUND]" || word == "[SOUNDS]") {
    ParseSoundNames();
  } else if (word == "SUBMITNEWSTATES" || word == "SUBMITNEWFRAMES") {
    SubmitNewStates();
  }
  // Any other line is skipped, the patch's own header lines among them.
}

// Takes 64 bits because callers add a patch number to the state count, and that sum could exceed
// an int32 before it is checked.
bool TDehParser::CheckStateNumber(int64_t state) {
  if (state >= 0 && state <= DEH_MAXSTATENUMBER) return true;
  WarnFmt("DEH_Parse(): State number %d is out of range (Must be in [0..%d])\r\n", state,
          static_cast<int32_t>(DEH_MAXSTATENUMBER));
  return false;
}

// ---------------------------------------------------------------------------
// Things
// ---------------------------------------------------------------------------

bool TDehParser::ThingStateValue(const std::string& value, int32_t row, int32_t& result) {
  std::string word, after;
  FirstWord(value, word, after);
  const bool isnew = word == "NEWFRAME" || word == "NEWSTATE";
  const bool isoriginal = word == "ORIGINALFRAME" || word == "ORIGINALSTATE";
  int64_t state = TextToIntDef(value, -1);
  if (isnew || isoriginal) {
    const int32_t n = TextToIntDef(after, -1);
    if (n < 0) {
      WarnFmt("DEH_Parse(): After %s keyword found invalid numeric %s (Think number = %d)\r\n", word, after, row);
      return false;
    }
    state = isnew ? static_cast<int64_t>(statecountatstart_) + n : n;
  }
  // Unreadable values are stored as -1, as in every plain field.
  if (state > DEH_MAXSTATENUMBER && !CheckStateNumber(state)) return false;
  result = static_cast<int32_t>(state);
  return true;
}

void TDehParser::ParseThing(const std::string& keyword, const std::string& rest) {
  std::string id, after;
  FirstWord(rest, id, after);
  int32_t row = -1;
  // "THING 1" edits row 0, since patch numbers start at one. NEWTHING, or an id that is not a
  // plain number, adds a row and names it after the id, so "NEWTHING 5" creates a thing called "5"
  // and does not edit the fifth.
  if (keyword == "THING" && IsPlainDecimal(id)) {
    const int32_t n = TextToInt(id);
    if (n < 1 || n > nummobjtypes) {
      WarnFmt("DEH_Parse(): Wrong think number = %d\r\n", n);
      return;
    }
    row = n - 1;
  } else {
    if (devparm) {
      PrintText("DEH_Parse(): Expanding mobjinfo table...\r\n");
      if (!id.empty()) PrintFormatted("             Adding %s mobj\r\n", id);
    }
    row = Info_AddMobjInfo();
    Info_SetMobjName(row, id);
  }

  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->thingfields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong think field = %s (Think number = %d)\r\n", field, row);
      // An unknown field ends the block. The line is given back to Run, and the field lines after
      // it are passed over until a header is recognised.
      reuse_ = true;
      return;
    }
    mobjinfo_t& info = mobjinfo[row];
    // Minus one stands for "not a number". The flag and render style cases rely on this to switch
    // from numbers to names, so a negative number is looked up as a name there.
    const int32_t v = TextToIntDef(value, -1);
    bool found = false;
    switch (f) {
      case DEH_TF_ID: info.zethednum = v; break;
      case DEH_TF_INITIALFRAME: ThingStateValue(value, row, info.spawnstate); break;
      case DEH_TF_FIRSTMOVINGFRAME: ThingStateValue(value, row, info.seestate); break;
      case DEH_TF_INJURYFRAME: ThingStateValue(value, row, info.painstate); break;
      case DEH_TF_CLOSEATTACKFRAME: ThingStateValue(value, row, info.meleestate); break;
      case DEH_TF_FARATTACKFRAME: ThingStateValue(value, row, info.missilestate); break;
      case DEH_TF_DEATHFRAME: ThingStateValue(value, row, info.deathstate); break;
      case DEH_TF_EXPLODINGFRAME: ThingStateValue(value, row, info.xdeathstate); break;
      case DEH_TF_RESPAWNFRAME: ThingStateValue(value, row, info.raisestate); break;
      case DEH_TF_HEALFRAME: ThingStateValue(value, row, info.healstate); break;
      case DEH_TF_CRASHFRAME: ThingStateValue(value, row, info.crashstate); break;
      case DEH_TF_INTERACTFRAME: ThingStateValue(value, row, info.interactstate); break;
      case DEH_TF_HITPOINTS: info.spawnhealth = v; break;
      case DEH_TF_REACTIONTIME: info.reactiontime = v; break;
      case DEH_TF_PAINCHANCE: info.painchance = v; break;
      case DEH_TF_SPEED: info.speed = v; break;
      case DEH_TF_HEIGHT: info.height = v; break;
      case DEH_TF_MASS: info.mass = v; break;
      case DEH_TF_MISSILEDAMAGE: info.damage = v; break;
      // Two spellings of one member; the value is stored as written, without halving or scaling.
      case DEH_TF_WIDTH:
      case DEH_TF_RADIUS: info.radius = v; break;
      case DEH_TF_ALERTSOUND:
      case DEH_TF_ATTACKSOUND:
      case DEH_TF_PAINSOUND:
      case DEH_TF_DEATHSOUND:
      case DEH_TF_ACTIONSOUND:
      case DEH_TF_ACTIVESOUND:
      case DEH_TF_CUSTOMSOUND1:
      case DEH_TF_CUSTOMSOUND2:
      case DEH_TF_CUSTOMSOUND3:
      case DEH_TF_MELEESOUND: {
        const int32_t sound = DEH_SoundTables != nullptr ? DEH_SoundTables->GetSoundNumForName(value)
                                                         : TextToIntDef(value, 0);
        // ACTION SOUND and ACTIVE SOUND share the last branch and both set activesound. A new
        // sound field added to the case labels needs its own test here, or it would end there as
        // well.
        int32_t* target = f == DEH_TF_ALERTSOUND    ? &info.seesound
                          : f == DEH_TF_ATTACKSOUND ? &info.attacksound
                          : f == DEH_TF_PAINSOUND   ? &info.painsound
                          : f == DEH_TF_DEATHSOUND  ? &info.deathsound
                          : f == DEH_TF_CUSTOMSOUND1 ? &info.customsound1
                          : f == DEH_TF_CUSTOMSOUND2 ? &info.customsound2
                          : f == DEH_TF_CUSTOMSOUND3 ? &info.customsound3
                          : f == DEH_TF_MELEESOUND   ? &info.meleesound
                                                     : &info.activesound;
        *target = sound;
        break;
      }
      case DEH_TF_BITS: {
        // A number replaces the whole flag word, without the translucency handling that names get
        // below.
        if (v >= 0) {
          info.flags = v;
          break;
        }
        int32_t bits = DEH_FlagWordFromNames(value, dehvocabulary->flaglists[0], {"MF_", ""}, found);
        // MF_TRANSLUCENT is the transparency flag of flags_ex, not bit 31.
        if ((bits & INT32_MIN) != 0) {
          info.flags_ex |= 1;
          bits &= INT32_MAX;
        }
        // Names too replace the word, they do not add to it. If only the translucent flag was
        // named, bits is 0 by now and the existing flags stay, with just flags_ex changed.
        if (found && bits != 0) info.flags = bits;
        break;
      }
      case DEH_TF_FLAGS_EX: {
        // The prefixes are put in front of the written word, so a bare word finds its row
        // whichever of them the list uses, and the empty one matches a name written in full. In
        // the flag words from here on a number takes precedence, and unknown names alone leave the
        // old value.
        const int32_t bits = DEH_FlagWordFromNames(value, dehvocabulary->flaglists[1], {"MF_EX_", "MF_", ""}, found);
        if (v >= 0)
          info.flags_ex = v;
        else if (found)
          info.flags_ex = bits;
        break;
      }
      case DEH_TF_FLAGS2_EX: {
        const int32_t bits =
            DEH_FlagWordFromNames(value, dehvocabulary->flaglists[2], {"MF2_EX_", "MF_EX_", "MF_", ""}, found);
        if (v >= 0)
          info.flags2_ex = v;
        else if (found)
          info.flags2_ex = bits;
        break;
      }
      case DEH_TF_FLAGS3_EX: {
        const int32_t bits = DEH_FlagWordFromNames(value, dehvocabulary->flaglists[3],
                                                   {"MF3_EX_", "MF2_EX_", "MF_EX_", "MF_", ""}, found);
        if (v >= 0)
          info.flags3_ex = v;
        else if (found)
          info.flags3_ex = bits;
        break;
      }
      case DEH_TF_FLAGS4_EX: {
        const int32_t bits = DEH_FlagWordFromNames(value, dehvocabulary->flaglists[4],
                                                   {"MF4_EX_", "MF3_EX_", "MF2_EX_", "MF_EX_", "MF_", ""}, found);
        if (v >= 0)
          info.flags4_ex = v;
        else if (found)
          info.flags4_ex = bits;
        break;
      }
      case DEH_TF_BITS2:
        WarnFmt("DEH_Parse(): Unsupported Zeth field: \"%s\".\r\n", "BITS2");
        break;
      case DEH_TF_EXPLOSIONDAMAGE: info.explosiondamage = v; break;
      case DEH_TF_EXPLOSIONRADIUS: info.explosionradius = v; break;
      case DEH_TF_MELEEDAMAGE: info.meleedamage = v; break;
      case DEH_TF_ALPHA: info.alpha = v; break;
      case DEH_TF_MISSILEHEIGHT: info.missileheight = v; break;
      case DEH_TF_VSPEED: info.vspeed = v; break;
      case DEH_TF_INHERITSFROM: {
        const int32_t parent = Info_GetMobjNumForName(value);
        // A thing named as its own parent gets -1 instead, so that following inheritsfrom does not
        // lead straight back to the same row.
        info.inheritsfrom = parent == row ? -1 : parent;
        break;
      }
      case DEH_TF_NAME: Info_SetMobjName(row, value); break;
      case DEH_TF_RENDERSTYLE:
        // A number too large for the table is reported and the old style kept; only unreadable or
        // negative text goes to the name lookup.
        if (v >= 0 && v < NUMMOBJRENDERSTYLES)
          info.renderstyle = static_cast<uint8_t>(v);
        else if (v >= NUMMOBJRENDERSTYLES)
          WarnFmt("DEH_Parse(): Wrong renderstyle = %s (Think number = %d).\r\n", value, row);
        else
          info.renderstyle = static_cast<uint8_t>(R_GetRenderStyleForName(value));
        break;
      case DEH_TF_DROPITEM: info.dropitem = Info_GetMobjNumForName(value); break;
      case DEH_TF_MISSILETYPE: info.missiletype = Info_GetMobjNumForName(value); break;
      case DEH_TF_PUSHFACTOR: info.pushfactor = DEH_FixedOrFloat(value, 64); break;
      case DEH_TF_SCALE: info.scale = DEH_FixedOrFloat(value, 64); break;
      case DEH_TF_GRAVITY: info.gravity = DEH_FixedOrFloat(value, 64); break;
      default: break;
    }
  }
}

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------

bool TDehParser::SetActionByName(int32_t state, const std::string& value, bool anyparams) {
  std::string name, params;
  SplitAtCharSet(value, name, params, " (");
  name = TrimText(name);
  params = TrimText(params);
  const int32_t action = DEH_FindAction(name);
  if (action >= 0) states[state].action = action;
  if ((action >= 0 || anyparams) && !params.empty())
    states[state].params = std::make_unique<TCustomParamList>(SC_FixParenthesis(params));
  return action >= 0;
}

void TDehParser::ParseFrame(const std::string& keyword, const std::string& rest) {
  std::string w, after;
  FirstWord(rest, w, after);
  if (w.empty()) {
    WarnFmt("DEH_Parse(): State number unspecified after %s keyword\r\n", keyword);
    return;
  }
  int64_t state = 0;
  bool relative = false;
  if (w == "NEW" || w == "NEWFRAME" || w == "NEWSTATE") {
    if (after.empty()) {
      WarnFmt("DEH_Parse(): New state number unspecified after %s keyword\r\n", w);
      return;
    }
    const int32_t n = TextToIntDef(after, -1);
    if (n < 0) {
      WarnFmt("DEH_Parse(): Wrong new state number = %s\r\n", after);
      return;
    }
    state = static_cast<int64_t>(statecountatstart_) + n;
    // Remembered for NEXT FRAME: inside a block headed by a new state, plain numbers there also
    // count from statecountatstart_.
    relative = true;
    if (devparm && state <= DEH_MAXSTATENUMBER)
      PrintFormatted("DEH_Parse(): Expanding states table, new state number found: %d\r\n", state);
  } else {
    state = TextToIntDef(w, -1);
    // Anything but a non-negative number is looked up as a state name, using the whole rest of the
    // header, not only its first word.
    if (state < 0) {
      state = statenames != nullptr ? statenames->IndexOfToken(rest) : -1;
      if (state < 0) {
        WarnFmt("DEH_Parse(): Wrong state number = %s\r\n", rest);
        return;
      }
    }
  }
  // The next-state field holds 16 bits, so no higher state can be reached;
  // growing the table that far for one line would also take gigabytes.
  if (!CheckStateNumber(state)) return;
  const int32_t s = static_cast<int32_t>(state);
  // Fills every row up to s, so new states may be patched in any order. With 4000 states and s =
  // 4005, six rows are added.
  if (s >= numstates) {
    while (s >= numstates) Info_AddState();
    SC_PadStateNames();
  }

  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->statefields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong state field = %s (State number = %d)\r\n", field, s);
      reuse_ = true;
      return;
    }
    state_t& st = states[s];
    const int32_t v = TextToIntDef(value, -1);
    std::string word, number;
    FirstWord(value, word, number);
    switch (f) {
      case DEH_SF_SPRITENUMBER: st.sprite = Info_GetSpriteNumForName(value); break;
      case DEH_SF_SPRITESUBNUMBER:
        // "BRIGHT 2" stores frame 2 plus the full-bright flag. A plain number is stored unchanged,
        // so it must already contain the flag if it is wanted.
        st.frame = word == "BRIGHT" ? TextToIntDef(number, -1) + FF_FULLBRIGHT : v;
        break;
      case DEH_SF_DURATION: st.tics = v; break;
      case DEH_SF_DURATION2: st.tics2 = v; break;
      case DEH_SF_NEXTFRAME: {
        int64_t next = 0;
        if (word == "ORIGINALSTATE" || word == "ORIGINALFRAME" || word == "ORIGINAL") {
          next = TextToIntDef(number, -1);
        } else if (word == "NEWSTATE" || word == "NEWFRAME" || word == "NEW") {
          const int32_t n = TextToIntDef(number, -1);
          next = n < 0 ? -1 : static_cast<int64_t>(statecountatstart_) + n;
        } else {
          // Names are tried before plain numbers. With 4000 states at the start, "4" in a block
          // for a new state means 4004 and in any other block 4, while "ORIGINALFRAME 4" means 4
          // in both. Negative results fail the check below and leave nextstate as it was.
          const int32_t named = statenames != nullptr ? statenames->IndexOfToken(value) : -1;
          if (named >= 0)
            next = named;
          else
            next = relative && v >= 0 ? static_cast<int64_t>(statecountatstart_) + v : v;
        }
        // A next state that does not fit 16 bits would silently name another.
        if (CheckStateNumber(next)) st.nextstate = static_cast<uint16_t>(next);
        break;
      }
      case DEH_SF_CODEPFRAME:
        // The number here is an index into dehactions, unlike in ParsePointer, where the same
        // field name holds a state number.
        if (v >= 0) {
          if (v < NUMDEHACTIONS)
            st.action = dehactions[v].action;
          else
            WarnFmt("DEH_Parse(): Wrong action number = %d in state %d (Must be in [0..%d])\r\n", v, s,
                    NUMDEHACTIONS - 1);
        } else if (!SetActionByName(s, value, false)) {
          std::string name, params;
          SplitAtCharSet(value, name, params, " (");
          WarnFmt("DEH_Parse(): Unknown action function = \"%s\" in state %d\r\n", TrimText(name), s);
        }
        break;
      case DEH_SF_UNKNOWN1: st.misc1 = v; break;
      case DEH_SF_UNKNOWN2: st.misc2 = v; break;
      case DEH_SF_FLAGS_EX: {
        bool found = false;
        const int32_t bits = DEH_FlagWordFromNames(value, dehvocabulary->flaglists[5], {"MF_EX_", "MF_", ""}, found);
        if (v >= 0)
          st.flags_ex = v;
        else if (found)
          st.flags_ex = bits;
        break;
      }
      case DEH_SF_OWNER: Info_AddStateOwner(st, Info_GetMobjNumForName(value)); break;
      default: break;
    }
  }
}

// ---------------------------------------------------------------------------
// Code pointers
// ---------------------------------------------------------------------------

void TDehParser::ParsePointer(const std::string& rest) {
  const size_t open = rest.find('(');
  if (open == std::string::npos) return;
  std::string inner = rest.substr(open + 1);
  if (inner.size() < 7 || inner.back() != ')') return;
  inner.pop_back();
  std::string word, number;
  FirstWord(inner, word, number);
  const int32_t s = TextToIntDef(number, -1);
  if (word != "FRAME" || s < 0 || !IsIntegerText(number)) return;

  if (!ReadBodyLine()) return;
  std::string field, value;
  SplitAtChar(line_, field, value, '=');
  if (field != "CODEP FRAME") {
    // The line belongs to something else, so it goes back to Run unread.
    reuse_ = true;
    return;
  }
  const int32_t m = TextToIntDef(value, -1);
  if (m < 0 || m >= numstates) {
    WarnFmt("DEH_Parse(): Invalid state number \"%s\" while parsing CODEP FRAME\r\n", value);
    return;
  }
  // A state beyond the table names no row.
  if (s >= numstates) return;
  // Earlier states are read from the snapshot so that the order of patches does not matter: if 1
  // is set from 2 and then 2 from 1, the second copy still sees the original action of 1 and the
  // two are exchanged. States added since have no snapshot row, so their current action is used.
  states[s].action = m < statecountatstart_ ? snapshot_[static_cast<size_t>(m)] : states[m].action;
}

// Lines have the form "FRAME 10 = name". Lines for other words or for states outside the table are
// ignored and the block goes on. A value that is a number selects a row of dehactions, and one
// beyond the table changes nothing.
void TDehParser::ParseCodePointers() {
  std::string field, value;
  while (ReadField(field, value)) {
    std::string word, number;
    FirstWord(field, word, number);
    const int32_t s = TextToIntDef(number, -1);
    if (word != "FRAME" || s < 0 || s >= numstates) continue;
    const int32_t m = TextToIntDef(value, -1);
    if (m >= 0) {
      if (m < NUMDEHACTIONS) states[s].action = dehactions[m].action;
      continue;
    }
    SetActionByName(s, value, true);
  }
}

// Moves the base for new states to the present end of the table: after 4000 states and three
// additions, the next "NEWFRAME 0" is 4003. The snapshot must grow with the count, because
// ParsePointer indexes it with any number below statecountatstart_.
void TDehParser::SubmitNewStates() {
  snapshot_.resize(static_cast<size_t>(numstates));
  for (int32_t i = 0; i < numstates; ++i) snapshot_[static_cast<size_t>(i)] = states[i].action;
  statecountatstart_ = numstates;
}

// ---------------------------------------------------------------------------

void DEH_Parse(const TDStrings& lines) {
  DEH_Init();
  TDehParser parser(lines);
  parser.Run();
}

void DEH_ParseText(const std::string& text) {
  TDStringList lines;
  lines.SetTextStr(text);
  DEH_Parse(lines);
}

}  // namespace quarn
