// The savegame's record codecs, byte by byte: the car fields of the stored
// map object and the racing fields of the stored player sit at their
// offsets of the record layouts, and decoding gives back what encoding
// took.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"

namespace quarn {
namespace {

// Copies the bytes in the host's byte order; memcpy works at offsets that are not aligned for
// int32_t. The caller keeps at + 4 within b.
int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

double GetDouble(const std::vector<uint8_t>& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// A car with a distinct value in every car field.
mobj_t TestCar() {
  // The braces zero the whole object, so the fields not set below encode as known values.
  mobj_t car{};
  car.carid = 3;
  car.velocity = -5000;
  car.carreserved[0] = 0x40000000;
  car.carreserved[1] = 300;
  car.pathnode = 12;
  car.prevnode = 11;
  car.lap = 1;
  car.position = 4;
  car.carinfo = 25;
  car.particletic = 700;
  // Multiples of a quarter are exact in binary, so the doubles can be compared with EXPECT_EQ. For
  // i = 2 the values are 0.75, -1.5 and 4.5.
  for (int32_t i = 0; i < 4; ++i) {
    car.wheelprev[i] = 0.25 * (i + 1);
    car.wheelnext[i] = -0.5 * (i + 1);
    car.wheelturn[i] = 1.5 * (i + 1);
  }
  car.steerprev = 0x0E38E38;
  car.steernext = -0x0E38E38;
  car.steer = -0xE38E380;
  car.enginesoundtics = 9;
  // The values are 8192, 16384, 24576 and 32768; the last one does not fit a signed 16-bit field.
  for (int32_t i = 0; i < 4; ++i) car.lastcontrol[i] = 8192 * (i + 1);
  car.skidsoundtics = 6;
  for (int32_t i = 0; i < 6; ++i) car.skidorigin[i] = 70 + i;
  car.lastcrashtic = 1234;
  car.rpm = 13000;
  car.gear = -1;
  car.nextgear = 2;
  car.shiftdelay = 5;
  car.shiftlock = 7;
  car.drift = 0x1000000;
  car.driftprev = 98;
  car.driftnext = 99;
  return car;
}

// The offsets are literal numbers because a round trip alone would still pass if the encoder and
// the decoder moved a field together.
TEST(SaveRecords, TheCarFieldsOfTheStoredMapObjectSitAtTheirOffsets) {
  const mobj_t car = TestCar();
  // The filler differs from the zeros that the second buffer starts with, so a byte the encoder
  // leaves unwritten fails the comparison at the end.
  std::vector<uint8_t> rec(SAVEMOBJSIZE, 0xEE);
  P_EncodeMobj(car, rec.data());

  struct Case { size_t at; int32_t want; const char* field; };
  // The jump from 332 to 432 leaves room for the wheel doubles, 3 * 4 * 8 = 96 bytes from 336. Of
  // lastcontrol and skidorigin only the first and last elements are listed, for example 468 + 5 *
  // 4 = 488.
  const Case words[] = {
      {296, 3, "carid"},          {300, -5000, "velocity"},       {304, 0x40000000, "reserved 0"},
      {308, 300, "reserved 1"},   {312, 12, "pathnode"},          {316, 11, "prevnode"},
      {320, 1, "lap"},            {324, 4, "position"},           {328, 25, "carinfo"},
      {332, 700, "particletic"},  {432, 0x0E38E38, "steerprev"},  {436, -0x0E38E38, "steernext"},
      {440, -0xE38E380, "steer"}, {444, 9, "enginesoundtics"},    {448, 8192, "lastcontrol turn"},
      {460, 4 * 8192, "lastcontrol brake"}, {464, 6, "skidsoundtics"}, {468, 70, "skidorigin first"},
      {488, 75, "skidorigin z"},  {492, 1234, "lastcrashtic"},    {496, 13000, "rpm"},
      {500, -1, "gear"},          {504, 2, "nextgear"},           {508, 5, "shiftdelay"},
      {512, 7, "shiftlock"},      {516, 0x1000000, "drift"},      {520, 98, "driftprev"},
      {524, 99, "driftnext"},
  };
  for (const Case& c : words) EXPECT_EQ(Get32(rec, c.at), c.want) << c.field << " at " << c.at;
  // Each array takes 32 bytes; wheelturn[3] sits at 424 and ends at 432, where steerprev begins.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GetDouble(rec, 336 + 8 * i), 0.25 * static_cast<double>(i + 1)) << "wheelprev " << i;
    EXPECT_EQ(GetDouble(rec, 368 + 8 * i), -0.5 * static_cast<double>(i + 1)) << "wheelnext " << i;
    EXPECT_EQ(GetDouble(rec, 400 + 8 * i), 1.5 * static_cast<double>(i + 1)) << "wheelturn " << i;
  }

  mobj_t back{};
  savedmobjlinks_t links;
  P_DecodeMobj(rec.data(), back, links);
  EXPECT_EQ(back.carid, 3);
  EXPECT_EQ(back.wheelturn[2], 4.5);
  EXPECT_EQ(back.skidorigin[5], 75);
  EXPECT_EQ(back.driftnext, 99);
  // Comparing the whole records also covers the fields that have no check of their own.
  std::vector<uint8_t> again(SAVEMOBJSIZE);
  P_EncodeMobj(back, again.data());
  EXPECT_EQ(rec, again);
}

TEST(SaveRecords, ThePlayersRacingFieldsSitAtTheirOffsets) {
  mobj_t engine{}, voice{};
  engine.key = 4711;
  voice.key = 815;
  player_t player;
  // Longer than a length byte can count, so the encoder has to cut it.
  player.message = std::string(300, 'm');
  player.drivername = "Driver of twenty chars";
  player.ticcmd.forwardmove = -3;
  player.ticcmd.angleturn = 0x1234;
  player.ticcmd.buttons2 = 2;
  player.ticcmd.lookupdown16 = 0xABCD;
  player.championship[0] = 7;
  player.championship[PLAYERCHAMPIONSHIPSIZE - 1] = 8;
  player.raceresults[0] = 2;
  player.raceresults[15] = 1234;
  player.racetables[0][0] = 1;
  player.racetables[1][9] = 1;
  player.enginesound = &engine;
  player.messagesound = &voice;
  std::vector<uint8_t> rec(SAVEPLAYERSIZE, 0x5A);
  P_EncodePlayer(player, rec.data());

  // The message: a length byte, cut at 255 characters.
  EXPECT_EQ(rec[200], 255);
  // The last stored character: the text starts at 201, and 200 + 255 = 455.
  EXPECT_EQ(rec[455], 'm');
  // The sound objects are stored as their keys.
  EXPECT_EQ(Get32(rec, 580), 4711);
  EXPECT_EQ(Get32(rec, 584), 815);
  // The tic command, 15 bytes without padding.
  EXPECT_EQ(static_cast<int8_t>(rec[588]), -3);
  // The low byte comes first. The shift binds tighter than the or, so no parentheses are needed.
  EXPECT_EQ(rec[590] | rec[591] << 8, 0x1234);
  EXPECT_EQ(rec[596], 2);
  // An odd offset, which holds only while the command is packed: its 15 bytes run from 588 to 602
  // and the name follows at 603.
  EXPECT_EQ(rec[601] | rec[602] << 8, 0xABCD);
  // The driver name: a length byte, cut at 16 characters.
  EXPECT_EQ(rec[603], 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[604]), 16), "Driver of twenty");
  EXPECT_EQ(rec[620], 7);
  // One byte per entry from 620, so the last entry lies directly before raceresults at 2924.
  EXPECT_EQ(rec[2923], 8);
  EXPECT_EQ(Get32(rec, 2924), 2);
  // Four bytes per result: 2924 + 15 * 4 = 2984.
  EXPECT_EQ(Get32(rec, 2984), 1234);
  EXPECT_EQ(rec[2988], 1);
  EXPECT_EQ(rec[2998], 0);
  // Rows of ten bytes start at 2988, so [1][9] is at 2988 + 10 + 9 = 3007, and the zero checked at
  // 2998 is [1][0].
  EXPECT_EQ(rec[3007], 1);

  player_t back;
  savedplayerlinks_t links;
  P_DecodePlayer(rec.data(), back, links);
  EXPECT_EQ(back.message, std::string(255, 'm'));
  EXPECT_EQ(back.drivername, "Driver of twenty");
  EXPECT_EQ(back.ticcmd.forwardmove, -3);
  EXPECT_EQ(back.ticcmd.angleturn, 0x1234);
  EXPECT_EQ(back.ticcmd.buttons2, 2);
  EXPECT_EQ(back.championship[PLAYERCHAMPIONSHIPSIZE - 1], 8);
  EXPECT_EQ(back.raceresults[15], 1234);
  EXPECT_EQ(back.racetables[1][9], 1);
  // The decoder hands back the keys in links and leaves the pointers null.
  EXPECT_EQ(links.enginesound, 4711u);
  EXPECT_EQ(links.messagesound, 815u);
  EXPECT_EQ(back.enginesound, nullptr) << "linked again once the map objects are loaded";
  // With the sound objects linked again, the record saves alike.
  back.enginesound = &engine;
  // The encoder takes the keys from these pointers, so both must be set for bytes 580 to 587 to
  // match.
  back.messagesound = &voice;
  std::vector<uint8_t> again(SAVEPLAYERSIZE);
  P_EncodePlayer(back, again.data());
  // The cut message and name encode to the same bytes again, since they already fit their limits.
  EXPECT_EQ(rec, again);
}

}  // namespace
}  // namespace quarn
