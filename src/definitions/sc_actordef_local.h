#pragma once
// Shared by the source files of the actor definition unit only: where the
// lines of a preprocessed text came from, the parsed actor and its states,
// and the parser that the submission and the thinkers work with.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/info.h"
#include "definitions/sc_actordef.h"

namespace quarn {

// The file and line of every line of a preprocessed text.
struct sourcemap_t {
  std::vector<std::string> files;
  std::vector<int32_t> file;  // per output line, an index into files
  std::vector<int32_t> line;  // per output line, 1-based

  // "NAME, line N" for the 1-based line of the preprocessed text.
  std::string Where(int32_t outputline) const;
};

// SC_Preprocess that also tells where each line came from (map may be null).
std::string SC_PreprocessMapped(const std::string& text, bool trace, const std::string& source, sourcemap_t* map);

// Parsed states per actor.
constexpr int32_t ACTORDEF_MAXSTATES = 512;
// State references at and above this value are existing states (value -
// ORIGINALSTATEBASE); below it, new states of the actor being parsed; -1
// is none.
constexpr int32_t ORIGINALSTATEBASE = 0xFFFFF;

// The eleven standard labels, in the order of the label mask bits.
enum : int32_t {
  AL_SPAWN, AL_SEE, AL_MELEE, AL_MISSILE, AL_PAIN, AL_DEATH, AL_XDEATH, AL_RAISE, AL_HEAL, AL_CRASH, AL_INTERACT,
  NUMACTORLABELS
};
extern const char* const actorlabelnames[NUMACTORLABELS];  // "SPAWN" ..

// The state field of a thing row for each label.
int32_t& SC_LabelStateField(mobjinfo_t& info, int32_t label);
inline int32_t SC_LabelState(const mobjinfo_t& info, int32_t label) {
  return SC_LabelStateField(const_cast<mobjinfo_t&>(info), label);
}

struct rtl_mobjinfo_t {
  std::string name;
  std::string inheritsfrom;
  int32_t zethednum = 0;
  int32_t labelstates[NUMACTORLABELS];  // state references; -1 unset
  int32_t spawnhealth = 0;
  std::string seesound;
  int32_t reactiontime = 0;
  std::string attacksound;
  int32_t painchance = 0;
  std::string painsound;
  std::string deathsound;
  int32_t speed = 0;
  int32_t radius = 0;  // whole map units
  int32_t height = 0;
  int32_t mass = 0;
  int32_t damage = 0;
  std::string activesound;
  std::string flags[5];  // flags, flags_ex, flags2_ex, flags3_ex, flags4_ex
  std::string customsound1, customsound2, customsound3;
  std::string dropitem;
  std::string missiletype;
  int32_t explosiondamage = 0;
  int32_t explosionradius = 0;
  int32_t meleedamage = 0;
  std::string meleesound;
  std::string renderstyle;
  int32_t alpha = 0;  // fixed point
  int32_t missileheight = 0;
  float vspeed = 0;
  float pushfactor = 0.25f;
  int32_t labelmask = 0;
  int32_t replacedtype = -1;
  float scale = 1.0f;
  float gravity = 1.0f;

  rtl_mobjinfo_t() {
    for (int32_t& s : labelstates) s = -1;
  }
};

struct rtl_state_t {
  std::string sprite;
  int32_t frame = 0;
  int32_t tics = 0;
  int32_t tics2 = 0;
  std::string action;
  int32_t next = 0;
  int32_t flags = 0;
  bool bright = false;
  bool jumpset = false;    // a goto to a standard label, resolved by the parser
  bool namedgoto = false;  // a goto resolved at submission
  std::string gototext;    // upper case
  int32_t gotobase = -1;   // the label's reference of a resolved goto
  int32_t gotoline = 0;    // line of the goto in the preprocessed text
  std::string statename;   // "S_ACTOR_LABEL" for a state with its own label
  std::string label;
};

struct flagvocabulary_t;

// One SC_ActordefToDEH call.
class TActordefParser {
 public:
  TActordefParser(const std::string& text, const std::string& source, const sourcemap_t* map);
  void Run();

  // The message (ending in CR LF or not) with the file and line of the
  // given line of the text put before its end, as a warning.
  void WarnAt(int32_t line, const std::string& message) const;
  void Warn(const std::string& message) const { WarnAt(sc.CurrentLine(), message); }
  // " while parsing mobj "NAME" (zethednum=N)".
  std::string Context() const;

  TActordefScriptEngine sc;
  rtl_mobjinfo_t actor;
  std::vector<rtl_state_t> parsed;
  bool pending = false;
  bool missile = false;

 private:
  bool IsTopLevelKeyword() const;
  int32_t StandardLabel() const;  // index of a label token ("spawn:"), or -1
  bool ParseThinker();
  void ParseInlineScript(int32_t kind);
  // "SCRIPT", the script's name and its data file's name, checked; false
  // (warned where the form is wrong) when the entry goes no further.
  bool ReadScriptFileHead(std::string& name, std::string& file);
  void ParseExternalScript(int32_t kind);
  void ParseCompiledScript();
  void ParseActorAlias();
  void ParseDehInclude(bool all);
  // Returns whether a token is current (a top-level keyword).
  bool ParseActor();
  void CopyParent(int32_t type, bool replaces);
  // False for a token no property takes.
  bool ParseProperty(bool& atend);
  bool ParseFlag();
  void FinishProperties();
  bool ParseStates();
  void ParseSequence(int32_t label, int32_t statesdepth);
  void ParseGoto();
  void ParseStateLine();
  void Submit();

  std::string source_;
  const sourcemap_t* map_;
  std::shared_ptr<const flagvocabulary_t> flagvocabulary_;
};

// Writes the pending actor of the parser as DeHackEd text and reads it.
void SC_SubmitParsedData(TActordefParser& parser);

}  // namespace quarn
