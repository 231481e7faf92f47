#pragma once
// A sound device on the mixer's memory sink over a lump directory of one
// WAD, in a fresh temporary folder (external files go to its SOUNDS
// folder), with the printed text collected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "platform/sys_audio.h"
#include "sound/i_sound.h"
#include "sound/sounds.h"
#include "support/test_support.h"
#include "support/saved_value.h"
#include "support/printed_text.h"

namespace quarn::test {

inline void PutWord(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLong(std::string& s, uint32_t v) {
  PutWord(s, v & 0xFFFF);
  PutWord(s, v >> 16);
}

// A raw sound lump: the rate at offset 2 of an 8-byte header, then 8-bit samples.
inline std::string RawLump(int32_t rate, const std::string& samples) {
  std::string s;
  PutWord(s, 3);
  PutWord(s, static_cast<uint32_t>(rate));
  PutLong(s, static_cast<uint32_t>(samples.size()));
  return s + samples;
}

struct wavspec_t {
  uint16_t tag = 1;
  uint16_t channels = 1;
  int32_t rate = 11025;
  uint16_t bits = 8;
  int32_t fmtlength = 16;   // 16 or 18 as writers give it
  int32_t avgdelta = 0;     // added to the right average bytes per second
  std::string before;       // chunks between fmt and data
  std::string samples = std::string(64, '\x90');
  int32_t datalength = -1;  // declared length; -1 the samples' size
  const char* wave = "WAVE";
};

inline std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  PutLong(s, static_cast<uint32_t>(body.size()));
  return s + body;
}

inline std::string Wav(const wavspec_t& w) {
  std::string fmt;
  PutWord(fmt, w.tag);
  PutWord(fmt, w.channels);
  PutLong(fmt, static_cast<uint32_t>(w.rate));
  const int32_t align = w.channels * w.bits / 8;
  PutLong(fmt, static_cast<uint32_t>(w.rate * align + w.avgdelta));
  PutWord(fmt, static_cast<uint32_t>(align));
  PutWord(fmt, w.bits);
  while (static_cast<int32_t>(fmt.size()) < w.fmtlength) fmt += '\0';
  fmt.resize(static_cast<size_t>(w.fmtlength));
  std::string data("data", 4);
  PutLong(data, static_cast<uint32_t>(w.datalength >= 0 ? w.datalength : static_cast<int32_t>(w.samples.size())));
  data += w.samples;
  std::string body = std::string(w.wave, 4) + Chunk("fmt ", fmt) + w.before + data;
  std::string s("RIFF", 4);
  PutLong(s, static_cast<uint32_t>(body.size()));
  return s + body;
}

inline std::string Tone8(int32_t rate, double hz, int32_t samples, int32_t amplitude = 100) {
  std::string s;
  for (int32_t i = 0; i < samples; ++i)
    s += static_cast<char>(128 + std::lrint(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

class TSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devparm = true;
    useexternalwav = true;
    preferewavnamesingamedirectory = false;
    Z_Init();
    S_InitSoundTables();
  }
  TPrintedText printed_;
  void TearDown() override {
    I_ShutDownSound();
    S_ShutDownSoundTables();
    W_FreeFileStreams(files_);
    W_ShutDown();
    PAK_ShutDown();
    Z_ShutDown();
    useexternalwav = true;
    preferewavnamesingamedirectory = true;
  }
  // The WAD of the lumps (a DSPISTOL is always added), the pak file system
  // and the device on the memory sink.
  void Start(const std::vector<std::pair<std::string, std::string>>& lumps, bool device = true) {
    TWadWriter w;
    w.AddString("DSPISTOL", RawLump(11025, std::string(100, '\x80')));
    for (const auto& [name, bytes] : lumps) w.AddString(name, bytes);
    ASSERT_TRUE(w.SaveToFile("s.wad"));
    files_.Add("s.wad");
    W_InitMultipleFiles(files_);
    PAK_InitFileSystem();
    if (device) I_InitSoundOnMemorySink();
    Printed().clear();
  }
  static std::string& Printed() { return TPrintedText::Text(); }
  static std::string TakePrinted() {
    std::string t = Printed();
    Printed().clear();
    return t;
  }
  static std::vector<int16_t> Render(int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    Sys_AudioRender(out.data(), frames);
    return out;
  }
  TTempFolder folder_;
  TDStringList files_;
  TSavedValue<bool> saveddevparm_{devparm};
};

}  // namespace quarn::test
