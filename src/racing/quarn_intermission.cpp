/*
 * Stores a finished race and then steps through its result pages. QB_IntermissionStart zeroes the
 * page counters and copies raceresults into the championship tables and records, so raceresults
 * must be filled in by then. After that the ticker counts tics and lets button presses raise
 * interpage, and the drawer picks the page from interpage and racemode. Each page is composed on
 * PAGESCREEN and copied out only once it is complete.
 */
#include "racing/quarn_intermission.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "play/d_player.h"
#include "play/g_demo.h"
#include "play/g_game.h"
#include "play/p_levelinfo.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_palette.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "video/m_fonts.h"
#include "video/v_video.h"
#include "play/p_services.h"

namespace quarn {

int32_t intertotaltics = 0;
int32_t interpagetics = 0;
int32_t interpage = 0;

namespace {

constexpr int32_t SFNTA = 0;
constexpr int32_t SFNTB = 1;
constexpr int32_t SFNTC = 2;
constexpr int32_t PAGESCREEN = 3;

// A label (upper case) or a value, continuing where the last text ended.
struct pagepen_t {
  int32_t x = 0;
  int32_t y = 0;
  void Move(int32_t nx, int32_t ny) {
    x = nx;
    y = ny;
  }
  // The end position starts as the pen's own position and M_DrawFontText moves it on, so the next
  // Put continues on the same line without measuring any text.
  void Put(const std::string& text, int32_t font, int32_t flags) {
    int32_t ex = x, ey = y;
    M_DrawFontText(x, y, text, flags, font, SFNTC, ex, ey);
    x = ex;
    y = ey;
  }
  void Label(const std::string& text) { Put(text, SFNTA, FONT_UPPERCASE); }
  void Value(const std::string& text) { Put(text, SFNTB, FONT_UPPERCASE); }
  void Plain(const std::string& text) { Put(text, SFNTB, 0); }
};

void Text(int32_t x, int32_t y, const std::string& text, int32_t flags, int32_t font) {
  int32_t ex = 0, ey = 0;
  M_DrawFontText(x, y, text, flags, font, SFNTC, ex, ey);
}

// The mask keeps the index inside 0..MAXPLAYERS - 1 whatever consoleplayer holds.
const int32_t* Result() { return players[consoleplayer & (MAXPLAYERS - 1)].raceresults; }

std::string MapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

// A course that is not in the course list gives an empty title, so callers print blank text
// instead of failing.
std::string CourseTitle(int32_t episode, int32_t map) {
  mapdata_t record;
  QB_GetMapData(MapName(episode, map), record);
  return record.title;
}

const char* CarName(int32_t row) { return row >= 0 && row < NUMCARINFO ? carinfo[row].carname : ""; }

// The car class of a row; -1 when the row names no car.
int32_t CarClass(int32_t row) { return row >= 0 && row < NUMCARINFO ? carinfo[row].carclass : -1; }

void StartTitlePages() {
  P_Program.D_StartTitleSequence();
}

// Without a lookup routine installed every lump counts as absent.
bool LumpExists(const std::string& name) {
  return V_LumpSource.numforname != nullptr && V_LumpSource.numforname(name) >= 0;
}

void CourseLine(const int32_t* r) {
  pagepen_t pen;
  pen.Move(18, 55);
  pen.Label("Course: ");
  pen.Value(CourseTitle(r[RR_EPISODE], r[RR_MAP]) + " (" + MapName(r[RR_EPISODE], r[RR_MAP]) + ")");
}

void RecordsBackground() {
  V_DrawFullScreenPatchByName("MBG_RECO");
  V_DrawPatchAt(161, 50, PAGESCREEN, V_CacheLumpName("REC_TXT"), false);
  // The remap comes last because it works on the pixels the two pictures have just left on the
  // screen.
  if (V_Screens[PAGESCREEN] != nullptr) QB_RemapReservedColors(V_Screens[PAGESCREEN], 16000, 1, 15999);
}

void DrawResultPage(const int32_t* r) {
  V_DrawFullScreenPatchByName("MBG_RESU");
  CourseLine(r);
  pagepen_t pen;
  pen.Move(18, 65);
  pen.Label("Player: ");
  pen.Value(players[consoleplayer & (MAXPLAYERS - 1)].drivername);
  pen.Label("  Rank: ");
  pen.Plain(QB_FormatPosition(r[RR_POSITION]));
  pen.Move(18, 75);
  pen.Label("Car: ");
  pen.Value(CarName(r[RR_CAR]));
  pen.Move(18, 85);
  pen.Label("Total time: ");
  pen.Value(QB_FormatRaceTime(r[RR_TOTAL]) + " (");
  pen.Plain(IntToText(r[RR_LAPS]) + " Laps");
  pen.Value(")");
  // The result holds ten lap times, at indexes 5 to 14, and index 15 is the total; without the
  // clamp an eleventh lap would print the total as a lap time. Ten rows run from y 95 to 185,
  // inside the 200 lines.
  const int32_t laps = std::clamp(r[RR_LAPS], 0, 10);
  for (int32_t i = 0; i < laps; ++i) {
    pen.Move(18, 95 + 10 * i);
    pen.Label("Lap #" + IntToText(i + 1) + ": ");
    pen.Value(QB_FormatRaceTime(r[RR_LAPTIMES + i]));
  }
}

// Pages 1 and 2: the lap records (table 0) or the race records of the
// race's lap count.
void DrawRecordsPage(const int32_t* r, bool racerecords) {
  RecordsBackground();
  CourseLine(r);
  const int32_t carclass = CarClass(r[RR_CAR]);
  // Records exist for classes 0 and 1 only, so an unknown car row (class -1) leaves just the
  // background and the course line.
  if (carclass != 0 && carclass != 1) return;
  pagepen_t pen;
  pen.Move(18, 65);
  pen.Label(carclass == 0 ? "Formula 1: " : "Stock car: ");
  if (racerecords) {
    pen.Value("course records ");
    pen.Value("(");
    pen.Plain(IntToText(r[RR_LAPS]) + " Laps");
    pen.Value(")");
  } else {
    pen.Value("lap records");
  }
  // Table 0 holds lap records and table n - 1 the records of n-lap races, so a 3-lap race reads
  // table 2. A 1-lap race would land on table 0, the lap records, which is why fewer than 2 laps,
  // like more than 10, gives offset -1 and a null table below.
  const int32_t table = racerecords ? r[RR_LAPS] - 1 : 0;
  const int32_t offset =
      racerecords && (r[RR_LAPS] < 2 || r[RR_LAPS] > 10) ? -1
                                                          : QB_RecordBlockOffset(table, r[RR_EPISODE], r[RR_MAP], carclass);
  QB_DrawRecordTable(offset >= 0 ? recordstore + offset : nullptr);
}

void DrawChampionshipPage(const int32_t* r) {
  RecordsBackground();
  const player_t& player = players[consoleplayer & (MAXPLAYERS - 1)];
  pagepen_t pen;
  pen.Move(18, 55);
  pen.Label("Championship: ");
  pen.Value(IntToText(r[RR_EPISODE]));
  pen.Move(18, 65);
  pen.Label("Player: ");
  pen.Value(player.drivername);
  Text(18, 80, "Course", FONT_UPPERCASE, SFNTA);
  Text(183, 80, "Rank", FONT_UPPERCASE, SFNTA);
  Text(254, 80, "Time", FONT_UPPERCASE, SFNTA);
  // A championship page lists maps 1 to 8, although the stored table has nine slots per episode.
  for (int32_t map = 1; map <= 8; ++map) {
    const int32_t y = 95 + 10 * (map - 1);
    Text(16, y, IntToText(map), FONT_ALIGNRIGHT | FONT_UPPERCASE, SFNTA);
    // An episode outside the table (a start past the menus' range) shows
    // the numbers only.
    int32_t course[RACERESULTSIZE];
    QB_GetChampionshipResult(player, r[RR_EPISODE], map, course);
    // A total of zero marks a course without a stored result; its row keeps only the number drawn
    // above.
    if (course[RR_TOTAL] <= 0) continue;
    Text(18, y, CourseTitle(r[RR_EPISODE], map).substr(0, 20), FONT_UPPERCASE, SFNTB);
    Text(215, y, QB_FormatPosition(course[RR_POSITION]), FONT_ALIGNRIGHT, SFNTB);
    Text(254, y, QB_FormatRaceTime(course[RR_TOTAL]), FONT_UPPERCASE, SFNTB);
  }
}

}  // namespace

void QB_GetChampionshipResult(const player_t& player, int32_t episode, int32_t map, int32_t result[RACERESULTSIZE]) {
  // Clearing first means a rejected episode or map still hands back a full, zeroed result.
  std::fill(result, result + RACERESULTSIZE, 0);
  if (episode < 1 || episode > 4 || map < 1 || map > 9) return;
  // Each result takes 16 * 4 = 64 bytes and each episode nine results. Episode 2, map 3 is slot 9
  // + 2 = 11, at byte 704. QB_StoreRaceResult uses the same formula, so both must change together.
  const uint8_t* at = player.championship + ((episode - 1) * 9 + (map - 1)) * RACERESULTSIZE * 4;
  for (int32_t i = 0; i < RACERESULTSIZE; ++i) result[i] = bytes::Get32(at + 4 * i);
}

void QB_IntermissionStart() {
  intertotaltics = 0;
  interpagetics = 0;
  interpage = 0;
  QB_StoreRaceResult();
}

void QB_StoreRaceResult() {
  if (racemode == RM_PRACTICE) return;
  // Every player in the game keeps its own result: the championship record
  // is game state, the same on every node of a network game, not only the
  // one of the player this node shows.
  for (int32_t p = 0; p < MAXPLAYERS; ++p) {
    // The console player is stored even when not marked as in the game.
    if (!playeringame[p] && p != (consoleplayer & (MAXPLAYERS - 1))) continue;
    player_t& other = players[p];
    const int32_t* r = other.raceresults;
    // This check keeps the write inside the 4 * 9 slots. Racing a course again overwrites its
    // earlier result.
    if (r[RR_EPISODE] < 1 || r[RR_EPISODE] > 4 || r[RR_MAP] < 1 || r[RR_MAP] > 9) continue;
    uint8_t* at = other.championship + ((r[RR_EPISODE] - 1) * 9 + (r[RR_MAP] - 1)) * RACERESULTSIZE * 4;
    for (int32_t i = 0; i < RACERESULTSIZE; ++i) bytes::Put32(at + 4 * i, r[i]);
  }
  player_t& player = players[consoleplayer & (MAXPLAYERS - 1)];
  const int32_t* r = player.raceresults;
  // Network games and demos have updated the championship tables above, but they must not reach
  // the record store.
  if (netgame || demoplayback || raceinfo.racemode == RM_PRACTICE) return;
  QB_UpdateRecords(&player, r[RR_EPISODE], r[RR_MAP], currentskill);
}

void QB_IntermissionTicker() {
  ++intertotaltics;
  ++interpagetics;
  // The counter was raised just before, so it equals 1 on the first tic only and the music is
  // started once per result state.
  if (intertotaltics == 1) P_Sound.S_ChangeMusic(38, true);
  QB_IntermissionAdvance();
}

void QB_IntermissionAdvance() {
  // A turn sets the page tics back to zero, so a button held down turns one page every 17 tics
  // instead of racing through them. The wait is tested once, before the loop, so every player
  // pressing in that tic counts.
  if (interpagetics < 17) return;
  const int32_t* r = Result();
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i] || (players[i].ticcmd.buttons & 3) == 0) continue;
    ++interpage;
    interpagetics = 0;
    // Outside a championship there are three pages, 0 to 2, so reaching 3 leaves the state; a
    // championship shows its table as page 3 and leaves at 4.
    if (interpage == 3 && racemode != RM_CHAMPIONSHIP) {
      StartTitlePages();
    } else if (interpage == 4) {
      // The next course is loaded only if its map lump exists: after E2M3 this looks for E2M4.
      // From map 8 on the championship is over and the title pages follow.
      if (racemode == RM_CHAMPIONSHIP && gamemap < 8 && LumpExists(MapName(r[RR_EPISODE], r[RR_MAP] + 1)))
        G_RequestWorldDone();
      else
        StartTitlePages();
    }
  }
}

void QB_IntermissionDrawer() {
  const int32_t* r = Result();
  // The clamp keeps the last page on view outside a championship if interpage is already 3 when a
  // frame is drawn. In a championship a value past 3 falls to the default case and nothing is
  // copied.
  const int32_t page = racemode == RM_CHAMPIONSHIP ? interpage : std::clamp(interpage, 0, 2);
  switch (page) {
    case 0:
      DrawResultPage(r);
      break;
    case 1:
      DrawRecordsPage(r, false);
      break;
    case 2:
      DrawRecordsPage(r, true);
      break;
    case 3:
      DrawChampionshipPage(r);
      break;
    default:
      return;
  }
  V_CopyScreenRect(0, 0, PAGESCREEN, 320, 200, 0, 0, 0, true);
}

}  // namespace quarn
