// The record table as the menus and the result pages draw it.
#include <string>

#include "base/d_morvel.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_records.h"
#include "video/m_fonts.h"

namespace quarn {

namespace {

constexpr int32_t SFNTA = 0;
constexpr int32_t SFNTB = 1;
constexpr int32_t SFNTC = 2;

void Text(int32_t x, int32_t y, const std::string& text, int32_t flags, int32_t font) {
  int32_t ex = 0, ey = 0;
  M_DrawFontText(x, y, text, flags, font, SFNTC, ex, ey);
}

}  // namespace

void QB_DrawRecordTable(const uint8_t* block) {
  Text(18, 80, "NAME", FONT_UPPERCASE, SFNTA);
  Text(143, 80, "CAR", FONT_UPPERCASE, SFNTA);
  Text(254, 80, "TIME", FONT_UPPERCASE, SFNTA);
  for (int32_t i = 0; i < RECORDBLOCKENTRIES; ++i) {
    const int32_t y = 95 + 10 * i;
    Text(16, y, IntToText(i + 1), FONT_ALIGNRIGHT, SFNTA);
    if (block == nullptr) continue;
    const recordentry_t entry = QB_GetRecordEntry(block + i * RECORDENTRYSIZE);
    if (entry.time <= 0) continue;
    Text(18, y, entry.name, FONT_UPPERCASE, SFNTB);
    // A car row from a foreign file that names no car shows no car name.
    if (entry.car >= 0 && entry.car < NUMCARINFO) Text(143, y, carinfo[entry.car].carname, FONT_UPPERCASE, SFNTB);
    Text(254, y, QB_FormatRaceTime(entry.time), FONT_UPPERCASE, SFNTB);
  }
}

}  // namespace quarn
