#pragma once
// A loaded level for the game interface: an outer room (sector 0, its west
// wall tagged 7) around an inner room (sector 1, tagged 5, joined by four
// two-sided lines), the player start, and two markers 300 units apart: one
// on the inner floor, one in the outer room. Scripts compile through the
// script manager and run in executors of their own; sounds are recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/spec_fixture.h"
#include "play/p_mobjkeys.h"
#include "scripting/ps_events.h"
#include "scripting/ps_import.h"
#include "scripting/ps_main.h"
#include "scripting/ps_proclist.h"
#include "scripting/psi_game.h"

namespace quarn::test {

struct playedsound_t {
  soundorigin_t origin;
  int32_t sound;
};

class TGameScriptTest : public TSpecialTest {
 public:
  static constexpr const char* kGameActors =
      "ACTOR Marker 3200\n"
      "{\n"
      "  Radius 8\n"
      "  Height 32\n"
      "  Health 40\n"
      "  Mass 70\n"
      "  SeeSound \"blip\"\n"
      "  +SHOOTABLE\n"
      "  +COUNTKILL\n"
      "  States\n"
      "  {\n"
      "  Spawn:\n"
      "    TNT1 A -1\n"
      "    Stop\n"
      "  Death:\n"
      "    TNT1 A -1\n"
      "    Stop\n"
      "  }\n"
      "}\n"
      "ACTOR Spark 3300\n"
      "{\n"
      "  Radius 2\n"
      "  Height 2\n"
      "  +MISSILE\n"
      "  +NOGRAVITY\n"
      "  States\n"
      "  {\n"
      "  Spawn:\n"
      "    TNT1 A -1\n"
      "    Stop\n"
      "  }\n"
      "}\n"
      "ACTOR Ember\n"
      "{\n"
      "  Radius 2\n"
      "  Height 2\n"
      "  +MISSILE\n"
      "  +NOGRAVITY\n"
      "  States\n"
      "  {\n"
      "  Spawn:\n"
      "    TNT1 A -1\n"
      "    Stop\n"
      "  }\n"
      "}\n";

 protected:
  void SetUp() override {
    TSpecialTest::SetUp();
    SC_ParseActordefLump(kGameActors);
    marker_ = Info_GetMobjNumForName("Marker");
    spark_ = Info_GetMobjNumForName("Spark");
    ember_ = Info_GetMobjNumForName("Ember");
    ASSERT_GE(marker_, 0);
    ASSERT_GE(spark_, 0);
    ASSERT_GE(ember_, 0);
    playeringame[0] = true;
    consoleplayer = 0;
    PS_Init();
    Played().clear();
    PS_PlaySoundHook = [](soundorigin_t origin, int32_t sfx, bool) { Played().push_back({origin, sfx}); };
    LoadGameMap();
    ASSERT_NE(players[0].mo, nullptr);
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
      if (t->function != P_RunMobj) continue;
      mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      if (mo->type == marker_) (mo->x < 700 * U ? m1_ : m2_) = mo;
    }
    ASSERT_NE(m1_, nullptr);
    ASSERT_NE(m2_, nullptr);
  }
  void TearDown() override {
    PS_CurrentActor = nullptr;
    PS_CurrentActorKey = 0;
    PS_PlaySoundHook = S_PlaySound;
    PS_ShutDown();
    PAK_ShutDown();
    for (bool& p : playeringame) p = false;
    TSpecialTest::TearDown();
  }

  // The data of the special tests, two numbered variants of one sound
  // (BOOM1, BOOM2) and the map.
  void LoadGameMap() {
    Unmount();
    lumplist_t l = SpecialLumps();
    l.push_back({"DSBOOM1", std::string(64, '\x80')});
    l.push_back({"DSBOOM2", std::string(64, '\x80')});
    for (const auto& lump : Map().Lumps("E1M1")) l.push_back(lump);
    WriteWad("game.wad", l);
    files_.Add("game.wad");
    W_InitMultipleFiles(files_);
    R_InitData();
    ASSERT_EQ(Load(), "");
    Take();
    M_ResetRandom();
    leveltime = 0;
  }

  static TMapWriter Map() {
    TMapWriter m;
    const int32_t outer = m.Sector(0, 256, 0, 0);
    const int32_t inner = m.Sector(0, 256, 0, 5);
    const int32_t west = m.Room({{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}}, outer);
    m.lines[static_cast<size_t>(west)].tag = 7;
    const int32_t a = m.Vertex(384, 384), b = m.Vertex(384, 640), c = m.Vertex(640, 640), d = m.Vertex(640, 384);
    m.TwoSided(a, b, inner, outer);
    m.TwoSided(b, c, inner, outer);
    m.TwoSided(c, d, inner, outer);
    m.TwoSided(d, a, inner, outer);
    m.Thing(100, 100, 1, 0);
    m.Thing(512, 512, 3200, 0);
    m.Thing(812, 512, 3200, 0);
    return m;
  }

  static std::vector<playedsound_t>& Played() {
    static std::vector<playedsound_t> list;
    return list;
  }

  // Compiles a program; empty (with a failure) when it does not compile.
  static std::string Compile(const std::string& source) {
    std::string container;
    if (!ps_scriptmanager->Compiler().CompileScript(source, container)) {
      std::string all;
      TZethCompiler& c = ps_scriptmanager->Compiler();
      for (int32_t i = 0; i < c.GetMessageCount(); ++i) all += c.GetMessage(i)->MessageText() + "\n";
      ADD_FAILURE() << source << "\n" << all;
      return std::string();
    }
    return container;
  }

  // The program text: the game unit, two helpers that turn values into
  // text, and the body with $M1, $M2 and $P replaced by the keys of the
  // markers and of the player's object.
  std::string Program(std::string body, const std::string& vars = "") const {
    auto put = [&](const std::string& what, uint32_t key) {
      for (size_t at; (at = body.find(what)) != std::string::npos;) body.replace(at, what.size(), std::to_string(key));
    };
    put("$M1", m1key());
    put("$M2", m2key());
    put("$P", players[0].mo->key);
    return "uses ps_game;\r\n"
           "function B(const v: boolean): string; begin if v then Result := 'true' else Result := 'false'; end;\r\n"
           "function I(const v: Int64): string; begin Result := IntToStr(v); end;\r\n"
           "function J(const a: TIntegerArray): string; var k: integer; begin Result := '';\r\n"
           "  for k := 0 to GetArrayLength(a) - 1 do begin if k > 0 then Result := Result + ',';\r\n"
           "  Result := Result + IntToStr(a[k]); end; end;\r\n"
           "function JA(const a: TActorArray): string; var k: integer; begin Result := '';\r\n"
           "  for k := 0 to GetArrayLength(a) - 1 do begin if k > 0 then Result := Result + ',';\r\n"
           "  Result := Result + IntToStr(a[k]); end; end;\r\n" +
           (vars.empty() ? std::string() : "var " + vars + "\r\n") + "begin\r\n" +
           body + "\r\nend.";
  }

  // Runs the body with the given current actor (none: outside any run);
  // what it printed, lines joined by "|".
  std::string Run(const std::string& body, mobj_t* current = nullptr, const std::string& vars = "") {
    const std::string container = Compile(Program(body, vars));
    if (container.empty()) return "<no compile>";
    TZethExec exec;
    if (!exec.LoadData(container)) return "<no load>";
    Take();
    PS_CurrentActor = current;
    PS_CurrentActorKey = current ? current->key : 0;
    const bool ok = exec.Run();
    PS_CurrentActor = nullptr;
    PS_CurrentActorKey = 0;
    if (!ok) return "<run error " + RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam) + ">";
    std::string out = Take();
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "|");
    if (!out.empty() && out.back() == '|') out.pop_back();
    return out;
  }

  uint32_t m1key() const { return m1_->key; }
  uint32_t m2key() const { return m2_->key; }

  int32_t marker_ = -1;
  int32_t spark_ = -1;
  int32_t ember_ = -1;
  mobj_t* m1_ = nullptr;  // on the inner floor
  mobj_t* m2_ = nullptr;  // in the outer room, 300 units east
};

}  // namespace quarn::test
