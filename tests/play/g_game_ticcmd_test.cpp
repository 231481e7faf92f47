// Tic commands: input states and the commands G_MakeTicCmd builds from them,
// and the input state G_HandleEvent keeps.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/m_defs.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

// Exercises tic commands through the global state they share. The table test writes key, mouse,
// joystick and request globals and compares the command G_MakeTicCmd fills in; the event tests go
// the other way, sending events to G_HandleEvent and reading the globals back. The mouse and
// joystick test joins both halves. SetUp resets the builder before it pins the settings the cases
// lean on, and the table and event loops call it again for each row, so one row's input can't leak
// into the next.
class TicCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows rely on this to release held keys: SetUp clears none itself, and a leftover 173
    // would cancel the 175 of a later row.
    G_ResetTicCmdBuilder();
    // The preset outlives a row, so the rows that pick preset 1 would otherwise change the keys of
    // the rows after them.
    G_SetKeyboardPreset(0);
    key_gearup = 'q';
    key_geardown = 'z';
    use_mouse = false;
    use_joystick = false;
    autorunmode = false;
    zaxisshift = true;
    allowplayerjumps = true;
    invertmouselook = invertmouseturn = false;
    // These are indexes into joybuttons and, below, mousebuttons. They match bit numbers in the
    // event's button mask, so mask 0x301 presses both gear buttons, 8 and 9, but not run.
    joyb_speed = 2;
    joyb_gearup = 8;
    joyb_geardown = 9;
    mouseb_forward = 2;
    mouseb_strafe = 1;
    mouseb_fire = 0;
    ticdup = 1;
    maketic = 0;
    consoleplayer = 0;
    gamestate = GS_LEVEL;
    gameaction = ga_nothing;
    demoplayback = false;
    // The dead player row leaves player 0 dead, which would suppress look and jump in later rows.
    for (player_t& p : players) p.playerstate = PST_LIVE;
  }
  void TearDown() override { G_ResetTicCmdBuilder(); }

  // Writes the key table directly, past G_HandleEvent, so a failing row points at the builder.
  // Being static, it can be called from setup lambdas that capture nothing.
  static void Hold(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) gamekeydown[k] = 1;
  }
};

struct TicCase {
  const char* name;
  // Runs after a fresh SetUp, so it states only what differs from the defaults.
  std::function<void()> setup;
  int32_t commands;  // built in a row; the last one is compared
  ticcmd_t want;
};

// Builds an expected command. It leaves consistency alone, because the table loop zeroes that
// field in the built command before comparing.
ticcmd_t Cmd(int8_t forward, int8_t side, int16_t turn, uint8_t buttons = 0, uint8_t buttons2 = 0,
             uint8_t look = 0, uint8_t look2 = 0, uint8_t jump = 0, uint16_t look16 = 0, uint8_t commands = 0) {
  ticcmd_t c;
  c.forwardmove = forward;
  c.sidemove = side;
  c.angleturn = turn;
  // Bit 0 is fire and bit 1 use. Bit 2 marks a weapon change, with the key's number less one from
  // bit 3 up: key 3 gives 4 | (2 << 3) = 20. Under 0x80 the low bits mean something else: 0x81 is
  // pause, and 0x82 is save with the slot from bit 2 up, so slot 5 gives 0x96.
  c.buttons = buttons;
  c.buttons2 = buttons2;
  // A downward step is stored plus 16: -1 becomes 15 and -2 becomes 14.
  c.lookupdown = look;
  c.lookleftright = look2;
  // 2 on the first command with the key down, 1 on the following ones while it stays down.
  c.jump = jump;
  // The same pitch in finer units, 256 to a step, with negatives stored plus 4096. Mouse motion
  // counts 16 a unit: -20 gives -320, stored as 3776, while 100 would give 1600 and is held to
  // 1024.
  c.lookupdown16 = look16;
  c.commands = commands;
  return c;
}

// std::to_string prints the 8-bit fields as numbers, where streaming them could print characters.
std::string Describe(const ticcmd_t& c) {
  return "forward " + std::to_string(c.forwardmove) + " side " + std::to_string(c.sidemove) + " turn " +
         std::to_string(c.angleturn) + " buttons " + std::to_string(c.buttons) + " buttons2 " +
         std::to_string(c.buttons2) + " look " + std::to_string(c.lookupdown) + " look2 " +
         std::to_string(c.lookleftright) + " jump " + std::to_string(c.jump) + " look16 " +
         std::to_string(c.lookupdown16) + " commands " + std::to_string(c.commands);
}

TEST_F(TicCmdTest, InputStatesGiveTheirCommands) {
  // The keys are copied into a vector because an initializer_list does not own its elements, and
  // the returned function runs long after the list is gone.
  auto hold = [](std::initializer_list<int32_t> keys) {
    return [v = std::vector<int32_t>(keys)] {
      for (int32_t k : v) gamekeydown[k] = 1;
    };
  };
  // Turning is positive to the left. Rows with more than one command test what the builder
  // remembers: a turn key held for 5 commands still gives 320 and the 6th gives 640. Mouse motion
  // of 10 turns by 10 * 8 = 80, then a quarter of it, 10 / 4 = 2, is left for the second command,
  // which turns by 16.
  const TicCase cases[] = {
      {"preset 0 up", hold({173}), 1, Cmd(25, 0, 0)},
      {"preset 0 up with run", hold({173, 182}), 1, Cmd(50, 0, 0)},
      {"preset 0 down", hold({175}), 1, Cmd(-25, 0, 0)},
      {"preset 1 w", [] { G_SetKeyboardPreset(1); Hold({'w'}); }, 1, Cmd(25, 0, 0)},
      {"preset 1 ignores the arrow up", [] { G_SetKeyboardPreset(1); Hold({173}); }, 1, Cmd(0, 0, 0)},
      {"preset 1 s", [] { G_SetKeyboardPreset(1); Hold({'s'}); }, 1, Cmd(-25, 0, 0)},
      {"preset 0 strafe right", hold({46}), 1, Cmd(0, 24, 0)},
      {"preset 0 strafe left", hold({44}), 1, Cmd(0, -24, 0)},
      {"preset 1 strafe right", [] { G_SetKeyboardPreset(1); Hold({'d'}); }, 1, Cmd(0, 24, 0)},
      {"preset 1 strafe left", [] { G_SetKeyboardPreset(1); Hold({'a'}); }, 1, Cmd(0, -24, 0)},
      {"other preset keeps the keys", [] { G_SetKeyboardPreset(1); G_SetKeyboardPreset(7); Hold({'w'}); }, 1,
       Cmd(25, 0, 0)},
      {"gear up and down together send gear up", hold({'q', 'z'}), 1, Cmd(0, 0, 0, 0, 1)},
      {"gear down", hold({'z'}), 1, Cmd(0, 0, 0, 0, 2)},
      {"joystick gear up with the joystick on", [] { use_joystick = true; joybuttons[8] = 1; }, 1,
       Cmd(0, 0, 0, 0, 1)},
      {"joystick gear up with the joystick off", [] { joybuttons[8] = 1; }, 1, Cmd(0, 0, 0)},
      {"autorun walks with run held", [] { autorunmode = true; Hold({173, 182}); }, 1, Cmd(25, 0, 0)},
      {"autorun runs", [] { autorunmode = true; Hold({173}); }, 1, Cmd(50, 0, 0)},
      {"joystick run counts with the joystick off", [] { joybuttons[2] = 1; Hold({173}); }, 1, Cmd(50, 0, 0)},
      {"turn left starts slow", hold({172}), 1, Cmd(0, 0, 320)},
      {"turn left after 5 tics still slow", hold({172}), 5, Cmd(0, 0, 320)},
      {"turn left from the 6th tic", hold({172}), 6, Cmd(0, 0, 640)},
      {"turn right from the 6th tic running", hold({174, 182}), 6, Cmd(0, 0, -1280)},
      {"strafe key turns the turn keys into side steps", hold({184, 174}), 1, Cmd(0, 24, 0)},
      {"forward and strafe both clamp to 50", hold({173, 182, 46, 184, 174}), 1, Cmd(50, 50, 0)},
      {"fire", hold({157}), 1, Cmd(0, 0, 0, 1)},
      {"use", hold({32}), 1, Cmd(0, 0, 0, 2)},
      {"weapon key 3", hold({'3'}), 1, Cmd(0, 0, 0, 4 | (2 << 3))},
      {"the first weapon key held wins", hold({'7', '2'}), 1, Cmd(0, 0, 0, 4 | (1 << 3))},
      {"look up", hold({197}), 1, Cmd(0, 0, 0, 0, 0, 1, 0, 0, 256)},
      {"look down stored plus 16", hold({202}), 1, Cmd(0, 0, 0, 0, 0, 15, 0, 0, 4096 - 256)},
      {"look down held 6 tics", hold({202}), 6, Cmd(0, 0, 0, 0, 0, 14, 0, 0, 4096 - 512)},
      {"look centre", hold({199}), 1, Cmd(0, 0, 0, 0, 0, 8, 0, 0, 4096 - 2048)},
      {"look up without z-axis shift", [] { zaxisshift = false; Hold({197}); }, 1, Cmd(0, 0, 0)},
      {"look left", hold({200}), 1, Cmd(0, 0, 0, 0, 0, 0, 1)},
      {"look right stored plus 16", hold({198}), 1, Cmd(0, 0, 0, 0, 0, 0, 15)},
      {"look forward", hold({13}), 1, Cmd(0, 0, 0, 0, 0, 0, 8)},
      {"jump newly pressed", hold({'a'}), 1, Cmd(0, 0, 0, 0, 0, 0, 0, 2)},
      {"jump held", hold({'a'}), 2, Cmd(0, 0, 0, 0, 0, 0, 0, 1)},
      {"jump without permission", [] { allowplayerjumps = false; Hold({'a'}); }, 1, Cmd(0, 0, 0)},
      {"dead player sends no look or jump",
       [] { players[0].playerstate = PST_DEAD; Hold({197, 200, 'a', 173}); }, 1, Cmd(25, 0, 0)},
      {"pause request", [] { sendpause = true; }, 1, Cmd(0, 0, 0, 0x81)},
      {"save request slot 5", [] { sendsave = true; savegameslot = 5; }, 1, Cmd(0, 0, 0, 0x82 | (5 << 2))},
      {"pause and save in one tic: the save wins", [] { sendpause = true; sendsave = true; savegameslot = 3; }, 1,
       Cmd(0, 0, 0, 0x82 | (3 << 2))},
      {"console save", [] { sendconsolesave = true; }, 1, Cmd(0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"mouse turn", [] { use_mouse = true; mousex = 10; }, 1, Cmd(0, 0, 80)},
      {"mouse turn inverted", [] { use_mouse = true; invertmouseturn = true; mousex = 10; }, 1, Cmd(0, 0, -80)},
      {"mouse motion carries a quarter", [] { use_mouse = true; mousex = 10; }, 2, Cmd(0, 0, 16)},
      {"mouse strafe", [] { use_mouse = true; mousebuttons[1] = 1; mousex = 5; }, 1, Cmd(0, -10, 0)},
      {"mouse look clamps to 4 and 1024", [] { use_mouse = true; mousey = 100; }, 1,
       Cmd(0, 0, 0, 0, 0, 4, 0, 0, 1024)},
      {"mouse look up a little", [] { use_mouse = true; mousey = -20; }, 1,
       Cmd(0, 0, 0, 0, 0, 15, 0, 0, 4096 - 320)},
      {"mouse forward button", [] { use_mouse = true; mousebuttons[2] = 1; }, 1, Cmd(25, 0, 0)},
  };
  for (const TicCase& c : cases) {
    SetUp();
    c.setup();
    ticcmd_t cmd;
    // The input is set once and not touched between commands, so differences within a row come
    // from the builder's own memory.
    for (int32_t i = 0; i < c.commands; ++i) G_MakeTicCmd(cmd);
    cmd.consistency = 0;
    EXPECT_EQ(cmd, c.want) << c.name << ": got " << Describe(cmd) << ", want " << Describe(c.want);
  }
}

TEST_F(TicCmdTest, TheConsistencyFieldComesFromTheBufferOfTheTicBeingBuilt) {
  consistency[0][5] = 0x1234;
  // A different value in the next slot makes an index that is off by one show up.
  consistency[0][6] = 0x777;
  // With ticdup 1, tic 17 wraps round to slot 5, as in a ring of 12.
  maketic = 17;
  ticcmd_t cmd;
  G_MakeTicCmd(cmd);
  EXPECT_EQ(cmd.consistency, 0x1234);
  consoleplayer = 2;
  // maketic has not moved, so only the player's row changes; the negative value shows that the
  // sign survives.
  consistency[2][5] = -9;
  G_MakeTicCmd(cmd);
  EXPECT_EQ(cmd.consistency, -9);
}

TEST_F(TicCmdTest, DoubleClickOnTheForwardButtonUses) {
  use_mouse = true;
  // Press, release, press with more than one tic between the changes.
  const uint8_t pattern[] = {0, 0, 1, 1, 1, 0, 0, 0, 1};
  // Only the command of the second press matters, the last one in the pattern, so each round
  // overwrites this.
  uint8_t lastbuttons = 0;
  for (uint8_t held : pattern) {
    mousebuttons[2] = held;
    ticcmd_t cmd;
    G_MakeTicCmd(cmd);
    lastbuttons = cmd.buttons;
  }
  EXPECT_EQ(lastbuttons & 2, 2);

  // Too slow: the clicks are forgotten after 20 tics.
  G_ResetTicCmdBuilder();
  use_mouse = true;
  for (int32_t i = 0; i < 30; ++i) {
    // Held in tics 3 and 4, then again from 28. The gap of 23 tics is over the limit, so the
    // second press counts as a first click.
    mousebuttons[2] = (i == 3 || i == 4) ? 1 : 0;
    if (i >= 28) mousebuttons[2] = 1;
    ticcmd_t cmd;
    G_MakeTicCmd(cmd);
    EXPECT_EQ(cmd.buttons & 2, 0) << i;
  }
}

TEST_F(TicCmdTest, EventsMarkKeysAndRequests) {
  struct EventCase {
    const char* name;
    event_t event;
    // The expected return value of G_HandleEvent.
    bool taken;
    int32_t heldkey;  // -1: none
    bool pause;
  };
  const EventCase cases[] = {
      {"key down", {ev_keydown, 'w', 0, 0}, true, 'w', false},
      {"key up is not taken", {ev_keyup, 'w', 0, 0}, false, -1, false},
      {"pause key", {ev_keydown, KEY_PAUSE, 0, 0}, true, -1, true},
      {"key code 256 is taken and ignored", {ev_keydown, 256, 0, 0}, true, -1, false},
      {"negative key code", {ev_keydown, -3, 0, 0}, true, -1, false},
      {"unknown event type", {7, 'w', 0, 0}, false, -1, false},
  };
  for (const EventCase& c : cases) {
    SetUp();
    // Marks the key as held first, so the row proves that the release clears it even though the
    // event is reported as not taken.
    if (c.event.type == ev_keyup) gamekeydown['w'] = 1;
    EXPECT_EQ(G_HandleEvent(c.event), c.taken) << c.name;
    int32_t held = -1;
    // Scans the whole table, so a row expecting -1 fails if any key at all was marked, as a stray
    // write from key code 256 or -3 might do.
    for (int32_t k = 0; k < NUMKEYS; ++k)
      if (gamekeydown[k] != 0) held = k;
    EXPECT_EQ(held, c.heldkey) << c.name;
    EXPECT_EQ(sendpause, c.pause) << c.name;
  }
}

TEST_F(TicCmdTest, MouseAndJoystickEventsFollowTheirSwitches) {
  use_mouse = true;
  mouse_sensitivity = 5;
  mouse_sensitivityx = 5;
  mouse_sensitivityy = 10;
  // Button mask 5 is binary 101: buttons 0 and 2 down, button 1 up.
  EXPECT_TRUE(G_HandleEvent({ev_mouse, 5, 7, -3}));
  EXPECT_EQ(mousebuttons[0], 1);
  EXPECT_EQ(mousebuttons[1], 0);
  EXPECT_EQ(mousebuttons[2], 1);
  EXPECT_EQ(mousex, 7);   // ((5 + 5) * 7 / 10) * 5 / 5
  EXPECT_EQ(mousey, -6);  // ((5 + 5) * -3 / 10) * 10 / 5
  // The next event halves the sums first.
  EXPECT_TRUE(G_HandleEvent({ev_mouse, 0, 0, 0}));
  // 7 / 2 loses its fraction and gives 3; the event itself adds no motion.
  EXPECT_EQ(mousex, 3);
  EXPECT_EQ(mousey, -3);
  use_mouse = false;
  // With the mouse off the event is still taken, but it clears buttons and motion instead of
  // storing them.
  EXPECT_TRUE(G_HandleEvent({ev_mouse, 1, 7, 7}));
  EXPECT_EQ(mousebuttons[0], 0);
  EXPECT_EQ(mousex, 0);

  use_joystick = true;
  EXPECT_TRUE(G_HandleEvent({ev_joystick, 0x301, -40, 12}));
  EXPECT_EQ(joybuttons[0], 1);
  EXPECT_EQ(joybuttons[8], 1);
  EXPECT_EQ(joybuttons[9], 1);
  EXPECT_EQ(joybuttons[1], 0);
  EXPECT_EQ(joyxmove, -40);
  EXPECT_EQ(joyymove, 12);
  ticcmd_t cmd;
  // The mouse is off and its motion is 0, so the turn comes from the stick alone. Run is not
  // pressed, hence the walking values.
  G_MakeTicCmd(cmd);
  EXPECT_EQ(cmd.angleturn, 320);  // joystick left turns left
  EXPECT_EQ(cmd.forwardmove, -25);
  EXPECT_EQ(cmd.buttons2, 1);     // gear up wins over gear down
  use_joystick = false;
  EXPECT_TRUE(G_HandleEvent({ev_joystick, 0x301, -40, 12}));
  EXPECT_EQ(joybuttons[0], 0);
  EXPECT_EQ(joyxmove, 0);
}

TEST_F(TicCmdTest, TitlePagesOpenTheMenuOnAPress) {
  TServiceScope<p_frontendservices_t> p_frontend_scope(P_FrontEnd);
  // Static so that the lambda can count without a capture; set to 0 again below because it keeps
  // its value if the test is repeated in one process.
  static int32_t opened = 0;
  opened = 0;
  P_FrontEnd.M_OpenMainMenu = [] { ++opened; };
  gamestate = GS_DEMOSCREEN;
  EXPECT_TRUE(G_HandleEvent({ev_keydown, 'x', 0, 0}));
  EXPECT_FALSE(G_HandleEvent({ev_keyup, 'x', 0, 0}));
  // Motion without a button is no press, while the joystick event below has button 0 down and
  // opens the menu.
  EXPECT_FALSE(G_HandleEvent({ev_mouse, 0, 4, 4}));
  EXPECT_TRUE(G_HandleEvent({ev_joystick, 1, 0, 0}));
  EXPECT_EQ(opened, 2);
  // The menu consumed the press before it could mark the key.
  EXPECT_EQ(gamekeydown['x'], 0);
  // A pending action lets the events through to the input state.
  gameaction = ga_newgame;
  EXPECT_TRUE(G_HandleEvent({ev_keydown, 'x', 0, 0}));
  // Both paths return true, so the unchanged count is what tells them apart.
  EXPECT_EQ(opened, 2);
}

TEST_F(TicCmdTest, TheSpyKeyWalksThePlayersInTheGame) {
  // With players 0 and 2 present, the key must skip 1, then skip 3 and wrap round to 0.
  playeringame[0] = true;
  playeringame[1] = false;
  playeringame[2] = true;
  playeringame[3] = false;
  displayplayer = 0;
  EXPECT_TRUE(G_HandleEvent({ev_keydown, KEY_SPY, 0, 0}));
  EXPECT_EQ(displayplayer, 2);
  EXPECT_TRUE(G_HandleEvent({ev_keydown, KEY_SPY, 0, 0}));
  EXPECT_EQ(displayplayer, 0);
  deathmatch = 1;
  EXPECT_TRUE(G_HandleEvent({ev_keydown, KEY_SPY, 0, 0}));  // marked held instead
  EXPECT_EQ(displayplayer, 0);
  EXPECT_EQ(gamekeydown[KEY_SPY], 1);
  // SetUp pins neither deathmatch nor playeringame, so they are put back here for later tests.
  deathmatch = 0;
  for (bool& p : playeringame) p = false;
}

}  // namespace
}  // namespace quarn
