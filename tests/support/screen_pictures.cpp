/*
 * Decodes PNG files into packed RGB bytes through libpng's simplified API, and lists a game
 * folder's screenshots as paths that ReadPNG can open.
 */
#include "support/screen_pictures.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace quarn::test {

picture_t ReadPNG(const std::string& path) {
  picture_t p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
  image.format = PNG_FORMAT_RGB;
  // The size follows from the format set above: 3 bytes a pixel, so 320 x 200 takes 192000.
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    // p.rgb already has its full size here, so a fresh picture is returned instead.
    return picture_t();
  }
  p.width = static_cast<int32_t>(image.width);
  p.height = static_cast<int32_t>(image.height);
  return p;
}

std::vector<std::string> ScreenshotFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  const fs::path dir = fs::path(folder) / "DATA" / "SCREENSHOTS" / "PNG";
  // Iterating a missing folder would throw.
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().string());
  // Directory order is unspecified; the sort compares text, so "10.png" comes before "9.png".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quarn::test
