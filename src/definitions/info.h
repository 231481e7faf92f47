#pragma once
// The definition tables: states, thing types and sprite names, with their
// built-in content, their growth, the look-ups by number, name and editor
// number, the states each thing type owns and the start-up check for
// endless zero-duration state chains.
//
// The tables start from the built-in rows (data/info, turned into C++ when
// the program is built) and are changed and extended by DeHackEd text; the
// play simulation, the renderer and the scripts then read them by index.
// Rows are never removed while the program runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "definitions/info_enums.h"
#include "definitions/info_names.h"
#include "definitions/r_renderstyle.h"
#include "definitions/sc_params.h"

namespace quarn {

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

// Something the renderer's definition readers hang on a state: a light, a
// model frame, a voxel. The state owns the objects of its lists.
class TStateBinding {
 public:
  virtual ~TStateBinding() = default;
};
using TStateBindingList = std::vector<std::unique_ptr<TStateBinding>>;

// State flag bits (state_t flags_ex). The first six share their names and
// bits with the thing word flags_ex.
constexpr int32_t MF_EX_STATE_RANDOM_SELECT = 0x40;  // one of tics and tics2 at random
constexpr int32_t MF_EX_STATE_RANDOM_RANGE = 0x80;   // a duration between tics and tics2
// Set once the parameter check of an action has warned about the state, so
// that each state is reported once. It has no name.
constexpr int32_t MF_EX_STATE_PARAMSWARNED = 0x100;

// Bit 0x8000 of a state's frame: drawn full bright.
constexpr int32_t FF_FULLBRIGHT = 0x8000;
constexpr int32_t FF_FRAMEMASK = 0x7FFF;

// One state of an animation.
struct state_t {
  int32_t sprite = 0;     // index into spritenames
  int32_t frame = 0;      // frame letter in the low 15 bits, FF_FULLBRIGHT
  int32_t tics = 0;       // -1: stays forever
  int32_t tics2 = 0;      // second duration of the random-duration flags
  // The routine run on entering the state, as its row of the action table
  // (dehactions): the play simulation runs the routine bound to that row.
  // Row 0 ("NULL") is no routine, so 0 means none.
  int32_t action = 0;
  uint16_t nextstate = 0;  // 0: the null state
  int32_t misc1 = 0;       // "UNKNOWN 1"
  int32_t misc2 = 0;       // "UNKNOWN 2"
  std::unique_ptr<TCustomParamList> params;  // parameters of the action
  std::unique_ptr<TDNumberList> owners;      // thing types that use the state
  std::unique_ptr<TStateBindingList> dynamiclights;
  std::unique_ptr<TStateBindingList> models;
  std::unique_ptr<TStateBindingList> voxels;
  int32_t flags_ex = 0;
};

constexpr int32_t MOBJNAMESIZE = 30;

// One thing type.
struct mobjinfo_t {
  char name[MOBJNAMESIZE] = {};  // NUL-padded, not terminated when full
  int32_t inheritsfrom = -1;
  int32_t zethednum = -1;        // editor number; -1: cannot be placed in a map
  int32_t spawnstate = 0;
  int32_t spawnhealth = 0;
  int32_t seestate = 0;
  int32_t seesound = 0;
  int32_t reactiontime = 0;
  int32_t attacksound = 0;
  int32_t painstate = 0;
  int32_t painchance = 0;
  int32_t painsound = 0;
  int32_t meleestate = 0;
  int32_t missilestate = 0;
  int32_t deathstate = 0;
  int32_t xdeathstate = 0;
  int32_t deathsound = 0;
  int32_t speed = 0;
  int32_t radius = 0;  // fixed_t
  int32_t height = 0;  // fixed_t
  int32_t mass = 0;
  int32_t damage = 0;
  int32_t activesound = 0;
  int32_t flags = 0;
  int32_t flags_ex = 0;
  int32_t flags2_ex = 0;
  int32_t raisestate = 0;
  int32_t customsound1 = 0;
  int32_t customsound2 = 0;
  int32_t customsound3 = 0;
  int32_t meleesound = 0;
  int32_t dropitem = 0;
  int32_t missiletype = 0;
  int32_t explosiondamage = 0;
  int32_t explosionradius = 0;
  int32_t meleedamage = 0;
  uint8_t renderstyle = mrs_normal;
  int32_t alpha = 0;
  int32_t healstate = 0;
  int32_t crashstate = 0;
  int32_t interactstate = 0;
  int32_t missileheight = 0;
  int32_t vspeed = 0;
  int32_t pushfactor = 0;  // fixed_t
  int32_t scale = 0;       // fixed_t
  int32_t gravity = 0;     // fixed_t
  int32_t flags3_ex = 0;
  int32_t flags4_ex = 0;
};

// The eleven state fields of a thing type, in the order in which they are
// walked for state owners.
constexpr int32_t NUMMOBJSTATEFIELDS = 11;
int32_t& Info_MobjStateField(mobjinfo_t& info, int32_t field);
int32_t Info_MobjStateField(const mobjinfo_t& info, int32_t field);

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

// A growable table whose rows never move. Map objects keep pointers to their
// state and thing rows while a patch typed at the console appends rows, so
// the table grows by whole blocks of rows and leaves the old ones in place.
// Rows are made zero (their default values) when their block is made.
template <class T>
class TInfoTable {
 public:
  static constexpr int32_t kBlockShift = 10;
  static constexpr int32_t kBlockRows = 1 << kBlockShift;

  constexpr TInfoTable() = default;
  TInfoTable(const TInfoTable&) = delete;
  TInfoTable& operator=(const TInfoTable&) = delete;

  // Rows 0 .. Capacity() - 1 exist; the caller keeps the index inside.
  T& operator[](int32_t i) { return blocks_[static_cast<uint32_t>(i) >> kBlockShift][i & (kBlockRows - 1)]; }
  const T& operator[](int32_t i) const {
    return blocks_[static_cast<uint32_t>(i) >> kBlockShift][i & (kBlockRows - 1)];
  }

  bool Exists() const { return !blocks_.empty(); }
  int32_t Capacity() const { return static_cast<int32_t>(blocks_.size()) << kBlockShift; }
  // Makes blocks until row count - 1 exists.
  void Reserve(int32_t count) {
    while (Capacity() < count) {
      std::unique_ptr<T[]> block = std::make_unique<T[]>(kBlockRows);
      blocks_.push_back(std::move(block));
    }
  }
  void Free() { blocks_.clear(); }

  // The row number of a row of this table; -1 for any other pointer.
  int32_t IndexOf(const T* row) const {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const T* first = blocks_[b].get();
      if (row >= first && row < first + kBlockRows)
        return static_cast<int32_t>(b << kBlockShift) + static_cast<int32_t>(row - first);
    }
    return -1;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
};

extern TInfoTable<state_t> states;
extern int32_t numstates;
extern TInfoTable<mobjinfo_t> mobjinfo;
extern int32_t nummobjtypes;
// One int32 per sprite holding its four upper-case characters, the first in
// the low byte, and one zero entry after the last sprite: numspritenames + 1
// entries in one tracked block.
extern int32_t* spritenames;
extern int32_t numspritenames;

// Four characters packed as a sprite-name entry, and back.
int32_t Info_PackSpriteName(std::string_view name);
std::string Info_SpriteNameText(int32_t packed);

// ---------------------------------------------------------------------------
// Built-in content (generated from data/info)
// ---------------------------------------------------------------------------

struct builtinstate_t {
  const char* name;  // the statenum_t name
  int32_t sprite;
  int32_t frame;
  int32_t tics;
  int32_t tics2;
  int32_t action;
  int32_t nextstate;
  int32_t misc1;
  int32_t misc2;
  int32_t flags_ex;
};

extern const builtinstate_t builtinstates[NUMSTATES];
extern const mobjinfo_t builtinmobjinfo[NUMMOBJTYPES];
// The mobjtype_t names, "MT_PLAYER" first.
extern const char* const builtinmobjtypenames[NUMMOBJTYPES];
extern const char builtinspritenames[NUMSPRITES][5];

// The enumeration name of a built-in state or thing type; empty outside them.
std::string Info_GetBuiltInStateName(int32_t state);
std::string Info_GetBuiltInMobjTypeName(int32_t type);

// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// Fills every table that does not exist yet from the built-in content, then
// binds the built-in actions of states 0..NUMSTATES-1 (bindactions) or
// clears them. A table that exists keeps every change patches made to it.
void I_InitInfo(bool bindactions);

// Appends one zero row; the new row number.
int32_t Info_AddState();
// Appends one zero row with inheritsfrom and zethednum -1; the new number.
int32_t Info_AddMobjInfo();

// A number text naming an existing sprite, or a four-character name (an
// unknown one is added). Any other text is fatal.
int32_t Info_GetSpriteNumForName(const std::string& name);
// The same without adding: -1 for an unknown name.
int32_t Info_CheckSpriteNumForName(const std::string& name);

// A number text, a name (trimmed, any case), the same without blanks, or an
// alias; -1 when none. The highest row of a name wins.
int32_t Info_GetMobjNumForName(const std::string& name);
// The highest row with that editor number; -1 when none. Repeated look-ups
// of one number are one indexed read.
int32_t Info_GetMobjNumForEdNum(int32_t ednum);

// Stores up to 30 characters as given, NUL-padding the rest.
void Info_SetMobjName(int32_t type, const std::string& name);
// The name up to the first NUL; empty outside the table.
std::string Info_GetMobjNameByNum(int32_t type);
std::string Info_GetMobjName(const mobjinfo_t& info);

// The topmost ancestor along inheritsfrom; the row itself for a cycle.
int32_t Info_GetInheritanceRoot(const mobjinfo_t& info);

// Every state of the type: the chains of its eleven state fields, then the
// states that name it as an owner. The caller owns the list.
std::unique_ptr<TDNumberList> Info_GetMobjStates(int32_t type);
void Info_AddStateOwner(state_t& state, int32_t type);
void Info_InitStateOwners();

// Warns once for every state that starts an endless chain of zero-duration
// states. Changes nothing.
void Info_CheckStates();

// Alias entries in both directions; true when either name is known.
bool Info_AddMobjNameAlias(const std::string& name, const std::string& name2);

// Frees the objects the states own, the look-up aids and the three tables.
void Info_ShutDown();

}  // namespace quarn
