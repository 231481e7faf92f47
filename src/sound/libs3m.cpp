/*
 * Turns an S3M module into 16-bit stereo. S3M_Init must come first, since it wipes the whole
 * player; S3M_Load then parses the headers and S3M_Start sets the counters to the first order.
 * S3M_Render nests three clocks: a frame mixes the channels, framespertick frames make a tick, and
 * ticksperrow ticks make a row. Rows set notes and effect state in the channels, ticks move period
 * and volume, and the mixer turns step, volume and position into sound. Orders, patterns and
 * samples lie in the caller's module, which must outlive playback.
 */
#include "sound/libs3m.h"

#include <algorithm>
#include <cmath>

#include "base/d_morvel.h"

namespace quarn {

namespace {

// One octave of periods. The low nibble of a note picks the entry, and the high nibble is the
// octave, a right shift that halves the period each time.
const int32_t periods[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
constexpr double S3M_CLOCK = 14317056.0;
constexpr double S3M_MIDDLEC = 133808.0;  // 8363 x 16

// round(sin(2 pi i / 64) x 256 + 0.5), halves to even.
struct sinetable_t {
  int32_t v[64];
  sinetable_t() {
    for (int32_t i = 0; i < 64; ++i) v[i] = static_cast<int32_t>(std::nearbyint(std::sin(2.0 * M_PI * i / 64.0) * 256.0 + 0.5));
  }
};
const sinetable_t sine;

int32_t Word(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Settings 0 to 7 mix left and 8 to 15 right. From 16 up, a channel's packed cells are still read
// past, but its notes and effects, pattern breaks included, do nothing.
bool Enabled(const s3mreplayer_t& s, int32_t c) { return s.settings[c] < 16; }

void SetStep(s3mreplayer_t& s, s3mchannel_t& ch) {
  // A period slid to zero or below would step without bound: it stays silent.
  ch.step = ch.period >= 1.0 ? S3M_CLOCK / ch.period / s.rate : 0.0;
}

// Scales the period by the instrument's tuning. Note 0x40 at a c2spd of 8363 gives 1712 >> 4 =
// 107, then 107 x 16 = 1712; SetStep makes of it 14317056 / 1712 / 48000, about 0.174 sample bytes
// a frame.
void SetPeriod(s3mreplayer_t& s, s3mchannel_t& ch) {
  const s3minstrument_t& ins = s.instruments[ch.instrument];
  const int32_t octave = (ch.note & 0x80) != 0 ? 7 : ch.note / 16;
  const double c2spd = ins.c2spd != 0 ? ins.c2spd : 8363.0;
  // The old target is kept because a tone portamento on the same row starts from it, after the new
  // note has already overwritten the period.
  ch.previous = ch.target;
  ch.target = ch.period = (periods[std::min(ch.note & 15, 11)] >> octave) * S3M_MIDDLEC / c2spd;
  SetStep(s, ch);
}

void TriggerNote(s3mreplayer_t& s, s3mchannel_t& ch, uint8_t note, uint8_t instrument) {
  if ((note & 15) > 11) return;
  const int32_t index = instrument == 0 ? 0 : instrument - 1;
  if (index >= static_cast<int32_t>(s.instruments.size())) return;
  const s3minstrument_t& ins = s.instruments[static_cast<size_t>(index)];
  ch.prevnote = ch.note;
  ch.note = note;
  ch.instrument = static_cast<uint8_t>(index);
  // An instrument without usable data still takes the channel, and the null sample makes
  // FetchSample return silence.
  ch.sample = ins.valid ? ins.data : nullptr;
  ch.volume = static_cast<int16_t>(std::min<int32_t>(ins.volume, 64));
  ch.position = 0;
  SetPeriod(s, ch);
}

// Runs for a row with no command or one that RowEffect does not handle, so a running effect lasts
// while the rows keep naming handled commands. Vibrato leaves the period off its centre, hence the
// return to target.
void ClearEffects(s3mchannel_t& ch) {
  ch.retrigcommand = 255;
  if (ch.vibrato) ch.period = ch.target;
  ch.volslide = ch.porta = ch.toneporta = ch.vibrato = false;
  ch.slide = 0;
}

// Params from 0xE0 up shift the period once, here; smaller ones set a slide that TickEffects adds
// on each tick. 0xF2 moves it by 10, while 0x02 moves it by 6.66 a tick, about 40 in a row of six
// ticks. A larger period sounds lower, so portamento down passes a positive sign.
void PortaSlide(s3mchannel_t& ch, uint8_t param, double sign) {
  if ((param & 0xF0) == 0xF0) {
    ch.slide = sign * (param & 15) * 5;
    ch.porta = false;
  } else if ((param & 0xF0) == 0xE0) {
    ch.slide = sign * (param & 15);
    ch.porta = false;
  } else if (param != 0) {
    ch.slide = sign * param * 3.33;
    ch.porta = true;
    ch.toneporta = ch.vibrato = ch.volslide = false;
  }
  if (!ch.porta) ch.period += ch.slide;
}

void RowEffect(s3mreplayer_t& s, s3mchannel_t& ch, uint8_t command, uint8_t param) {
  switch (command) {
    case 1:  // A: ticks a row
      if (param != 0) s.ticksperrow = param;
      break;
    case 3:  // C: pattern break
      // Row 64 makes ProcessRow, which increments it after the last channel, move on to the next
      // order; breakrow then tells it how many rows to skip there.
      s.row = 64;
      s.breakrow = std::min<int32_t>(param, 63);
      break;
    case 4:  // D: volume slide
      if ((param & 0xF0) == 0xF0) {
        ch.volume = static_cast<int16_t>(std::clamp(ch.volume - (param & 15), 0, 64));
      } else if ((param & 1) != 0) {
        ch.volume = static_cast<int16_t>(std::clamp(ch.volume + (param >> 4), 0, 64));
      } else if (param != 0) {
        ch.volslide = true;
      }
      break;
    case 5:  // E: portamento down
      PortaSlide(ch, param, 1.0);
      break;
    case 6:  // F: portamento up
      PortaSlide(ch, param, -1.0);
      break;
    case 7:  // G: tone portamento
      if (param != 0) {
        // A slide of 0 means none is under way, and TriggerNote puts the period straight on its
        // target, so the slide first goes back to the previous target. From 1712 to 1520 with
        // param 10, the slide is -24 and arrives after 8 ticks.
        if (ch.slide == 0) ch.period = ch.previous;
        const double amount = param * 2.4;
        ch.slide = ch.target > ch.period ? amount : ch.target < ch.period ? -amount : 0.0;
      }
      ch.toneporta = true;
      ch.porta = ch.vibrato = false;
      break;
    case 8:  // H: vibrato
      if (param != 0) {
        ch.vibratorate = param >> 4;
        ch.vibratodepth = param & 15;
        ch.vibratophase = 0;
        ch.vibrato = ch.toneporta = true;
        ch.porta = ch.volslide = false;
      }
      break;
    case 15:  // O: sample offset
      if (ch.instrument < s.instruments.size() && static_cast<uint32_t>(param) * 256 < s.instruments[ch.instrument].length)
        ch.position = param * 256.0;
      break;
    case 17:  // Q: retrigger
      ch.retrigcommand = command;
      ch.retrigparam = param;
      ch.retrigcounter = param & 15;
      break;
    case 22:  // V: global volume
      s.globalvolume = std::min<int32_t>(param, 64);
      break;
    default:
      ClearEffects(ch);
      break;
  }
  SetStep(s, ch);
}

// Sets the read position to the rows of the order's pattern; false when the
// order holds no playable pattern.
bool EnterPattern(s3mreplayer_t& s) {
  if (s.order >= s.ordercount) return false;
  const int32_t p = s.orders[s.order];
  if (p >= static_cast<int32_t>(s.patterns.size()) || s.patterns[static_cast<size_t>(p)] < 0) return false;
  s.pattern = p;
  s.readpos = s.patterns[static_cast<size_t>(p)];
  s.readend = s.patternends[static_cast<size_t>(p)];
  return true;
}

struct cell_t {
  uint8_t note = 255, instrument = 255, volume = 255, command = 255, param = 255;
};

// Unpacks one row; bytes past the pattern's end read as the row's end.
void UnpackRow(s3mreplayer_t& s, cell_t* cells) {
  const uint8_t* m = s.module;
  while (s.readpos < s.readend) {
    // The low five bits of the lead byte give the channel, and bits 5, 6 and 7 tell that a note
    // with instrument, a volume, or a command with param follows. 0x63 is channel 3 with note,
    // instrument and volume, four bytes in all.
    const uint8_t b = m[s.readpos++];
    if (b == 0) return;
    cell_t& c = cells[b & 31];
    if ((b & 32) != 0) {
      if (s.readpos + 2 > s.readend) break;
      c.note = m[s.readpos];
      c.instrument = m[s.readpos + 1];
      s.readpos += 2;
    }
    if ((b & 64) != 0) {
      if (s.readpos + 1 > s.readend) break;
      c.volume = m[s.readpos++];
    }
    if ((b & 128) != 0) {
      if (s.readpos + 2 > s.readend) break;
      c.command = m[s.readpos];
      c.param = m[s.readpos + 1];
      s.readpos += 2;
    }
  }
  // Reached when the data runs out before the row's end byte; with the position at the end, the
  // pattern's later rows unpack as empty.
  s.readpos = s.readend;
}

void ProcessRow(s3mreplayer_t& s) {
  cell_t cells[S3M_CHANNELS];
  UnpackRow(s, cells);
  for (int32_t c = 0; c < S3M_CHANNELS; ++c) {
    if (!Enabled(s, c)) continue;
    s3mchannel_t& ch = s.channels[c];
    // Note, volume, effect is a needed order: a note loads the instrument's default volume, the
    // volume column replaces it, and slides or an offset then act on the result.
    if (cells[c].note != 255) TriggerNote(s, ch, cells[c].note, cells[c].instrument);
    if (cells[c].volume != 255) ch.volume = static_cast<int16_t>(std::min<int32_t>(cells[c].volume, 64));
    RowEffect(s, ch, cells[c].command, cells[c].param);
  }
  if (++s.row > 63) {
    s.row = 0;
    ++s.order;
    // Past the last order, or at an order without a pattern, the song ends rather than starting
    // over.
    if (!EnterPattern(s)) {
      s.active = false;
    } else if (s.breakrow > 0) {
      cell_t skipped[S3M_CHANNELS];
      // Packed rows vary in length, so the way to row n leads through unpacking and discarding the
      // n rows before it.
      for (int32_t i = 0; i < s.breakrow; ++i) UnpackRow(s, skipped);
      s.row = s.breakrow;
    }
    s.breakrow = -1;
  }
  // Called with the read position already on the next row, and also for the row that ended the
  // song.
  if (s.rowcallback != nullptr) s.rowcallback(s.rowuser);
}

void TickEffects(s3mreplayer_t& s, s3mchannel_t& ch) {
  if (ch.volslide) ch.volume = static_cast<int16_t>(std::clamp(ch.volume + ch.volslideamount, 0, 64));
  if (ch.porta) ch.period += ch.slide;
  if (ch.toneporta) {
    ch.period += ch.slide;
    if ((ch.slide >= 0 && ch.period >= ch.target) || (ch.slide < 0 && ch.period <= ch.target)) {
      ch.period = ch.target;
      ch.slide = 0;
    }
  }
  if (ch.vibrato) {
    const int32_t delta = sine.v[ch.vibratophase] * ch.vibratodepth / 16;
    ch.vibratophase = (ch.vibratophase + ch.vibratorate) & 63;
    ch.period = ch.target + delta;
  }
  if (ch.retrigcommand == 17) {
    // The row's own tick counts too: with param 0x03 the counter goes 3, 2, 1, 0 and the sample
    // restarts on the row's third tick. A low nibble of 0 restarts it on each tick.
    if (--ch.retrigcounter <= 0) {
      ch.retrigcounter = ch.retrigparam & 15;
      int32_t v = ch.volume;
      switch (ch.retrigparam >> 4) {
        case 1: v -= 1; break;
        case 2: v -= 2; break;
        case 3: v -= 4; break;
        case 4: v -= 8; break;
        case 5: v -= 16; break;
        case 6: v = v * 2 / 3; break;
        case 7: v /= 2; break;
        case 9: v += 1; break;
        case 10: v += 2; break;
        case 11: v += 4; break;
        case 12: v += 8; break;
        case 13: v += 16; break;
        case 14: v = v * 3 / 2; break;
        case 15: v *= 2; break;
        default: break;
      }
      ch.volume = static_cast<int16_t>(std::clamp(v, 0, 64));
      ch.position = 0;
    }
  }
  SetStep(s, ch);
}

int16_t FetchSample(s3mreplayer_t& s, s3mchannel_t& ch) {
  if (ch.sample == nullptr || ch.instrument >= s.instruments.size()) return 0;
  const s3minstrument_t& ins = s.instruments[ch.instrument];
  const double index = std::nearbyint(ch.position + 0.5);
  // Past the end the function returns before the position advances, so a finished sample stays
  // silent until a note, an offset or a retrigger moves it.
  if (!(index >= 0 && index < static_cast<double>(ins.length))) return 0;
  const uint8_t byte = ch.sample[static_cast<uint32_t>(index)];
  ch.position += ch.step;
  if (ins.loop && std::nearbyint(ch.position + 0.5) >= static_cast<double>(ins.loopend)) ch.position = ins.loopstart;
  return static_cast<int16_t>((byte - 128) * ch.volume);
}

}  // namespace

void S3M_Init(s3mreplayer_t& s, int32_t rate) {
  s = s3mreplayer_t{};
  s.rate = rate > 0 ? rate : 48000;
}

int32_t S3M_Load(s3mreplayer_t& s, const uint8_t* m, int32_t size) {
  // Cleared before the checks, so that a refused module leaves a player that S3M_Start will not
  // start.
  s.module = nullptr;
  s.size = 0;
  s.active = false;
  s.instruments.clear();
  s.patterns.clear();
  s.patternends.clear();
  if (m == nullptr || size < S3M_HEADERSIZE || m[44] != 'S' || m[45] != 'C' || m[46] != 'R' || m[47] != 'M')
    return S3M_ERR_HEADER;
  const int32_t orders = Word(m + 32);
  const int32_t instruments = Word(m + 34);
  const int32_t patterns = Word(m + 36);
  // The header holds its orders and both pointer lists in full.
  if (S3M_HEADERSIZE + orders + 2 * (instruments + patterns) > size) return S3M_ERR_HEADER;
  s.module = m;
  s.size = size;
  s.ordercount = orders;
  s.orders = m + S3M_HEADERSIZE;
  for (int32_t c = 0; c < S3M_CHANNELS; ++c) s.settings[c] = m[64 + c];
  const uint8_t* pointers = m + S3M_HEADERSIZE + orders;
  // At most 128 are kept, but the pattern pointers still begin after the full count from the
  // header, which is why the loop below uses the uncapped number.
  const int32_t ni = std::min(instruments, S3M_MAXINSTRUMENTS);
  s.instruments.resize(static_cast<size_t>(ni));
  for (int32_t i = 0; i < ni; ++i) {
    s3minstrument_t& ins = s.instruments[static_cast<size_t>(i)];
    const int64_t at = static_cast<int64_t>(Word(pointers + 2 * i)) * 16;
    if (at + 36 > size) {
      PrintFormatted("ERROR: sample pointer out of file for instrument %d of type %d \n", i, 0);
      continue;
    }
    const uint8_t* h = m + at;
    const int32_t type = h[0];
    ins.length = Long(h + 16);
    ins.loopstart = Long(h + 20);
    ins.loopend = Long(h + 24);
    ins.volume = h[28];
    ins.loop = (h[31] & 1) != 0;
    ins.c2spd = Long(h + 32);
    if (type != 1) {
      PrintFormatted("ERROR: no sample data for instrument %d of type %d\n", i, type);
      continue;
    }
    // The 24-bit pointer has its top byte in front of the low word and counts units of 16 bytes:
    // bytes 1, 2, 0 make 0x10002, offset 0x100020.
    const int64_t offset = ((static_cast<int64_t>(h[13]) << 16) | Word(h + 14)) * 16;
    if (offset < size && offset + ins.length <= size) {
      ins.valid = true;
      ins.data = m + offset;
    } else {
      PrintFormatted("ERROR: sample pointer out of file for instrument %d of type %d \n", i, type);
      ins.length = 0;
    }
  }
  const int32_t np = std::min(patterns, S3M_MAXPATTERNS);
  s.patterns.assign(static_cast<size_t>(np), -1);
  s.patternends.assign(static_cast<size_t>(np), -1);
  for (int32_t i = 0; i < np; ++i) {
    const int64_t at = static_cast<int64_t>(Word(pointers + 2 * (instruments + i))) * 16;
    if (at == 0 || at + 2 > size) continue;
    // The length word counts its own two bytes. The end is cut to the file, and the maximum below
    // keeps it from falling before the first row.
    const int64_t end = std::min<int64_t>(at + Word(m + at), size);
    s.patterns[static_cast<size_t>(i)] = static_cast<int32_t>(at + 2);
    s.patternends[static_cast<size_t>(i)] = static_cast<int32_t>(std::max(end, at + 2));
  }
  return 0;
}

void S3M_SetTempo(s3mreplayer_t& s, int32_t tempo) {
  if (tempo == 0) return;
  s.tempo = tempo;
  // Tempo 125 at 48000 Hz: 48000 x 2.5 / 125 + 0.5 = 960.5, rounded to the even 960 frames.
  s.framespertick = static_cast<int32_t>(std::nearbyint(s.rate * 2.5 / tempo + 0.5));
}

void S3M_Start(s3mreplayer_t& s) {
  if (s.active || s.module == nullptr) return;
  const uint8_t* m = s.module;
  // A header tempo or speed of 0 would never tick: the defaults stand in.
  S3M_SetTempo(s, m[50] != 0 ? m[50] : 125);
  s.ticksperrow = m[49] != 0 ? m[49] : 6;
  s.globalvolume = std::min<int32_t>(m[48], 64);
  s.mastervolume = m[51] & 0x7F;
  // With both countdowns at 0 the first frame rendered runs a tick, and that tick reads the first
  // row.
  s.tickcountdown = 0;
  s.framecountdown = 0;
  s.order = 0;
  s.row = 0;
  s.breakrow = -1;
  for (s3mchannel_t& ch : s.channels) ch = s3mchannel_t{};
  s.active = EnterPattern(s);
}

void S3M_Stop(s3mreplayer_t& s) { s.active = false; }

void S3M_Tick(s3mreplayer_t& s) {
  if (s.tickcountdown == 0) {
    // Set before the row is processed, so a speed command on that row counts from the next row on.
    s.tickcountdown = s.ticksperrow - 1;
    ProcessRow(s);
  } else {
    --s.tickcountdown;
  }
  for (int32_t c = 0; c < S3M_CHANNELS; ++c)
    if (Enabled(s, c)) TickEffects(s, s.channels[c]);
}

void S3M_MixFrame(s3mreplayer_t& s, int16_t& left, int16_t& right) {
  int32_t l = 0;
  int32_t r = 0;
  for (int32_t c = 0; c < S3M_CHANNELS; ++c) {
    if (!Enabled(s, c)) continue;
    const int32_t v = FetchSample(s, s.channels[c]);
    if (s.settings[c] < 8)
      l += v;
    else
      r += v;
  }
  // Global volume 64 and master volume 48 give 3072 / 4096 = 0.75. Several loud channels on one
  // side can exceed 16 bits, hence the clamp.
  const double factor = ((s.globalvolume * s.mastervolume) & 0xFFFF) / 4096.0;
  left = static_cast<int16_t>(std::clamp(std::nearbyint(l * factor), -32768.0, 32767.0));
  right = static_cast<int16_t>(std::clamp(std::nearbyint(r * factor), -32768.0, 32767.0));
}

void S3M_Render(s3mreplayer_t& s, uint8_t* buffer, int32_t bytes) {
  const int32_t frames = bytes / 4;
  for (int32_t i = 0; i < frames; ++i) {
    if (s.active) {
      if (s.framecountdown == 0) {
        S3M_Tick(s);
        s.framecountdown = s.framespertick - 1;
      } else {
        --s.framecountdown;
      }
      S3M_MixFrame(s, s.lastleft, s.lastright);
    }
    uint8_t* out = buffer + 4 * i;
    out[0] = static_cast<uint8_t>(s.lastleft & 0xFF);
    out[1] = static_cast<uint8_t>((s.lastleft >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>(s.lastright & 0xFF);
    out[3] = static_cast<uint8_t>((s.lastright >> 8) & 0xFF);
  }
}

}  // namespace quarn
