/*
 * Runs the closing screen at quit: E_Init switches the game state and loads the logo, E_Tick
 * advances the counter that drawing and key handling test, and each way out goes through
 * I_RequestQuit.
 */
#include "screens/e_end.h"

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "video/v_video.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

int32_t endscreenlump = -1;
int32_t endscreentics = 0;


namespace {

constexpr uint8_t GS_ENDSCREEN = 5;

bool InEndScreen() { return M_Game.E_GameState() == GS_ENDSCREEN; }

}  // namespace

void E_Init() {
  if (!displayendscreen) {
    I_RequestQuit();
    return;
  }
  M_Game.E_SetGameState(GS_ENDSCREEN);
  P_Sound.S_PauseMusic();
  PrintText("E_Init: Initializing RUDADU screen.\r\n");
  E_LoadScreen();
}

void E_LoadScreen() {
  endscreenlump = V_LumpSource.numforname != nullptr ? V_LumpSource.numforname("QBRLOGO") : -1;
  // Without the logo there is nothing to show: quit as with the screen off.
  if (endscreenlump < 0) {
    endscreentics = 0;
    I_RequestQuit();
    return;
  }
  // Starting at 1 rather than 0 is what lets E_Tick and E_Draw work.
  endscreentics = 1;
}

void E_Tick() {
  if (endscreentics <= 0) return;
  ++endscreentics;
  // From 1, the 350th tick reaches 351 and quits, ten seconds at 35 tics a second.
  if (endscreentics > 350) I_RequestQuit();
}

void E_Draw() {
  if (endscreenlump < 0 || endscreentics <= 0) return;
  V_DrawFullScreenLump(endscreenlump);
  V_CopyScreenRect(0, 0, 3, 320, 200, 0, 0, 0, true);
  V_CorrectAspect();
}

bool E_HandleEvent(const event_t& event) {
  if (event.type != ev_keyup || !InEndScreen() || endscreentics <= 17) return false;
  I_RequestQuit();
  return true;
}

void E_ShutDown() {}

}  // namespace quarn
