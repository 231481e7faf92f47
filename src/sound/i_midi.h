#pragma once
// The MIDI file player: a standard MIDI file (format 0 or 1) whose tracks
// are merged in time order (equal ticks in track order) and converted into
// stream events, two buffers of at most 1024 bytes at a time; the MIDI
// stream device hands a buffer back on its own thread, which converts the
// next stretch of the song into it and queues it again. Tempo metas become
// tempo events; SysEx and other metas are dropped without losing their
// time. The song loops by rewinding every track, keeping the time up to
// the last track's end. Every read is checked against the file.
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys_midi.h"

namespace quarn {

constexpr int32_t MIDIBUFFER_SIZE = 1024;

// Results of the conversion.
constexpr int32_t CONVERT_OK = 0;
constexpr int32_t CONVERT_ERROR = 1;
constexpr int32_t CONVERT_CORRUPT = -101;
constexpr int32_t CONVERT_STUCK = -102;
constexpr int32_t CONVERT_DONE = -103;
constexpr int32_t CONVERT_FULL = -104;
constexpr int32_t CONVERT_SKIP = -105;

struct miditrack_t {
  uint32_t flags = 0;  // 1: ended
  uint32_t size = 0;
  const uint8_t* start = nullptr;
  const uint8_t* current = nullptr;
  int64_t tick = 0;    // of its next event
  uint8_t runningstatus = 0;
};

struct midievent_t {
  int64_t tick = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  std::vector<uint8_t> param;  // of SysEx and meta events
};

struct midibuffer_t {
  sysmidihdr_t header;
  std::vector<char> bytes = std::vector<char>(MIDIBUFFER_SIZE);
  uint32_t startoffset = 0;
  uint32_t maxlength = MIDIBUFFER_SIZE;
  uint32_t bytesused = 0;
  int64_t starttick = 0;
  bool tickspan = false;
};

class TMidi {
 public:
  TMidi();
  ~TMidi();
  TMidi(const TMidi&) = delete;
  TMidi& operator=(const TMidi&) = delete;

  // Reads the header and tracks (the data stays the caller's); false, with
  // a warning, for a malformed file. With the device, opens the stream and
  // queues the first two buffers.
  bool LoadData(const uint8_t* data, int32_t size, bool withdevice = true);
  bool Play(bool looping);
  bool Pause();
  bool Resume();
  bool Stop(bool reprime);
  void SetVolume(int32_t volume);
  void SetChannelVolume(int32_t channel, int32_t percent);
  void SetAllChannelsVolume(int32_t percent);

  // The conversion of the next stretch into a buffer.
  int32_t ConvertToBuffer(bool reset, midibuffer_t& buffer);
  void ResetBuffer(midibuffer_t& buffer);
  void SetLooping(bool looping) { looping_ = looping; }
  // The last conversion reached the end of every track.
  bool EndReached() const { return (conversion_ & 1) != 0; }

  int32_t format = 0;
  int32_t trackcount = 0;
  int32_t division = 0;
  int64_t bufferticklength = 0;
  int64_t tempo = 0;
  int32_t channelvolumes[16];
  int32_t mastervolume = 100;
  bool playing = false;
  bool paused = false;

  // The callback side.
  void OnBufferDone(sysmidihdr_t* header);
  void OnPositionCallback(sysmidihdr_t* header);

 private:
  bool GetTrackVDWord(miditrack_t& track, uint32_t& value);
  bool GetTrackEvent(miditrack_t& track, midievent_t& event);
  int32_t AddEventToStreamBuffer(midievent_t& event, midibuffer_t& buffer);
  bool Rewind();
  bool StreamBufferSetup();
  void ReportTrackError(const miditrack_t& track, const char* message);
  void FreeBuffers();

  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  std::vector<miditrack_t> tracks_;
  bool looping_ = false;
  bool inserttempo_ = false;
  int32_t tempopercent_ = 100;
  int64_t lasttick_ = 0;
  int64_t endtick_ = 0;   // the latest end of a track seen in this pass
  uint32_t conversion_ = 0;  // 1 end reached, 2 corrupt, 4 event pending
  midievent_t pending_;
  int32_t device_ = MIDI_MAPPER;
  TSysMidiStream* stream_ = nullptr;
  midibuffer_t buffers_[2];
  bool prepared_ = false;
  int32_t refill_ = 0;
  int32_t returned_ = 0;
  int32_t state_ = 0;  // 0 playing, 100 stopping, 200 stopped, 300 ending
  int64_t bytesplayed_ = 0;
  std::mutex lock_;
  std::condition_variable back_;
};

// The player layer's routines.
void I_InitMidiFile();
// Plays the file, looping; false (with a warning) when it cannot.
bool I_PlayMidiFile(const std::string& filename);
void I_StopMidiFile();
void I_PauseMidiFile();
void I_ResumeMidiFile();
void I_SetMidiFileVolume(int32_t volume);
void I_UpdateMidiFile();
void I_ShutDownMidiFile();
bool I_MidiFilePlaying();

// One converted stream event with its absolute tick.
struct midistreamitem_t {
  int64_t tick;
  uint32_t event;
};
// Converts the file without a device, buffer by buffer, for passes passes
// of the song (looping after each); empty for a malformed file. lengths
// receives the buffer tick length after each buffer when given.
std::vector<midistreamitem_t> I_ConvertMidiFile(const uint8_t* data, int32_t size, int32_t passes,
                                                std::vector<int64_t>* lengths = nullptr);

}  // namespace quarn
