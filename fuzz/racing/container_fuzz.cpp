// A legacy data container as start-up mounts it: the lump directory sees the
// ".VOZ" file, the converter builds the whole WAD in memory (palettes,
// walls, flats, map flats, tracks, pictures, fonts, sprites, music, sounds,
// models) and the WAD is mounted; the alias and flat-size tables are then
// read from it. Built with QUARN_FUZZ_NO_MAPFLATS (fuzz_container_nomapflats)
// the map flats (16 MB each) are left out, so that the rest is covered at
// speed.
#include <cstddef>
#include <cstdint>

#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "fuzz_support.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_xlat_wad.h"
#include "base/d_services.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  fuzz::WriteInput("QUARNB.VOZ", data, size);
  Z_Init();
  D_Race.QB_ConvertVOZToWAD = QB_ConvertVOZToImage;
  D_Race.QB_GetAliasLumpNum = QB_GetAliasLumpNum;
#ifdef QUARN_FUZZ_NO_MAPFLATS
  D_Race.QB_ConvertVOZToWAD = [](const std::string& filename) {
    TQuarnToWADConverter converter;
    converter.RenderMapFlats = false;
    converter.Convert(filename);
    return converter.TakeImage();
  };
#endif
  TDStringList list;
  fuzz::Guarded([&] {
    PAK_InitFileSystem();
    list.Add("QUARNB.VOZ");
    W_InitMultipleFiles(list);
    QB_InitQuarnAlias();
    QB_InitFlatSize();
    QB_InitMapData();
  });
  QB_ShutMapData();
  QB_ShutDownQuarnAlias();
  QB_ShutDownFlatSize();
  W_FreeFileStreams(list);
  W_ShutDown();
  PAK_ShutDown();
  Z_ShutDown();
  D_Race.QB_ConvertVOZToWAD = d_raceservices_t{}.QB_ConvertVOZToWAD;
  D_Race.QB_GetAliasLumpNum = d_raceservices_t{}.QB_GetAliasLumpNum;
  return 0;
}
