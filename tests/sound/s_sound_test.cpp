#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/m_rnd.h"
#include "base/tables.h"
#include "definitions/info.h"
#include "play/p_tick.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"
#include "sound/s_sound.h"
#include "sound_fixture.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

constexpr fixed_t UNIT = FRACUNIT;

// The front end over the device on the memory sink; the console player's
// map object, at (0, 0) facing east, is the listener.
class SoundFrontEndTest : public test::TSoundTest {
 protected:
  void SetUp() override {
    test::TSoundTest::SetUp();
    M_InitTables();
    gamemap = 1;
    consoleplayer = 0;
    players[0].mo = &listener_;
    players[0].enginesound = nullptr;
    players[0].messagesound = nullptr;
  }
  void TearDown() override {
    S_ShutDown();
    players[0].mo = nullptr;
    players[0].enginesound = nullptr;
    players[0].messagesound = nullptr;
    snd_channels = 32;
    test::TSoundTest::TearDown();
  }
  // Sound lumps DSA0..DSA<n-1> of a second each, the device and the front end.
  void StartSounds(int32_t n, int32_t volume = 15) {
    std::vector<std::pair<std::string, std::string>> lumps;
    for (int32_t i = 0; i < n; ++i) lumps.push_back({"DSA" + IntToText(i), test::RawLump(11025, std::string(11025, '\xF0'))});
    // The first course's music, in no format a player knows.
    lumps.push_back({"D_E1M1", "tune"});
    Start(lumps);
    S_Init(volume, 8);
    TakePrinted();
    for (int32_t i = 0; i < n; ++i) sounds_.push_back(S_GetSoundNumForName("A" + IntToText(i)));
  }
  mobj_t* Thing(int32_t x, int32_t y) {
    things_.push_back(std::make_unique<mobj_t>());
    things_.back()->x = x * UNIT;
    things_.back()->y = y * UNIT;
    return things_.back().get();
  }
  static int32_t Busy() {
    int32_t n = 0;
    for (const soundchannel_t& c : channels) n += c.sfxinfo != nullptr;
    return n;
  }
  // The left and right level of the next frame of the device.
  static std::pair<int32_t, int32_t> Levels() {
    const std::vector<int16_t> out = Render(1);
    return {out[0], out[1]};
  }
  mobj_t listener_{};
  std::vector<std::unique_ptr<mobj_t>> things_;
  std::vector<int32_t> sounds_;
  TSavedValue<int32_t> savedmap_{gamemap};
};

TEST_F(SoundFrontEndTest, DistanceAndDirectionGiveVolumeAndSeparation) {
  StartSounds(1);
  mobj_t* message = Thing(3, 4);
  struct Case {
    int32_t map, sfxvolume, x, y;
    angle_t lookoffset;
    bool audible;
    int32_t volume, separation;
    bool messagefollower;
  };
  const Case cases[] = {
      {1, 15, 100, 0, 0, true, 14, 128, false},
      {1, 15, 5, 0, 0, true, 15, 128, false},
      {1, 15, 664, 0, 0, true, 6, 128, false},
      {1, 15, 300, 400, 0, true, 8, 52, false},      // 700 - 300 / 2 = 550 units
      {1, 15, 1200, 0, 0, true, 1, 128, false},
      {1, 15, 1201, 0, 0, false, -1, -1, false},
      {8, 15, 128, 0, 0, true, 14, 128, false},
      {8, 15, 5000, 0, 0, true, 14, 128, false},
      {8, 10, 5000, 0, 0, true, 9, 128, false},
      {8, 15, 100, 0, 0, true, 14, 128, false},
      {1, 15, 0, 200, 0, true, 12, 33, false},       // 90 degrees to the left
      {1, 15, 0, -200, 0, true, 12, 223, false},     // to the right
      {1, 15, 0, 200, ANG90, true, 12, 128, false},  // looking that way
      {1, 15, 0, 0, 0, true, 15, 128, false},        // at the listener's x and y
      {1, 10, 3, 4, 0, true, 11, 52, true},          // the message follower within 8 units
      {1, 10, 3, 4, 0, true, 10, 52, false},
      {1, 1, 20, 0, 0, true, 1, 128, false},         // v - 1 = 0 becomes 1
      {1, 0, 0, 0, 0, false, 0, 128, false},
  };
  for (const Case& c : cases) {
    gamemap = c.map;
    snd_SfxVolume = c.sfxvolume;
    listener_.lookoffset = c.lookoffset;
    players[0].messagesound = c.messagefollower ? message : nullptr;
    const mobj_t* origin = c.messagefollower ? message : Thing(c.x, c.y);
    int32_t volume = -1;
    int32_t separation = -1;
    EXPECT_EQ(S_ComputeSoundParams(&listener_, origin, volume, separation), c.audible) << c.x << "," << c.y;
    if (c.audible || c.volume >= 0) {
      EXPECT_EQ(volume, c.volume) << c.map << " " << c.x << "," << c.y;
      EXPECT_EQ(separation, c.separation) << c.map << " " << c.x << "," << c.y;
    }
  }
  // Without a listener nothing changes.
  int32_t volume = 7;
  int32_t separation = 99;
  EXPECT_TRUE(S_ComputeSoundParams(nullptr, Thing(5000, 0), volume, separation));
  EXPECT_EQ(volume, 7);
  EXPECT_EQ(separation, 99);
  // A sector's sound origin is read at its x and y.
  mappoint_t point = {0, 200 * UNIT};
  gamemap = 1;
  snd_SfxVolume = 15;
  listener_.lookoffset = 0;
  EXPECT_TRUE(S_ComputeSoundParams(&listener_, &point, volume, separation));
  EXPECT_EQ(volume, 12);
  EXPECT_EQ(separation, 33);
}

TEST_F(SoundFrontEndTest, PlacedSoundsStartAtTheirDistanceAndOutOfReachNothingStarts) {
  StartSounds(3);
  S_PlaySound(Thing(1201, 0), sounds_[0], false);
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 0);
  // 90 degrees left at 200 units: volume 12, separation 33.
  S_PlaySound(Thing(0, 200), sounds_[1], false);
  ASSERT_EQ(Busy(), 1);
  auto [l, r] = Levels();
  const double gain = std::pow(10.0, I_SoundVolume(12) / 2000.0);
  EXPECT_NEAR(r, 0x70 * 256 * gain * std::pow(10.0, I_SoundPan(33) / 2000.0), 3);
  EXPECT_NEAR(l, 0x70 * 256 * gain, 3);
  // Full volume, and the listener's own sounds, are centred at the volume asked.
  Render(48100);
  S_StartSoundAtVolume(Thing(0, 200), sounds_[2], 15, true);
  std::tie(l, r) = Levels();
  EXPECT_EQ(l, 0x70 * 256);
  EXPECT_EQ(r, 0x70 * 256);
  EXPECT_EQ(TakePrinted(), "");
}

TEST_F(SoundFrontEndTest, TheThirtyThirdSoundTakesALessImportantChannel) {
  StartSounds(34);
  std::vector<mobj_t*> origins;
  for (int32_t i = 0; i < 33; ++i) origins.push_back(Thing(50 + i, 0));
  for (int32_t i = 0; i < 32; ++i) S_sfx[static_cast<size_t>(sounds_[static_cast<size_t>(i)])].priority = 64;
  S_sfx[static_cast<size_t>(sounds_[7])].priority = 100;
  S_sfx[static_cast<size_t>(sounds_[12])].priority = 100;
  for (int32_t i = 0; i < 32; ++i) S_PlaySound(origins[static_cast<size_t>(i)], sounds_[static_cast<size_t>(i)], false);
  ASSERT_EQ(Busy(), 32);
  const int32_t handle7 = channels[7].handle;
  // A larger priority value gives way first.
  S_PlaySound(origins[32], sounds_[32], false);
  EXPECT_EQ(channels[7].sfxinfo, &S_sfx[static_cast<size_t>(sounds_[32])]);
  EXPECT_EQ(channels[7].origin, soundorigin_t(origins[32]));
  EXPECT_FALSE(I_SoundIsPlaying(handle7));
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[7])].usecount, 0);
  S_PlaySound(Thing(90, 0), sounds_[33], false);
  EXPECT_EQ(channels[12].sfxinfo, &S_sfx[static_cast<size_t>(sounds_[33])]);
  // Then one of equal priority: the first.
  S_sfx[static_cast<size_t>(sounds_[32])].priority = 64;
  S_sfx[static_cast<size_t>(sounds_[33])].priority = 64;
  mobj_t* later = Thing(91, 0);
  S_PlaySound(later, sounds_[0], false);
  EXPECT_EQ(channels[0].origin, soundorigin_t(later));
  // All more important: a placed sound finds no channel; one heard
  // everywhere, or the listener's follower's, takes the first placed one.
  for (soundchannel_t& c : channels) c.sfxinfo->priority = 10;
  S_PlaySound(Thing(92, 0), sounds_[12], false);
  EXPECT_EQ(channels[0].origin, soundorigin_t(later));
  for (const soundchannel_t& c : channels) EXPECT_NE(c.sfxinfo, &S_sfx[static_cast<size_t>(sounds_[12])]);
  mobj_t* engine = Thing(0, 0);
  players[0].enginesound = engine;
  channels[0].origin = soundorigin_t(engine);
  S_PlaySound(nullptr, sounds_[12], false);
  EXPECT_EQ(channels[0].origin, soundorigin_t(engine));
  EXPECT_TRUE(channels[1].origin.IsNone());
  EXPECT_EQ(channels[1].sfxinfo, &S_sfx[static_cast<size_t>(sounds_[12])]);
  EXPECT_EQ(Busy(), 32);
  EXPECT_EQ(TakePrinted(),
            FormatText("I_Warning: S_StartSoundAtVolume(): Can not find channel for sfx=%d\r\n", sounds_[12]));
}

TEST_F(SoundFrontEndTest, OneSoundPerOriginAndOneForAllSoundsWithout) {
  StartSounds(4);
  mobj_t* thing = Thing(100, 0);
  S_PlaySound(thing, sounds_[0], false);
  const int32_t first = channels[0].handle;
  S_PlaySound(thing, sounds_[1], false);
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(channels[0].sfxinfo, &S_sfx[static_cast<size_t>(sounds_[1])]);
  EXPECT_FALSE(I_SoundIsPlaying(first));
  S_PlaySound(nullptr, sounds_[2], false);
  S_PlaySound(nullptr, sounds_[3], false);
  EXPECT_EQ(Busy(), 2);
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 2);
  // The listener's own sounds are another origin.
  S_PlaySound(&listener_, sounds_[0], false);
  EXPECT_EQ(Busy(), 3);
  S_StopOriginSounds(thing);
  EXPECT_EQ(Busy(), 2);
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[1])].usecount, 0);
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[0])].usecount, 1);
}

TEST_F(SoundFrontEndTest, BadNumbersMissingLumpsAndLinkedRows) {
  StartSounds(1);
  S_PlaySound(nullptr, numsfx, false);
  S_PlaySound(nullptr, 0, false);
  EXPECT_EQ(TakePrinted(), FormatText("I_Warning: S_StartSoundAtVolume(): Bad sfx #: %d\r\n", numsfx) +
                               "I_Warning: S_StartSoundAtVolume(): Bad sfx #: 0\r\n");
  EXPECT_EQ(Busy(), 0);
  // A sound without a lump starts nothing and leaves its channel free.
  S_PlaySound(nullptr, sounds_[0], false);
  const int32_t nolump = S_GetSoundNumForName("nolump");
  S_PlaySound(nullptr, nolump, false);
  EXPECT_EQ(TakePrinted(), FormatText("I_Warning: S_StartSoundAtVolume(): Sfx #: %d not found.\r\n", nolump));
  EXPECT_EQ(Busy(), 0);
  // A new row starts at 0 uses; no free lowers it below.
  EXPECT_EQ(S_sfx[static_cast<size_t>(nolump)].usecount, 0);
  S_UpdateChannels(&listener_);
  EXPECT_EQ(S_sfx[static_cast<size_t>(nolump)].usecount, 0);
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[0])].usecount, 0);
  // Row 86 plays its link's lump with its own volume step: 10 - 5.
  S_sfx[86].link = &S_sfx[static_cast<size_t>(sounds_[0])];
  S_sfx[86].volume = -5;
  S_StartSoundAtVolume(nullptr, 86, 10, false);
  ASSERT_EQ(Busy(), 1);
  EXPECT_EQ(S_sfx[86].lumpnum, W_CheckNumForName("DSA0"));
  auto [l, r] = Levels();
  EXPECT_NEAR(l, 0x70 * 256 * std::pow(10.0, I_SoundVolume(5) / 2000.0), 2);
  EXPECT_EQ(l, r);
  // 5 - 5 is nothing: the sound playing goes on.
  const int32_t handle = channels[0].handle;
  S_StartSoundAtVolume(nullptr, 86, 5, false);
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(channels[0].handle, handle);
  EXPECT_TRUE(I_SoundIsPlaying(handle));
  EXPECT_EQ(TakePrinted(), "");
}

TEST_F(SoundFrontEndTest, UpdatesReaimForAMovingListenerAndFreeWhatIsOutOfReach) {
  StartSounds(2);
  mobj_t* thing = Thing(0, 200);
  S_PlaySound(thing, sounds_[0], false);
  auto [l, r] = Levels();
  EXPECT_GT(l, r);
  // Turned towards it: centred.
  listener_.angle = ANG90;
  S_UpdateChannels(&listener_);
  std::tie(l, r) = Levels();
  EXPECT_EQ(l, r);
  // Turned away the other way: it is on the right.
  listener_.angle = ANG180;
  S_UpdateChannels(&listener_);
  std::tie(l, r) = Levels();
  EXPECT_LT(l, r);
  // Walked away: freed and stopped.
  const int32_t handle = channels[0].handle;
  listener_.y = -2000 * UNIT;
  S_UpdateChannels(&listener_);
  EXPECT_EQ(Busy(), 0);
  EXPECT_FALSE(I_SoundIsPlaying(handle));
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[0])].usecount, 0);
  // A finished sound frees its channel.
  listener_.y = 0;
  S_PlaySound(nullptr, sounds_[1], false);
  EXPECT_EQ(Busy(), 1);
  Render(48000 + 100);
  S_UpdateChannels(&listener_);
  EXPECT_EQ(Busy(), 0);
}

TEST_F(SoundFrontEndTest, AFreedOriginKeepsItsLastPosition) {
  StartSounds(1);
  auto* thing = new mobj_t();
  thing->x = 0;
  thing->y = 200 * UNIT;
  thing->z = 16 * UNIT;
  S_PlaySound(thing, sounds_[0], false);
  const soundorigin_t copy = S_DetachSoundOrigin(thing);
  ASSERT_EQ(copy.kind, soundorigin_t::COPY);
  EXPECT_EQ(channels[0].origin, copy);
  EXPECT_EQ(channelorigins[0].y, 200 * UNIT);
  EXPECT_EQ(channelorigins[0].z, 16 * UNIT);
  // Freed: every later read goes to the copy (AddressSanitizer watches).
  delete thing;
  listener_.angle = ANG90;
  S_UpdateChannels(&listener_);
  EXPECT_EQ(Busy(), 1);
  auto [l, r] = Levels();
  EXPECT_EQ(l, r);
  // An object no channel plays from comes back as it is; none for none.
  mobj_t* other = Thing(1, 1);
  EXPECT_EQ(S_DetachSoundOrigin(other), soundorigin_t(other));
  EXPECT_TRUE(S_DetachSoundOrigin(nullptr).IsNone());
  S_StopOriginSounds(copy);
  EXPECT_EQ(Busy(), 0);
}

TEST_F(SoundFrontEndTest, StartUpClampsTheChannelsAndResetsTheRows) {
  StartSounds(1);
  struct Case {
    int32_t setting, want;
  };
  const Case cases[] = {{32, 32}, {4, 8}, {100, 64}, {8, 8}, {64, 64}};
  for (const Case& c : cases) {
    snd_channels = c.setting;
    S_sfx[1].lumpnum = 5;
    S_sfx[1].usecount = 3;
    S_Init(15, 8);
    EXPECT_EQ(numChannels, c.want);
    EXPECT_EQ(static_cast<int32_t>(channels.size()), c.want);
    EXPECT_EQ(S_sfx[1].lumpnum, -1);
    EXPECT_EQ(S_sfx[1].usecount, -1);
  }
  EXPECT_EQ(TakePrinted(), "S_Init: default sfx volume 15\r\nS_Init: default sfx volume 15\r\n"
                               "S_Init: default sfx volume 15\r\nS_Init: default sfx volume 15\r\n"
                               "S_Init: default sfx volume 15\r\n");
  S_SetSfxVolume(16);
  EXPECT_EQ(snd_SfxVolume, 15);
  S_SetSfxVolume(4);
  EXPECT_EQ(snd_SfxVolume, 4);
  EXPECT_EQ(TakePrinted(), "I_Warning: S_SetSfxVolume(): Attempt to set sfx volume at 16");
}

TEST_F(SoundFrontEndTest, TheListenersFollowersAreHeardCentred) {
  StartSounds(3);
  mobj_t* engine = Thing(0, 200);
  mobj_t* beside = Thing(0, 200);
  players[0].enginesound = engine;
  // A sound where the engine follower stands is centred from the start.
  S_PlaySound(beside, sounds_[0], false);
  auto [l, r] = Levels();
  EXPECT_EQ(l, r);
  // The follower's own sound is re-aimed to the centre on every pass.
  S_StopOriginSounds(beside);
  S_PlaySound(engine, sounds_[1], false);
  S_UpdateChannels(&listener_);
  std::tie(l, r) = Levels();
  EXPECT_EQ(l, r);
  EXPECT_GT(l, 0);
  // Another thing there, without the follower rule, is heard on the left.
  players[0].enginesound = nullptr;
  S_UpdateChannels(&listener_);
  std::tie(l, r) = Levels();
  EXPECT_GT(l, r);
}

TEST_F(SoundFrontEndTest, OnlyTheSawAndOtherSoundsDrawARandomPitch) {
  StartSounds(1);
  struct Case {
    int32_t sfx;
    int32_t draws;
  };
  const Case cases[] = {{10, 1}, {13, 1}, {32, 0}, {87, 0}, {sounds_[0], 1}};
  for (const Case& c : cases) {
    const int32_t before = rndindex;
    S_PlaySound(nullptr, c.sfx, false);
    EXPECT_EQ((rndindex - before + 256) & 255, c.draws) << c.sfx;
  }
}

TEST_F(SoundFrontEndTest, LevelStartPrecachesTheSoundsOfItsThingsAndFreesTheChannels) {
  StartSounds(3);
  mobjinfo_t info{};
  info.seesound = sounds_[0];
  info.deathsound = sounds_[2];
  info.customsound3 = sounds_[0];
  mobj_t* thing = Thing(10, 10);
  thing->info = &info;
  thing->thinker.function = P_RunMobj;
  mobj_t* passive = Thing(20, 20);
  passive->info = &info;
  passive->thinker.function = nullptr;
  thinkercap.next = &thing->thinker;
  thing->thinker.prev = &thinkercap;
  thing->thinker.next = &passive->thinker;
  passive->thinker.prev = &thing->thinker;
  passive->thinker.next = &thinkercap;
  thinkercap.prev = &passive->thinker;
  S_PrecacheSounds();
  thinkercap.next = thinkercap.prev = &thinkercap;
  // Two lumps of 11033 bytes.
  EXPECT_EQ(TakePrinted(), "S_PrecacheSounds()\r\n    21 KB memory usage for sound cache\r\n");
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[0])].lumpnum, W_CheckNumForName("DSA0"));
  EXPECT_EQ(S_sfx[static_cast<size_t>(sounds_[1])].lumpnum, -1);
  EXPECT_NE(lumpcache[W_CheckNumForName("DSA2")], nullptr);
  EXPECT_EQ(lumpcache[W_CheckNumForName("DSA1")], nullptr);
  S_PlaySound(nullptr, sounds_[0], false);
  S_PlaySound(thing, sounds_[1], false);
  TSavedValue<int32_t> savedepisode(gameepisode);
  gameepisode = 1;
  S_ChangeMusic(1, true);
  S_PauseMusic();
  EXPECT_TRUE(mus_paused);
  S_StartLevelSounds();
  EXPECT_FALSE(mus_paused);
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(Sys_AudioVoicesPlaying(), 0);
}

}  // namespace
}  // namespace quarn
