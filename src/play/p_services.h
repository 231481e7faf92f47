// The services this library calls in the layers above it. Each table is
// filled with defaults that stand for the service being absent, so a call
// site calls without a test; the program fills every table when it starts (D_WireServices).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "base/d_event.h"
#include "base/m_defs.h"
#include "base/m_fixed.h"
#include "base/tables.h"
#include "play/p_inter.h"

namespace quarn {
class TDNumberList;
struct mappoint_t;
struct mobj_t;
struct player_t;
struct subsector_t;
}  // namespace quarn

namespace quarn {

// What the play simulation, the racing game and the front end need from sound and music.
struct p_soundservices_t {
  // Services of the subsystems above play, filled by the program.
  int32_t (*S_GetSoundNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return 0; };
  // The variant list of a sound; nullptr when it has none.
  const TDNumberList* (*S_GetRandomSoundList)(int32_t sound) = [](int32_t) -> const TDNumberList* { return nullptr; };
  // Services of the subsystems above play that map objects call; the defaults
  // are absent services.
  // The sound front end: a sound from an origin (nullptr: full volume), the
  // origin's sound stopped, or kept playing from a copy of its position.
  void (*S_StartSound)(mobj_t* origin, int32_t sound) = [](mobj_t*, int32_t) {};
  // The sound front end: a sound from a position of the map (as sector
  // sounds play); the point stays valid while the sound plays.
  void (*S_StartPointSound)(const mappoint_t* point, int32_t sound) = [](const mappoint_t*, int32_t) {};
  // A sound from a sector's sound origin; nullptr: no origin.
  void (*S_StartSectorSound)(const mappoint_t* origin, int32_t sound) = [](const mappoint_t*, int32_t) {};
  void (*S_StopSound)(mobj_t* origin) = [](mobj_t*) {};
  void (*S_UnlinkSound)(mobj_t* origin) = [](mobj_t*) {};
  // The upper layers' steps of a level load, each doing nothing by default.
  void (*S_StartLevelSounds)() = []() {};
  void (*S_PrecacheSounds)() = []() {};
  void (*S_StartLocalSound)(int32_t sound) = [](int32_t) {};
  // Sound: the menu sound by name with no origin, the two volumes applied.
  void (*S_PlayLocalSoundByName)(const std::string& name) = [](const std::string&) {};
  // The racing game's sounds by name: with no origin, from a map object, and
  // the loops started from an object or a point.
  void (*QB_PlaySoundByName)(const std::string& name, bool fullvolume) = [](const std::string&, bool) {};
  void (*QB_PlayMobjSoundByName)(mobj_t* origin, const std::string& name,
                                 bool fullvolume) = [](mobj_t*, const std::string&, bool) {};
  // Services of the sound front end, filled by the program; the default does
  // nothing. A sound by name from a map object; from a point (the skid origin).
  void (*QB_StartMobjSoundByName)(mobj_t* origin, const std::string& name) = [](mobj_t*, const std::string&) {};
  void (*QB_StartPointSoundByName)(const mappoint_t* origin, const std::string& name) = [](const mappoint_t*,
                                                                                           const std::string&) {};
  // Services of the sound front end and the renderer, filled by the program;
  // the defaults are absent services.
  int32_t (*S_GetMusicNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
  int32_t (*S_FindMusicNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
  std::string (*S_MusicName)(int32_t music) = [](int32_t) -> std::string { return std::string(); };
  int32_t (*S_MusicNumForLevel)(int32_t episode, int32_t map) = [](int32_t, int32_t) -> int32_t { return -1; };
  void (*S_ChangeMusic)(int32_t music, bool looping) = [](int32_t, bool) {};
  void (*S_StartMusicNoLoop)(int32_t music) = [](int32_t) {};
  void (*S_PauseMusic)() = []() {};
  void (*S_ResumeMusic)() = []() {};
  void (*S_SetSfxVolume)(int32_t volume) = [](int32_t) {};
  void (*S_SetMusicVolume)(int32_t volume) = [](int32_t) {};
};
extern p_soundservices_t P_Sound;

// What the play simulation, the 2D video layer and the racing game need from the renderer.
struct p_rendererservices_t {
  // Renderer services level loading and the map utilities call; the program
  // wires them (D_WireServices), tests wire them to the renderer's routines.
  int32_t (*R_FlatNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return 0; };
  // The renderer's flat look-up (-1 when missing) and the level's sky texture
  // by name, for the sky of a new level.
  int32_t (*R_FindFlatNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
  // The flat number of a lump, entering it in the flat table.
  int32_t (*R_FlatNumForLump)(int32_t lump) = [](int32_t) -> int32_t { return 0; };
  // The renderer's names of a flat and a texture number ("-" for none, a
  // custom colour map's name for a complemented number).
  std::string (*R_FlatNameForNum)(int32_t flat) = [](int32_t) -> std::string { return "-"; };
  int32_t (*R_NumFlats)() = []() -> int32_t { return 0; };
  // The terrain type the texture data stored for a flat number (the program
  // wires it); by default every floor is plain.
  int32_t (*R_FlatTerrainType)(int32_t flat) = [](int32_t) -> int32_t { return 0; };
  void (*R_SetFlatTranslation)(int32_t number, int32_t shown) = [](int32_t, int32_t) {};
  // The flat look-up of the renderer: the lump that a flat number currently
  // draws (animation applied); filled by the program. By default the flat's lump
  // is unknown and the terrain map is absent.
  int32_t (*R_FlatTranslatedLump)(int32_t flat) = [](int32_t) -> int32_t { return -1; };
  int32_t (*R_SafeTextureNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return 0; };
  // The texture of that name: -1 missing, 0 for a name starting with "-".
  int32_t (*R_FindTextureNumForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
  std::string (*R_TextureNameForNum)(int32_t texture) = [](int32_t) -> std::string { return "-"; };
  int32_t (*R_NumTextures)() = []() -> int32_t { return 0; };
  // The height of a texture (fixed); 0 outside the table.
  fixed_t (*R_TextureHeight)(int32_t texture) = [](int32_t) -> fixed_t { return 0; };
  // The picture drawn for texture (flat) `number` becomes `shown`.
  void (*R_SetTextureTranslation)(int32_t number, int32_t shown) = [](int32_t, int32_t) {};
  void (*R_SetSkyTexture)(const std::string& name) = [](const std::string&) {};
  // The row of the ripple table the renderer uses this tic (0..31).
  void (*R_SetRippleRow)(int32_t row) = [](int32_t) {};
  int32_t (*R_CustomColormapForName)(const std::string& name) = [](const std::string&) -> int32_t { return -1; };
  angle_t (*R_PointToAngle2)(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) = [](fixed_t x1, fixed_t y1, fixed_t x2,
                                                                                  fixed_t y2) -> angle_t {
    const double a = std::atan2(static_cast<double>(y2 - y1), static_cast<double>(x2 - x1));
    return static_cast<angle_t>(static_cast<int64_t>(a / (2 * 3.14159265358979323846) * 4294967296.0));
  };
  subsector_t* (*R_PointInSubSector)(fixed_t x, fixed_t y) = [](fixed_t, fixed_t) -> subsector_t* { return nullptr; };
  void (*R_PrecalcPointInSubSector)() = []() {};
  void (*R_ClearPointInSubSectorGrid)() = []() {};
  // Builds the renderer's sprite definitions from the sprite-name table.
  void (*R_InitSprites)(const int32_t* names) = [](const int32_t*) {};
  void (*R_ResetLevelPools)() = []() {};
  void (*R_PrecacheLevel)() = []() {};
  void (*gly_FreeLevelData)() = []() {};
  void (*gly_PreprocessLevel)() = []() {};
  void (*R_SkipInterpolation)(int32_t tics) = [](int32_t) {};
  void (*R_ShutDownInterpolation)() = []() {};
  void (*R_ResetView)() = []() {};
  // The renderer applies a pending view size change.
  void (*R_ApplyViewSize)() = []() {};
  // The window code's routines, filled at start-up; by default they do nothing.
  bool (*GL_SetScreenSize)(int32_t width, int32_t height, bool force) = [](int32_t, int32_t, bool) -> bool {
    return false;
  };
  void (*GL_ApplyScreenMode)() = []() {};
};
extern p_rendererservices_t P_Renderer;

// What the play simulation needs from the racing game.
struct p_raceservices_t {
  void (*QB_InitRaceSetup)(int32_t racemode, int32_t gearbox) = [](int32_t, int32_t) {};
  void (*QB_LoadPath)(const std::string& mapname, int32_t thingslump, int32_t pathlump) = [](const std::string&,
                                                                                             int32_t, int32_t) {};
  void (*QB_InitRace)(const std::string& mapname, int32_t mapdatalump) = [](const std::string&, int32_t) {};
  void (*QB_InitLevelCars)() = []() {};
  void (*QB_CalcRacePositions)() = []() {};
  bool (*QB_RaceRunning)() = []() -> bool { return false; };
  // The computer car's thinker (editor number 241).
  void (*QB_CarThinker)(mobj_t* mobj) = [](mobj_t*) {};
  // Services of the racing game, filled by the program. The default does
  // nothing. The car's own tic from the player's tic command, at the start of
  // the player's movement in place of any walking thrust:
  void (*QB_PlayerCarThink)(mobj_t* car) = [](mobj_t*) {};
  // The player's two sound objects and the engine sound, first in every
  // player think:
  void (*QB_UpdatePlayerSounds)(player_t* player) = [](player_t*) {};
  // The race set-up: the driver name, and the car chosen for a class (0
  // formula, 1 stock, 2 any).
  std::string (*QB_RaceDriverName)() = []() -> std::string { return std::string(); };
  int32_t (*QB_RaceChosenCar)(int32_t carclass) = [](int32_t) -> int32_t { return 0; };
  // The race's car class (0, 1, 2 any), by default the racecartype setting.
  int32_t (*QB_RaceCarClass)() = []() -> int32_t { return racecartype; };
  void (*QB_IntermissionStart)() = []() {};
  void (*QB_IntermissionTicker)() = []() {};
};
extern p_raceservices_t P_Race;

// What the play simulation and the renderer need from the front end screens.
struct p_frontendservices_t {
  // The heads-up text and the status start for the console player's level,
  // and the renderer's view reset.
  void (*HU_Start)() = []() {};
  void (*HU_Tick)() = []() {};
  bool (*HU_HandleEvent)(const event_t& event) = [](const event_t&) -> bool { return false; };
  uint8_t (*HU_DequeueChatChar)() = []() -> uint8_t { return 0; };
  void (*ST_Start)() = []() {};
  bool (*ST_HandleEvent)(const event_t& event) = [](const event_t&) -> bool { return false; };
  void (*AM_Tick)() = []() {};
  bool (*AM_HandleEvent)(const event_t& event) = [](const event_t&) -> bool { return false; };
  void (*AM_Close)() = []() {};
  void (*F_StartFinale)() = []() {};
  void (*F_Tick)() = []() {};
  bool (*F_HandleEvent)(const event_t& event) = [](const event_t&) -> bool { return false; };
  bool (*E_HandleEvent)(const event_t& event) = [](const event_t&) -> bool { return false; };
  void (*M_OpenMainMenu)() = []() {};
  // Whether a menu is open (the game pauses under it).
  bool (*M_MenuActive)() = []() -> bool { return false; };
  // The front end's text table gives the pick-up texts (patches replace
  // them); by default the built-in texts.
  std::string (*P_PickupText)(int32_t msg) = P_DefaultPickupText;
  // The text-table entry STSTR_CLEV; by default "Changing Level...".
  std::string (*G_ChangingLevelText)() = []() -> std::string { return "Changing Level..."; };
  // The text-table entries SAVEGAMENAME (by default "gamesav") and GGSAVED (by
  // default "game saved.").
  std::string (*G_SaveGameName)() = []() -> std::string { return std::string("gamesav"); };
  std::string (*G_GameSavedText)() = []() -> std::string { return std::string("game saved."); };
  void (*M_CaptureScreenShot)() = []() {};
  // An open automap opens again on a new screen size.
  void (*AM_Reopen)() = []() {};
  void (*C_DrawConsole)() = []() {};
  void (*HU_CountFrame)() = []() {};
  // Heads-up message rows in the virtual 320x200 space.
  int32_t (*HU_GetMessageHeight)() = []() -> int32_t { return 0; };
  // The menu and console drawn into the layer during a wipe; the frame counter.
  void (*M_Draw)() = []() {};
  void (*Wipe_GrabStartFrame)() = []() {};
  void (*Wipe_GrabEndFrame)() = []() {};
  // Advances the wipe by the tics; true when it has finished.
  bool (*Wipe_Run)(int32_t tics) = [](int32_t) -> bool { return true; };
  // The wipe's picture, its size and a band of its rows of 32-bit pixels.
  const uint32_t* (*Wipe_ImageRows)(int32_t first, int32_t count, int32_t& width, int32_t& height) =
      [](int32_t, int32_t, int32_t& width, int32_t& height) -> const uint32_t* {
    width = 0;
    height = 0;
    return nullptr;
  };
  void (*Wipe_Free)() = []() {};
};
extern p_frontendservices_t P_FrontEnd;

// What the play simulation, the racing game and the renderer need from the script integration.
struct p_scriptservices_t {
  void (*PS_NewWorld)() = []() {};
  // The script integration: map and world variables cleared.
  void (*PS_NewMap)() = []() {};
  void (*PS_LinkMapScript)(const std::string& mapname) = [](const std::string&) {};
  void (*PS_EventMapStart)() = []() {};
  void (*PS_EventPlayerEnter)(int32_t slot) = [](int32_t) {};
  void (*PS_EventTick)(int32_t time) = [](int32_t) {};
  void (*PS_EventTimerEverySecond)(int32_t seconds) = [](int32_t) {};
  void (*PS_EventTimerEveryMinute)(int32_t minutes) = [](int32_t) {};
  // Raised by movement, attacks, the use action and the kill routine: a line
  // with flag 0x400 crossed, shot or used (the actor, the line's number, the
  // side), a player killed (its slot, the killer or null) and any object
  // killed (the victim, the killer or null).
  void (*PS_EventCrossLine)(mobj_t* actor, int32_t line, int32_t side) = [](mobj_t*, int32_t, int32_t) {};
  void (*PS_EventShootLine)(mobj_t* actor, int32_t line, int32_t side) = [](mobj_t*, int32_t, int32_t) {};
  void (*PS_EventUseLine)(mobj_t* actor, int32_t line, int32_t side) = [](mobj_t*, int32_t, int32_t) {};
  void (*PS_EventPlayerDied)(int32_t player, mobj_t* killer) = [](int32_t, mobj_t*) {};
  void (*PS_EventActorDied)(mobj_t* victim, mobj_t* killer) = [](mobj_t*, mobj_t*) {};
  void (*QB_OverlayAddPatch)(const std::string& picture, int32_t x, int32_t y,
                             int32_t tics) = [](const std::string&, int32_t, int32_t, int32_t) {};
  // Routines of the subsystems above the renderer and of parts not built yet;
  // each has a default: by default the height is 0 and a wipe ends at once.
  int32_t (*PS_OverlayScreenHeight)() = []() -> int32_t { return 0; };
  void (*PS_UpdateScreenLookup)() = []() {};
  // The library loader of the script integration: a handle for a library
  // name, nullptr when it may not or can not be loaded; each load is undone by
  // one unload. The defaults load nothing.
  void* (*MDL_PAKLoadDll)(const std::string& name) = [](const std::string&) -> void* { return nullptr; };
  void (*MDL_PAKUnLoadDll)(const std::string& name) = [](const std::string&) {};
};
extern p_scriptservices_t P_Scripts;

// What the play simulation and the racing game need from the program: the title sequence, the wipe, the 2D refresh, the
// spawn check.
struct p_programservices_t {
  void (*D_StartTitleSequence)() = []() {};
  void (*D_TitlePageTicker)() = []() {};
  // The title sequence's next step (the program's); by default nothing.
  void (*D_RequestTitleStep)() = []() {};
  // The wipe state of the front end: a level start turns 1 into -1.
  void (*G_WipeState)() = []() {};
  // Savegames, later.
  // The savegame actions the game loop runs when they are asked for.
  void (*G_DoLoadGame)() = []() {};
  void (*G_DoSaveGameSlot)() = []() {};
  // The tic runner's flag: true on the first frame after new game tics; by
  // default it rebuilds the HUD on every frame.
  bool (*QB_Refresh2D)() = []() -> bool { return true; };
};
extern p_programservices_t P_Program;

}  // namespace quarn
