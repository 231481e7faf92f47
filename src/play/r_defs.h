#pragma once
// The level's map records: vertexes, sectors, sides, lines, segs,
// subsectors, nodes and the blockmap, as level loading builds them. They
// live in level zone memory (tag 50), are cross-linked by plain pointers and
// are read by the movement code, the renderer, scripts and savegames (which
// store indices instead of pointers). Records are plain data: a zeroed
// block is a valid empty record.
#include <cstdint>

#include "base/m_fixed.h"
#include "base/m_bbox.h"
#include "base/tables.h"

namespace quarn {

struct mobj_t;
struct line_t;
struct sector_t;
struct sectornode_t;

// One THINGS record (10 bytes on disk and in memory): the spawn point of a
// map object, also kept in the object.
struct mapthing_t {
  int16_t x;
  int16_t y;
  int16_t angle;   // degrees
  uint16_t type;   // editor number
  int16_t options;
};
static_assert(sizeof(mapthing_t) == 10);

// Option bits of map things.
constexpr int16_t MTF_EASY = 1;
constexpr int16_t MTF_NORMAL = 2;
constexpr int16_t MTF_HARD = 4;
constexpr int16_t MTF_AMBUSH = 8;
constexpr int16_t MTF_NOTSINGLE = 0x10;
constexpr int16_t MTF_NOTDM = 0x20;
constexpr int16_t MTF_NOTCOOP = 0x40;
constexpr int16_t MTF_ONMIDDLEFLOOR = 0x80;
constexpr int16_t MTF_DONTTRIGGERSCRIPTS = 0x100;
constexpr int16_t MTF_FRIEND = 0x200;

// Line flags read by play code.
constexpr int16_t ML_BLOCKING = 1;
constexpr int16_t ML_BLOCKMONSTERS = 2;
constexpr int16_t ML_TWOSIDED = 4;
constexpr int16_t ML_DONTPEGTOP = 8;
constexpr int16_t ML_DONTPEGBOTTOM = 0x10;
constexpr int16_t ML_SECRET = 0x20;
constexpr int16_t ML_SOUNDBLOCK = 0x40;
constexpr int16_t ML_DONTDRAW = 0x80;
constexpr int16_t ML_MAPPED = 0x100;
constexpr int16_t ML_PASSUSE = 0x200;
constexpr int16_t ML_TRIGGERSCRIPTS = 0x400;
constexpr int16_t ML_NOCLIP = 0x1000;

// A vertex; the map's come first, the GL vertexes after them. The third
// word is a frame mark of the renderer.
struct vertex_t {
  fixed_t x;
  fixed_t y;
  int32_t mark;
};

// A point of the map (a sector's sound origin).
struct mappoint_t {
  fixed_t x;
  fixed_t y;
};

// A plane a x + b y + c z + d = 0 in map units; ic is 1 / c.
struct plane_t {
  float a;
  float b;
  float d;
  float ic;
};

// Sector render flags (renderflags).
constexpr int32_t SRF_RIPPLEFLOOR = 0x01;
constexpr int32_t SRF_RIPPLECEILING = 0x02;
constexpr int32_t SRF_NOINTERPOLATE = 0x04;
constexpr int32_t SRF_SLOPEFLOOR = 0x20;
constexpr int32_t SRF_SLOPECEILING = 0x40;

struct sector_t {
  fixed_t floorheight;
  fixed_t ceilingheight;
  int16_t floorpic;     // flat numbers
  int16_t ceilingpic;
  int16_t lightlevel;
  int16_t special;
  int16_t oldspecial;
  int16_t tag;
  int32_t soundtraversed;  // sound propagation depth, 0 unvisited
  mobj_t* soundtarget;     // the thing that made the last noise here
  int32_t blockbox[4];     // blockmap cell bounds, BOXTOP .. BOXRIGHT
  mappoint_t soundorg;     // centre of the bounding box
  mobj_t* thinglist;       // through mobj_t::sector_next
  void* floordata;         // the movers acting on the planes and light
  void* ceilingdata;
  void* lightingdata;
  int32_t stairlock;       // stair building: 0, then -1 / -1 links
  int32_t prevsec;
  int32_t nextsec;
  int32_t linecount;
  line_t** lines;
  fixed_t floor_xoffs;
  fixed_t floor_yoffs;
  fixed_t ceiling_xoffs;
  fixed_t ceiling_yoffs;
  sectornode_t* touching_thinglist;  // things whose box touches the sector
  int32_t heightsec;        // height-transfer sector, -1 none
  int32_t floorlightsec;    // -1 none
  int32_t ceilinglightsec;  // -1 none
  int32_t topmap;           // height-transfer colour maps, -1 none
  int32_t midmap;
  int32_t bottommap;
  int32_t renderflags;      // SRF_ bits
  int32_t renderflags2;
  int32_t index;            // its own number
  int32_t midsec;           // 3D floor control sector, -1 none
  int32_t midline;          // the line that set the 3D floor, -1 none
  plane_t floorplane;
  plane_t ceilingplane;
  sector_t* slopesec;       // a sector whose slope follows this one's height
  line_t* slopeline;        // the line that defines this sector's slope
  int32_t affecteecount;    // sectors to update when this one moves
  int32_t* affectees;
  fixed_t gravity;          // 1.0 = FRACUNIT
  int16_t floorlightlevel;
  int16_t ceilinglightlevel;
  // The renderer's fields.
  int32_t sky;              // bit 31: the low bits name a sky-transfer line
  int32_t validcount;
  uint8_t nouppertextures;
  uint8_t nolowertextures;
};

struct side_t {
  fixed_t textureoffset;
  fixed_t rowoffset;
  int16_t toptexture;  // texture numbers, 0 none
  int16_t bottomtexture;
  int16_t midtexture;
  sector_t* sector;
};

// Slope type of a line.
constexpr uint8_t ST_HORIZONTAL = 0;
constexpr uint8_t ST_VERTICAL = 1;
constexpr uint8_t ST_POSITIVE = 2;
constexpr uint8_t ST_NEGATIVE = 3;

// Line render flags.
constexpr int32_t LRF_TRANSLUCENT = 2;
constexpr int32_t LRF_SLOPED = 4;

struct line_t {
  vertex_t* v1;
  vertex_t* v2;
  fixed_t dx;
  fixed_t dy;
  int16_t flags;
  int16_t special;
  int16_t tag;
  int32_t sidenum[2];  // -1 none
  fixed_t bbox[4];     // BOXTOP .. BOXRIGHT
  uint8_t slopetype;   // ST_
  sector_t* frontsector;
  sector_t* backsector;  // nullptr for one-sided lines
  int32_t validcount;    // checkcount of the last check that visited it
  void* specialdata;
  int32_t renderflags;   // LRF_
  // Height change per unit of length from v1 to v2 on each side's plane.
  float ceilinggradient[2];
  float floorgradient[2];
};

struct seg_t {
  vertex_t* v1;
  vertex_t* v2;
  fixed_t offset;  // along the line from the side's start
  angle_t angle;
  side_t* sidedef;
  line_t* linedef;
  sector_t* frontsector;
  sector_t* backsector;
  float length;    // map units
  int32_t index;   // its own number
  uint8_t miniseg; // 1: a GL seg along no line
};

// Subsector flags.
constexpr int32_t SSF_BRIDGE = 2;

struct subsector_t {
  sector_t* sector;
  int32_t numsegs;
  int32_t firstseg;
  int32_t validcount;
  int32_t flags;  // SSF_
};

// A child number with this bit names a subsector.
constexpr uint32_t NF_SUBSECTOR = 0x80000000u;

struct node_t {
  fixed_t x;
  fixed_t y;
  fixed_t dx;
  fixed_t dy;
  fixed_t bbox[2][4];   // right then left, each BOXTOP .. BOXRIGHT
  int32_t children[2];  // NF_SUBSECTOR marks a subsector number
};

// The things of one blockmap cell.
struct blockthings_t {
  int32_t count;
  int32_t capacity;
  mobj_t** things;
};

// The level arrays and their counts.
extern int32_t numvertexes;
extern vertex_t* vertexes;
extern int32_t numsectors;
extern sector_t* sectors;
extern int32_t numsides;
extern side_t* sides;
extern int32_t numlines;
extern line_t* lines;
extern int32_t numsegs;
extern seg_t* segs;
extern int32_t numsubsectors;
extern subsector_t* subsectors;
extern int32_t numnodes;
extern node_t* nodes;

// The blockmap: the whole int32 array (header of four, one offset per cell,
// the cell lists each 0, line numbers, -1), its cell lists' offsets from
// the array start, the origin, columns and rows of 128-unit cells, and the
// things of each cell.
extern int32_t* blockmaplump;
extern int32_t blockmaplength;  // words
extern int32_t* blockmap;       // blockmaplump + 4
extern fixed_t bmaporgx;
extern fixed_t bmaporgy;
extern int32_t bmapwidth;
extern int32_t bmapheight;
extern blockthings_t* blockthings;

// The REJECT lump as loaded.
extern uint8_t* rejectmatrix;
extern int32_t rejectlength;

}  // namespace quarn
