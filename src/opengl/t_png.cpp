#include "opengl/t_png.h"

#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/i_system.h"

namespace quarn {

// libpng leaves a failed call by longjmp: only this record, plain data and
// pointers, lives across it, so no destructor is skipped.
struct pngstate_t {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> bytes;  // the whole stream
  size_t position = 0;
  char error[256] = {};
  int32_t grabx = 0;
  int32_t graby = 0;
  bool grab = false;
  uint32_t width = 0;
  uint32_t height = 0;
  int colortype = 0;
  int bitdepth = 0;
  int interlace = 0;
  bool haspalette = false;
  bool hastrns = false;
  uint32_t palette[256] = {};
  uint8_t trns[256] = {};
  uint32_t transparent = 0;
  // Interlaced pictures are read whole; others a row at a time. Left
  // uninitialised: only what the decoder delivers is ever read.
  std::unique_ptr<uint8_t[]> image;
  std::vector<png_bytep> rows;
  std::vector<uint32_t> out;

  ~pngstate_t() { Destroy(); }
  void Destroy() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
  }
};

namespace {

void ErrorFn(png_structp png, png_const_charp message) {
  pngstate_t* s = static_cast<pngstate_t*>(png_get_error_ptr(png));
  std::snprintf(s->error, sizeof(s->error), "%s", message != nullptr ? message : "PNG error");
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp png, png_bytep data, png_size_t length) {
  pngstate_t* s = static_cast<pngstate_t*>(png_get_io_ptr(png));
  if (length > s->bytes.size() - s->position) png_error(png, "Unexpected end of file");
  std::memcpy(data, s->bytes.data() + s->position, length);
  s->position += length;
}

int ChunkFn(png_structp png, png_unknown_chunkp chunk) {
  pngstate_t* s = static_cast<pngstate_t*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "grAb", 4) != 0) return 0;
  if (chunk->size >= 8) {
    const uint8_t* d = chunk->data;
    s->grabx = static_cast<int32_t>((static_cast<uint32_t>(d[0]) << 24) | (static_cast<uint32_t>(d[1]) << 16) |
                                    (static_cast<uint32_t>(d[2]) << 8) | d[3]);
    s->graby = static_cast<int32_t>((static_cast<uint32_t>(d[4]) << 24) | (static_cast<uint32_t>(d[5]) << 16) |
                                    (static_cast<uint32_t>(d[6]) << 8) | d[7]);
    s->grab = true;
  }
  return 1;
}

// A sample of the picture's bit depth as 8 bits.
uint32_t Sample8(uint32_t v, int bitdepth) {
  if (bitdepth == 16) return (v >> 8) & 0xFF;
  if (bitdepth == 8) return v & 0xFF;
  const uint32_t max = (1u << bitdepth) - 1;
  return (v & max) * 255 / max;
}

// The header and every chunk up to the pixels; false with the error text.
bool StartDecoding(pngstate_t& s) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, ErrorFn, WarningFn);
  if (s.png == nullptr) {
    std::snprintf(s.error, sizeof(s.error), "out of memory");
    return false;
  }
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    std::snprintf(s.error, sizeof(s.error), "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(s.png)) != 0) return false;
  if (s.bytes.size() < 8 || png_sig_cmp(s.bytes.data(), 0, 8) != 0) png_error(s.png, "Invalid PNG signature");
  png_set_read_fn(s.png, &s, ReadFn);
  // A picture's sides fit 16 bits; larger ones are refused before anything
  // is allocated for them.
  png_set_user_limits(s.png, TEXTUREMAXSIDE, TEXTUREMAXSIDE);
  static const png_byte grab[5] = {'g', 'r', 'A', 'b', 0};
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, grab, 1);
  png_set_read_user_chunk_fn(s.png, &s, ChunkFn);
  png_read_info(s.png, s.info);
  png_uint_32 w = 0;
  png_uint_32 h = 0;
  png_get_IHDR(s.png, s.info, &w, &h, &s.bitdepth, &s.colortype, &s.interlace, nullptr, nullptr);
  s.width = w;
  s.height = h;
  if (!T_PictureSizeFits(w, h, 4)) png_error(s.png, "Picture too large");

  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(s.png, s.info, &palette, &count) != 0 && palette != nullptr) {
    s.haspalette = true;
    for (int i = 0; i < count && i < 256; ++i)
      s.palette[i] = (static_cast<uint32_t>(palette[i].red) << 16) | (static_cast<uint32_t>(palette[i].green) << 8) |
                     palette[i].blue;
  }
  std::memset(s.trns, 255, sizeof(s.trns));
  png_bytep alphas = nullptr;
  int alphacount = 0;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(s.png, s.info, &alphas, &alphacount, &colour) != 0) {
    s.hastrns = true;
    if (s.colortype == PNG_COLOR_TYPE_PALETTE && alphas != nullptr) {
      for (int i = 0; i < alphacount && i < 256; ++i) s.trns[i] = alphas[i];
      // The colour of the first fully transparent entry stands for them.
      for (int i = 0; i < alphacount && i < 256; ++i)
        if (alphas[i] == 0) {
          s.transparent = s.palette[i];
          break;
        }
    } else if (colour != nullptr && s.colortype == PNG_COLOR_TYPE_GRAY) {
      s.transparent = Sample8(colour->gray, s.bitdepth) * 0x010101u;
    } else if (colour != nullptr && s.colortype == PNG_COLOR_TYPE_RGB) {
      s.transparent = (Sample8(colour->red, s.bitdepth) << 16) | (Sample8(colour->green, s.bitdepth) << 8) |
                      Sample8(colour->blue, s.bitdepth);
    }
  }
  return true;
}

}  // namespace

TPNGSpriteTextureManager::TPNGSpriteTextureManager(const std::string& ext) { T_RegisterExtension(this, ext); }

TPNGSpriteTextureManager::~TPNGSpriteTextureManager() = default;

void TPNGSpriteTextureManager::Report(const std::string& error) {
  if (!error.empty()) I_Warning("TPNGTextureManager(): " + error + "\r\n");
}

void TPNGSpriteTextureManager::ReadHeader(TDStream& stream) {
  state_ = std::make_unique<pngstate_t>();
  pngstate_t& s = *state_;
  stream.Seek(0, sFromBeginning);
  s.bytes = T_ReadRest(stream);
  key_ = 0;
  for (int32_t n = 1; n <= 3; ++n) target->SetTransparentColor(n, 0);
  if (!StartDecoding(s)) {
    Report(s.error);
    state_.reset();
    return;
  }
  key_ = s.transparent;
  const bool indexed = s.colortype == PNG_COLOR_TYPE_PALETTE && s.bitdepth == 8 && s.haspalette;
  target->SetBytesPerPixel(indexed && !s.hastrns ? 1 : 4);
  target->SetSize(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
  target->SetLeftOffset(s.grabx);
  target->SetTopOffset(s.graby);
}

namespace {

// Four bytes in file order as a number, and back.
uint32_t Little32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return v;
  return __builtin_bswap32(v);
}

// One row of R G B A bytes as B G R 0 pixels: a clear pixel becomes 0, a
// visible one of the key colour or black the replacement. Out of line, so
// that the compiler runs the loop on several pixels at once.
__attribute__((noinline)) void ConvertRGBARow(const uint8_t* __restrict row, uint8_t* __restrict dst, int32_t w, uint32_t key,
                                              uint32_t replacement) {
  for (int32_t x = 0; x < w; ++x) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    v = Little32(v);
    const uint32_t rgb = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    uint32_t c = rgb == key || rgb == 0 ? replacement : rgb;
    c = (v >> 24) == 0 ? 0 : c;
    c = Little32(c);
    std::memcpy(dst + static_cast<size_t>(x) * 4, &c, 4);
  }
}

// The same for rows whose fourth byte is filler: black becomes the
// replacement unless black is the key.
__attribute__((noinline)) void ConvertRGBXRow(const uint8_t* __restrict row, uint8_t* __restrict dst, int32_t w, uint32_t key,
                                              uint32_t replacement) {
  const uint32_t black = key != 0 ? replacement : 0;
  for (int32_t x = 0; x < w; ++x) {
    uint32_t v;
    std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    v = Little32(v);
    const uint32_t rgb = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    uint32_t c = rgb == 0 ? black : rgb;
    c = Little32(c);
    std::memcpy(dst + static_cast<size_t>(x) * 4, &c, 4);
  }
}

// The pixels into the target. Called under ReadImage's jump buffer: nothing
// here needs a destructor.
void DecodeRows(pngstate_t& s, TTexture& target, uint32_t key) {
  const int32_t w = static_cast<int32_t>(s.width);
  const int32_t h = static_cast<int32_t>(s.height);
  const bool indexed = s.colortype == PNG_COLOR_TYPE_PALETTE && s.bitdepth == 8 && s.haspalette;
  const bool rowalpha = (s.colortype & PNG_COLOR_MASK_ALPHA) != 0;
  const uint32_t replacement = key == 0x010100 ? 0x000100 : 0x010100;
  if (!indexed) {
    png_set_strip_16(s.png);
    if (s.colortype == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if ((s.colortype & PNG_COLOR_MASK_COLOR) == 0) {
      png_set_expand_gray_1_2_4_to_8(s.png);
      png_set_gray_to_rgb(s.png);
    }
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const size_t rowbytes = png_get_rowbytes(s.png, s.info);
  if (rowbytes != static_cast<size_t>(w) * (indexed ? 1 : 4)) png_error(s.png, "Unexpected row layout");

  // Non-interlaced pictures are decoded a row at a time; interlaced ones
  // need the whole picture across their passes.
  const bool whole = passes > 1;
  if (whole) {
    s.image.reset(new uint8_t[rowbytes * h]);
    s.rows.resize(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) s.rows[static_cast<size_t>(y)] = s.image.get() + rowbytes * y;
    png_read_image(s.png, s.rows.data());
  } else {
    s.image.reset(new uint8_t[rowbytes]);
  }

  uint32_t table[256] = {};
  if (indexed) {
    for (int32_t i = 0; i < 256; ++i) {
      const uint32_t c = s.palette[i];
      if (s.hastrns)
        table[i] = s.trns[i] == 0 || c == key || c == 0 ? 0 : c;
      else
        table[i] = c == key ? 0 : (c == 0 ? replacement : c);
    }
    if (!s.hastrns) target.SetPalette(table, 256, 4, 0);
  }
  s.out.assign(static_cast<size_t>(w), 0);
  for (int32_t y = 0; y < h; ++y) {
    png_bytep row = whole ? s.rows[static_cast<size_t>(y)] : s.image.get();
    if (!whole) png_read_row(s.png, row, nullptr);
    if (indexed && !s.hastrns) {
      target.WriteRow(0, y, 8, row, w);
      continue;
    }
    if (!indexed) {
      // R G B A rows straight into the texture's B G R 0 pixels, in a loop
      // the compiler can run on several pixels at once.
      uint8_t* dst = target.GetPixels() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
      if (rowalpha)
        ConvertRGBARow(row, dst, w, key, replacement);
      else
        ConvertRGBXRow(row, dst, w, key, replacement);
      continue;
    }
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t i = row[x];
      uint32_t c = s.trns[i] == 0 ? 0 : table[i];
      if (s.trns[i] != 0 && (c == key || (c & 0xFFFFFF) == 0)) c = replacement;
      s.out[static_cast<size_t>(x)] = c;
    }
    target.WriteRow(0, y, 32, s.out.data(), w);
  }
  // Chunks after the pixels: a grAb there still gives the offsets.
  png_read_end(s.png, s.info);
  if (s.grab) {
    target.SetLeftOffset(s.grabx);
    target.SetTopOffset(s.graby);
  }
}

}  // namespace

bool T_PNGDirectPath = true;

namespace {

// ---- The direct path for plain true-colour pictures ----
//
// libpng has read and checked the header and every chunk before the first
// IDAT. An 8-bit R G B or R G B A picture without interlacing is then
// decoded here: the IDAT chunks (their CRCs checked), the zlib stream (its
// checksum checked by zlib) and the rows' filters, into the same pixels
// libpng gives. Anything this path does not take exactly as it is (a CRC or
// zlib error, a filter type past 4, data past the image or too little of it,
// any chunk after the pixels but grAb and IEND) sends the picture through
// libpng from the start, so every error and its text stay libpng's.

uint32_t Big32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The largest IDAT chunk libpng takes for the picture's sides.
uint64_t IDATLimit(uint32_t width, uint32_t height, int32_t channels) {
  const uint64_t rowfactor = static_cast<uint64_t>(width) * channels + 1;
  uint64_t limit = static_cast<uint64_t>(height) * rowfactor;
  const uint64_t factor = rowfactor > 32566 ? 32566 : rowfactor;
  limit += 6 + 5 * (limit / factor + 1);
  return limit < PNG_UINT_31_MAX ? limit : PNG_UINT_31_MAX;
}

// A chunk at the position, whole and with its CRC right; its data length.
bool WholeChunk(const std::vector<uint8_t>& bytes, size_t at, uint32_t& length) {
  if (bytes.size() < 12 || at > bytes.size() - 12) return false;
  length = Big32(bytes.data() + at);
  if (length > PNG_UINT_31_MAX || length > bytes.size() - 12 - at) return false;
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data() + at + 4, length + 4));
  return crc == Big32(bytes.data() + at + 8 + length);
}

// One pixel at a time, its channels side by side in 16-bit lanes; the
// predictor as the format defines it (a, then b, then c on ties).
// Kept out of line, so that the row's stores do not make the compiler read
// the caller's variables again for every pixel.
template <int32_t BPP>
__attribute__((noinline)) void PaethRow(uint8_t* row, const uint8_t* prior, size_t rowbytes) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = zero;
  __m128i c = zero;
  for (size_t i = 0; i < rowbytes; i += BPP) {
    uint32_t above = 0;
    uint32_t raw = 0;
    std::memcpy(&above, prior + i, BPP);
    std::memcpy(&raw, row + i, BPP);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(above)), zero);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), zero);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i abc = _mm_add_epi16(bc, ac);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    const __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
    const __m128i nota = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i takec = _mm_cmpgt_epi16(pb, pc);
    const __m128i borc = _mm_or_si128(_mm_and_si128(takec, c), _mm_andnot_si128(takec, b));
    const __m128i predicted = _mm_or_si128(_mm_and_si128(nota, borc), _mm_andnot_si128(nota, a));
    a = _mm_and_si128(_mm_add_epi16(d, predicted), low);
    const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
    std::memcpy(row + i, &out, BPP);
    c = b;
  }
#else
  for (size_t i = 0; i < rowbytes; ++i) {
    const int32_t a = i >= BPP ? row[i - BPP] : 0;
    const int32_t b = prior[i];
    const int32_t c = i >= BPP ? prior[i - BPP] : 0;
    const int32_t pa = std::abs(b - c);
    const int32_t pb = std::abs(a - c);
    const int32_t pc = std::abs(b - c + a - c);
    const int32_t predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
    row[i] = static_cast<uint8_t>(row[i] + predicted);
  }
#endif
}

// Sub and Average, one pixel at a time as Paeth; Up with no dependency
// along the row.
template <int32_t BPP>
__attribute__((noinline)) void SubRow(uint8_t* row, size_t rowbytes) {
  uint32_t left = 0;
  for (size_t i = 0; i < rowbytes; i += BPP) {
    uint32_t raw = 0;
    std::memcpy(&raw, row + i, BPP);
    // Bytewise sums: the carries kept inside each byte.
    left = (((raw & 0x7F7F7F7Fu) + (left & 0x7F7F7F7Fu)) ^ ((raw ^ left) & 0x80808080u));
    std::memcpy(row + i, &left, BPP);
  }
}

template <int32_t BPP>
__attribute__((noinline)) void AverageRow(uint8_t* row, const uint8_t* prior, size_t rowbytes) {
  uint8_t left[BPP] = {};
  for (size_t i = 0; i < rowbytes; i += BPP)
    for (int32_t k = 0; k < BPP; ++k) {
      const uint8_t v = static_cast<uint8_t>(row[i + k] + ((static_cast<uint32_t>(left[k]) + prior[i + k]) >> 1));
      row[i + k] = v;
      left[k] = v;
    }
}

__attribute__((noinline)) void UpRow(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t rowbytes) {
  for (size_t i = 0; i < rowbytes; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
}

template <int32_t BPP>
bool UnfilterAs(uint8_t type, uint8_t* row, const uint8_t* prior, size_t rowbytes) {
  switch (type) {
    case 0:
      return true;
    case 1:
      SubRow<BPP>(row, rowbytes);
      return true;
    case 2:
      UpRow(row, prior, rowbytes);
      return true;
    case 3:
      AverageRow<BPP>(row, prior, rowbytes);
      return true;
    case 4:
      PaethRow<BPP>(row, prior, rowbytes);
      return true;
    default:
      return false;
  }
}

// A row's filter undone against the row above (zeros above the first);
// false for a filter type past 4.
bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prior, size_t rowbytes, int32_t bpp) {
  return bpp == 3 ? UnfilterAs<3>(type, row, prior, rowbytes) : UnfilterAs<4>(type, row, prior, rowbytes);
}

// One row of R G B bytes as B G R 0 pixels: black becomes the replacement
// unless black is the key.
__attribute__((noinline)) void ConvertRGBRow(const uint8_t* __restrict row, uint8_t* __restrict dst, int32_t w, uint32_t key,
                                             uint32_t replacement) {
  const uint32_t black = key != 0 ? replacement : 0;
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t* p = row + static_cast<size_t>(x) * 3;
    const uint32_t rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    uint32_t c = rgb == 0 ? black : rgb;
    c = Little32(c);
    std::memcpy(dst + static_cast<size_t>(x) * 4, &c, 4);
  }
}

struct inflater_t {
  z_stream z = {};
  bool ready = false;
  ~inflater_t() {
    if (ready) inflateEnd(&z);
  }
};

// The direct path; false when the picture is to go through libpng instead.
// Nothing here reaches libpng's error handler.
bool DecodeDirect(pngstate_t& s, TTexture& target, uint32_t key) {
  if (!T_PNGDirectPath || s.bitdepth != 8 || s.interlace != PNG_INTERLACE_NONE || target.GetBytesPerPixel() != 4 ||
      (s.colortype != PNG_COLOR_TYPE_RGB && s.colortype != PNG_COLOR_TYPE_RGB_ALPHA))
    return false;
  const int32_t bpp = s.colortype == PNG_COLOR_TYPE_RGB ? 3 : 4;
  const int32_t w = static_cast<int32_t>(s.width);
  const int32_t h = static_cast<int32_t>(s.height);
  const size_t rowbytes = static_cast<size_t>(w) * bpp;
  const uint32_t replacement = key == 0x010100 ? 0x000100 : 0x010100;
  const uint64_t idatlimit = IDATLimit(s.width, s.height, bpp);
  // libpng stops after the first IDAT's length and name.
  size_t at = s.position;
  if (at < 8 || std::memcmp(s.bytes.data() + at - 4, "IDAT", 4) != 0) return false;
  at -= 8;
  uint32_t length = 0;
  if (!WholeChunk(s.bytes, at, length) || length > idatlimit) return false;

  inflater_t inflater;
  z_stream& z = inflater.z;
  // The window the stream's header names, as libpng reads it.
  if (length == 0 || (s.bytes[at + 8] >> 4) > 7) return false;
  if (inflateInit2(&z, 0) != Z_OK) return false;
  inflater.ready = true;
  z.next_in = s.bytes.data() + at + 8;
  z.avail_in = length;
  at += 12 + length;
  std::vector<uint8_t> rows(2 * (rowbytes + 1), 0);
  uint8_t* current = rows.data();
  uint8_t* prior = rows.data() + rowbytes + 1;
  bool ended = false;
  // Feeds the next IDAT when the current one is used up; false when there
  // is none.
  auto more = [&]() {
    uint32_t n = 0;
    if (!WholeChunk(s.bytes, at, n) || std::memcmp(s.bytes.data() + at + 4, "IDAT", 4) != 0 || n > idatlimit)
      return false;
    z.next_in = s.bytes.data() + at + 8;
    z.avail_in = n;
    at += 12 + n;
    return true;
  };
  for (int32_t y = 0; y < h; ++y) {
    z.next_out = current;
    z.avail_out = static_cast<uInt>(rowbytes + 1);
    while (z.avail_out > 0) {
      if (ended) return false;
      if (z.avail_in == 0 && !more()) return false;
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END)
        ended = true;
      else if (result != Z_OK && (result != Z_BUF_ERROR || z.avail_in != 0))
        return false;
    }
    if (!Unfilter(current[0], current + 1, prior + 1, rowbytes, bpp)) return false;
    uint8_t* dst = target.GetPixels() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    if (bpp == 3)
      ConvertRGBRow(current + 1, dst, w, key, replacement);
    else
      ConvertRGBARow(current + 1, dst, w, key, replacement);
    std::swap(current, prior);
  }
  // The stream ends with the last row and the IDAT chunks with the stream.
  uint8_t extra = 0;
  while (!ended) {
    if (z.avail_in == 0 && !more()) return false;
    z.next_out = &extra;
    z.avail_out = 1;
    const int result = inflate(&z, Z_NO_FLUSH);
    if (z.avail_out == 0) return false;
    if (result == Z_STREAM_END)
      ended = true;
    else if (result != Z_OK && (result != Z_BUF_ERROR || z.avail_in != 0))
      return false;
  }
  if (z.avail_in != 0) return false;
  // Then only grAb chunks and the end.
  int32_t grabx = s.grabx;
  int32_t graby = s.graby;
  bool grab = s.grab;
  for (;;) {
    uint32_t n = 0;
    if (!WholeChunk(s.bytes, at, n)) return false;
    const uint8_t* chunk = s.bytes.data() + at;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
      if (n != 0) return false;
      break;
    }
    if (std::memcmp(chunk + 4, "grAb", 4) != 0 || n > 1024) return false;
    if (n >= 8) {
      grabx = static_cast<int32_t>(Big32(chunk + 8));
      graby = static_cast<int32_t>(Big32(chunk + 12));
      grab = true;
    }
    at += 12 + n;
  }
  if (grab) {
    target.SetLeftOffset(grabx);
    target.SetTopOffset(graby);
  }
  return true;
}

}  // namespace

bool TPNGSpriteTextureManager::ReadImage(TDStream&) {
  if (!state_) return false;
  std::unique_ptr<pngstate_t> owned = std::move(state_);
  pngstate_t& s = *owned;
  if (static_cast<int32_t>(s.width) != target->GetWidth() || static_cast<int32_t>(s.height) != target->GetHeight())
    return false;
  // The direct path leaves libpng where it stopped when it declines.
  if (DecodeDirect(s, *target, key_)) return true;
  if (setjmp(png_jmpbuf(s.png)) != 0) {
    Report(s.error);
    return false;
  }
  DecodeRows(s, *target, key_);
  return true;
}

}  // namespace quarn
