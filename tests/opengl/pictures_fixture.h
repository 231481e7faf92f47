#pragma once
// Pictures for tests: the format managers over a fresh folder, a picture
// decoded from bytes by one manager, the programs that make and check the
// corpus, and a reader of the PNM/PAM files those programs write.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/w_pak.h"
#include "opengl/t_main.h"
#include "platform/sys_process.h"
#include "support/test_support.h"
#include "support/saved_value.h"

namespace quarn::test {

inline std::string& CapturedText() {
  static std::string text;
  return text;
}

// A fresh current folder with the managers registered and printing caught.
class TPictureFolder {
 public:
  TPictureFolder() {
    CapturedText().clear();
    OutputHook = [](const std::string& text) { CapturedText() += text; };
    preferetexturesnamesingamedirectory = true;
    PAK_InitFileSystem();
    T_Init();
  }
  ~TPictureFolder() {
    T_ShutDown();
    PAK_ShutDown();
    preferetexturesnamesingamedirectory = true;
  }
  TPictureFolder(const TPictureFolder&) = delete;
  TPictureFolder& operator=(const TPictureFolder&) = delete;

  const std::string& Path() const { return folder_.Path(); }
  std::string File(const std::string& name) const { return folder_.Path() + "/" + name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    folder_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    const std::string s = folder_.ReadFile(name);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  const std::string& Printed() const { return CapturedText(); }
  void ClearPrinted() const { CapturedText().clear(); }

 private:
  TTempFolder folder_;
  TSavedValue<TOutputHook> output_{OutputHook};
};

// Decodes bytes with the manager of the extension; nullptr when it fails.
inline std::unique_ptr<TTexture> DecodeAs(const std::string& ext, std::vector<uint8_t> bytes) {
  TTextureManager* manager = T_FindTextureManager(ext);
  if (manager == nullptr) return nullptr;
  auto texture = std::make_unique<TTexture>();
  TAttachableMemoryStream stream;
  stream.Attach(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
  manager->target = texture.get();
  manager->filename = "TEST" + ext;
  const bool ok = manager->Load(stream);
  manager->target = nullptr;
  return ok ? std::move(texture) : nullptr;
}

// Colour (x, y) of a picture through its row reader (0x00RRGGBB or, at 4
// bytes per pixel, the stored 32 bits).
inline uint32_t PixelAt(const TTexture& t, int32_t x, int32_t y) {
  std::vector<uint32_t> row(static_cast<size_t>(t.GetWidth()));
  t.GetRow32(y, t.GetWidth(), row.data());
  return row[static_cast<size_t>(x)];
}

inline void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v, int32_t bytes) {
  if (b.size() < at + bytes) b.resize(at + bytes);
  for (int32_t i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void AppendLE(std::vector<uint8_t>& b, uint32_t v, int32_t bytes) { PutLE(b, b.size(), v, bytes); }

// ---- Programs of the corpus ----

// The program's path: the system folders first, then the search path;
// empty when it is nowhere.
inline std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return FileIsPresent(name) ? name : std::string();
  std::vector<std::string> dirs = {"/usr/bin", "/bin"};
  const std::string path = GetEnvText("PATH");
  for (size_t start = 0; start <= path.size();) {
    const size_t end = path.find(':', start);
    dirs.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const std::string& dir : dirs)
    if (!dir.empty() && FileIsPresent(dir + "/" + name)) return dir + "/" + name;
  return std::string();
}

inline bool HaveProgram(const std::string& name) { return !FindProgram(name).empty(); }

// ImageMagick itself, not a wrapper that may stand in front of it.
inline std::string ConvertProgram() {
  return FileIsPresent("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "convert";
}

// Runs the program with its standard output into the file (empty: none);
// true when it exits with 0.
inline bool RunTool(const std::vector<std::string>& argv, const std::string& output = std::string()) {
  std::vector<std::string> full;
  if (!output.empty()) {
    // The child's standard output alone goes to the file: its messages on
    // standard error must not end up inside a picture.
    full = {"python3", "-c",
            "import subprocess,sys\n"
            "with open(sys.argv[1],'wb') as f: sys.exit(subprocess.run(sys.argv[2:],stdout=f).returncode)",
            output};
  }
  full.insert(full.end(), argv.begin(), argv.end());
  full[0] = FindProgram(full[0]);
  if (full[0].empty()) return false;
  const int32_t pid = Sys_StartProcess(full, std::string(), std::string());
  if (pid < 0) return false;
  int32_t code = -1;
  if (!Sys_WaitProcess(pid, 60000, code)) {
    Sys_KillProcess(pid);
    return false;
  }
  return code == 0;
}

// A PNM or PAM picture: depth samples per pixel, each 0..maxval.
struct pnm_t {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t maxval = 0;
  std::vector<uint32_t> samples;

  uint32_t Sample(int32_t x, int32_t y, int32_t c) const {
    return samples[(static_cast<size_t>(y) * width + x) * depth + c];
  }
  // The pixel as 0x00RRGGBB with 8-bit components (grey repeated).
  uint32_t Colour(int32_t x, int32_t y) const {
    auto eight = [this](uint32_t v) { return maxval == 255 ? v : (maxval > 255 ? v >> 8 : v * 255 / maxval); };
    if (depth < 3) return eight(Sample(x, y, 0)) * 0x010101u;
    return (eight(Sample(x, y, 0)) << 16) | (eight(Sample(x, y, 1)) << 8) | eight(Sample(x, y, 2));
  }
  bool HasAlpha() const { return depth == 2 || depth == 4; }
  uint32_t Alpha(int32_t x, int32_t y) const { return Sample(x, y, depth - 1); }
};

// Reads P4, P5, P6 and P7 files; an empty picture when it cannot.
inline pnm_t ReadPNM(const std::string& path) {
  pnm_t p;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 3 || data[0] != 'P') return p;
  const char kind = data[1];
  size_t at = 2;
  auto token = [&]() {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (data[at] <= ' ') {
        ++at;
      } else {
        break;
      }
    }
    std::string t;
    while (at < data.size() && data[at] > ' ') t += data[at++];
    return t;
  };
  if (kind == '7') {
    for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
      if (t == "WIDTH") p.width = std::stoi(token());
      else if (t == "HEIGHT") p.height = std::stoi(token());
      else if (t == "DEPTH") p.depth = std::stoi(token());
      else if (t == "MAXVAL") p.maxval = std::stoi(token());
      else if (t == "TUPLTYPE") token();
    }
  } else {
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    p.maxval = kind == '4' ? 1 : std::stoi(token());
    p.depth = kind == '6' ? 3 : 1;
  }
  ++at;  // the one white-space character before the raster
  const size_t n = static_cast<size_t>(p.width) * p.height * p.depth;
  p.samples.resize(n);
  if (kind == '4') {
    const size_t rowbytes = (static_cast<size_t>(p.width) + 7) / 8;
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const uint8_t b = static_cast<uint8_t>(data[at + y * rowbytes + x / 8]);
        p.samples[static_cast<size_t>(y) * p.width + x] = ((b >> (7 - (x & 7))) & 1) != 0 ? 0 : 1;
      }
    return p;
  }
  const int32_t bytes = p.maxval > 255 ? 2 : 1;
  if (data.size() < at + n * bytes) return pnm_t();
  for (size_t i = 0; i < n; ++i)
    p.samples[i] = bytes == 1 ? static_cast<uint8_t>(data[at + i])
                              : (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2 * i])) << 8) |
                                    static_cast<uint8_t>(data[at + 2 * i + 1]);
  return p;
}

// Writes a PNM or PAM file of depth samples per pixel from the function.
template <class F>
void WritePNM(const std::string& path, int32_t w, int32_t h, int32_t depth, int32_t maxval, F sample) {
  std::ostringstream s;
  if (depth == 2 || depth == 4) {
    s << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << depth << "\nMAXVAL " << maxval << "\nTUPLTYPE "
      << (depth == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") << "\nENDHDR\n";
  } else {
    s << (depth == 1 ? "P5" : "P6") << "\n" << w << " " << h << "\n" << maxval << "\n";
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < depth; ++c) {
        const uint32_t v = sample(x, y, c);
        if (maxval > 255) s.put(static_cast<char>(v >> 8));
        s.put(static_cast<char>(v));
      }
  std::ofstream out(path, std::ios::binary);
  out << s.str();
}

}  // namespace quarn::test
