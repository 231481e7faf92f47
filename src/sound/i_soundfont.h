#pragma once
// The synthesizer's soundfont cut down to what a song plays. Before a song
// starts, its events tell which instruments (bank, program) and keys each
// channel can sound; the font is rebuilt in memory with only those
// presets, in each preset and instrument only the zones whose key range
// covers a played key (global zones, generators, modulators and sample
// headers as in the file), and only the sample data those zones use. The
// synthesizer then holds that instead of every table and instrument of a
// General MIDI font. A file that does not read as a SoundFont 2 this way is
// refused with a reason, and the synthesizer loads the whole file.
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys_midi.h"

namespace quarn {

// An instrument a channel can select, with the keys it can play on it.
// A drum channel falls back to the kit at program 0 of the drum bank, any
// other channel to the program in bank 0, when the font lacks the one
// asked for.
struct sfrequest_t {
  int32_t bank = 0;
  int32_t program = 0;
  bool drum = false;
  std::bitset<128> keys;
};
// Sorted by bank, program and drum, one entry each.
using sfneeds_t = std::vector<sfrequest_t>;

// What a song can sound, from its channel messages (status in byte 0, data
// bytes in bytes 1 and 2) and the channels' state at its start. The bank
// select is read as the synthesizer reads it: controller 0 sets the bank
// of a melodic channel, controller 32 is ignored, the drum channel keeps
// the drum bank. The song loops, so each channel's keys count with every
// instrument it selects anywhere in the song.
sfneeds_t I_SongFontNeeds(const std::vector<uint32_t>& messages, const sysmidichannel_t (&start)[16]);
// Every key of every request in want is in have.
bool I_FontNeedsCovered(const sfneeds_t& have, const sfneeds_t& want);

// Bytes of a file: read(offset, length, out) is false when they are not all there.
struct sfsource_t {
  std::string name;
  int64_t size = 0;
  std::function<bool(int64_t offset, int64_t length, uint8_t* out)> read;
};
sfsource_t I_FileFontSource(const std::string& filename);

// The reduced font of the source for the needs, with the most voices one
// note can start from it; nullptr, with the reason in error, for a source
// that is not a SoundFont 2 of 16-bit samples.
std::shared_ptr<sysmidifont_t> I_ReduceSoundFont(const sfsource_t& source, const sfneeds_t& needs, std::string& error);
// The font's bytes in one block; empty when the source cannot give them.
std::vector<uint8_t> I_FontImageBytes(const sysmidifont_t& font, const sfsource_t& source);

// Gives the stream's synthesizer a font with what the song's messages can
// sound, unless the one it holds has all of it already. A font that cannot
// be reduced is reported once and loaded whole.
void I_PrepareSongFont(TSysMidiStream* stream, const std::vector<uint32_t>& messages);
// Forgets what the synthesizer holds (for tests).
void I_ResetSongFont();

}  // namespace quarn
