// The services this library calls in the layers above it. Each table is
// filled with defaults that stand for the service being absent, so a call
// site calls without a test; the program fills every table when it starts (D_WireServices).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_services.h"
#include "base/d_ticcmd.h"
#include "screens/m_menu.h"

namespace quarn {

// What the front end screens read of the game as the program holds it.
struct m_gameservices_t {
  // What the end screen needs of the game flow: the game state, read and
  // set. By default the game state is taken to be the end screen's, and nothing is set.
  uint8_t (*E_GameState)() = []() -> uint8_t { return 5; };
  void (*E_SetGameState)(uint8_t state) = [](uint8_t) {};
  void (*HU_CurrentMap)(int32_t& episode, int32_t& map) = [](int32_t&, int32_t&) {};
  // The demo's progress 0..65536 while one plays back, else -1.
  int32_t (*HU_DemoProgress)() = []() -> int32_t { return -1; };
  // What the heads-up text needs of the play simulation, the racing game and
  // sound, filled by the program; the defaults give nothing (no message field,
  // no tic command, E1M1, an empty title, silence, no demo, time 0).
  std::string* (*HU_PlayerMessage)(int32_t slot) = [](int32_t) -> std::string* { return nullptr; };
  ticcmd_t* (*HU_PlayerTicCmd)(int32_t slot) = [](int32_t) -> ticcmd_t* { return nullptr; };
  int32_t (*HU_RaceTime)() = []() -> int32_t { return 0; };
  // The heads-up text shows the next message even with messages off.
  void (*HU_ForceMessage)() = []() {};
  // Screens: a screen wipe runs (no shading meanwhile).
  bool (*M_Wiping)() = []() -> bool { return false; };
  void (*F_StartWipe)() = []() {};
  void (*R_SetViewRecalc)() = []() {};
};
extern m_gameservices_t M_Game;

// What the front end screens draw through the renderer and the window.
struct m_rendererservices_t {
  // The renderer's primitive list, filled by the program; the defaults draw
  // nothing. Colours are 0x00RRGGBB; a picture is a lump number.
  void (*AM_GLAddRect)(int32_t width, int32_t height, uint32_t colour) = [](int32_t, int32_t, uint32_t) {};
  void (*AM_GLAddLine)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) = [](int32_t, int32_t, int32_t,
                                                                                             int32_t, uint32_t) {};
  void (*AM_GLAddPicture)(int32_t x, int32_t y, int32_t lump) = [](int32_t, int32_t, int32_t) {};
  void (*AM_DrawTexturedFloors)() = []() {};
  void (*AM_GLFlush)() = []() {};
  // Renderer: both 32-bit palettes from the play palette, the view size after
  // a detail change, the texture filter stepped, the display modes, the car
  // model.
  void (*GL_SetPalette)(int32_t gamma) = [](int32_t) {};
  void (*GL_StepTextureFilter)() = []() {};
  // The forced aspect ratio as a number (0 for none).
  double (*R_GetForcedAspect)() = M_ForcedAspectOfText;
  void (*R_SetViewSize)() = []() {};
  void (*ST_SetGLPalette)(const uint8_t* palette) = [](const uint8_t*) {};
  // What the cheats need from above: the palette into the renderer (effect
  // index and 768-byte palette), and the music; the defaults do nothing.
  void (*ST_SetPaletteEffect)(int32_t index) = [](int32_t) {};
  // The frame drawn but not yet presented, as GL_ReadScreenPixels gives
  // the one on screen; by default the end frame is read like the
  // start frame.
  void (*Wipe_ReadDrawnFrame)(void* buffer) = [](void* buffer) { D_Renderer.GL_ReadScreenPixels(buffer); };
  // The renderer's picture of car-table row car: width x height pixels
  // 0x00RRGGBB, rows from the top, 0 where the car is not; false when it drew
  // nothing (it says why). By default nothing is drawn.
  bool (*M_RenderCarModel)(int32_t car, int32_t width, int32_t height, float distance, float spin, float tilt,
                           std::vector<uint32_t>& pixels) = [](int32_t, int32_t, int32_t, float, float, float,
                                                               std::vector<uint32_t>&) -> bool { return false; };
  void (*M_DrawCarModel)(int32_t x, int32_t y, int32_t width, int32_t height, int32_t car, float distance, float spin,
                         float tilt) = [](int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float) {};
  int32_t (*I_NumDisplayModes)() = []() -> int32_t { return 0; };
  bool (*I_GetDisplayMode)(int32_t index, int32_t& width, int32_t& height) = [](int32_t, int32_t&, int32_t&) -> bool {
    return false;
  };
  int32_t (*I_FindNearestDisplayMode)(int32_t width, int32_t height) = [](int32_t, int32_t) -> int32_t { return 0; };
  int32_t (*F_FlatLumpForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
};
extern m_rendererservices_t M_Renderer;

// What the menus and the heads-up text read of the racing game.
struct m_raceservices_t {
  // Racing: the course list, the car table, lap records and their texts.
  int32_t (*M_NumCourses)() = []() -> int32_t { return 0; };
  bool (*M_GetCourse)(int32_t index, menucourse_t& course) = [](int32_t, menucourse_t&) -> bool { return false; };
  int32_t (*M_NumCars)() = []() -> int32_t { return 0; };
  bool (*M_GetCar)(int32_t index, menucar_t& car) = [](int32_t, menucar_t&) -> bool { return false; };
  // The best lap of a course and class in tics; 0 when none.
  int32_t (*M_LapRecord)(int32_t episode, int32_t map, int32_t carclass) = [](int32_t, int32_t, int32_t) -> int32_t {
    return 0;
  };
  // The records page's table at a position on screen 3: laps 0 for the lap
  // records, else the course records of races of that many laps.
  void (*QB_DrawRecordTable)(int32_t laps, int32_t course, int32_t carclass) = [](int32_t, int32_t, int32_t) {};
  std::string (*QB_FormatRaceTime)(int32_t tics) = [](int32_t tics) -> std::string { return IntToText(tics); };
  std::string (*QB_FormatDistance)(int32_t metres) = [](int32_t) -> std::string { return std::string(); };
  // Screen 3's first bytes: reserved palette indices replaced by the pixel
  // before them.
  void (*QB_RemapReservedColors)(uint8_t* pixels, int32_t count) = [](uint8_t*, int32_t) {};
  std::string (*HU_MapTitle)(int32_t episode, int32_t map) = [](int32_t, int32_t) -> std::string {
    return std::string();
  };
};
extern m_raceservices_t M_Race;

}  // namespace quarn
