/*
 * Gathers the output of the LD_Make functions into one ordered entry list and passes it to
 * LD_WriteContainer, whose result and error text go back to the caller unchanged.
 */
#include "legacydata/ld_game.h"

namespace quarn {

std::vector<ldentry_t> LD_MakeGameEntries() {
  std::vector<ldentry_t> entries;
  const auto append = [&entries](std::vector<ldentry_t> more) {
    for (ldentry_t& e : more) entries.push_back(std::move(e));
  };
  uint8_t palette[768];
  LD_MakeGamePalette(palette);
  entries.push_back({"GRAFS.PAL", LD_EncodePalette(palette, true)});
  entries.push_back({"GRAFS.DAT", LD_MakeTileSet()});
  // The tracks are all built before their entries are stored, because the circuit list and the
  // pictures take the whole set and the music takes its count.
  std::vector<ldtrack_t> tracks;
  for (int32_t t = 0; t < LD_NumGameTracks(); ++t) tracks.push_back(LD_MakeTrack(t));
  entries.push_back({"CIRCUITS.LST", {}});
  const std::string circuits = LD_MakeCircuitList(tracks);
  entries.back().data.assign(circuits.begin(), circuits.end());
  for (size_t t = 0; t < tracks.size(); ++t) {
    // The track at index 3 is stored as MAP03.DAT, MAP03.SEC and MAP03.PTH.
    const std::string nn = "MAP0" + std::to_string(t);
    entries.push_back({nn + ".DAT", tracks[t].dat});
    entries.push_back({nn + ".SEC", tracks[t].sec});
    entries.push_back({nn + ".PTH", tracks[t].pth});
  }
  append(LD_MakeWallPictures());
  append(LD_MakePictures(tracks));
  append(LD_MakeSprites());
  append(LD_MakeSounds());
  append(LD_MakeMusic(static_cast<int32_t>(tracks.size())));
  append(LD_MakeCarModels());
  return entries;
}

bool LD_MakeGameContainer(std::vector<uint8_t>& out, std::string& error) {
  return LD_WriteContainer(LD_MakeGameEntries(), out, error);
}

}  // namespace quarn
