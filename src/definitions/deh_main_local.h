#pragma once
// Shared by the source files of the DeHackEd unit only: the vocabulary that
// DEH_Init builds and the reader's state during one DEH_Parse call.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"

namespace quarn {

// Vocabulary: upper-case texts, looked up exactly.
struct dehvocabulary_t {
  TDTextList thingfields;
  TDTextList statefields;
  // flags, flags_ex, flags2_ex, flags3_ex, flags4_ex, state flags_ex
  TDTextList flaglists[6];
  TDTextList soundfields;
  TDTextList ammofields;
  TDTextList weaponfields;
  TDTextList miscfields;
  TDTextList renderstyles;
};
extern dehvocabulary_t* dehvocabulary;

// Thing field numbers (positions in the thing field list).
enum : int32_t {
  DEH_TF_ID = 0, DEH_TF_INITIALFRAME, DEH_TF_HITPOINTS, DEH_TF_FIRSTMOVINGFRAME, DEH_TF_ALERTSOUND,
  DEH_TF_REACTIONTIME, DEH_TF_ATTACKSOUND, DEH_TF_INJURYFRAME, DEH_TF_PAINCHANCE, DEH_TF_PAINSOUND,
  DEH_TF_CLOSEATTACKFRAME, DEH_TF_FARATTACKFRAME, DEH_TF_DEATHFRAME, DEH_TF_EXPLODINGFRAME, DEH_TF_DEATHSOUND,
  DEH_TF_SPEED, DEH_TF_WIDTH, DEH_TF_HEIGHT, DEH_TF_MASS, DEH_TF_MISSILEDAMAGE, DEH_TF_ACTIONSOUND, DEH_TF_BITS,
  DEH_TF_BITS2, DEH_TF_RESPAWNFRAME, DEH_TF_FLAGS_EX, DEH_TF_CUSTOMSOUND1, DEH_TF_CUSTOMSOUND2,
  DEH_TF_CUSTOMSOUND3, DEH_TF_EXPLOSIONDAMAGE, DEH_TF_EXPLOSIONRADIUS, DEH_TF_MELEEDAMAGE, DEH_TF_INHERITSFROM,
  DEH_TF_NAME, DEH_TF_MELEESOUND, DEH_TF_RENDERSTYLE, DEH_TF_ALPHA, DEH_TF_DROPITEM, DEH_TF_MISSILETYPE,
  DEH_TF_HEALFRAME, DEH_TF_FLAGS2_EX, DEH_TF_CRASHFRAME, DEH_TF_INTERACTFRAME, DEH_TF_MISSILEHEIGHT,
  DEH_TF_VSPEED, DEH_TF_PUSHFACTOR, DEH_TF_SCALE, DEH_TF_GRAVITY, DEH_TF_FLAGS3_EX, DEH_TF_FLAGS4_EX,
  DEH_TF_ACTIVESOUND, DEH_TF_RADIUS, DEH_NUMTHINGFIELDS
};

// State field numbers.
enum : int32_t {
  DEH_SF_SPRITENUMBER = 0, DEH_SF_SPRITESUBNUMBER, DEH_SF_DURATION, DEH_SF_NEXTFRAME, DEH_SF_CODEPFRAME,
  DEH_SF_UNKNOWN1, DEH_SF_UNKNOWN2, DEH_SF_FLAGS_EX, DEH_SF_OWNER, DEH_SF_DURATION2, DEH_NUMSTATEFIELDS
};

// A state number a patch may use: the next-state field holds 16 bits.
constexpr int64_t DEH_MAXSTATENUMBER = 65535;
// Longer lines are refused: no DeHackEd text needs them.
constexpr size_t DEH_MAXLINELENGTH = 4096;

// One DEH_Parse call.
class TDehParser {
 public:
  explicit TDehParser(const TDStrings& lines);
  void Run();

 private:
  // The next line into `line`: trimmed (when trim is set), comment lines and
  // (when trimming) empty lines skipped, upper-cased. False at the end.
  bool ReadLine(bool trim);
  // The next line of a section body; false at the end or for a line
  // without "=", which is kept for dispatch as a header.
  bool ReadBodyLine();
  bool ReadField(std::string& field, std::string& value);
  // The message (ending in CR LF) with the line number put before its end.
  void Warn(const std::string& message);
  template <class... A>
  void WarnFmt(std::string_view format, const A&... args) {
    Warn(FormatText(format, args...));
  }
  static bool IsKeyword(const std::string& word);
  void Dispatch(const std::string& word, const std::string& rest);

  // Things, states and code pointers.
  void ParseThing(const std::string& keyword, const std::string& rest);
  void ParseFrame(const std::string& keyword, const std::string& rest);
  void ParsePointer(const std::string& rest);
  void ParseCodePointers();
  void SubmitNewStates();
  // A state number after NEWFRAME/ORIGINALFRAME in a thing field; false
  // (with a warning) when it is refused.
  bool ThingStateValue(const std::string& value, int32_t row, int32_t& result);
  // Binds an action by name, with parameters when they follow.
  bool SetActionByName(int32_t state, const std::string& value, bool anyparams);
  bool CheckStateNumber(int64_t state);

  // Texts, sprites, sounds, music, weapons, miscellany.
  void ParseText(const std::string& rest);
  void ParseStrings();
  void ParseSprite();
  void ParseSound(const std::string& rest);
  void ParseSoundNames();
  void ParseMusic();
  void ParseAmmo(const std::string& rest);
  void ParseWeapon(const std::string& rest);
  void ParseMisc();

  const TDStrings& lines_;
  int32_t next_ = 0;      // index of the next line
  int32_t linenum_ = 0;   // 1-based number of `line`
  std::string line_;
  bool reuse_ = false;
  bool stopped_ = false;  // binary data: nothing more is read
  int32_t statecountatstart_ = 0;
  std::vector<int32_t> snapshot_;
};

// Flag names of one list combined: each word of the value (cut at blanks,
// "+", "," and "|") is looked up with each prefix in turn. Found is set when
// any word was known.
int32_t DEH_FlagWordFromNames(const std::string& value, const TDTextList& names,
                              const std::vector<std::string>& prefixes, bool& found);

}  // namespace quarn
