#pragma once
// The project's own game data in the legacy container's layout: palette,
// tile set, wall pictures, tracks with their walls and race paths, the
// circuit list, every picture the race, the menus and the title need,
// sprites, sounds, music and car models, all made by code. The same call
// gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "legacydata/ld_container.h"
#include "legacydata/ld_legacy.h"

namespace quarn {

// ---- Palette and tile set ----

// The game palette, 8 bits per component (GRAFS.PAL stores it in 6 bits):
// 0 black, 1..15 greys, then ramps of 16 from dark to light: 16 red,
// 32 orange, 48 gold, 64 grass, 80 bright green, 96 teal, 128 sand, 112 sky,
// 144 brown, 160 asphalt, 176 light grey to white, 192 brick, 208 blue,
// 224 purple; 240..254 greys, 255 magenta.
void LD_MakeGamePalette(uint8_t* palette);

// Colour ranges the terrain reads: the track (full grip) 160..191, grass
// 64..79, dirt 48..63, sand 128..143.
constexpr uint8_t LD_ASPHALT = 164;
constexpr uint8_t LD_GRASS = 70;

// Tiles of GRAFS.DAT (byte c * 64 + r is column c, row r of a tile).
enum : int32_t {
  LDT_GRASS = 0,       // plain grass
  LDT_ASPHALT = 1,     // plain track
  LDT_HALF = 2,        // track on the rows 0..31 (its first two corners)
  LDT_CORNER = 3,      // track in a quarter disc around corner (0, 0)
  LDT_THREE = 4,       // track but for a quarter disc around corner (63, 63)
  LDT_DIAGONAL = 5,    // track but for quarter discs at (0, 63) and (63, 0)
  LDT_STARTLINE = 6,   // track with a chequered band across rows 24..39
  LDT_GRASS2 = 7,      // grass variants
  LDT_GRASS3 = 8,
  LDT_DIRT = 9,
  LDT_SAND = 10,
  LDT_STARTHALF = 11,  // LDT_HALF with the chequered band across columns 24..39
  LDT_BANNER = 61,     // grass shades 64..79 in a pattern: recoloured by the shade variants
  LDT_COUNT = 64
};
std::vector<uint8_t> LD_MakeTileSet();
// The road bit of each corner of a cell: 1 corner (0, 0), 2 corner (0, 63),
// 4 corner (63, 0), 8 corner (63, 63) in (row, column) of the tile; the tile
// and the rotation that show that pattern.
void LD_TileForCorners(int32_t pattern, int32_t& tile, int32_t& rotation);

// ---- Tracks ----

// A point of the track square in the legacy files' own terms: first and
// second, 0..4096 (the map point is x = 4096 - second, y = 4096 - first).
struct ldpoint_t {
  double first;
  double second;
};

struct ldpathpoint_t {
  int32_t first;   // 0..4095, stored << 20
  int32_t second;
  uint32_t angle;  // 1/65536 turns as the path file stores it
  int32_t pace;    // pace units (stored x 10240)
};

struct ldcar_t {
  int32_t first;
  int32_t second;
  uint32_t angle;  // 1/65536 turns as the object record stores it
  uint16_t code;
};

struct ldwall_t {
  int32_t v1;
  int32_t v2;
  std::string texture;  // a wall picture number
};

struct ldtrack_t {
  std::string title;
  int32_t level = 0;
  int32_t length = 0;  // metres
  int32_t best = 0;    // lap time in tics to beat
  std::vector<ldpoint_t> centre;          // the centre line, one point every 4 units
  std::vector<uint8_t> tilemap;           // 12292 bytes
  std::vector<ldcar_t> cars;              // the grid, the player's place first
  std::vector<ldcar_t> starts;            // players 2..4's places, behind the grid
  std::vector<ldpoint_t> wallvertexes;    // in whole units (the SEC file stores x 16)
  std::vector<std::vector<ldwall_t>> wallgroups;
  std::vector<ldpathpoint_t> path;        // in driving order from the start line
  std::vector<uint8_t> dat, sec, pth;     // the three files
};

int32_t LD_NumGameTracks();
// Track 0 .. LD_NumGameTracks() - 1.
ldtrack_t LD_MakeTrack(int32_t track);
// The CIRCUITS.LST text of the tracks.
std::string LD_MakeCircuitList(const std::vector<ldtrack_t>& tracks);

// ---- Pictures, sprites, sounds, music, models ----

// Every picture entry (IS2, PIX and PAL) that the race, the menus and the
// title need, and the numbered wall pictures.
std::vector<ldentry_t> LD_MakePictures(const std::vector<ldtrack_t>& tracks);
std::vector<ldentry_t> LD_MakeWallPictures();
std::vector<ldentry_t> LD_MakeSprites();
// Signed 8-bit raw sounds, the two engine banks among them.
std::vector<ldentry_t> LD_MakeSounds();
// Small modules in the S3M layout: MENUS.S3M, BRELL1..n.S3M, SCIRCUIT.S3M,
// FINAL.S3M, FIN.S3M.
std::vector<ldentry_t> LD_MakeMusic(int32_t tracks);
// The twelve car models of the car table in the I3D layout.
std::vector<ldentry_t> LD_MakeCarModels();
// One car model: class 0 or 1, model 0..5.
std::vector<uint8_t> LD_MakeCarModel(int32_t carclass, int32_t model);

// ---- The container ----

// Every entry of the container, in the order they are stored.
std::vector<ldentry_t> LD_MakeGameEntries();
bool LD_MakeGameContainer(std::vector<uint8_t>& out, std::string& error);

}  // namespace quarn
