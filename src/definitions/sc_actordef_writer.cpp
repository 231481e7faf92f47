// The actor definition writer: one thing type as actor definition text that
// the parser reads back.
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/r_renderstyle.h"
#include "definitions/sc_actordef_local.h"

namespace quarn {

namespace {

// Indexed by the label constants, so the order must match theirs: WriteSequence uses the same
// number here and in SC_LabelState.
const char* const writtenlabels[NUMACTORLABELS] = {"Spawn", "See",   "Melee", "Missile", "Pain",    "Death",
                                                   "Xdeath", "Raise", "Heal",  "Crash",   "Interact"};

// Lines indented two blanks per level: "}" closes a level before it is
// written, "{" opens one after.
class TActordefWriter {
 public:
  void Line(const std::string& text) {
    // Only a text that is exactly one brace changes the level, so a brace inside a longer line
    // does not disturb the indentation.
    if (text == "}" && level_ > 0) --level_;
    text_.append(static_cast<size_t>(level_) * 2, ' ');
    text_ += text;
    text_ += "\r\n";
    if (text == "{") ++level_;
  }
  std::string text_;

 private:
  int32_t level_ = 0;
};

// value / 65536 with four decimals.
std::string FixedText(int32_t value) { return FloatToDotTextFmt("2.4", static_cast<float>(value / 65536.0L)); }

std::string QuotedTypeName(int32_t type) { return "\"" + Info_GetMobjNameByNum(type) + "\""; }

// Without the sound tables the number itself is written in place of a name.
std::string SoundName(int32_t sound) {
  return DEH_SoundTables != nullptr ? DEH_SoundTables->GetSoundName(sound) : IntToText(sound);
}

std::string StateText(const state_t& st) {
  std::string line;
  // A sprite number outside the table is written as TNT1.
  line += st.sprite >= 0 && st.sprite < numspritenames ? Info_SpriteNameText(spritenames[st.sprite]) : "TNT1";
  line += ' ';
  // The mask removes the full bright bit, which is written as BRIGHT at the end of the line. Frame
  // 0 gives A and 2 gives C; 26 gives the character after Z.
  line += static_cast<char>('A' + (st.frame & FF_FRAMEMASK));
  line += ' ';
  // With one of the random flags set, tics and tics2 are the two arguments of the random form;
  // without them tics2 is not written.
  if (st.flags_ex & MF_EX_STATE_RANDOM_SELECT)
    line += FormatText("RANDOMSELECT(%d,%d)", st.tics, st.tics2);
  else if (st.flags_ex & MF_EX_STATE_RANDOM_RANGE)
    line += FormatText("RANDOMRANGE(%d,%d)", st.tics, st.tics2);
  else
    line += IntToText(st.tics);
  const std::string action = st.action != 0 ? DEH_GetActionName(st.action) : std::string();
  if (!action.empty() && action != "NULL") {
    line += " " + action;
    if (st.params) line += " " + st.params->declaration;
  }
  if (st.frame & FF_FULLBRIGHT) line += " BRIGHT";
  return line;
}

// Follows the next states from start and writes one line per state until a closing line is found.
// State 0 stands for no state, so such a label writes nothing. No state is visited twice, which is
// what ends the walk.
void WriteSequence(TActordefWriter& w, const mobjinfo_t& info, int32_t label, int32_t start) {
  if (start <= 0 || start >= numstates) return;
  // The position of a state in this list is its offset from the label, which the Goto below needs.
  std::vector<int32_t> visited{start};
  w.Line(std::string(writtenlabels[label]) + ":");
  w.Line("{");
  int32_t current = start;
  for (;;) {
    const state_t& st = states[current];
    w.Line(StateText(st));
    // A negative duration never runs out, so the next state does not matter and no closing line is
    // written.
    if (st.tics < 0) break;
    const int32_t next = st.nextstate;
    if (next == 0 || next >= numstates) {
      w.Line("Stop");
      break;
    }
    bool done = false;
    for (size_t k = 0; k < visited.size() && !done; ++k) {
      if (visited[k] != next) continue;
      // Back to the first state is a Loop; back to the third state of Spawn, at k = 2, reads Goto
      // Spawn+2.
      w.Line(k == 0 ? std::string("Loop") : FormatText("Goto %s+%d", writtenlabels[label], static_cast<int32_t>(k)));
      done = true;
    }
    // Searched after the visited states, so a return to this label's own start is written as Loop.
    // When labels share a state the first one is named.
    for (int32_t l = 0; l < NUMACTORLABELS && !done; ++l) {
      if (SC_LabelState(info, l) != next) continue;
      w.Line(std::string("Goto ") + writtenlabels[l]);
      done = true;
    }
    if (done) break;
    visited.push_back(next);
    current = next;
  }
  w.Line("}");
}

}  // namespace

std::string SC_MobjInfoToActordef(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return std::string();
  const mobjinfo_t& info = mobjinfo[type];
  TActordefWriter w;
  // Only built-in types have such a name; the line is a comment in the written text.
  if (type < NUMMOBJTYPES) w.Line("// " + UpperCaseAscii(Info_GetBuiltInMobjTypeName(type)));
  w.Line("ACTOR " + QuotedTypeName(type) + (info.zethednum > 0 ? " " + IntToText(info.zethednum) : std::string()));
  w.Line("{");
  if (info.spawnhealth > 0) w.Line(FormatText("Health %d", info.spawnhealth));
  if (info.inheritsfrom >= 0) w.Line("Inherits " + QuotedTypeName(info.inheritsfrom));
  // Integer division drops the fraction: 1310720 gives 20, and so does any value up to 1376255.
  w.Line(FormatText("Width %d", info.radius / 65536));
  w.Line(FormatText("Height %d", info.height / 65536));
  if (info.vspeed != 0) w.Line("Vspeed " + FixedText(info.vspeed));
  if (info.pushfactor != 16384) w.Line(FormatText("Pushfactor %d", info.pushfactor));
  // 65536 is 1.0 in 16.16 units, the value that is left out for both scale and gravity.
  if (info.scale != 65536) w.Line("Scale " + FixedText(info.scale));
  if (info.gravity != 65536) w.Line("Gravity " + FixedText(info.gravity));
  // Written when not 0, so negative values appear too. Speed goes out as stored; the submission
  // leaves a missile speed of 2048 or more unshifted, so 655360 is not scaled twice.
  const std::pair<const char*, int32_t> numbers[] = {{"Speed", info.speed},
                                                     {"Damage", info.damage},
                                                     {"Painchance", info.painchance},
                                                     {"Mass", info.mass},
                                                     {"Reactiontime", info.reactiontime}};
  for (const auto& [name, value] : numbers)
    if (value != 0) w.Line(FormatText("%s %d", name, value));
  // Type 0 counts as none here and for the missile type, so neither line can name it.
  if (info.dropitem > 0) w.Line("Dropitem " + QuotedTypeName(info.dropitem));
  if (info.missiletype > 0) w.Line("Missiletype " + QuotedTypeName(info.missiletype));
  const std::pair<const char*, int32_t> positives[] = {{"Explosiondamage", info.explosiondamage},
                                                       {"Explosionradius", info.explosionradius},
                                                       {"Meleedamage", info.meleedamage}};
  for (const auto& [name, value] : positives)
    if (value > 0) w.Line(FormatText("%s %d", name, value));
  const std::pair<const char*, int32_t> sounds[] = {
      {"Seesound", info.seesound},         {"Attacksound", info.attacksound},   {"Painsound", info.painsound},
      {"Deathsound", info.deathsound},     {"Activesound", info.activesound},   {"Customsound1", info.customsound1},
      {"Customsound2", info.customsound2}, {"Customsound3", info.customsound3}, {"Meleesound", info.meleesound}};
  for (const auto& [name, value] : sounds)
    if (value > 0) w.Line(std::string(name) + " " + SoundName(value));
  if (info.missileheight > 0) w.Line(FormatText("Missileheight %d", info.missileheight));
  // Alpha is written only along with a style other than 0. A style past the table takes the first
  // name.
  if (info.renderstyle != 0) {
    w.Line(std::string("Renderstyle ") +
           (info.renderstyle < NUMMOBJRENDERSTYLES ? renderstylenames[info.renderstyle] : renderstylenames[0]));
    if (info.alpha > 0) w.Line("Alpha " + FixedText(info.alpha));
  }
  // The order must match the word numbers that Info_FlagNames takes.
  const int32_t words[] = {info.flags, info.flags_ex, info.flags2_ex, info.flags3_ex, info.flags4_ex};
  for (int32_t word = 0; word < 5; ++word) {
    int32_t count = 0;
    const char* const* names = Info_FlagNames(word, count);
    // Name b belongs to bit b: a word of 5 writes names 0 and 2. The word is shifted as unsigned,
    // so the top bit is read like the others.
    for (int32_t b = 0; b < count; ++b)
      if ((static_cast<uint32_t>(words[word]) >> b) & 1) w.Line(std::string("+") + names[b]);
  }
  w.Line("States");
  w.Line("{");
  for (int32_t l = 0; l < NUMACTORLABELS; ++l)
    WriteSequence(w, info, l, SC_LabelState(info, l));
  w.Line("}");
  w.Line("}");
  w.Line("");
  return w.text_;
}

}  // namespace quarn
