/*
 * Records tic commands into one byte buffer and plays such a buffer back in place of live input;
 * both uses share demobuffer and its position demo_p. A recording runs from G_StartDemoRecording
 * through G_WriteDemoHeader to G_WriteDemoTicCmd for each command, and G_CheckDemoStatus then
 * writes the file. For playback, G_DeferedPlayDemo or G_RequestTimeDemo chooses a lump or file and
 * sets gameaction, G_DoPlayDemo loads the bytes, and G_PlayDemoBytes checks the header, swaps in
 * the demo's settings and starts the level. G_ReadDemoTicCmd then hands out records until the data
 * ends, where G_CheckDemoStatus gives the player's settings back through G_ResetToLocalGame.
 */
#include "play/g_demo.h"

#include <cmath>
#include <cstring>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/d_switches.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/m_rnd.h"
#include "base/w_wad.h"
#include "definitions/info.h"
#include "definitions/sc_actordef.h"
#include "platform/sys_files.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/g_game_local.h"
#include "play/p_setup.h"
#include "play/p_services.h"

namespace quarn {

bool demoplayback = false;
bool demorecording = false;
bool singledemo = false;
bool timingdemo = false;
bool startupdemo = false;

namespace {

// Bytes reserved for a recording when -maxdemo gives no usable size: 524288, or about 47,000
// records of 11 bytes.
constexpr size_t DEMOBLOCK = 0x80000;

std::vector<uint8_t> demobuffer;
size_t demo_p = 0;       // read / write position
size_t demodata = 0;     // start of the tic data
size_t demoend = 0;      // end of the tic data (the end marker or the buffer end)
bool olddemo = false;    // 4-byte records of the oldest form
// Tells whether demoname is a file or a lump. G_DoPlayDemo picks its loader by this flag, so the
// two must be set together.
bool demofromfile = false;
// Keeps CutOldDemo to one run per demo, though the console player may stay dead for many tics.
// Without it each of those tics would move the end further on.
bool oldcutdone = false;
// Set while a played demo starts its level: the new game keeps the random
// step the header gave instead of drawing a new one.
bool keepseed = false;
std::string demoname;
// ReadRecord takes its layout from this and olddemo, so both must fit the data being read.
int32_t recordsize = 11;

// Settings a played demo changes, given back when it ends.
struct savedsettings_t {
  // True from the start of a demo until the settings are given back, so that stale values are not
  // restored.
  bool saved = false;
  bool compatibilitymode = false;
  int32_t racecartype = 0;
  int32_t gearbox = 0;
  int32_t numlaps = 0;
  uint8_t racemode = 1;
  int32_t f1car = 0;
  int32_t ncar = 0;
  int32_t anycar = 0;
} savedsettings;

bool HasDot(const std::string& name) { return name.find('.') != std::string::npos; }

// Bytes per tic record: version 202 gives 8, 205 gives 10 and 206 gives 11. The step to 10 is the
// 16-bit lookupdown16, the step to 11 is buttons2. A change here must be matched in ReadRecord and
// G_WriteDemoTicCmd, or every record after the first is read from the wrong offset.
int32_t RecordSize(int32_t version, bool old) {
  if (old) return 4;
  if (version < 203) return 8;
  if (version < DEMOVERSION) return 10;
  return 11;
}

// Applies only to headers that open with the DEMO signature; G_ParseDemoHeader judges the others
// itself. Versions 123 to 199 fall in the gap and are refused.
bool SupportedVersion(int32_t version) {
  return (version >= 111 && version <= 122) || (version >= 200 && version <= DEMOVERSION);
}

// Demo files are found and read through the platform's names, which match
// without case as the game's other files do.
bool FileExists(const std::string& name) { return Sys_FileIsPresent(name); }

// An empty file counts as read and leaves out empty, so the header check can report it. A short
// read fails. The size limit also keeps the cast to the 32-bit count that Read takes from
// overflowing.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
  out.clear();
  TSysFile f;
  if (!f.Open(name, SYS_OPEN_READ)) return false;
  const int64_t size = f.Size();
  // A demo is at most a few megabytes; anything past 2 GB is no demo.
  if (size < 0 || size > 0x7FFFFFFF) return false;
  out.resize(static_cast<size_t>(size));
  return size == 0 || f.Read(out.data(), static_cast<int32_t>(size)) == static_cast<int32_t>(size);
}

// Decodes one record at p by olddemo and recordsize. The caller makes sure that a whole record
// lies there.
void ReadRecord(ticcmd_t& cmd, const uint8_t* p) {
  if (olddemo) {
    cmd.forwardmove = static_cast<int8_t>(p[0]);
    cmd.sidemove = static_cast<int8_t>(p[1]);
    // The oldest form keeps only the high byte of the turn, signed: 0xFF is -1 and becomes -256.
    cmd.angleturn = static_cast<int16_t>(static_cast<int8_t>(p[2]) * 256);
    cmd.buttons = p[3] & 0x7F;
    cmd.lookupdown = 0;
    cmd.lookupdown16 = 0;
    cmd.lookleftright = 0;
    cmd.jump = 0;
    return;
  }
  cmd.forwardmove = static_cast<int8_t>(p[0]);
  cmd.sidemove = static_cast<int8_t>(p[1]);
  cmd.angleturn = static_cast<int16_t>(p[2] | (p[3] << 8));
  // The top bit of buttons is dropped here as it is when writing.
  cmd.buttons = p[4] & 0x7F;
  cmd.lookupdown = p[5];
  size_t i = 6;
  // Records of 10 bytes or more carry the look value a second time in 16 bits, which moves the
  // fields after it from offset 6 to 8.
  if (recordsize >= 10) {
    cmd.lookupdown16 = static_cast<uint16_t>(p[6] | (p[7] << 8));
    i = 8;
  } else {
    // Shorter records have only the 8-bit look value, which becomes the high byte: 0x12 gives
    // 0x1200.
    cmd.lookupdown16 = static_cast<uint16_t>(p[5] << 8);
  }
  cmd.lookleftright = p[i];
  cmd.jump = p[i + 1];
  if (recordsize >= 11) cmd.buttons2 = p[i + 2];
}

// The oldest form ends 140 tics after the console player first dies: the
// records after that point are cut off and those before zeroed.
void CutOldDemo() {
  oldcutdone = true;
  size_t n = 0;
  size_t p = demo_p;
  // Counts the bytes of whole records left before the marker or the end of the data.
  while (p + 4 <= demoend && demobuffer[p] != DEMOMARKER) {
    p += 4;
    n += 4;
  }
  // 560 bytes are 140 records of 4 bytes. With no more than that left the demo ends by itself.
  // Otherwise at least one whole record follows the 560 bytes, so the marker written below lands
  // inside the buffer.
  if (n <= 560) return;
  std::memset(demobuffer.data() + demo_p, 0, 560);
  demobuffer[demo_p + 560] = DEMOMARKER;
  demoend = demo_p + 560;
}

// Cuts the buffer to the bytes really written, adds the end marker and saves it under demoname.
// The buffer is released even when the write fails, so there is no second try.
void EndRecordingFile() {
  demobuffer.resize(demo_p);
  demobuffer.push_back(DEMOMARKER);
  demorecording = false;
  if (!Sys_WriteFileAtomic(demoname, demobuffer.data(), static_cast<int64_t>(demobuffer.size())))
    I_WarningFmt("G_CheckDemoStatus(): Can not write demo %s\r\n", demoname.c_str());
  else
    PrintText(FormatText("G_CheckDemoStatus(): Demo %s recorded\r\n", demoname.c_str()));
  demobuffer.clear();
  demobuffer.shrink_to_fit();
  demo_p = demodata = demoend = 0;
}

}  // namespace

// Prepares an empty buffer and raises demorecording. G_WriteDemoHeader must follow before the
// first command is written, since it sets the position where the records start.
void G_StartDemoRecording(const std::string& name) {
  usergame = false;
  demoname = HasDot(name) ? name : name + ".lmp";
  size_t size = DEMOBLOCK;
  const std::string maxdemo = M_ParamValue("-maxdemo");
  if (!maxdemo.empty()) {
    const int32_t kb = TextToIntDef(maxdemo, 0);
    // The parameter counts kilobytes: 2048 reserves 2097152 bytes. It is a reservation and no
    // limit, as G_WriteDemoTicCmd grows the buffer when it must.
    if (kb > 0) size = static_cast<size_t>(kb) << 10;
  }
  demobuffer.clear();
  demobuffer.reserve(size);
  demo_p = demodata = demoend = 0;
  demorecording = true;
  I_InitInfo(true);
}

// Stores the settings in force now, in the order G_ParseDemoHeader reads them for this version; a
// field added or moved in one must change in the other.
void G_WriteDemoHeader() {
  // 4 signature bytes, the version, 20 setting bytes and 4 player flags make 29. Assigning them
  // keeps the capacity reserved earlier.
  demobuffer.assign(29, 0);
  uint8_t* p = demobuffer.data();
  std::memcpy(p, "DEMO", 4);
  p[4] = DEMOVERSION;
  p[5] = gameskill;
  p[6] = static_cast<uint8_t>(gameepisode);
  p[7] = static_cast<uint8_t>(gamemap);
  p[8] = static_cast<uint8_t>(deathmatch);
  p[9] = respawnparm ? 1 : 0;
  p[10] = fastparm ? 1 : 0;
  p[11] = nomonsters ? 1 : 0;
  p[12] = compatibilitymode ? 1 : 0;
  p[13] = static_cast<uint8_t>(racecartype);
  p[14] = static_cast<uint8_t>(gearbox);
  p[15] = static_cast<uint8_t>(numlaps);
  p[16] = racemode;
  p[17] = static_cast<uint8_t>(f1car);
  p[18] = static_cast<uint8_t>(ncar);
  p[19] = static_cast<uint8_t>(anycar);
  p[20] = spawnrandommonsters ? 1 : 0;
  // One byte of the random step is enough to replay the first level; later levels derive theirs
  // from it in G_ChooseLevelRandomStep.
  p[21] = static_cast<uint8_t>(sysrndstep & 0xFF);
  p[22] = 0;
  p[23] = static_cast<uint8_t>(dog_jumping);
  p[24] = static_cast<uint8_t>(consoleplayer);
  for (int32_t i = 0; i < MAXPLAYERS; ++i) p[25 + i] = playeringame[i] ? 1 : 0;
  demo_p = demodata = 29;
  recordsize = RecordSize(DEMOVERSION, false);
  demoversion = DEMOVERSION;
}

void G_WriteDemoTicCmd(ticcmd_t& cmd) {
  // Stops before this command is stored, so the file ends with the last whole record.
  if (gamekeydown[113] != 0) {
    G_CheckDemoStatus();
    return;
  }
  // Growing may move the buffer, so the write pointer is taken only afterwards.
  if (demobuffer.size() < demo_p + 11) demobuffer.resize(demo_p + 11);
  uint8_t* p = demobuffer.data() + demo_p;
  p[0] = static_cast<uint8_t>(cmd.forwardmove);
  p[1] = static_cast<uint8_t>(cmd.sidemove);
  p[2] = static_cast<uint8_t>(cmd.angleturn & 0xFF);
  p[3] = static_cast<uint8_t>((cmd.angleturn >> 8) & 0xFF);
  p[4] = cmd.buttons & 0x7F;
  p[5] = cmd.lookupdown;
  p[6] = static_cast<uint8_t>(cmd.lookupdown16 & 0xFF);
  p[7] = static_cast<uint8_t>(cmd.lookupdown16 >> 8);
  p[8] = cmd.lookleftright;
  p[9] = cmd.jump;
  p[10] = cmd.buttons2;
  // Read back, so that recording and playback see the same values.
  const bool old = olddemo;
  const int32_t size = recordsize;
  // ReadRecord works from these two globals, so they are set to the new layout for the one call
  // and put back after it.
  olddemo = false;
  recordsize = 11;
  ReadRecord(cmd, p);
  olddemo = old;
  recordsize = size;
  demo_p += 11;
}

// Replaces cmd with the next record. Records carry no player number: they must be asked for in the
// slot order in which they were written, one for each player in the game.
void G_ReadDemoTicCmd(ticcmd_t& cmd) {
  if (!demoplayback) return;
  // The end marker, or the data ends without one.
  if (demo_p >= demoend || demobuffer[demo_p] == DEMOMARKER ||
      demoend - demo_p < static_cast<size_t>(recordsize)) {
    G_CheckDemoStatus();
    return;
  }
  // The mask keeps the index within four player records. The cut is made before the record is
  // read, so this tic already gets a zeroed one.
  if (olddemo && !oldcutdone && players[consoleplayer & 3].playerstate == PST_DEAD) {
    CutOldDemo();
    if (demobuffer[demo_p] == DEMOMARKER) {
      G_CheckDemoStatus();
      return;
    }
  }
  ReadRecord(cmd, demobuffer.data() + demo_p);
  demo_p += static_cast<size_t>(recordsize);
}

// Only chooses the demo and sets gameaction; loading waits until the ticker runs the action. A
// lump wins over a file of the same name, even when an extension was typed: demo1.lmp first looks
// for the lump DEMO1.
bool G_DeferedPlayDemo(const std::string& asked) {
  std::string name = asked;
  // A single digit is short for a numbered demo: 3 becomes demo3.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') name = "demo" + name;
  const size_t dot = name.find('.');
  if ((name.size() <= 8 && dot == std::string::npos) || (dot != std::string::npos && dot < 8)) {
    std::string lump = UpperCaseAscii(name.substr(0, dot == std::string::npos ? name.size() : dot));
    if (lump.size() > 8) lump.resize(8);
    if (!lump.empty() && W_CheckNumForName(lump) >= 0) {
      demoname = lump;
      demofromfile = false;
      gameaction = ga_playdemo;
      PrintText(FormatText("Playing demo %s\r\n", demoname.c_str()));
      return true;
    }
  }
  std::vector<std::string> tries;
  if (dot == std::string::npos) {
    // Without an extension .lmp is tried before .dem.
    tries = {name + ".lmp", name + ".dem"};
  } else {
    tries = {name};
  }
  for (const std::string& file : tries) {
    if (!FileExists(file)) continue;
    demoname = file;
    demofromfile = true;
    gameaction = ga_playdemo;
    PrintText(FormatText("Playing demo %s\r\n", demoname.c_str()));
    return true;
  }
  // Cleared before the fatal error, which names the demo as it was asked for.
  if (startupdemo) {
    startupdemo = false;
    I_Error("G_DeferedPlayDemo(): Can not find demo %s.", asked.c_str());
  }
  I_WarningFmt("G_DeferedPlayDemo(): Can not find demo %s.\r\n", asked.c_str());
  return false;
}

// Sets up a timed run, with singletics on. Here a file wins over a lump, the reverse of
// G_DeferedPlayDemo, and a name that matches neither is reported later, when G_DoPlayDemo tries to
// open it.
void G_RequestTimeDemo(const std::string& name) {
  timingdemo = true;
  singletics = true;
  demoname = name;
  demofromfile = true;
  if (!HasDot(name) && !FileExists(name) && FileExists(name + ".lmp")) demoname = name + ".lmp";
  // Falls back to a lump named by the first 8 letters, and only when no file was found.
  if (!HasDot(name) && W_CheckNumForName(UpperCaseAscii(name.substr(0, 8))) >= 0 && !FileExists(demoname)) {
    demoname = UpperCaseAscii(name.substr(0, 8));
    demofromfile = false;
  }
  gameaction = ga_playdemo;
}

void G_DoPlayDemo() {
  gameaction = ga_nothing;
  // Taken and cleared first, so a failure is fatal for the command line's demo alone and later
  // demos only warn.
  const bool fatal = startupdemo;
  startupdemo = false;
  std::vector<uint8_t> bytes;
  if (demofromfile) {
    if (!ReadWholeFile(demoname, bytes)) {
      if (fatal) I_Error("G_DoPlayDemo(): Can not open demo %s", demoname.c_str());
      I_WarningFmt("G_DoPlayDemo(): Can not open demo %s\r\n", demoname.c_str());
      return;
    }
  } else {
    const int32_t lump = W_GetNumForName(demoname);
    bytes.resize(static_cast<size_t>(W_LumpLength(lump)));
    if (!bytes.empty()) W_ReadLump(lump, bytes.data());
  }
  // The reason was given as a warning; the command line's demo ends here.
  if (!G_PlayDemoBytes(bytes, demoname) && fatal) I_Error("G_DoPlayDemo(): Can not play demo %s", demoname.c_str());
}

// Fills h from the bytes and touches no game state, so a refused demo leaves the running game as
// it was. On false, why holds the full message and h may be partly filled.
bool G_ParseDemoHeader(const uint8_t* bytes, size_t size, demoheader_t& h, std::string& why) {
  h = demoheader_t();
  why.clear();
  const auto unsupported = [&why](int32_t version) {
    why = FormatText("G_DoPlayDemo(): Demo is from an unsupported game version = %d.%d\r\n", version / 100,
                     version % 100);
    return false;
  };
  if (size < 1) {
    why = "G_DoPlayDemo(): The demo is empty\r\n";
    return false;
  }
  size_t p = 0;
  // A signed demo has its version in byte 4 and its fields from byte 5. Without the signature the
  // first byte is the version, and only 109, 110 and 205 are accepted.
  if (size >= 5 && std::memcmp(bytes, "DEMO", 4) == 0) {
    h.version = bytes[4];
    p = 5;
    if (!SupportedVersion(h.version)) return unsupported(h.version);
  } else {
    h.version = bytes[0];
    p = 1;
    if (h.version == 109 || h.version == 110) {
      if (vanilla_demo_off) {
        why = "  vanilla demo playback has been disabled\r\n";
        return false;
      }
      if (!allowvanillademos) return unsupported(h.version);
      h.old = true;
    } else if (h.version != 205) {
      return unsupported(h.version);
    }
  }
  const int32_t version = h.version;
  // The header's length by version, checked before any field is read.
  const size_t headersize = 7 + (h.old ? 0 : 1) + 7 + (version >= 114 ? 1 : 0) + (version >= 120 ? 1 : 0) +
                            (version >= 205 ? 2 : 0) + 1 + MAXPLAYERS;
  // With four players version 206 needs 24 bytes after its first 5, and version 109 needs 19 after
  // its first 1. This one check covers all the reads below, so a new field must be counted in
  // headersize too.
  if (size - p < headersize) {
    why = "G_DoPlayDemo(): The demo's header is too short\r\n";
    return false;
  }
  const uint8_t* b = bytes + p;
  size_t i = 0;
  h.skill = b[i++];
  h.episode = b[i++];
  h.map = b[i++];
  h.deathmatch = b[i++];
  h.respawn = b[i++];
  h.fast = b[i++];
  h.nomonsters = b[i++];
  // The oldest form has no such byte: compatibility is forced on and i does not advance.
  h.compatibility = h.old ? 1 : b[i++];
  h.racecartype = b[i++];
  h.gearbox = b[i++];
  h.numlaps = b[i++];
  h.racemode = b[i++];
  h.f1car = b[i++];
  h.ncar = b[i++];
  h.anycar = b[i++];
  if (version >= 114) h.randommonsters = b[i++];
  if (version >= 120) {
    // Earlier versions carry no seed, and G_PlayDemoBytes then keeps the current step.
    h.hasseed = true;
    h.seed = b[i++];
  }
  if (version >= 205) {
    h.dogs = b[i++];
    h.dogjumping = b[i++];
  }
  h.consoleplayer = b[i++];
  bool anyplayer = false;
  for (int32_t s = 0; s < MAXPLAYERS; ++s) {
    h.ingame[s] = b[i++] != 0;
    anyplayer = anyplayer || h.ingame[s];
  }
  if (!anyplayer) {
    why = "G_DoPlayDemo(): The demo has no player in the game\r\n";
    return false;
  }
  // The number is tested before it is used as an index into ingame.
  if (h.consoleplayer >= MAXPLAYERS || !h.ingame[h.consoleplayer]) {
    why = FormatText("G_DoPlayDemo(): The demo's console player %d is not in the game\r\n",
                     static_cast<int32_t>(h.consoleplayer));
    return false;
  }
  // Offset from the start of the whole demo, signature and version included: 29 for version 206
  // and 20 for version 109.
  h.datastart = p + i;
  h.recordsize = RecordSize(version, h.old);
  return true;
}

// Lends ReadRecord the header's layout and then puts the globals back, so a demo that is playing
// goes on undisturbed. The record must hold header.recordsize bytes.
void G_DecodeDemoRecord(const demoheader_t& header, const uint8_t* record, ticcmd_t& cmd) {
  const bool old = olddemo;
  const int32_t size = recordsize;
  olddemo = header.old;
  recordsize = header.recordsize;
  ReadRecord(cmd, record);
  olddemo = old;
  recordsize = size;
}

// Checks everything first and changes the game only once the header is accepted. After that the
// order matters: save the player's settings, apply the demo's, install the buffer, start the
// level, and raise demoplayback last.
bool G_PlayDemoBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  demoheader_t hd;
  std::string why;
  if (!G_ParseDemoHeader(bytes.data(), bytes.size(), hd, why)) {
    // The disabled notice is recognised by the opening words of its text, so these must stay the
    // same as in G_ParseDemoHeader.
    if (vanilla_demo_off && why.rfind("  vanilla", 0) == 0)
      PrintText(why);
    else
      I_Warning(FormatText("%s: ", name.c_str()) + why);
    return false;
  }
  if (hd.old)
    I_WarningFmt("G_DoPlayDemo(): Playing demo from partial compatible version = %d.%d\r\n", hd.version / 100,
                 hd.version % 100);
  // A demo started while another plays gives the first one's settings back.
  G_RestoreDemoSettings();
  const size_t size = bytes.size();
  const int32_t version = hd.version;
  const bool old = hd.old;
  const uint8_t dm = hd.deathmatch, respawn = hd.respawn, fast = hd.fast, nomon = hd.nomonsters;
  const uint8_t compat = hd.compatibility, cartype = hd.racecartype, laps = hd.numlaps, f1 = hd.f1car;
  const uint8_t n = hd.ncar, any = hd.anycar, randommonsters = hd.randommonsters, dogjumping = hd.dogjumping;
  const int32_t seed = hd.hasseed ? hd.seed : sysrndstep;
  const uint8_t console = hd.consoleplayer;
  const uint8_t skill = hd.skill, episode = hd.episode, map = hd.map, mode = hd.racemode, gear = hd.gearbox;
  const bool* ingame = hd.ingame;
  const size_t p = hd.datastart;
  const size_t i = 0;

  deathmatch = dm;
  respawnparm = respawn != 0;
  fastparm = fast != 0;
  nomonsters = nomon != 0;
  // Saved before the first of these is overwritten. gearbox and racemode are saved as well,
  // because G_StartNewGame replaces them.
  savedsettings.saved = true;
  savedsettings.compatibilitymode = compatibilitymode;
  savedsettings.racecartype = racecartype;
  savedsettings.gearbox = gearbox;
  savedsettings.numlaps = numlaps;
  savedsettings.racemode = racemode;
  savedsettings.f1car = f1car;
  savedsettings.ncar = ncar;
  savedsettings.anycar = anycar;
  compatibilitymode = compat != 0;
  racecartype = cartype;
  numlaps = laps;
  f1car = f1;
  ncar = n;
  anycar = any;
  // These two hold the demo's values only while the level starts and are put back right after it.
  const bool oldrandom = spawnrandommonsters;
  const int32_t olddogjumping = dog_jumping;
  spawnrandommonsters = randommonsters != 0;
  sysrndstep = seed;
  dog_jumping = dogjumping;
  consoleplayer = console;
  for (int32_t s = 0; s < MAXPLAYERS; ++s) playeringame[s] = ingame[s];
  // Set before the level starts, because G_EnterLevel treats a player without a start differently
  // in a network game.
  if (playeringame[1]) {
    netgame = true;
    netdemo = true;
  }

  demobuffer = bytes;
  demodata = p + i;
  demoend = size;
  // A closing marker is left out of the tic data, so G_DemoProgress counts records only.
  if (demoend > demodata && demobuffer[demoend - 1] == DEMOMARKER) --demoend;
  demo_p = demodata;
  olddemo = old;
  oldcutdone = false;
  demoversion = version;
  recordsize = RecordSize(version, old);

  // A demo of the title sequence starts its level without precaching.
  precachelevel = singledemo;
  keepseed = true;
  // The race is set up from the header's settings, as a requested new game
  // sets it up from the player's: laps, car class and the chosen cars.
  P_Race.QB_InitRaceSetup(mode, gear);
  // Called directly and not through G_DoNewGame, whose G_ResetToLocalGame would wipe the player
  // slots, deathmatch and monster flags just set.
  G_StartNewGame(skill, mode, episode, map, gear);
  keepseed = false;
  precachelevel = true;
  spawnrandommonsters = oldrandom;
  dog_jumping = olddogjumping;

  // G_StartNewGame has set usergame to true, so it can be cleared only here.
  usergame = false;
  // Raised only now: G_StartNewGame calls G_RestoreDemoSettings, which would undo the demo's
  // settings if playback were already on. This is also why keepseed is needed above.
  demoplayback = true;
  I_InitInfo(true);
  return true;
}

// Ends whichever of the two is running; with neither it does nothing and returns false. The end of
// a recording also returns false and asks the program to quit.
bool G_CheckDemoStatus() {
  if (timingdemo) {
    timingdemo = false;
    // Measured from the entry into the level. 3500 gametics in 700 realtics print as 175 fps; the
    // test below avoids dividing by zero.
    const int32_t realtics = I_GetTicCount() - levelstarttic;
    if (realtics <= 0)
      PrintText(FormatText("G_CheckDemoStatus(): timed %d gametics in %d realtics\r\n", gametic, realtics));
    else
      PrintText(FormatText("G_CheckDemoStatus(): timed %d gametics in %d realtics\r\n(%3.2ffps)\r\n", gametic,
                           realtics, static_cast<double>(gametic) / realtics * 35.0));
    // Makes the playback branch below quit the program after the timing is printed.
    singledemo = true;
  }
  if (demoplayback) {
    if (singledemo) I_RequestQuit();
    demobuffer.clear();
    demobuffer.shrink_to_fit();
    demo_p = demodata = demoend = 0;
    // demoplayback must still be set here, since G_RestoreDemoSettings gives nothing back without
    // it and clears it itself.
    G_ResetToLocalGame();
    P_Program.D_RequestTitleStep();
    return true;
  }
  if (demorecording) {
    EndRecordingFile();
    I_RequestQuit();
  }
  return false;
}

// Does nothing unless a demo plays, so callers may use it freely, and a second call has no effect.
void G_RestoreDemoSettings() {
  if (!demoplayback) return;
  demoplayback = false;
  olddemo = false;
  demoversion = 0;
  if (!savedsettings.saved) return;
  savedsettings.saved = false;
  compatibilitymode = savedsettings.compatibilitymode;
  racecartype = savedsettings.racecartype;
  gearbox = savedsettings.gearbox;
  numlaps = savedsettings.numlaps;
  racemode = savedsettings.racemode;
  f1car = savedsettings.f1car;
  ncar = savedsettings.ncar;
  anycar = savedsettings.anycar;
}

// 0 when no demo plays or it has no tic data, which also avoids a division by zero. With 30 of 120
// bytes read the result is 16384, a quarter of 65536.
fixed_t G_DemoProgress() {
  if (!demoplayback || demoend <= demodata) return 0;
  const double part = static_cast<double>(demo_p - demodata) / static_cast<double>(demoend - demodata);
  const int64_t v = std::llround(part * 65536.0);
  return static_cast<fixed_t>(v < 0 ? 0 : v > 65536 ? 65536 : v);
}

bool G_IsOldDemoPlayback() { return demoplayback && olddemo; }

// A reference to the live buffer: the next command written may move its bytes, and the end of the
// demo empties it.
const std::vector<uint8_t>& G_DemoBuffer() { return demobuffer; }

const std::string& G_DemoName() { return demoname; }

void G_ChooseLevelRandomStep(bool newgame) {
  const bool fixed = demoplayback || demorecording || netgame;
  // A recording draws a new step here like an ordinary game.
  if (newgame) {
    if (!demoplayback && !netgame && !keepseed) sysrndstep = M_SystemRandomByte();
    return;
  }
  if (!fixed) {
    sysrndstep = M_SystemRandomByte();
    return;
  }
  // Mixed through the play table so that neighbouring maps get unrelated
  // steps; only values every replay has go in.
  const uint32_t mix = static_cast<uint32_t>(sysrndstep) * 33u + static_cast<uint32_t>(gameepisode) * 9u +
                       static_cast<uint32_t>(gamemap);
  // Step 200 on episode 1, map 2 mixes to 6611, which is 25 * 256 + 211, so the new step is
  // rndtable[211] ^ 25.
  sysrndstep = rndtable[mix & 0xFF] ^ static_cast<int32_t>((mix >> 8) & 0xFF);
}

}  // namespace quarn
