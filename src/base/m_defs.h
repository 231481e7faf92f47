#pragma once
// The settings table: every user setting of the program, with the variable
// that holds it, its type, its default and whether "set" may change it. It is
// the one source for the settings file and the settings commands (m_misc).
//
// The variables are defined here so that every subsystem that uses a
// setting can include this header without including another subsystem;
// each group notes who reads it. They hold their defaults once
// M_LoadDefaults has run.
#include <cstdint>
#include <string>

namespace quarn {

// Row types.
constexpr uint8_t DEF_STRING = 0;
constexpr uint8_t DEF_SHORTSTRING = 1;  // at most 255 characters
constexpr uint8_t DEF_INTEGER = 2;      // int32_t
constexpr uint8_t DEF_BOOLEAN = 3;      // bool
constexpr uint8_t DEF_GROUP = 4;        // a group header

// setable bits: 1 "set" may change the setting outside a network game, 2
// also during one; 0 read-only for "set".
constexpr uint8_t DEF_SETABLE = 1;
constexpr uint8_t DEF_SETABLENET = 2;

struct default_t {
  const char* name;  // key in lower case, or the group's name for a header
  void* location;    // int32_t, bool or std::string by _type; null for a header
  uint8_t setable;
  const char* defaultsvalue;
  int32_t defaultivalue;
  bool defaultbvalue;
  uint8_t _type;
};

// 19 group headers and 176 settings, in the order of the settings file.
constexpr int32_t NUMDEFAULTS = 195;
extern const default_t defaults[NUMDEFAULTS];

// [Display] Renderer and front end screens.
extern int32_t gl_screenwidth;
extern int32_t gl_screenheight;
extern bool gl_fullscreen;
extern int32_t windowxpos;
extern int32_t windowypos;
extern bool interpolate;
extern bool interpolateprecise;
extern bool interpolateoncapped;
extern bool fixstallhack;
extern bool texture32bitpaletteeffects;  // 32bittexturepaletteeffects
extern bool zaxisshift;
extern bool usefake3d;
extern bool chasecamera;
extern int32_t chasecamera_viewxy;
extern int32_t chasecamera_viewz;
extern bool drawfps;
extern int32_t shademenubackground;
extern bool displaydiskbusyicon;
extern bool displayendscreen;
extern bool showdemoplaybackprogress;
extern int32_t detaillevel;
extern bool allowlowdetails;
extern bool allowhidetails;
extern bool optimizedcolumnrendering;
extern bool optimizedthingsrendering;
extern bool uselightboost;
extern int32_t lightboostfactor;
extern int32_t usegamma;
extern bool forcecolormaps;
extern bool use32bitfuzzeffect;
extern bool usetransparentsprites;
extern bool diher8bittransparency;
extern bool autoadjustmissingtextures;
extern bool widescreensupport;
extern bool intermissionstretch;
extern bool excludewidescreenplayersprites;
extern std::string forcedaspect;
extern bool precisescalefromglobalangle;
extern bool r_uselightmaps;
extern int32_t r_lightmapfadeoutfunc;
extern int32_t lightmapcolorintensity;
extern int32_t lightwidthfactor;
extern bool gldefs_as_lightdef;
extern bool r_bltasync;
extern bool preciseslopedrawing;
extern bool r_fakecontrast;

// [OpenGL] Renderer; useglnodesifavailable is read by level loading.
extern int32_t default_transparent_filter_percent;
extern bool use_fog;
extern int32_t fog_density;
extern int32_t gl_nearclip;
extern std::string gl_tex_filter;
extern bool gl_texture_filter_anisotropic;
extern bool gl_renderwireframe;
extern bool gl_no_glfinish_hack;
extern bool gl_old_ripple_effect;
extern bool gl_drawsky;
extern bool gl_stencilsky;
extern bool gl_smoothmodelmovement;
extern bool gl_precachemodeltextures;
extern bool gl_uselightmaps;
extern bool gl_drawshadows;
extern bool gl_screensync;
extern bool gl_linear_hud;
extern bool gl_add_all_lines;
extern bool useglnodesifavailable;
extern bool gl_drawposindicators;

// [Voxels] Renderer.
extern bool gl_drawvoxels;
extern bool r_drawvoxels;
extern int32_t vx_maxoptimizerpasscount;
extern bool r_generatespritesfromvoxels;

// [Automap] Front end screens.
extern bool allowautomapoverlay;
extern bool allowautomaprotate;
extern bool texturedautomap;
extern bool automapgrid;

// [Textures] Renderer.
extern bool useexternaltextures;
extern bool preferetexturesnamesingamedirectory;
extern bool extremeflatfiltering;
extern int32_t pngtransparentcolor;
extern int32_t pngtransparentcolor2;
extern bool assumecommontranspantcolors;

// [Game] Game flow and the racing game.
extern int32_t gameskill;
extern int32_t select_cource;
extern int32_t f1car;
extern int32_t ncar;
extern int32_t anycar;
extern int32_t racecartype;
extern int32_t transmissiontype;
extern int32_t numlaps;
extern std::string pilotname;

// [Compatibility] Game flow, demos and the play simulation.
extern bool compatibilitymode;
extern bool keepcheatsinplayerreborn;
extern bool allowplayerjumps;
extern int32_t dog_jumping;
extern bool allowvanillademos;

// [UserInterface] Kept in the file and settable; nothing else reads it.
extern bool showmessageboxonmodified;

// [Controls] Tic commands.
extern bool autorunmode;

// [Keyboard] Tic commands; key codes of the input devices.
extern int32_t key_right;
extern int32_t key_left;
extern int32_t key_up;
extern int32_t key_down;
extern int32_t key_gearup;
extern int32_t key_geardown;
extern int32_t key_strafeleft;
extern int32_t key_straferight;
extern int32_t key_jump;
extern int32_t key_fire;
extern int32_t key_use;
extern int32_t key_strafe;
extern int32_t key_speed;
extern int32_t key_lookup;
extern int32_t key_lookdown;
extern int32_t key_lookcenter;
extern int32_t key_lookright;
extern int32_t key_lookleft;
extern int32_t key_lookforward;

// [Mouse] Input devices and tic commands.
extern bool use_mouse;
extern int32_t mouse_sensitivity;
extern int32_t mouse_sensitivityx;
extern int32_t mouse_sensitivityy;
extern bool invertmouselook;
extern bool invertmouseturn;
extern int32_t mouseb_fire;
extern int32_t mouseb_strafe;
extern int32_t mouseb_forward;

// [Joystick] Input devices and tic commands.
extern bool use_joystick;
extern int32_t joyb_fire;
extern int32_t joyb_strafe;
extern int32_t joyb_use;
extern int32_t joyb_speed;
extern int32_t joyb_jump;
extern int32_t joyb_lookleft;
extern int32_t joyb_lookright;
extern int32_t joyb_gearup;
extern int32_t joyb_geardown;

// [Sound] Sound and music; full_sounds also the actor sounds, the crash sounds movement and collision.
extern int32_t snd_channels;
extern int32_t sfx_volume;
extern int32_t music_volume;
extern int32_t miditempo;
extern bool usemp3;
extern bool preferemp3namesingamedirectory;
extern bool useexternalwav;
extern bool preferewavnamesingamedirectory;
extern bool full_sounds;
extern bool p_crashsoundonwall;
extern bool p_crashsoundoncar;

// [Console] Console, screenshots, menus and messages.
extern int32_t console_colormap;
extern bool mirror_stdout;
extern bool mirrorjpgsshot;
extern std::string screenshotformat;
extern bool keepsavegamename;
extern int32_t show_messages;

// [Chat strings] Front end screens.
// chatmacro0 .. chatmacro9.
extern std::string chat_macros[10];

// [Randomizer] Random monster replacement; carried in the network set-up.
extern bool spawnrandommonsters;

// [Advanced] System layer, main loop, worker pool, start-up and renderer.
extern bool safemode;
extern bool usemmx;
extern bool usemultithread;
extern int32_t force_numwallrenderingthreads_8bit;
extern int32_t force_numwallrenderingthreads_32bit;
extern bool criticalcpupriority;
extern int32_t zonesize;

// [Paths] Data search at start-up and storefront folders.
extern bool searchzethwaddir;
extern bool searchzethwadpath;
extern bool searchsteampaths;
extern std::string additionalwadpaths;

// [Autoload] Start-up.
extern std::string wads_autoload;  // at most 255 characters
extern std::string paks_autoload;  // at most 255 characters
extern std::string quarn_voz_file;  // at most 255 characters

}  // namespace quarn
