// The actor definition submission: a parsed actor as DeHackEd text, read by
// the DeHackEd reader.
#include <cmath>

#include "base/i_system.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef_local.h"
#include "definitions/sc_states.h"

namespace quarn {

namespace {

int32_t RoundToInt(long double value) {
  // Written as a negated range test so that NaN, for which comparisons are false, also gives 0.
  // Values that pass are rounded and cut to their low 32 bits, so 40000 * 65536 = 2621440000 comes
  // out as -1673527296.
  if (!(value > -9.2e18L && value < 9.2e18L)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::nearbyintl(value))));
}

// The labels a name may take in a look-up of another type (HEAL is not one).
const int32_t lookuplabels[] = {AL_SPAWN, AL_SEE,   AL_MELEE, AL_MISSILE, AL_PAIN,
                                AL_DEATH, AL_XDEATH, AL_RAISE, AL_CRASH,   AL_INTERACT};

// The comparison is exact, so the caller passes upper case; -1 means that the word is none of the
// ten labels.
int32_t LookupLabelIndex(const std::string& upper) {
  for (int32_t l : lookuplabels)
    if (upper == actorlabelnames[l]) return l;
  return -1;
}

int32_t StateNameIndex(const std::string& name) { return statenames != nullptr ? statenames->IndexOfToken(name) : -1; }

class TSubmission {
 public:
  explicit TSubmission(TActordefParser& p) : p_(p), a_(p.actor), count_(static_cast<int32_t>(p.parsed.size())) {}
  std::string Build();

 private:
  void Line(const std::string& text) {
    text_ += text;
    text_ += "\r\n";
  }
  void StateLine(const char* field, int32_t reference, const char* label);
  std::string Reference(int32_t reference) const;
  bool Valid(int32_t reference) const;
  int32_t Lookup(const std::string& name) const;
  std::string ResolveGoto(const rtl_state_t& s) const;
  std::string Sound(const std::string& name) const { return SC_SoundAlias(name); }

  // Borrowed from the parser, which must outlive this object. Build also writes back to it: it
  // sets missile and may change the next state of the last parsed state.
  TActordefParser& p_;
  const rtl_mobjinfo_t& a_;
  const int32_t count_;
  std::string text_;
};

// A state reference that names a state: a new state of this actor, or an
// existing one (states this submission registers names for included).
bool TSubmission::Valid(int32_t reference) const {
  // Build registers names for the new states as it goes, so a look-up may return an index just
  // past the existing ones. With numstates 1000 and 3 new states, indices 0 to 1002 are accepted.
  if (reference >= ORIGINALSTATEBASE) return reference - ORIGINALSTATEBASE < numstates + count_;
  return reference >= 0 && reference < count_;
}

// One integer carries both kinds of state: below count_ it is the number of a new frame, from
// ORIGINALSTATEBASE up it is an existing state plus that base. What fits neither kind becomes
// OriginalFrame 0.
std::string TSubmission::Reference(int32_t reference) const {
  if (reference >= ORIGINALSTATEBASE) return FormatText("OriginalFrame %d", reference - ORIGINALSTATEBASE);
  if (reference < 0 || reference >= count_) return "OriginalFrame 0";
  return FormatText("NewFrame %d", reference);
}

// A negative reference is a label the actor does not have and is written as OriginalFrame 0
// without a warning. With 3 states, a label pointing at 3 stands after the last one and is warned
// about.
void TSubmission::StateLine(const char* field, int32_t reference, const char* label) {
  // A label at the end of the block has no state of its own.
  if (reference >= count_ && reference < ORIGINALSTATEBASE)
    p_.Warn(FormatText("SC_ActordefToDEH(): Label \"%s\" has no states%s\r\n", label, p_.Context()));
  Line(std::string(field) + " Frame = " + Reference(reference));
}

// Tries in turn the registered state names, the label of another type or of this actor, and last
// the name S_ACTOR_name. Returns a reference as Reference reads it, or -1 when nothing matches.
int32_t TSubmission::Lookup(const std::string& name) const {
  const int32_t found = StateNameIndex(name);
  if (found >= 0) return found + ORIGINALSTATEBASE;
  const std::string upper = UpperCaseAscii(name);
  std::string label = name;
  int32_t type = -1;
  bool othertype = false;
  const size_t colons = upper.find("::");
  if (colons != std::string::npos && colons > 0) {
    const std::string typepart = TrimText(upper.substr(0, colons));
    label = name.substr(colons + 2);
    if (typepart == "SUPER") {
      type = Info_GetMobjNumForName(a_.inheritsfrom);
      // Set even when the type is not found, so that the label is then not taken from this actor
      // by mistake.
      othertype = true;
    } else if (typepart != "SELF") {
      // SELF leaves type at -1 and othertype false, which sends the label to this actor's own
      // states, just as if no prefix had been given.
      type = Info_GetMobjNumForName(typepart);
      othertype = true;
    }
  }
  const std::string upperlabel = UpperCaseAscii(label);
  if (type >= 0) {
    const int32_t l = LookupLabelIndex(upperlabel);
    // The other type exists already, so its state number becomes a reference by adding the base.
    if (l >= 0) return SC_LabelStateField(mobjinfo[type], l) + ORIGINALSTATEBASE;
    const std::string typename_ = UpperCaseAscii(Info_GetMobjNameByNum(type));
    int32_t k = StateNameIndex("S_" + typename_ + "_" + label);
    // Type names may hold blanks while the state name was registered without them, so both
    // spellings are tried.
    if (k < 0) k = StateNameIndex("S_" + RemoveBlanks(typename_) + "_" + label);
    if (k >= 0) return k + ORIGINALSTATEBASE;
  }
  if (!othertype) {
    const int32_t l = LookupLabelIndex(upperlabel);
    // A known label that this actor does not define is not searched among the parsed labels; it
    // falls through to the S_ name below.
    if (l >= 0 && a_.labelstates[l] >= 0) return a_.labelstates[l];
    if (l < 0) {
      const std::string want = TrimText(upperlabel);
      // For labels outside the fixed ten, HEAL included. The first parsed state with the label
      // wins, and its index is already the reference to a new frame.
      for (int32_t i = 0; i < count_; ++i)
        if (!p_.parsed[static_cast<size_t>(i)].label.empty() &&
            TrimText(UpperCaseAscii(p_.parsed[static_cast<size_t>(i)].label)) == want)
          return i;
    }
  }
  // Uses the name as given, with any prefix before the colons still in it.
  const int32_t k = StateNameIndex("S_" + UpperCaseAscii(a_.name) + "_" + name);
  return k >= 0 ? k + ORIGINALSTATEBASE : -1;
}

std::string TSubmission::ResolveGoto(const rtl_state_t& s) const {
  const std::string target = TrimText(s.gototext);
  int32_t value = -1;
  if (target.find_first_of(" +-") != std::string::npos) {
    const std::string compact = RemoveBlanks(target);
    const size_t plus = compact.find('+');
    const size_t minus = compact.find('-');
    // An offset only moves a label that was found.
    if (plus != std::string::npos) {
      const int32_t base = Lookup(compact.substr(0, plus));
      // With See at new frame 4, "See + 2" is compacted to See+2 and gives 6. Adding to a
      // reference of an existing state works the same way, since the base is part of the number.
      if (base >= 0) value = base + TextToInt(compact.substr(plus + 1));
    } else if (minus != std::string::npos) {
      const int32_t base = Lookup(compact.substr(0, minus));
      if (base >= 0) value = base - TextToInt(compact.substr(minus + 1));
    }
  } else {
    value = Lookup(target);
  }
  // A target outside the states it started from would land in another
  // actor's states.
  if (value < 0 || !Valid(value)) {
    p_.WarnAt(s.gotoline, FormatText("SC_ActordefToDEH(): Unknown label \"goto %s\"\r\n", s.gototext));
    return "OriginalFrame 0";
  }
  return Reference(value);
}

std::string TSubmission::Build() {
  if (a_.replacedtype >= 0) {
    // Thing numbers count from 1, so type 0 is written as Thing 1. The alias makes the new name
    // lead to the replaced type, since no type of its own is created.
    Line(FormatText("Thing %d", a_.replacedtype + 1));
    Info_AddMobjNameAlias(a_.name, Info_GetMobjNameByNum(a_.replacedtype));
  } else {
    Line("NewThing " + a_.name);
  }
  Line(a_.inheritsfrom.empty() ? std::string("Inheritsfrom = -1") : "Inheritsfrom = " + a_.inheritsfrom);
  Line(FormatText("Id # = %d", a_.zethednum));
  StateLine("Initial", a_.labelstates[AL_SPAWN], "Spawn");
  Line(FormatText("Hit Points = %d", a_.spawnhealth));
  StateLine("First Moving", a_.labelstates[AL_SEE], "See");
  Line("Alert Sound = " + Sound(a_.seesound));
  Line(FormatText("Reaction Time = %d", a_.reactiontime));
  Line("Attack Sound = " + Sound(a_.attacksound));
  StateLine("Injury", a_.labelstates[AL_PAIN], "Pain");
  Line(FormatText("Pain Chance = %d", a_.painchance));
  Line("Pain Sound = " + Sound(a_.painsound));
  StateLine("Close Attack", a_.labelstates[AL_MELEE], "Melee");
  StateLine("Far Attack", a_.labelstates[AL_MISSILE], "Missile");
  StateLine("Death", a_.labelstates[AL_DEATH], "Death");
  StateLine("Exploding", a_.labelstates[AL_XDEATH], "XDeath");
  StateLine("Heal", a_.labelstates[AL_HEAL], "Heal");
  StateLine("Crash", a_.labelstates[AL_CRASH], "Crash");
  StateLine("Interact", a_.labelstates[AL_INTERACT], "Interact");
  Line("Death Sound = " + Sound(a_.deathsound));
  // Must come before the speed is worked out below, and is stored in the parser for use beyond
  // this function.
  p_.missile = a_.flags[0].find("MF_MISSILE") != std::string::npos;
  int32_t speed = a_.speed;
  // Missiles move in 16.16 units; walkers in whole units.
  if (p_.missile && speed < 2048) speed = static_cast<int32_t>(static_cast<uint32_t>(speed) << 16);
  Line(FormatText("Speed = %d", speed));
  // Real values are scaled to 16.16 units and rounded: 1.5 is written as 98304.
  Line(FormatText("VSpeed = %d", RoundToInt(static_cast<long double>(a_.vspeed) * 65536)));
  Line(FormatText("Pushfactor = %d", RoundToInt(static_cast<long double>(a_.pushfactor) * 65536)));
  // Radius and height are whole units, so a plain shift is enough: 20 becomes 1310720.
  Line(FormatText("Width = %d", static_cast<int32_t>(static_cast<uint32_t>(a_.radius) << 16)));
  Line(FormatText("Height = %d", static_cast<int32_t>(static_cast<uint32_t>(a_.height) << 16)));
  Line(FormatText("Mass = %d", a_.mass));
  Line(FormatText("Missile Damage = %d", a_.damage));
  Line("Action Sound = " + Sound(a_.activesound));
  StateLine("Respawn", a_.labelstates[AL_RAISE], "Raise");
  Line("Bits = " + a_.flags[0]);
  Line("flags_ex = " + a_.flags[1]);
  Line("Custom Sound 1 = " + Sound(a_.customsound1));
  Line("Custom Sound 2 = " + Sound(a_.customsound2));
  Line("Custom Sound 3 = " + Sound(a_.customsound3));
  Line(FormatText("Melee Damage = %d", a_.meleedamage));
  Line("Melee Sound = " + Sound(a_.meleesound));
  Line(FormatText("Explosion Damage = %d", a_.explosiondamage));
  Line(FormatText("Explosion Radius = %d", a_.explosionradius));
  Line("Dropitem = " + a_.dropitem);
  Line("Missiletype = " + a_.missiletype);
  Line("Renderstyle = " + (a_.renderstyle.empty() ? std::string("NORMAL") : a_.renderstyle));
  Line(FormatText("Alpha = %d", a_.alpha));
  Line("flags2_ex = " + a_.flags[2]);
  Line("flags3_ex = " + a_.flags[3]);
  Line("flags4_ex = " + a_.flags[4]);
  Line(FormatText("missileheight = %d", a_.missileheight));
  Line(FormatText("Scale = %d", RoundToInt(static_cast<long double>(a_.scale) * 65536)));
  Line(FormatText("Gravity = %d", RoundToInt(static_cast<long double>(a_.gravity) * 65536)));
  Line("");

  if (count_ > 0) {
    rtl_state_t& lastone = p_.parsed.back();
    // The last state would run on to a state that does not exist, so it is made to follow itself:
    // with 3 states a next of 3 becomes 2.
    if (lastone.next == count_) lastone.next = count_ - 1;
    const std::string upper = UpperCaseAscii(a_.name);
    for (int32_t i = 0; i < count_; ++i) {
      const rtl_state_t& s = p_.parsed[static_cast<size_t>(i)];
      if (statenames != nullptr) {
        // One entry per state, holding several names parted by commas: state 0 of Imp named Walk
        // gets S_IMP0, Walk and Imp::Walk. It is added before the goto below is resolved, so a
        // state can refer to itself and to those before it.
        const std::string own = "S_" + upper + IntToText(i);
        statenames->Add(s.statename.empty() ? own
                                            : own + ", " + s.statename + ", " + a_.name + "::" + s.statename);
      }
      Line(FormatText("Frame NewFrame %d", i));
      Line("Sprite Number = " + s.sprite);
      Line(s.bright ? FormatText("Sprite Subnumber = Bright %d", s.frame) : FormatText("Sprite Subnumber = %d", s.frame));
      Line(FormatText("Duration = %d", s.tics));
      Line(FormatText("Duration 2 = %d", s.tics2));
      // A goto by name is resolved only now, when the labels of the whole actor are known.
      if (s.namedgoto) {
        Line("Next Frame = " + ResolveGoto(s));
      } else if (s.jumpset && (s.next < 0 || !Valid(s.next) ||
                               (s.gotobase >= ORIGINALSTATEBASE) != (s.next >= ORIGINALSTATEBASE))) {
        // An offset that leaves the label's states lands in another actor's.
        p_.WarnAt(s.gotoline, FormatText("SC_ActordefToDEH(): Unknown label \"goto %s\"\r\n", s.gototext));
        Line("Next Frame = OriginalFrame 0");
      } else {
        Line("Next Frame = " + Reference(s.next));
      }
      Line("Codep Frame = " + s.action);
      Line("Unknown 1 = 0");
      Line("Unknown 2 = 0");
      Line(FormatText("Flags_ex = %d", s.flags));
      Line("Owner = " + a_.name);
      Line("");
    }
    Line("");
    Line("");
    Line("SubmitNewFrames");
  }
  Line("");
  Line("");
  return text_;
}

}  // namespace

void SC_SubmitParsedData(TActordefParser& parser) {
  if (!parser.pending) return;
  // Cleared first, so a second call does nothing until pending is set again.
  parser.pending = false;
  // The whole text is built before the reader sees it, so the checks in Build work with the state
  // count from before this actor's frames are read.
  const std::string text = TSubmission(parser).Build();
  if (devparm) {
    PrintText("SC_SubmitParsedData(): Submiting actordef lump to DEH subsystem:\r\n");
    PrintText(text);
    PrintText("--------\r\n");
  }
  DEH_ParseText(text);
}

}  // namespace quarn
