// A player for the end-to-end journeys: runs the program's own start-up in
// the current folder with the switches given after the script, and plays
// the script's steps through the program's event queue.
//
//   journey <script file> [program switches...]
//
// One step a line ('#' starts a comment):
//   wait tics N            N game tics from here
//   wait state S           game state level, results, title or endscreen
//   wait page P            the menu shows page main, pilot, setup,
//                          championship or ring (a car or course page)
//   wait nomenu            no menu page shown
//   wait racing            the race has started (its start procedure ended)
//   wait lap N             the console player's car is on lap N or later
//   wait map N             the level of map N is being played
//   wait resultpage N      the result state shows page N
//   key K...               presses and releases the keys (codes or names)
//   hold K N               holds key K down for N tics
//   type TEXT              types the text's characters
//   drive on|off           the race-path driver steers the console car
//   shot NAME              the frame shown now, as DATA\SCREENSHOTS\PNG\NAME.png
//   print TEXT             prints "journey: TEXT"
//   mapmarks               prints where the automap puts, in the frame, each
//                          computer car ("journey: car X Y") and three points of each
//                          seen line drawn in colour 200 ("journey: wall X Y")
//   colours I...           prints the play palette's colours of the indexes
//                          ("journey: colour I R G B")
//   quit                   asks the program to quit, as its window's close does
//
// A wait not met within 6000 tics ends the program with exit code 3 and
// the step named. Everything is decided from the game's own state, never
// from the clock. The driver shifts a manual gearbox itself, by the gear
// table, with the gear buttons of the tic command.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_misc.h"
#include "dm_driver.h"
#include "glquarn/d_main.h"
#include "platform/sys_files.h"
#include "platform/sys_system.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_intermission.h"
#include "racing/quarn_race.h"
#include "play/r_defs.h"
#include "screens/am_map.h"
#include "screens/m_menu.h"
#include "video/v_video.h"
#include "base/d_services.h"

namespace quarn {
namespace {

constexpr int32_t STEPLIMIT = 6000;

struct step_t {
  int32_t line = 0;
  std::string verb, arg, rest;
};

std::vector<step_t> steps;
size_t current = 0;
int32_t steptics = 0;
bool driving = false;
// A key held down: its code and the tics left.
int32_t heldkey = -1, heldtics = 0;
void (*gamemaketiccmd)(ticcmd_t& cmd) = nullptr;
void (*gameticker)() = nullptr;

[[noreturn]] void Fail(const std::string& message) {
  Sys_WriteStderr("journey: " + message + "\n");
  std::_Exit(3);
}

int32_t KeyCode(const std::string& name) {
  static const std::map<std::string, int32_t> names = {
      {"enter", 13}, {"escape", 27}, {"tab", 9},     {"space", 32},  {"backspace", 127},
      {"left", 172}, {"up", 173},    {"right", 174}, {"down", 175},  {"y", 'y'},
  };
  const auto found = names.find(name);
  if (found != names.end()) return found->second;
  if (name.size() == 1) return static_cast<uint8_t>(name[0]);
  const int32_t code = TextToIntDef(name, -1);
  if (code <= 0 || code > 255) Fail("unknown key " + name);
  return code;
}

void Post(int32_t type, int32_t key) {
  event_t e;
  e.type = type;
  e.data1 = key;
  D_QueueEvent(e);
}

bool OnPage(const std::string& name) {
  if (!menuactive || M_CurrentPage == nullptr) return false;
  if (name == "main") return M_CurrentPage == &MainDef;
  if (name == "pilot") return M_CurrentPage == &PilotDef;
  if (name == "setup") return M_CurrentPage == &SetupDef;
  if (name == "championship") return M_CurrentPage == &ChampionshipDef;
  if (name == "ring") return M_CurrentPage->prevpage == &SetupDef && M_CurrentPage != &ChampionshipDef;
  Fail("unknown page " + name);
}

const mobj_t* ConsoleCar() {
  if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
  return players[consoleplayer].mo;
}

bool Met(const step_t& s) {
  const int32_t n = TextToIntDef(s.rest, -1);
  if (s.arg == "tics") return steptics >= TextToIntDef(s.rest, 0);
  if (s.arg == "state") {
    static const std::map<std::string, int32_t> states = {
        {"level", GS_LEVEL}, {"results", GS_INTERMISSION}, {"title", GS_DEMOSCREEN}, {"endscreen", GS_ENDSCREEN}};
    const auto found = states.find(s.rest);
    if (found == states.end()) Fail("unknown state " + s.rest);
    return gamestate == found->second;
  }
  if (s.arg == "page") return OnPage(s.rest);
  if (s.arg == "nomenu") return !menuactive;
  if (s.arg == "racing") return gamestate == GS_LEVEL && raceinfo.racing != 0;
  if (s.arg == "lap") return gamestate == GS_LEVEL && ConsoleCar() != nullptr && ConsoleCar()->lap >= n;
  if (s.arg == "map") return gamestate == GS_LEVEL && gamemap == n;
  if (s.arg == "resultpage") return gamestate == GS_INTERMISSION && interpage == n;
  Fail("unknown condition " + s.arg);
}

// Frame position of a map point as the automap draws it now.
bool FramePoint(fixed_t mx, fixed_t my, int32_t& fx, int32_t& fy) {
  int32_t x = mx / 16, y = my / 16;
  AM_RotatePoint(x, y);
  fx = AM_FrameX(x);
  fy = AM_FrameY(y);
  return fx >= 0 && fy >= 0 && fx < am_framewidth && fy < am_frameheight;
}

void PrintMapMarks() {
  int32_t fx, fy;
  for (int32_t s = 0; s < numsectors; ++s)
    for (const mobj_t* t = sectors[s].thinglist; t != nullptr; t = t->sector_next)
      if (t->carinfo >= 0 && t->player == nullptr && FramePoint(t->x, t->y, fx, fy))
        PrintText("journey: car " + std::to_string(fx) + " " + std::to_string(fy) + "\r\n");
  for (int32_t i = 0; i < numlines; ++i) {
    const line_t& l = lines[i];
    // The map shows the lines the view has seen; these are the ones of
    // colour 200 (one-sided, or no change of height, no special).
    if ((l.flags & ML_MAPPED) == 0 || (l.flags & 0x08A0) != 0 || l.special == 39) continue;
    if (l.backsector != nullptr && (l.backsector->floorheight != l.frontsector->floorheight ||
                                    l.backsector->ceilingheight != l.frontsector->ceilingheight))
      continue;
    for (int32_t q = 1; q <= 3; ++q) {
      const fixed_t mx = static_cast<fixed_t>(l.v1->x + (static_cast<int64_t>(l.v2->x) - l.v1->x) * q / 4);
      const fixed_t my = static_cast<fixed_t>(l.v1->y + (static_cast<int64_t>(l.v2->y) - l.v1->y) * q / 4);
      if (FramePoint(mx, my, fx, fy))
        PrintText("journey: wall " + std::to_string(fx) + " " + std::to_string(fy) + "\r\n");
    }
  }
}

void PrintColours(std::string indexes) {
  std::string word;
  while (!indexes.empty()) {
    SplitAtChar(std::string(indexes), word, indexes, ' ');
    const int32_t index = TextToIntDef(word, -1);
    if (index < 0 || index > 255) continue;
    const uint32_t c = V_Palette32[index];
    PrintText("journey: colour " + std::to_string(index) + " " + std::to_string((c >> 16) & 255) + " " +
              std::to_string((c >> 8) & 255) + " " + std::to_string(c & 255) + "\r\n");
  }
}

// Runs the steps that can run now; a wait that is not met stops the run
// for this tic.
void RunSteps() {
  if (heldkey >= 0) {
    if (--heldtics > 0) return;
    Post(ev_keyup, heldkey);
    heldkey = -1;
  }
  while (current < steps.size()) {
    const step_t& s = steps[current];
    if (s.verb == "wait") {
      if (!Met(s)) {
        if (++steptics > STEPLIMIT)
          Fail("line " + std::to_string(s.line) + " (wait " + s.arg + " " + s.rest + ") not reached");
        return;
      }
    } else if (s.verb == "key") {
      std::string keys = s.arg + (s.rest.empty() ? "" : " " + s.rest);
      std::string key;
      while (!keys.empty()) {
        SplitAtChar(std::string(keys), key, keys, ' ');
        if (key.empty()) continue;
        Post(ev_keydown, KeyCode(key));
        Post(ev_keyup, KeyCode(key));
      }
    } else if (s.verb == "hold") {
      heldkey = KeyCode(s.arg);
      heldtics = std::max(1, TextToIntDef(s.rest, 1));
      Post(ev_keydown, heldkey);
      ++current;
      steptics = 0;
      return;
    } else if (s.verb == "type") {
      const std::string text = s.arg + (s.rest.empty() ? "" : " " + s.rest);
      for (char c : text) {
        Post(ev_keydown, static_cast<uint8_t>(c));
        Post(ev_keyup, static_cast<uint8_t>(c));
      }
    } else if (s.verb == "drive") {
      driving = s.arg == "on";
    } else if (s.verb == "shot") {
      M_CaptureScreenShot(s.arg, true);
    } else if (s.verb == "mapmarks") {
      PrintMapMarks();
    } else if (s.verb == "colours") {
      PrintColours(s.arg + " " + s.rest);
    } else if (s.verb == "quit") {
      I_RequestQuit();
    } else if (s.verb == "print") {
      PrintText("journey: " + s.arg + (s.rest.empty() ? "" : " " + s.rest) + "\r\n");
    } else {
      Fail("line " + std::to_string(s.line) + ": unknown step " + s.verb);
    }
    ++current;
    steptics = 0;
  }
}

// The gear the automatic gearbox would choose, reached with the buttons:
// one press a tic, released the next, as a player shifts.
void ShiftManually(const mobj_t* car, ticcmd_t& cmd) {
  if (raceinfo.transmission != TR_MANUAL || car->gear < 0 || car->carinfo < 0 || car->carinfo >= NUMCARINFO)
    return;
  const fixed_t top = carinfo[car->carinfo].maxvelocity;
  if (top < 16) return;
  static bool pressed = false;
  if (pressed) {
    pressed = false;
    return;
  }
  const int32_t column = std::clamp(car->velocity / (top / 16), 0, 15);
  const int32_t row = car->gear + 1;
  if (car->gear < 6 && QB_GearTable[row + 1][column] > QB_GearTable[row][column]) {
    cmd.buttons2 |= 1;
    pressed = true;
  } else if (car->gear >= 2 && QB_GearTable[row - 1][column] > QB_GearTable[row][column]) {
    cmd.buttons2 |= 2;
    pressed = true;
  }
}

void JourneyTicCmd(ticcmd_t& cmd) {
  if (gamemaketiccmd != nullptr) gamemaketiccmd(cmd);
  const mobj_t* car = ConsoleCar();
  if (!driving || gamestate != GS_LEVEL || car == nullptr || raceinfo.racing == 0) return;
  DM_DriveCar(car, cmd);
  ShiftManually(car, cmd);
}

void JourneyTicker() {
  if (gameticker != nullptr) gameticker();
  RunSteps();
}

void Wire() {
  gamemaketiccmd = D_Game.G_MakeTicCmd;
  D_Game.G_MakeTicCmd = JourneyTicCmd;
  gameticker = D_Game.G_Ticker;
  D_Game.G_Ticker = JourneyTicker;
}

void ReadScript(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) Fail("can not read " + name);
  std::string line;
  int32_t number = 0;
  while (std::getline(f, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = TrimText(line);
    if (line.empty()) continue;
    step_t s;
    s.line = number;
    std::string tail;
    SplitAtChar(line, s.verb, tail, ' ');
    SplitAtChar(tail, s.arg, s.rest, ' ');
    s.rest = TrimText(s.rest);
    steps.push_back(s);
  }
}

}  // namespace
}  // namespace quarn

int main(int argc, char** argv) {
  using namespace quarn;
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2) {
    Sys_WriteStderr("usage: journey <script file> [program switches...]\n");
    return 2;
  }
  ReadScript(args[1]);
  std::vector<std::string> commandline = {args[0]};
  commandline.insert(commandline.end(), args.begin() + 2, args.end());
  D_EngineWiredHook = Wire;
  Sys_SetBaseFolder(Sys_CurrentFolder());
  try {
    D_EngineMain(commandline);
  } catch (const TFatalError& e) {
    I_Destroy(e.ExitCode());
  }
  return 1;
}
