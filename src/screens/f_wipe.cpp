#include "screens/f_wipe.h"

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

uint32_t* wipeimage = nullptr;
int32_t wipetexwidth = 0;
int32_t wipetexheight = 0;
int32_t wipefade = 0;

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
    uint32_t* d = image.data() + at;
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
  // A new image for each wipe: the screen may have changed size since. It
  // holds the frame's pixels only, rows of the frame's width: the texture
  // takes the frame-sized part, and the rest of the square would be a
  // megabyte at 640 x 400 held through every wipe.
  image.resize(startframe.size());
  image.shrink_to_fit();
  wipeimage = image.empty() ? nullptr : image.data();
  for (size_t i = 0; i < image.size(); ++i) image[i] = startframe[i] | 0xFF000000u;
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
  if (image.empty() || startframe.empty()) return wipefade == 0;
  wipejob_t job{0, frameheight, wipefade, 0, {}};
  MakeTable(job);
  // Large frames go over the worker pool by bands of rows; below the pool's
  // threshold of bytes the wake-ups cost more than the bands save.
  if (usemultithread && MT_Ready()) {
    MT_Iterate(BlendJob, &job, 0, int64_t{framewidth} * frameheight * 4);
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
  texturewidth = wipeimage != nullptr ? framewidth : 0;
  textureheight = wipeimage != nullptr ? frameheight : 0;
  return wipeimage;
}

}  // namespace quarn
