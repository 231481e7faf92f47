#pragma once
// The legacy data container and its conversion. The container is a set of
// named files stored back to back, a directory of 32-byte entries and a
// 16-byte trailer at the very end. When the lump directory mounts such a
// file it hands it to QB_ConvertVOZToImage, which builds a complete PWAD in
// memory from it (the map flats made when they are read): palettes and colour maps, wall textures and patches,
// flats and track map flats, one map per track with its course data and
// race path, pictures, fonts, sprites, music, sounds with their sound
// definitions, the raw tile set, the alias and flat-size tables; the car
// models become virtual pak files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/w_wadwriter.h"
#include "racing/quarn_pictures.h"

namespace quarn {

constexpr uint32_t VOZMAGIC = 0xDF73B489;
constexpr int32_t VOZTRAILERSIZE = 16;
constexpr int32_t VOZENTRYSIZE = 32;
constexpr int32_t VOZNAMESIZE = 24;
constexpr int32_t NUMLEGACYTRACKS = 8;

// The last 16 bytes of a container.
struct jcltrailer_t {
  uint32_t magic;
  uint32_t reserved;  // never read
  uint32_t count;     // directory entries
  uint32_t distance;  // the directory starts at file size - distance
};

// One directory entry. The stored offset is the distance of the data below
// the directory start; after reading it holds the absolute position.
struct jclentry_t {
  char name[VOZNAMESIZE];  // NUL-padded, no terminator when all 24 are used
  uint32_t offset;
  uint32_t size;
};

// Directory order: the number values of the base names (text before the
// first "."; 0 when it is no number) ascending, then the raw name fields as
// unsigned bytes. Negative when a comes first.
int32_t QB_CompareVOZEntries(const jclentry_t& a, const jclentry_t& b);
// The entry's name as the conversion uses it (QB_GetVOZEntryName).
std::string QB_VOZEntryName(const jclentry_t& entry);

// One line of CIRCUITS.LST: the title and seven numbers, of which the
// second (level), third (length) and fourth (best) are used.
struct circuitinfo_t {
  std::string title;  // at most 64 characters
  int32_t numbers[7];
};

// Reads CIRCUITS.LST into slots 0..7 (slot nn serves track nn): the number
// of records, then at most that many and at most 8 records of 16 tokens.
void QB_ReadCircuits(const std::string& text, circuitinfo_t* slots);

// A car model of the container, published as the virtual pak file
// MODELS\<entry name> over its bytes inside the container file (the pak file
// system queues it when it does not exist yet).
struct vozmodel_t {
  int32_t position;
  int32_t size;
  std::string filename;   // MODELS\ + the entry name
  std::string container;  // the container's file name
};

// The converter's lumps go to the WAD writer through this sink, which also
// keeps the size of the WAD to come, so that a memory stream is sized once.
class TQuarnWadSink : public TQuarnLumpSink {
 public:
  explicit TQuarnWadSink(TWadWriter& writer) : writer_(writer) {}
  void AddData(const std::string& name, const uint8_t* data, int32_t size) override;
  void AddSeparator(const std::string& name) override;
  void AddGenerated(const std::string& name, int32_t size, TLumpGenerator fill);
  int64_t WadSize() const { return 12 + 16 * lumps_ + bytes_; }

 private:
  TWadWriter& writer_;
  int64_t lumps_ = 0;
  int64_t bytes_ = 0;
};

class TQuarnToWADConverter {
 public:
  TQuarnToWADConverter() = default;
  ~TQuarnToWADConverter();
  TQuarnToWADConverter(const TQuarnToWADConverter&) = delete;
  TQuarnToWADConverter& operator=(const TQuarnToWADConverter&) = delete;

  // Nothing when the file does not exist; otherwise every step in order.
  void Convert(const std::string& filename);
  void SaveToStream(TDStream& stream);
  // The WAD as a read-only stream at its start, the map flats rendered each
  // time they are read; the converter's lumps leave with it.
  std::unique_ptr<TDStream> TakeImage();
  // Frees the lumps, the file, the text lists and the directory.
  void Clear();

  // Index of the first entry of exactly that (trimmed) name, -1 when none.
  int32_t FindEntry(const std::string& name) const;
  // The entry's bytes; false (and nothing) when no entry has that name.
  bool ReadEntry(const std::string& name, std::vector<uint8_t>& buffer);
  bool ConvertIS2(const std::string& entryname, const std::string& lumpname, int32_t& width, int32_t& height,
                  bool removelastcolumn, bool opaque);
  bool ConvertPIX(const std::string& entryname, const std::string& lumpname, bool opaque);

  // The steps of Convert, in their order.
  bool ReadTrailer();
  bool ReadDirectory();
  void WritePalettes();
  void WriteWalls();
  void WriteTexture2();
  void WriteFlats();
  void WriteMapFlats();
  void WriteTracks();
  void WritePictures();
  void WriteFonts();
  void WriteSprites();
  void WriteMusic();
  void WriteSounds();
  void RegisterModels();
  void WriteGrafs();
  void WriteAliases();
  void WriteFlatSizes();

  // The map flats take most of a conversion's time (16 MB each when read);
  // a conversion that only checks the rest may leave them out.
  bool RenderMapFlats = true;

  const std::vector<jclentry_t>& Directory() const { return directory_; }
  const uint32_t* ColorTable() const { return colortable_; }
  const std::string& GroundFlat(int32_t track) const { return groundflats_[track]; }
  // The models RegisterModels published.
  const std::vector<vozmodel_t>& Models() const { return models_; }

 private:
  std::string EntryName(int32_t index) const { return names_[static_cast<size_t>(index)]; }
  bool ReadEntryAt(int32_t index, std::vector<uint8_t>& buffer);
  // GRAFS.PAL when it holds its 768 bytes; a shorter one counts as missing.
  bool ReadPaletteEntry(std::vector<uint8_t>& bytes);
  // MAPnn.DAT when it holds its whole tile map; a shorter one counts as
  // missing, with a warning.
  bool ReadTrackEntry(const std::string& nn, std::vector<uint8_t>& dat);
  // A lump name the directory can hold; warns and gives false for longer.
  bool CheckLumpName(const std::string& name, const std::string& entryname) const;

  std::string filename_;
  std::unique_ptr<TFile> file_;
  int32_t filesize_ = 0;
  std::unique_ptr<TWadWriter> wad_;
  std::unique_ptr<TQuarnWadSink> writer_;
  jcltrailer_t trailer_{};
  bool trailervalid_ = false;
  std::vector<jclentry_t> directory_;
  std::vector<std::string> names_;  // trimmed entry names, in directory order
  uint8_t palette_[768] = {};
  uint32_t colortable_[256] = {};
  std::unique_ptr<TDStringList> aliases_;
  std::unique_ptr<TDStringList> flatsizes_;
  std::unique_ptr<TDStringList> sndinfo_;
  int32_t numtiles_ = 0;
  // GRAFS.DAT as read for the flats: the tile flats, the map flats and
  // GRAFSDAT are made from this one copy when read.
  std::shared_ptr<const std::vector<uint8_t>> tileset_;
  // The tile set as read again: the flats' copy when the bytes are the same.
  std::shared_ptr<const std::vector<uint8_t>> SharedTileSet(std::vector<uint8_t> bytes);
  uint32_t shorttracks_ = 0;  // one bit per track whose short MAPnn.DAT was reported
  std::string groundflats_[NUMLEGACYTRACKS];
  std::vector<vozmodel_t> models_;
};

// Converts the container into a whole PWAD written into the stream, which is
// left at its end (the caller rewinds it).
void QB_ConvertVOZToWAD(const std::string& filename, TDMemoryStream& stream);
// The same WAD as a read-only stream at its start whose map flats are
// rendered each time they are read: what the lump directory mounts.
std::unique_ptr<TDStream> QB_ConvertVOZToImage(const std::string& filename);

}  // namespace quarn
