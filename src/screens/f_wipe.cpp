#include "screens/f_wipe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/m_defs.h"
#include "base/m_misc.h"
#include "base/mt_utils.h"
#include "base/d_services.h"
#include "screens/m_services.h"

namespace quarn {

int32_t wipetexwidth = 0;
int32_t wipetexheight = 0;
int32_t wipefade = 0;

namespace {

std::vector<uint32_t> startframe;
std::vector<uint32_t> endframe;
// The blended rows last asked for: the frame code takes the image a band
// at a time, so no whole blended frame is held beside the two grabbed ones
// (a megabyte at 640 x 400, eight at 1920 x 1080).
std::vector<uint32_t> band;
// A wipe has begun and holds its frames, until Wipe_FreeTexture.
bool imageready = false;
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
template <class F>
void GrabFrame(std::vector<uint32_t>& frame, F read) {
  const int32_t w = gl_screenwidth;
  const int32_t h = gl_screenheight;
  frame.clear();
  if (w <= 0 || h <= 0) return;
  frame.assign(static_cast<size_t>(w) * h, 0);
  read(frame.data());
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
  int32_t weight;  // the grey's share, 0 .. 65536
  // The blended channel for each channel value: one weight for the whole
  // step, and the grey is the same in all three channels.
  uint8_t table[256];
  uint32_t* out;  // row first's pixels; the rest follow, frame-wide
};

void MakeTable(wipejob_t& job) {
  const int32_t fade = job.fade;
  const int32_t w = fade > 32768 ? 2 * (65536 - fade) : 2 * fade;
  job.weight = w;
  const int32_t grey = static_cast<int32_t>(WIPEGREY & 0xFF) * w;
  for (int32_t c = 0; c < 256; ++c) job.table[c] = static_cast<uint8_t>((grey + c * (65535 - w)) >> 16);
}

// The table's channels worked out four pixels at a time: (grey x w +
// c x keep) >> 16 as 16 x 16-bit products with their carry, exactly the
// table's value for a keep of 1 .. 65535. Returns the pixels done.
int32_t BlendWide(const uint32_t* src, uint32_t* d, int32_t count, int32_t w) {
#if defined(__SSE2__)
  const uint32_t grey = (WIPEGREY & 0xFF) * static_cast<uint32_t>(w);
  const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(65535 - w));
  const __m128i greylo = _mm_set1_epi16(static_cast<int16_t>(grey & 0xFFFF));
  const __m128i greyhi = _mm_set1_epi16(static_cast<int16_t>(grey >> 16));
  const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  auto channels = [&](__m128i c) {
    const __m128i lo = _mm_mullo_epi16(c, keep);
    const __m128i hi = _mm_mulhi_epu16(c, keep);
    const __m128i sum = _mm_add_epi16(lo, greylo);
    // The low halves carried where their sum came out below the product.
    const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(sum, sign), _mm_xor_si128(lo, sign));
    return _mm_sub_epi16(_mm_add_epi16(hi, greyhi), carry);
  };
  int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i a = channels(_mm_unpacklo_epi8(c, zero));
    const __m128i b = channels(_mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_packus_epi16(a, b), alpha));
  }
  return x;
#else
  (void)src;
  (void)d;
  (void)count;
  (void)w;
  return 0;
#endif
}

void BlendRows(const wipejob_t& job, int32_t first, int32_t last) {
  const bool haveend = endframe.size() == startframe.size();
  const bool fromstart = job.fade > 32768 || !haveend;
  const bool exact = job.fade <= 0 || job.fade >= 65536;
  const uint8_t* t = job.table;
  for (int32_t y = first; y < last; ++y) {
    const size_t at = static_cast<size_t>(y) * framewidth;
    const uint32_t* src = (job.fade >= 65536 || fromstart ? startframe.data() : endframe.data()) + at;
    uint32_t* d = job.out + static_cast<size_t>(y - job.first) * framewidth;
    if (exact) {
      for (int32_t x = 0; x < framewidth; ++x) d[x] = src[x] | 0xFF000000u;
      continue;
    }
    int32_t x = job.weight > 0 && job.weight < 65536 ? BlendWide(src, d, framewidth, job.weight) : 0;
    for (; x < framewidth; ++x) {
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
  // The image is the frame's pixels, rows of the frame's width: the texture
  // takes the frame-sized part of the square. Its rows are blended when
  // they are asked for (Wipe_ImageRows), from the fade of that moment.
  imageready = !startframe.empty();
  wipefade = 65536;
}

void FreeFrames() {
  std::vector<uint32_t>().swap(startframe);
  std::vector<uint32_t>().swap(endframe);
}

}  // namespace

void Wipe_GrabStartFrame() { GrabFrame(startframe, D_Renderer.GL_ReadScreenPixels); }

void Wipe_GrabEndFrame() {
  // The end frame must have the start frame's size; a screen that changed
  // size in between shows the new frame only.
  const int32_t w = framewidth, h = frameheight;
  GrabFrame(endframe, M_Renderer.Wipe_ReadDrawnFrame);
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
  return wipefade == 0;
}

bool Wipe_Run(int32_t tics) {
  if (!running) {
    running = true;
    Wipe_Init();
  }
  // The frames stay for the last image, the new frame itself, until the
  // loop's end lets them go.
  if (!Wipe_Step(tics)) return false;
  running = false;
  return true;
}

void Wipe_FreeTexture() {
  std::vector<uint32_t>().swap(band);
  imageready = false;
  running = false;
  FreeFrames();
}

const uint32_t* Wipe_ImageRows(int32_t first, int32_t count, int32_t& width, int32_t& height) {
  width = imageready ? framewidth : 0;
  height = imageready ? frameheight : 0;
  if (!imageready || first < 0 || count <= 0 || first >= frameheight) return nullptr;
  count = std::min(count, frameheight - first);
  band.resize(static_cast<size_t>(count) * framewidth);
  wipejob_t job{first, first + count, wipefade, 0, {}, band.data()};
  MakeTable(job);
  // Large bands go over the worker pool by rows; below the pool's threshold
  // of bytes the wake-ups cost more than the parts save.
  if (usemultithread && MT_Ready()) {
    MT_Iterate(BlendJob, &job, 0, int64_t{framewidth} * count * 4);
  } else {
    BlendRows(job, first, first + count);
  }
  return band.data();
}

}  // namespace quarn
