#include "platform/sys_midi.h"

#include <algorithm>
#include <atomic>

#include <fluidsynth.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sys_audio.h"

namespace quarn {

sysmidieventhook_t Sys_MidiEventHook = nullptr;
sysmidirenderhook_t Sys_MidiRenderHook = nullptr;
bool Sys_MidiFreeRun = false;

namespace {

constexpr int32_t AHEAD = SYSMIDI_RATE / 5;
constexpr int64_t BLOCK_TIME = static_cast<int64_t>(SYSMIDI_BLOCK) * 1000000;  // microseconds x rate
constexpr int64_t MAX_PENDING = BLOCK_TIME * SYSMIDI_RATE * 3600;              // an hour of silence at most

const char* const soundfonts[] = {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                  "/usr/share/sounds/sf2/TimGM6mb.sf2"};

// One synthesizer for the whole run: the soundfont loads once.
fluid_settings_t* settings = nullptr;
fluid_synth_t* synth = nullptr;
int fontid = 0;  // of the loaded soundfont
bool streamopen = false;

// The first font on the list that is there and reads as a soundfont.
const char* FindFont() {
  for (const char* name : soundfonts) {
    std::error_code error;
    if (std::filesystem::exists(name, error) && fluid_is_soundfont(name)) return name;
  }
  return nullptr;
}

// The synthesizer starts with room for fewer voices than it may sound at
// once, and gets more, up to its full count, before a note could find
// none free: a song holds only the voices it needs, and no note takes
// another's voice that would have kept it with the full count from the
// start. A voice a note stopped or took counts as sounding until the next
// block is rendered, so the sounding voices and the most a note can start
// are all that a note can find taken.
constexpr int FULL_POLYPHONY = 256;
constexpr int FIRST_POLYPHONY = 32;
int notevoices = FULL_POLYPHONY;  // the most voices one note can start from the loaded font

void MakeRoomForNote() {
  const int polyphony = fluid_synth_get_polyphony(synth);
  if (polyphony >= FULL_POLYPHONY) return;
  const int wanted = fluid_synth_get_active_voice_count(synth) + notevoices;
  if (wanted <= polyphony) return;
  fluid_synth_set_polyphony(synth, std::min(FULL_POLYPHONY, std::max(wanted, 2 * polyphony)));
}

// The font put together in memory that the synthesizer sounds from instead
// of the whole file (null: the file), and whether the loaded font is it.
std::shared_ptr<const sysmidifont_t> fontimage;
bool imageloaded = false;

// The name under which the loader below hands the font image to the
// synthesizer; no file has it. Each image gets a name of its own: the
// synthesizer keeps the samples it read under the font's name.
const char* const IMAGE_NAME = "\x01quarn-font-image-";
std::string imagename;
int32_t imagecount = 0;

// A reader over the font image: its parts in order, the stretches of the
// source file read through a file of its own.
struct imagefile_t {
  std::shared_ptr<const sysmidifont_t> font;
  std::FILE* file = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

void* ImageOpen(const char* filename) {
  auto* f = new imagefile_t;
  if (fontimage == nullptr || imagename != filename) {
    // A font file: read as it is, the whole file one part.
    f->file = std::fopen(filename, "rb");
    if (f->file == nullptr || fseeko(f->file, 0, SEEK_END) != 0 || (f->size = ftello(f->file)) < 0) {
      if (f->file != nullptr) std::fclose(f->file);
      delete f;
      return nullptr;
    }
    return f;
  }
  f->font = fontimage;
  for (const sysmidifontpart_t& part : f->font->parts) f->size += part.length;
  f->file = std::fopen(f->font->source.c_str(), "rb");
  if (f->file == nullptr) {
    delete f;
    return nullptr;
  }
  return f;
}

int ImageRead(void* buffer, fluid_long_long_t count, void* handle) {
  auto* f = static_cast<imagefile_t*>(handle);
  if (count < 0 || count > f->size - f->position) return FLUID_FAILED;
  auto* out = static_cast<uint8_t*>(buffer);
  if (f->font == nullptr) {
    if (fseeko(f->file, static_cast<off_t>(f->position), SEEK_SET) != 0 ||
        std::fread(out, 1, static_cast<size_t>(count), f->file) != static_cast<size_t>(count))
      return FLUID_FAILED;
    f->position += count;
    return FLUID_OK;
  }
  int64_t at = 0;  // of the part in the image
  int64_t left = count;
  for (const sysmidifontpart_t& part : f->font->parts) {
    if (left == 0) break;
    if (f->position >= at + part.length) {
      at += part.length;
      continue;
    }
    const int64_t skip = f->position - at;
    const int64_t n = std::min(left, part.length - skip);
    if (part.fromfile) {
      if (fseeko(f->file, static_cast<off_t>(part.offset + skip), SEEK_SET) != 0 ||
          std::fread(out, 1, static_cast<size_t>(n), f->file) != static_cast<size_t>(n))
        return FLUID_FAILED;
    } else {
      if (part.offset < 0 || part.offset + skip + n > static_cast<int64_t>(f->font->data.size())) return FLUID_FAILED;
      std::copy_n(f->font->data.data() + part.offset + skip, n, out);
    }
    out += n;
    left -= n;
    f->position += n;
    at += part.length;
  }
  return left == 0 ? FLUID_OK : FLUID_FAILED;
}

int ImageSeek(void* handle, fluid_long_long_t offset, int origin) {
  auto* f = static_cast<imagefile_t*>(handle);
  int64_t to = offset;
  if (origin == SEEK_CUR) to += f->position;
  if (origin == SEEK_END) to += f->size;
  if (to < 0 || to > f->size) return FLUID_FAILED;
  f->position = to;
  return FLUID_OK;
}

fluid_long_long_t ImageTell(void* handle) { return static_cast<imagefile_t*>(handle)->position; }

int ImageClose(void* handle) {
  auto* f = static_cast<imagefile_t*>(handle);
  std::fclose(f->file);
  delete f;
  return FLUID_OK;
}

// Loads the font image, or the whole file when there is none or the
// synthesizer refuses it; the font's id, FLUID_FAILED when neither loads.
int LoadFont() {
  imageloaded = false;
  if (fontimage != nullptr) {
    imagename = IMAGE_NAME + std::to_string(++imagecount);
    const int id = fluid_synth_sfload(synth, imagename.c_str(), 0);
    if (id != FLUID_FAILED) {
      imageloaded = true;
      notevoices = fontimage->notevoices > 0 ? fontimage->notevoices : FULL_POLYPHONY;
      return id;
    }
  }
  notevoices = FULL_POLYPHONY;
  const char* font = FindFont();
  return font != nullptr ? fluid_synth_sfload(synth, font, 0) : FLUID_FAILED;
}

bool LoadSynth() {
  if (synth != nullptr) return true;
  const char* font = FindFont();
  if (font == nullptr) return false;
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", SYSMIDI_RATE);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(settings, "synth.polyphony", FIRST_POLYPHONY);
  // A General MIDI font is large (the default one is 140 MB): read the
  // samples of an instrument when a channel first selects it, not all of
  // them at start-up.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  synth = new_fluid_synth(settings);
  if (synth != nullptr) {
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (loader != nullptr) {
      fluid_sfloader_set_callbacks(loader, ImageOpen, ImageRead, ImageSeek, ImageTell, ImageClose);
      fluid_synth_add_sfloader(synth, loader);
    }
  }
  if (synth == nullptr || (fontid = LoadFont()) == FLUID_FAILED) {
    if (synth != nullptr) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    synth = nullptr;
    settings = nullptr;
    return false;
  }
  return true;
}

// Renders and drops what the synthesizer still holds of the last stream (the
// reset stops its voices, not the samples mixed ahead), so that a stream
// opened afresh starts from silence and plays alike every time.
void DrainSynth() {
  float block[SYSMIDI_BLOCK * 2];
  for (int32_t i = 0; i < 2 * SYSMIDI_RATE / SYSMIDI_BLOCK; ++i) {
    fluid_synth_write_float(synth, SYSMIDI_BLOCK, block, 0, 2, block, 1, 2);
    if (std::all_of(std::begin(block), std::end(block), [](float v) { return v == 0.0f; })) return;
  }
}

// One block as 16-bit samples, rounded without dither: the synthesizer's
// own 16-bit output dithers from a position that runs on across streams.
void RenderBlock(int16_t* out) {
  if (synth == nullptr) {
    std::fill(out, out + SYSMIDI_BLOCK * 2, int16_t{0});
    return;
  }
  float block[SYSMIDI_BLOCK * 2];
  fluid_synth_write_float(synth, SYSMIDI_BLOCK, block, 0, 2, block, 1, 2);
  for (int32_t i = 0; i < SYSMIDI_BLOCK * 2; ++i) {
    const float v = std::clamp(block[i] * 32768.0f, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
}

// A reset gives every channel its default instrument, whose samples the
// synthesizer then holds (the grand piano and the drum kit are most of what a
// font loads). Each channel is left without one until it plays a note
// before any program change, and then gets the very instrument the reset
// chose, its bank selection kept: channels a song never plays hold nothing.
struct defaultpreset_t {
  int sfont = 0;
  int bank = 0;
  int program = 0;
  bool pending = false;
};
defaultpreset_t defaultpresets[16];

// A program change is held until the channel's next note, with the bank
// selected at the change: the samples of an instrument a song chooses but
// does not play yet (or ever) are not read. The change sets no sound of its
// own, and notes still sounding keep their instrument either way.
struct pendingprogram_t {
  int bank = 0;
  int program = 0;
  bool pending = false;
};
pendingprogram_t pendingprograms[16];

// The reset runs with the font's banks moved out of reach, so that it finds
// no instrument to select: selecting one would read its samples (about 19 MB
// for the piano and the drum kit) only for the unset below to drop them,
// at every song's start.
void ResetChannels() {
  fluid_synth_set_bank_offset(synth, fontid, 1 << 20);
  fluid_synth_system_reset(synth);
  fluid_synth_set_bank_offset(synth, fontid, 0);
  for (int channel = 0; channel < 16; ++channel) {
    pendingprograms[channel].pending = false;
    defaultpreset_t& d = defaultpresets[channel];
    d.pending = fluid_synth_get_program(synth, channel, &d.sfont, &d.bank, &d.program) == FLUID_OK &&
                fluid_synth_unset_program(synth, channel) == FLUID_OK;
    // A reset names no font (any that has the instrument): there is one.
    if (d.sfont == 0) d.sfont = fontid;
  }
}

void SelectDefaultPreset(int channel) {
  defaultpreset_t& d = defaultpresets[channel];
  if (!d.pending) return;
  d.pending = false;
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(synth, channel, &sfont, &bank, &program);
  fluid_synth_program_select(synth, channel, d.sfont, d.bank, d.program);
  fluid_synth_bank_select(synth, channel, bank);
}

void HoldProgramChange(int channel, int program) {
  defaultpresets[channel].pending = false;
  pendingprogram_t& p = pendingprograms[channel];
  int sfont = 0, current = 0;
  p.program = program;
  p.pending = fluid_synth_get_program(synth, channel, &sfont, &p.bank, &current) == FLUID_OK;
  if (!p.pending) fluid_synth_program_change(synth, channel, program);
}

void SelectHeldProgram(int channel) {
  pendingprogram_t& p = pendingprograms[channel];
  if (!p.pending) return;
  p.pending = false;
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(synth, channel, &sfont, &bank, &program);
  if (bank != p.bank) fluid_synth_bank_select(synth, channel, p.bank);
  fluid_synth_program_change(synth, channel, p.program);
  if (bank != p.bank) fluid_synth_bank_select(synth, channel, bank);
}

// Replaces the loaded font by the one to load now. Every channel keeps the
// instrument it had, chosen again from the new font, and its bank and
// held selections; notes still sounding stop.
void SwapFont() {
  struct kept_t {
    bool has = false;
    int bank = 0;
    int program = 0;
    int registerbank = 0;
  } kept[16];
  for (int channel = 0; channel < 16; ++channel) {
    kept_t& k = kept[channel];
    int sfont = 0, program = 0;
    fluid_synth_get_program(synth, channel, &sfont, &k.registerbank, &program);
    if (fluid_preset_t* preset = fluid_synth_get_channel_preset(synth, channel)) {
      k.has = true;
      k.bank = fluid_preset_get_banknum(preset);
      k.program = fluid_preset_get_num(preset);
    }
  }
  fluid_synth_sfunload(synth, fontid, 0);
  fontid = LoadFont();
  if (fontid == FLUID_FAILED) fontid = 0;
  for (int channel = 0; channel < 16; ++channel) {
    const kept_t& k = kept[channel];
    if (k.has) fluid_synth_program_select(synth, channel, fontid, k.bank, k.program);
    fluid_synth_bank_select(synth, channel, k.registerbank);
    if (defaultpresets[channel].pending) defaultpresets[channel].sfont = fontid;
  }
}

void AllNotesOff() {
  if (synth == nullptr) return;
  for (int channel = 0; channel < 16; ++channel) fluid_synth_all_notes_off(synth, channel);
}

void Dispatch(uint32_t word) {
  if (synth == nullptr) return;
  const int status = word & 0xF0;
  const int channel = word & 0x0F;
  const int data1 = (word >> 8) & 0x7F;
  const int data2 = (word >> 16) & 0x7F;
  switch (status) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x90:
      if (data2 == 0) {
        fluid_synth_noteoff(synth, channel, data1);
      } else {
        SelectDefaultPreset(channel);
        SelectHeldProgram(channel);
        MakeRoomForNote();
        fluid_synth_noteon(synth, channel, data1, data2);
      }
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, data1, data2);
      break;
    case 0xC0:
      HoldProgramChange(channel, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
      break;
    default:
      break;
  }
}

// Hands a buffer back: done and no longer queued. Players poll the flag
// without the lock (Sys_MidiHeaderFlags), so it is stored with release
// order after everything the thread did with the buffer.
void MarkDone(sysmidihdr_t* h) {
  std::atomic_ref<uint32_t>(h->flags).store((h->flags & ~MHDR_INQUEUE) | MHDR_DONE, std::memory_order_release);
}

uint32_t Long(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

class TSysMidiStream {
 public:
  sysmidicallback_t callback = nullptr;
  void* instance = nullptr;
  int32_t stream = -1;
  int32_t division = SYSMIDI_DIVISION;
  int64_t tempo = SYSMIDI_TEMPO;

  std::mutex lock;
  std::condition_variable wake;
  std::deque<sysmidihdr_t*> queue;
  // A callback the thread delivers, with the offset of the event a position
  // callback reports (set into the header only when it is delivered: one
  // pass may raise several for the same header).
  struct notice_t {
    uint32_t message;
    sysmidihdr_t* header;
    uint32_t offset;
  };
  std::vector<notice_t> notices;
  uint32_t offset = 0;        // of the next event in the front buffer
  bool deltaadded = false;    // the next event's delay is in pending
  int64_t pending = 0;        // microseconds x rate until the next event
  int64_t frames = 0;
  bool running = false;
  bool quit = false;
  // The open's reset, gain and drain of the synthesizer are still to be
  // done: the synthesizer and its font load when the stream first sounds.
  bool fresh = true;
  float gain = 0.2f;
  std::thread thread;

  // Loads the synthesizer on first use and gives it the state a fresh open
  // leaves; false when it could not load (the stream then plays silence).
  bool ReadyLocked() {
    if (fresh) {
      fresh = false;
      if (!LoadSynth()) return false;
      ResetChannels();
      fluid_synth_set_gain(synth, gain);
      DrainSynth();
    }
    return synth != nullptr;
  }

  void Run();
  void RewindLocked() {
    offset = 0;
    deltaadded = false;
    pending = 0;
  }
  void ReturnAllLocked() {
    for (sysmidihdr_t* h : queue) {
      MarkDone(h);
      notices.push_back({MOM_DONE, h, 0});
    }
    queue.clear();
    RewindLocked();
    wake.notify_all();
  }
  void Deliver(std::unique_lock<std::mutex>& guard) {
    if (notices.empty()) return;
    std::vector<notice_t> list;
    list.swap(notices);
    guard.unlock();
    // Without a callback nobody reads the headers' offsets either.
    if (callback != nullptr)
      for (const notice_t& n : list) {
        if (n.message == MOM_POSITIONCB) n.header->offset = n.offset;
        callback(this, n.message, instance, n.header);
      }
    guard.lock();
  }
  // Dispatches the events due by the next block; the notices they raise.
  void DispatchDueLocked() {
    while (!queue.empty() && pending <= 0) {
      sysmidihdr_t* h = queue.front();
      const uint32_t length = std::min(h->bytesrecorded, h->bufferlength);
      if (offset + 12 > length) {
        MarkDone(h);
        queue.pop_front();
        notices.push_back({MOM_DONE, h, 0});
        offset = 0;
        deltaadded = false;
        continue;
      }
      const char* e = h->data + offset;
      if (!deltaadded) {
        const __int128 t = static_cast<__int128>(Long(e)) * tempo * SYSMIDI_RATE / division;
        pending += t > MAX_PENDING ? MAX_PENDING : static_cast<int64_t>(t);
        deltaadded = true;
        if (pending > 0) break;
      }
      const uint32_t word = Long(e + 8);
      const uint32_t type = (word >> 24) & 0x3F;
      uint32_t size = 12;
      if ((word & MEVT_F_LONG) != 0) {
        size += ((word & 0xFFFFFF) + 3) & ~3u;
      } else if (type == 1) {
        if ((word & 0xFFFFFF) != 0) tempo = word & 0xFFFFFF;
      } else if (type == 0) {
        if (Sys_MidiEventHook != nullptr) Sys_MidiEventHook(frames, word);
        Dispatch(word);
      }
      if ((word & MEVT_F_CALLBACK) != 0) notices.push_back({MOM_POSITIONCB, h, offset});
      offset += size;
      deltaadded = false;
    }
  }
};

void TSysMidiStream::Run() {
  int16_t block[SYSMIDI_BLOCK * 2];
  auto pacestart = std::chrono::steady_clock::now();
  int64_t pacedframes = 0;
  std::unique_lock<std::mutex> guard(lock);
  while (!quit) {
    Deliver(guard);
    if (quit) break;
    if (!running) {
      wake.wait_for(guard, std::chrono::milliseconds(5));
      pacestart = std::chrono::steady_clock::now();
      pacedframes = 0;
      continue;
    }
    if (stream >= 0) {
      if (Sys_AudioStreamQueued(stream) >= AHEAD) {
        wake.wait_for(guard, std::chrono::milliseconds(5));
        continue;
      }
    } else if (!Sys_MidiFreeRun) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pacestart).count();
      if (pacedframes * 1000000 > us * SYSMIDI_RATE) {
        wake.wait_for(guard, std::chrono::milliseconds(2));
        continue;
      }
    }
    DispatchDueLocked();
    RenderBlock(block);
    if (Sys_MidiRenderHook != nullptr) Sys_MidiRenderHook(frames, block, SYSMIDI_BLOCK);
    frames += SYSMIDI_BLOCK;
    pacedframes += SYSMIDI_BLOCK;
    if (!queue.empty() && deltaadded) pending -= BLOCK_TIME;
    if (stream >= 0) Sys_AudioStreamWrite(stream, block, SYSMIDI_BLOCK);
    if (Sys_MidiFreeRun && stream < 0) {
      // Lets the callers in between blocks.
      guard.unlock();
      std::this_thread::yield();
      guard.lock();
    }
  }
  Deliver(guard);
}

int32_t Sys_MidiOutNumDevs() { return 1; }

int32_t Sys_MidiOutGetDevCaps(int32_t device, sysmidicaps_t& caps) {
  if (device < MIDI_MAPPER || device >= Sys_MidiOutNumDevs()) return MIDI_BADDEVICEID;
  caps.name = device == MIDI_MAPPER ? "Microsoft MIDI Mapper" : "General MIDI synthesizer";
  caps.support = MIDICAPS_VOLUME | MIDICAPS_STREAM;
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamOpen(TSysMidiStream*& stream, int32_t device, sysmidicallback_t callback, void* instance) {
  stream = nullptr;
  if (device < MIDI_MAPPER || device >= Sys_MidiOutNumDevs()) return MIDI_BADDEVICEID;
  if (streamopen) return MIDI_ALLOCATED;
  // A General MIDI font's tables take tens of milliseconds and megabytes:
  // they load when the stream first plays or takes a message, not here.
  if (synth == nullptr && FindFont() == nullptr) return MIDI_NODRIVER;
  auto* s = new TSysMidiStream;
  s->callback = callback;
  s->instance = instance;
  s->stream = Sys_AudioIsOpen() ? Sys_AudioStreamOpen(SYSMIDI_RATE, 2, 1) : -1;
  streamopen = true;
  s->thread = std::thread([s] { s->Run(); });
  stream = s;
  if (callback != nullptr) callback(s, MOM_OPEN, instance, nullptr);
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamClose(TSysMidiStream*& stream) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(stream->lock);
    stream->running = false;
    stream->ReturnAllLocked();
    stream->quit = true;
    stream->wake.notify_all();
  }
  stream->thread.join();
  AllNotesOff();
  if (stream->stream >= 0) Sys_AudioStreamClose(stream->stream);
  if (stream->callback != nullptr) stream->callback(stream, MOM_CLOSE, stream->instance, nullptr);
  delete stream;
  stream = nullptr;
  streamopen = false;
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamSetTimeDivision(TSysMidiStream* stream, int32_t division) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  // Only ticks a quarter note; SMPTE divisions (bit 15) are refused.
  if (division <= 0 || division > 0x7FFF) return MIDI_INVALPARAM;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->division = division;
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamTimeDivision(TSysMidiStream* stream) {
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> guard(stream->lock);
  return stream->division;
}

int32_t Sys_MidiOutPrepareHeader(TSysMidiStream* stream, sysmidihdr_t* header) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  if (header == nullptr || header->data == nullptr) return MIDI_INVALPARAM;
  std::lock_guard<std::mutex> guard(stream->lock);
  header->flags |= MHDR_PREPARED;
  return MIDI_NOERROR;
}

int32_t Sys_MidiOutUnprepareHeader(TSysMidiStream* stream, sysmidihdr_t* header) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  if (header == nullptr) return MIDI_INVALPARAM;
  std::lock_guard<std::mutex> guard(stream->lock);
  if ((header->flags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  header->flags &= ~MHDR_PREPARED;
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamOut(TSysMidiStream* stream, sysmidihdr_t* header) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  if (header == nullptr || header->data == nullptr) return MIDI_INVALPARAM;
  std::lock_guard<std::mutex> guard(stream->lock);
  if ((header->flags & MHDR_PREPARED) == 0) return MIDIERR_UNPREPARED;
  if ((header->flags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  header->flags = (header->flags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
  stream->queue.push_back(header);
  stream->wake.notify_all();
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamRestart(TSysMidiStream* stream) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->ReadyLocked();
  stream->running = true;
  stream->wake.notify_all();
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamPause(TSysMidiStream* stream) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->running = false;
  AllNotesOff();
  if (stream->stream >= 0) Sys_AudioStreamClear(stream->stream);
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamStop(TSysMidiStream* stream) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->running = false;
  AllNotesOff();
  stream->ReturnAllLocked();
  if (stream->stream >= 0) Sys_AudioStreamClear(stream->stream);
  return MIDI_NOERROR;
}

int32_t Sys_MidiOutReset(TSysMidiStream* stream) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->running = false;
  // A stream that never sounded has nothing to reset: its first use resets
  // the synthesizer whole.
  if (!stream->fresh && synth != nullptr) {
    AllNotesOff();
    for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(synth, channel, 121, 0);
  }
  stream->ReturnAllLocked();
  if (stream->stream >= 0) Sys_AudioStreamClear(stream->stream);
  return MIDI_NOERROR;
}

int32_t Sys_MidiOutShortMsg(TSysMidiStream* stream, uint32_t message) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  if ((message & 0x80) == 0 || (message & 0xF0) == 0xF0) return MIDI_INVALPARAM;
  std::lock_guard<std::mutex> guard(stream->lock);
  if (stream->ReadyLocked()) Dispatch(message);
  return MIDI_NOERROR;
}

int32_t Sys_MidiOutSetVolume(TSysMidiStream* stream, uint32_t volume) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  stream->gain = 0.2f * static_cast<float>(volume & 0xFFFF) / 65535.0f;
  if (!stream->fresh && synth != nullptr) fluid_synth_set_gain(synth, stream->gain);
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamEdit(TSysMidiStream* stream, sysmidiedit_t edit, void* context) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  if (edit == nullptr) return MIDI_INVALPARAM;
  // The thread reads queued events only under this lock.
  std::lock_guard<std::mutex> guard(stream->lock);
  edit(context);
  return MIDI_NOERROR;
}

uint32_t Sys_MidiHeaderFlags(const sysmidihdr_t* header) {
  // The thread writes the flags only under its lock and the done flag with
  // release order; no writer changes them while this reads.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header->flags)).load(std::memory_order_acquire);
}

int64_t Sys_MidiFramesRendered(TSysMidiStream* stream) {
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> guard(stream->lock);
  return stream->frames;
}

std::string Sys_MidiFontFile() {
  const char* font = FindFont();
  return font != nullptr ? font : "";
}

int32_t Sys_MidiStreamSetFont(TSysMidiStream* stream, std::shared_ptr<const sysmidifont_t> font) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  if (font == fontimage && (font == nullptr || imageloaded)) return MIDI_NOERROR;
  fontimage = std::move(font);
  if (synth != nullptr) {
    AllNotesOff();
    SwapFont();
  }
  return MIDI_NOERROR;
}

int32_t Sys_MidiStreamChannels(TSysMidiStream* stream, sysmidichannel_t (&channels)[16]) {
  if (stream == nullptr) return MIDI_INVALHANDLE;
  std::lock_guard<std::mutex> guard(stream->lock);
  for (int channel = 0; channel < 16; ++channel) {
    sysmidichannel_t& c = channels[channel];
    c = sysmidichannel_t{};
    // A fresh stream resets the synthesizer: the reset's instruments.
    if (stream->fresh || synth == nullptr) {
      c.bank = c.soundbank = channel == SYSMIDI_DRUMCHANNEL ? SYSMIDI_DRUMBANK : 0;
      c.sounding = true;
      continue;
    }
    int sfont = 0, program = 0;
    fluid_synth_get_program(synth, channel, &sfont, &c.bank, &program);
    const pendingprogram_t& p = pendingprograms[channel];
    const defaultpreset_t& d = defaultpresets[channel];
    if (p.pending) {
      c = {c.bank, true, p.bank, p.program};
    } else if (d.pending) {
      c = {c.bank, true, d.bank, d.program};
    } else if (fluid_preset_t* preset = fluid_synth_get_channel_preset(synth, channel)) {
      c = {c.bank, true, fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)};
    }
  }
  return MIDI_NOERROR;
}

std::string Sys_MidiErrorText(int32_t code) {
  switch (code) {
    case MIDI_NOERROR:
      return "The command completed successfully.";
    case MIDI_BADDEVICEID:
      return "The specified device identifier is out of range.";
    case MIDI_ALLOCATED:
      return "The specified resource is already allocated.";
    case MIDI_INVALHANDLE:
      return "The specified device handle is invalid.";
    case MIDI_NODRIVER:
      return "No device driver is present.";
    case MIDI_INVALPARAM:
      return "An invalid parameter was passed to a system function.";
    case MIDIERR_UNPREPARED:
      return "The header was not prepared.";
    case MIDIERR_STILLPLAYING:
      return "The buffer is still in the queue.";
    default:
      return "Undefined external error.";
  }
}

}  // namespace quarn
