/*
 * Keeps the race's settings and the current level's race data in globals, and moves them and the
 * path points to and from savegames. The setup is filled from the local options, with a network
 * game's start values laid over them, and QB_InitRace then copies from it, so the setup has to be
 * made first. The level's data is completed with the terrain under the first sector and the map's
 * text. Loading a path replaces the contents of points that exist already, so the level's path
 * must be built before its section is read.
 */
#include "racing/quarn_race.h"
#include "racing/quarn_sounds.h"

#include <algorithm>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "play/r_defs.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "racing/quarn_bytes.h"
#include "racing/quarn_carphysics.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_path.h"
#include "play/p_services.h"

namespace quarn {

std::string racedrivername;
racesetup_t racesetup;
raceinfo_t raceinfo;

void QB_SetRaceDriverName(const std::string& name) { racedrivername = LeftText(name, 16); }

void QB_InitRaceSetup(uint8_t racemode, int32_t transmission) {
  // Starting from a new record keeps values of an earlier race from surviving.
  racesetup = racesetup_t();
  // Limits the count to 2..10, so 1 becomes 2 and the laps stay below MAXRACELAPS.
  racesetup.laps = std::clamp(numlaps, 2, 10);
  racesetup.carclass = static_cast<uint8_t>(std::clamp(racecartype, 0, 2));
  racesetup.racemode = racemode;
  racesetup.transmission = transmission;
  racesetup.f1car = f1car;
  racesetup.ncar = ncar;
  racesetup.anycar = anycar;
  racesetup.pilotname = LeftText(pilotname, 16);
  // Every node of a network game races the arbiter's laps and car class,
  // whatever its own settings say: they decide the grid.
  if (netgame && netstartinfo.racevalues) {
    // Values from the network get the same limits as the local ones.
    racesetup.laps = std::clamp(netstartinfo.racelaps, 2, 10);
    racesetup.carclass = static_cast<uint8_t>(std::clamp(netstartinfo.racecarclass, 0, 2));
    // And the arbiter's car, so that every node spawns the same cars.
    if (netstartinfo.racecar >= 0) {
      // Picks the car field by the class set just above, so the order matters: class 1 with car 3
      // changes ncar and leaves the other two. A negative car keeps each node's own choice.
      int32_t& chosen = racesetup.carclass == 0 ? racesetup.f1car
                        : racesetup.carclass == 1 ? racesetup.ncar
                                                  : racesetup.anycar;
      chosen = netstartinfo.racecar;
    }
  }
}

// The text is read into a new record and all eight fields are copied, so a field the text does not
// set gets that record's initial value, not what info held before. The laps are not touched.
void QB_ApplyRaceText(const std::string& text, raceinfo_t& info) {
  mapdata_t record;
  QB_ApplyMapDataText(text, record);
  info.title = record.title;
  info.length = record.length;
  info.best = record.best;
  info.level = record.level;
  info.sprite = record.sprite;
  info.sky = record.sky;
  info.mountain = record.mountain;
  info.ground = record.ground;
}

void QB_InitRace(const std::string& mapname, int32_t mapdatalump) {
  QB_ForgetUnknownRaceSounds();
  raceinfo.carclass = racesetup.carclass;
  raceinfo.racemode = racesetup.racemode;
  raceinfo.transmission = racesetup.transmission;

  // Cleared first, because the old pointer refers to level memory and must not outlive its level
  // when no flat is found below.
  raceinfo.terrain = nullptr;
  raceinfo.terrainlump = -1;
  if (numsectors > 0 && sectors != nullptr) {
    // The floor of sector 0 alone decides the terrain lump for the whole map.
    const int32_t lump = P_Renderer.R_FlatTranslatedLump(sectors[0].floorpic);
    if (lump >= 0 && lump < W_NumLumps()) {
      // Set for a generated flat too, so a valid lump number together with a null terrain pointer
      // is a normal state.
      raceinfo.terrainlump = lump;
      // A map flat made when read is never held: the car physics works out
      // each terrain byte from its tile map.
      if (!W_LumpIsGenerated(lump)) raceinfo.terrain = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_LEVEL));
    }
  }
  QB_NoteHeldTerrain();

  // The text fields are emptied here because a map without race text skips QB_ApplyRaceText and
  // would otherwise show the previous map's values.
  raceinfo.racing = 0;
  raceinfo.title.clear();
  raceinfo.best = raceinfo.level = raceinfo.length = 0;
  raceinfo.sprite.clear();
  raceinfo.sky.clear();
  raceinfo.mountain.clear();
  raceinfo.ground.clear();
  raceinfo.laps = racesetup.laps;

  std::string text;
  // The lump's name is checked, as the number may be out of range or belong to some other lump.
  // Otherwise the text comes from a pak file, for E1M1 named E1M1_MAPDATA.txt.
  if (mapdatalump >= 0 && mapdatalump < W_NumLumps() && char8tostring(W_GetNameForNum(mapdatalump)) == "MAPDATA")
    text = W_TextLumpNum(mapdatalump);
  else
    text = PAK_ReadNewestText(mapname + "_MAPDATA.txt");
  if (!text.empty()) QB_ApplyRaceText(text, raceinfo);
}

bool QB_RaceRunning() { return raceinfo.racing != 0; }

int32_t QB_RaceCarClass() { return racesetup.carclass; }

int32_t QB_RaceChosenCar(int32_t carclass) {
  if (carclass == 0) return racesetup.f1car;
  if (carclass == 1) return racesetup.ncar;
  return racesetup.anycar;
}

// This is the name copied into the setup by QB_InitRaceSetup or a loaded game, not racedrivername.
std::string QB_RaceDriverName() { return racesetup.pilotname; }

void QB_EncodeRaceSetup(const racesetup_t& s, uint8_t* out) {
  // Bytes between the fields, such as 6 and 7, are zeroed so that equal setups give equal blocks.
  // The offsets must match QB_DecodeRaceSetup.
  std::fill(out, out + RACESETUPSIZE, uint8_t{0});
  bytes::Put32(out, s.laps);
  out[4] = s.carclass;
  out[5] = s.racemode;
  bytes::Put32(out + 8, s.transmission);
  bytes::Put32(out + 12, s.f1car);
  bytes::Put32(out + 16, s.ncar);
  bytes::Put32(out + 20, s.anycar);
  bytes::PutShort(out + 24, s.pilotname, 16);
}

void QB_DecodeRaceSetup(const uint8_t* in, racesetup_t& s) {
  s.laps = bytes::Get32(in);
  s.carclass = in[4];
  s.racemode = in[5];
  s.transmission = bytes::Get32(in + 8);
  s.f1car = bytes::Get32(in + 12);
  s.ncar = bytes::Get32(in + 16);
  s.anycar = bytes::Get32(in + 20);
  s.pilotname = bytes::GetShort(in + 24, 16);
}

void QB_EncodeRaceInfo(const raceinfo_t& r, uint8_t* out) {
  std::fill(out, out + RACEINFOSIZE, uint8_t{0});
  out[0] = r.carclass;
  out[1] = r.racing;
  out[2] = r.racemode;
  bytes::Put32(out + 4, r.transmission);
  bytes::Put32(out + 8, r.unused8);
  // 12: the terrain pointer is stored as 0.
  bytes::Put32(out + 16, r.terrainlump);
  bytes::PutShort(out + 20, r.title, 64);
  bytes::Put32(out + 88, r.length);
  bytes::Put32(out + 92, r.best);
  bytes::Put32(out + 96, r.level);
  // The four short names lie 9 bytes apart, at 100, 109, 118 and 127, one more than their 8
  // characters.
  bytes::PutShort(out + 100, r.sprite, 8);
  bytes::PutShort(out + 109, r.sky, 8);
  bytes::PutShort(out + 118, r.mountain, 8);
  bytes::PutShort(out + 127, r.ground, 8);
  bytes::Put32(out + 136, r.laps);
}

// The terrain pointer is left as the caller had it, since an address from another run would mean
// nothing; bytes 12 to 15 are skipped.
void QB_DecodeRaceInfo(const uint8_t* in, raceinfo_t& r) {
  r.carclass = in[0];
  r.racing = in[1];
  r.racemode = in[2];
  r.transmission = bytes::Get32(in + 4);
  r.unused8 = bytes::Get32(in + 8);
  r.terrainlump = bytes::Get32(in + 16);
  r.title = bytes::GetShort(in + 20, 64);
  r.length = bytes::Get32(in + 88);
  r.best = bytes::Get32(in + 92);
  r.level = bytes::Get32(in + 96);
  r.sprite = bytes::GetShort(in + 100, 8);
  r.sky = bytes::GetShort(in + 109, 8);
  r.mountain = bytes::GetShort(in + 118, 8);
  r.ground = bytes::GetShort(in + 127, 8);
  r.laps = bytes::Get32(in + 136);
}

// ---- Savegame sections ----

void QB_SaveRaceInfoSection(TSaveWriter& out) { QB_EncodeRaceInfo(raceinfo, out.Reserve(RACEINFOSIZE)); }

bool QB_LoadRaceInfoSection(TSaveReader& in) {
  const uint8_t* p = in.Take(RACEINFOSIZE);
  // Leaving before the decode keeps raceinfo unchanged when the section is cut short.
  if (p == nullptr) return false;
  QB_DecodeRaceInfo(p, raceinfo);
  return true;
}

void QB_SaveRaceSetupSection(TSaveWriter& out) { QB_EncodeRaceSetup(racesetup, out.Reserve(RACESETUPSIZE)); }

bool QB_LoadRaceSetupSection(TSaveReader& in) {
  const uint8_t* p = in.Take(RACESETUPSIZE);
  if (p == nullptr) return false;
  QB_DecodeRaceSetup(p, racesetup);
  return true;
}

void QB_SaveRacePathSection(TSaveWriter& out) {
  // A level without a path writes a count of 0, which loads only into a level that has none
  // either.
  const int32_t count = racepath != nullptr ? numracepath : 0;
  out.I32(count);
  for (int32_t i = 0; i < count; ++i) QB_EncodeRacePath(racepath[i], out.Reserve(RACEPATHSIZE));
}

bool QB_LoadRacePathSection(TSaveReader& in) {
  const int32_t count = in.I32();
  if (!in.Ok()) return false;
  const int32_t have = racepath != nullptr ? numracepath : 0;
  // Compared before the vector is sized, so a negative or huge count from a damaged save does not
  // reach the allocation.
  if (count != have)
    return in.Fail(FormatText("P_UnArchivePaths(): Path is has invalid size %d, instead of %d", count, have));
  // Every point is read and its thing found before the path changes.
  std::vector<racepath_t> points(static_cast<size_t>(count));
  for (racepath_t& point : points) {
    const uint8_t* p = in.Take(RACEPATHSIZE);
    if (p == nullptr) return false;
    uint32_t key = 0;
    QB_DecodeRacePath(p, point, key);
    // The lookup searches the thinker list, so the things must be restored before this section is
    // read. A key of 0 is refused like an unknown one.
    point.node = key != 0 ? P_FindMobjByKeyInThinkers(key) : nullptr;
    if (point.node == nullptr) return in.Fail(FormatText("a path point names the thing %d", static_cast<int32_t>(key)));
    // The links are array indices: with 50 points, 0 to 49 are accepted.
    if (point.prev < 0 || point.prev >= count || point.next < 0 || point.next >= count)
      return in.Fail("a path point links outside the path");
  }
  for (int32_t i = 0; i < count; ++i) racepath[i] = points[static_cast<size_t>(i)];
  // Has to follow the copy, as the search grid is made from the points' places. The ranking is not
  // part of this section and is worked out anew from the loaded points.
  QB_PathChanged();
  QB_CalcRacePositions();
  return true;
}

}  // namespace quarn
