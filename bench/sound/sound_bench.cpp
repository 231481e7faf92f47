// The sound layers' costs per call: the front end's once-per-pass update
// with every channel busy, loading a sound from its lump, and decoding a
// compressed sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "platform/sys_process.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "sound/audiolib.h"
#include "sound/i_sound.h"
#include "sound/s_sound.h"
#include "sound/sounds.h"

namespace {

using namespace quarn;

// Times three sound paths with Google Benchmark: updating the channels, caching a WAV lump and
// decoding Ogg bytes held in memory. The first two build a world object, whose constructor writes
// a small WAD to a temporary folder, mounts it and starts the sound layers, and whose destructor
// takes it all down again. That state is global (hook, zone, tables, current folder), so two such
// worlds must not be alive at once. The decoding case starts and stops the zone itself and gets
// its input from the external sox program.
void Quiet(const std::string&) {}

// Appends the low byte first whatever the host's byte order: 22050 (0x5622) becomes 0x22, 0x56.
void PutWord(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void PutLong(std::string& s, uint32_t v) {
  PutWord(s, v & 0xFFFF);
  PutWord(s, v >> 16);
}

// A WAV of seconds of 16-bit mono at the rate.
std::string Wav16(int32_t rate, int32_t seconds) {
  std::string samples;
  for (int32_t i = 0; i < rate * seconds; ++i)
    PutWord(samples, static_cast<uint16_t>(std::lrint(8000 * std::sin(i * 0.05))));
  std::string fmt;
  PutWord(fmt, 1);
  PutWord(fmt, 1);
  PutLong(fmt, static_cast<uint32_t>(rate));
  // Bytes per second: mono at two bytes a sample, so 22050 gives 44100.
  PutLong(fmt, static_cast<uint32_t>(rate * 2));
  PutWord(fmt, 2);
  PutWord(fmt, 16);
  std::string body = "WAVEfmt ";
  PutLong(body, 16);
  body += fmt + "data";
  PutLong(body, static_cast<uint32_t>(samples.size()));
  body += samples;
  std::string s = "RIFF";
  // The RIFF size leaves out the tag and the size field itself. One second at 22050 has 44100
  // sample bytes and 36 bytes of headers from "WAVE" on, so 44136.
  PutLong(s, static_cast<uint32_t>(body.size()));
  return s + body;
}

// A WAD in a fresh folder with 32 sounds and the WAV lump, mounted, with
// the device on the memory sink and the front end started.
struct TSoundWorld {
  std::string folder;
  TDStringList files;
  std::vector<int32_t> sounds;
  int32_t wav = 0;
  // Held by pointer so that the addresses given to S_PlaySound stay valid while the vector grows.
  std::vector<std::unique_ptr<mobj_t>> things;
  mobj_t listener{};

  TSoundWorld() {
    OutputHook = Quiet;
    folder = (std::filesystem::temp_directory_path() / ("quarnsound" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    // The WAD is saved and mounted by a bare relative name, so the current folder has to be the
    // private one first.
    std::filesystem::current_path(folder);
    M_InitTables();
    Z_Init();
    S_InitSoundTables();
    TWadWriter w;
    std::string raw = "\x03\x00\x11\x2b\x00\x00\x00\x00";
    raw += std::string(11025 * 5, '\xA0');
    w.AddString("DSPISTOL", raw);
    for (int32_t i = 0; i < 32; ++i) w.AddString("DSB" + IntToText(i), raw);
    w.AddString("DSWAVE", Wav16(22050, 1));
    w.SaveToFile("b.wad");
    files.Add("b.wad");
    W_InitMultipleFiles(files);
    I_InitSoundOnMemorySink();
    S_Init(15, 8);
    consoleplayer = 0;
    players[0].mo = &listener;
    // Names are looked up without the lump's DS prefix: "B0" stands for DSB0.
    for (int32_t i = 0; i < 32; ++i) sounds.push_back(S_GetSoundNumForName("B" + IntToText(i)));
    wav = S_GetSoundNumForName("WAVE");
  }
  // Members are destroyed after this body, so the things and the listener still exist while the
  // sound layers stop. The current folder is left before it is deleted.
  ~TSoundWorld() {
    players[0].mo = nullptr;
    S_ShutDown();
    I_ShutDownSound();
    S_ShutDownSoundTables();
    W_FreeFileStreams(files);
    W_ShutDown();
    Z_ShutDown();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
  }
};

void BM_UpdateChannels32Busy(benchmark::State& state) {
  TSoundWorld world;
  for (int32_t i = 0; i < 32; ++i) {
    world.things.push_back(std::make_unique<mobj_t>());
    mobj_t& t = *world.things.back();
    t.x = (100 + 20 * i) * FRACUNIT;
    // Things alternate between the two sides and move outwards: (100, 50), (120, -60), up to (720,
    // -360) for the last.
    t.y = (i % 2 == 0 ? 1 : -1) * (50 + 10 * i) * FRACUNIT;
    S_PlaySound(&t, world.sounds[static_cast<size_t>(i)], false);
  }
  int32_t busy = 0;
  for (const soundchannel_t& c : channels) busy += c.sfxinfo != nullptr;
  // Fewer busy channels would make the timing look better than it is, so the run is reported as an
  // error instead.
  if (busy != 32) state.SkipWithError("not all channels busy");
  angle_t a = 0;
  for (auto _ : state) {
    // Each pass turns the listener by 1/256 of a circle; the angle wraps round to its start after
    // 256 passes.
    world.listener.angle = a += 0x01000000;
    S_UpdateChannels(&world.listener);
  }
}
BENCHMARK(BM_UpdateChannels32Busy)->Unit(benchmark::kMicrosecond);

// With external files on (state.range(0) 1) every load first looks for
// twelve compressed and two WAV files of the sound's name on disk.
void BM_CacheSFXOneSecondWavLump(benchmark::State& state) {
  TSoundWorld world;
  useexternalwav = state.range(0) != 0;
  sfxinfo_t& row = S_sfx[static_cast<size_t>(world.wav)];
  for (auto _ : state) {
    // Loaded from the WAD each time: the lump's block goes with the data.
    if (row.data != nullptr) Z_Free(row.data);
    row.data = nullptr;
    CacheSFX(world.wav);
    benchmark::DoNotOptimize(row.data);
  }
  // One second is 22050 samples of two bytes, 44100 in all. Checking after the loop keeps this out
  // of the timing.
  if (I_SfxFormat(world.wav).samplebytes != 44100) state.SkipWithError("not parsed");
  useexternalwav = true;
}
BENCHMARK(BM_CacheSFXOneSecondWavLump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DecodeOneSecondOgg(benchmark::State& state) {
  OutputHook = Quiet;
  Z_Init();
  const std::string file = (std::filesystem::temp_directory_path() / "quarnbenchtone.ogg").string();
  std::vector<std::string> argv = {"/usr/bin/sox", "-n", "-r", "22050", "-c", "1", file, "synth", "1", "sine", "440"};
  // Starts at a failure value, so success needs an exit code of 0 actually stored by the wait.
  int32_t code = -1;
  const int32_t pid = Sys_StartProcess(argv, std::string(), std::string());
  if (pid <= 0 || !Sys_WaitProcess(pid, 60000, code) || code != 0) {
    state.SkipWithError("sox did not make the Ogg file");
    Z_ShutDown();
    return;
  }
  TFile f(file, fOpenRead);
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  f.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  for (auto _ : state) {
    void* wav = nullptr;
    int32_t size = 0;
    if (!Audiolib_DecodeSoundLump(bytes.data(), static_cast<int32_t>(bytes.size()), &wav, true, size))
      state.SkipWithError("not decoded");
    // Freed in every pass so that decoded sounds don't pile up in the zone; the release is
    // therefore part of the measured time.
    Z_Free(wav);
  }
  std::remove(file.c_str());
  Z_ShutDown();
}
BENCHMARK(BM_DecodeOneSecondOgg)->Unit(benchmark::kMillisecond);

}  // namespace
