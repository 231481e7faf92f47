// The system layer's sequences over every subsystem: the ordered shut-down,
// the machine start-up, the per-pass poll and the window message pump.
#include <cstdlib>
#include <exception>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/d_datafiles.h"
#include "base/d_event.h"
#include "base/d_net.h"
#include "base/i_input.h"
#include "base/i_io.h"
#include "base/i_net.h"
#include "base/i_startup.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_misc.h"
#include "base/m_stack.h"
#include "base/mt_utils.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/deh_main.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "opengl/gl_main.h"
#include "opengl/r_main.h"
#include "opengl/t_main.h"
#include "platform/sys_input.h"
#include "platform/sys_process.h"
#include "platform/sys_system.h"
#include "play/g_demo.h"
#include "play/info_random.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "racing/quarn_hud.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_records.h"
#include "screens/am_map.h"
#include "screens/e_end.h"
#include "screens/m_menu.h"
#include "scripting/ps_main.h"
#include "sound/i_music.h"
#include "sound/i_sound.h"
#include "sound/sounds.h"
#include "video/v_video.h"

namespace quarn {

namespace {

bool destroying = false;
// The terminate or interrupt signal has been turned into a quit.
bool terminatehandled = false;
int32_t destroyexitcode = 0;

// Prints the step's line and runs it. A fatal error inside is reported once
// (by the first I_Error) and the shut-down goes on with the next step.
template <class F>
void Step(const char* line, F routine) {
  try {
    PrintText(line);
    routine();
  } catch (const TFatalError&) {
    destroyexitcode = 1;
  } catch (const std::exception& e) {
    destroyexitcode = 1;
    try {
      I_WarningFmt("I_Destroy(): %s\r\n", e.what());
    } catch (...) {
    }
  }
}

void FocusChanged(bool gained) {
  windowinactive = !gained;
  I_SetInputFocus(gained);
}

}  // namespace

void I_Destroy(int32_t exitcode) {
  // Once is enough: a second request while it runs goes back at once.
  if (destroying) return;
  destroying = true;
  destroyexitcode = exitcode;
  // Quitting while recording ends the demo and writes it.
  if (demorecording) Step("", [] { G_CheckDemoStatus(); });
  Step("\r\nI_Destroy: Game finished.\r\n\r\n", [] { quitting = true; });
  Step("D_QuitNetGame: Quit network game.\r\n", D_QuitNetGame);
  Step("I_ShutDownSound: Shut down sound.\r\n", I_ShutDownSound);
  Step("I_ShutDownMusic: Shut down music.\r\n", I_ShutDownMusicPlayers);
  Step("I_ShutDownInput: Shut down input.\r\n", I_ShutDownInput);
  if (M_ParamIndex("-dontsavedefaults") == 0) Step("M_SaveDefaults: Saving defaults.\r\n", M_SaveDefaults);
  Step("I_ShutDownGraphics: Shut down graphics.\r\n", I_ShutDownGraphics);
  Step("D_ShutDown: Shut down zeth engine.\r\n", D_ShutDown);
  Step("I_ShutDownNetwork: Shut down network.\r\n", I_ShutDownNetwork);
  Step("I_RestoreDesktop: Restoring desktop.\r\n", I_RestoreDesktop);
  Step("I_ShutDownTempFiles: Shut down temporary file managment.\r\n", I_ShutDownTempFiles);
  const int32_t code = destroyexitcode;
  Step(FormatText("I_ShutDownIO: Shut down input/output.\r\nHalt(%d)\r\n", code).c_str(), I_ShutDownIO);
  std::exit(code);
}

void D_ShutDown() {
  Step("C_ShutDown: Shut down console.\r\n", C_ShutDown);
  Step("P_ShutDown: Shut down Playloop state.\r\n", P_ShutDown);
  // No line end: the next line continues it.
  Step("R_ShutDown: Shut down Rendering Engine.", R_ShutDown);
  Step("Info_ShutDownRandom: Shut down randomizers.\r\n", Info_ShutDownRandom);
  Step("T_ShutDown: Shut down texture manager.\r\n", T_ShutDown);
  Step("M_ShutDownMenus: Shut down menus.\r\n", M_ShutDownMenus);
  Step("QB_ShutDownQuarnHud: Shut down Quarn Brell HUD.\r\n", QB_ShutDownQuarnHud);
  Step("QB_SaveScoreTable: Saving score table.\r\n", QB_SaveScoreTable);
  Step("SC_ShutDown: Shut down script engine.\r\n", SC_ShutDown);
  Step("PS_ShutDown: Shut down script compiler.\r\n", PS_ShutDown);
  Step("DEH_ShutDown: Shut down dehacked subsystem.\r\n", DEH_ShutDown);
  Step("QB_ShutMapData: Shut Down Quarn Brell Map Data\r\n", QB_ShutMapData);
  Step("Info_ShutDown: Shut down game definition.\r\n", Info_ShutDown);
  // The lump directory goes before the pak file system: run-time loads keep
  // pak streams open until the directory lets them go.
  Step("W_ShutDown: Shut down WAD file system.\r\n", W_ShutDown);
  Step("PAK_ShutDown: Shut down PAK/ZIP/PK3/PK4 file system.\r\n", PAK_ShutDown);
  Step("E_ShutDown: Shut down RUDADU screen.\r\n", E_ShutDown);
  Step("Z_ShutDown: Shut down zone memory allocation daemon.\r\n", Z_ShutDown);
  Step("QB_ShutDownQuarnAlias: Shut down QUARN BRELL alias entries.\r\n", QB_ShutDownQuarnAlias);
  Step("QB_ShutDownFlatSize: Shut down QUARN BRELL flat size.\r\n", QB_ShutDownFlatSize);
  Step("V_ShutDown: Shut down screens.\r\n", V_ShutDown);
  Step("MT_ShutDown: Shut down multithreading utilities.\r\n", MT_ShutDown);
  Step("AM_ShutDown: Shut down automap.\r\n", AM_ShutDown);
  Step("MObj_ShutDown: Shut down mobjs.\r\n", MObj_ShutDown);
  Step("", [] {
    S_ShutDownSoundTables();
    M_ShutDownStack();
    D_ShutDownDataFiles();
  });
}

void I_Init() {
  PrintText("I_DetectOS: Detecting operating system.\r\n");
  I_DetectOS();
  PrintText("I_InitSound: Initializing DirectSound.\r\n");
  I_InitSound();
  PrintText("I_InitMusic: Initializing music.\r\n");
  I_InitMusicPlayers();
  PrintText("I_InitInput: Initializing Input Devices.\r\n");
  I_InitInput();
  // With no window on a display the focus is there from the start.
  windowinactive = !inputfocus;
  C_AddCmd("usemmx, mmx", I_CmdUseMMX);
}

void I_PollSystem() {
  I_PumpMessages();
  I_UpdateMusic();
  I_ProcessInput();
}

void I_PumpMessages() {
  if (Sys_TerminateRequested() && !terminatehandled) {
    terminatehandled = true;
    if (netpanelshown) {
      // The network wait's Abort, as Escape gives it.
      event_t escape;
      escape.type = ev_keydown;
      escape.data1 = 27;
      D_QueueEvent(escape);
    } else {
      I_RequestQuit();
    }
  }
  if (quitting) return;
  Sys_PumpWindowMessages(FocusChanged);
  if (Sys_TakeDestroyMessage()) I_Destroy(0);
}

}  // namespace quarn
