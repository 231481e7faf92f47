// Sounds (signed 8-bit raw) and music (small modules in the S3M layout) of
// the game data, synthesised with integer arithmetic.
#include <algorithm>
#include <cstring>

#include "legacydata/ld_game.h"
#include "legacydata/ld_game_util.h"

namespace quarn {

namespace {

// ---- Sound synthesis ----

constexpr int32_t kEffectRate = 13000;

enum class wave_t { kSine, kSquare, kSaw, kTriangle };

// One sample of a waveform at a phase of 1/2^32 turns, -32768..32767.
int32_t Wave(wave_t wave, uint32_t phase) {
  switch (wave) {
    case wave_t::kSine:
      return LD_Sine16(phase >> 16) / 2;
    case wave_t::kSquare:
      return phase < 0x80000000u ? 24000 : -24000;
    case wave_t::kSaw:
      return static_cast<int32_t>(phase >> 16) - 32768;
    case wave_t::kTriangle: {
      const int32_t p = static_cast<int32_t>(phase >> 16);
      return p < 32768 ? p * 2 - 32768 : 32767 - (p - 32768) * 2;
    }
  }
  return 0;
}

uint32_t PhaseStep(int32_t hertz, int32_t rate) {
  // The shift needs 64 bits, as hertz << 32 does not fit in 32. A quarter of the rate gives a
  // quarter turn a sample: 3250 Hz at 13000 is 0x40000000. Callers add the step to a uint32_t
  // phase, whose overflow is the wrap into the next turn. rate must not be 0.
  return static_cast<uint32_t>((static_cast<uint64_t>(hertz) << 32) / static_cast<uint64_t>(rate));
}

// A sound being mixed: 32-bit sums per sample, cut to 8 bits at the end.
class TLDMix {
 public:
  explicit TLDMix(int32_t samples) : sum_(static_cast<size_t>(samples), 0) {}

  // A tone from start for length samples, volume 0..256, with a short attack
  // and a linear fade over its last fade samples.
  void Tone(int32_t start, int32_t length, int32_t hertz, wave_t wave, int32_t volume, int32_t fade) {
    uint32_t phase = 0;
    const uint32_t step = PhaseStep(hertz, kEffectRate);
    // Samples past the end of the mix are dropped, so a note may run over it, but start must not
    // be negative.
    for (int32_t i = 0; i < length && start + i < static_cast<int32_t>(sum_.size()); ++i) {
      int32_t env = 256;
      if (i < 40) env = i * 256 / 40;
      // With a fade of 780 the sample 390 before the end has 256 * 390 / 780 = 128, half level. A
      // fade of 0 keeps the tone at its volume to the last sample.
      if (fade > 0 && i > length - fade) env = env * (length - i) / fade;
      sum_[static_cast<size_t>(start + i)] += Wave(wave, phase) * volume / 256 * env / 256;
      phase += step;
    }
  }
  // A tone sliding from one pitch to another.
  void Sweep(int32_t start, int32_t length, int32_t from, int32_t to, wave_t wave, int32_t volume) {
    uint32_t phase = 0;
    for (int32_t i = 0; i < length && start + i < static_cast<int32_t>(sum_.size()); ++i) {
      // The pitch moves in a straight line: 180 to 60 over 3900 samples is at 120 by sample 1950.
      // It only changes the step added to phase, so the wave itself stays unbroken. The level
      // ramps over 200 samples at both ends.
      const int32_t hertz = from + (to - from) * i / length;
      const int32_t env = std::min(256, std::min(i, length - i) * 256 / 200);
      sum_[static_cast<size_t>(start + i)] += Wave(wave, phase) * volume / 256 * env / 256;
      phase += PhaseStep(hertz, kEffectRate);
    }
  }
  // Noise fading out from volume to nothing; smooth > 0 keeps some of the
  // last value, which dulls it.
  void Noise(int32_t start, int32_t length, int32_t volume, int32_t smooth, uint32_t seed) {
    int32_t last = 0;
    for (int32_t i = 0; i < length && start + i < static_cast<int32_t>(sum_.size()); ++i) {
      const int32_t n = static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(i), seed, 3) >> 16) - 32768;
      // smooth counts in eighths and belongs in 0 to 7. At 6 a value is three quarters the last
      // one and one quarter new noise, at 0 it is plain noise, and at 8 no noise would enter and
      // the result would be silence.
      last = (last * smooth + n * (8 - smooth)) / 8;
      const int32_t env = (length - i) * 256 / length;
      sum_[static_cast<size_t>(start + i)] += last * volume / 256 * env / 256;
    }
  }

  // Sounds added together can exceed 8 bits, so the sum is clamped and clips instead of wrapping
  // round. The bytes hold signed values: -1 is stored as 255.
  std::vector<uint8_t> Raw() const {
    std::vector<uint8_t> out(sum_.size());
    for (size_t i = 0; i < sum_.size(); ++i)
      out[i] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sum_[i] / 256, -127, 127)));
    return out;
  }

 private:
  std::vector<int32_t> sum_;
};

int32_t Seconds(int32_t milliseconds) { return kEffectRate * milliseconds / 1000; }

std::vector<uint8_t> Beeps(const std::vector<int32_t>& notes, int32_t each, wave_t wave) {
  // Notes follow each other directly, each fading over its last third, and 100 ms of silence close
  // the sound. Two notes of 180 ms make 2 * 2340 + 1300 = 5980 samples.
  TLDMix mix(Seconds(each) * static_cast<int32_t>(notes.size()) + Seconds(100));
  for (size_t k = 0; k < notes.size(); ++k)
    mix.Tone(Seconds(each) * static_cast<int32_t>(k), Seconds(each), notes[k], wave, 200, Seconds(each / 3));
  return mix.Raw();
}

// An engine loop: harmonics of a base whose period divides the loop, so
// the sound repeats without a seam at any playing rate.
std::vector<uint8_t> EngineLoop(int32_t period, int32_t periods, int32_t harmonics, uint32_t seed) {
  const int32_t length = period * periods;
  std::vector<int32_t> sum(static_cast<size_t>(length), 0);
  for (int32_t h = 1; h <= harmonics; ++h) {
    const int32_t volume = 256 / h;
    for (int32_t i = 0; i < length; ++i) {
      // The cast to 32 bits drops the whole turns and keeps the fraction. At every multiple of
      // period the phase of each harmonic is back at 0, so the sample after the last would start
      // the same wave as sample 0.
      const uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(i) * h << 32) / static_cast<uint64_t>(period));
      sum[static_cast<size_t>(i)] += Wave(h % 2 == 0 ? wave_t::kSine : wave_t::kSaw, phase) * volume / 256;
    }
  }
  // A rumble: every period a little louder or softer.
  std::vector<uint8_t> out(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const int32_t rumble = 200 + static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(i / period), seed, 1) % 56);
    out[static_cast<size_t>(i)] =
        static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sum[static_cast<size_t>(i)] * rumble / 256 / 700, -127, 127)));
  }
  return out;
}

// ---- Modules ----

struct s3mnote_t {
  uint8_t note = 255;  // octave << 4 | semitone
  uint8_t instrument = 0;
  // 255 leaves the volume byte out of the file, so the sample's own volume applies.
  uint8_t volume = 255;
};

struct s3mpattern_t {
  s3mnote_t cell[64][4];
};

struct s3msample_t {
  std::string name;
  std::vector<uint8_t> data;  // unsigned 8-bit
  bool loop;
  uint8_t volume;
};

// A single-cycle waveform of 32 samples repeated, to be looped.
s3msample_t LoopedWave(const std::string& name, wave_t wave, int32_t cycles, uint8_t volume) {
  s3msample_t s{name, {}, true, volume};
  for (int32_t i = 0; i < 32 * cycles; ++i) {
    // The data holds whole cycles only, so looping all of it leaves no step in the wave. 32
    // samples at the 8363 Hz written in the sample header sound at about 261 Hz, middle C.
    // Dividing by 300 keeps the bytes between 19 and 237.
    const uint32_t phase = static_cast<uint32_t>((i % 32) * (0x100000000ull / 32));
    s.data.push_back(static_cast<uint8_t>(128 + Wave(wave, phase) / 300));
  }
  return s;
}

s3msample_t Drum(const std::string& name, bool kick) {
  s3msample_t s{name, {}, false, 60};
  const int32_t length = kick ? 2400 : 1600;
  uint32_t phase = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t env = (length - i) * 256 / length;
    int32_t v;
    if (kick) {
      phase += PhaseStep(std::max(45, 160 - i / 12), 8363);
      v = Wave(wave_t::kSine, phase);
    } else {
      v = static_cast<int32_t>(LD_Hash(static_cast<uint32_t>(i), 17, 2) >> 16) - 32768;
    }
    s.data.push_back(static_cast<uint8_t>(128 + std::clamp(v / 256 * env / 256, -127, 127)));
  }
  return s;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// S3M pointers count paragraphs of 16 bytes, so whatever they point at has to start on one: 97
// bytes grow to 112, while 96 stay.
void AlignParagraph(std::vector<uint8_t>& b) { b.resize((b.size() + 15) & ~static_cast<size_t>(15), 0); }

// The file runs header, order list, pointer table, sample headers, patterns, sample data. Pointer
// slots are reserved first and filled once each block's place is known. Places are kept as
// offsets, since b may reallocate whenever it grows.
std::vector<uint8_t> WriteS3M(const std::string& title, int32_t speed, int32_t tempo, const std::vector<uint8_t>& orders,
                              const std::vector<s3msample_t>& samples, const std::vector<s3mpattern_t>& patterns) {
  std::vector<uint8_t> b(96, 0);
  std::memcpy(b.data(), title.data(), std::min<size_t>(title.size(), 27));
  b[28] = 0x1A;
  b[29] = 16;
  std::vector<uint8_t> order = orders;
  order.push_back(255);
  if (order.size() % 2 != 0) order.push_back(255);
  Put16(b, 32, static_cast<uint32_t>(order.size()));
  Put16(b, 34, static_cast<uint32_t>(samples.size()));
  Put16(b, 36, static_cast<uint32_t>(patterns.size()));
  Put16(b, 40, 0x1320);
  Put16(b, 42, 2);  // unsigned samples
  std::memcpy(b.data() + 44, "SCRM", 4);
  b[48] = 64;
  b[49] = static_cast<uint8_t>(speed);
  b[50] = static_cast<uint8_t>(tempo);
  b[51] = 0x80 | 48;
  // Channels 0 and 2 to the left, 1 and 3 to the right, the rest off.
  for (int32_t c = 0; c < 32; ++c) b[64 + static_cast<size_t>(c)] = 255;
  b[64] = 0;
  b[65] = 8;
  b[66] = 1;
  b[67] = 9;
  b.insert(b.end(), order.begin(), order.end());
  const size_t pointers = b.size();
  b.resize(b.size() + 2 * (samples.size() + patterns.size()), 0);
  AlignParagraph(b);
  std::vector<size_t> headers;
  for (size_t i = 0; i < samples.size(); ++i) {
    headers.push_back(b.size());
    Put16(b, pointers + 2 * i, static_cast<uint32_t>(b.size() / 16));
    b.resize(b.size() + 80, 0);
  }
  for (size_t p = 0; p < patterns.size(); ++p) {
    AlignParagraph(b);
    Put16(b, pointers + 2 * (samples.size() + p), static_cast<uint32_t>(b.size() / 16));
    const size_t start = b.size();
    b.resize(b.size() + 2, 0);
    for (int32_t row = 0; row < 64; ++row) {
      for (int32_t ch = 0; ch < 4; ++ch) {
        const s3mnote_t& n = patterns[p].cell[row][ch];
        if (n.note == 255) continue;
        // The low five bits are the channel, 32 says that note and instrument follow, 64 that a
        // volume does too. Channel 2 with a volume is 2 + 32 + 64 = 98.
        b.push_back(static_cast<uint8_t>(ch | 32 | (n.volume != 255 ? 64 : 0)));
        b.push_back(n.note);
        b.push_back(n.instrument);
        if (n.volume != 255) b.push_back(n.volume);
      }
      // Ends the row. Empty rows need it too, as a reader counts these zeros to find its 64 rows.
      b.push_back(0);
    }
    Put16(b, start, static_cast<uint32_t>(b.size() - start));
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    AlignParagraph(b);
    const s3msample_t& s = samples[i];
    const size_t h = headers[i];
    const uint32_t paragraph = static_cast<uint32_t>(b.size() / 16);
    b[h] = 1;
    std::memcpy(b.data() + h + 1, s.name.data(), std::min<size_t>(s.name.size(), 12));
    // The paragraph number is split, its high byte at 13 and its low 16 bits at 14. It is known
    // only now that the patterns are written, which is why the header offsets were saved.
    b[h + 13] = static_cast<uint8_t>(paragraph >> 16);
    Put16(b, h + 14, paragraph & 0xFFFF);
    Put32(b, h + 16, static_cast<uint32_t>(s.data.size()));
    Put32(b, h + 20, 0);
    Put32(b, h + 24, s.loop ? static_cast<uint32_t>(s.data.size()) : 0);
    b[h + 28] = s.volume;
    b[h + 31] = s.loop ? 1 : 0;
    Put32(b, h + 32, 8363);
    std::memcpy(b.data() + h + 48, s.name.data(), std::min<size_t>(s.name.size(), 27));
    std::memcpy(b.data() + h + 76, "SCRS", 4);
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return b;
}

// A piece: a key, a mood (major or minor), a chord round and a seed for the
// tune. Each pattern is four bars of sixteen rows, one chord a bar.
struct songdesign_t {
  const char* file;
  const char* title;
  int32_t root;  // semitone of the key, 0 = C
  bool minor;
  // Ticks a row. With tempo it sets the pace, speed * 2.5 / tempo seconds a row: 6 at tempo 125 is
  // 0.12 seconds, so a pattern of 64 rows lasts 7.68.
  int32_t speed;
  int32_t tempo;
  int32_t chords[4];  // scale degrees 0..6
  uint32_t seed;
  int32_t patterns;
};

uint8_t Note(int32_t octave, int32_t semitone) {
  // Carries a semitone outside 0..11 into the octave, as the low four bits hold the semitone
  // alone: octave 3 with semitone 14 becomes octave 4, semitone 2, stored as 0x42.
  while (semitone < 0) {
    semitone += 12;
    --octave;
  }
  octave += semitone / 12;
  return static_cast<uint8_t>((octave << 4) | (semitone % 12));
}

std::vector<uint8_t> ComposeSong(const songdesign_t& d) {
  static const int32_t kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int32_t kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int32_t* scale = d.minor ? kMinor : kMajor;
  const auto degree = [&](int32_t deg) {
    // Rounds down for negative degrees, so -1 is the seventh note of the octave below. Degree 9 in
    // major is scale[2] + 12 = 16 semitones above the root.
    const int32_t o = deg >= 0 ? deg / 7 : (deg - 6) / 7;
    return d.root + scale[((deg % 7) + 7) % 7] + 12 * o;
  };
  std::vector<s3mpattern_t> patterns(static_cast<size_t>(d.patterns));
  for (int32_t p = 0; p < d.patterns; ++p) {
    s3mpattern_t& pat = patterns[static_cast<size_t>(p)];
    for (int32_t bar = 0; bar < 4; ++bar) {
      const int32_t chord = d.chords[(bar + p) % 4];
      for (int32_t step = 0; step < 16; ++step) {
        const int32_t row = bar * 16 + step;
        const uint32_t h = LD_Hash(d.seed, static_cast<uint32_t>(p * 64 + row), 99);
        // Lead: chord tones on the strong steps, passing notes between.
        if (step % 2 == 0 && (h % 5 != 0 || step == 0)) {
          // On steps 0, 4, 8 and 12 this picks the chord's root, third or fifth. On the even steps
          // between, h % 5 == 0 has already meant a rest, so the note lies one to four degrees
          // above the root.
          const int32_t tone = step % 4 == 0 ? chord + 2 * static_cast<int32_t>(h % 3) : chord + static_cast<int32_t>(h % 5);
          pat.cell[row][0] = {Note(5, degree(tone)), 1, static_cast<uint8_t>(step % 8 == 0 ? 48 : 36)};
        }
        // Bass: the root on every beat, the fifth on the off-beats of some bars.
        if (step % 4 == 0) pat.cell[row][1] = {Note(3, degree(chord)), 2, 56};
        if (step % 4 == 2 && (bar + p) % 2 == 1) pat.cell[row][1] = {Note(3, degree(chord + 4)), 2, 40};
        // Drums.
        if (step % 8 == 0) pat.cell[row][2] = {Note(4, 0), 3, 64};
        else if (step % 8 == 4) pat.cell[row][2] = {Note(4, 0), 4, 56};
        else if (step % 2 == 0) pat.cell[row][2] = {Note(5, 0), 4, 20};
        // Arpeggio of the chord.
        if (step % 2 == 1) pat.cell[row][3] = {Note(4, degree(chord + 2 * ((step / 2) % 3))), 5, 28};
      }
    }
  }
  std::vector<uint8_t> orders;
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t p = 0; p < d.patterns; ++p) orders.push_back(static_cast<uint8_t>(p));
  // The instrument numbers in the cells above are places in this list counted from 1: lead 1, bass
  // 2, kick 3, snare 4, arp 5. A new order here would swap the instruments of every song.
  const std::vector<s3msample_t> samples = {
      LoopedWave("lead", wave_t::kSquare, 32, 40), LoopedWave("bass", wave_t::kTriangle, 32, 56), Drum("kick", true),
      Drum("snare", false), LoopedWave("arp", wave_t::kSaw, 32, 32)};
  return WriteS3M(d.title, d.speed, d.tempo, orders, samples, patterns);
}

}  // namespace

std::vector<ldentry_t> LD_MakeSounds() {
  std::vector<ldentry_t> out;
  const auto add = [&out](const char* name, std::vector<uint8_t> data) { out.push_back({name, std::move(data)}); };
  add("AUTOMATI.RAW", Beeps({523, 659}, 180, wave_t::kSine));
  add("CIRCUIT.RAW", Beeps({392, 523, 659}, 160, wave_t::kSine));
  {
    TLDMix crash(Seconds(700));
    crash.Noise(0, Seconds(700), 256, 2, 5);
    crash.Sweep(0, Seconds(300), 180, 60, wave_t::kSaw, 120);
    add("CRASH.RAW", crash.Raw());
  }
  {
    TLDMix skid(Seconds(800));
    skid.Noise(0, Seconds(800), 140, 6, 9);
    skid.Tone(0, Seconds(800), 1150, wave_t::kTriangle, 90, 0);
    add("DERRAPE.RAW", skid.Raw());
  }
  add("EXTTIME.RAW", Beeps({523, 587, 659, 784}, 110, wave_t::kSquare));
  add("GAMEOVER.RAW", Beeps({392, 349, 311, 262}, 260, wave_t::kTriangle));
  add("GO.RAW", Beeps({880}, 600, wave_t::kSquare));
  add("LAPREC.RAW", Beeps({523, 659, 784, 1047, 784, 1047}, 120, wave_t::kSquare));
  add("MANUAL.RAW", Beeps({659, 523}, 180, wave_t::kSine));
  // The countdown climbs in pitch: THREE at 392 Hz, TWO at 440, ONE at 494, then GO at 880, held
  // for 600 ms against their 250.
  add("ONE.RAW", Beeps({494}, 250, wave_t::kSquare));
  {
    TLDMix start(Seconds(1200));
    start.Sweep(0, Seconds(1200), 70, 320, wave_t::kSaw, 220);
    add("STARTECH.RAW", start.Raw());
  }
  add("THREE.RAW", Beeps({392}, 250, wave_t::kSquare));
  add("TIMEOVER.RAW", Beeps({200, 200}, 400, wave_t::kSquare));
  add("TWO.RAW", Beeps({440}, 250, wave_t::kSquare));
  add("UNBELI.RAW", Beeps({784, 988, 1175, 1568, 1175, 1568, 1976}, 70, wave_t::kSine));
  add("VIHECUL.RAW", Beeps({415, 523, 415, 523}, 150, wave_t::kTriangle));
  // The engine banks: played at 11025 + 100 m samples a second for band m.
  add("MOTOR0.RAW", EngineLoop(64, 64, 6, 1));
  // 80 * 52 = 4160 samples, close to the 64 * 64 = 4096 of MOTOR0. In band 0 the longer period
  // gives a base of 11025 / 80, about 138 Hz, against 172 for MOTOR0.
  add("MOTOR1.RAW", EngineLoop(80, 52, 4, 2));
  return out;
}

std::vector<ldentry_t> LD_MakeMusic(int32_t tracks) {
  std::vector<songdesign_t> songs = {
      {"MENUS.S3M", "Quarn Brell", 0, false, 6, 125, {0, 4, 5, 3}, 1, 3},
      {"SCIRCUIT.S3M", "Results", 7, false, 6, 110, {0, 3, 4, 0}, 2, 2},
      {"FINAL.S3M", "Victory Lap", 2, false, 5, 130, {0, 5, 3, 4}, 3, 3},
      {"FIN.S3M", "The End", 9, true, 7, 100, {0, 5, 2, 6}, 4, 2},
  };
  static const char* const kRaceTitles[] = {"Green Light", "Full Throttle", "Last Corner", "Pit Lane",
                                            "Slipstream", "Chequered", "Night Race", "Pole", "Grid"};
  static const char* const kRaceFiles[] = {"BRELL1.S3M", "BRELL2.S3M", "BRELL3.S3M", "BRELL4.S3M", "BRELL5.S3M",
                                           "BRELL6.S3M", "BRELL7.S3M", "BRELL8.S3M", "BRELL9.S3M"};
  // Nine is the size of both name tables; a count of zero or less adds no race song. For t = 1 the
  // key is 9, minor, at tempo 146 with chords 0, 4, 4, 6. The tempo tops out at 188, which fits
  // the single byte WriteS3M gives it.
  for (int32_t t = 0; t < std::min(tracks, 9); ++t)
    songs.push_back({kRaceFiles[t], kRaceTitles[t], (5 * t + 4) % 12, t % 2 == 1, 4, 140 + 6 * t,
                     {0, (3 + t) % 7, 4, (5 + t) % 7}, 10u + static_cast<uint32_t>(t), 3});
  std::vector<ldentry_t> out;
  for (const songdesign_t& s : songs) out.push_back({s.file, ComposeSong(s)});
  return out;
}

}  // namespace quarn
