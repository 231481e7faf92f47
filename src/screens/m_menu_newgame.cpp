// From "New Game" to a started race: the driver page, the race set-up page,
// the championship list, the ring of course pages and the rings of car pages.
#include <map>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "screens/m_menu.h"
#include "screens/m_menu_local.h"
#include "video/m_fonts.h"
#include "screens/m_services.h"

namespace quarn {

// Takes the player from name entry through race set-up to a request for a new game, and builds the
// pages used on the way. M_InitNewGamePages has to run first, because it fills the item vectors
// and page rings that the menu pages point into. The set-up page edits global settings in place,
// and the championship and course pages read them back when they call G_RequestNewGame.
// menuracemode carries the chosen kind of race between those steps: 0 championship, 1 single race,
// 2 practice.
int32_t menuracemode = 1;
std::string M_PilotName;
menupage_t PilotDef, SetupDef, ChampionshipDef;

namespace {

constexpr int32_t MAXCOURSEPAGES = 100;
constexpr int32_t PILOTNAMELENGTH = 16;

const char* const skillnames[5] = {"Beginner", "Easy", "Medium", "Hard", "Veteran"};
const char* const classnames[3] = {"Formula 1", "Stock", "Any"};
const char* const gearboxnames[2] = {"Automatic", "Manual"};
const char* const NETGAMEMESSAGE = "you can't start a new game\r\nwhile in a network game.\r\n\r\npress a key.";

// Page() keeps a raw pointer to the data of these vectors, so adding items after that call could
// leave the page pointing at freed memory.
std::vector<menuitem_t> pilotitems, setupitems, championshipitems;

// A generated one-item page.
struct generatedpage_t {
  // After LinkRing the page points at the item beside it, so a linked entry must not be copied or
  // moved.
  menupage_t page;
  menuitem_t item;
};
// A course's position here equals its course number, which lets select_cource index the vector
// directly.
std::vector<generatedpage_t> coursepages;
// Rings 0 and 1 hold the cars of that class, ring 2 holds the cars of both.
std::vector<generatedpage_t> carpages[3];
// The game tic at which a car page was opened, for the model's turn.
int32_t cartic = 0;

// A true result means the refusal is already on screen and the caller must stop. Demo playback is
// exempt even when netgame is set.
bool NetRefusal() {
  if (netgame && !demoplayback) {
    M_StartMessage(NETGAMEMESSAGE, nullptr, false);
    return true;
  }
  return false;
}

uint8_t Skill() { return static_cast<uint8_t>(M_WrapIndex(gameskill, 5)); }
int32_t Gearbox() { return ClampInt(transmissiontype, 0, 1); }

// Keeps the edited name and the pilotname setting equal, both cut to 16 characters.
void StoreName(const std::string& name) {
  M_PilotName = LeftText(name, PILOTNAMELENGTH);
  pilotname = M_PilotName;
}

// ---- Driver page ----

void PilotEnter(int32_t) { M_SetupNextMenu(&SetupDef); }

void DrawPilot() {
  M_DrawPicture(0, 0, "MBG_RECO");
  M_DrawTitle(20, 15, "Driver 's Name");
  M_DrawBox(92, 80, 228, 91, 121, 123, 118);
  const int32_t endx = M_Text(96, 82, M_PilotName, SFNTA, SFNTC);
  // The cursor is shown for 18 tics and hidden for the next 18: tic 17 gives 0 and shows it, tic
  // 18 gives 1 and hides it.
  if (pilotentry && static_cast<int32_t>(M_PilotName.size()) < PILOTNAMELENGTH && (M_BlinkTic() / 18) % 2 == 0)
    M_Text(endx, 82, "_", SFNTA, SFNTC);
}

// ---- Race set-up page ----

void OpenCoursePage() {
  const int32_t n = static_cast<int32_t>(coursepages.size());
  if (n == 0) return;
  // The clamped number is written back, so with five courses a stored 9 becomes 4 and opens the
  // last page.
  select_cource = ClampInt(select_cource, 0, n - 1);
  M_SetupNextMenu(&coursepages[static_cast<size_t>(select_cource)].page);
}

// The network check comes before the list opens; the other two modes meet it later, in
// CourseEnter.
void SetupChampionship(int32_t) {
  if (NetRefusal()) return;
  menuracemode = 0;
  M_SetupNextMenu(&ChampionshipDef);
}
void SetupSingleRace(int32_t) {
  menuracemode = 1;
  OpenCoursePage();
}
void SetupPractice(int32_t) {
  menuracemode = 2;
  OpenCoursePage();
}
void SetupLaps(int32_t choice) {
  // Clamping first brings a stray stored value into 2..10, so one step can only leave the range at
  // 11 or 1, and those two wrap to the other end.
  numlaps = ClampInt(numlaps, 2, 10) + (choice != 0 ? 1 : -1);
  if (numlaps == 11) numlaps = 2;
  if (numlaps == 1) numlaps = 10;
}
// The inner wrap repairs the stored value and the outer one closes the cycle, so Veteran (4) steps
// up to Beginner (0).
void SetupSkill(int32_t choice) { gameskill = M_WrapIndex(M_WrapIndex(gameskill, 5) + (choice != 0 ? 1 : -1), 5); }
void SetupCarType(int32_t choice) {
  racecartype = M_WrapIndex(ClampInt(racecartype, 0, 2) + (choice != 0 ? 1 : -1), 3);
}
void SetupGearbox(int32_t) { transmissiontype = 1 - Gearbox(); }

// The ring of the car class in force, and the clamped setting it stores.
int32_t CarRing() { return ClampInt(racecartype, 0, 2); }
// Every call also repairs the stored setting, even when it comes from the drawer. The bounds are
// fixed car numbers: a stored ncar of 5 becomes 20.
int32_t ChosenCar(int32_t ring) {
  switch (ring) {
    case 0:
      return f1car = ClampInt(f1car, 0, 19);
    case 1:
      return ncar = ClampInt(ncar, 20, 39);
    default:
      return anycar = ClampInt(anycar, 0, 39);
  }
}

// Searches by car number because a car's position in its ring can differ from it. When no page
// carries the number, nothing opens. Setting cartic here makes the model's turn start from zero.
void SetupVehicle(int32_t) {
  const int32_t ring = CarRing();
  const int32_t car = ChosenCar(ring);
  for (generatedpage_t& g : carpages[ring])
    if (g.item.payload == car) {
      cartic = gametic;
      M_SetupNextMenu(&g.page);
      return;
    }
}

std::string CarName(int32_t index) {
  menucar_t car;
  if (M_Race.M_GetCar(index, car)) return car.name;
  return std::string();
}

void DrawSetup() {
  M_DrawTitles("New Game", "Setup Race");
  for (int32_t i = 0; i < SetupDef.numitems; ++i) {
    std::string line = SetupDef.items[i].name;
    // The case numbers are positions in setupitems, so reordering that list means renumbering
    // these cases.
    switch (i) {
      case 3:
        line += ": " + IntToText(ClampInt(numlaps, 2, 10));
        break;
      case 4:
        line += std::string(": ") + skillnames[M_WrapIndex(gameskill, 5)];
        break;
      case 5:
        line += ": " + CarName(ChosenCar(CarRing()));
        break;
      case 6:
        line += std::string(": ") + classnames[CarRing()];
        break;
      case 7:
        line += std::string(": ") + gearboxnames[Gearbox()];
        break;
      default:
        break;
    }
    // The highlight needs both tests, since M_CurrentItem refers to whichever page is current.
    const int32_t font = (M_CurrentPage == &SetupDef && i == M_CurrentItem) ? BFNTA : BFNTB;
    M_Text(160, 65 + 14 * i, line, font, BFNTC, FONT_ALIGNCENTER);
  }
}

// ---- Championship page ----

void ChampionshipEnter(int32_t choice) {
  // Choices count from 0 and episodes from 1, so choice 1 looks for E2M1. The first championship
  // starts without a lookup.
  if (choice > 0 && M_CheckLump("E" + IntToText(choice + 1) + "M1") < 0) {
    M_StartMessage("Can not find championship\r\n\r\npress a key.", nullptr, false);
    return;
  }
  G_RequestNewGame(Skill(), static_cast<uint8_t>(menuracemode), choice + 1, 1, Gearbox());
  M_ClearMenus();
}

void DrawChampionship() {
  M_DrawTitles("New Game", "Select Course");
  M_DrawList(ChampionshipDef, 0);
}

// ---- Course pages ----

void CourseEnter(int32_t) {
  if (NetRefusal()) return;
  // One routine serves all course pages by reading the current page's item, whose name is the map
  // name. E2M3 gives episode 2 and map 3; a name without digits 1 to 9 in those places starts
  // nothing.
  const std::string& name = M_CurrentPage->items[0].name;
  if (name.size() < 4 || name[1] < '0' || name[1] > '9' || name[3] < '0' || name[3] > '9') return;
  G_RequestNewGame(Skill(), static_cast<uint8_t>(menuracemode), name[1] - '0', name[3] - '0', Gearbox());
  M_ClearMenus();
}

void DrawSelectLines() {
  M_Text(160, 180, "ARROW KEYS TO SELECT", SFNTA, SFNTC, FONT_ALIGNCENTER);
  M_Text(160, 190, "ENTER TO CONFIRM", SFNTA, SFNTC, FONT_ALIGNCENTER);
}

void DrawCourse() {
  const menuitem_t& item = M_CurrentPage->items[0];
  // Drawing records the visible course, so after moving round the ring OpenCoursePage returns to
  // the same page.
  select_cource = item.payload;
  M_DrawPicture(0, 0, "MBG_CIRC");
  M_DrawPicture(0, 8, "MSCBAR");
  menucourse_t course;
  if (!M_Race.M_GetCourse(item.payload, course)) course.mapname = item.name;
  M_Text(160, 45, course.mapname, SFNTD, SFNTC, FONT_ALIGNCENTER);
  M_Text(80, 66, course.title, SFNTA, -1, FONT_ALIGNCENTER);
  M_DrawPicture(80, 100, course.level == 0 ? "MSFAMA" : (course.level == 1 ? "MSFBEG" : "MSFPRO"));
  M_Text(20, 114, "LENGTH", SFNTB, -1);
  const std::string length = M_Race.QB_FormatDistance(course.length);
  M_Text(104, 114, length, SFNTA, -1);
  int32_t y = 134;
  // The length test protects the two character reads below.
  if (course.mapname.size() >= 4) {
    const int32_t episode = course.mapname[1] - '0';
    const int32_t map = course.mapname[3] - '0';
    static const char* const suffix[2] = {" F1", " stock"};
    for (int32_t carclass = 0; carclass < 2; ++carclass) {
      const int32_t time = M_Race.M_LapRecord(episode, map, carclass);
      // A class without a record takes no row, so a lone stock record is drawn at y 134 and not
      // 154.
      if (time <= 0) continue;
      M_Text(20, y, "LAP RECORD", SFNTB, -1);
      const std::string text = M_Race.QB_FormatRaceTime(time);
      M_Text(104, y, text + suffix[carclass], SFNTA, -1);
      y += 20;
    }
  }
  if (!course.sprite.empty()) M_DrawPicture(250, 150, course.sprite);
  DrawSelectLines();
}

// ---- Car pages ----

void CarEnter(int32_t) {
  const menuitem_t& item = M_CurrentPage->items[0];
  // The setting is the variable of the ring the page belongs to: f1car, ncar or anycar.
  if (item.setting != nullptr) *item.setting = item.payload;
  M_SetupNextMenu(&SetupDef);
}

void DrawCar() {
  const menuitem_t& item = M_CurrentPage->items[0];
  M_DrawPicture(0, 0, "MBG_CAR");
  M_DrawPicture(0, 8, "MSFBAR");
  menucar_t car;
  M_Race.M_GetCar(item.payload, car);
  M_Text(160, 45, car.name, SFNTD, SFNTC, FONT_ALIGNCENTER);
  int32_t endx = M_Text(20, 80, "MAX SPEED: ", SFNTB, SFNTC);
  M_Text(endx, 80, IntToText(car.maxvelocity / 4370) + " KMH", SFNTA, SFNTC);
  endx = M_Text(20, 100, "NUMBER: ", SFNTB, SFNTC);
  M_Text(endx, 100, IntToText(car.racenumber), SFNTA, SFNTC);
  // The value is 0 when the page opens and -1 after 100 tics. The cast comes before the division,
  // which keeps the fraction.
  M_Renderer.M_DrawCarModel(180, 50, 144, 144, item.payload, 80.0f, static_cast<float>(cartic - gametic) / 100,
                       0.5235988f);
  DrawSelectLines();
}

// Call this only once the ring has its final size, because it stores addresses of the elements.
// Adding n before subtracting avoids unsigned underflow: in a ring of three, page 0 has page 2 on
// its left. A single page links to itself.
void LinkRing(std::vector<generatedpage_t>& ring) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    ring[i].page.items = &ring[i].item;
    ring[i].page.leftpage = &ring[(i + n - 1) % n].page;
    ring[i].page.rightpage = &ring[(i + 1) % n].page;
  }
}

// The items, leftpage and rightpage pointers are left for LinkRing, since the page moves when it
// is returned and stored.
generatedpage_t MakePage(const std::string& name, int32_t payload, menuroutine_t routine, menudrawer_t drawer) {
  generatedpage_t g;
  g.item.status = MI_SELECTABLE;
  g.item.name = name;
  g.item.alphakey = KEY_ENTER;
  g.item.payload = payload;
  g.item.routine = routine;
  g.page.numitems = 1;
  g.page.drawer = drawer;
  g.page.x = 32;
  g.page.y = 65;
  g.page.itemheight = 100;
  g.page.background = 0;
  g.page.prevpage = &SetupDef;
  return g;
}

menuitem_t Item(const char* name, char key, int16_t status, menuroutine_t routine) {
  menuitem_t item;
  item.name = name;
  item.alphakey = key;
  item.status = status;
  item.routine = routine;
  return item;
}

void Page(menupage_t& page, std::vector<menuitem_t>& items, menudrawer_t drawer, menupage_t* prev, int16_t x,
          int16_t y, int32_t itemheight, uint8_t background) {
  page.numitems = static_cast<int16_t>(items.size());
  page.items = items.data();
  page.drawer = drawer;
  page.prevpage = prev;
  page.leftpage = page.rightpage = nullptr;
  page.x = x;
  page.y = y;
  page.itemheight = itemheight;
  page.background = background;
  page.lastitem = 0;
}

}  // namespace

void M_NewGame(int32_t) {
  pilotentry = true;
  // Kept so that Escape can restore the name as it was before editing.
  pilotoldname = M_PilotName;
  M_SetupNextMenu(&PilotDef);
}

// Returns true for every key, including ones it ignores.
bool M_PilotNameKey(int32_t key) {
  switch (key) {
    case KEY_ENTER:
      pilotentry = false;
      StoreName(M_PilotName);
      if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS) players[consoleplayer].drivername = M_PilotName;
      M_SetupNextMenu(&SetupDef);
      return true;
    case KEY_ESCAPE:
      pilotentry = false;
      StoreName(pilotoldname);
      M_SetupNextMenu(&SetupDef);
      return true;
    case KEY_BACKSPACE:
      // pop_back on an empty string is undefined, hence the test.
      if (!M_PilotName.empty()) M_PilotName.pop_back();
      StoreName(M_PilotName);
      return true;
    default:
      break;
  }
  int32_t c = key;
  if (c >= 'a' && c <= 'z') c -= 32;
  // Letters were raised to capitals just above. Space (32) is below the range, 127 was already
  // handled as backspace, and typing stops at 15 characters.
  if (c >= 33 && c <= 127 && static_cast<int32_t>(M_PilotName.size()) < PILOTNAMELENGTH - 1) {
    M_PilotName += static_cast<char>(c);
    StoreName(M_PilotName);
  }
  return true;
}

void M_InitNewGamePages() {
  M_PilotName = LeftText(pilotname, PILOTNAMELENGTH);
  pilotitems = {Item("Pilot name", 'P', MI_SELECTABLE, PilotEnter)};
  Page(PilotDef, pilotitems, DrawPilot, &MainDef, 92, 80, 16, 0);
  setupitems = {Item("Championship", 'c', MI_SELECTABLE, SetupChampionship),
                Item("Single Race", 's', MI_SELECTABLE, SetupSingleRace),
                Item("Practice", 'p', MI_SELECTABLE, SetupPractice),
                Item("Lap Count", 'p', MI_VALUE, SetupLaps),
                Item("Difficulty level", 'd', MI_VALUE, SetupSkill),
                Item("Select Vehicle", 'c', MI_SELECTABLE, SetupVehicle),
                Item("Car Model", 'm', MI_VALUE, SetupCarType),
                Item("Transmission", 't', MI_VALUE, SetupGearbox)};
  Page(SetupDef, setupitems, DrawSetup, &MainDef, 32, 65, 16, 1);

  static const char* const builtin[4] = {"Quarn Brell Original", "Course #2", "Course #3", "Course #4"};
  championshipitems.clear();
  // Counts the rows shown. Without named files all four built-in names appear; otherwise the
  // highest named file decides. With CHAMP1 and CHAMP3 the count is 3 and row 2 keeps its built-in
  // name.
  int32_t count = 4;
  bool anyfile = false;
  for (int32_t n = 1; n <= 4; ++n) {
    menuitem_t item = Item(builtin[n - 1], static_cast<char>('0' + n), MI_SELECTABLE, ChampionshipEnter);
    const std::string text = PAK_ReadNewestText("CHAMP" + IntToText(n) + ".txt");
    const size_t end = text.find_first_of("\r\n");
    const std::string first = text.substr(0, end);
    // A file whose first line is blank names nothing.
    if (!TrimText(first).empty()) {
      item.name = first;
      if (!anyfile) count = 0;
      anyfile = true;
      count = n;
    }
    championshipitems.push_back(item);
  }
  Page(ChampionshipDef, championshipitems, DrawChampionship, &MainDef, 32, 65, 16, 1);
  // All four items stay in the vector; only the visible number is lowered.
  ChampionshipDef.numitems = static_cast<int16_t>(count);

  // Clearing destroys the earlier pages, so pointers from M_CoursePage or M_CarPage do not survive
  // another run.
  coursepages.clear();
  const int32_t courses = ClampInt(M_Race.M_NumCourses(), 0, MAXCOURSEPAGES);
  for (int32_t i = 0; i < courses; ++i) {
    menucourse_t course;
    // A course that cannot be read still gets a page, which keeps positions equal to course
    // numbers.
    M_Race.M_GetCourse(i, course);
    coursepages.push_back(MakePage(course.mapname, i, CourseEnter, DrawCourse));
  }
  LinkRing(coursepages);

  const int32_t cars = M_Race.M_NumCars();
  int32_t* settings[3] = {&f1car, &ncar, &anycar};
  for (int32_t ring = 0; ring < 3; ++ring) {
    carpages[ring].clear();
    for (int32_t i = 0; i < cars; ++i) {
      menucar_t car;
      if (!M_Race.M_GetCar(i, car)) continue;
      if (ring < 2 && car.carclass != ring) continue;
      // The name is the position in the ring while the payload is the car number: if car 20 is the
      // first stock car, its page is named 0 and carries 20.
      generatedpage_t g = MakePage(IntToText(static_cast<int64_t>(carpages[ring].size())), i, CarEnter, DrawCar);
      g.item.setting = settings[ring];
      carpages[ring].push_back(std::move(g));
    }
    LinkRing(carpages[ring]);
  }
}

menupage_t* M_CoursePage(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(coursepages.size())) return nullptr;
  return &coursepages[static_cast<size_t>(index)].page;
}

int32_t M_NumCoursePages() { return static_cast<int32_t>(coursepages.size()); }

// Gives nullptr for a ring outside 0..2 or a position past the ring's end; index is a position,
// not a car number.
menupage_t* M_CarPage(int32_t ring, int32_t index) {
  if (ring < 0 || ring > 2 || index < 0 || index >= static_cast<int32_t>(carpages[ring].size())) return nullptr;
  return &carpages[ring][static_cast<size_t>(index)].page;
}

}  // namespace quarn
