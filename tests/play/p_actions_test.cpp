// Parameterised actions on real map objects: the parameter checks, go-to
// and jump families, custom parameters, variables, console commands,
// spawning, sounds, movement, flags, translucency and properties, and the
// actor expression functions filled from real objects.
#include <gtest/gtest.h>

#include <string>

#include "base/c_con.h"
#include "base/i_system.h"
#include "definitions/sc_evaluate.h"
#include "mobj_fixture.h"

namespace quarn {
namespace {

using MobjTest = test::TMobjTest;

// One actor per behaviour: its spawn state runs the action after one tic
// (the spawn state's own action is never run), then it waits in "Rest".
std::string Actor(const std::string& name, const std::string& action, const std::string& extra = "",
                  const std::string& flags = "") {
  // With the spawn state at number s, the action is at s + 1, Rest at s + 2 and the first state of
  // the extra text at s + 3; the tests count offsets by this. The action state lasts 5 tics, so an
  // actor that did not jump is still in it when checked. Tests also rely on the health of 9, the
  // radius of 8 and the height of 16.
  return "ACTOR " + name + "\n{\n  Health 9\n  Radius 8\n  Height 16\n  Speed 10\n" + flags +
         "  States\n  {\n  Spawn:\n    TNT1 A 1\n    TNT1 B 5 " + action +
         "\n  Rest:\n    TNT1 C -1\n    Stop\n" + extra + "  }\n}\n";
}

// Run serves actions that need nothing but the actor. Where a target, angle or momentum matters, a
// test calls Spawn, sets it and then calls Tic, since the action runs within that tic.
class ActionTest : public MobjTest {
 protected:
  // The object after its action state was entered.
  mobj_t* Run(const std::string& name) {
    // The object starts at the origin, in the sector with floor 0. Its spawn state lasts one tic,
    // so a single pass takes it into the action state. That pass also runs the other objects in
    // the level.
    mobj_t* mo = Spawn(name);
    Tic();
    return mo;
  }
  // Empties the recorded text, so a second call reports only what was printed since. Text other
  // than warnings is dropped, which is why an empty result means no warnings rather than no
  // output.
  std::string Warnings() {
    const std::string t = Take();
    std::string w;
    // Each piece runs up to and including its newline. For "I_Warning: x\r\n" at 0 the newline is
    // at 13, so 14 characters are taken and the carriage return stays in the text that tests
    // compare.
    for (size_t at = t.find("I_Warning: "); at != std::string::npos; at = t.find("I_Warning: ", at + 1))
      w += t.substr(at, t.find('\n', at) - at + 1);
    return w;
  }
};

TEST_F(ActionTest, WrongParameterCountsWarnOncePerState) {
  Actordef(Actor("Jumper3", "Jump(256, 1, 2)") + Actor("NoList", "Jump") +
           Actor("TooFew", "ChangeVelocity()") + Actor("ZeroCount", "ThrustZ(1, 2)") +
           Actor("Fewest", "TraceNearestPlayer()") + Actor("Chg", "ChangeFlag(SOLID)"));
  // Drops what the parse printed, so that only the actions' own output is compared.
  Take();
  struct Case {
    const char* actor;
    const char* warning;
  };
  const Case cases[] = {
      {"Jumper3",
       "I_Warning: P_CheckStateParams(): Parameter list has 3 parameters, but 2 parameters expected\r\n"},
      {"NoList", "I_Warning: P_CheckStateParams(): Parameter list is null, 2 parameters expected\r\n"},
      {"ZeroCount",
       "I_Warning: P_CheckStateParams(): Parameter list has 2 parameters, but 1 parameters expected\r\n"},
      {"Chg",
       "I_Warning: P_CheckStateParams(): Parameter list has 1 parameters, but at least 2 parameters expected\r\n"},
  };
  for (const Case& c : cases) {
    const int32_t rest = Label(c.actor, "Rest");
    mobj_t* first = Run(c.actor);
    const std::string printed = Take();
    EXPECT_NE(printed.find(c.warning), std::string::npos) << c.actor << ": " << printed;
    // A failed check stops the jump, so the actor is still in its action state and not in Rest.
    EXPECT_NE(StateOf(first), rest) << c.actor;
    // A second actor running the state gets no further warning.
    Run(c.actor);
    // The second actor has entered the same state, and the tics give both time to go on. The mark
    // that a warning was given is on the state, which actors of the type share, and not on the
    // object.
    for (int32_t i = 0; i < 3; ++i) Tic();
    EXPECT_EQ(Warnings(), "") << c.actor;
  }
  // The null-list warning names the expected count on the same line.
  Actordef(Actor("NoList2", "Jump"));
  Take();
  // A new actor is needed here because the state of NoList has already given its warning. The
  // whole warning text is compared, where the loop above only searched for it.
  Run("NoList2");
  EXPECT_EQ(Warnings(), "I_Warning: P_CheckStateParams(): Parameter list is null, 2 parameters expected\r\n");

  // The check itself: expected 0 and the three modes.
  mobj_t* mo = Spawn("Jumper3");
  // The new object is still in its spawn state, and the mark is cleared on that state so the next
  // check may print. The second call then prints nothing, yet still returns false.
  mo->state->flags_ex &= ~MF_EX_STATE_PARAMSWARNED;
  EXPECT_FALSE(P_CheckStateParams(mo, 0, 0));
  EXPECT_EQ(Take(), "I_Warning: P_CheckStateParams(): Expected params can not be 0\r\n");
  EXPECT_FALSE(P_CheckStateParams(mo, 0, 0));
  EXPECT_EQ(Take(), "");
  // Moves the object to the state that holds the three items 256, 1 and 2, which the table below
  // is counted against.
  P_SetMobjState(mo, Label("Jumper3", "Spawn") + 1);
  Take();
  struct Mode {
    int32_t expected, mode;
    bool ok;
  };
  // Against three items, mode 0 wants the exact count, mode 1 at least that many and mode 2 at
  // most that many: 4 fails under mode 1 and passes under mode 2. An expected count of -1 is
  // accepted although three items are there.
  const Mode modes[] = {{3, 0, true}, {2, 0, false}, {2, 1, true}, {4, 1, false}, {4, 2, true},
                        {2, 2, false}, {-1, 0, true}, {3, 3, true}};
  for (const Mode& m : modes) {
    EXPECT_EQ(P_CheckStateParams(mo, m.expected, m.mode), m.ok) << m.expected << " " << m.mode;
  }
}

TEST_F(ActionTest, JumpsAndGoTos) {
  Actordef(Actor("Always", "Jump(256, Rest)") + Actor("Never", "Jump(0, Rest)") +
           Actor("Lower2", "JumpIfHealthLower(10, 2)", "  Far:\n    TNT1 D -1\n    Stop\n") +
           Actor("Lower0", "JumpIfHealthLower(10, 0)") + Actor("GoDeath", "GoTo(255, Death)",
                                                              "  Death:\n    TNT1 E -1\n    Stop\n") +
           Actor("If", "JumpIf(HEALTH == 9, Rest)") + Actor("IfNot", "JumpIf(HEALTH > 9, Rest)") +
           Actor("Nowhere", "GoTo(255, NoSuchLabel)") + Actor("OffsetFar", "JumpIfMapIntegerLess(n, 5, 9000)") +
           Actor("Pick", "RandomGoto(Rest, Spawn)") + Actor("PickNone", "RandomGoto()"));
  Take();
  struct Case {
    const char* actor;
    const char* wantlabel;  // nullptr: stays in its action state
    // Added to the state of wantlabel; it has no part where wantlabel is null.
    int32_t offset;
  };
  // A chance of 256 is above any byte drawn and 0 is above none, so Always and Never don't depend
  // on luck. Lower2 counts its offset of 2 from the action state: s + 1 + 2 is s + 3, one past
  // Rest and the start of Far. Lower0 meets its condition too, as 9 is below 10, but an offset of
  // 0 leaves it in place.
  const Case cases[] = {
      {"Always", "Rest", 0},     {"Never", nullptr, 0},   {"Lower2", "Rest", 1},
      {"Lower0", nullptr, 0},    {"GoDeath", "Death", 0}, {"If", "Rest", 0},
      {"IfNot", nullptr, 0},
  };
  for (const Case& c : cases) {
    mobj_t* mo = Run(c.actor);
    const int32_t want = c.wantlabel != nullptr ? Label(c.actor, c.wantlabel) + c.offset : Label(c.actor, "Spawn") + 1;
    EXPECT_EQ(StateOf(mo), want) << c.actor;
  }
  EXPECT_EQ(Warnings(), "");

  // GoTo resolves the label once: a later change of the actor's type
  // does not change the cached state.
  const int32_t death = Label("GoDeath", "Death");
  mobj_t* changed = Spawn("GoDeath");
  // The loop above has already run this state, so its label is resolved. Always has no Death
  // label, and a fresh look-up by the new type would not end in this state.
  changed->type = Type("Always");
  Tic();
  EXPECT_EQ(StateOf(changed), death);

  // Labels that resolve nowhere and offsets outside the table do nothing
  // and warn once for the state.
  mobj_t* nowhere = Run("Nowhere");
  EXPECT_EQ(StateOf(nowhere), Label("Nowhere", "Spawn") + 1);
  EXPECT_FALSE(P_MobjRemoved(nowhere));
  // The label look-up gives -1 when it finds nothing, and the state check turns that down before
  // the object is touched, so the actor stays in the level.
  EXPECT_NE(Warnings().find("P_CheckStateNum(): State -1 of \"NOWHERE\" is outside the state table"),
            std::string::npos);
  Run("Nowhere");
  EXPECT_EQ(Warnings(), "");
  // The variable n was not set and reads as 0, which is less than 5, so the jump is tried. Its
  // offset of 9000 points past the table.
  mobj_t* far = Run("OffsetFar");
  EXPECT_FALSE(P_MobjRemoved(far));
  EXPECT_NE(Warnings().find("is outside the state table"), std::string::npos);

  // RandomGoto picks among its items; with none it does nothing.
  bool rest = false, spawn = false;
  // Twenty new actors, so that both items get their turn; one run could only show one of them.
  for (int32_t i = 0; i < 20; ++i) {
    mobj_t* mo = Run("Pick");
    rest = rest || StateOf(mo) == Label("Pick", "Rest");
    spawn = spawn || StateOf(mo) == Label("Pick", "Spawn");
  }
  EXPECT_TRUE(rest && spawn);
  mobj_t* none = Run("PickNone");
  EXPECT_EQ(StateOf(none), Label("PickNone", "Spawn") + 1);
}

TEST_F(ActionTest, CustomParametersAndTheirJumps) {
  Actordef(Actor("Setter", "SetCustomParam(hits, 4)") + Actor("Adder", "AddCustomParam(hits, 3)") +
           Actor("Subber", "SubtractCustomParam(hits, 3)") + Actor("TAdder", "AddTargetCustomParam(hits, 1)") +
           Actor("TSetter", "SetTargetCustomParam(hits, 8)") +
           Actor("IfParam", "JumpIfCustomParam(hits, 2, Rest)") +
           Actor("IfLess", "GoToIfCustomParamLess(hits, 1, Rest)") +
           Actor("IfTargetGreater", "JumpIfTargetCustomParamGreater(hits, 5, Rest)") + Actor("Plain", "Stop"));
  Take();
  // The item was upper-cased when parsed, and the tests read it as "HITS" and as "hits": the case
  // of a parameter's name does not matter.
  EXPECT_EQ(P_GetMobjCustomParam(Run("Setter"), "HITS", 0), 4);
  EXPECT_EQ(P_GetMobjCustomParam(Run("Adder"), "hits", 0), 3);
  // A parameter that was not set counts from 0, so subtracting 3 leaves -3 and is not held at 0.
  EXPECT_EQ(P_GetMobjCustomParam(Run("Subber"), "hits", 0), -3);

  mobj_t* victim = Spawn("Plain");
  mobj_t* a = Spawn("TAdder");
  // The target has to be in place before the tic, as the action runs within it.
  a->target = victim;
  Tic();
  EXPECT_EQ(P_GetMobjCustomParam(victim, "hits", 0), 1);
  mobj_t* lonely = Run("TAdder");
  // Without a target nothing is written, and the actor does not get the parameter in the target's
  // place.
  EXPECT_EQ(lonely->customparams, nullptr);
  mobj_t* s = Spawn("TSetter");
  s->target = victim;
  Tic();
  // The set action replaces the 1 left by the adder; adding would have given 9.
  EXPECT_EQ(P_GetMobjCustomParam(victim, "hits", 0), 8);

  mobj_t* j = Spawn("IfParam");
  P_SetMobjCustomParam(j, "hits", 2);
  Tic();
  EXPECT_EQ(StateOf(j), Label("IfParam", "Rest"));
  // Here the parameter is absent and reads 0, which is not 2, so there is no jump.
  EXPECT_EQ(StateOf(Run("IfParam")), Label("IfParam", "Spawn") + 1);
  EXPECT_EQ(StateOf(Run("IfLess")), Label("IfLess", "Rest"));  // absent reads 0
  mobj_t* t = Spawn("IfTargetGreater");
  t->target = victim;
  Tic();
  // The victim still holds 8 from the setter above, which is greater than 5. The next line runs
  // the same actor without a target, and it stays where it is.
  EXPECT_EQ(StateOf(t), Label("IfTargetGreater", "Rest"));
  EXPECT_EQ(StateOf(Run("IfTargetGreater")), Label("IfTargetGreater", "Spawn") + 1);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ActionTest, MapAndWorldVariables) {
  // Parameter texts reach the actions upper-cased, as all definition text.
  Actordef(Actor("Greeter", "SetMapStr(greeting, hello, world)") + Actor("Empty", "SetWorldStr(nothing)") +
           Actor("Counter", "SetMapInt(laps, 3)") + Actor("Floaty", "SetWorldFloat(ratio, 0.5)") +
           Actor("IfLaps", "JumpIfMapIntegerGreater(laps, 2, Rest)") +
           Actor("IfRatio", "GoToIfWorldFloatLess(ratio, 0.75, Rest)") +
           Actor("IfWord", "JumpIfWorldStringEqual(word, abc, Rest)") +
           Actor("IfMapEq", "JumpIfMapStringEqual(greeting, hello, 1)") +
           Actor("IfWorldEq", "JumpIfWorldIntegerEqual(count, 7, 1)"));
  Take();
  Run("Greeter");
  // The value was split at its comma into two items and is put together again with one blank.
  EXPECT_EQ(Vars()["m:GREETING"], "HELLO WORLD");
  Run("Empty");
  // The entry is counted before it is read, because reading the map with [] would create a missing
  // entry and the count would prove nothing.
  EXPECT_EQ(Vars().count("w:NOTHING"), 1u);
  EXPECT_EQ(Vars()["w:NOTHING"], "");
  Run("Counter");
  EXPECT_EQ(Vars()["m:LAPS"], "3");
  Run("Floaty");
  EXPECT_EQ(Vars()["w:RATIO"], "0.5");
  // Uses the 3 that Counter stored above, and the next line the 0.5 from Floaty, so these checks
  // depend on the order of the runs.
  EXPECT_EQ(StateOf(Run("IfLaps")), Label("IfLaps", "Rest"));
  EXPECT_EQ(StateOf(Run("IfRatio")), Label("IfRatio", "Rest"));
  Vars()["w:WORD"] = "abc";  // compared case-sensitively
  EXPECT_EQ(StateOf(Run("IfWord")), Label("IfWord", "Spawn") + 1);
  Vars()["w:WORD"] = "ABC";
  EXPECT_EQ(StateOf(Run("IfWord")), Label("IfWord", "Rest"));

  // The string-equal map jump acts only with a target; it takes an offset.
  Vars()["m:GREETING"] = "HELLO";
  EXPECT_EQ(StateOf(Run("IfMapEq")), Label("IfMapEq", "Spawn") + 1);
  mobj_t* m = Spawn("IfMapEq");
  // Any object will do as the target; the action asks for one but compares the map variable. An
  // offset of 1 from the action state is Rest.
  m->target = Spawn("Counter");
  Tic();
  EXPECT_EQ(StateOf(m), Label("IfMapEq", "Rest"));
  Vars()["w:COUNT"] = "7";
  EXPECT_EQ(StateOf(Run("IfWorldEq")), Label("IfWorldEq", "Rest"));
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ActionTest, ConsoleCommandsQueueAsGameData) {
  Actordef(Actor("Talker", "ConsoleCommand(writeln, \"from the actor\")"));
  // The console must be started before the action adds a command to its queue. The fixture neither
  // starts nor stops it, so this test does both.
  C_Init();
  Take();
  Run("Talker");
  // Queued, not run inside the action.
  EXPECT_EQ(Take().find("from the actor"), std::string::npos);
  C_ShutDown();
  OutputHook = [](const std::string& text) { Printed() += text; };
}

TEST_F(ActionTest, GlobalEarthQuakeShakesEveryPlayerInTheGame) {
  Actordef(Actor("Quake", "GlobalEarthQuake(3)"));
  // Slot 1 is left out on purpose, to show that a player who is not in the game is passed over. No
  // player objects are needed, as the effect is kept in the player's record.
  playeringame[0] = playeringame[2] = true;
  Run("Quake");
  EXPECT_EQ(players[0].viewfx2, 3 * FRACUNIT);
  EXPECT_EQ(players[1].viewfx2, 0);
  EXPECT_EQ(players[2].viewfx2, 3 * FRACUNIT);
}

TEST_F(ActionTest, SpawningItems) {
  Actordef(Actor("Spawner", "SpawnItem(Ball, 10, 4, 90)") +
           "ACTOR Ball\n{\n  Radius 6\n  Height 6\n  States\n  {\n  Spawn:\n    TNT1 A -1\n    Stop\n  }\n}\n" +
           Actor("ExTurn", "SpawnItemEx(Ball, 0, 0, 0, 0, 0, 0, 90, 4)") +
           Actor("ExRot", "SpawnItemEx(Ball, 16, 0, 8, 2, 0, 1, 0, 0)") +
           Actor("ExAbs", "SpawnItemEx(Ball, 16, 0, 0, 2, 0, 0, 0, 2 | 8)") +
           Actor("ExNever", "SpawnItemEx(Ball, 16, 0, 0, 0, 0, 0, 0, 0, 1)") +
           Actor("Bad", "SpawnItem(NoSuchBall)"));
  Take();
  mobj_t* s = Spawn("Spawner");
  s->angle = 0;
  Tic();
  // New thinkers join the end of the list, so the last one is the object just spawned. This holds
  // only if nothing else was made after it.
  const mobj_t* ball = reinterpret_cast<const mobj_t*>(thinkercap.prev);
  EXPECT_EQ(ball->type, Type("Ball"));
  // 10 + 8 + 6 units at 90 degrees, 4 up, facing the spawner's way.
  EXPECT_NEAR(ball->x, 0, FRACUNIT / 16);
  EXPECT_NEAR(ball->y, 24 * FRACUNIT, FRACUNIT / 16);
  EXPECT_EQ(ball->z, 4 * FRACUNIT);
  EXPECT_EQ(ball->angle, 0u);

  Run("ExTurn");
  EXPECT_EQ(reinterpret_cast<const mobj_t*>(thinkercap.prev)->angle, 90u);  // angle units, no degrees
  mobj_t* rot = Spawn("ExRot");
  rot->angle = ANG90;
  Tic();
  const mobj_t* r = reinterpret_cast<const mobj_t*>(thinkercap.prev);
  // The new object runs its thinker in the same pass: one tic of its
  // momentum carries it (2 along y, 1 up, where gravity takes the rise).
  EXPECT_NEAR(r->x, 0, FRACUNIT / 16);
  // The offset of 16 forward is turned with the actor's 90 degrees and points along y; the tic of
  // momentum adds 2, which makes 18. The height is 8 from the item plus 1 from the rise.
  EXPECT_NEAR(r->y, 18 * FRACUNIT, FRACUNIT / 16);
  EXPECT_EQ(r->z, 9 * FRACUNIT);
  EXPECT_NEAR(r->momy, 2 * FRACUNIT, FRACUNIT / 16);
  EXPECT_EQ(r->momz, 0);
  EXPECT_EQ(r->angle, ANG90);
  // Faces 90 degrees like the actor before it, but the flags 2 and 8 keep offset and velocity on
  // the map's axes. The ball therefore goes to 16 + 2 = 18 along x, and exactly so, as nothing is
  // rotated.
  mobj_t* abs = Spawn("ExAbs");
  abs->angle = ANG90;
  Tic();
  const mobj_t* b = reinterpret_cast<const mobj_t*>(thinkercap.prev);
  // Moved 2 in the same pass, and slowed by the floor's friction.
  EXPECT_EQ(b->x, 18 * FRACUNIT);
  // Friction leaves 0xE800 of 0x10000, or 0.90625, so 2 units become 1.8125.
  EXPECT_EQ(b->momx, FixedMulInt(2 * FRACUNIT, 0xE800));
  const int32_t before = CountMobjs();
  Run("ExNever");  // chance 1 against a draw above it most times
  // One object for the actor and at most one for the ball, whichever way the draw falls.
  EXPECT_LE(CountMobjs(), before + 2);

  Take();
  const int32_t count = CountMobjs();
  Run("Bad");
  // Only the actor itself was added; the unknown item made no object.
  EXPECT_EQ(CountMobjs(), count + 1);
  EXPECT_NE(Take().find("I_Warning: A_SpawnItem(): Unknown item NOSUCHBALL\r\n"), std::string::npos);
}

TEST_F(ActionTest, SoundsStartFromTheActorOrAtFullVolume) {
  Actordef(Actor("Player1", "PlaySound(dsgloop)") + Actor("Full", "PlaySoundFullVolume(gloop)") +
           Actor("Picker", "RandomSound(gloop, burn)") + Actor("Custom", "CustomSound1", "",
                                                             "  CustomSound1 gloop\n") +
           Actor("NoCustom", "CustomSound2") + Actor("Unknown", "PlaySound(no_such_sound_here)"));
  Take();
  const int32_t gloop = S_GetSoundNumForName("gloop");
  const int32_t burn = S_GetSoundNumForName("burn");
  // Leaves only sounds started by the action in the list.
  Sounds().clear();
  mobj_t* p = Run("Player1");
  // A fatal check, as the lines after it read the first entry and must not do so on an empty list.
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0].origin, p);
  // The item was written with the ds prefix, and the look-up finds the same sound as the bare
  // name.
  EXPECT_EQ(Sounds()[0].sound, gloop);
  Sounds().clear();
  Run("Full");
  ASSERT_EQ(Sounds().size(), 1u);
  // A null origin is how full volume is asked for: the sound belongs to no place in the level.
  EXPECT_EQ(Sounds()[0].origin, nullptr);
  Sounds().clear();
  for (int32_t i = 0; i < 12; ++i) Run("Picker");
  bool g = false, bu = false;
  for (const test::soundstart_t& s : Sounds()) {
    g = g || s.sound == gloop;
    bu = bu || s.sound == burn;
  }
  EXPECT_TRUE(g && bu);
  Sounds().clear();
  Run("Custom");
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0].sound, gloop);
  Sounds().clear();
  Run("NoCustom");
  // The type defines no second custom sound, so the action starts nothing.
  EXPECT_TRUE(Sounds().empty());
  Run("Unknown");  // a name the sound table does not know plays nothing or its new row
  EXPECT_LE(Sounds().size(), 1u);
}

TEST_F(ActionTest, MovementAndVelocity) {
  Actordef(Actor("Stopper", "Stop") + Actor("Up", "ThrustZ(2.5)") + Actor("Push", "ThrustXY(4, 90)") +
           Actor("Back", "Recoil(3)") + Actor("Half", "ScaleVelocity(0.5)") + Actor("Side", "AdjustSideSpot(8)") +
           Actor("Turner", "Turn(45)") + Actor("T5", "Turn5") + Actor("Rel", "ChangeVelocity(2, 0, 1, CVF_RELATIVE)") +
           Actor("Rep", "ChangeVelocity(2, 3, 4, CVF_REPLACE)") + Actor("Add", "ChangeVelocity(2, 3, 4)") +
           Actor("Both", "ChangeVelocity(1, 0, 0, CVF_RELATIVE | CVF_REPLACE)"));
  Take();
  // Sets the object up before its only tic and hands it back after the action has run, so the
  // values read are those after movement, friction, gravity and action together.
  auto with = [&](const char* name, angle_t angle, fixed_t mx, fixed_t my, fixed_t mz) {
    mobj_t* mo = Spawn(name);
    mo->angle = angle;
    mo->momx = mx;
    mo->momy = my;
    mo->momz = mz;
    Tic();
    return mo;
  };
  const fixed_t U = FRACUNIT;
  const fixed_t near = U / 16;
  // The thinker moves the object before its state's action runs: on the
  // floor friction takes the horizontal momentum to 0xE800 of itself, and a
  // rise of 1.0 leaves the floor and loses it to gravity.
  const fixed_t F = FixedMulInt(U, 0xE800);
  mobj_t* m = with("Stopper", 0, U, U, U);
  // The or of the three values is 0 only if each of them is 0.
  EXPECT_EQ(m->momx | m->momy | m->momz, 0);
  // The starting rise of 1.0 is lost to gravity before the action runs, which leaves just the 2.5
  // of the thrust.
  EXPECT_EQ(with("Up", 0, 0, 0, U)->momz, U * 5 / 2);
  m = with("Push", ANG90, 0, 0, 0);
  // The item's 90 degrees are added to the facing of 90, so the push goes to 180 degrees, down the
  // x axis.
  EXPECT_NEAR(m->momx, -4 * U, near);
  EXPECT_NEAR(m->momy, 0, near);
  m = with("Back", 0, 0, 0, 0);
  EXPECT_NEAR(m->momx, -3 * U, near);
  m = with("Half", 0, 4 * U, -2 * U, U);
  // Friction comes first: 4 units become 4F, and half of that is 2F. In the same way -2 units end
  // as -F.
  EXPECT_EQ(m->momx, 2 * F);
  EXPECT_EQ(m->momy, -F);
  EXPECT_EQ(m->momz, 0);
  m = with("Side", 0, 0, 0, 0);
  EXPECT_NEAR(m->x, 8 * U, near);
  EXPECT_EQ(with("Turner", 0, 0, 0, 0)->angle, static_cast<angle_t>(45 * ANGLEDEGREE));
  // Turn5 adds 5 * 11930464, where 11930464 is 2^32 / 360 cut to a whole number. The starting
  // angle of 10 shows that it adds to the facing rather than setting it.
  EXPECT_EQ(with("T5", 10, 0, 0, 0)->angle, 10u + 59652320u);
  m = with("Rel", ANG90, U, 0, 0);
  // The old speed along x stays, less friction, while the new 2 units are turned to the facing of
  // 90 degrees and go into y.
  EXPECT_NEAR(m->momx, F, near);
  EXPECT_NEAR(m->momy, 2 * U, near);
  EXPECT_EQ(m->momz, U);
  m = with("Rep", 0, 9 * U, 9 * U, 9 * U);
  // None of the 9 units is left on any axis; without the replace flag they would be part of the
  // sum, as in the Add case.
  EXPECT_EQ(m->momx, 2 * U);
  EXPECT_EQ(m->momy, 3 * U);
  EXPECT_EQ(m->momz, 4 * U);
  m = with("Add", 0, U, U, U);
  EXPECT_EQ(m->momx, F + 2 * U);
  EXPECT_EQ(m->momz, 4 * U);
  m = with("Both", ANG180, 9 * U, 9 * U, 9 * U);
  // Both flags together: the old momentum is dropped and the new 1 unit is turned to 180 degrees,
  // giving -1 along x.
  EXPECT_NEAR(m->momx, -U, near);
  EXPECT_NEAR(m->momy, 0, near);
  EXPECT_EQ(m->momz, 0);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ActionTest, TraceNearestPlayerTurnsTowardThePlayer) {
  Actordef(Actor("Tracer", "TraceNearestPlayer(256, 10)"));
  Take();
  playeringame[0] = true;
  P_SpawnMapThing({0, 256, 0, 1, 0});  // the player, straight north
  mobj_t* t = Spawn("Tracer");
  t->angle = 0;
  Tic();
  // The player is 90 degrees off the facing, but one call turns by no more than the item's 10.
  // Both parts of the momentum are above 0 because it follows the new facing.
  EXPECT_EQ(t->angle, static_cast<angle_t>(10 * ANGLEDEGREE));
  EXPECT_GT(t->momx, 0);
  EXPECT_GT(t->momy, 0);
  EXPECT_EQ(t->momz, 8192);  // the player stands higher than the tracer's step
}

TEST_F(ActionTest, FlagsByActionAndByName) {
  Actordef(Actor("Solidify", "SetSolid") + Actor("Ghost", "GhostOn") + Actor("Sinker", "UnSetFloat", "",
                                                                          "  +FLOAT\n") +
           Actor("Chg1", "ChangeFlag(SOLID, TRUE)") + Actor("Chg2", "ChangeFlag(MF_SOLID, TRUE)") +
           Actor("Chg3", "ChangeFlag(FLOATBOB, TRUE)") + Actor("ChgOff", "ChangeFlag(MF2_EX_FRIEND, FALSE)") +
           Actor("ChgBad", "ChangeFlag(NOSUCHFLAG, TRUE)") + Actor("Red", "GlowLight(red)") +
           Actor("Off", "GlowLight(purple)") + Actor("Bounce", "SetWallBounce"));
  Take();
  EXPECT_NE(Run("Solidify")->flags & MF_SOLID, 0u);
  EXPECT_NE(Run("Ghost")->flags & MF_SHADOW, 0u);
  mobj_t* s = Spawn("Sinker");
  // Set by hand to show that taking the float flag away also ends a float in progress.
  s->flags |= MF_INFLOAT;
  Tic();
  EXPECT_EQ(s->flags & (MF_FLOAT | MF_INFLOAT), 0u);
  // The flag's name is taken with or without its prefix, and the same action reaches flags in the
  // other words too, as the two lines after the next show.
  EXPECT_NE(Run("Chg1")->flags & MF_SOLID, 0u);
  EXPECT_NE(Run("Chg2")->flags & MF_SOLID, 0u);
  EXPECT_NE(Run("Chg3")->flags_ex & MF_EX_FLOATBOB, 0u);
  mobj_t* f = Spawn("ChgOff");
  f->flags2_ex |= MF2_EX_FRIEND;
  Tic();
  EXPECT_EQ(f->flags2_ex & MF2_EX_FRIEND, 0u);
  mobj_t* bad = Spawn("ChgBad");
  const uint32_t words[5] = {bad->flags, bad->flags_ex, bad->flags2_ex, bad->flags3_ex, bad->flags4_ex};
  Tic();
  // The first pass clears MF_SPAWNTIC on its own, so that bit is left out of the comparison. The
  // unknown flag name changes nothing else here.
  EXPECT_EQ(bad->flags, words[0] & ~MF_SPAWNTIC);
  EXPECT_EQ(bad->flags_ex, words[1]);
  EXPECT_EQ(bad->flags2_ex, words[2]);
  mobj_t* red = Spawn("Red");
  // Starts with another colour set, because the action must take the old glow away before the new
  // one counts.
  red->flags_ex |= MF_EX_BLUELIGHT;
  Tic();
  EXPECT_EQ(red->flags_ex & (MF_EX_REDLIGHT | MF_EX_BLUELIGHT), MF_EX_REDLIGHT);
  mobj_t* off = Spawn("Off");
  off->flags_ex |= MF_EX_WHITELIGHT;
  Tic();
  // A colour the action does not know turns the glow off instead of leaving the old one.
  EXPECT_EQ(off->flags_ex & MF_EX_WHITELIGHT, 0u);
  EXPECT_NE(Run("Bounce")->flags3_ex & MF3_EX_WALLBOUNCE, 0u);

  // The flag check of the expression functions.
  mobj_t* mo = Spawn("Solidify");
  mo->flags |= MF_SOLID;
  // The prefix, a leading plus, blanks around the name and the case of the letters make no
  // difference.
  for (const char* name : {"SOLID", "MF_SOLID", "+SOLID", " solid ", "mf_solid"})
    EXPECT_TRUE(P_CheckMobjFlag(mo, name)) << name;
  mo->flags &= ~MF_SOLID;
  EXPECT_FALSE(P_CheckMobjFlag(mo, "SOLID"));
  mo->flags4_ex |= MF4_EX_NEVERFINISHSOUND;
  EXPECT_TRUE(P_CheckMobjFlag(mo, "NEVERFINISHSOUND"));
  EXPECT_TRUE(P_CheckMobjFlag(mo, "MF4_EX_NEVERFINISHSOUND"));
  EXPECT_FALSE(P_CheckMobjFlag(mo, ""));
  // A null object has no flags, so the answer is false and the caller need not check first.
  EXPECT_FALSE(P_CheckMobjFlag(nullptr, "SOLID"));
  EXPECT_FALSE(P_CheckMobjFlag(mo, "NOSUCHFLAG"));
}

TEST_F(ActionTest, TranslucencyAndFading) {
  Actordef(Actor("Fader", "FadeOut", "", "") + Actor("Half", "SetTranslucent(0.5)") +
           Actor("Clear", "SetTranslucent(0)") + Actor("Solid", "SetTranslucent(2, Add)") +
           Actor("Styled", "SetTranslucent(0.5, Subtract)") + Actor("BadStyle", "SetTranslucent(0.5, Sparkly)") +
           Actor("In", "FadeIn20"));
  Take();
  // FadeOut with the default amount on an opaque normal object: after ten
  // calls 6 remain, the eleventh removes it.
  mobj_t* f = Spawn("Fader");
  f->alpha = FRACUNIT;
  const int32_t fadestate = Label("Fader", "Spawn") + 1;
  // Each call takes a tenth of 65536, cut to 6553. Ten calls take 65530 and leave 6, which the
  // eleventh can't cover, so the object is removed. Entering the state directly runs the action
  // without waiting for tics.
  for (int32_t i = 0; i < 10; ++i) {
    f->tics = 1;
    P_SetMobjState(f, fadestate);
    ASSERT_FALSE(P_MobjRemoved(f)) << i;
  }
  EXPECT_EQ(f->renderstyle, mrs_translucent);
  EXPECT_EQ(f->alpha, 6);
  P_SetMobjState(f, fadestate);
  EXPECT_TRUE(P_MobjRemoved(f));

  mobj_t* h = Run("Half");
  EXPECT_EQ(h->alpha, FRACUNIT / 2);
  EXPECT_EQ(h->renderstyle, mrs_translucent);
  mobj_t* c = Run("Clear");
  EXPECT_EQ(c->alpha, 0);
  // An alpha of 0 also sets the shadow flag.
  EXPECT_NE(c->flags & MF_SHADOW, 0u);
  mobj_t* s = Run("Solid");
  // The item 2 is above full opacity and is held at 1.0.
  EXPECT_EQ(s->alpha, FRACUNIT);
  EXPECT_EQ(s->renderstyle, mrs_add);
  EXPECT_EQ(Run("Styled")->renderstyle, mrs_subtract);
  // An unknown style name reads as the normal style.
  EXPECT_EQ(Run("BadStyle")->renderstyle, mrs_normal);
  mobj_t* in = Spawn("In");
  in->alpha = FRACUNIT / 2;
  Tic();
  // A fifth of 65536 is 13107.2, cut to 13107, so the alpha goes from 32768 to 45875.
  EXPECT_EQ(in->alpha, FRACUNIT / 2 + 13107);
  EXPECT_EQ(in->renderstyle, mrs_translucent);
}

TEST_F(ActionTest, PropertiesAndHealth) {
  Actordef(Actor("Healer", "SetHealth(50)") + Actor("Reset", "ResetHealth") + Actor("Grav", "SetGravity(0.25)") +
           Actor("Big", "SetScale(2)") + Actor("Drop", "SetDropItem(Reset)") + Actor("NoDrop", "SetDefaultDropItem") +
           Actor("BadDrop", "SetDropItem(Nothing_Like_It)") + Actor("THealer", "SetTargetHealth(5)"));
  Take();
  EXPECT_EQ(Run("Healer")->health, 50);
  mobj_t* dead = Spawn("Healer");
  // An actor at 0 counts as dead, and the action must not bring it back to 50.
  dead->health = 0;
  Tic();
  EXPECT_EQ(dead->health, 0);
  mobj_t* r = Spawn("Reset");
  r->health = 3;
  Tic();
  // The 9 comes from the type's definition, not from the health the object had before.
  EXPECT_EQ(r->health, 9);
  EXPECT_EQ(Run("Grav")->gravity, FRACUNIT / 4);
  EXPECT_EQ(Run("Big")->scale, 2 * FRACUNIT);
  mobj_t* d = Run("Drop");
  EXPECT_EQ(d->dropitem, Type("Reset"));
  // The flag marks the drop item as the object's own choice, apart from what its type says, so the
  // two are set and cleared together.
  EXPECT_NE(d->flags2_ex & MF2_EX_CUSTOMDROPITEM, 0u);
  mobj_t* nd = Spawn("NoDrop");
  // Any value other than 0 would do; it shows that the action clears the field as well as the
  // flag.
  nd->dropitem = 5;
  nd->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
  Tic();
  EXPECT_EQ(nd->dropitem, 0);
  EXPECT_EQ(nd->flags2_ex & MF2_EX_CUSTOMDROPITEM, 0u);
  Take();
  EXPECT_EQ(Run("BadDrop")->dropitem, 0);
  EXPECT_NE(Take().find("I_Warning: A_SetDropItem(): Unknown item NOTHING_LIKE_IT\r\n"), std::string::npos);

  // A player's object carries its health to the player.
  playeringame[0] = true;
  players[0].playerstate = PST_REBORN;
  mobj_t* pl = P_SpawnMapThing({0, 0, 0, 1, 0});
  mobj_t* th = Spawn("THealer");
  th->target = pl;
  Tic();
  EXPECT_EQ(pl->health, 5);
  // A player's health is held both in the object and in the player's record, and the two must
  // agree after the action.
  EXPECT_EQ(players[0].health, 5);
}

TEST_F(ActionTest, ExpressionFunctionsReadRealObjects) {
  Actordef(Actor("Probe", "Stop"));
  mobj_t* mo = Spawn("Probe");
  struct Case {
    angle_t angle;
    const char* want;
  };
  // The evaluator gives text, with the angle in whole degrees and not in angle units.
  for (const Case& c : {Case{0, "0"}, Case{ANG180, "180"}, Case{ANG90, "90"}}) {
    mo->angle = c.angle;
    EXPECT_EQ(SC_EvaluateActorExpression(mo, "ANGLE"), c.want) << c.want;
  }
  mo->flags |= MF_SOLID;
  for (const char* e : {"FLAG(SOLID)", "FLAG(MF_SOLID)", "FLAG(+SOLID)"})
    EXPECT_EQ(SC_EvaluateActorExpression(mo, e), "TRUE") << e;
  mo->flags &= ~MF_SOLID;
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "FLAG(SOLID)"), "FALSE");
  // With no target, and below with no such parameter, the functions read 0 rather than failing.
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "TARGETPARAM(N)"), "0");
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "PARAM(N)"), "0");
  P_SetMobjCustomParam(mo, "n", 12);
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "PARAM(N)"), "12");
  mobj_t* other = Spawn("Probe");
  other->target = mo;
  EXPECT_EQ(SC_EvaluateActorExpression(other, "TARGETPARAM(N)"), "12");
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "HEALTH"), "9");
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "KEY"), IntToText(static_cast<int32_t>(mo->key)));
  // A label's name evaluates to the number of its state, which lets an expression be compared with
  // a state.
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "SPAWN"), IntToText(Label("Probe", "Spawn")));
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "HEIGHT"), "16");
  // Written straight into the field, as the expression only reads it and the object is not moved
  // through the level.
  mo->x = 3 * FRACUNIT / 2;
  EXPECT_EQ(SC_EvaluateActorExpression(mo, "X"), "1.5");
}

TEST_F(ActionTest, AJumpLoopWithoutTicsIsFatalInsteadOfOverflowing) {
  // One and Two last 0 tics and jump to each other with a chance of 256, so the state change would
  // go on without end inside a single tic. Spawn lasts one tic, so the loop starts in the tic
  // below and not while the object is made.
  Actordef("ACTOR Looper\n{\n  States\n  {\n  Spawn:\n    TNT1 A 1\n  One:\n    TNT1 B 0 Jump(256, Two)\n"
           "  Two:\n    TNT1 C 0 Jump(256, One)\n  }\n}\n");
  Spawn("Looper");
  try {
    Tic();
    // Reached only if the tic returns, which means that the endless loop was not reported.
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "P_SetMobjState(): Infinite state cycle detected in object \"LOOPER\"!");
  }
}

}  // namespace
}  // namespace quarn
