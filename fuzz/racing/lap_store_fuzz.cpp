// Quarn.lap as start-up reads it: the file is loaded (or refused), then every
// block of the store is sorted, tested for a lap record and its entries
// turned into the texts the record pages show.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_records.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  fuzz::WriteInput("Quarn.lap", data, size);
  QB_LoadScoreTable();
  size_t text = 0;
  for (int32_t table = 0; table <= 10; ++table) {
    if (table == 1) continue;
    for (int32_t episode = 1; episode <= 4; ++episode) {
      for (int32_t map = 1; map <= 9; ++map) {
        for (int32_t carclass = 0; carclass <= 1; ++carclass) {
          QB_SortRecordTable(table, episode, map, carclass);
          const int32_t at = QB_RecordBlockOffset(table == 0 ? 0 : table - 1, episode, map, carclass);
          for (int32_t i = 0; i < RECORDBLOCKENTRIES; ++i) {
            const recordentry_t e = QB_GetRecordEntry(recordstore + at + i * RECORDENTRYSIZE);
            text += e.name.size() + QB_FormatRaceTime(e.time).size();
            if (e.car >= 0 && e.car < NUMCARINFO) text += std::char_traits<char>::length(carinfo[e.car].carname);
          }
          text += QB_IsNewLapRecord(episode, map, carclass, 1000);
        }
      }
    }
  }
  return text == 0 ? 0 : 0;
}
