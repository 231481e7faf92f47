/*
 * Converts a container file of legacy game data into a WAD with classic lump names. The trailer at
 * the end of the file leads to the directory, whose sorted entries the writing steps then pick out
 * by name or extension. All steps add to one sink and share state: the entry names run parallel to
 * the directory, the colour table comes from the palette step, and the ground flat names pass from
 * the map flats to the tracks. Text lists of aliases, flat sizes and sound definitions are
 * gathered on the way and become lumps of their own. Large lumps are made when read, from blocks
 * they share.
 */
#include "racing/quarn_xlat_wad.h"

#include <algorithm>
#include <cstring>

#include "base/i_system.h"
#include "base/mt_utils.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "racing/quarn_fonts.h"
#include "racing/quarn_mapdata.h"
#include "racing/quarn_mapflats.h"
#include "racing/quarn_palette.h"
#include "racing/quarn_sounds.h"
#include "racing/quarn_trackmap.h"
#include "video/v_video.h"
#include "base/d_services.h"

namespace quarn {

namespace {

uint32_t GetUInt32(const uint8_t* p) {
  // Low byte first; each byte is widened before the shift so that the top one cannot run into the
  // sign of an int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void AppendInt16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void AppendInt32(std::vector<uint8_t>& out, int32_t v) {
  // Shifted as unsigned, low byte first, so negative values come out in two's complement: -1 as
  // four bytes FF.
  for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void AppendName8(std::vector<uint8_t>& out, const std::string& name) {
  for (size_t i = 0; i < 8; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

std::string BaseName(const std::string& entryname) { return TrimText(LeftOfString(entryname, ".")); }

// The last four characters upper-cased: ".IS2", ".RAW" and the like.
std::string Extension(const std::string& entryname) { return UpperCaseAscii(RightText(entryname, 4)); }

// The entry name without its last four characters.
std::string LumpNameOf(const std::string& entryname) {
  // Counts on a dot and three characters at the end: 12.IS2 gives 12.
  return LeftText(entryname, static_cast<int32_t>(entryname.size()) - 4);
}

// A base that is the decimal text of its own number: 7, not 07.
bool IsCanonicalNumber(const std::string& base) { return !base.empty() && IntToText(TextToInt(base)) == base; }

// Tells sprite pictures from menu pictures: WritePictures leaves out the bases that match here.
// Bases shorter than the prefixes compare as unequal.
bool IsSpriteBase(const std::string& base) {
  const std::string b = UpperCaseAscii(base);
  if (b.compare(0, 3, "XPR") == 0) return true;
  const std::string four = b.substr(0, 4);
  return four == "SPRK" || four == "SMOK" || four == "GND0" || four == "GND1" || four == "GND2";
}

std::string TextOfLines(const TDStringList& lines) { return lines.GetTextStr(); }

}  // namespace

// The number before the dot decides first, so 2.IS2 comes before 10.IS2 although its text is
// greater. Equal numbers fall back to the raw name bytes. This order also sets the numbering of
// the wall textures and of the DS_ sound lumps.
int32_t QB_CompareVOZEntries(const jclentry_t& a, const jclentry_t& b) {
  const int32_t na = TextToInt(BaseName(QB_VOZEntryName(a)));
  const int32_t nb = TextToInt(BaseName(QB_VOZEntryName(b)));
  if (na != nb) return na < nb ? -1 : 1;
  return std::memcmp(a.name, b.name, VOZNAMESIZE);
}

std::string QB_VOZEntryName(const jclentry_t& entry) { return QB_GetVOZEntryName(entry.name); }

void QB_ReadCircuits(const std::string& text, circuitinfo_t* slots) {
  // All slots are emptied first, because a text that ends early returns from the middle of the
  // loop and leaves the rest as they are here. The caller must supply NUMLEGACYTRACKS slots.
  for (int32_t i = 0; i < NUMLEGACYTRACKS; ++i) slots[i] = circuitinfo_t{std::string(), {0, 0, 0, 0, 0, 0, 0}};
  TScriptEngine sc(text);
  sc.MustGetInteger();
  // Bounds the stated record count to the slots there are; a count of zero or less reads none.
  const int32_t records = IntMin(sc.Number, NUMLEGACYTRACKS);
  // Tokens of a record: 1 and 2 skipped, 3 the title, then the seven numbers
  // at 5, 7, 9, 11, 13, 14 and 16 with skipped tokens between.
  static const int32_t kNumberTokens[7] = {5, 7, 9, 11, 13, 14, 16};
  for (int32_t r = 0; r < records; ++r) {
    circuitinfo_t& slot = slots[r];
    int32_t number = 0;
    // The token numbers rise, so one index into the table is enough: token 5 fills numbers[0],
    // token 7 numbers[1], and token 16 numbers[6].
    for (int32_t token = 1; token <= 16; ++token) {
      if (token == 3) {
        if (!sc.GetString()) return;
        slot.title = LeftText(sc.TokenString(), 64);
      } else if (number < 7 && token == kNumberTokens[number]) {
        // A token that is no number leaves 0 (the tokenizer says so).
        const bool ok = sc.GetInteger();
        // A failed read has two meanings: at the end of the text the work stops, while a token of
        // another kind stores 0 and still moves number on, so that later values keep their places.
        if (!ok && sc.AtEnd) return;
        slot.numbers[number++] = ok ? sc.Number : 0;
      } else if (!sc.GetString()) {
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// TQuarnWadSink
// ---------------------------------------------------------------------------

void TQuarnWadSink::AddData(const std::string& name, const uint8_t* data, int32_t size) {
  // The sink keeps its own count of lumps and bytes beside the writer, so a lump added straight to
  // the writer would be missing from both.
  writer_.AddData(name, data, size);
  ++lumps_;
  bytes_ += IntMax(size, 0);
}

void TQuarnWadSink::AddSeparator(const std::string& name) {
  writer_.AddSeparator(name);
  ++lumps_;
}

void TQuarnWadSink::AddGenerated(const std::string& name, int32_t size, TLumpGenerator fill) {
  writer_.AddGenerated(name, size, std::move(fill));
  ++lumps_;
  bytes_ += IntMax(size, 0);
}

// ---------------------------------------------------------------------------
// TQuarnToWADConverter
// ---------------------------------------------------------------------------

TQuarnToWADConverter::~TQuarnToWADConverter() { Clear(); }

// The sink was built on the WAD writer and is released before it. tileset_ is not reset;
// SharedTileSet compares its bytes before using it again.
void TQuarnToWADConverter::Clear() {
  writer_.reset();
  wad_.reset();
  file_.reset();
  filesize_ = 0;
  aliases_.reset();
  flatsizes_.reset();
  sndinfo_.reset();
  directory_.clear();
  names_.clear();
  trailer_ = jcltrailer_t{};
  trailervalid_ = false;
  std::memset(palette_, 0, sizeof(palette_));
  std::memset(colortable_, 0, sizeof(colortable_));
  numtiles_ = 0;
  shorttracks_ = 0;
  for (std::string& name : groundflats_) name.clear();
  models_.clear();
}

void TQuarnToWADConverter::Convert(const std::string& filename) {
  // Returns before Clear, so the result of an earlier conversion stays when the file is missing.
  if (!FileIsPresent(filename)) return;
  Clear();
  filename_ = filename;
  file_ = std::make_unique<TFile>(filename, fOpenRead);
  filesize_ = file_->Size();
  wad_ = std::make_unique<TWadWriter>();
  writer_ = std::make_unique<TQuarnWadSink>(*wad_);
  aliases_ = std::make_unique<TDStringList>();
  flatsizes_ = std::make_unique<TDStringList>();
  sndinfo_ = std::make_unique<TDStringList>();
  // The WAD already exists here, so a file that is no container leaves one without lumps rather
  // than none.
  if (!ReadTrailer() || !ReadDirectory()) return;
  // The order matters. PIX pictures, fonts and the sky flat need the colour table made here;
  // WriteFlats loads the tile set that WriteMapFlats and WriteGrafs share; WriteTracks needs the
  // ground flats chosen by WriteMapFlats. The alias and flat size lists are written last, when no
  // step adds to them any more.
  WritePalettes();
  WriteWalls();
  WriteTexture2();
  WriteFlats();
  WriteMapFlats();
  WriteTracks();
  WritePictures();
  WriteFonts();
  WriteSprites();
  WriteMusic();
  WriteSounds();
  RegisterModels();
  WriteGrafs();
  WriteAliases();
  WriteFlatSizes();
}

void TQuarnToWADConverter::SaveToStream(TDStream& stream) {
  // Without a conversion the stream still receives a WAD, one with no lumps.
  if (wad_ == nullptr) {
    TWadWriter().SaveToStream(stream);
    return;
  }
  // A memory stream is sized once for the whole WAD.
  const int32_t start = stream.Position();
  // Summed in 64 bits, since the start plus the WAD size can pass the 32-bit range that the stream
  // positions use.
  const int64_t end = start + writer_->WadSize();
  if (auto* memory = dynamic_cast<TDMemoryStream*>(&stream); memory != nullptr && end > memory->Size() &&
                                                              end <= 2147483647) {
    // Only grows the stream, then goes back to where the caller stood, so that the WAD starts
    // there and what came before it is kept.
    memory->SetSize(static_cast<int32_t>(end));
    memory->Seek(start, sFromBeginning);
  }
  wad_->SaveToStream(stream);
}

bool TQuarnToWADConverter::ReadTrailer() {
  uint8_t bytes[VOZTRAILERSIZE];
  // The size is compared first, which keeps the seek position from going negative on a tiny file.
  if (filesize_ < VOZTRAILERSIZE || file_->Seek(filesize_ - VOZTRAILERSIZE, sFromBeginning) < 0 ||
      file_->Read(bytes, VOZTRAILERSIZE) != VOZTRAILERSIZE) {
    I_WarningFmt("TQuarnToWADConverter.ReadTrailer(): %s is too short for a container (%d bytes)\r\n", filename_,
                 filesize_);
    return false;
  }
  // Four 32-bit values, assigned in the order in which jcltrailer_t declares its fields;
  // reordering that struct would mix them up.
  trailer_ = {GetUInt32(bytes), GetUInt32(bytes + 4), GetUInt32(bytes + 8), GetUInt32(bytes + 12)};
  if (trailer_.magic != VOZMAGIC) {
    I_WarningFmt("TQuarnToWADConverter.ReadTrailer(): %s has no container trailer, not converted\r\n", filename_);
    return false;
  }
  trailervalid_ = true;
  return true;
}

bool TQuarnToWADConverter::ReadDirectory() {
  // The distance and count are used only after the magic number has matched.
  if (!trailervalid_) return false;
  // The directory lies between the data and the trailer; a count or a
  // distance that does not fit the file is cut to what does.
  if (trailer_.distance > static_cast<uint32_t>(filesize_) || trailer_.distance < VOZTRAILERSIZE) {
    I_WarningFmt("TQuarnToWADConverter.ReadDirectory(): %s: directory distance %u does not fit the file of %d bytes\r\n",
                 filename_, trailer_.distance, filesize_);
    return false;
  }
  // The distance is counted back from the end of the file and includes the trailer: in a file of
  // 10000 bytes, a distance of 2000 puts the directory at 8000.
  const int32_t dirstart = filesize_ - static_cast<int32_t>(trailer_.distance);
  // The distance is known to be at least the trailer size, so this unsigned subtraction cannot
  // wrap. The limit also bounds the allocation below: an absurd count cannot ask for more memory
  // than the file has bytes.
  const uint32_t room = (trailer_.distance - VOZTRAILERSIZE) / VOZENTRYSIZE;
  uint32_t count = trailer_.count;
  if (count > room) {
    I_WarningFmt("TQuarnToWADConverter.ReadDirectory(): %s: %u entries, only %u fit before the trailer\r\n",
                 filename_, count, room);
    count = room;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(count) * VOZENTRYSIZE);
  file_->Seek(dirstart, sFromBeginning);
  if (count > 0 && file_->Read(raw.data(), static_cast<int32_t>(raw.size())) != static_cast<int32_t>(raw.size())) {
    I_WarningFmt("TQuarnToWADConverter.ReadDirectory(): %s: the directory cannot be read\r\n", filename_);
    return false;
  }
  directory_.clear();
  directory_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + static_cast<size_t>(i) * VOZENTRYSIZE;
    jclentry_t entry;
    std::memcpy(entry.name, p, VOZNAMESIZE);
    // Not a file position yet: the value counts back from the start of the directory.
    const uint32_t offset = GetUInt32(p + 24);
    entry.size = GetUInt32(p + 28);
    // The data must lie wholly below the directory start.
    if (offset > static_cast<uint32_t>(dirstart) || entry.size > offset) {
      I_WarningFmt("TQuarnToWADConverter.ReadDirectory(): %s: entry %s (%u bytes, %u below the directory) lies "
                   "outside the data, skipped\r\n",
                   filename_, QB_VOZEntryName(entry), entry.size, offset);
      continue;
    }
    // Becomes a position from the start of the file. With the directory at 8000, a value of 300
    // gives 7700; a size of up to 300 ends at or before the directory, and a larger one was
    // skipped above.
    entry.offset = static_cast<uint32_t>(dirstart) - offset;
    directory_.push_back(entry);
  }
  // Equal entries keep their order, as a bubble sort of neighbours leaves them.
  std::stable_sort(directory_.begin(), directory_.end(),
                   [](const jclentry_t& a, const jclentry_t& b) { return QB_CompareVOZEntries(a, b) < 0; });
  // Filled after the sort, so that names_[i] and directory_[i] are the same entry. FindEntry,
  // WriteSounds and RegisterModels use one index for both.
  names_.clear();
  for (const jclentry_t& entry : directory_) names_.push_back(QB_VOZEntryName(entry));
  return true;
}

// Compares exactly, upper and lower case included. Of several entries with one name, the first in
// sorted order is found.
int32_t TQuarnToWADConverter::FindEntry(const std::string& name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// True means that the entry exists, not that it was read in full: a short read gives a shorter
// buffer. Callers that need a minimum length check it themselves. The index must come from
// FindEntry or a loop over names_, as only negative values are refused.
bool TQuarnToWADConverter::ReadEntryAt(int32_t index, std::vector<uint8_t>& buffer) {
  buffer.clear();
  if (index < 0 || file_ == nullptr) return false;
  const jclentry_t& entry = directory_[static_cast<size_t>(index)];
  buffer.resize(entry.size);
  file_->Seek(static_cast<int32_t>(entry.offset), sFromBeginning);
  const int32_t got = entry.size > 0 ? file_->Read(buffer.data(), static_cast<int32_t>(entry.size)) : 0;
  // A failed read can report a negative count, which becomes an empty buffer.
  if (got != static_cast<int32_t>(entry.size)) buffer.resize(static_cast<size_t>(IntMax(got, 0)));
  return true;
}

bool TQuarnToWADConverter::ReadEntry(const std::string& name, std::vector<uint8_t>& buffer) {
  return ReadEntryAt(FindEntry(name), buffer);
}

bool TQuarnToWADConverter::CheckLumpName(const std::string& name, const std::string& entryname) const {
  // WAD directory names hold eight characters, and a longer one would be cut to a name that may
  // belong to another lump.
  if (name.size() <= 8) return true;
  I_WarningFmt("TQuarnToWADConverter: %s: lump name %s of %s is longer than 8 characters, skipped\r\n", filename_,
               name, entryname);
  return false;
}

bool TQuarnToWADConverter::ConvertIS2(const std::string& entryname, const std::string& lumpname, int32_t& width,
                                      int32_t& height, bool removelastcolumn, bool opaque) {
  // Set before the read, so the caller has sizes of 0 when the entry is missing.
  width = height = 0;
  std::vector<uint8_t> bytes;
  if (!ReadEntry(entryname, bytes)) return false;
  // The pictures' own data length is not trusted to reach past the entry.
  const std::vector<uint8_t> patch = QB_ConvertIS2Picture(bytes.data(), static_cast<int32_t>(bytes.size()),
                                                          removelastcolumn, opaque, width, height);
  writer_->AddData(lumpname, patch.data(), static_cast<int32_t>(patch.size()));
  return true;
}

bool TQuarnToWADConverter::ConvertPIX(const std::string& entryname, const std::string& lumpname, bool opaque) {
  std::vector<uint8_t> pix;
  if (!ReadEntry(entryname, pix)) return false;
  std::vector<uint8_t> pal;
  // The picture's own palette has the same name with PAL for the last three characters: SALP0.PIX
  // looks for SALP0.PAL. Without one a null palette is passed on.
  const bool haspal = ReadEntry(LeftText(entryname, static_cast<int32_t>(entryname.size()) - 3) + "PAL", pal);
  const std::vector<uint8_t> patch =
      QB_ConvertPIXPicture(pix.data(), static_cast<int32_t>(pix.size()), haspal ? pal.data() : nullptr,
                           static_cast<int32_t>(pal.size()), opaque, colortable_);
  writer_->AddData(lumpname, patch.data(), static_cast<int32_t>(patch.size()));
  return true;
}

bool TQuarnToWADConverter::ReadPaletteEntry(std::vector<uint8_t>& bytes) {
  // 768 bytes are 256 colours of three bytes. On a short entry bytes keeps what was read, which
  // WritePalettes reports.
  return ReadEntry("GRAFS.PAL", bytes) && bytes.size() >= 768;
}

void TQuarnToWADConverter::WritePalettes() {
  std::vector<uint8_t> bytes;
  // A palette cut short is no palette: the conversion goes on as without one.
  if (!ReadPaletteEntry(bytes)) {
    // Tells a palette that is too short, which is worth a warning, from one that is absent.
    if (FindEntry("GRAFS.PAL") >= 0)
      I_WarningFmt("TQuarnToWADConverter.WritePalettes(): %s: GRAFS.PAL holds %d bytes, 768 expected; no palette\r\n",
                   filename_, static_cast<int32_t>(bytes.size()));
    return;
  }
  std::memcpy(palette_, bytes.data(), 768);
  std::vector<uint8_t> playpal(PLAYPALSIZE);
  std::vector<uint8_t> colormaps(COLORMAPSIZE);
  QB_BuildPlayPalette(palette_, playpal.data(), colormaps.data());
  // Without a palette this line is not reached and the table keeps the zeros from Clear; the later
  // steps still run with it.
  QB_PaletteColorTable(palette_, colortable_);
  writer_->AddData("PLAYPAL", playpal.data(), PLAYPALSIZE);
  writer_->AddData("COLORMAP", colormaps.data(), COLORMAPSIZE);
}

void TQuarnToWADConverter::WriteWalls() {
  struct wall_t {
    std::string lump;
    int32_t width;
    int32_t height;
  };
  std::vector<wall_t> walls;
  writer_->AddSeparator("P_START");
  // Takes texture number 0. Classic engines treat that number as no texture, so the first real
  // wall must not get it.
  std::vector<uint8_t> square(32 * 32, 0);
  const std::vector<uint8_t> aa = QB_EncodePatch(square.data(), 32, 32, true);
  writer_->AddData("AA0000", aa.data(), static_cast<int32_t>(aa.size()));
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    // Takes only plain numbers: 7.IS2 is a wall, while 07.IS2 is left to WritePictures, which
    // applies the opposite test.
    if (Extension(name) != ".IS2" || !IsCanonicalNumber(BaseName(name))) continue;
    const std::string lump = "WALL" + LumpNameOf(name);
    if (!CheckLumpName(lump, name)) continue;
    wall_t wall{lump, 0, 0};
    // The sizes come back through the wall record and are needed for its TEXTURE1 entry below.
    ConvertIS2(name, lump, wall.width, wall.height, true, false);
    aliases_->Add(lump + "=" + name);
    walls.push_back(wall);
  }
  // A plain picture in colour 127 stands under all seven sky names.
  std::vector<uint8_t> sky(256 * 128, 127);
  const std::vector<uint8_t> skypatch = QB_EncodePatch(sky.data(), 256, 128, true);
  for (int32_t k = 1; k <= 7; ++k)
    writer_->AddData("SKY" + IntToText(k), skypatch.data(), static_cast<int32_t>(skypatch.size()));
  writer_->AddSeparator("P_END");

  // Texture k uses patch k: AA0000, the walls, SKY1..SKY7.
  std::vector<wall_t> textures;
  textures.push_back({"AA0000", 32, 32});
  textures.insert(textures.end(), walls.begin(), walls.end());
  for (int32_t k = 1; k <= 7; ++k) textures.push_back({"SKY" + IntToText(k), 256, 128});
  const int32_t n = static_cast<int32_t>(textures.size());
  std::vector<uint8_t> texture1;
  AppendInt32(texture1, n);
  // Start of each record: the count (4 bytes), the table of n offsets, then records of 32 bytes,
  // 22 for the texture and 10 for its single patch. With one wall n is 9, so the first record
  // starts at 4 + 36 = 40 and the second at 72. A change to the fields below must change the 32 as
  // well.
  for (int32_t i = 0; i < n; ++i) AppendInt32(texture1, 4 + 4 * n + 32 * i);
  for (int32_t i = 0; i < n; ++i) {
    const wall_t& t = textures[static_cast<size_t>(i)];
    AppendName8(texture1, t.lump);
    AppendInt32(texture1, 0);
    AppendInt16(texture1, t.width);
    AppendInt16(texture1, t.height);
    AppendInt32(texture1, 0);
    AppendInt16(texture1, 1);
    AppendInt16(texture1, 0);
    AppendInt16(texture1, 0);
    // The patch number is the place in PNAMES, which is written from the same list in the same
    // order.
    AppendInt16(texture1, i);
    AppendInt16(texture1, 0);
    AppendInt16(texture1, 0);
  }
  writer_->AddData("TEXTURE1", texture1.data(), static_cast<int32_t>(texture1.size()));
  std::vector<uint8_t> pnames;
  AppendInt32(pnames, n);
  for (const wall_t& t : textures) AppendName8(pnames, t.lump);
  writer_->AddData("PNAMES", pnames.data(), static_cast<int32_t>(pnames.size()));
}

void TQuarnToWADConverter::WriteTexture2() {
  // A texture count of 0 with no records after it.
  const uint8_t none[4] = {0, 0, 0, 0};
  writer_->AddData("TEXTURE2", none, 4);
}

namespace {

// A lump of bytes start .. start + size - 1 of a shared block, copied when
// read; with shade a variant of QB_ShadeByte is applied.
TLumpGenerator PartOf(std::shared_ptr<const std::vector<uint8_t>> block, size_t start, int32_t shade = 0) {
  // The function owns a share of the block, so the bytes outlive the converter that made the lump.
  // offset counts from the start of the lump, not of the block. Nothing is checked here: start
  // plus the lump size must stay within the block.
  return [block = std::move(block), start, shade](uint8_t* out, int32_t offset, int32_t count) {
    const uint8_t* from = block->data() + start + static_cast<size_t>(offset);
    if (shade == 0) {
      std::memcpy(out, from, static_cast<size_t>(count));
    } else {
      for (int32_t b = 0; b < count; ++b) out[b] = QB_ShadeByte(shade, from[b]);
    }
  };
}

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> TQuarnToWADConverter::SharedTileSet(std::vector<uint8_t> bytes) {
  // Compared by content, since the callers have read GRAFS.DAT afresh. When equal, the new copy is
  // dropped and all lumps go on sharing one block.
  if (tileset_ != nullptr && *tileset_ == bytes) return tileset_;
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

void TQuarnToWADConverter::WriteFlats() {
  const int32_t index = FindEntry("GRAFS.DAT");
  if (index < 0) return;
  std::vector<uint8_t> read;
  ReadEntryAt(index, read);
  tileset_ = std::make_shared<const std::vector<uint8_t>>(std::move(read));
  const std::vector<uint8_t>& tiles = *tileset_;
  // Whole tiles only; bytes left over at the end become no flat.
  numtiles_ = static_cast<int32_t>(tiles.size() / MAPTILESIZE);
  if (numtiles_ > 9999) {
    // Flat names hold four digits.
    I_WarningFmt("TQuarnToWADConverter.WriteFlats(): %s: GRAFS.DAT holds %d tiles, only 9999 become flats\r\n",
                 filename_, numtiles_);
    numtiles_ = 9999;
  }
  writer_->AddSeparator("F_START");
  // Each flat is its tile of the one copy of the tile set, made when read.
  for (int32_t i = 0; i < numtiles_; ++i) {
    const size_t tile = static_cast<size_t>(i) * MAPTILESIZE;
    // Flat names count from 1, tiles from 0: tile 0 is FLAT0001. WriteMapFlats adds the same 1
    // when it names the ground flat.
    const std::string name = "FLAT" + IntToTextZeroPad(4, i + 1);
    writer_->AddGenerated(name, MAPTILESIZE, PartOf(tileset_, tile));
    flatsizes_->Add(name + "=128");
    // Index 61 is the 62nd tile, FLAT0062. Its copies FTRN0001 to FTRN0024 use their number as the
    // shade, which starts at 1 because PartOf takes shade 0 as a plain copy.
    if (i != 61) continue;
    // Recoloured copies of the 62nd tile, one for each shade variant.
    for (int32_t k = 1; k <= 24; ++k) {
      const std::string ftrn = "FTRN" + IntToTextZeroPad(4, k);
      writer_->AddGenerated(ftrn, MAPTILESIZE, PartOf(tileset_, tile, k));
      flatsizes_->Add(ftrn + "=128");
    }
  }
  // The sky flat is filled with the palette entry nearest to this colour, looked for among all
  // 256.
  const uint8_t skycolour = static_cast<uint8_t>(V_FindNearestColor(colortable_, 0x4DB3FF, 0, 255));
  std::vector<uint8_t> sky(MAPTILESIZE, skycolour);
  writer_->AddData("F_SKY1", sky.data(), MAPTILESIZE);
  flatsizes_->Add("F_SKY1=64");
  writer_->AddSeparator("F_END");
}

// True only with a complete tile map, so callers may read the first TILEMAPSIZE bytes unchecked.
// WriteMapFlats and WriteTracks both come through here and so leave out the same tracks.
bool TQuarnToWADConverter::ReadTrackEntry(const std::string& nn, std::vector<uint8_t>& dat) {
  const std::string name = "MAP" + nn + ".DAT";
  if (!ReadEntry(name, dat)) return false;
  if (dat.size() >= static_cast<size_t>(TILEMAPSIZE)) return true;
  // A tile map cut short is no track file: the track is left out as
  // without one, said once for both steps that read it.
  const uint32_t bit = 1u << (TextToInt(nn) & 7);
  // One bit for each track: track 03 uses bit 3, value 8. When WriteTracks asks again, the bit is
  // set and no second warning appears.
  if ((shorttracks_ & bit) != 0) return false;
  shorttracks_ |= bit;
  I_WarningFmt("TQuarnToWADConverter.ReadTrackEntry(): %s: %s holds %d bytes, %d expected; track %s left out\r\n",
               filename_, name, static_cast<int32_t>(dat.size()), TILEMAPSIZE, nn);
  return false;
}

void TQuarnToWADConverter::WriteMapFlats() {
  std::vector<uint8_t> grafs;
  // When this step is left out, the ground flat names stay empty and WriteTracks passes them on
  // that way.
  if (!RenderMapFlats || !ReadEntry("GRAFS.DAT", grafs)) return;
  writer_->AddSeparator("F_START");
  // A map flat is 16 MB made from a tile map of 12 KB and the tile set: each
  // is rendered when its lump is read (the track's level load), so that the
  // converted WAD holds only what it is made from.
  const auto tiles = SharedTileSet(std::move(grafs));
  for (int32_t track = 0; track < NUMLEGACYTRACKS; ++track) {
    const std::string nn = IntToTextZeroPad(2, track);
    std::vector<uint8_t> dat;
    if (!ReadTrackEntry(nn, dat)) continue;
    // Copies just the tile map. The objects after it in the entry are not needed for the picture
    // and would otherwise be held in memory with the lump.
    auto tilemap = std::make_shared<const std::vector<uint8_t>>(dat.begin(), dat.begin() + TILEMAPSIZE);
    writer_->AddGenerated("FMAP" + nn, MAPFLATSIZE,
                          QB_MapFlatGenerator(std::make_shared<const mapflatsource_t>(tilemap, tiles, mapflatstyle_t::kRotateOnly)));
    flatsizes_->Add("FMAP" + nn + "=" + IntToText(MAPFLATWORLDSIZE));
    // The first tile of the map, low byte first and signed, sets the flat for the ground outside
    // the track.
    const int32_t first = static_cast<int16_t>((*tilemap)[TILEMAPTILES] | ((*tilemap)[TILEMAPTILES + 1] << 8));
    const std::string ground = "FLAT" + IntToTextZeroPad(4, first + 1);
    // Tile 9999 would need FLAT10000, nine characters, so the ground name stays empty.
    if (ground.size() <= 8) {
      groundflats_[track] = ground;
    } else {
      I_WarningFmt("TQuarnToWADConverter.WriteMapFlats(): %s: MAP%s.DAT starts with tile %d, no ground flat\r\n",
                   filename_, nn, first);
    }
  }
  writer_->AddSeparator("F_END");
}

void TQuarnToWADConverter::WriteTracks() {
  circuitinfo_t circuits[NUMLEGACYTRACKS];
  std::vector<uint8_t> list;
  if (ReadEntry("CIRCUITS.LST", list)) {
    QB_ReadCircuits(std::string(list.begin(), list.end()), circuits);
  } else {
    for (circuitinfo_t& c : circuits) c = circuitinfo_t{std::string(), {0, 0, 0, 0, 0, 0, 0}};
  }
  for (int32_t track = 0; track < NUMLEGACYTRACKS; ++track) {
    const std::string nn = IntToTextZeroPad(2, track);
    std::vector<uint8_t> dat, sec, pth;
    // A track needs all three files; if one is missing, its map number is left out and the other
    // tracks keep theirs.
    if (FindEntry("MAP" + nn + ".DAT") < 0 || FindEntry("MAP" + nn + ".SEC") < 0 || FindEntry("MAP" + nn + ".PTH") < 0)
      continue;
    if (!ReadTrackEntry(nn, dat)) continue;
    ReadEntry("MAP" + nn + ".SEC", sec);
    ReadEntry("MAP" + nn + ".PTH", pth);
    const std::string mapname = "E1M" + IntToText(track + 1);
    // Scale 2 makes the square of 4096 legacy units 8192 map units wide. The built-in position
    // fixes are compared with coordinates scaled this way.
    QB_BuildTrackMap(nn, mapname, dat.data(), static_cast<int32_t>(dat.size()), sec.data(),
                     static_cast<int32_t>(sec.size()), pth.data(), static_cast<int32_t>(pth.size()), *writer_,
                     groundflats_[track], 2);
    const circuitinfo_t& c = circuits[track];
    const std::string d = IntToText(track);
    // The numbers come from the circuit list by slot: numbers[1] is token 7 of the record,
    // numbers[2] token 9 and numbers[3] token 11. Without a list they are 0 and the title is
    // empty.
    const std::string text = "sprite=MAPSPR" + nn + "\r\n" + "sky=NUBES" + d + "\r\n" + "mountain=MOUNT" + d + "\r\n" +
                             "ground=" + groundflats_[track] + "\r\n" + "name=" + c.title + "\r\n" +
                             "length=" + IntToText(c.numbers[2]) + "\r\n" + "best=" + IntToText(c.numbers[3]) +
                             "\r\n" + "level=" + IntToText(c.numbers[1]) + "\r\n";
    // Added straight after the track's PATH lump, so that it stands behind the marker of its own
    // map.
    writer_->AddData("MAPDATA", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  }
}

void TQuarnToWADConverter::WritePictures() {
  static const char* const kTransparentPIX[] = {"MSCBAR.PIX", "MSFBAR.PIX", "SALP0.PIX",  "SALP1.PIX",
                                                "MOUNT0.PIX", "MOUNT1.PIX", "MOUNT2.PIX", "MOUNT3.PIX",
                                                "MOUNT4.PIX", "MOUNT5.PIX", "MOUNT6.PIX", "MOUNT7.PIX"};
  writer_->AddSeparator("G_START");
  for (const std::string& name : names_) {
    if (Extension(name) != ".PIX") continue;
    const std::string lump = LumpNameOf(name);
    if (!CheckLumpName(lump, name)) continue;
    bool transparent = false;
    // The pictures in the list are converted with opaque off, all others with it on.
    for (const char* t : kTransparentPIX) transparent = transparent || UpperCaseAscii(name) == t;
    ConvertPIX(name, lump, !transparent);
    aliases_->Add(lump + "=" + name);
  }
  for (const std::string& name : names_) {
    if (Extension(name) != ".IS2") continue;
    const std::string base = BaseName(name);
    // Leaves out what other steps convert: plain numbers are walls, and sprite bases go between
    // the sprite markers.
    if (IsCanonicalNumber(base) || IsSpriteBase(base)) continue;
    const std::string lump = LumpNameOf(name);
    if (!CheckLumpName(lump, name)) continue;
    // Left unset here because ConvertIS2 assigns both before anything else; the values are not
    // used.
    int32_t width, height;
    ConvertIS2(name, lump, width, height, false, false);
    aliases_->Add(lump + "=" + name);
  }
  writer_->AddSeparator("G_END");
}

void TQuarnToWADConverter::WriteFonts() { QB_WriteFonts(colortable_, *writer_); }

void TQuarnToWADConverter::WriteSprites() {
  writer_->AddSeparator("S_START");
  const auto sprite = [this](const std::string& entry, const std::string& lump) {
    int32_t width, height;
    ConvertIS2(entry, lump, width, height, false, false);
    aliases_->Add(lump + "=" + entry);
  };
  static const char kHex[] = "0123456789ABCDEF";
  // XPR020.IS2 to XPR02F.IS2 become S020A0 to S02FA0. In classic sprite names the last two
  // characters are the frame and the rotation, and rotation 0 means one picture for all
  // directions.
  for (int32_t d = 0; d < 16; ++d)
    sprite(std::string("XPR02") + kHex[d] + ".IS2", std::string("S02") + kHex[d] + "A0");
  // Here the number becomes the frame letter: GND001AA.IS2 gives GND0A0 and GND006AA.IS2 gives
  // GND0F0.
  for (const char* kind : {"GND0", "GND1", "GND2"})
    for (int32_t k = 0; k < 6; ++k)
      sprite(std::string(kind) + "0" + IntToText(k + 1) + "AA.IS2", std::string(kind) + static_cast<char>('A' + k) + "0");
  for (const char* kind : {"SMOK", "SPRK"})
    for (int32_t k = 0; k < 6; ++k)
      sprite(std::string(kind) + "0" + IntToText(k + 1) + "AA.IS2", std::string(kind) + static_cast<char>('A' + k) + "0");
  writer_->AddSeparator("S_END");
}

void TQuarnToWADConverter::WriteMusic() {
  std::vector<uint8_t> bytes;
  // The menu tune decides for all: without it no music lump is written, even if other tunes are
  // present.
  if (FindEntry("MENUS.S3M") < 0) return;
  const auto copy = [&](const std::string& entry, const std::string& lump) {
    // A tune that is missing is passed over without a warning.
    if (ReadEntry(entry, bytes)) writer_->AddData(lump, bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  copy("MENUS.S3M", "D_INTRO");
  for (int32_t k = 1; k <= 9; ++k) copy("BRELL" + IntToText(k) + ".S3M", "D_E1M" + IntToText(k));
  copy("SCIRCUIT.S3M", "D_INTER");
  copy("FINAL.S3M", "D_VICTOR");
  copy("FIN.S3M", "D_FIN");
}

void TQuarnToWADConverter::WriteSounds() {
  std::vector<uint8_t> raw;
  int32_t k = 0;
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    // The two engine sounds are kept for the second loop, which makes ten lumps of each.
    if (Extension(name) != ".RAW" || name == "MOTOR0.RAW" || name == "MOTOR1.RAW") continue;
    // Numbers run in directory order, so they shift when the container's set of sounds changes.
    // The alias and the sound definition written below tie the number to the entry name.
    const std::string lump = "DS_" + IntToTextZeroPad(5, k++);
    if (!CheckLumpName(lump, name)) continue;
    ReadEntryAt(static_cast<int32_t>(i), raw);
    // 0x10000 is full volume in 16.16, so a sample keeps its value and is only moved up by 128.
    const std::vector<uint8_t> wave = QB_RawToWave(raw.data(), static_cast<int32_t>(raw.size()), 13000, 0x10000);
    writer_->AddData(lump, wave.data(), static_cast<int32_t>(wave.size()));
    aliases_->Add(lump + "=" + name);
    sndinfo_->Add("quarnbrell/" + name + " " + lump);
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    if (name != "MOTOR0.RAW" && name != "MOTOR1.RAW") continue;
    ReadEntryAt(static_cast<int32_t>(i), raw);
    const std::string base = LumpNameOf(name);
    // One lump for each revolution band, MOTOR0_0 to MOTOR1_9. The samples are the same and only
    // the stated rate rises, from 11025 to 11925, which plays them faster and higher. At 0x8000
    // the volume is half: a sample of 100 becomes 50 + 128 = 178.
    for (int32_t m = 0; m <= 9; ++m) {
      const std::string lump = base + "_" + IntToText(m);
      const std::vector<uint8_t> wave =
          QB_RawToWave(raw.data(), static_cast<int32_t>(raw.size()), 11025 + 100 * m, 0x8000);
      writer_->AddData(lump, wave.data(), static_cast<int32_t>(wave.size()));
      sndinfo_->Add("quarnbrell/" + lump + " " + lump);
    }
  }
  // Without any sound there is no definition lump, not even one with only the heading.
  if (sndinfo_->Count() == 0) return;
  const std::string text = "// Quarn Brell sounds\r\n\r\n" + TextOfLines(*sndinfo_);
  writer_->AddData("SNDINFO", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

void TQuarnToWADConverter::RegisterModels() {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (Extension(names_[i]) != ".I3D") continue;
    const jclentry_t& entry = directory_[i];
    // Models are not copied into the WAD. Their position and size in the container are registered
    // instead, so the container file has to stay in place and unchanged while they are used.
    models_.push_back({static_cast<int32_t>(entry.offset), static_cast<int32_t>(entry.size), "MODELS\\" + names_[i],
                       filename_});
    PAK_RegisterEntry(models_.back().position, models_.back().size, models_.back().filename, filename_);
  }
}

void TQuarnToWADConverter::WriteGrafs() {
  std::vector<uint8_t> bytes;
  // Without a usable palette neither lump is written, even when the tile set is present.
  if (!ReadPaletteEntry(bytes)) return;
  writer_->AddData("GRAFSPAL", bytes.data(), static_cast<int32_t>(bytes.size()));
  if (ReadEntry("GRAFS.DAT", bytes)) {
    // Taken before the move below, which leaves bytes without its contents.
    const int32_t size = static_cast<int32_t>(bytes.size());
    writer_->AddGenerated("GRAFSDAT", size, PartOf(SharedTileSet(std::move(bytes)), 0));
  }
}

void TQuarnToWADConverter::WriteAliases() {
  if (aliases_->Count() == 0) return;
  // Lines such as WALL12=12.IS2, lump name first, by which the original entry names can still be
  // found.
  const std::string text = TextOfLines(*aliases_);
  writer_->AddData("QUARNINF", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

void TQuarnToWADConverter::WriteFlatSizes() {
  if (flatsizes_->Count() == 0) return;
  const std::string text = TextOfLines(*flatsizes_);
  writer_->AddData("FLATSIZE", reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

std::unique_ptr<TDStream> TQuarnToWADConverter::TakeImage() {
  if (wad_ == nullptr) return TWadWriter().TakeImage();
  std::unique_ptr<TDStream> image = wad_->TakeImage();
  // A new sink on the same writer, so its lump and byte counts start again from zero.
  writer_ = std::make_unique<TQuarnWadSink>(*wad_);
  return image;
}

void QB_ConvertVOZToWAD(const std::string& filename, TDMemoryStream& stream) {
  TQuarnToWADConverter converter;
  converter.Convert(filename);
  converter.SaveToStream(stream);
}

std::unique_ptr<TDStream> QB_ConvertVOZToImage(const std::string& filename) {
  TQuarnToWADConverter converter;
  // The image goes to the caller while the converter ends here. Lumps still to be made hold their
  // own shares of the tile set and tile maps.
  converter.Convert(filename);
  return converter.TakeImage();
}

}  // namespace quarn
