#include "opengl/t_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "base/i_system.h"

namespace quarn {

namespace {

struct jpegerror_t {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void Warn(j_common_ptr cinfo) {
  I_WarningFmt("TJPGTextureManager(): JPEG ERROR -- #%d\r\n", cinfo->err->msg_code);
}

// Every library error ends the decoding: the warning names its code.
void ErrorExit(j_common_ptr cinfo) {
  Warn(cinfo);
  std::longjmp(reinterpret_cast<jpegerror_t*>(cinfo->err)->jump, 1);
}

// Warnings show for the first of a picture unless the trace level is 3 or
// more; trace messages when the trace level reaches theirs.
void EmitMessage(j_common_ptr cinfo, int level) {
  jpeg_error_mgr* err = cinfo->err;
  if (level < 0) {
    if (err->num_warnings == 0 || err->trace_level >= 3) Warn(cinfo);
    ++err->num_warnings;
  } else if (err->trace_level >= level) {
    Warn(cinfo);
  }
}

struct jpegsource_t {
  jpeg_source_mgr pub;
  TDStream* stream;
  bool started;
  JOCTET buffer[4096];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  jpegsource_t* src = reinterpret_cast<jpegsource_t*>(cinfo->src);
  const int32_t n = src->stream->Read(src->buffer, static_cast<int32_t>(sizeof(src->buffer)));
  if (n <= 0) {
    // A cut picture is an error like any other: the search goes on with the
    // next file rather than show the decoder's filler.
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  src->started = true;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpegsource_t* src = reinterpret_cast<jpegsource_t*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  if (count > 0) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
  }
}

void TermSource(j_decompress_ptr) {}

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLong(uint8_t* p, uint32_t v) {
  PutWord(p, v & 0xFFFF);
  PutWord(p + 2, v >> 16);
}

struct jpegpicture_t {
  uint32_t width = 0;
  uint32_t height = 0;
  bool grey = false;
  uint8_t densityunit = 0;
  uint16_t xdensity = 0;
  uint16_t ydensity = 0;
  uint8_t palette[1024] = {};
  std::vector<uint8_t> pixels;  // decoded rows from the top, B G R or grey
};

// Only plain data lives in this frame: leaving it by longjmp skips nothing.
// With a target the rows go straight into it as 32-bit B G R 0 pixels, the
// bytes the intermediate image gave once read back and mirrored; without,
// into the picture's rows.
bool Decode(TDStream& input, jpegpicture_t& picture, TTexture* target) {
  jpeg_decompress_struct cinfo;
  jpegerror_t error;
  jpegsource_t source;
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.emit_message = EmitMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.mem->max_memory_to_use = JPEGMAXMEMORY;
  source.stream = &input;
  source.started = false;
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInputBuffer;
  source.pub.skip_input_data = SkipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  source.pub.bytes_in_buffer = 0;
  source.pub.next_input_byte = nullptr;
  cinfo.src = &source.pub;

  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.num_components != 1 && cinfo.num_components != 3) {
    I_WarningFmt("TJPGTextureManager(): pictures of %d components are not supported\r\n", cinfo.num_components);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool grey = cinfo.num_components == 1;
  // Grey expands to equal B, G and R, as its grey palette gave.
  cinfo.out_color_space = target != nullptr ? JCS_EXT_BGRX : (grey ? JCS_GRAYSCALE : JCS_EXT_BGR);
  cinfo.quantize_colors = FALSE;
  const uint64_t width = cinfo.image_width;
  const uint64_t height = cinfo.image_height;
  const uint64_t rowbytes = (width * (grey ? 1 : 3) + 3) & ~uint64_t{3};
  if (width == 0 || height == 0 || width > TEXTUREMAXSIDE || height > TEXTUREMAXSIDE ||
      rowbytes * height + 1024 + 54 > INT32_MAX || !T_PictureSizeFits(static_cast<int64_t>(width), static_cast<int64_t>(height), 4)) {
    I_WarningFmt("TJPGTextureManager(): picture too large (%dx%d)\r\n", static_cast<int32_t>(width),
                 static_cast<int32_t>(height));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.grey = grey;
  picture.densityunit = cinfo.density_unit;
  picture.xdensity = cinfo.X_density;
  picture.ydensity = cinfo.Y_density;
  for (int32_t i = 0; i < 256; ++i) {
    uint8_t* e = picture.palette + i * 4;
    if (cinfo.colormap == nullptr) {
      e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
    } else if (i < cinfo.actual_number_of_colors) {
      e[0] = e[1] = e[2] = cinfo.colormap[0][i];
      if (cinfo.out_color_components == 3) {
        e[0] = cinfo.colormap[2][i];
        e[1] = cinfo.colormap[1][i];
      }
    }
  }
  if (target != nullptr) {
    target->SetBytesPerPixel(4);
    target->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (grey) target->SetPalette(picture.palette, 256, 4, 0x00081008);
    if (target->GetPixels() == nullptr) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    uint32_t rows = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW line = target->GetPixels() + static_cast<size_t>(cinfo.output_scanline) * width * 4;
      if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) continue;
      uint32_t* p = reinterpret_cast<uint32_t*>(line);
      for (uint64_t x = 0; x < width; ++x) p[x] &= 0x00FFFFFFu;
      ++rows;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rows == height;
  }
  // Rows are kept as they come, so a picture cut short has touched no more
  // memory than it delivered.
  const size_t linebytes = static_cast<size_t>(width) * (grey ? 1 : 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    const size_t at = picture.pixels.size();
    picture.pixels.resize(at + linebytes);
    JSAMPROW line = picture.pixels.data() + at;
    if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) picture.pixels.resize(at);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool T_JPEGToBMP(TDStream& input, TDMemoryStream& bmp) {
  bmp.SetSize(0);
  jpegpicture_t picture;
  if (!Decode(input, picture, nullptr)) return false;
  const uint32_t width = picture.width;
  const uint32_t height = picture.height;
  const int32_t pixelbytes = picture.grey ? 1 : 3;
  const size_t linebytes = static_cast<size_t>(width) * pixelbytes;
  if (picture.pixels.size() != linebytes * height) return false;
  const uint32_t rowbytes = static_cast<uint32_t>((linebytes + 3) & ~size_t{3});
  const uint32_t palettebytes = picture.grey ? 1024 : 0;
  const uint32_t imagebytes = rowbytes * height;
  const uint32_t offset = palettebytes + 54;
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutLong(header + 2, imagebytes + offset);
  PutLong(header + 10, offset);
  PutLong(header + 14, 40);
  PutLong(header + 18, width);
  PutLong(header + 22, height);
  PutWord(header + 26, 1);
  PutWord(header + 28, picture.grey ? 8 : 24);
  if (picture.densityunit == 2) {
    PutLong(header + 38, static_cast<uint32_t>(picture.xdensity) * 100);
    PutLong(header + 42, static_cast<uint32_t>(picture.ydensity) * 100);
  }
  PutLong(header + 46, picture.grey ? 256 : 0);
  bmp.SetSize(static_cast<int32_t>(offset + imagebytes));
  uint8_t* out = bmp.Memory();
  std::memcpy(out, header, 54);
  if (picture.grey) std::memcpy(out + 54, picture.palette, 1024);
  // The bottom row first; within a row the pixels from right to left, the
  // padding (zero) at the row's end.
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = picture.pixels.data() + linebytes * y;
    uint8_t* dst = out + offset + static_cast<size_t>(rowbytes) * (height - 1 - y);
    if (pixelbytes == 1) {
      for (uint32_t x = 0; x < width; ++x) dst[width - 1 - x] = src[x];
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* d = dst + static_cast<size_t>(width - 1 - x) * 3;
        const uint8_t* p = src + static_cast<size_t>(x) * 3;
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      }
    }
  }
  bmp.Seek(0, sFromBeginning);
  return true;
}

TJPGTextureManager::TJPGTextureManager(const std::string& ext) : TBMPTextureManager(ext) {}

void TJPGTextureManager::ReadHeader(TDStream& stream) {
  bmp_.SetSize(0);
  stream.Seek(0, sFromBeginning);
  jpegpicture_t picture;
  decoded_ = Decode(stream, picture, target);
  if (!decoded_) target->Clear();
}

bool TJPGTextureManager::ReadImage(TDStream&) {
  const bool decoded = decoded_;
  decoded_ = false;
  return decoded;
}

}  // namespace quarn
