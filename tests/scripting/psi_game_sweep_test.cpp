// Every routine of the game unit called with each bad argument: no run
// error, no crash, the neutral result, and the level left as it was.
#include <map>
#include <set>
#include <sstream>

#include "scripting/psi_game_fixture.h"
#include "support/state_hash.h"

namespace quarn::test {
namespace {

struct param_t {
  std::string name;
  std::string type;  // lower case
};

// A declaration taken apart, with one params entry per name, so "a, b: T" fills two entries of
// type "t". The result may carry a leading "!" when it comes from the item's resultType, and the
// call builder in the test relies on that mark.
struct routine_t {
  std::string name;
  std::vector<param_t> params;
  std::string result;  // lower case; empty for a procedure
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, and a plain char may be signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Semicolons are cut from the end but not from the front, so " LongWord;" becomes "LongWord".
// Blank input gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t;");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "function F(const a, b: T; c: U): R;" read back into its parts.
routine_t Parse(const std::string& decl) {
  routine_t r;
  const size_t space = decl.find(' ');
  const size_t open = decl.find('(');
  const size_t close = decl.rfind(')');
  // The name ends at the parenthesis or, without parameters, at the first colon or semicolon. For
  // "function Actor: LongWord;" space is 8, open is npos and nameEnd is 14, which leaves "Actor".
  const size_t nameEnd = std::min(open, decl.find_first_of(":;", space));
  r.name = Trim(decl.substr(space + 1, nameEnd - space - 1));
  if (open != std::string::npos) {
    std::stringstream groups(decl.substr(open + 1, close - open - 1));
    for (std::string group; std::getline(groups, group, ';');) {
      group = Trim(group);
      if (group.rfind("const ", 0) == 0) group = group.substr(6);
      const size_t colon = group.find(':');
      const std::string type = Lower(Trim(group.substr(colon + 1)));
      std::stringstream names(group.substr(0, colon));
      for (std::string n; std::getline(names, n, ',');) r.params.push_back({Trim(n), type});
    }
  }
  // The search for the result's colon starts behind the closing parenthesis, as the parameters
  // have colons of their own. Without parentheses it starts at the end of the name.
  const size_t after = close == std::string::npos ? nameEnd : close + 1;
  const size_t colon = decl.find(':', after);
  if (decl.rfind("function", 0) == 0 && colon != std::string::npos) r.result = Lower(Trim(decl.substr(colon + 1)));
  return r;
}

// Extends StateHash with sector, side and line fields, so that a call which changes the level's
// records shows up as a different value. Two hashes compare only within the same run of the level,
// with the same record counts.
uint32_t MapHash() {
  uint32_t crc = StateHash();
  for (int32_t i = 0; i < numsectors; ++i) {
    const sector_t& s = sectors[i];
    for (int32_t v : {s.floorheight, s.ceilingheight, int32_t(s.floorpic), int32_t(s.ceilingpic),
                      int32_t(s.lightlevel), int32_t(s.special), int32_t(s.tag), s.floor_xoffs, s.floor_yoffs,
                      s.ceiling_xoffs, s.ceiling_yoffs, s.renderflags, s.gravity})
      crc = statehash::AddValue(crc, v);
  }
  // Takes the raw bytes of a side up to its sector member, which leaves that member out. A field
  // placed behind it in side_t would not be covered.
  for (int32_t i = 0; i < numsides; ++i)
    crc = statehash::Add(crc, &sides[i], offsetof(side_t, sector));
  for (int32_t i = 0; i < numlines; ++i)
    for (int32_t v : {int32_t(lines[i].flags), int32_t(lines[i].special), int32_t(lines[i].tag), lines[i].renderflags})
      crc = statehash::AddValue(crc, v);
  return crc;
}

class TGameSweepTest : public TGameScriptTest {
 protected:
  // The bad values of a parameter, by its name and the routine's.
  std::vector<std::string> Bad(const routine_t& r, const param_t& p) const {
    // The order of the tests below matters, as the first match wins: a longword is treated as a
    // key whatever its name, except "flag", and a string is recognised before any name is looked
    // at.
    const std::string n = Lower(p.name);
    const std::string big = "2147483647";
    // Values for an index into a table of count records: one below the first, one past the last,
    // and the largest int32. With 10 sides that is -1, 10 and 2147483647.
    auto table = [&](int32_t count) { return std::vector<std::string>{"-1", std::to_string(count), big}; };
    if (p.type == "longword" && n != "flag")
      return {"0", big, std::to_string(removed_), "123456789", "2147483646"};
    if (n == "flag" || n == "flg") return {"32", "63", "192", n == "flag" ? "4294967295" : "-1"};
    if (p.type == "string") return {"''", "'   '", "'" + std::string(300, 'q') + "'", "'-'", "'nosuch'"};
    if (n == "plnum") return {"-1", "4", "1", "3", big};
    if (n == "card" || n == "key") return {"6", "-1", big};
    if (n == "weapon") return {"9", "-1", big};
    if (n == "ammotype") return {"4", "-1", big};
    if (n == "powertype") return {"6", "-1", big};
    if (n == "sd") return table(numsides);
    if (n == "ld" || n == "line") return table(numlines);
    if (n == "sec" || n == "secid") return table(numsectors);
    if (n == "v") return table(numvertexes);
    if (n == "typ") return table(nummobjtypes);
    if (n == "en" || n == "ednum") return {"-1", big};
    // The name "id" alone does not tell which table is meant, so the routine's name picks the
    // count, with sectors as the fallback.
    if (n == "id") {
      const int32_t count = r.name == "TVertex" ? numvertexes : r.name == "TSide" ? numsides
                          : r.name == "TLine" ? numlines : numsectors;
      return table(count);
    }
    if (p.type == "boolean") return {"true", "false"};
    return {"65536"};  // a plain value: the others make the call bad
  }

  // Whether the routine takes anything that names a record.
  bool Named(const routine_t& r) const {
    // A list of more than one value marks a parameter that can be bad. The plain fallback has a
    // single value and booleans are excluded, so a second fallback value in Bad would pull every
    // routine with a plain parameter into the sweep.
    for (const param_t& p : r.params) {
      const std::vector<std::string> b = Bad(r, p);
      if (b.size() > 1 && p.type != "boolean") return true;
    }
    return false;
  }

  // Key of an actor that has already been removed. The test sets it before the first call of Bad,
  // which offers it as a stale key.
  uint32_t removed_ = 0;
};

TEST_F(TGameSweepTest, EveryRoutineGivesItsNeutralValueForEachBadArgument) {
  mobj_t* gone = P_CreateMobj(300 * U, 300 * U, 0, marker_, nullptr);
  // The key is read before the removal, since the actor must not be touched afterwards.
  removed_ = gone->key;
  RemoveSelf(gone);

  TProcedureList* unit = PS_FindUnit("PS_GAME");
  ASSERT_NE(unit, nullptr);
  // The unit's 243 routines, from the current actor's key to the subsector
  // of a point.
  ASSERT_EQ(unit->Items().size(), 243u);
  EXPECT_EQ(unit->Items().front().declaration, "function Actor: LongWord;");
  EXPECT_EQ(unit->Items().back().declaration,
            "function R_PointInSubSector(const x: fixed_t; const y: fixed_t): integer;");
  std::vector<routine_t> routines;
  for (const procedureitem_t& item : unit->Items()) {
    routine_t r = Parse(item.altDeclaration);
    // The registered result type takes precedence over the one parsed from the declaration.
    if (!item.resultType.empty()) r.result = Lower(item.resultType);
    // Without parameters nothing can be bad; arrays are merged as they come.
    if (r.params.empty() || r.name == "MergeActorArrays") continue;
    routines.push_back(r);
  }

  // The neutral values; a few routines give what their look-up gives.
  const std::set<std::string> neutral = {"", "0", "false", "2147483647"};
  const std::map<std::string, std::set<std::string>> alsoNeutral = {
      {"GetSectorGravity", {"65536"}},   {"ActorTypeFromEditorNumber", {"-1", std::to_string(Info_GetMobjNumForEdNum(-1))}},
      {"ActorTypeFromName", {"-1"}},
      {"GetLineBackSide", {"-1"}},
  };
  // Taken after the actor's removal, so that the setup itself does not count as a change.
  const uint32_t before = MapHash();
  const uint32_t statebefore = StateHash();
  const int32_t extbefore = extrndindex;
  // Five rounds reach every entry, as the longest lists in Bad hold five values. Shorter ones wrap
  // round: a table list gives -1, count, big, -1, count.
  for (int32_t round = 0; round < 5; ++round) {
    std::string body;
    std::vector<std::string> names;
    for (const routine_t& r : routines) {
      if (!Named(r)) continue;
      std::string args;
      for (const param_t& p : r.params) {
        const std::vector<std::string> b = Bad(r, p);
        // All parameters of a call use the same round number, so they are bad together; the
        // combinations are not crossed.
        args += (args.empty() ? "" : ", ") + b[static_cast<size_t>(round) % b.size()];
      }
      const std::string call = r.name + "(" + args + ")";
      std::string text;
      // A procedure becomes a bare statement and leaves text empty. This case must come first,
      // because a later one reads result[0]. Functions are wrapped by result type so that each
      // prints one value.
      if (r.result.empty()) body += call + ";\r\n";
      else if (r.result == "!tactor") text = "I(" + call + ".key)";
      else if (r.result[0] == '!') text = "I(" + call + ".ID)";
      else if (r.result == "string") text = "'' + " + call;
      else if (r.result == "boolean") text = "B(" + call + ")";
      else if (r.result == "tactorarray") text = "JA(" + call + ")";
      else if (r.result == "tintegerarray") text = "J(" + call + ")";
      else text = "I(" + call + ")";
      if (!text.empty()) {
        body += "Writeln(" + text + ");\r\n";
        // Names grow in step with the Writeln lines, which lets a result be matched to its routine
        // by position.
        names.push_back(r.name);
      }
    }
    const std::string out = Run(body);
    std::vector<std::string> values;
    std::stringstream lines(out);
    // An empty field between two bars is kept as an empty value, which counts as neutral.
    for (std::string v; std::getline(lines, v, '|');) values.push_back(v);
    // A run may print one warning line per new sound name.
    std::vector<std::string> results;
    for (const std::string& v : values)
      if (v.rfind("I_Warning", 0) != 0) results.push_back(v);
    // The check has to stop the test, since with differing counts the loop below would blame the
    // wrong routine or read past the end.
    ASSERT_EQ(results.size(), names.size()) << "round " << round << ": " << out;
    for (size_t i = 0; i < names.size(); ++i) {
      const auto extra = alsoNeutral.find(names[i]);
      const bool ok = neutral.count(results[i]) > 0 ||
                      (extra != alsoNeutral.end() && extra->second.count(results[i]) > 0);
      EXPECT_TRUE(ok) << names[i] << " round " << round << " gave " << results[i];
    }
    // Sounds draw their variant with P_ExtRandom even when there is one.
    extrndindex = extbefore;
    // The baseline is not taken anew between rounds, so a lasting change also fails the rounds
    // after it; the first one reported is where it happened.
    EXPECT_EQ(MapHash(), before) << "round " << round;
    // MapHash starts from this same hash, so a failure above without one here points to the
    // sector, side or line fields.
    EXPECT_EQ(StateHash(), statebefore) << "round " << round;
  }
}

}  // namespace
}  // namespace quarn::test
