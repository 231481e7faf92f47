#include "screens/f_wipe.h"

#include <cstring>
#include <vector>

#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"

namespace quarn {

uint32_t* wipeimage = nullptr;
int32_t wipetexwidth = 0;
int32_t wipetexheight = 0;
int32_t wipefade = 0;
void (*Wipe_ReadDrawnFrameHook)(void* buffer) = nullptr;

namespace {

std::vector<uint32_t> startframe;
std::vector<uint32_t> endframe;
std::vector<uint32_t> image;
// The size both frames were read at.
int32_t framewidth = 0;
int32_t frameheight = 0;
bool running = false;

int32_t NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The frame at the screen size, turned so that row 0 is the top row.
void GrabFrame(std::vector<uint32_t>& frame, void (*read)(void* buffer)) {
  const int32_t w = gl_screenwidth;
  const int32_t h = gl_screenheight;
  frame.clear();
  if (w <= 0 || h <= 0) return;
  frame.assign(static_cast<size_t>(w) * h, 0);
  if (read != nullptr) read(frame.data());
  std::vector<uint32_t> row(static_cast<size_t>(w));
  const size_t bytes = static_cast<size_t>(w) * 4;
  for (int32_t i = 0; i < h / 2; ++i) {
    uint32_t* a = frame.data() + static_cast<size_t>(i) * w;
    uint32_t* b = frame.data() + static_cast<size_t>(h - 1 - i) * w;
    std::memcpy(row.data(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, row.data(), bytes);
  }
  framewidth = w;
  frameheight = h;
}

// Each channel (grey x w + colour x (65535 - w)) >> 16; w may be 65536, which
// leaves a channel of 0 at the grey and takes one off any other.
inline uint32_t BlendTowardsGrey(uint32_t colour, int32_t w) {
  const int32_t keep = 65535 - w;
  uint32_t out = 0;
  for (int32_t shift = 0; shift <= 16; shift += 8) {
    const int32_t c = static_cast<int32_t>((colour >> shift) & 0xFF);
    const int32_t g = static_cast<int32_t>((WIPEGREY >> shift) & 0xFF);
    out |= static_cast<uint32_t>((g * w + c * keep) >> 16) << shift;
  }
  return out;
}

struct wipejob_t {
  int32_t first, last;  // rows
  int32_t fade;
  // The blended channel for each channel value: one weight for the whole
  // step, and the grey is the same in all three channels.
  uint8_t table[256];
};

void MakeTable(wipejob_t& job) {
  const int32_t fade = job.fade;
  const int32_t w = fade > 32768 ? 2 * (65536 - fade) : 2 * fade;
  const int32_t grey = static_cast<int32_t>(WIPEGREY & 0xFF) * w;
  for (int32_t c = 0; c < 256; ++c) job.table[c] = static_cast<uint8_t>((grey + c * (65535 - w)) >> 16);
}

void BlendRows(const wipejob_t& job, int32_t first, int32_t last) {
  const bool haveend = endframe.size() == startframe.size();
  const bool fromstart = job.fade > 32768 || !haveend;
  const bool exact = job.fade <= 0 || job.fade >= 65536;
  const uint8_t* t = job.table;
  for (int32_t y = first; y < last; ++y) {
    const size_t at = static_cast<size_t>(y) * framewidth;
    const uint32_t* src = (job.fade >= 65536 || fromstart ? startframe.data() : endframe.data()) + at;
    uint32_t* d = image.data() + static_cast<size_t>(y) * wipetexwidth;
    if (exact) {
      for (int32_t x = 0; x < framewidth; ++x) d[x] = src[x] | 0xFF000000u;
      continue;
    }
    for (int32_t x = 0; x < framewidth; ++x) {
      const uint32_t c = src[x];
      d[x] = 0xFF000000u | static_cast<uint32_t>(t[(c >> 16) & 0xFF]) << 16 |
             static_cast<uint32_t>(t[(c >> 8) & 0xFF]) << 8 | t[c & 0xFF];
    }
  }
}

int32_t BlendJob(void* parameter) {
  const mtiterate_t* it = static_cast<const mtiterate_t*>(parameter);
  const wipejob_t* job = static_cast<const wipejob_t*>(it->data);
  const int32_t rows = job->last - job->first;
  const int32_t a = job->first + static_cast<int32_t>(int64_t{rows} * it->index / it->count);
  const int32_t b = job->first + static_cast<int32_t>(int64_t{rows} * (it->index + 1) / it->count);
  BlendRows(*job, a, b);
  return 0;
}

void Wipe_Init() {
  wipetexwidth = NextPowerOfTwo(framewidth);
  wipetexheight = NextPowerOfTwo(frameheight);
  // A new image for each wipe: the screen may have changed size since.
  image.assign(static_cast<size_t>(wipetexwidth) * wipetexheight, 0);
  wipeimage = image.empty() ? nullptr : image.data();
  for (int32_t y = 0; y < frameheight; ++y)
    for (int32_t x = 0; x < framewidth; ++x)
      image[static_cast<size_t>(y) * wipetexwidth + x] = startframe[static_cast<size_t>(y) * framewidth + x] | 0xFF000000u;
  wipefade = 65536;
}

void FreeFrames() {
  std::vector<uint32_t>().swap(startframe);
  std::vector<uint32_t>().swap(endframe);
}

}  // namespace

void Wipe_GrabStartFrame() { GrabFrame(startframe, GL_ReadScreenPixelsHook); }

void Wipe_GrabEndFrame() {
  // The end frame must have the start frame's size; a screen that changed
  // size in between shows the new frame only.
  const int32_t w = framewidth, h = frameheight;
  GrabFrame(endframe, Wipe_ReadDrawnFrameHook != nullptr ? Wipe_ReadDrawnFrameHook : GL_ReadScreenPixelsHook);
  if (framewidth != w || frameheight != h) startframe = endframe;
}

uint32_t Wipe_BlendPixel(uint32_t endpixel, uint32_t startpixel, int32_t fade) {
  // The ends are the frames themselves, not a blend of weight 0 (which
  // takes one off every channel).
  if (fade <= 0) return endpixel | 0xFF000000u;
  if (fade >= 65536) return startpixel | 0xFF000000u;
  if (fade > 32768) return BlendTowardsGrey(startpixel, 2 * (65536 - fade)) | 0xFF000000u;
  return BlendTowardsGrey(endpixel, 2 * fade) | 0xFF000000u;
}

bool Wipe_Step(int32_t tics) {
  if (wipefade <= 0) return true;
  const int64_t fade = int64_t{wipefade} - int64_t{tics > 0 ? tics : 0} * WIPESTEP;
  wipefade = fade > 0 ? static_cast<int32_t>(fade) : 0;
  if (image.empty() || startframe.empty()) return wipefade == 0;
  wipejob_t job{0, frameheight, wipefade, {}};
  MakeTable(job);
  // Large frames go over the worker pool by bands of rows.
  if (usemultithread && MT_Ready() && int64_t{framewidth} * frameheight >= 128 * 1024) {
    MT_Iterate(BlendJob, &job, 0);
  } else {
    BlendRows(job, 0, frameheight);
  }
  return wipefade == 0;
}

bool Wipe_Run(int32_t tics) {
  if (!running) {
    running = true;
    Wipe_Init();
  }
  if (!Wipe_Step(tics)) return false;
  running = false;
  FreeFrames();
  return true;
}

void Wipe_FreeTexture() {
  std::vector<uint32_t>().swap(image);
  wipeimage = nullptr;
  running = false;
  FreeFrames();
}

const void* Wipe_Image(int32_t& texturewidth, int32_t& textureheight) {
  texturewidth = wipetexwidth;
  textureheight = wipetexheight;
  return wipeimage;
}

}  // namespace quarn
