/*
 * Plays a MIDI file by merging its tracks into one stream of 12-byte records, held in two buffers
 * that the platform's MIDI stream plays in turn. LoadData checks the file and notes where its
 * tracks lie, StreamBufferSetup fills and queues both buffers, and OnBufferDone refills them from
 * the device's callback as they come back. ConvertToBuffer does the merging for both, and lock_
 * guards what the callback shares with the calling thread. I_ConvertMidiFile runs the same
 * conversion without a device to list a song's events. The routines at the end keep one player
 * together with the file bytes it reads in place.
 */
#include "sound/i_midi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "platform/sys_files.h"
#include "sound/i_music.h"
#include "sound/i_soundfont.h"

namespace quarn {

namespace {

// TRACK_ENDED is a flag of a single track; the CONV_ bits belong to conversion_ and last from one
// buffer to the next. CONV_PENDING means that pending_ holds an event already read from its track
// but not yet written.
constexpr uint32_t TRACK_ENDED = 1;
constexpr uint32_t CONV_END = 1;
constexpr uint32_t CONV_CORRUPT = 2;
constexpr uint32_t CONV_PENDING = 4;

// Values of state_. Refilling goes on while it is STATE_PLAYING. Stop sets STATE_STOPPING, and
// OnBufferDone sets STATE_ENDING when the song has run out. From either one, STATE_STOPPED follows
// once neither buffer is queued.
constexpr int32_t STATE_PLAYING = 0;
constexpr int32_t STATE_STOPPING = 100;
constexpr int32_t STATE_STOPPED = 200;
constexpr int32_t STATE_ENDING = 300;

void I_MidiDebugPrint(const std::string& text) {
  if (devparm) PrintText(text);
}

// Numbers in a MIDI file are big endian, while the stream records written by PutLong are little
// endian, whatever the host's own order.
uint32_t BigLong(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
int32_t BigWord(const uint8_t* p) { return (p[0] << 8) | p[1]; }

void PutLong(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
  p[2] = static_cast<char>((v >> 16) & 0xFF);
  p[3] = static_cast<char>((v >> 24) & 0xFF);
}

// instance is the TMidi given to Sys_MidiStreamOpen. Opening and closing may come without a
// header, so those messages are handled before the header is tested.
void MidiProc(TSysMidiStream*, uint32_t message, void* instance, sysmidihdr_t* header) {
  auto* midi = static_cast<TMidi*>(instance);
  if (midi == nullptr) return;
  if (message == MOM_OPEN) I_MidiDebugPrint("Midi device opened\r\n");
  if (message == MOM_CLOSE) I_MidiDebugPrint("Midi device closed\r\n");
  if (header == nullptr) return;
  if (message == MOM_DONE) midi->OnBufferDone(header);
  if (message == MOM_POSITIONCB) midi->OnPositionCallback(header);
}

}  // namespace

TMidi::TMidi() {
  std::fill(std::begin(channelvolumes), std::end(channelvolumes), 100);
  device_ = I_GetMidiDeviceParam();
}

TMidi::~TMidi() { Stop(false); }

void TMidi::ReportTrackError(const miditrack_t& track, const char* message) {
  I_MidiDebugPrint(FormatText("Track buffer offset %d\r\n", static_cast<int32_t>(track.current - track.start)));
  I_MidiDebugPrint(FormatText("Track total length %d\r\n", static_cast<int32_t>(track.size)));
  I_MidiDebugPrint(std::string(message) + "\r\n");
}

// Reads a variable-length number: seven bits a byte, highest first, with bit 7 set on all but the
// last. The bytes 81 48 give 1 * 128 + 72 = 200. It fails when the track's data ends first or the
// fourth byte still asks for more.
bool TMidi::GetTrackVDWord(miditrack_t& track, uint32_t& value) {
  if ((track.flags & TRACK_ENDED) != 0) return false;
  const uint8_t* end = track.start + track.size;
  value = 0;
  // At most four bytes, as the format allows.
  for (int32_t i = 0; i < 4; ++i) {
    if (track.current >= end) return false;
    const uint8_t b = *track.current++;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Reads one event and then the delta time after it. Thus track.tick is the time of the event still
// to be read, which is what ConvertToBuffer compares between tracks. False means damaged or
// exhausted data, with current left where reading stopped.
bool TMidi::GetTrackEvent(miditrack_t& track, midievent_t& event) {
  if ((track.flags & TRACK_ENDED) != 0) return false;
  const uint8_t* end = track.start + track.size;
  if (track.current >= end) return false;
  event.param.clear();
  event.data1 = event.data2 = 0;
  const uint8_t b = *track.current++;
  auto take = [&](uint8_t& into) {
    if (track.current >= end) return false;
    into = *track.current++;
    return true;
  };
  auto readparam = [&](const char* lengthmessage, const char* message) {
    uint32_t n = 0;
    if (!GetTrackVDWord(track, n)) {
      ReportTrackError(track, lengthmessage);
      return false;
    }
    // The length comes from the file, so it is held against the bytes left in the track before
    // anything is copied.
    if (n > static_cast<uint32_t>(end - track.current)) {
      ReportTrackError(track, message);
      return false;
    }
    event.param.assign(track.current, track.current + n);
    track.current += n;
    return true;
  };
  if ((b & 0x80) != 0 && b < 0xF0) {
    event.status = b;
    track.runningstatus = b;
    if (!take(event.data1)) return false;
    // Program change (C0) and channel pressure (D0) carry one data byte. The mask E0 maps both to
    // C0, while 90 becomes 80 and so reads a second byte.
    if ((b & 0xE0) != 0xC0 && !take(event.data2)) return false;
  } else if (b == 0xF0 || b == 0xF7) {
    event.status = b;
    if (!readparam("SysEx event truncated (length)", "SysEx event truncated")) return false;
  } else if (b == 0xFF) {
    event.status = b;
    if (!take(event.data1)) {
      ReportTrackError(track, "Meta event truncated (length)");
      return false;
    }
    if (!readparam("Meta event truncated (length)", "Meta event truncated")) return false;
    // Nothing follows the end event, so the flag also keeps the code below from reading a delta
    // time there.
    if (event.data1 == 0x2F) track.flags |= TRACK_ENDED;
  } else if ((b & 0x80) != 0) {
    return false;
  } else {
    if (track.runningstatus == 0) {
      ReportTrackError(track, "Reference to missing running status.");
      return false;
    }
    // Running status: the byte just read is already the first data byte. After 90 3C 40, the bytes
    // 3E 40 are another 90 event with data 3E and 40.
    event.status = track.runningstatus;
    event.data1 = b;
    if ((event.status & 0xE0) != 0xC0 && !take(event.data2)) return false;
  }
  // The event takes the track's time before the next delta is added to it.
  event.tick = track.tick;
  if ((track.flags & TRACK_ENDED) == 0) {
    uint32_t delta = 0;
    if (track.current >= end) {
      // A track without an end event ends with its data.
      track.flags |= TRACK_ENDED;
    } else {
      if (!GetTrackVDWord(track, delta)) return false;
      track.tick += delta;
    }
  }
  return true;
}

// Writes one event as a record. CONVERT_FULL means the event was not written and must be offered
// again with the next buffer, CONVERT_SKIP that it was dropped for good.
int32_t TMidi::AddEventToStreamBuffer(midievent_t& event, midibuffer_t& buffer) {
  if (buffer.bytesused == 0) buffer.starttick = lasttick_;
  // Limits a buffer by time as well as by size. The first call that finds the span exceeded sets
  // tickspan and still goes on with its event; the next call closes the buffer.
  if (lasttick_ - buffer.starttick > bufferticklength) {
    if (!buffer.tickspan) {
      buffer.tickspan = true;
    } else {
      buffer.tickspan = false;
      return CONVERT_FULL;
    }
  }
  // The time stays with the next event written: dropped events and a full
  // buffer lose none of it.
  const uint32_t delta = static_cast<uint32_t>(std::max<int64_t>(event.tick - lasttick_, 0));
  auto room = [&]() { return buffer.maxlength - buffer.bytesused; };
  // A record is three words: delta ticks, a zero and the event. lasttick_ is left to the caller,
  // which sets it to the event's tick when that event is written.
  auto write = [&](uint32_t d, uint32_t word) {
    char* p = buffer.bytes.data() + buffer.startoffset + buffer.bytesused;
    PutLong(p, d);
    PutLong(p + 4, 0);
    PutLong(p + 8, word);
    buffer.bytesused += 12;
  };
  if (inserttempo_) {
    inserttempo_ = false;
    if (room() < 12) return CONVERT_FULL;
    // tempo is in microseconds a quarter note, so a higher percentage makes it smaller: 500000 at
    // 200 percent is sent as 250000. The mask keeps it to 24 bits, and the 1 in the top byte marks
    // a tempo change.
    if (tempo > 0) write(0, (static_cast<uint32_t>(tempo * 100 / tempopercent_) & 0xFFFFFF) | (1u << 24));
  }
  // lasttick_ stays as it is here. With a note written at tick 10, a SysEx at 20 and a note at 30,
  // the second note gets a delta of 20.
  if (event.status == 0xF0 || event.status == 0xF7) {
    I_MidiDebugPrint("TMidi.AddEventToStreamBuffer(): AddEventToStreamBuffer: Ignoring SysEx event.\r\n");
    event.param.clear();
    return CONVERT_OK;
  }
  if (event.status >= 0xF0) {
    if (event.status != 0xFF || event.data1 != 0x51) {
      event.param.clear();
      return CONVERT_SKIP;
    }
    if (event.param.size() != 3) {
      // A damaged tempo is dropped like any other meta event.
      I_MidiDebugPrint("TMidi.AddEventToStreamBuffer(): Invalid parameter data length\r\n");
      return CONVERT_SKIP;
    }
    if (room() < 12) return CONVERT_FULL;
    // The three bytes are big endian: 07 A1 20 is 500000, or 120 beats a minute.
    const int64_t value = (event.param[0] << 16) | (event.param[1] << 8) | event.param[2];
    lasttick_ = event.tick;
    write(delta, (static_cast<uint32_t>(value * 100 / tempopercent_) & 0xFFFFFF) | (1u << 24));
    // A tempo of 0 is not stored, because the buffer length is divided by it.
    if (value > 0) {
      tempo = value;
      // Ticks in about 60 milliseconds at this tempo. A division of 96 and a tempo of 500000 give
      // 96 * 60000 / 500000 = 11 after rounding down.
      bufferticklength = static_cast<int64_t>(division) * 60000 / tempo;
      I_MidiDebugPrint(FormatText("TMidi.AddEventToStreamBuffer(): m_dwBufferTickLength = %d\r\n",
                                  static_cast<int32_t>(bufferticklength)));
    }
    return CONVERT_OK;
  }
  if (room() < 12) return CONVERT_FULL;
  uint32_t word = event.status | (static_cast<uint32_t>(event.data1) << 8) | (static_cast<uint32_t>(event.data2) << 16);
  // Controller 7 is the channel volume. The flag makes the device call back when the event is
  // reached, so that OnPositionCallback can record the value.
  if ((event.status & 0xF0) == 0xB0 && event.data1 == 7) word |= MEVT_F_CALLBACK;
  lasttick_ = event.tick;
  write(delta, word);
  return CONVERT_OK;
}

bool TMidi::Rewind() {
  for (miditrack_t& t : tracks_) {
    t.current = t.start;
    t.tick = 0;
    t.runningstatus = 0;
    t.flags = 0;
    // An empty track has no first delta to read. Without this test it would make the whole song
    // fail.
    if (t.size == 0) {
      t.flags = TRACK_ENDED;
      continue;
    }
    uint32_t delta = 0;
    if (!GetTrackVDWord(t, delta)) return false;
    t.tick = delta;
  }
  // The next pass starts where the last track ended.
  lasttick_ -= std::max(endtick_, lasttick_);
  endtick_ = 0;
  return true;
}

void TMidi::ResetBuffer(midibuffer_t& b) {
  b.startoffset = 0;
  b.maxlength = MIDIBUFFER_SIZE;
  b.bytesused = 0;
  b.starttick = 0;
  b.tickspan = false;
}

// Fills one buffer from where the last call stopped. CONVERT_OK covers a full buffer as well as
// the one with the song's last events; CONVERT_DONE comes on the call after that, when the song
// does not loop. reset forgets the flags and the pending event but does not move the tracks, which
// is Rewind's work.
int32_t TMidi::ConvertToBuffer(bool reset, midibuffer_t& buffer) {
  buffer.bytesused = 0;
  if (reset) {
    conversion_ = 0;
    pending_ = midievent_t{};
  }
  if ((conversion_ & CONV_END) != 0) {
    if (!looping_) return CONVERT_DONE;
    if (!Rewind()) {
      // The flag stays set, so later calls also end in CONVERT_STUCK until a reset.
      conversion_ = CONV_CORRUPT;
      return CONVERT_STUCK;
    }
    conversion_ = 0;
  }
  if ((conversion_ & CONV_CORRUPT) != 0) return CONVERT_STUCK;
  // The event left over from the previous buffer goes first, since its track has already moved
  // past it. If it does not fit now either, it stays pending.
  if ((conversion_ & CONV_PENDING) != 0) {
    if (!(pending_.status == 0xFF && pending_.data1 == 0x2F)) {
      const int32_t r = AddEventToStreamBuffer(pending_, buffer);
      if (r == CONVERT_FULL) return CONVERT_OK;
      if (r != CONVERT_OK && r != CONVERT_SKIP) {
        I_MidiDebugPrint("TMidi.ConvertToBuffer(): Unable to add event to stream buffer.\r\n");
        return CONVERT_ERROR;
      }
    }
    conversion_ &= ~CONV_PENDING;
  }
  for (;;) {
    // Takes the track whose next event is earliest. The comparison is strict, so at equal ticks
    // the track that comes first in the file wins; a tempo change in the first track thus goes
    // ahead of notes at the same tick in later ones.
    miditrack_t* next = nullptr;
    for (miditrack_t& t : tracks_)
      if ((t.flags & TRACK_ENDED) == 0 && (next == nullptr || t.tick < next->tick)) next = &t;
    if (next == nullptr) {
      conversion_ |= CONV_END;
      return CONVERT_OK;
    }
    if (!GetTrackEvent(*next, pending_)) {
      conversion_ |= CONV_CORRUPT;
      return CONVERT_CORRUPT;
    }
    // The end event is not sent. Its tick is kept, the latest one of the tracks, for Rewind to
    // work out where the next pass begins.
    if (pending_.status == 0xFF && pending_.data1 == 0x2F) {
      endtick_ = std::max(endtick_, pending_.tick);
      continue;
    }
    const int32_t r = AddEventToStreamBuffer(pending_, buffer);
    if (r == CONVERT_FULL) {
      conversion_ |= CONV_PENDING;
      return CONVERT_OK;
    }
    if (r != CONVERT_OK && r != CONVERT_SKIP) {
      I_MidiDebugPrint("TMidi.ConvertToBuffer(): Unable to add event to stream buffer.\r\n");
      return CONVERT_ERROR;
    }
  }
}

// The bytes are not copied: the tracks point into data, so the caller must keep it unchanged for
// as long as this object is in use. Without withdevice the song can be converted but no stream is
// opened. An object that has loaded a song refuses a second one.
bool TMidi::LoadData(const uint8_t* data, int32_t size, bool withdevice) {
  if (data_ != nullptr) {
    I_Warning("TMidi.LoadData(): Sound data already created\r\n");
    return false;
  }
  if (data == nullptr || size <= 0) {
    I_Warning(data == nullptr ? "TMidi.LoadData(): Sound data is null\r\n" : "TMidi.LoadData(): Data size is zero\r\n");
    return false;
  }
  // The 14 bytes are the tag, the length, which must be 6, and three 16-bit words.
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || BigLong(data + 4) != 6) {
    I_Warning("TMidi.LoadData(): Invalid header\r\n");
    return false;
  }
  format = BigWord(data + 8);
  trackcount = BigWord(data + 10);
  division = BigWord(data + 12);
  // SMPTE divisions (bit 15) and a division of 0 give no tick length.
  if (division == 0 || (division & 0x8000) != 0) {
    I_Warning("TMidi.LoadData(): Invalid header\r\n");
    return false;
  }
  tracks_.clear();
  int64_t at = 14;
  for (int32_t i = 0; i < trackcount; ++i) {
    if (at + 8 > size || std::memcmp(data + at, "MTrk", 4) != 0) {
      I_Warning("TMidi.LoadData(): Invalid track header\r\n");
      return false;
    }
    const uint32_t length = BigLong(data + at + 4);
    // The test above makes sure that 8 bytes are there, so the difference is not negative and
    // keeps its value as an unsigned number.
    if (length > static_cast<uint64_t>(size - at - 8)) {
      I_Warning("TMidi.LoadData(): Track size past the end of the file\r\n");
      return false;
    }
    miditrack_t t;
    t.size = length;
    t.start = t.current = data + at + 8;
    tracks_.push_back(t);
    at += 8 + static_cast<int64_t>(length);
  }
  data_ = data;
  size_ = size;
  endtick_ = 0;
  lasttick_ = 0;
  // Both ticks are 0 at this point, so the call just sets the tracks to their first events and the
  // song starts at tick 0.
  if (!Rewind()) {
    I_Warning("TMidi.LoadData(): Error in MIDI data\r\n");
    data_ = nullptr;
    return false;
  }
  std::fill(std::begin(channelvolumes), std::end(channelvolumes), 100);
  if (withdevice && !StreamBufferSetup()) {
    I_Warning("TMidi.LoadData(): Can not setup stream buffer\r\n");
    data_ = nullptr;
    return false;
  }
  return true;
}

// Opens the stream if need be and queues the first two buffers. Nothing sounds until Play restarts
// the stream.
bool TMidi::StreamBufferSetup() {
  if (stream_ == nullptr) {
    const int32_t r = Sys_MidiStreamOpen(stream_, device_, MidiProc, this);
    if (r != MIDI_NOERROR) {
      I_MidiDebugPrint(FormatText("Midi error: %s\r\n", Sys_MidiErrorText(r)));
      stream_ = nullptr;
      return false;
    }
  }
  int32_t r = Sys_MidiStreamSetTimeDivision(stream_, division);
  if (r != MIDI_NOERROR) {
    I_MidiDebugPrint(FormatText("Midi error: %s\r\n", Sys_MidiErrorText(r)));
    return false;
  }
  // The synthesizer's font gets what the whole song can sound before it starts.
  std::vector<uint32_t> messages;
  // The list is made by a separate TMidi, so the read position of this one does not move. The
  // filter keeps short messages, whose type bits are 0; tempo records have type 1 and drop out.
  for (const midistreamitem_t& item : I_ConvertMidiFile(data_, size_, 1))
    if (((item.event >> 24) & 0x3F) == 0 && (item.event & MEVT_F_LONG) == 0) messages.push_back(item.event);
  I_PrepareSongFont(stream_, messages);
  // Held until the function returns: the device may hand a buffer back as soon as it is queued,
  // and OnBufferDone must not refill while the buffers are still being set up.
  std::unique_lock<std::mutex> guard(lock_);
  returned_ = 0;
  refill_ = 0;
  for (int32_t i = 0; i < 2; ++i) {
    midibuffer_t& b = buffers_[i];
    ResetBuffer(b);
    // The reset is for the first buffer; the second goes on where the first one ended. For a short
    // song that does not loop, the second call can give CONVERT_DONE, and that empty buffer is
    // queued as well.
    const int32_t c = ConvertToBuffer(i == 0, b);
    if (c != CONVERT_OK && c != CONVERT_DONE) {
      I_MidiDebugPrint("TMidi.StreamBufferSetup(): Initial conversion pass failed\r\n");
      return false;
    }
    b.header.data = b.bytes.data();
    b.header.bufferlength = MIDIBUFFER_SIZE;
    b.header.bytesrecorded = b.bytesused;
    if ((Sys_MidiHeaderFlags(&b.header) & MHDR_PREPARED) == 0) Sys_MidiOutPrepareHeader(stream_, &b.header);
    r = Sys_MidiStreamOut(stream_, &b.header);
    if (r != MIDI_NOERROR) {
      I_MidiDebugPrint(FormatText("Midi error: %s\r\n", Sys_MidiErrorText(r)));
      break;
    }
    if (c == CONVERT_DONE) break;
  }
  prepared_ = true;
  // Buffer 0 was queued first and so comes back first.
  refill_ = 0;
  return true;
}

// A paused song is resumed as it was, and the looping argument is then ignored. A playing one is
// stopped and primed again before the restart.
bool TMidi::Play(bool looping) {
  if (paused) return Resume();
  if (playing) Stop(true);
  if (stream_ == nullptr && (data_ == nullptr || !StreamBufferSetup())) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = STATE_PLAYING;
    if (!looping_) inserttempo_ = true;
    // The callback reads this flag when the song runs out, hence the lock.
    looping_ = looping;
    playing = true;
  }
  const int32_t r = Sys_MidiStreamRestart(stream_);
  if (r != MIDI_NOERROR) {
    I_MidiDebugPrint(FormatText("Midi error: %s\r\n", Sys_MidiErrorText(r)));
    // The device's thread reads the flag when it hands a buffer back.
    std::lock_guard<std::mutex> guard(lock_);
    playing = false;
    return false;
  }
  return true;
}

bool TMidi::Pause() {
  if (data_ == nullptr || stream_ == nullptr || !playing) return false;
  Sys_MidiStreamPause(stream_);
  // playing stays true during a pause; Resume depends on it.
  paused = true;
  return true;
}

bool TMidi::Resume() {
  if (data_ == nullptr || stream_ == nullptr || !playing) return false;
  Sys_MidiStreamRestart(stream_);
  paused = false;
  return true;
}

// The device must have let go of the headers before this runs, so Stop closes the stream first.
// StreamBufferSetup fills the headers in again.
void TMidi::FreeBuffers() {
  // By index: at -O3 the range loop here makes GCC 12 take the second
  // header for a write past the end of the first.
  for (size_t i = 0; i < std::size(buffers_); ++i) {
    buffers_[i].header = sysmidihdr_t{};
    ResetBuffer(buffers_[i]);
  }
  prepared_ = false;
}

// Silences and closes the device, then, with reprime, opens it again with fresh buffers. The
// teardown runs to its end even when the device reports an error; the result just tells of it.
bool TMidi::Stop(bool reprime) {
  bool ok = true;
  if (stream_ != nullptr) {
    {
      // The state changes before the device is told to stop. Buffers handed back by the stop then
      // find STATE_STOPPING, or STATE_ENDING, and are not refilled.
      std::lock_guard<std::mutex> guard(lock_);
      paused = false;
      playing = false;
      if (state_ != STATE_ENDING) state_ = STATE_STOPPING;
    }
    if (Sys_MidiStreamStop(stream_) != MIDI_NOERROR || Sys_MidiOutReset(stream_) != MIDI_NOERROR) ok = false;
    {
      // Waiting releases lock_, which OnBufferDone needs to report the last buffer. With nothing
      // queued no callback is due, and waiting would cost the full two seconds. The block ends
      // before the close, so a late callback can still get the lock and finish.
      std::unique_lock<std::mutex> guard(lock_);
      // The device's thread hands buffers back as it plays: read their
      // flags as it publishes them.
      const int32_t queued = (Sys_MidiHeaderFlags(&buffers_[0].header) & MHDR_INQUEUE ? 1 : 0) +
                             (Sys_MidiHeaderFlags(&buffers_[1].header) & MHDR_INQUEUE ? 1 : 0);
      if (queued > 0 &&
          !back_.wait_for(guard, std::chrono::milliseconds(2000), [this] { return state_ == STATE_STOPPED; }))
        I_MidiDebugPrint("TMidi.Stop(): Timed out waiting for MIDI callback\r\n");
      state_ = STATE_STOPPED;
    }
    // Closing ends the device's thread: no callback touches the buffers after it.
    Sys_MidiStreamClose(stream_);
    stream_ = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    FreeBuffers();
    // Buffers primed after this must be refilled again, which a state left at STATE_STOPPED would
    // prevent.
    state_ = STATE_PLAYING;
  }
  if (reprime && data_ != nullptr) {
    if (!looping_) {
      // With both ticks at 0, Rewind leaves lasttick_ at 0 and the song starts afresh. A looping
      // song skips this and its tracks go on from where they had been read to.
      lasttick_ = endtick_ = 0;
      Rewind();
      conversion_ = 0;
    }
    if (!StreamBufferSetup()) return false;
  }
  return ok;
}

// Called through MidiProc when the device is done with a buffer. It refills that buffer and queues
// it again while the other one plays.
void TMidi::OnBufferDone(sysmidihdr_t* header) {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == STATE_STOPPED) return;
  ++returned_;
  if (state_ == STATE_ENDING || state_ == STATE_STOPPING) {
    (void)header;
    // The last buffer back is the one that wakes Stop.
    if ((buffers_[0].header.flags & MHDR_INQUEUE) == 0 && (buffers_[1].header.flags & MHDR_INQUEUE) == 0) {
      state_ = STATE_STOPPED;
      back_.notify_all();
    }
    return;
  }
  if (!playing || stream_ == nullptr) return;
  // Buffers come back in the order they were queued, so the index tells which one it is and is
  // switched after each refill.
  midibuffer_t& b = buffers_[refill_];
  bytesplayed_ += b.header.bytesrecorded;
  ResetBuffer(b);
  const int32_t c = ConvertToBuffer(false, b);
  if (c == CONVERT_DONE) {
    // The buffer is not queued again. The other one may still be playing, and its return brings
    // STATE_STOPPED.
    state_ = STATE_ENDING;
    return;
  }
  if (c != CONVERT_OK) {
    I_MidiDebugPrint("MidiProc() conversion pass failed!\r\n");
    return;
  }
  b.header.bytesrecorded = b.bytesused;
  Sys_MidiStreamOut(stream_, &b.header);
  refill_ = 1 - refill_;
  // Takes back the count made above, so returned_ grows just for buffers that were not queued
  // again.
  --returned_;
}

void TMidi::OnPositionCallback(sysmidihdr_t* header) {
  // The record at offset must lie wholly within the recorded bytes before it is read.
  if (header == nullptr || header->data == nullptr || header->offset + 12 > header->bytesrecorded) return;
  const auto* e = reinterpret_cast<const uint8_t*>(header->data + header->offset);
  // The event word begins at byte 8 of the record, low byte first: status, controller number,
  // value.
  const uint8_t status = e[8];
  if ((status & 0xF0) == 0xB0 && e[9] == 7) {
    std::lock_guard<std::mutex> guard(lock_);
    // Turns 0 to 127 into a percentage: 64 gives 6400 / 127 = 50.
    channelvolumes[status & 15] = e[10] * 100 / 127;
  }
}

void TMidi::SetVolume(int32_t volume) {
  mastervolume = ClampInt(volume, 0, 100);
  SetAllChannelsVolume(100);
}

void TMidi::SetAllChannelsVolume(int32_t percent) {
  for (int32_t c = 0; c < 16; ++c) SetChannelVolume(c, percent);
}

// Does nothing while no song plays, so a volume set earlier has to be sent again after Play.
void TMidi::SetChannelVolume(int32_t channel, int32_t percent) {
  if (channel < 0 || channel >= 16) I_Error("TMidi.SetChannelVolume(): Invalid channel %d", channel);
  if (!playing || stream_ == nullptr) return;
  // At 100 percent and a master volume of 60, this gives (6000 + 50) / 100 = 60, sent as 60 * 127
  // / 100 = 76. A percentage above 100 counts as the master volume.
  const int32_t volume = percent <= 100 ? (percent * mastervolume + 50) / 100 : mastervolume;
  const uint32_t message = (0xB0u + static_cast<uint32_t>(channel)) | (7u << 8) | (static_cast<uint32_t>(volume * 127 / 100) << 16);
  const int32_t r = Sys_MidiOutShortMsg(stream_, message);
  if (r != MIDI_NOERROR) I_MidiDebugPrint(FormatText("Midi error: %s\r\n", Sys_MidiErrorText(r)));
}

// ---- The player layer's routines ----

namespace {

// midiplayer reads mididata in place. The routines below therefore destroy the player, which also
// stops the device, before they clear or replace the bytes.
std::unique_ptr<TMidi> midiplayer;
std::vector<uint8_t> mididata;
int32_t midilevel = 100;

}  // namespace

void I_InitMidiFile() {
  midiplayer.reset();
  mididata.clear();
}

bool I_PlayMidiFile(const std::string& filename) {
  midiplayer.reset();
  mididata.clear();
  std::ifstream file(Sys_NativePath(filename), std::ios::binary);
  mididata.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) mididata.clear();
  // A file that does not open yields no bytes, so a missing file and an empty one end up here
  // alike.
  if (mididata.empty()) {
    I_WarningFmt("I_PlayMidiFile(): Could not read %s\r\n", filename);
    return false;
  }
  midiplayer = std::make_unique<TMidi>();
  if (!midiplayer->LoadData(mididata.data(), static_cast<int32_t>(mididata.size())) || !midiplayer->Play(true)) {
    midiplayer.reset();
    mididata.clear();
    return false;
  }
  // This must follow Play, because channel volumes are sent to a playing stream alone.
  midiplayer->SetVolume(midilevel);
  return true;
}

void I_StopMidiFile() {
  midiplayer.reset();
  mididata.clear();
}

void I_PauseMidiFile() {
  if (midiplayer != nullptr) midiplayer->Pause();
}

void I_ResumeMidiFile() {
  if (midiplayer != nullptr) midiplayer->Resume();
}

void I_SetMidiFileVolume(int32_t volume) {
  // The level is kept even without a player, and the next song starts with it.
  midilevel = I_MusicVolumeLevel(volume);
  if (midiplayer != nullptr) midiplayer->SetVolume(midilevel);
}

// Sends the level again, since volume events in the song itself reach the device unscaled and
// replace it on their channel.
void I_UpdateMidiFile() {
  if (midiplayer != nullptr) midiplayer->SetVolume(midilevel);
}

void I_ShutDownMidiFile() { I_StopMidiFile(); }

// A paused song still counts as playing.
bool I_MidiFilePlaying() { return midiplayer != nullptr && midiplayer->playing; }

// Lists the song's records with absolute ticks over the given number of passes. A song that does
// not load gives an empty list. lengths, when given, gets one entry for each buffer converted: the
// tick length in force at its end.
std::vector<midistreamitem_t> I_ConvertMidiFile(const uint8_t* data, int32_t size, int32_t passes,
                                                std::vector<int64_t>* lengths) {
  std::vector<midistreamitem_t> items;
  TMidi midi;
  if (!midi.LoadData(data, size, false)) return items;
  midi.SetLooping(passes > 1);
  midibuffer_t buffer;
  int64_t tick = 0;
  int32_t pass = 0;
  bool first = true;
  // Enough buffers for the passes; a song of no events ends at once.
  for (int32_t guard = 0; guard < (1 << 20); ++guard) {
    midi.ResetBuffer(buffer);
    const int32_t r = midi.ConvertToBuffer(first, buffer);
    first = false;
    if (r != CONVERT_OK) break;
    if (lengths != nullptr) lengths->push_back(midi.bufferticklength);
    for (uint32_t at = 0; at + 12 <= buffer.bytesused; at += 12) {
      const auto* e = reinterpret_cast<const uint8_t*>(buffer.bytes.data() + at);
      const uint32_t delta = e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
      const uint32_t word = e[8] | (e[9] << 8) | (e[10] << 16) | (static_cast<uint32_t>(e[11]) << 24);
      // Deltas become running times: 0, 48 and 48 give 0, 48 and 96. The sum is not set back
      // between passes, so a second pass continues after the first.
      tick += delta;
      items.push_back({tick, word});
    }
    if (midi.EndReached() && ++pass >= passes) break;
  }
  return items;
}

}  // namespace quarn
