/*
 * Holds the tables of states, thing types and sprite names, fills them from the built-in data and
 * lets other code add rows while the program runs. I_InitInfo comes first; after it, rows are
 * addressed by index, and the count beside each table says how many are in use. Lookups turn names
 * and editor numbers into those indexes, with -1 for no match where nothing is added. Further
 * functions follow the links between rows: parent types, and the chains of next states that tell
 * which type uses which state. Info_ShutDown releases the tables and sets the counts back to zero.
 */
#include "definitions/info.h"

#include <cstring>

#include "base/i_system.h"

namespace quarn {

TInfoTable<state_t> states;
int32_t numstates = 0;
TInfoTable<mobjinfo_t> mobjinfo;
int32_t nummobjtypes = 0;
// Names are packed four characters to a number, and a zero entry follows the last one. The count
// below leaves that entry out.
int32_t* spritenames = nullptr;
int32_t numspritenames = 0;

namespace {

constexpr int32_t kEdNumCacheSize = 65536;

// Look-up aids: the editor-number cache (a thing type number per editor
// number, 0 when never filled) and the alias list ("NAME=number" entries).
int32_t* ednumcache = nullptr;
TDStringList* mobjaliases = nullptr;

// Includes the closing zero entry, so 3 names take 16 bytes. Growing and freeing pass the old size
// back in, so both must get it from here with the current count.
size_t SpriteBlockSize(int32_t count) { return static_cast<size_t>(count + 1) * sizeof(int32_t); }

// A name may fill all MOBJNAMESIZE bytes with no zero after it, so the scan is bounded by the size
// as well.
std::string RowName(const mobjinfo_t& info) {
  size_t n = 0;
  while (n < static_cast<size_t>(MOBJNAMESIZE) && info.name[n] != 0) ++n;
  return std::string(info.name, n);
}

}  // namespace

// Numbers the state fields of a type so that they can be visited in a loop. Any number outside 0
// to 9 gives interactstate, so callers must keep to the range themselves.
int32_t& Info_MobjStateField(mobjinfo_t& info, int32_t field) {
  switch (field) {
    case 0: return info.spawnstate;
    case 1: return info.seestate;
    case 2: return info.painstate;
    case 3: return info.meleestate;
    case 4: return info.missilestate;
    case 5: return info.deathstate;
    case 6: return info.xdeathstate;
    case 7: return info.raisestate;
    case 8: return info.healstate;
    case 9: return info.crashstate;
    default: return info.interactstate;
  }
}

// The cast lets both forms share one switch. Nothing is written through it, as the result is
// returned by value.
int32_t Info_MobjStateField(const mobjinfo_t& info, int32_t field) {
  return Info_MobjStateField(const_cast<mobjinfo_t&>(info), field);
}

// The first character goes into the lowest byte, in capitals: "TROO" gives 0x4F4F5254. A shorter
// name leaves the upper bytes zero and a longer one is cut at four. Going through uint8_t keeps
// characters above 127 from spilling into the other bytes.
int32_t Info_PackSpriteName(std::string_view name) {
  uint32_t packed = 0;
  for (size_t i = 0; i < 4 && i < name.size(); ++i)
    packed |= static_cast<uint32_t>(static_cast<uint8_t>(CharUpperAscii(name[i]))) << (8 * i);
  return static_cast<int32_t>(packed);
}

// Reverses Info_PackSpriteName, stopping at the first zero byte, so names shorter than four
// characters come back without padding.
std::string Info_SpriteNameText(int32_t packed) {
  std::string out;
  for (int32_t i = 0; i < 4; ++i) {
    const char c = static_cast<char>((static_cast<uint32_t>(packed) >> (8 * i)) & 0xFF);
    if (c == 0) break;
    out += c;
  }
  return out;
}

std::string Info_GetBuiltInStateName(int32_t state) {
  return state >= 0 && state < NUMSTATES ? std::string(builtinstates[state].name) : std::string();
}

std::string Info_GetBuiltInMobjTypeName(int32_t type) {
  return type >= 0 && type < NUMMOBJTYPES ? std::string(builtinmobjtypenames[type]) : std::string();
}

// May be called again: a table is filled only if it does not exist yet, so changed and added rows
// survive. The action step at the end runs on every call.
void I_InitInfo(bool bindactions) {
  if (ednumcache == nullptr) ednumcache = static_cast<int32_t*>(AllocZeroed(kEdNumCacheSize * sizeof(int32_t)));
  if (mobjaliases == nullptr) mobjaliases = new TDStringList();

  if (!states.Exists()) {
    states.Reserve(NUMSTATES);
    for (int32_t i = 0; i < NUMSTATES; ++i) {
      const builtinstate_t& b = builtinstates[i];
      state_t& s = states[i];
      s.sprite = b.sprite;
      s.frame = b.frame;
      s.tics = b.tics;
      s.tics2 = b.tics2;
      // Actions start unbound; the loop at the end of the function sets them if asked to.
      s.action = 0;
      s.nextstate = static_cast<uint16_t>(b.nextstate);
      s.misc1 = b.misc1;
      s.misc2 = b.misc2;
      s.flags_ex = b.flags_ex;
    }
    numstates = NUMSTATES;
  }
  if (spritenames == nullptr) {
    spritenames = static_cast<int32_t*>(AllocZeroed(SpriteBlockSize(NUMSPRITES)));
    for (int32_t i = 0; i < NUMSPRITES; ++i) spritenames[i] = Info_PackSpriteName(builtinspritenames[i]);
    spritenames[NUMSPRITES] = 0;
    numspritenames = NUMSPRITES;
  }
  if (!mobjinfo.Exists()) {
    mobjinfo.Reserve(NUMMOBJTYPES);
    for (int32_t i = 0; i < NUMMOBJTYPES; ++i) mobjinfo[i] = builtinmobjinfo[i];
    // Only the player, the push and pull sources and the friendly dog keep
    // their editor numbers: the other built-in types are never placed by maps.
    for (int32_t i = 1; i <= 146 && i < NUMMOBJTYPES; ++i) mobjinfo[i].zethednum = -1;
    nummobjtypes = NUMMOBJTYPES;
  }

  // Covers the built-in states alone. Without binding their actions are cleared; with binding, a
  // state that has no built-in action keeps what it has now.
  for (int32_t i = 0; i < NUMSTATES; ++i) {
    if (!bindactions)
      states[i].action = 0;
    else if (builtinstates[i].action != 0)
      states[i].action = builtinstates[i].action;
  }
}

// Room is made before the count grows, and the old count is the new row's index: with 100 states
// the new one is 100 and the count becomes 101.
int32_t Info_AddState() {
  states.Reserve(numstates + 1);
  return numstates++;
}

int32_t Info_AddMobjInfo() {
  mobjinfo.Reserve(nummobjtypes + 1);
  mobjinfo_t& row = mobjinfo[nummobjtypes];
  row = mobjinfo_t();
  std::memset(row.name, 0, sizeof row.name);
  // Here -1 means no parent, which is where Info_GetInheritanceRoot stops. Zero would name type 0
  // as the parent.
  row.inheritsfrom = -1;
  row.zethednum = -1;
  return nummobjtypes++;
}

namespace {

int32_t FindSprite(const std::string& name) {
  const int32_t packed = Info_PackSpriteName(name);
  for (int32_t i = 0; i < numspritenames; ++i)
    if (spritenames[i] == packed) return i;
  return -1;
}

// A number text naming an existing sprite gives that number; -1 otherwise.
int32_t SpriteNumberText(const std::string& name) {
  const int32_t n = TextToIntDef(name, -1);
  // The number must print back as the same text. "12" is taken as an index if that sprite exists,
  // while "0012" is not and goes on as a four-character name.
  if (n >= 0 && n < numspritenames && IntToText(n) == name) return n;
  return -1;
}

}  // namespace

// Adds the sprite when the name is unknown, unlike Info_CheckSpriteNumForName, which returns -1
// then.
int32_t Info_GetSpriteNumForName(const std::string& name) {
  const int32_t n = SpriteNumberText(name);
  if (n >= 0) return n;
  // Checked before packing, which would cut or shorten a name of another length without notice.
  if (name.size() != 4) I_Error("Info_GetSpriteNumForName(): Sprite name \"%s\" must have 4 characters", name);
  const int32_t found = FindSprite(name);
  if (found >= 0) return found;
  ReallocTracked(spritenames, SpriteBlockSize(numspritenames), SpriteBlockSize(numspritenames + 1));
  spritenames[numspritenames] = Info_PackSpriteName(name);
  spritenames[numspritenames + 1] = 0;
  return numspritenames++;
}

int32_t Info_CheckSpriteNumForName(const std::string& name) {
  const int32_t n = SpriteNumberText(name);
  if (n >= 0) return n;
  if (name.size() != 4) I_Error("Info_CheckSpriteNumForName(): Sprite name \"%s\" must have 4 characters", name);
  return FindSprite(name);
}

// Tries ever looser matches: an exact index, the name without regard to case, the name with blanks
// removed, and last the aliases. The name passes run from the last row down, so an added type wins
// over an earlier one of the same name.
int32_t Info_GetMobjNumForName(const std::string& name) {
  if (name.empty() || name == "-1") return -1;
  const int32_t n = TextToIntDef(name, -1);
  if (n >= 0 && n < nummobjtypes && IntToText(n) == name) return n;

  const std::string key = LeftText(UpperCaseAscii(TrimText(name)), MOBJNAMESIZE);
  for (int32_t i = nummobjtypes - 1; i >= 0; --i)
    if (UpperCaseAscii(TrimText(RowName(mobjinfo[i]))) == key) return i;

  const std::string bare = LeftText(RemoveBlanks(UpperCaseAscii(TrimText(name))), MOBJNAMESIZE);
  for (int32_t i = nummobjtypes - 1; i >= 0; --i)
    if (RemoveBlanks(UpperCaseAscii(TrimText(RowName(mobjinfo[i])))) == bare) return i;

  if (mobjaliases == nullptr) return -1;
  // The '=' is part of the comparison, so an alias that merely begins with the wanted name does
  // not match. The newest alias is tried first.
  const std::string prefix = bare + "=";
  for (int32_t i = mobjaliases->Count() - 1; i >= 0; --i) {
    const std::string& entry = mobjaliases->Get(i);
    if (entry.compare(0, prefix.size(), prefix) == 0) return TextToInt(std::string_view(entry).substr(prefix.size()));
  }
  return -1;
}

int32_t Info_GetMobjNumForEdNum(int32_t ednum) {
  // The cache is used for editor numbers 0..65535 only (the index keeps the
  // sign of the number, and negative numbers are never cached).
  const int32_t index = ednum % kEdNumCacheSize;
  const bool cached = ednum >= 0 && ednumcache != nullptr;
  if (cached) {
    const int32_t c = ednumcache[index];
    // Numbers 65536 apart, such as 4464 and 70000, share a slot, so the row's own editor number
    // decides whether the entry counts. That also rejects slots never filled and rows renumbered
    // since.
    if (c >= 0 && c < nummobjtypes && mobjinfo[c].zethednum == ednum) return c;
  }
  for (int32_t i = nummobjtypes - 1; i >= 0; --i) {
    if (mobjinfo[i].zethednum == ednum) {
      if (cached) ednumcache[index] = i;
      return i;
    }
  }
  return -1;
}

void Info_SetMobjName(int32_t type, const std::string& name) {
  if (type < 0 || type >= nummobjtypes) return;
  mobjinfo_t& row = mobjinfo[type];
  // Clearing first keeps the tail of a longer old name from showing behind a shorter new one. A
  // name longer than the field is cut.
  std::memset(row.name, 0, sizeof row.name);
  std::memcpy(row.name, name.data(), name.size() < sizeof row.name ? name.size() : sizeof row.name);
}

std::string Info_GetMobjNameByNum(int32_t type) {
  if (type < 0 || type >= nummobjtypes) return std::string();
  return RowName(mobjinfo[type]);
}

std::string Info_GetMobjName(const mobjinfo_t& info) { return RowName(info); }

// Follows the parents up to a type that has none: if 200 inherits from 150 and 150 from 3, the
// result is 3. A type without a parent is its own root. The row must be part of mobjinfo, since
// its index is found from its address.
int32_t Info_GetInheritanceRoot(const mobjinfo_t& info) {
  const int32_t self = mobjinfo.IndexOf(&info);
  int32_t current = self;
  int32_t parent = info.inheritsfrom;
  for (int32_t steps = 0; parent != -1; ++steps) {
    // A parent outside the table ends the walk at the last real type.
    if (parent < 0 || parent >= nummobjtypes) return current;
    // More steps than there are types means the parents form a loop, and the type then counts as
    // its own root.
    if (steps > nummobjtypes + 1) return self;
    current = parent;
    parent = mobjinfo[current].inheritsfrom;
  }
  return current;
}

// Collects the states reached from the type's state fields, then those whose owner list names the
// type. A bad type number gives an empty list.
std::unique_ptr<TDNumberList> Info_GetMobjStates(int32_t type) {
  auto list = std::make_unique<TDNumberList>();
  if (type < 0 || type >= nummobjtypes) return list;
  const mobjinfo_t& info = mobjinfo[type];
  for (int32_t field = 0; field < NUMMOBJSTATEFIELDS; ++field) {
    int32_t s = Info_MobjStateField(info, field);
    for (int32_t steps = 0; steps < numstates; ++steps) {
      // The chain ends at state 0, outside the table, or at a state already listed. The last test
      // stops loops: 10 to 11 and back to 10 gives 10 and 11.
      if (s < 1 || s >= numstates || list->IndexOf(s) >= 0) break;
      list->Add(s);
      s = states[s].nextstate;
    }
  }
  for (int32_t s = 0; s < numstates; ++s) {
    const TDNumberList* owners = states[s].owners.get();
    if (owners != nullptr && owners->IndexOf(type) >= 0 && list->IndexOf(s) < 0) list->Add(s);
  }
  return list;
}

void Info_AddStateOwner(state_t& state, int32_t type) {
  if (type < 0 || type >= nummobjtypes) return;
  if (!state.owners) state.owners = std::make_unique<TDNumberList>();
  if (state.owners->IndexOf(type) < 0) state.owners->Add(type);
}

// Needs the types and states in place. Running it again adds no duplicates, because
// Info_AddStateOwner checks for the type first.
void Info_InitStateOwners() {
  for (int32_t t = 0; t < nummobjtypes; ++t) {
    std::unique_ptr<TDNumberList> list = Info_GetMobjStates(t);
    for (int32_t i = 0; i < list->Count; ++i) Info_AddStateOwner(states[list->Get(i)], t);
  }
}

// Looks for chains that go on without any time passing, and only warns about them; the tables stay
// as they are.
void Info_CheckStates() {
  for (int32_t i = 0; i < numstates; ++i) {
    int32_t current = i;
    int32_t steps = 0;
    while (states[current].nextstate != 0) {
      current = states[current].nextstate;
      // A next state beyond the table ends the chain: there is no row to read.
      if (current >= numstates) break;
      ++steps;
      // A state with a duration other than 0 breaks the run, so a loop through it is not reported.
      if (states[current].tics != 0) break;
      if (steps > 65535) {
        I_WarningFmt("Info_CheckStates(): State %d has possible infinite loop.\r\n", i);
        break;
      }
    }
  }
}

// Links the names both ways. The second lookup can already use the alias just added: if FOO is
// type 5 and BAR is unknown, "BAR=5" is stored, BAR is then found as 5, and "FOO=5" follows. The
// result is false when neither name is known.
bool Info_AddMobjNameAlias(const std::string& name, const std::string& name2) {
  if (mobjaliases == nullptr) mobjaliases = new TDStringList();
  const int32_t n = Info_GetMobjNumForName(name);
  if (n >= 0) {
    const std::string entry = RemoveBlanks(UpperCaseAscii(name2)) + "=" + IntToText(n);
    if (mobjaliases->IndexOf(entry) < 0) mobjaliases->Add(entry);
  }
  const int32_t m = Info_GetMobjNumForName(name2);
  if (m >= 0) {
    const std::string entry = RemoveBlanks(UpperCaseAscii(name)) + "=" + IntToText(m);
    if (mobjaliases->IndexOf(entry) < 0) mobjaliases->Add(entry);
  }
  return n >= 0 || m >= 0;
}

void Info_ShutDown() {
  FreeTracked(ednumcache, kEdNumCacheSize * sizeof(int32_t));
  FreeObjectRef(mobjaliases);
  // The rows own their parameter lists, owner lists and renderer bindings.
  states.Free();
  numstates = 0;
  mobjinfo.Free();
  nummobjtypes = 0;
  // The block's size is worked out from the count, so the count may be reset only after this.
  if (spritenames != nullptr) FreeTracked(spritenames, SpriteBlockSize(numspritenames));
  numspritenames = 0;
}

}  // namespace quarn
