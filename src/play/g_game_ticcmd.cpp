// Tic commands: the input state that G_HandleEvent keeps, and the command
// G_MakeTicCmd builds from it once per tic.
#include <cstring>

#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_services.h"

namespace quarn {

uint8_t gamekeydown[NUMKEYS];
uint8_t mousebuttons[3];
// Motion adds up over mouse events until a command is built. It is not zeroed afterwards but
// shrunk, both there and on later events.
int32_t mousex = 0;
int32_t mousey = 0;
uint8_t joybuttons[12];
int32_t joyxmove = 0;
int32_t joyymove = 0;
bool sendpause = false;
bool sendsave = false;
bool sendconsolesave = false;
int32_t savegameslot = 0;

// Index 0 is the walking step and index 1 the running step; forwardmove[1] is also the limit for
// both directions of movement.
int8_t forwardmove[2] = {25, 50};
int8_t sidemove[2] = {24, 40};
// Indexes 0 and 1 follow the speed; index 2 is the slow turn used just after a turn begins.
int16_t angleturn[3] = {640, 1280, 320};
int32_t weaponkeys[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};


namespace {

// These count in tics, growing by ticdup per command, so the slow start of a turn or look lasts
// equally long at any ticdup.
int32_t turnheld = 0;
int32_t lookheld = 0;
int32_t lookheld2 = 0;
// The jump byte each player's last command carried.
uint8_t lastjump[MAXPLAYERS];

// Double-click state of one button.
struct dclick_t {
  // The last accepted state, the tics since it was accepted, and the presses counted so far.
  uint8_t state = 0;
  int32_t time = 0;
  int32_t clicks = 0;
};
dclick_t dclickforward;
dclick_t dclickstrafe;

// The range check lets a binding outside the table, such as a negative code, count as not held.
bool KeyHeld(int32_t key) { return key >= 0 && key < NUMKEYS && gamekeydown[key] != 0; }

bool MouseHeld(int32_t button) {
  return use_mouse && button >= 0 && button < 3 && mousebuttons[button] != 0;
}

// Read whether or not the joystick is switched on.
bool JoyButton(int32_t button) { return button >= 0 && button < 12 && joybuttons[button] != 0; }

bool JoyHeld(int32_t button) { return use_joystick && JoyButton(button); }

// A toward-zero division, as the integer division of the engine.
int32_t DivTrunc(int32_t a, int32_t b) { return a / b; }

// Returns true when the button was double-clicked. A change of state that
// comes too soon after the last one counts as no change, so the time still
// grows and the button cannot get stuck between two states.
bool DoubleClick(dclick_t& d, bool held) {
  const uint8_t state = held ? 1 : 0;
  // With ticdup 1, two steady calls must follow an accepted change before the next one counts.
  // Press, release and press again brings clicks to 2 and returns true; more than 20 tics without
  // a change forgets the first press.
  if (state != d.state && d.time > 1) {
    d.state = state;
    if (state != 0) ++d.clicks;
    if (d.clicks == 2) {
      d.clicks = 0;
      return true;
    }
    d.time = 0;
  } else {
    d.time += ticdup;
    if (d.time > 20) {
      d.clicks = 0;
      d.state = 0;
    }
  }
  return false;
}

}  // namespace

int32_t G_MaxMove() { return forwardmove[1]; }

// Typed saves that no command has carried yet are dropped here, while those already sent stay
// queued.
void G_ClearInputState() {
  std::memset(gamekeydown, 0, sizeof(gamekeydown));
  std::memset(mousebuttons, 0, sizeof(mousebuttons));
  std::memset(joybuttons, 0, sizeof(joybuttons));
  mousex = mousey = 0;
  joyxmove = joyymove = 0;
  sendpause = sendsave = sendconsolesave = false;
  typedconsolesaves.clear();
}

void G_ResetTicCmdBuilder() {
  G_ClearInputState();
  turnheld = lookheld = lookheld2 = 0;
  std::memset(lastjump, 0, sizeof(lastjump));
  dclickforward = dclick_t();
  dclickstrafe = dclick_t();
}

void G_MakeTicCmd(ticcmd_t& cmd) {
  cmd = *I_GetEmptyTicCmd();
  // The second modulo keeps the index in range for a negative maketic: -1 gives BACKUPTICS - 1.
  cmd.consistency = consistency[consoleplayer & 3][((maketic % BACKUPTICS) + BACKUPTICS) % BACKUPTICS];

  const bool strafe = KeyHeld(key_strafe) || MouseHeld(mouseb_strafe) || JoyHeld(joyb_strafe);
  int32_t speed = (KeyHeld(key_speed) || JoyButton(joyb_speed)) ? 1 : 0;
  // Autorun turns the key's meaning round, so holding it then walks.
  if (autorunmode) speed = 1 - speed;

  int32_t forward = 0;
  int32_t side = 0;

  if (joyxmove != 0 || KeyHeld(key_right) || KeyHeld(key_left))
    turnheld += ticdup;
  else
    turnheld = 0;
  // With ticdup 1 the first five commands of a turn use step 320, which allows fine aiming; from
  // the sixth on it is 640 or 1280.
  const int32_t tspeed = turnheld < 6 ? 2 : speed;

  int32_t lspeed = 0;
  if (KeyHeld(key_lookup) || KeyHeld(key_lookdown)) {
    lookheld += ticdup;
    lspeed = lookheld < 6 ? 1 : 2;
  } else {
    lookheld = 0;
    lspeed = 1;
  }
  int32_t lspeed2 = 0;
  if (KeyHeld(key_lookleft) || KeyHeld(key_lookright) || JoyHeld(joyb_lookleft) || JoyHeld(joyb_lookright)) {
    lookheld2 += ticdup;
    lspeed2 = lookheld2 < 6 ? 1 : 2;
  } else {
    lookheld2 = 0;
    lspeed2 = 1;
  }

  // While strafe is held, the turn keys and the stick's x axis move the player sideways instead of
  // turning.
  if (strafe) {
    if (KeyHeld(key_right)) side += sidemove[speed];
    if (KeyHeld(key_left)) side -= sidemove[speed];
    if (joyxmove > 0) side += sidemove[speed];
    if (joyxmove < 0) side -= sidemove[speed];
  } else {
    if (KeyHeld(key_right)) cmd.angleturn = static_cast<int16_t>(cmd.angleturn - angleturn[tspeed]);
    if (KeyHeld(key_left)) cmd.angleturn = static_cast<int16_t>(cmd.angleturn + angleturn[tspeed]);
    if (joyxmove > 0) cmd.angleturn = static_cast<int16_t>(cmd.angleturn - angleturn[tspeed]);
    if (joyxmove < 0) cmd.angleturn = static_cast<int16_t>(cmd.angleturn + angleturn[tspeed]);
  }

  if (KeyHeld(key_up)) forward += forwardmove[speed];
  if (KeyHeld(key_down)) forward -= forwardmove[speed];

  int32_t look = 0;
  int32_t look16 = 0;
  if (zaxisshift) {
    if (KeyHeld(key_lookup)) look = lspeed;
    if (KeyHeld(key_lookdown)) look = -lspeed;
    // -8 lies outside the range of ordinary looking and serves as the code for centring the view.
    if (KeyHeld(key_lookcenter)) look = -8;
    look16 = look * 256;
  }

  // Gear up wins when both are held.
  if (KeyHeld(key_gearup) || JoyHeld(joyb_gearup))
    cmd.buttons2 |= 1;
  else if (KeyHeld(key_geardown) || JoyHeld(joyb_geardown))
    cmd.buttons2 |= 2;

  int32_t look2 = 0;
  if (KeyHeld(key_lookleft) || JoyHeld(joyb_lookleft)) look2 = lspeed2;
  if (KeyHeld(key_lookright) || JoyHeld(joyb_lookright)) look2 = -lspeed2;
  if (KeyHeld(key_lookforward)) look2 = -8;

  if (joyymove < 0) forward += forwardmove[speed];
  if (joyymove > 0) forward -= forwardmove[speed];
  if (KeyHeld(key_straferight)) side += sidemove[speed];
  if (KeyHeld(key_strafeleft)) side -= sidemove[speed];

  cmd.chatchar = P_FrontEnd.HU_DequeueChatChar();

  if (KeyHeld(key_fire) || MouseHeld(mouseb_fire) || JoyHeld(joyb_fire)) cmd.buttons |= 1;
  if (KeyHeld(key_use) || JoyHeld(joyb_use)) {
    cmd.buttons |= 2;
    // A use press forgets a half-finished double-click, so the next forward click does not send
    // use a second time.
    dclickforward.clicks = 0;
  }

  // The lowest held weapon key wins. Key '3' has index 2, so it adds 2 << 3 = 16 to the change bit
  // 4.
  for (int32_t i = 0; i < 8; ++i) {
    if (KeyHeld(weaponkeys[i])) {
      cmd.buttons |= 4;
      cmd.buttons |= static_cast<uint8_t>(i << 3);
      break;
    }
  }

  if (MouseHeld(mouseb_forward)) forward += forwardmove[speed];

  // A double-click acts as the use button. Both trackers must be called for every command, since
  // their clocks advance only in the call.
  if (DoubleClick(dclickforward, MouseHeld(mouseb_forward))) cmd.buttons |= 2;
  if (DoubleClick(dclickstrafe, MouseHeld(mouseb_strafe) || JoyHeld(joyb_strafe))) cmd.buttons |= 2;

  const int32_t mx = invertmouseturn ? -mousex : mousex;
  if (strafe)
    side -= 2 * mx;
  else
    cmd.angleturn = static_cast<int16_t>(cmd.angleturn + 8 * mx);

  if (use_mouse) {
    const int32_t my = invertmouselook ? -mousey : mousey;
    look += DivTrunc(my, 16);
    // The limit applies only in the direction the mouse moved. A motion of 100 gives 6 and is cut
    // to 4.
    if (my < 0 && look < -4) look = -4;
    if (my > 0 && look > 4) look = 4;
    // Older rules know only whole look steps, so the fine value is derived from the coarse one. A
    // motion of 10 gives 0 there, but 160 under newer rules.
    if (G_GameVersion() < 203) {
      look16 = look * 256;
    } else {
      look16 += my * 16;
      if (my < 0 && look16 < -1024) look16 = -1024;
      if (my > 0 && look16 > 1024) look16 = 1024;
    }
  }

  // A quarter of the motion carries over to smooth it: 40 is followed by 10, 2 and 0 if no new
  // event comes.
  mousex = DivTrunc(mousex, 4);
  mousey = DivTrunc(mousey, 4);

  const int32_t maxmove = G_MaxMove();
  // Keys, stick and mouse button add up, and three running steps of 50 make 150, which would not
  // fit the signed byte, so the clamp has to come before the cast.
  if (forward > maxmove) forward = maxmove;
  if (forward < -maxmove) forward = -maxmove;
  if (side > maxmove) side = maxmove;
  if (side < -maxmove) side = -maxmove;
  cmd.forwardmove = static_cast<int8_t>(cmd.forwardmove + forward);
  cmd.sidemove = static_cast<int8_t>(cmd.sidemove + side);

  const int32_t slot = consoleplayer & 3;
  // A player who is not alive sends the empty command's look and jump values, and its last jump
  // byte stays as it was.
  if (players[slot].playerstate == PST_LIVE) {
    if (zaxisshift) {
      // Negative values are packed as two's complement, in 4 bits here and 12 below: -4 becomes 12
      // and -1024 becomes 3072.
      cmd.lookupdown = static_cast<uint8_t>(look < 0 ? look + 16 : look);
      cmd.lookupdown16 = static_cast<uint16_t>(look16 < 0 ? look16 + 4096 : look16);
    }
    cmd.lookleftright = static_cast<uint8_t>(look2 < 0 ? look2 + 16 : look2);
    if (allowplayerjumps && (KeyHeld(key_jump) || JoyHeld(joyb_jump)))
      cmd.jump = lastjump[slot] != 0 ? 1 : 2;
    else
      cmd.jump = 0;
    lastjump[slot] = cmd.jump;
  }

  if (sendpause) {
    sendpause = false;
    // Plain assignment is needed: the special command reuses the button bits, so fire, use and
    // weapon bits must not remain.
    cmd.buttons = BT_SPECIAL | BTS_PAUSE;
  }
  if (sendsave) {
    sendsave = false;
    // The mask leaves room for slots 0 to 7; slot 3 is carried as 3 << 2 = 12.
    cmd.buttons = static_cast<uint8_t>(BT_SPECIAL | BTS_SAVEGAME | ((savegameslot << BTS_SAVESHIFT) & BTS_SAVEMASK));
  }
  if (sendconsolesave) {
    sendconsolesave = false;
    cmd.commands = 1;
    // The names move to the sent list in the order typed, since the command carries only the
    // request and this node must find them when it runs.
    sentconsolesaves.insert(sentconsolesaves.end(), typedconsolesaves.begin(), typedconsolesaves.end());
    typedconsolesaves.clear();
  }
}

bool G_HandleEvent(const event_t& event) {
  if (gamestate == GS_ENDSCREEN) return P_FrontEnd.E_HandleEvent(event);

  if (gamestate == GS_LEVEL && event.type == ev_keydown && event.data1 == KEY_SPY &&
      (singledemo || deathmatch == 0)) {
    // Steps through the four slots to the next player in the game. Stopping at the console player
    // as well guarantees that the loop ends.
    do {
      displayplayer = (displayplayer + 1) & 3;
    } while (!playeringame[displayplayer] && displayplayer != consoleplayer);
    return true;
  }

  // While a demo or title page runs, a press only opens the menu. Other events return unhandled,
  // so none of them reach the input state below.
  if (gameaction == ga_nothing && !singledemo && (demoplayback || gamestate == GS_DEMOSCREEN)) {
    const bool press = event.type == ev_keydown || (event.type == ev_mouse && event.data1 != 0) ||
                       (event.type == ev_joystick && event.data1 != 0);
    if (press) {
      P_FrontEnd.M_OpenMainMenu();
      return true;
    }
    return false;
  }

  if (gamestate == GS_LEVEL) {
    // The first overlay to take the event ends the handling, so a key it takes is not marked as
    // held for play.
    if (P_FrontEnd.HU_HandleEvent(event)) return true;
    if (P_FrontEnd.ST_HandleEvent(event)) return true;
    if (P_FrontEnd.AM_HandleEvent(event)) return true;
  } else if (gamestate == GS_FINALE) {
    if (P_FrontEnd.F_HandleEvent(event)) return true;
  }

  // Every event that gets this far halves the stored motion, key events included, so old motion
  // fades as new motion is added.
  mousex = DivTrunc(mousex, 2);
  mousey = DivTrunc(mousey, 2);

  switch (event.type) {
    case ev_keydown:
      if (event.data1 == KEY_PAUSE) {
        sendpause = true;
        return true;
      }
      if (event.data1 >= 0 && event.data1 < NUMKEYS) gamekeydown[event.data1] = 1;
      return true;
    case ev_keyup:
      if (event.data1 >= 0 && event.data1 < NUMKEYS) gamekeydown[event.data1] = 0;
      // A release is recorded but reported as not taken, unlike a press.
      return false;
    case ev_mouse:
      if (use_mouse) {
        mousebuttons[0] = (event.data1 & 1) != 0;
        mousebuttons[1] = (event.data1 & 2) != 0;
        mousebuttons[2] = (event.data1 & 4) != 0;
        // With both sensitivities at 5, a motion of 30 is added as 30: 10 * 30 / 10 * 5 / 5.
        mousex += ((mouse_sensitivity + 5) * event.data2 / 10) * mouse_sensitivityx / 5;
        mousey += ((mouse_sensitivity + 5) * event.data3 / 10) * mouse_sensitivityy / 5;
      } else {
        // Clearing the state keeps a button held at the moment the mouse was switched off from
        // sticking.
        std::memset(mousebuttons, 0, sizeof(mousebuttons));
        mousex = mousey = 0;
      }
      return true;
    case ev_joystick:
      if (use_joystick) {
        for (int32_t i = 0; i < 12; ++i) joybuttons[i] = (event.data1 >> i) & 1;
        // The axes hold a position, so they replace the old value where mouse motion adds to it.
        joyxmove = event.data2;
        joyymove = event.data3;
      } else {
        std::memset(joybuttons, 0, sizeof(joybuttons));
        joyxmove = joyymove = 0;
      }
      return true;
    default:
      return false;
  }
}

void G_SetKeyboardPreset(int32_t preset) {
  if (preset == 0)
    G_SetKeyLayout(173, 175, 44, 46, 'a');
  else if (preset == 1)
    G_SetKeyLayout('w', 's', 'a', 'd', 'j');
}

// The gear keys are not set here and keep their bindings whichever layout is chosen.
void G_SetKeyLayout(int32_t up, int32_t down, int32_t strafeleft, int32_t straferight, int32_t jump) {
  key_right = 174;
  key_left = 172;
  key_up = up;
  key_down = down;
  key_strafeleft = strafeleft;
  key_straferight = straferight;
  key_jump = jump;
  key_fire = 157;
  key_use = 32;
  key_strafe = 184;
  key_speed = 182;
  key_lookup = 197;
  key_lookdown = 202;
  key_lookcenter = 199;
  key_lookright = 198;
  key_lookleft = 200;
  key_lookforward = 13;
  for (int32_t i = 0; i < 8; ++i) weaponkeys[i] = '1' + i;
}

}  // namespace quarn
