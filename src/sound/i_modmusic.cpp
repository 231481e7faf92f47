/*
 * Replays MOD modules in software and feeds them to a wave player thread. MOD_InitReplay unpacks
 * the data into a modreplayer_t, and MOD_Reset plays the first row, so the channels describe a
 * tick that is ready to be mixed. MOD_RenderTick then mixes that tick at twice the output rate,
 * halves it, and calls MOD_Tick, which either reads the next row through NextRow and RowEffects or
 * runs TickEffects. MOD_FillBuffer cuts the ticks into buffers of the size asked for.
 * TModMusicPlayer measures one pass of the song beforehand, so that a new pass starts on a buffer
 * boundary.
 */
#include "sound/i_modmusic.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "sound/i_music.h"
#include "sound/i_musicthread.h"

namespace quarn {

namespace {

// Period factors in 4096ths, index 8 being no change. FinetuneIndex turns a signed nibble into
// this order: 0 gives 8, 15 (-1) gives 7, 8 (-8) gives 0, the longest period and lowest pitch.
const int32_t finetunes[16] = {4340, 4308, 4277, 4247, 4216, 4186, 4156, 4126,
                               4096, 4067, 4037, 4008, 3979, 3951, 3922, 3894};
const int32_t semitones[16] = {4096, 4340, 4598, 4871, 5161, 5468, 5793, 6137,
                               6502, 6889, 7298, 7732, 8192, 8679, 9195, 9742};
const int32_t sine[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                          255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

constexpr int32_t FRACBITS = 15;
// A pass longer than an hour at the slowest tick is no pass: the count stops.
constexpr int64_t MAXSONGTICKS = 1 << 22;

int32_t BigWord(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// The finetune index of a signed nibble.
int32_t FinetuneIndex(int32_t nibble) { return ((nibble & 15) ^ 8); }

// A tick lasts 2.5 / tempo seconds: at 44100 Hz and tempo 125 that is 220500 / 250 = 882 frames.
int32_t TickFrames(const modreplayer_t& m) { return m.rate * 5 / (m.tempo * 2); }

void UpdateChannel(modreplayer_t& m, modchannel_t& ch) {
  // Vibrato bends a copy of the period, so the note returns to pitch afterwards. A period under 14
  // is replaced by a very long one, which also keeps the division clear of zero.
  int32_t p = ch.current + ch.vibratodelta;
  if (p < 14) p = 6848;
  const int32_t f = static_cast<int32_t>(
      ((static_cast<int64_t>(m.middlec) * 107 / p) * semitones[ch.arpeggio & 15] / 4096) & 0xFFFF);
  // f is a quarter of the sample's frequency and rate / 2 a quarter of the doubled mixing rate, so
  // the quarters cancel. Period 428 at middlec 8287 and 44100 Hz gives f = 2071 and a step of
  // 3077, about 0.094 frames.
  ch.step = static_cast<int32_t>(static_cast<int64_t>(f) * 32768 / (m.rate / 2));
  ch.mixvolume = std::clamp(ch.volume + ch.tremolodelta, 0, 64) * m.volumescale;
}

void TriggerNote(modreplayer_t& m, modchannel_t& ch) {
  // A sample number alone reloads volume and finetune without restarting the sound; a note alone
  // restarts the remembered sample with the volume the channel has.
  if (ch.sample > 0 && ch.sample <= 31) {
    const modinstrument_t& ins = m.instruments[ch.sample];
    ch.remembered = ch.sample;
    ch.offset = 0;
    ch.finetune = ins.finetune;
    ch.volume = ins.volume;
    // A looping sample already playing switches at once, at its position.
    if (ch.playing && ch.playsample > 0 && m.instruments[ch.playsample].looplength > 0) ch.playsample = ch.sample;
  }
  if (ch.effect == 9) ch.offset = ch.param * 256;
  if (ch.effect == 21) ch.finetune = FinetuneIndex(ch.param);
  if (ch.period != 0) {
    ch.target = (ch.period * finetunes[ch.finetune & 15] + 2048) / 4096;
    // Effects 3 and 5 only take the note as the target to slide to; the sample plays on from where
    // it is.
    if (ch.effect != 3 && ch.effect != 5) {
      ch.current = ch.target;
      ch.playsample = ch.remembered;
      ch.position = static_cast<int64_t>(ch.offset) << FRACBITS;
      ch.playing = ch.playsample > 0;
      ch.phase = 0;
    }
  }
}

void VolumeSlide(modchannel_t& ch) { ch.volume = std::clamp(ch.volume + (ch.param >> 4) - (ch.param & 15), 0, 64); }

void TonePorta(modchannel_t& ch) {
  if (ch.current < ch.target)
    ch.current = std::min(ch.current + ch.portastep, ch.target);
  else if (ch.current > ch.target)
    ch.current = std::max(ch.current - ch.portastep, ch.target);
}

// A full cycle is 64 steps of phase * rate, bit 5 choosing the sign. Phase 2, rate 4, depth 4,
// divisor 128: x = 8 and 180 * 4 / 128 = 5; at phase 10, x = 40 gives -5.
int32_t Wave(int32_t phase, int32_t rate, int32_t depth, int32_t divisor) {
  const int32_t x = phase * rate;
  const int32_t d = sine[x & 31] * depth / divisor;
  return (x & 32) != 0 ? -d : d;
}

void RowEffects(modreplayer_t& m, int32_t c) {
  modchannel_t& ch = m.channels[c];
  // A delayed note waits for TickEffects to reach its tick; when the row has no such tick, it
  // never sounds.
  if (!(ch.effect == 29 && ch.param != 0)) TriggerNote(m, ch);
  ch.arpeggio = ch.vibratodelta = ch.tremolodelta = 0;
  ch.tickcounter = 0;
  const int32_t p = ch.param;
  switch (ch.effect) {
    case 3:
      if (p != 0) ch.portastep = p;
      break;
    case 4:
      if (p > 15) ch.vibratorate = p >> 4;
      if ((p & 15) != 0) ch.vibratodepth = p & 15;
      break;
    case 7:
      if (p > 15) ch.tremolorate = p >> 4;
      if ((p & 15) != 0) ch.tremolodepth = p & 15;
      break;
    case 8:
      if (m.channelcount > 4) ch.pan = p >= 128 ? 255 : p * 2;
      break;
    case 11:
      // An order jump is ignored while a pattern loop runs, or it would leave the loop with its
      // owner still set.
      if (m.loopowner < 0) {
        m.nextorder = p;
        m.nextrow = 0;
      }
      break;
    case 12:
      ch.volume = std::min(p, 64);
      break;
    case 13:
      if (m.loopowner < 0) {
        if (m.nextorder < 0) m.nextorder = m.order + 1;
        // The parameter holds decimal digits: 0x32 means row 3 * 10 + 2 = 32.
        m.nextrow = (p >> 4) * 10 + (p & 15);
        if (m.nextrow >= 64) m.nextrow = 0;
      }
      break;
    case 15:
      if (p >= 32) {
        m.tempo = p;
      } else if (p > 0) {
        m.ticksperrow = p;
        // MOD_Tick has already loaded the countdown with the old speed, so it is replaced for the
        // row being played.
        m.countdown = p;
      }
      break;
    case 17:
      ch.current = std::max(ch.current - p, 0);
      break;
    case 18:
      ch.current += p;
      break;
    case 22:
      // The channel that starts a loop owns it until it is done. With the start at row 0 and
      // parameter 2 on row 3, loopcount 2 and then 1 send the song back; at 0 the start moves to
      // row 4 and the owner is released, so the rows play three times.
      if (p == 0) {
        ch.looprow = m.row;
      } else if (ch.looprow < m.row && m.nextorder < 0) {
        if (m.loopowner < 0) {
          m.loopowner = c;
          m.loopcount = p;
        }
        if (m.loopowner == c) {
          if (m.loopcount > 0) {
            m.nextrow = ch.looprow;
          } else {
            ch.looprow = m.row + 1;
            m.loopowner = -1;
          }
          --m.loopcount;
        }
      }
      break;
    case 26:
      ch.volume = std::min(ch.volume + p, 64);
      break;
    case 27:
      ch.volume = std::max(ch.volume - p, 0);
      break;
    case 28:
      if (p == 0) ch.volume = 0;
      break;
    case 30:
      // The row repeats by the ticks per row it ends with: a speed change on
      // a later channel of the same row still counts for the whole delay.
      m.rowdelay = p + 1;
      break;
    default:
      break;
  }
  UpdateChannel(m, ch);
}

void TickEffects(modreplayer_t& m, modchannel_t& ch) {
  ++ch.phase;
  ++ch.tickcounter;
  const int32_t p = ch.param;
  switch (ch.effect) {
    case 1:
      ch.current = std::max(ch.current - p, 0);
      break;
    case 2:
      ch.current += p;
      break;
    case 3:
      TonePorta(ch);
      break;
    case 4:
      ch.vibratodelta = Wave(ch.phase, ch.vibratorate, ch.vibratodepth, 128);
      break;
    case 5:
      TonePorta(ch);
      VolumeSlide(ch);
      break;
    case 6:
      ch.vibratodelta = Wave(ch.phase, ch.vibratorate, ch.vibratodepth, 128);
      VolumeSlide(ch);
      break;
    case 7:
      ch.tremolodelta = Wave(ch.phase, ch.tremolorate, ch.tremolodepth, 64);
      break;
    case 10:
      VolumeSlide(ch);
      break;
    case 14: {
      const int32_t t = ch.tickcounter % 3;
      ch.arpeggio = t == 0 ? 0 : t == 1 ? p >> 4 : p & 15;
      break;
    }
    case 25:
      if (ch.tickcounter >= p) {
        ch.tickcounter = 0;
        ch.position = 0;
      }
      break;
    case 28:
      if (ch.tickcounter == p) ch.volume = 0;
      break;
    case 29:
      if (ch.tickcounter == p) TriggerNote(m, ch);
      break;
    default:
      break;
  }
  UpdateChannel(m, ch);
}

bool NextRow(modreplayer_t& m) {
  bool wrapped = false;
  if (m.nextrow == -1) {
    m.nextorder = m.order + 1;
    m.nextrow = 0;
  }
  if (m.nextorder >= 0) {
    if (m.nextorder >= m.songlength) {
      m.nextorder = 0;
      m.nextrow = 0;
    }
    // A jump to the same or an earlier order counts as the end of a pass; MOD_SongFrames stops on
    // it.
    wrapped = m.nextorder <= m.order;
    m.order = m.nextorder;
    for (int32_t c = 0; c < m.channelcount; ++c) m.channels[c].looprow = 0;
    m.nextorder = -1;
  }
  m.row = m.nextrow;
  if (++m.nextrow > 63) m.nextrow = -1;
  const size_t rowbytes = static_cast<size_t>(m.channelcount) * 4;
  // The patterns were sized from the highest of all 128 order entries, so this index stays inside
  // them whatever order is reached.
  const size_t at = (static_cast<size_t>(m.orders[m.order] & 0x7F) * 64 + static_cast<size_t>(m.row)) * rowbytes;
  const uint8_t* cell = m.patterns.data() + at;
  for (int32_t c = 0; c < m.channelcount; ++c, cell += 4) {
    modchannel_t& ch = m.channels[c];
    // Bytes 11 AC 2F 06 hex give period 1AC hex = 428, sample 16 + 2 = 18, effect 15 and parameter
    // 6.
    ch.period = ((cell[0] & 0x0F) << 8) | cell[1];
    ch.sample = (cell[0] & 0x10) | (cell[2] >> 4);
    ch.effect = cell[2] & 0x0F;
    ch.param = cell[3];
    // Extended effects move to 16..31, which frees 14 for the arpeggio: effect E with parameter D3
    // hex becomes effect 29, parameter 3.
    if (ch.effect == 14) {
      ch.effect = 16 + (ch.param >> 4);
      ch.param &= 15;
    } else if (ch.effect == 0 && ch.param != 0) {
      ch.effect = 14;
    }
  }
  m.rowdelay = 0;
  for (int32_t c = 0; c < m.channelcount; ++c) RowEffects(m, c);
  // Replaces the countdown MOD_Tick just set: parameter 2 at 6 ticks per row gives 3 * 6 = 18
  // ticks. The row is held, not triggered again.
  if (m.rowdelay > 0) m.countdown = m.rowdelay * m.ticksperrow;
  return wrapped;
}

// Steps a position to the frame it reads next; false when a sample without
// a loop has ended.
bool Wrap(const modinstrument_t& ins, int64_t& position) {
  const int64_t end = static_cast<int64_t>(ins.loopstart + ins.looplength) << FRACBITS;
  if (position < end) return true;
  if (ins.looplength < 2) return false;
  const int64_t length = static_cast<int64_t>(ins.looplength) << FRACBITS;
  // One step covers several loops at once. With start 100, length 50 and position 270, in whole
  // frames, end is 150 and (120 / 50 + 1) * 50 = 150 is taken off, leaving 120.
  position -= ((position - end) / length + 1) * length;
  return true;
}

void MixChannel(modreplayer_t& m, modchannel_t& ch, int32_t frames) {
  if (!ch.playing || ch.playsample <= 0 || ch.playsample > 31) return;
  const modinstrument_t& ins = m.instruments[ch.playsample];
  if (ins.samples.empty()) return;
  // A copy, because more frames are mixed than the tick lasts; AdvanceChannel moves the real
  // position by the tick alone.
  int64_t position = ch.position;
  const int32_t lv = (255 - ch.pan) * ch.mixvolume;
  const int32_t rv = ch.pan * ch.mixvolume;
  int32_t* out = m.mix.data();
  for (int32_t i = 0; i < frames; ++i) {
    if (!Wrap(ins, position)) break;
    const int32_t s = ins.samples[static_cast<size_t>(position >> FRACBITS)];
    out[2 * i] += lv * s / 256;
    out[2 * i + 1] += rv * s / 256;
    position += ch.step;
  }
}

void AdvanceChannel(modreplayer_t& m, modchannel_t& ch, int32_t frames) {
  if (!ch.playing || ch.playsample <= 0 || ch.playsample > 31) return;
  const modinstrument_t& ins = m.instruments[ch.playsample];
  // Only the wraps the mixing loop would make: one before every frame.
  if (!Wrap(ins, ch.position)) {
    ch.playing = false;
    return;
  }
  ch.position += static_cast<int64_t>(ch.step) * frames;
}

}  // namespace

// The header must hold MOD_HEADERSIZE bytes. A pattern takes 64 rows of 4 bytes per channel, and
// all 128 order entries count, even those past the song's length. Sample lengths are stored in
// 16-bit words.
int64_t MOD_ModuleSize(const uint8_t* header) {
  const int32_t channels = MOD_ChannelCount(header, MOD_HEADERSIZE);
  if (channels <= 0) return -1;
  int32_t highest = 0;
  for (int32_t i = 0; i < 128; ++i) highest = std::max(highest, header[952 + i] & 0x7F);
  int64_t samples = 0;
  for (int32_t i = 0; i < 31; ++i) samples += BigWord(header + 20 + 30 * i + 22);
  return MOD_HEADERSIZE + static_cast<int64_t>(channels) * 256 * (highest + 1) + 2 * samples;
}

int32_t MOD_InitReplay(modreplayer_t& m, const uint8_t* data, int32_t size, int32_t rate) {
  const int32_t channels = size >= MOD_HEADERSIZE ? MOD_ChannelCount(data, size) : 0;
  if (channels == 0) return MOD_ERR_FORMAT;
  if (rate < 8000 || rate > 128000) return MOD_ERR_RATE;
  m = modreplayer_t{};
  m.rate = rate;
  m.channelcount = channels;
  m.middlec = channels <= 4 ? 8287 : 8363;
  m.volumescale = channels <= 4 ? 2 : 1;
  m.title.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), 20));
  m.songlength = std::min<int32_t>(data[950], 128);
  m.restart = data[951] >= m.songlength ? 0 : data[951];
  std::memcpy(m.orders, data + 952, 128);
  int32_t highest = 0;
  for (uint8_t o : m.orders) highest = std::max(highest, o & 0x7F);
  m.patterncount = highest + 1;
  // Patterns and samples come from what the data holds; the rest reads as zeros.
  const size_t patternbytes = static_cast<size_t>(m.patterncount) * 64 * static_cast<size_t>(channels) * 4;
  m.patterns.assign(patternbytes, 0);
  int64_t at = MOD_HEADERSIZE;
  const int64_t avail = std::min<int64_t>(std::max<int64_t>(size - at, 0), static_cast<int64_t>(patternbytes));
  if (avail > 0) std::memcpy(m.patterns.data(), data + at, static_cast<size_t>(avail));
  at += static_cast<int64_t>(patternbytes);
  for (int32_t i = 1; i <= 31; ++i) {
    const uint8_t* h = data + 20 + 30 * (i - 1);
    modinstrument_t& ins = m.instruments[i];
    ins.name.assign(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 22));
    ins.finetune = FinetuneIndex(h[24]);
    ins.volume = std::min<int32_t>(h[25], 64);
    int64_t length = static_cast<int64_t>(BigWord(h + 22)) * 2;
    length = std::clamp<int64_t>(size - at, 0, length);
    ins.length = static_cast<int32_t>(length);
    ins.samples.assign(static_cast<size_t>(length) + 1, 0);
    if (length > 0) std::memcpy(ins.samples.data(), data + at, static_cast<size_t>(length));
    at += length;
    int32_t start = BigWord(h + 26) * 2;
    int32_t loop = BigWord(h + 28) * 2;
    // A loop running past the sample may have its start counted in bytes, not words: length 1000,
    // start 800, loop 600 fits once start is halved to 400. With start 200 and loop 1000 even that
    // fails, so the loop is cut to 800.
    if (start + loop > ins.length) {
      if (loop + start / 2 > ins.length)
        loop = ins.length - start;
      else
        start /= 2;
    }
    if (loop < 4) {
      start = ins.length;
      loop = 0;
    }
    ins.loopstart = start;
    ins.looplength = loop;
    ins.samples[static_cast<size_t>(start + loop)] = ins.samples[static_cast<size_t>(start)];
  }
  MOD_Reset(m, 0);
  return 0;
}

void MOD_Reset(modreplayer_t& m, int32_t order) {
  m.order = order < m.songlength ? order : 0;
  m.nextorder = -1;
  m.nextrow = 0;
  // Makes the MOD_Tick below play the first row at once, so the channels and the other fields must
  // be set before it.
  m.countdown = 1;
  m.ticksperrow = 6;
  m.tempo = 125;
  m.loopcount = 0;
  m.loopowner = -1;
  for (int32_t c = 0; c < MOD_MAXCHANNELS; ++c) {
    m.channels[c] = modchannel_t{};
    m.channels[c].number = c;
    m.channels[c].pan = ((c & 3) == 0 || (c & 3) == 3) ? 51 : 204;
  }
  std::fill(std::begin(m.overrun), std::end(m.overrun), 0);
  m.tickframes = 0;
  m.tickused = 0;
  MOD_Tick(m);
}

bool MOD_Tick(modreplayer_t& m) {
  if (--m.countdown <= 0) {
    m.countdown = m.ticksperrow;
    return NextRow(m);
  }
  for (int32_t c = 0; c < m.channelcount; ++c) TickEffects(m, m.channels[c]);
  return false;
}

int32_t MOD_RenderTick(modreplayer_t& m, int16_t* out) {
  const int32_t n = TickFrames(m);
  // The extra frames carry the sound past the tick, for the overrun and for the filter's reach.
  const int32_t mixframes = 2 * n + 130;
  m.mix.resize(static_cast<size_t>(mixframes) * 2);
  std::fill(m.mix.begin(), m.mix.end(), 0);
  for (int32_t c = 0; c < m.channelcount; ++c) {
    MixChannel(m, m.channels[c], mixframes);
    AdvanceChannel(m, m.channels[c], 2 * n);
  }
  const int32_t outframes = n + MOD_OVERRUN;
  m.decimated.resize(static_cast<size_t>(outframes) * 2);
  // Each output frame weighs three mixed frames 1:2:1, which softens the aliasing of halving the
  // rate.
  for (int32_t j = 0; j < outframes; ++j)
    for (int32_t k = 0; k < 2; ++k)
      m.decimated[static_cast<size_t>(2 * j + k)] = m.mix[static_cast<size_t>(4 * j + k)] / 4 +
                                                    m.mix[static_cast<size_t>(4 * j + 2 + k)] / 2 +
                                                    m.mix[static_cast<size_t>(4 * j + 4 + k)] / 4;
  // Fades from the previous tick's continuation into this tick, so that a changed note or volume
  // does not click. At 44100 Hz the step is 11 and the fade 24 frames; the rate limit of 128000
  // keeps the step at 4 or more, so the fade is at most 64.
  const int32_t fade = 524288 / m.rate;
  int32_t i = 0;
  for (int32_t w = 0; w < 256 && i < n; w += fade, ++i)
    for (int32_t k = 0; k < 2; ++k) {
      int32_t& v = m.decimated[static_cast<size_t>(2 * i + k)];
      v = (w * v + (256 - w) * m.overrun[2 * i + k]) / 256;
    }
  for (int32_t j = 0; j < MOD_OVERRUN; ++j)
    for (int32_t k = 0; k < 2; ++k) m.overrun[2 * j + k] = m.decimated[static_cast<size_t>(2 * (n + j) + k)];
  // The channels are summed in 32 bits: loud modules clip instead of wrapping.
  for (int32_t j = 0; j < 2 * n; ++j) out[j] = static_cast<int16_t>(std::clamp(m.decimated[static_cast<size_t>(j)], -32768, 32767));
  // Comes last, since it changes the channels for the next tick.
  MOD_Tick(m);
  return n;
}

// Runs the song without mixing, up to the first wrap, and leaves the replayer reset at the start.
int64_t MOD_SongFrames(modreplayer_t& m) {
  MOD_Reset(m, 0);
  int64_t frames = 0;
  for (int64_t ticks = 0; ticks < MAXSONGTICKS; ++ticks) {
    frames += TickFrames(m);
    if (MOD_Tick(m)) break;
  }
  MOD_Reset(m, 0);
  return frames;
}

void MOD_FillBuffer(modreplayer_t& m, int16_t* out, int32_t frames, int32_t multiplier) {
  // Counted in samples, two per frame: 17642 at 44100 Hz, while the slowest tick, at tempo 32,
  // needs 3445 frames or 6890 samples.
  if (m.tick.empty()) m.tick.resize(static_cast<size_t>(m.rate) * 2 / 5 + 2);
  int32_t done = 0;
  while (done < frames) {
    if (m.tickused >= m.tickframes) {
      m.tickframes = MOD_RenderTick(m, m.tick.data());
      m.tickused = 0;
      if (m.tickframes <= 0) break;
    }
    const int32_t n = std::min(frames - done, m.tickframes - m.tickused);
    std::memcpy(out + 2 * done, m.tick.data() + 2 * m.tickused, static_cast<size_t>(n) * 4);
    done += n;
    m.tickused += n;
  }
  // The multiplier is a fraction of 65536: 32768 halves the samples. From 65535 up they stay as
  // they are.
  if (multiplier < 65535)
    for (int32_t i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>((out[i] * multiplier) >> 16);
}

// ---- The player thread ----

namespace {

class TModMusicPlayer : public TWaveMusicPlayer {
 public:
  // Stops here, while Fill and replayer still exist; the base destructor would be too late.
  ~TModMusicPlayer() override { Stop(); }

 protected:
  bool Load(const uint8_t* data, int32_t size) override {
    // MOD_ModuleSize reads the whole header unchecked, so the size is tested first.
    if (data == nullptr || size < MOD_HEADERSIZE) {
      I_Warning("LoadModule(): Unable to read module header\r\n");
      return false;
    }
    const int64_t expected = MOD_ModuleSize(data);
    if (expected < 0) {
      I_Warning("TModMusicPlayer.LoadModule(): Module format not supported\r\n");
      return false;
    }
    if (size < expected)
      I_WarningFmt("TModMusicPlayer.LoadModule(): Module file has been truncated! Should be %d.\r\n",
                   static_cast<int32_t>(expected));
    const int32_t result = MOD_InitReplay(replayer, data, size, WAVEPLAYER_RATE);
    if (result != 0) {
      I_WarningFmt("TModMusicPlayer.LoadModule(): Unable to initialize replay! Error Code = %d\r\n", result);
      return false;
    }
    songframes = MOD_SongFrames(replayer);
    left = songframes;
    return true;
  }

  void Fill(int16_t* out, int32_t frames) override {
    int32_t n = frames;
    // The next call then starts the next pass with a full songframes to go.
    if (left < n) {
      // The song ends inside this buffer: silence after its end.
      n = static_cast<int32_t>(std::max<int64_t>(left, 0));
      std::memset(out, 0, static_cast<size_t>(frames) * 4);
    }
    MOD_FillBuffer(replayer, out, n, multiplier.load());
    left -= n;
    if (left <= 0) left = songframes;
  }

 private:
  modreplayer_t replayer;
  int64_t songframes = 0;
  int64_t left = 0;
};

std::unique_ptr<TModMusicPlayer> player;

}  // namespace

void I_InitModPlayer() {
  if (player == nullptr) player = std::make_unique<TModMusicPlayer>();
}

void I_PlayModModule(const uint8_t* data, int32_t size) {
  I_InitModPlayer();
  player->Play(data, size);
}

void I_PauseModModule() {
  if (player != nullptr) player->Pause();
}

void I_ResumeModModule() {
  if (player != nullptr) player->Resume();
}

void I_StopModModule() {
  if (player != nullptr) player->Stop();
}

void I_SetModVolume(int32_t volume) {
  I_InitModPlayer();
  player->SetVolume(volume);
}

void I_ShutDownModPlayer() { player.reset(); }

bool I_ModPlaying() { return player != nullptr && player->Running(); }

}  // namespace quarn
