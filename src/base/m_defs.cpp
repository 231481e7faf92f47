/*
 * Gives the program's settings their storage and start values, then lists their addresses in one
 * constant table, so that generic code can find a setting by name and reach its variable. Each
 * setting has a variable here, an extern in the header and a row in defaults that repeats the
 * start value; the three must change together. The row's void pointer hides the variable's type,
 * so the compiler cannot catch a wrong type code. Surplus rows fail to compile, but missing ones
 * leave zeroed rows at the end, with a null name and type 0, which is DEF_STRING.
 */
#include "base/m_defs.h"

namespace quarn {

// Numbers and switches start at their defaults; texts are empty until
// M_LoadDefaults gives them theirs.

// [Display]
int32_t gl_screenwidth = -1;
// -1 is not a possible height, and the table row repeats it, so loading the defaults still gives
// no real size. Code that needs pixels must replace it first; the same holds for gl_screenwidth.
int32_t gl_screenheight = -1;
// The row keeps this true in defaultbvalue. The 0 in its defaultivalue column is only filler for a
// boolean row and does not mean off.
bool gl_fullscreen = true;
// Both window coordinates have setable 0, which bars only the "set" command. The variables are not
// constant, so code that includes the header can still assign them.
int32_t windowxpos = 0;
int32_t windowypos = 0;
bool interpolate = true;
// Setable 3 is 1 + 2, so "set" may change this flag in and out of a network game, while
// interpolate and interpolateoncapped are read-only for it. The three cannot be switched together
// with that command.
bool interpolateprecise = false;
bool interpolateoncapped = true;
bool fixstallhack = true;
// The key in the settings file is 32bittexturepaletteeffects. A C++ identifier cannot begin with a
// digit, so the variable's name differs from its key; a search for one will not find the other's
// uses.
bool texture32bitpaletteeffects = true;
bool zaxisshift = true;
bool usefake3d = false;
bool chasecamera = true;
// Held apart from the chasecamera switch: the two view numbers start at 72 and 16 whatever that
// switch holds, and each has its own row.
int32_t chasecamera_viewxy = 72;
int32_t chasecamera_viewz = 16;
bool drawfps = false;
// An int32_t although its default of 1 looks like a switch. The row is DEF_INTEGER, so making this
// a bool without changing the row would let a four-byte write land in a smaller object.
int32_t shademenubackground = 1;
bool displaydiskbusyicon = true;
bool displayendscreen = true;
bool showdemoplaybackprogress = true;
// The 3 here is the default value, kept in defaultivalue. It is unrelated to the setable 3 of the
// next two rows; this row has setable 0, so "set" cannot change the level but can change both
// allow flags.
int32_t detaillevel = 3;
bool allowlowdetails = false;
bool allowhidetails = false;
bool optimizedcolumnrendering = true;
bool optimizedthingsrendering = true;
bool uselightboost = true;
// Changing 192 here alone would matter only to code that runs before M_LoadDefaults, because
// afterwards the variable holds the default from its row.
int32_t lightboostfactor = 192;
int32_t usegamma = 0;
bool forcecolormaps = false;
// Read-only for "set", as is diher8bittransparency two lines down, although usetransparentsprites
// between them may be changed at any time. Neighbours in a group do not share a setable value, so
// check each row.
bool use32bitfuzzeffect = false;
bool usetransparentsprites = true;
bool diher8bittransparency = false;
bool autoadjustmissingtextures = false;
bool widescreensupport = true;
bool intermissionstretch = true;
bool excludewidescreenplayersprites = false;
// A number kept as text: its default is the string "0.00", not a zero in defaultivalue. Before
// M_LoadDefaults it is empty, which is not the same text, so code that parses it must run after
// that call.
std::string forcedaspect;
bool precisescalefromglobalangle = true;
// Independent of gl_uselightmaps in the OpenGL group, and the defaults differ: this one starts
// true, that one false. Testing one says nothing about the other.
bool r_uselightmaps = true;
int32_t r_lightmapfadeoutfunc = 0;
// A row has no minimum or maximum, so the table does not keep this near its default of 128. Code
// that relies on a range has to enforce it itself.
int32_t lightmapcolorintensity = 128;
int32_t lightwidthfactor = 5;
bool gldefs_as_lightdef = false;
bool r_bltasync = true;
bool preciseslopedrawing = false;
bool r_fakecontrast = true;

// [OpenGL]
int32_t default_transparent_filter_percent = 66;
bool use_fog = false;
// Starts at 100 even though use_fog starts false, so a nonzero density does not show that fog is
// on; test the switch for that.
int32_t fog_density = 100;
// Being an int32_t, it cannot hold a fraction such as 5.5. Allowing one would need another row
// type, since the table has none for floating point.
int32_t gl_nearclip = 5;
// Empty until the defaults are loaded, then "GL_NEAREST". The setting is stored as a name, so it
// must be turned into a filter value before it can be passed to OpenGL.
std::string gl_tex_filter;
bool gl_texture_filter_anisotropic = false;
bool gl_renderwireframe = false;
bool gl_no_glfinish_hack = true;
bool gl_old_ripple_effect = false;
bool gl_drawsky = true;
bool gl_stencilsky = true;
bool gl_smoothmodelmovement = true;
bool gl_precachemodeltextures = true;
// Off by default, unlike r_uselightmaps. Both may be changed by "set" during a network game, so
// neither is fixed once the program is running.
bool gl_uselightmaps = false;
bool gl_drawshadows = false;
bool gl_screensync = true;
bool gl_linear_hud = false;
bool gl_add_all_lines = true;
bool useglnodesifavailable = true;
bool gl_drawposindicators = true;

// [Voxels]
bool gl_drawvoxels = true;
// A second voxel switch with its own row beside gl_drawvoxels. Both start true, but changing one
// leaves the other as it was.
bool r_drawvoxels = true;
int32_t vx_maxoptimizerpasscount = 0;
bool r_generatespritesfromvoxels = true;

// [Automap]
bool allowautomapoverlay = true;
// May be changed during a network game, while allowautomapoverlay above it has setable 0 and is
// read-only for "set".
bool allowautomaprotate = true;
bool texturedautomap = true;
bool automapgrid = false;

// [Textures]
bool useexternaltextures = true;
// This preference can be changed by "set" at any time, but useexternaltextures cannot, so it may
// be true while external textures are switched off.
bool preferetexturesnamesingamedirectory = true;
bool extremeflatfiltering = false;
int32_t pngtransparentcolor = 0;
// Starts equal to pngtransparentcolor, so by default the pair holds one distinct value, 0, and not
// two. Code that uses both must accept duplicates.
int32_t pngtransparentcolor2 = 0;
bool assumecommontranspantcolors = false;

// [Game]
int32_t gameskill = 2;
// The table uses this exact spelling as the key in the settings file. Renaming it there would
// leave values already saved under the old key without a matching row.
int32_t select_cource = 0;
int32_t f1car = 0;
// Like the other numbers of this group it is read-only for "set"; pilotname is the only row under
// Game with setable 3.
int32_t ncar = 20;
int32_t anycar = 0;
int32_t racecartype = 0;
int32_t transmissiontype = 0;
int32_t numlaps = 5;
// Its default is an empty string, so unlike forcedaspect or screenshotformat it is still empty
// after the defaults are loaded. Code that shows it must cope with no text.
std::string pilotname;

// [Compatibility]
bool compatibilitymode = false;
bool keepcheatsinplayerreborn = false;
// Setable 1 lets "set" change this only outside a network game. Just one other row,
// spawnrandommonsters, has that value; the remaining settings use 0 or 3.
bool allowplayerjumps = true;
// An integer, not a bool, with 1 in defaultivalue. It also has setable 3, so "set" may change it
// during a network game, when allowplayerjumps is locked.
int32_t dog_jumping = 1;
bool allowvanillademos = true;

// [UserInterface]
bool showmessageboxonmodified = false;

// [Controls]
bool autorunmode = false;

// [Keyboard]
int32_t key_right = 174;
// The four direction keys take 172 to 175 in the order left, up, right, down, while the variables
// run right, left, up, down. Do not derive one code from another by its place in this list.
int32_t key_left = 172;
int32_t key_up = 173;
int32_t key_down = 175;
int32_t key_gearup = 97;
int32_t key_geardown = 122;
int32_t key_strafeleft = 44;
int32_t key_straferight = 46;
// Same default as key_gearup, 97, so with untouched settings one key matches both. Nothing in the
// table requires key codes to be unique.
int32_t key_jump = 97;
int32_t key_fire = 157;
int32_t key_use = 32;
int32_t key_strafe = 184;
int32_t key_speed = 182;
// The five look keys from here to key_lookleft use codes between 197 and 202 out of order, and 201
// is not among them. Every Keyboard row has setable 0, unlike the mouse and joystick rows.
int32_t key_lookup = 197;
int32_t key_lookdown = 202;
int32_t key_lookcenter = 199;
int32_t key_lookright = 198;
int32_t key_lookleft = 200;
int32_t key_lookforward = 13;

// [Mouse]
bool use_mouse = true;
int32_t mouse_sensitivity = 5;
// Has its own row beside mouse_sensitivity and mouse_sensitivityy. All three start at 5, but they
// are separate values, and changing one does not carry over to the others.
int32_t mouse_sensitivityx = 5;
int32_t mouse_sensitivityy = 5;
bool invertmouselook = false;
bool invertmouseturn = false;
// Button numbers start at 0, so 0 is a real assignment here and cannot also serve as a mark for no
// button.
int32_t mouseb_fire = 0;
int32_t mouseb_strafe = 1;
int32_t mouseb_forward = 2;

// [Joystick]
bool use_joystick = true;
int32_t joyb_fire = 0;
int32_t joyb_strafe = 1;
int32_t joyb_use = 3;
// Button 2, while joyb_use above it has 3: the numbers do not follow the order of the rows. Keep
// the pairs as they are when moving lines.
int32_t joyb_speed = 2;
int32_t joyb_jump = 4;
// The defaults jump from 4 to 6, so button 5 is not assigned to anything until the user chooses
// it.
int32_t joyb_lookleft = 6;
int32_t joyb_lookright = 7;
int32_t joyb_gearup = 8;
int32_t joyb_geardown = 9;

// [Sound]
int32_t snd_channels = 32;
int32_t sfx_volume = 15;
// Starts at 8, against 15 for sfx_volume. Both may be changed by "set" during a network game,
// unlike snd_channels, which is read-only for it.
int32_t music_volume = 8;
int32_t miditempo = 160;
bool usemp3 = true;
// As with external textures, the preference has setable 3 but its main switch, usemp3, has 0. The
// same pairing holds for useexternalwav and preferewavnamesingamedirectory.
bool preferemp3namesingamedirectory = true;
bool useexternalwav = true;
bool preferewavnamesingamedirectory = true;
bool full_sounds = true;
bool p_crashsoundonwall = true;
bool p_crashsoundoncar = true;

// [Console]
int32_t console_colormap = 16;
bool mirror_stdout = true;
bool mirrorjpgsshot = false;
// Empty before M_LoadDefaults and "PNG" after it. The row type is plain DEF_STRING, so the table
// itself does not restrict the text to known formats.
std::string screenshotformat;
bool keepsavegamename = true;
// Used as an integer row, so its default 1 sits in defaultivalue and defaultbvalue stays false.
// Reading the boolean column for this row would give the wrong answer.
int32_t show_messages = 1;

// [Chat strings]
std::string chat_macros[10];

// [Randomizer]
bool spawnrandommonsters = false;

// [Advanced]
bool safemode = false;
// The only Advanced row with setable 0: "set" cannot change it, though it can change safemode and
// usemultithread.
bool usemmx = true;
bool usemultithread = false;
// Both thread counts start at 0 and have their own rows, apart from usemultithread. Since 0 is the
// default, code that reads them must not take it as a literal number of threads to divide work by.
int32_t force_numwallrenderingthreads_8bit = 0;
int32_t force_numwallrenderingthreads_32bit = 0;
bool criticalcpupriority = false;
int32_t zonesize = 32;

// [Paths]
bool searchzethwaddir = true;
bool searchzethwadpath = true;
bool searchsteampaths = true;
// A DEF_STRING row, so the limit of 255 characters that applies to the Autoload texts does not
// apply to this one.
std::string additionalwadpaths;

// [Autoload]
std::string wads_autoload;
// A DEF_SHORTSTRING row, limited to 255 characters, yet the variable is an ordinary std::string
// that can hold more. Code that assigns it directly has to keep to the limit itself.
std::string paks_autoload;
// Empty by default, like the other two Autoload texts, and read-only for "set". An empty value is
// therefore the normal case after loading the defaults, not a sign of failure.
std::string quarn_voz_file;

// Texts of the chat macros are the program's own.
const default_t defaults[NUMDEFAULTS] = {
    {"Display", nullptr, 0, "", 0, false, DEF_GROUP},
    {"gl_screenwidth", &gl_screenwidth, 0, "", -1, false, DEF_INTEGER},
    {"gl_screenheight", &gl_screenheight, 0, "", -1, false, DEF_INTEGER},
    {"gl_fullscreen", &gl_fullscreen, 0, "", 0, true, DEF_BOOLEAN},
    {"windowxpos", &windowxpos, 0, "", 0, false, DEF_INTEGER},
    {"windowypos", &windowypos, 0, "", 0, false, DEF_INTEGER},
    {"interpolate", &interpolate, 0, "", 0, true, DEF_BOOLEAN},
    {"interpolateprecise", &interpolateprecise, 3, "", 0, false, DEF_BOOLEAN},
    {"interpolateoncapped", &interpolateoncapped, 0, "", 0, true, DEF_BOOLEAN},
    {"fixstallhack", &fixstallhack, 3, "", 0, true, DEF_BOOLEAN},
    {"32bittexturepaletteeffects", &texture32bitpaletteeffects, 0, "", 0, true, DEF_BOOLEAN},
    {"zaxisshift", &zaxisshift, 0, "", 0, true, DEF_BOOLEAN},
    {"usefake3d", &usefake3d, 0, "", 0, false, DEF_BOOLEAN},
    {"chasecamera", &chasecamera, 3, "", 0, true, DEF_BOOLEAN},
    {"chasecamera_viewxy", &chasecamera_viewxy, 3, "", 72, false, DEF_INTEGER},
    {"chasecamera_viewz", &chasecamera_viewz, 3, "", 16, false, DEF_INTEGER},
    {"drawfps", &drawfps, 3, "", 0, false, DEF_BOOLEAN},
    {"shademenubackground", &shademenubackground, 3, "", 1, false, DEF_INTEGER},
    {"displaydiskbusyicon", &displaydiskbusyicon, 3, "", 0, true, DEF_BOOLEAN},
    {"displayendscreen", &displayendscreen, 3, "", 0, true, DEF_BOOLEAN},
    {"showdemoplaybackprogress", &showdemoplaybackprogress, 3, "", 0, true, DEF_BOOLEAN},
    {"detaillevel", &detaillevel, 0, "", 3, false, DEF_INTEGER},
    {"allowlowdetails", &allowlowdetails, 3, "", 0, false, DEF_BOOLEAN},
    {"allowhidetails", &allowhidetails, 3, "", 0, false, DEF_BOOLEAN},
    {"optimizedcolumnrendering", &optimizedcolumnrendering, 3, "", 0, true, DEF_BOOLEAN},
    {"optimizedthingsrendering", &optimizedthingsrendering, 3, "", 0, true, DEF_BOOLEAN},
    {"uselightboost", &uselightboost, 3, "", 0, true, DEF_BOOLEAN},
    {"lightboostfactor", &lightboostfactor, 3, "", 192, false, DEF_INTEGER},
    {"usegamma", &usegamma, 3, "", 0, false, DEF_INTEGER},
    {"forcecolormaps", &forcecolormaps, 3, "", 0, false, DEF_BOOLEAN},
    {"use32bitfuzzeffect", &use32bitfuzzeffect, 0, "", 0, false, DEF_BOOLEAN},
    {"usetransparentsprites", &usetransparentsprites, 3, "", 0, true, DEF_BOOLEAN},
    {"diher8bittransparency", &diher8bittransparency, 0, "", 0, false, DEF_BOOLEAN},
    {"autoadjustmissingtextures", &autoadjustmissingtextures, 3, "", 0, false, DEF_BOOLEAN},
    {"widescreensupport", &widescreensupport, 3, "", 0, true, DEF_BOOLEAN},
    {"intermissionstretch", &intermissionstretch, 3, "", 0, true, DEF_BOOLEAN},
    {"excludewidescreenplayersprites", &excludewidescreenplayersprites, 3, "", 0, false, DEF_BOOLEAN},
    {"forcedaspect", &forcedaspect, 0, "0.00", 0, false, DEF_STRING},
    {"precisescalefromglobalangle", &precisescalefromglobalangle, 3, "", 0, true, DEF_BOOLEAN},
    {"r_uselightmaps", &r_uselightmaps, 3, "", 0, true, DEF_BOOLEAN},
    {"r_lightmapfadeoutfunc", &r_lightmapfadeoutfunc, 3, "", 0, false, DEF_INTEGER},
    {"lightmapcolorintensity", &lightmapcolorintensity, 3, "", 128, false, DEF_INTEGER},
    {"lightwidthfactor", &lightwidthfactor, 3, "", 5, false, DEF_INTEGER},
    {"gldefs_as_lightdef", &gldefs_as_lightdef, 3, "", 0, false, DEF_BOOLEAN},
    {"r_bltasync", &r_bltasync, 3, "", 0, true, DEF_BOOLEAN},
    {"preciseslopedrawing", &preciseslopedrawing, 3, "", 0, false, DEF_BOOLEAN},
    {"r_fakecontrast", &r_fakecontrast, 3, "", 0, true, DEF_BOOLEAN},
    {"OpenGL", nullptr, 0, "", 0, false, DEF_GROUP},
    {"default_transparent_filter_percent", &default_transparent_filter_percent, 3, "", 66, false, DEF_INTEGER},
    {"use_fog", &use_fog, 3, "", 0, false, DEF_BOOLEAN},
    {"fog_density", &fog_density, 3, "", 100, false, DEF_INTEGER},
    {"gl_nearclip", &gl_nearclip, 3, "", 5, false, DEF_INTEGER},
    {"gl_tex_filter", &gl_tex_filter, 3, "GL_NEAREST", 0, false, DEF_STRING},
    {"gl_texture_filter_anisotropic", &gl_texture_filter_anisotropic, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_renderwireframe", &gl_renderwireframe, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_no_glfinish_hack", &gl_no_glfinish_hack, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_old_ripple_effect", &gl_old_ripple_effect, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_drawsky", &gl_drawsky, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_stencilsky", &gl_stencilsky, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_smoothmodelmovement", &gl_smoothmodelmovement, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_precachemodeltextures", &gl_precachemodeltextures, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_uselightmaps", &gl_uselightmaps, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_drawshadows", &gl_drawshadows, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_screensync", &gl_screensync, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_linear_hud", &gl_linear_hud, 3, "", 0, false, DEF_BOOLEAN},
    {"gl_add_all_lines", &gl_add_all_lines, 3, "", 0, true, DEF_BOOLEAN},
    {"useglnodesifavailable", &useglnodesifavailable, 3, "", 0, true, DEF_BOOLEAN},
    {"gl_drawposindicators", &gl_drawposindicators, 3, "", 0, true, DEF_BOOLEAN},
    {"Voxels", nullptr, 0, "", 0, false, DEF_GROUP},
    {"gl_drawvoxels", &gl_drawvoxels, 3, "", 0, true, DEF_BOOLEAN},
    {"r_drawvoxels", &r_drawvoxels, 3, "", 0, true, DEF_BOOLEAN},
    {"vx_maxoptimizerpasscount", &vx_maxoptimizerpasscount, 3, "", 0, false, DEF_INTEGER},
    {"r_generatespritesfromvoxels", &r_generatespritesfromvoxels, 3, "", 0, true, DEF_BOOLEAN},
    {"Automap", nullptr, 0, "", 0, false, DEF_GROUP},
    {"allowautomapoverlay", &allowautomapoverlay, 0, "", 0, true, DEF_BOOLEAN},
    {"allowautomaprotate", &allowautomaprotate, 3, "", 0, true, DEF_BOOLEAN},
    {"texturedautomap", &texturedautomap, 3, "", 0, true, DEF_BOOLEAN},
    {"automapgrid", &automapgrid, 3, "", 0, false, DEF_BOOLEAN},
    {"Textures", nullptr, 0, "", 0, false, DEF_GROUP},
    {"useexternaltextures", &useexternaltextures, 0, "", 0, true, DEF_BOOLEAN},
    {"preferetexturesnamesingamedirectory", &preferetexturesnamesingamedirectory, 3, "", 0, true, DEF_BOOLEAN},
    {"extremeflatfiltering", &extremeflatfiltering, 0, "", 0, false, DEF_BOOLEAN},
    {"pngtransparentcolor", &pngtransparentcolor, 3, "", 0, false, DEF_INTEGER},
    {"pngtransparentcolor2", &pngtransparentcolor2, 3, "", 0, false, DEF_INTEGER},
    {"assumecommontranspantcolors", &assumecommontranspantcolors, 3, "", 0, false, DEF_BOOLEAN},
    {"Game", nullptr, 0, "", 0, false, DEF_GROUP},
    {"gameskill", &gameskill, 0, "", 2, false, DEF_INTEGER},
    {"select_cource", &select_cource, 0, "", 0, false, DEF_INTEGER},
    {"f1car", &f1car, 0, "", 0, false, DEF_INTEGER},
    {"ncar", &ncar, 0, "", 20, false, DEF_INTEGER},
    {"anycar", &anycar, 0, "", 0, false, DEF_INTEGER},
    {"racecartype", &racecartype, 0, "", 0, false, DEF_INTEGER},
    {"transmissiontype", &transmissiontype, 0, "", 0, false, DEF_INTEGER},
    {"numlaps", &numlaps, 0, "", 5, false, DEF_INTEGER},
    {"pilotname", &pilotname, 3, "", 0, false, DEF_STRING},
    {"Compatibility", nullptr, 0, "", 0, false, DEF_GROUP},
    {"compatibilitymode", &compatibilitymode, 0, "", 0, false, DEF_BOOLEAN},
    {"keepcheatsinplayerreborn", &keepcheatsinplayerreborn, 3, "", 0, false, DEF_BOOLEAN},
    {"allowplayerjumps", &allowplayerjumps, 1, "", 0, true, DEF_BOOLEAN},
    {"dog_jumping", &dog_jumping, 3, "", 1, false, DEF_INTEGER},
    {"allowvanillademos", &allowvanillademos, 3, "", 0, true, DEF_BOOLEAN},
    {"UserInterface", nullptr, 0, "", 0, false, DEF_GROUP},
    {"showmessageboxonmodified", &showmessageboxonmodified, 3, "", 0, false, DEF_BOOLEAN},
    {"Controls", nullptr, 0, "", 0, false, DEF_GROUP},
    {"autorunmode", &autorunmode, 3, "", 0, false, DEF_BOOLEAN},
    {"Keyboard", nullptr, 0, "", 0, false, DEF_GROUP},
    {"key_right", &key_right, 0, "", 174, false, DEF_INTEGER},
    {"key_left", &key_left, 0, "", 172, false, DEF_INTEGER},
    {"key_up", &key_up, 0, "", 173, false, DEF_INTEGER},
    {"key_down", &key_down, 0, "", 175, false, DEF_INTEGER},
    {"key_gearup", &key_gearup, 0, "", 97, false, DEF_INTEGER},
    {"key_geardown", &key_geardown, 0, "", 122, false, DEF_INTEGER},
    {"key_strafeleft", &key_strafeleft, 0, "", 44, false, DEF_INTEGER},
    {"key_straferight", &key_straferight, 0, "", 46, false, DEF_INTEGER},
    {"key_jump", &key_jump, 0, "", 97, false, DEF_INTEGER},
    {"key_fire", &key_fire, 0, "", 157, false, DEF_INTEGER},
    {"key_use", &key_use, 0, "", 32, false, DEF_INTEGER},
    {"key_strafe", &key_strafe, 0, "", 184, false, DEF_INTEGER},
    {"key_speed", &key_speed, 0, "", 182, false, DEF_INTEGER},
    {"key_lookup", &key_lookup, 0, "", 197, false, DEF_INTEGER},
    {"key_lookdown", &key_lookdown, 0, "", 202, false, DEF_INTEGER},
    {"key_lookcenter", &key_lookcenter, 0, "", 199, false, DEF_INTEGER},
    {"key_lookright", &key_lookright, 0, "", 198, false, DEF_INTEGER},
    {"key_lookleft", &key_lookleft, 0, "", 200, false, DEF_INTEGER},
    {"key_lookforward", &key_lookforward, 0, "", 13, false, DEF_INTEGER},
    {"Mouse", nullptr, 0, "", 0, false, DEF_GROUP},
    {"use_mouse", &use_mouse, 3, "", 0, true, DEF_BOOLEAN},
    {"mouse_sensitivity", &mouse_sensitivity, 3, "", 5, false, DEF_INTEGER},
    {"mouse_sensitivityx", &mouse_sensitivityx, 3, "", 5, false, DEF_INTEGER},
    {"mouse_sensitivityy", &mouse_sensitivityy, 3, "", 5, false, DEF_INTEGER},
    {"invertmouselook", &invertmouselook, 3, "", 0, false, DEF_BOOLEAN},
    {"invertmouseturn", &invertmouseturn, 3, "", 0, false, DEF_BOOLEAN},
    {"mouseb_fire", &mouseb_fire, 3, "", 0, false, DEF_INTEGER},
    {"mouseb_strafe", &mouseb_strafe, 3, "", 1, false, DEF_INTEGER},
    {"mouseb_forward", &mouseb_forward, 3, "", 2, false, DEF_INTEGER},
    {"Joystick", nullptr, 0, "", 0, false, DEF_GROUP},
    {"use_joystick", &use_joystick, 3, "", 0, true, DEF_BOOLEAN},
    {"joyb_fire", &joyb_fire, 3, "", 0, false, DEF_INTEGER},
    {"joyb_strafe", &joyb_strafe, 3, "", 1, false, DEF_INTEGER},
    {"joyb_use", &joyb_use, 3, "", 3, false, DEF_INTEGER},
    {"joyb_speed", &joyb_speed, 3, "", 2, false, DEF_INTEGER},
    {"joyb_jump", &joyb_jump, 3, "", 4, false, DEF_INTEGER},
    {"joyb_lookleft", &joyb_lookleft, 3, "", 6, false, DEF_INTEGER},
    {"joyb_lookright", &joyb_lookright, 3, "", 7, false, DEF_INTEGER},
    {"joyb_gearup", &joyb_gearup, 3, "", 8, false, DEF_INTEGER},
    {"joyb_geardown", &joyb_geardown, 3, "", 9, false, DEF_INTEGER},
    {"Sound", nullptr, 0, "", 0, false, DEF_GROUP},
    {"snd_channels", &snd_channels, 0, "", 32, false, DEF_INTEGER},
    {"sfx_volume", &sfx_volume, 3, "", 15, false, DEF_INTEGER},
    {"music_volume", &music_volume, 3, "", 8, false, DEF_INTEGER},
    {"miditempo", &miditempo, 0, "", 160, false, DEF_INTEGER},
    {"usemp3", &usemp3, 0, "", 0, true, DEF_BOOLEAN},
    {"preferemp3namesingamedirectory", &preferemp3namesingamedirectory, 3, "", 0, true, DEF_BOOLEAN},
    {"useexternalwav", &useexternalwav, 0, "", 0, true, DEF_BOOLEAN},
    {"preferewavnamesingamedirectory", &preferewavnamesingamedirectory, 3, "", 0, true, DEF_BOOLEAN},
    {"full_sounds", &full_sounds, 3, "", 0, true, DEF_BOOLEAN},
    {"p_crashsoundonwall", &p_crashsoundonwall, 3, "", 0, true, DEF_BOOLEAN},
    {"p_crashsoundoncar", &p_crashsoundoncar, 3, "", 0, true, DEF_BOOLEAN},
    {"Console", nullptr, 0, "", 0, false, DEF_GROUP},
    {"console_colormap", &console_colormap, 3, "", 16, false, DEF_INTEGER},
    {"mirror_stdout", &mirror_stdout, 3, "", 0, true, DEF_BOOLEAN},
    {"mirrorjpgsshot", &mirrorjpgsshot, 3, "", 0, false, DEF_BOOLEAN},
    {"screenshotformat", &screenshotformat, 3, "PNG", 0, false, DEF_STRING},
    {"keepsavegamename", &keepsavegamename, 3, "", 0, true, DEF_BOOLEAN},
    {"show_messages", &show_messages, 3, "", 1, false, DEF_INTEGER},
    {"Chat strings", nullptr, 0, "", 0, false, DEF_GROUP},
    {"chatmacro0", &chat_macros[0], 3, "No", 0, false, DEF_STRING},
    {"chatmacro1", &chat_macros[1], 3, "Watch your mirrors!", 0, false, DEF_STRING},
    {"chatmacro2", &chat_macros[2], 3, "Coming through on the left.", 0, false, DEF_STRING},
    {"chatmacro3", &chat_macros[3], 3, "I'm not looking too good!", 0, false, DEF_STRING},
    {"chatmacro4", &chat_macros[4], 3, "Nice driving!", 0, false, DEF_STRING},
    {"chatmacro5", &chat_macros[5], 3, "Sorry, my fault.", 0, false, DEF_STRING},
    {"chatmacro6", &chat_macros[6], 3, "Thanks!", 0, false, DEF_STRING},
    {"chatmacro7", &chat_macros[7], 3, "Last lap!", 0, false, DEF_STRING},
    {"chatmacro8", &chat_macros[8], 3, "Pit stop, back soon.", 0, false, DEF_STRING},
    {"chatmacro9", &chat_macros[9], 3, "Yes", 0, false, DEF_STRING},
    {"Randomizer", nullptr, 0, "", 0, false, DEF_GROUP},
    {"spawnrandommonsters", &spawnrandommonsters, 1, "", 0, false, DEF_BOOLEAN},
    {"Advanced", nullptr, 0, "", 0, false, DEF_GROUP},
    {"safemode", &safemode, 3, "", 0, false, DEF_BOOLEAN},
    {"usemmx", &usemmx, 0, "", 0, true, DEF_BOOLEAN},
    {"usemultithread", &usemultithread, 3, "", 0, false, DEF_BOOLEAN},
    {"force_numwallrenderingthreads_8bit", &force_numwallrenderingthreads_8bit, 3, "", 0, false, DEF_INTEGER},
    {"force_numwallrenderingthreads_32bit", &force_numwallrenderingthreads_32bit, 3, "", 0, false, DEF_INTEGER},
    {"criticalcpupriority", &criticalcpupriority, 3, "", 0, false, DEF_BOOLEAN},
    {"zonesize", &zonesize, 3, "", 32, false, DEF_INTEGER},
    {"Paths", nullptr, 0, "", 0, false, DEF_GROUP},
    {"searchzethwaddir", &searchzethwaddir, 3, "", 0, true, DEF_BOOLEAN},
    {"searchzethwadpath", &searchzethwadpath, 3, "", 0, true, DEF_BOOLEAN},
    {"searchsteampaths", &searchsteampaths, 3, "", 0, true, DEF_BOOLEAN},
    {"additionalwadpaths", &additionalwadpaths, 3, "", 0, false, DEF_STRING},
    {"Autoload", nullptr, 0, "", 0, false, DEF_GROUP},
    {"wads_autoload", &wads_autoload, 0, "", 0, false, DEF_SHORTSTRING},
    {"paks_autoload", &paks_autoload, 0, "", 0, false, DEF_SHORTSTRING},
    {"quarn_voz_file", &quarn_voz_file, 0, "", 0, false, DEF_SHORTSTRING},
};

}  // namespace quarn
