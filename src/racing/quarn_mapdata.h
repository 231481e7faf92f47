#pragma once
// Three start-up tables that let the engine find racing data by names the
// classic engine does not know: the course table (course data of the slots
// E1M1..E4M9 from MAPDATA lumps or "_MAPDATA.txt" files), the alias table
// (further names for lumps, longer ones too, from QUARNINF lumps; the lump
// directory asks it for every name it does not know) and the flat-size
// table (world sizes of flats larger than 64 x 64, from FLATSIZE lumps).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/d_morvel.h"

namespace quarn {

// The course record of one slot.
struct mapdata_t {
  int32_t episode = 0;   // 1..4
  int32_t map = 0;       // 1..9
  std::string mapname;   // "E%dM%d" of the slot, at most 8 characters
  std::string title;     // "name", at most 64 characters
  int32_t best = 0;
  int32_t level = 0;
  int32_t length = 0;
  std::string sprite;    // picture names, at most 8 characters each
  std::string sky;
  std::string mountain;
  std::string ground;
};

// One course of the table; a new one is blank.
class TMapData {
 public:
  TMapData() = default;
  mapdata_t data;
};

// The course table: slot names in slot order, each with its TMapData
// (owned through the table); nullptr outside QB_InitMapData..QB_ShutMapData.
extern TDStringList* mapdatalist;

// Applies the key=value lines of a MAPDATA text to a record: keys without
// case, the first line carrying a key wins, unknown keys and other lines are
// ignored.
void QB_ApplyMapDataText(std::string_view text, mapdata_t& record);

void QB_InitMapData();
void QB_ShutMapData();
// The course record of a name (upper-cased for the look-up). For a name not
// in the table only the title and the four picture names are emptied and
// the map name set to the name (cut to 8); the numbers keep what the record
// held.
void QB_GetMapData(const std::string& mapname, mapdata_t& record);

void QB_InitQuarnAlias();
void QB_ShutDownQuarnAlias();
// The lump recorded for an alias (any case), or -1.
int32_t QB_GetAliasLumpNum(const char* name);
// Adds the lines of one QUARNINF text, from its last line to its first.
void QB_AddAliasText(std::string_view text);

void QB_InitFlatSize();
void QB_ShutDownFlatSize();
// The world size of a flat from the table, 64 for flats not listed.
int32_t QB_GetFlatSize(const std::string& flatname);
// Adds the lines of one FLATSIZE text, first to last; later lines win.
void QB_AddFlatSizeText(std::string_view text);

}  // namespace quarn
