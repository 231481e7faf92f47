// Makes the system pak Quarn.pk3: the definition texts of this folder and
// the members made here (MODELDEF, the car skins, the menu sound, the empty
// sprite), packed
// as a ZIP archive in a fixed member order with fixed times, so that the
// same sources always give the same bytes.
//
//   pakgen SOURCEFOLDER OUT.pk3
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "racing/quarn_cars.h"

namespace {

using bytes_t = std::string;

void Put16(bytes_t& b, uint32_t v) {
  b += static_cast<char>(v & 255);
  b += static_cast<char>((v >> 8) & 255);
}
void Put32(bytes_t& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBE32(bytes_t& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 255);
}

uint32_t Crc(const bytes_t& b) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

// Raw deflate at the best level.
bytes_t Deflate(const bytes_t& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  bytes_t out(deflateBound(&z, static_cast<uLong>(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bytes_t ReadFile(const std::string& name, bool& ok) {
  std::ifstream f(name, std::ios::binary);
  ok = static_cast<bool>(f);
  return bytes_t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// PNG of 8-bit RGB rows.
bytes_t Png(int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  auto chunk = [](bytes_t& png, const char* type, const bytes_t& data) {
    PutBE32(png, static_cast<uint32_t>(data.size()));
    bytes_t body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, Crc(body));
  };
  bytes_t png = "\x89PNG\r\n\x1a\n";
  bytes_t header;
  PutBE32(header, static_cast<uint32_t>(width));
  PutBE32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  chunk(png, "IHDR", header);
  bytes_t raw;
  for (int32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgb[static_cast<size_t>(y) * width * 3]), static_cast<size_t>(width) * 3);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  bytes_t packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", bytes_t());
  return png;
}

// Digits of a 3 x 5 font, one row of three bits per entry.
constexpr uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// A car skin: the body colour of the car's place in the table, a white
// stripe and the race number in a white disc.
bytes_t Skin(int32_t row, int32_t number) {
  constexpr int32_t kSide = 64;
  std::vector<uint8_t> rgb(kSide * kSide * 3);
  static const uint8_t kColours[8][3] = {{200, 30, 30},  {30, 80, 200}, {240, 200, 20}, {30, 150, 60},
                                         {120, 40, 160}, {240, 120, 20}, {20, 20, 20},  {0, 170, 190}};
  const uint8_t* body = kColours[row % 8];
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgb[static_cast<size_t>(y * kSide + x) * 3];
      const bool stripe = x >= 28 && x < 36;
      const int32_t dx = x - 32, dy = y - 40;
      const bool disc = dx * dx + dy * dy <= 14 * 14;
      for (int32_t c = 0; c < 3; ++c) p[c] = stripe || disc ? 240 : body[c];
    }
  const int32_t digits[2] = {number / 10, number % 10};
  for (int32_t d = 0; d < 2; ++d)
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t b = 0; b < 3; ++b) {
        if ((kDigits[digits[d]][r] & (4 >> b)) == 0) continue;
        for (int32_t sy = 0; sy < 3; ++sy)
          for (int32_t sx = 0; sx < 2; ++sx) {
            const int32_t x = 23 + d * 10 + b * 2 + sx, y = 33 + r * 3 + sy;
            uint8_t* p = &rgb[static_cast<size_t>(y * kSide + x) * 3];
            p[0] = p[1] = p[2] = 10;
          }
      }
  return Png(kSide, kSide, rgb);
}

// The menu sound: a short falling click in the 8-bit sound lump format.
bytes_t MenuSound() {
  constexpr int32_t kRate = 11025, kSamples = 1400;
  bytes_t b;
  Put16(b, 3);
  Put16(b, kRate);
  Put32(b, kSamples);
  for (int32_t i = 0; i < kSamples; ++i) {
    const int32_t period = 18 + i / 80;
    const int32_t amplitude = 100 * (kSamples - i) / kSamples;
    b += static_cast<char>(128 + ((i / (period / 2)) % 2 == 0 ? amplitude : -amplitude));
  }
  return b;
}

// Every model of the car table, then each computer-car state bound to its
// row's model. The spawn state has no custom label, so it goes by the
// actor's name and state index; the others by their labels.
bytes_t ModelDef() {
  bytes_t text = "// The car models of the car table, and the computer car's state of each\r\n"
                 "// row bound to the model of that row.\r\n";
  std::vector<std::string> models;
  for (const quarn::carinfo_t& car : quarn::carinfo) {
    bool known = false;
    for (const std::string& m : models) known = known || m == car.model;
    if (!known) models.push_back(car.model);
  }
  for (const std::string& m : models) text += "MODELDEF " + m + "\r\n  SCALE 1.0\r\n";
  for (int32_t row = 0; row < quarn::NUMCARINFO; ++row) {
    char state[32];
    if (row == 0)
      std::snprintf(state, sizeof(state), "S_COMPUTERCAR0");
    else
      std::snprintf(state, sizeof(state), "S_COMPUTERCAR_CAR%02d", row);
    text += "STATE " + std::string(state) + "\r\n  MODEL " + quarn::carinfo[row].model + "\r\n  FRAME 0\r\n";
  }
  return text;
}

// The pak's lumps, as a WAD the pak file system mounts: the empty sprite
// TNT1A0 (one column of one pixel without a post, between the sprite
// markers; things that show nothing use it, and the renderer falls back to
// it for a frame a sprite lacks) and the menu sound DSMENU, which the sound
// tables look up as a lump.
bytes_t PakLumpsWAD() {
  bytes_t picture;
  Put16(picture, 1);   // width
  Put16(picture, 1);   // height
  Put16(picture, 0);   // left offset
  Put16(picture, 0);   // top offset
  Put32(picture, 12);  // the column's offset
  picture += static_cast<char>(0xFF);
  const struct {
    const char* name;
    bytes_t data;
  } lumps[] = {{"S_START", {}}, {"TNT1A0", picture}, {"S_END", {}}, {"DSMENU", MenuSound()}};
  uint32_t datasize = 0;
  for (const auto& l : lumps) datasize += static_cast<uint32_t>(l.data.size());
  bytes_t wad = "PWAD";
  Put32(wad, static_cast<uint32_t>(std::size(lumps)));
  Put32(wad, 12 + datasize);
  for (const auto& l : lumps) wad += l.data;
  uint32_t at = 12;
  for (const auto& l : lumps) {
    Put32(wad, l.data.empty() ? 0 : at);
    Put32(wad, static_cast<uint32_t>(l.data.size()));
    bytes_t name(l.name);
    name.resize(8, '\0');
    wad += name;
    at += static_cast<uint32_t>(l.data.size());
  }
  return wad;
}

struct member_t {
  std::string name;
  bytes_t data;
};

bytes_t Zip(const std::vector<member_t>& members) {
  // 1980-01-01 00:00:00 in DOS time and date.
  constexpr uint32_t kTime = 0, kDate = (0 << 9) | (1 << 5) | 1;
  bytes_t zip, directory;
  for (const member_t& m : members) {
    const uint32_t crc = Crc(m.data);
    const bytes_t packed = Deflate(m.data);
    const bool stored = packed.size() >= m.data.size();
    const bytes_t& body = stored ? m.data : packed;
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    auto header = [&](bytes_t& out, bool central) {
      Put32(out, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(out, 20);
      Put16(out, 20);
      Put16(out, 0);
      Put16(out, stored ? 0 : 8);
      Put16(out, kTime);
      Put16(out, kDate);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(body.size()));
      Put32(out, static_cast<uint32_t>(m.data.size()));
      Put16(out, static_cast<uint32_t>(m.name.size()));
      Put16(out, 0);
      if (central) {
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, offset);
      }
      out += m.name;
    };
    header(zip, false);
    zip += body;
    header(directory, true);
  }
  const uint32_t start = static_cast<uint32_t>(zip.size());
  zip += directory;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<uint32_t>(members.size()));
  Put16(zip, static_cast<uint32_t>(members.size()));
  Put32(zip, static_cast<uint32_t>(directory.size()));
  Put32(zip, start);
  Put16(zip, 0);
  return zip;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pakgen SOURCEFOLDER OUT.pk3\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<member_t> members;
  for (const char* name : {"ACTORDEF", "PLAYERCAR.DEH", "SNDINFO"}) {
    bool ok = false;
    bytes_t text = ReadFile(folder + "/" + name, ok);
    if (!ok) {
      std::cerr << "pakgen: cannot read " << folder << "/" << name << "\n";
      return 1;
    }
    members.push_back({name, std::move(text)});
  }
  members.push_back({"MODELDEF", ModelDef()});
  members.push_back({"LUMPS.WAD", PakLumpsWAD()});
  for (int32_t row = 0; row < quarn::NUMCARINFO; ++row) {
    const quarn::carinfo_t& car = quarn::carinfo[row];
    if (car.skin1[0] != '\0') members.push_back({car.skin1, Skin(row, car.racenumber)});
  }
  const bytes_t zip = Zip(members);
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    if (!out) {
      std::cerr << "pakgen: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "pakgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
