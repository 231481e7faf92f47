// The main loop, the event dispatch, the frame and the title sequence.
#include "base/c_con.h"
#include "base/d_datafiles.h"
#include "base/d_event.h"
#include "base/d_net.h"
#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "glquarn/d_main.h"
#include "glquarn/d_testinput.h"
#include "opengl/gl_main.h"
#include "opengl/r_main.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "racing/quarn_hud.h"
#include "racing/quarn_intermission.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "screens/e_end.h"
#include "screens/f_finale.h"
#include "screens/hu_stuff.h"
#include "screens/m_menu.h"
#include "screens/st_stuff.h"
#include "scripting/ps_main.h"
#include "sound/s_sound.h"
#include "video/v_display.h"
#include "video/v_video.h"

namespace quarn {

// Each pass of the loop polls input, runs tics, updates the sound channels, applies deferred
// display changes and then tests the quit tic. A frame is built in layers: the level view first,
// then the screen of the current game state with border, HUD, menu and console over it, and last
// the finish step. The old* variables carry the previous frame's state, so a change can trigger a
// border redraw or palette reload. The title sequence advances through a flag: a request raises
// it, and the step routine clears it and sets up the next page or demo.
int32_t borderdrawcount = 3;
int32_t oldgamestate = -1;
bool oldmenuactive = false;
bool oldviewactive = false;
int32_t disktimeout = -1;

int32_t titlestep = -1;
int32_t pagetic = 0;
std::string pagename;
bool advancetitle = false;

int32_t quittic = -1;

namespace {

// A picture of the title page at the point plus its own offsets.
void DrawTitlePicture(int32_t x, int32_t y, const std::string& name) {
  const patchref_t picture = V_CacheLumpName(name);
  V_DrawPatchAt(x + V_PatchLeftOffset(picture), y + V_PatchTopOffset(picture), 3, picture, false);
}

int32_t PictureWidth(const std::string& name) { return V_PatchWidth(V_CacheLumpName(name)); }

}  // namespace

// ---- Main loop ----

void D_MainLoop() {
  if (demorecording) G_WriteDemoHeader();
  for (;;) D_MainLoopPass();
}

void D_MainLoopPass() {
  I_PollSystem();
  D_FeedTestInput();
  // Worked out once per pass, so the raise and the restore stay paired even if a tic changes one
  // of these settings.
  const bool critical = !usemultithread && !devparm && criticalcpupriority;
  if (critical) I_RaiseThreadPriority();
  if (singletics)
    D_RunSingleTic();
  else
    D_RunMultipleTicks();
  if (critical) I_RestoreThreadPriority();
  // The console player's map object is the listener.
  S_UpdateChannels(consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr);
  I_ApplyDeferredDisplayChanges();
  // The >= still fires if gametic has already moved past quittic. Clearing quittic first makes
  // this a single request.
  if (quittic >= 0 && gametic >= quittic) {
    quittic = -1;
    I_RequestQuit();
  }
}

// ---- Events ----

void D_DispatchEvents() {
  if (I_IsQuitting()) return;
  while (eventtail != eventhead) {
    // The event is copied out, and the tail moves on only after the handlers return.
    const event_t event = events[eventtail];
    if (!C_HandleEvent(event))
      if (!M_HandleEvent(event)) G_HandleEvent(event);
    if (I_IsQuitting()) {
      // A handler may have started the quit; moving the tail to the head drops whatever is still
      // queued.
      eventtail = eventhead;
      return;
    }
    // The mask wraps the index only while MAXEVENTS is a power of two: with 64 entries, 63 + 1
    // becomes 0.
    eventtail = (eventtail + 1) & (MAXEVENTS - 1);
  }
}

// ---- Frame ----

void D_RunFrame() {
  GL_BeginStateWipe();
  HU_CountFrame();
  // Without drawing nothing of this goes on the screen: the layer is left
  // as it is, and neither the view, the race panel nor the overlay map is
  // built.
  if (!nodraw) {
    if (clearlayer && V_Layer32 != nullptr)
      MT_ZeroMemory(V_Layer32, V_GetScreenWidth(0) * V_GetScreenHeight(0) * 4);
    // Map mode 1 replaces the view and is drawn in D_DrawDisplay; mode 2 is laid over the finished
    // view here.
    if (gamestate == GS_LEVEL && AM_Mode != 1 && gametic > 0) {
      D_RenderView(&players[displayplayer]);
      QB_DrawQuarnHud();
    }
    if (gamestate == GS_LEVEL && AM_Mode == 2) AM_Draw();
  }
  D_DrawDisplay();
  D_FinishFrame();
}

void D_RenderView(player_t* player) {
  if (norender) {
    R_FillViewWindow(static_cast<uint8_t>(V_FindNearestColor(V_Palette32, 0, 0, 255)));
    return;
  }
  if (player != nullptr) R_DrawPlayerView(player);
}

void D_DrawDisplay() {
  if (gamestate == GS_ENDSCREEN) {
    E_Draw();
    return;
  }
  if (nodraw) return;
  if (setsizeneeded) {
    R_ApplyViewSize();
    // Resetting oldgamestate makes the state test below see a change, so outside a level the
    // palette is loaded again.
    oldgamestate = -1;
    borderdrawcount = 3;
  }
  const bool inlevel = gamestate == GS_LEVEL;
  if (inlevel && gametic > 0) HU_Erase();
  switch (gamestate) {
    case GS_LEVEL:
      if (gametic > 0) {
        if (AM_Mode == 1) AM_Draw();
        ST_Draw();
      }
      break;
    case GS_INTERMISSION:
      QB_IntermissionDrawer();
      break;
    case GS_FINALE:
      F_Draw();
      break;
    case GS_DEMOSCREEN:
      D_DrawTitlePage();
      break;
    default:
      break;
  }

  const bool wanthud = inlevel && gametic > 0;
  if (!inlevel && gamestate != oldgamestate) {
    // Held static while both palette calls read it, then released to the cache tag so the zone may
    // reclaim it.
    void* playpal = R_CachePlayPal(ZT_STATIC);
    if (playpal != nullptr) {
      GL_SetPalette(static_cast<const uint8_t*>(playpal));
      V_SetPalette32(static_cast<const uint8_t*>(playpal));
      Z_ChangeTag(playpal, ZT_CACHE);
    }
  }

  bool borderdrawn = false;
  if (inlevel && AM_Mode != 1) {
    if (viewwidth < gl_screenwidth) {
      // oldmenuactive keeps the border refreshing after the menu closes: the count is set to 3
      // once more and then runs down over three frames.
      if (menuactive || oldmenuactive || !oldviewactive || C_IsConsoleActive()) borderdrawcount = 3;
      if (borderdrawcount > 0) {
        R_RefreshViewBorder();
        borderdrawn = true;
        borderdrawcount--;
      }
    } else if (gametic > 0) {
      ST_Draw();
    }
  }
  oldmenuactive = menuactive;
  oldviewactive = viewactive;
  oldgamestate = gamestate;

  if (paused && W_CheckNumForName("PAUSE") >= 0) {
    // Converts the view's top from screen pixels to the 200-line layout: 120 on a 600-high screen
    // gives 40, plus 20 is 60.
    const int32_t y = AM_Mode == 1 ? 20 : viewwindowy * 200 / gl_screenheight + 20;
    V_DrawPatchByName(160, y, 0, "PAUSE", true);
  }
  if (wanthud) HU_Draw();

  const int32_t now = I_GetTicCount();
  if (diskbusy) {
    // Disk use seen at tic 100 shows the icon through tic 103; the first frame from 104 on paints
    // it out and sets -1.
    disktimeout = now + 4;
    diskbusy = false;
  }
  if (now < disktimeout) {
    PS_DrawOverlay();
    M_Draw();
    C_DrawConsole();
    R_DrawDiskIcon();
  } else if (disktimeout != -1) {
    // The first frame after the icon paints over it.
    if (!borderdrawn) {
      // The border refresh comes after the HUD was drawn, so the HUD is drawn again on top.
      R_RefreshViewBorder();
      if (wanthud) HU_Draw();
    }
    PS_DrawOverlay();
    M_Draw();
    C_DrawConsole();
    disktimeout = -1;
  } else {
    R_ResetDiskIcon();
    PS_DrawOverlay();
    M_Draw();
    C_DrawConsole();
  }
  NetUpdate();
}

void D_FinishFrame() {
  if (!noblit) GL_FinishFrame();
  if (autoscreenshot) M_CaptureScreenShot(IntToTextZeroPad(8, I_GetTicCount()), true);
}

// ---- Title sequence ----

void D_StartTitleSequence() {
  gameaction = ga_nothing;
  // The step routine adds one before use, so -1 leads to step 0.
  titlestep = -1;
  D_RequestTitleStep();
}

void D_RequestTitleStep() {
  if (gamestate != GS_ENDSCREEN) advancetitle = true;
}

void D_NextTitleStep() {
  if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS) players[consoleplayer].playerstate = PST_LIVE;
  advancetitle = false;
  paused = false;
  usergame = false;
  gameaction = ga_nothing;
  // Wraps to 0 after step 5, or after step 6 when gamemode is 2.
  titlestep = (titlestep + 1) % (gamemode == 2 ? 7 : 6);
  auto page = [](int32_t tics) {
    pagetic = tics;
    gamestate = GS_DEMOSCREEN;
    pagename = dtexts[DT_PAGE_TITLE];
  };
  switch (titlestep) {
    case 0:
      page(170);
      S_StartMusicNoLoop(38);
      break;
    case 1:
      G_DeferedPlayDemo("1");
      break;
    case 2:
      page(200);
      break;
    case 3:
      G_DeferedPlayDemo("2");
      break;
    case 4:
      page(200);
      break;
    case 5:
      G_DeferedPlayDemo("3");
      break;
    case 6:
      G_DeferedPlayDemo("4");
      break;
    default:
      break;
  }
}

void D_TitlePageTicker() {
  // The decrement comes first, so a page set to 170 makes its request on the 171st call.
  if (--pagetic < 0) D_RequestTitleStep();
}

void D_DrawTitlePage() {
  V_DrawBackground(pagename);
  // Screen 3 collects the title pictures; zeroing it keeps the last frame's out of the masked copy
  // below.
  if (V_Screens[3] != nullptr) FillBytes(V_Screens[3], 0, V_GetScreenWidth(3) * V_GetScreenHeight(3));
  if (!menuactive) {
    DrawTitlePicture(200, 20, "MMHELMET");
    int32_t x = 20;
    for (int32_t i = 0; i <= 4; ++i) {
      const std::string name = FormatText("QBRL%d", i);
      DrawTitlePicture(x, 20, name);
      // Neighbours overlap by 8: a picture 50 wide at 20 puts the next at 62.
      x += PictureWidth(name) - 8;
    }
    x = 56;
    for (int32_t i = 5; i <= 9; ++i) {
      const std::string name = FormatText("QBRL%d", i);
      DrawTitlePicture(x, 49, name);
      x += PictureWidth(name);
      // Pictures 6 and 7 are followed without overlap.
      if (i != 6 && i != 7) x -= 8;
    }
    // Adding 8 undoes the overlap taken after picture 9, so this one starts at its right edge.
    DrawTitlePicture(x + 8, 49, "MMTM");
  }
  V_DrawPatchByName(160, 190, 3, "MMCRED", false);
  V_CopyScreenRectMasked(0, 0, 3, 320, 200, 0, 0, 0, true);
}

}  // namespace quarn
