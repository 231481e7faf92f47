// The game interface: the level's vertexes, sides, lines and sectors.
#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "opengl/r_data.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/r_defs.h"
#include "scripting/psi_game_local.h"

namespace quarn::psgame {

namespace {

// Turns a number from a script into a pointer into the level's vertex table, or null when the
// table is absent or InTable refuses the number. S, L and Sec do the same for their tables, and
// the accessors below lean on that null: getters return a fallback value and setters do nothing.
vertex_t* V(int32_t i) { return vertexes != nullptr && InTable(i, numvertexes) ? &vertexes[i] : nullptr; }
side_t* S(int32_t i) { return sides != nullptr && InTable(i, numsides) ? &sides[i] : nullptr; }
line_t* L(int32_t i) { return lines != nullptr && InTable(i, numlines) ? &lines[i] : nullptr; }
sector_t* Sec(int32_t i) { return sectors != nullptr && InTable(i, numsectors) ? &sectors[i] : nullptr; }

// Reads the number kept in the sector itself, whereas VertexIndex and LineIndex work it out from
// the pointer's place in the table. A null sector, such as the missing back of a line, gives
// PS_INVALID.
int32_t SectorIndex(const sector_t* s) { return s != nullptr ? s->index : PS_INVALID; }

// The name "-" reaches scripts as an empty string. TextureNumber accepts both spellings, so a name
// read from one side can be written to another unchanged.
std::string TextureName(int32_t number) {
  const std::string name = char8tostring(R_TextureNameForNum(number));
  return name == "-" ? std::string() : name;
}

// The texture number a name stands for; -1 for a name that is not found.
int32_t TextureNumber(const std::string& name) {
  // An empty name and "-" both give number 0, which SetTexture stores like a found texture, so
  // they clear the field. Past 8 characters only the first one counts: "-LONGNAME" gives 0 as
  // well, while "LONGNAME1" gives -1 and leaves the side as it was.
  if (name.empty() || name == "-") return 0;
  // Texture names have at most 8 characters: a longer one is not found.
  if (name.size() > 8) return name[0] == '-' ? 0 : -1;
  return R_FindTextureNumForName(name);
}

// The member pointer picks which of the three texture fields to write, so the top, bottom and
// middle setters share one path. The field changes only when both the side and the texture are
// found.
void SetTexture(int16_t side_t::*field, int32_t sd, const std::string& tex) {
  side_t* s = S(sd);
  if (s == nullptr) return;
  const int32_t n = TextureNumber(tex);
  // Zero has to pass this test, since it is the number that clears a texture; only the negative
  // "not found" result is dropped.
  if (n >= 0) s->*field = static_cast<int16_t>(n);
}

std::string FlatName(int32_t number) {
  // The number is held against both the flat count and the real size of the vector, because the
  // index below is unchecked. The negative test comes first, as the cast to size_t would turn -1
  // into a huge index.
  if (number < 0 || number >= numflats || number >= static_cast<int32_t>(flats.size())) return std::string();
  return char8tostring(flats[static_cast<size_t>(number)].name);
}

// Shared by the floor and ceiling picture setters. Unlike SetTexture, an empty name does not clear
// anything: the sector keeps its present flat, as it does for names over 8 characters or unknown
// ones.
void SetFlat(int16_t sector_t::*field, int32_t sec, const std::string& pic) {
  sector_t* s = Sec(sec);
  if (s == nullptr || pic.empty() || pic.size() > 8) return;
  const int32_t n = R_FindFlatNumForName(pic);
  if (n >= 0 && n < numflats) s->*field = static_cast<int16_t>(n);
}

// Both side numbers name sides.
bool TwoSides(const line_t& l) { return InTable(l.sidenum[0], numsides) && InTable(l.sidenum[1], numsides); }

// Works out the number by pointer subtraction, which is only meaningful inside the array, hence
// the range test first. A pointer to vertexes + 3 gives 3; one equal to vertexes + numvertexes is
// already past the end and gives PS_INVALID.
int32_t VertexIndex(const vertex_t* v) {
  if (v == nullptr || vertexes == nullptr || v < vertexes || v >= vertexes + numvertexes) return PS_INVALID;
  return static_cast<int32_t>(v - vertexes);
}

// Same method as VertexIndex, for the line pointers that a sector holds; GetSectorLines uses it to
// hand out numbers instead of pointers.
int32_t LineIndex(const line_t* l) {
  if (l == nullptr || lines == nullptr || l < lines || l >= lines + numlines) return PS_INVALID;
  return static_cast<int32_t>(l - lines);
}

// Receives only the sector, not the new height, so callers must store the floor or ceiling value
// before calling. The result of P_SectorHeightChanged is not passed on to the script.
void HeightsChanged(sector_t* s) { P_SectorHeightChanged(s, false); }

}  // namespace

// ---- Vertexes ----

fixed_t GetVertexX(int32_t v) {
  // A bad number reads as 0, which is also a legal coordinate. A script that must tell the two
  // apart has to ask IsValidVertex first; the same holds for the other getters that fall back to
  // 0.
  vertex_t* p = V(v);
  return p ? p->x : 0;
}
fixed_t GetVertexY(int32_t v) {
  vertex_t* p = V(v);
  return p ? p->y : 0;
}

// ---- Sides ----

fixed_t GetSideTextureOffset(int32_t sd) {
  side_t* s = S(sd);
  return s ? s->textureoffset : 0;
}
void SetSideTextureOffset(int32_t sd, fixed_t v) {
  // A bad side number makes the call a silent no-op; the script gets no error.
  if (side_t* s = S(sd)) s->textureoffset = v;
}
fixed_t GetSideRowOffset(int32_t sd) {
  side_t* s = S(sd);
  return s ? s->rowoffset : 0;
}
void SetSideRowOffset(int32_t sd, fixed_t v) {
  if (side_t* s = S(sd)) s->rowoffset = v;
}
// An empty result has two possible causes: the side does not exist, or its texture name is "-".
// IsValidSide separates them.
std::string GetSideTopTexture(int32_t sd) {
  side_t* s = S(sd);
  return s ? TextureName(s->toptexture) : std::string();
}
void SetSideTopTexture(int32_t sd, std::string tex) { SetTexture(&side_t::toptexture, sd, tex); }
std::string GetSideBottomTexture(int32_t sd) {
  side_t* s = S(sd);
  return s ? TextureName(s->bottomtexture) : std::string();
}
void SetSideBottomTexture(int32_t sd, std::string tex) { SetTexture(&side_t::bottomtexture, sd, tex); }
std::string GetSideMiddleTexture(int32_t sd) {
  side_t* s = S(sd);
  return s ? TextureName(s->midtexture) : std::string();
}
void SetSideMiddleTexture(int32_t sd, std::string tex) { SetTexture(&side_t::midtexture, sd, tex); }
// The side holds a pointer to its sector; scripts get the sector's number, ready for the GetSector
// functions.
int32_t GetSideSector(int32_t sd) {
  side_t* s = S(sd);
  return s ? SectorIndex(s->sector) : PS_INVALID;
}

// ---- Lines ----

int32_t GetLineVertex1(int32_t ld) {
  // The line keeps its end points as pointers, so they are turned back into vertex numbers that
  // GetVertexX and GetVertexY accept.
  line_t* l = L(ld);
  return l ? VertexIndex(l->v1) : PS_INVALID;
}
int32_t GetLineVertex2(int32_t ld) {
  line_t* l = L(ld);
  return l ? VertexIndex(l->v2) : PS_INVALID;
}
fixed_t GetLineDX(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->dx : 0;
}
fixed_t GetLineDY(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->dy : 0;
}
int32_t GetLineSpecial(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->special : 0;
}
void SetLineSpecial(int32_t ld, int32_t v) {
  // The value is cut to 16 bits by the cast, so only -32768 to 32767 is kept as given.
  if (line_t* l = L(ld)) l->special = static_cast<int16_t>(v);
}
int32_t GetLineTag(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->tag : 0;
}
void SetLineTag(int32_t ld, int32_t v) {
  // FindLinesFromTag reads this field afresh on each call, so a new tag is seen by the next search
  // without any table to update. The value is cut to 16 bits here too.
  if (line_t* l = L(ld)) l->tag = static_cast<int16_t>(v);
}
bool GetLineTransparent(int32_t ld) {
  line_t* l = L(ld);
  return l && (l->renderflags & LRF_TRANSLUCENT) != 0;
}
void SetLineTransparent(int32_t ld, bool v) {
  line_t* l = L(ld);
  // Translucency can only be changed on a line whose two side numbers both name sides. On other
  // lines the call is ignored, for clearing as well as for setting.
  if (l == nullptr || !TwoSides(*l)) return;
  if (v) l->renderflags |= LRF_TRANSLUCENT;
  else l->renderflags &= ~LRF_TRANSLUCENT;
}

namespace {

// Common test behind the three line flag getters; a bad line number reads as a flag that is not
// set.
bool LineFlag(int32_t ld, int16_t bit) {
  line_t* l = L(ld);
  return l && (l->flags & bit) != 0;
}
// Sets or clears one bit and leaves the others alone. With twoSidedOnly, a line lacking a valid
// second side is left untouched whatever v is.
void SetLineFlag(int32_t ld, int16_t bit, bool v, bool twoSidedOnly) {
  line_t* l = L(ld);
  if (l == nullptr || (twoSidedOnly && !TwoSides(*l))) return;
  // The bit operations are done in int, so the result is cast back to the 16-bit field. Clearing
  // bit 1 from flags 5 computes 5 & ~1 and stores 4.
  if (v) l->flags = static_cast<int16_t>(l->flags | bit);
  else l->flags = static_cast<int16_t>(l->flags & ~bit);
}

}  // namespace

bool GetLineIsBlocking(int32_t ld) { return LineFlag(ld, ML_BLOCKING); }
// Passes true for twoSidedOnly, so the blocking flag of a one-sided line cannot be altered from a
// script. The monster blocking setter follows the same rule.
void SetLineIsBlocking(int32_t ld, bool v) { SetLineFlag(ld, ML_BLOCKING, v, true); }
bool GetLineIsBlockingMonsters(int32_t ld) { return LineFlag(ld, ML_BLOCKMONSTERS); }
void SetLineIsBlockingMonsters(int32_t ld, bool v) { SetLineFlag(ld, ML_BLOCKMONSTERS, v, true); }
bool GetLineTriggerScripts(int32_t ld) { return LineFlag(ld, ML_TRIGGERSCRIPTS); }
// The trigger flag has no two-side condition, so one-sided lines can be given it as well.
void SetLineTriggerScripts(int32_t ld, bool v) { SetLineFlag(ld, ML_TRIGGERSCRIPTS, v, false); }
// Returns the side number as the line stores it, without testing it against the side table. The
// same goes for GetLineBackSide, so scripts should pass the result through IsValidSide when a line
// may have one side only.
int32_t GetLineFrontSide(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->sidenum[0] : PS_INVALID;
}
int32_t GetLineBackSide(int32_t ld) {
  line_t* l = L(ld);
  return l ? l->sidenum[1] : PS_INVALID;
}
int32_t GetLineFrontSector(int32_t ld) {
  line_t* l = L(ld);
  return l ? SectorIndex(l->frontsector) : PS_INVALID;
}
// A line with no back sector holds a null pointer, which SectorIndex turns into PS_INVALID; a bad
// line number gives the same answer.
int32_t GetLineBackSector(int32_t ld) {
  line_t* l = L(ld);
  return l ? SectorIndex(l->backsector) : PS_INVALID;
}

namespace {

// Scans the whole line table and returns the matches in ascending order. Tag 0 gets no special
// treatment: it returns all lines tagged 0, which may be many. The null test in the loop condition
// makes an absent table yield an empty list.
std::vector<int32_t> FindLinesFromTag(int32_t tag) {
  std::vector<int32_t> found;
  for (int32_t i = 0; lines != nullptr && i < numlines; ++i)
    if (lines[i].tag == tag) found.push_back(i);
  return found;
}

// Sector counterpart of FindLinesFromTag, with the same full scan, so it sees changes made through
// SetSectorTag at once.
std::vector<int32_t> FindSectorsFromTag(int32_t tag) {
  std::vector<int32_t> found;
  for (int32_t i = 0; sectors != nullptr && i < numsectors; ++i)
    if (sectors[i].tag == tag) found.push_back(i);
  return found;
}

}  // namespace

// ---- Sectors ----

fixed_t GetSectorFloorHeight(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? s->floorheight : 0;
}
void SetSectorFloorHeight(int32_t sec, fixed_t v) {
  if (sector_t* s = Sec(sec)) {
    // The height is written before HeightsChanged runs, as that call looks at the sector and would
    // otherwise work from the old floor.
    s->floorheight = v;
    HeightsChanged(s);
  }
}
fixed_t GetSectorCeilingHeight(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? s->ceilingheight : 0;
}
void SetSectorCeilingHeight(int32_t sec, fixed_t v) {
  if (sector_t* s = Sec(sec)) {
    // Same order as for the floor: store first, then report the change.
    s->ceilingheight = v;
    HeightsChanged(s);
  }
}
std::string GetSectorFloorPicture(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? FlatName(s->floorpic) : std::string();
}
void SetSectorFloorPicture(int32_t sec, std::string pic) { SetFlat(&sector_t::floorpic, sec, pic); }
std::string GetSectorCeilingPicture(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? FlatName(s->ceilingpic) : std::string();
}
void SetSectorCeilingPicture(int32_t sec, std::string pic) { SetFlat(&sector_t::ceilingpic, sec, pic); }
int32_t GetSectorLightLevel(int32_t sec) {
  sector_t* s = Sec(sec);
  // The fallback is PS_INVALID rather than 0, because 0 is a light level that SetSectorLightLevel
  // accepts.
  return s ? s->lightlevel : PS_INVALID;
}
void SetSectorLightLevel(int32_t sec, int32_t v) {
  sector_t* s = Sec(sec);
  // Levels outside 0 to 254 are ignored, not clamped: a script that sets 255 or 300 leaves the old
  // level in place.
  if (s != nullptr && v >= 0 && v <= 254) s->lightlevel = static_cast<int16_t>(v);
}
int32_t GetSectorSpecial(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? s->special : 0;
}
int32_t GetSectorTag(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? s->tag : 0;
}
void SetSectorTag(int32_t sec, int32_t v) {
  if (sector_t* s = Sec(sec)) s->tag = static_cast<int16_t>(v);
}
// Hands the number straight to AllAtSector, without a Sec lookup here, so what happens for a bad
// number is decided there.
std::vector<uint32_t> GetSectorActors(int32_t sec) { return AllAtSector(sec); }
int32_t GetSectorNumActors(int32_t sec) {
  sector_t* s = Sec(sec);
  int32_t n = 0;
  // Counts by walking the sector's linked list of things through sector_next, so the cost grows
  // with the number of actors. A bad sector starts the walk at null and counts 0.
  for (mobj_t* mo = s ? s->thinglist : nullptr; mo != nullptr; mo = mo->sector_next) ++n;
  return n;
}
std::vector<int32_t> GetSectorLines(int32_t sec) {
  std::vector<int32_t> out;
  sector_t* s = Sec(sec);
  if (s == nullptr || s->lines == nullptr) return out;
  // A negative count is replaced by 0 before the cast, since as a size_t it would ask for an
  // enormous amount of memory. The loop below does not run for such a count.
  out.reserve(static_cast<size_t>(s->linecount > 0 ? s->linecount : 0));
  // A pointer outside the line table is kept in the list as PS_INVALID instead of being skipped,
  // so positions still match the sector's own line list.
  for (int32_t i = 0; i < s->linecount; ++i) out.push_back(LineIndex(s->lines[i]));
  return out;
}
int32_t GetSectorNumLines(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? s->linecount : 0;
}

// Generates a getter and setter pair for one fixed_t field of a sector: a bad number reads as 0
// and is ignored on writing. The name is undefined again after its four uses. Nothing beyond the
// field is updated, so it does not suit the heights, which need HeightsChanged.
#define PSI_SECTOR_FIXED(GET, SET, FIELD)         \
  fixed_t GET(int32_t sec) {                      \
    sector_t* s = Sec(sec);                       \
    return s ? s->FIELD : 0;                      \
  }                                               \
  void SET(int32_t sec, fixed_t v) {              \
    if (sector_t* s = Sec(sec)) s->FIELD = v;     \
  }
PSI_SECTOR_FIXED(GetSectorFloorXOffset, SetSectorFloorXOffset, floor_xoffs)
PSI_SECTOR_FIXED(GetSectorFloorYOffset, SetSectorFloorYOffset, floor_yoffs)
PSI_SECTOR_FIXED(GetSectorCeilingXOffset, SetSectorCeilingXOffset, ceiling_xoffs)
PSI_SECTOR_FIXED(GetSectorCeilingYOffset, SetSectorCeilingYOffset, ceiling_yoffs)
#undef PSI_SECTOR_FIXED

namespace {

// A bad sector number reads as a cleared flag. That suits the ripple getters, but a caller that
// negates the result must check the sector itself.
bool RenderFlag(int32_t sec, int32_t bit) {
  sector_t* s = Sec(sec);
  return s && (s->renderflags & bit) != 0;
}
// Touches only the given bit, so ripple and interpolation settings of one sector do not disturb
// each other.
void SetRenderFlag(int32_t sec, int32_t bit, bool v) {
  sector_t* s = Sec(sec);
  if (s == nullptr) return;
  if (v) s->renderflags |= bit;
  else s->renderflags &= ~bit;
}

}  // namespace

bool GetSectorRippleFloor(int32_t sec) { return RenderFlag(sec, SRF_RIPPLEFLOOR); }
void SetSectorRippleFloor(int32_t sec, bool v) { SetRenderFlag(sec, SRF_RIPPLEFLOOR, v); }
bool GetSectorRippleCeiling(int32_t sec) { return RenderFlag(sec, SRF_RIPPLECEILING); }
void SetSectorRippleCeiling(int32_t sec, bool v) { SetRenderFlag(sec, SRF_RIPPLECEILING, v); }
// The stored flag means the opposite of the question asked. Without the separate Sec test, a bad
// number would read as a cleared flag and come out as true after the negation.
bool GetSectorInterpolate(int32_t sec) { return Sec(sec) != nullptr && !RenderFlag(sec, SRF_NOINTERPOLATE); }
// Passes !v because the flag switches interpolation off: SetSectorInterpolate(sec, true) clears
// the bit.
void SetSectorInterpolate(int32_t sec, bool v) { SetRenderFlag(sec, SRF_NOINTERPOLATE, !v); }
fixed_t GetSectorGravity(int32_t sec) {
  sector_t* s = Sec(sec);
  // The fallback is FRACUNIT, which is 1.0 in fixed point, so a bad sector number reads as a
  // factor of one and not as weightlessness.
  return s ? s->gravity : FRACUNIT;
}
void SetSectorGravity(int32_t sec, fixed_t v) {
  if (sector_t* s = Sec(sec)) s->gravity = v;
}
int32_t GetSectorMidSector(int32_t sec) {
  sector_t* s = Sec(sec);
  // The middle sector is stored as a number, so it is tested against the table before it goes out.
  // The slope sector below is stored as a pointer and goes through SectorIndex instead.
  return s && InTable(s->midsec, numsectors) ? s->midsec : PS_INVALID;
}
int32_t GetSectorSlopeSector(int32_t sec) {
  sector_t* s = Sec(sec);
  return s ? SectorIndex(s->slopesec) : PS_INVALID;
}
void SectorPlaySound(int32_t sec, std::string snd) {
  sector_t* s = Sec(sec);
  // The sound comes from the sector's own sound origin. A bad sector or an empty name plays
  // nothing.
  if (s != nullptr && !snd.empty()) PS_PlayNamedSound(&s->soundorg, snd);
}
// Moves floor and ceiling by the same amount, so the gap between them stays the same: with heights
// 0 and 128 and a dz of 16, they become 16 and 144.
void SectorMoveZ(int32_t sec, fixed_t dz) {
  if (sector_t* s = Sec(sec)) {
    s->floorheight += dz;
    s->ceilingheight += dz;
    // Called once, after both heights are stored. Reporting after the floor alone would show a
    // sector whose gap has briefly shrunk or grown by dz.
    HeightsChanged(s);
  }
}

namespace {

// Goes through FlatName like GetSectorCeilingPicture, so a script can compare the two strings to
// see whether a sector's ceiling is the sky.
std::string SkyPicture(TPSExec*) { return FlatName(skyflatnum); }
// The validity checks use the same lookups as the accessors, so true means that a getter given
// this number reads a real element and not its fallback.
bool IsValidVertex(int32_t v) { return V(v) != nullptr; }
int32_t GetVertexCount(TPSExec*) { return numvertexes; }
bool IsValidSide(int32_t v) { return S(v) != nullptr; }
int32_t GetSideCount(TPSExec*) { return numsides; }
bool IsValidLine(int32_t v) { return L(v) != nullptr; }
int32_t GetLineCount(TPSExec*) { return numlines; }
bool IsValidSector(int32_t v) { return Sec(v) != nullptr; }
int32_t GetSectorCount(TPSExec*) { return numsectors; }

// Backs the TVertex, TSide, TLine and TSector calls. Count is the address of a table's counter,
// not its value, so the size is read at each call and follows the level in play. On the stack the
// result slot is on top, at -1, with the number below it at -2.
template <int32_t* Count>
bool IndexReference(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  // Both the argument and the result slot must be present before they are touched; returning false
  // reports the call as failed.
  if (st->Count() < 2) return false;
  StoreRaw(At(st, -1), IndexRef(IntValue(At(st, -2)), *Count));
  return true;
}

// Adapts a function from a number to a vector into a raw stack call, using the same two slots as
// IndexReference. F is a template argument, so each array function gets its own plain function
// pointer that Raw can take.
template <typename T, std::vector<T> (*F)(int32_t)>
bool ArrayOf(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack* st) {
  if (st->Count() < 2) return false;
  StoreArray(At(st, -1), F(IntValue(At(st, -2))));
  return true;
}

}  // namespace

// Declares the routines to the script side. Each text must agree with the C++ function beside it
// in parameter order, types and result, so change both together. Bind takes functions with
// ordinary C++ arguments, while Raw takes those that read and write the script stack themselves.
void AddGeometryRoutines(TProcedureList& u) {
  // The declaration is given as a procedure, with the result type passed separately and the full
  // function form last; all three have to name the same type. The template argument must be the
  // counter of the matching table, or numbers would be checked against the wrong size.
  u.AddWithResultType("procedure TVertex(const id: Integer);", "!TVertex", Raw(&IndexReference<&numvertexes>),
                      "function TVertex(const id: Integer): !TVertex;");
  u.Add("function GetVertexX(const v: integer): fixed_t;", Bind(&GetVertexX));
  u.Add("function GetVertexY(const v: integer): fixed_t;", Bind(&GetVertexY));
  u.Add("function IsValidVertex(const v: Integer): boolean;", Bind(&IsValidVertex));
  u.Add("function GetVertexCount: Integer;", Bind(&GetVertexCount));
  u.AddWithResultType("procedure TSide(const id: Integer);", "!TSide", Raw(&IndexReference<&numsides>),
                      "function TSide(const id: Integer): !TSide;");
  u.Add("function GetSideTextureOffset(const sd: Integer): fixed_t;", Bind(&GetSideTextureOffset));
  u.Add("procedure SetSideTextureOffset(const sd: Integer; const offs: fixed_t);", Bind(&SetSideTextureOffset));
  u.Add("function GetSideRowOffset(const sd: Integer): fixed_t;", Bind(&GetSideRowOffset));
  u.Add("procedure SetSideRowOffset(const sd: Integer; const offs: fixed_t);", Bind(&SetSideRowOffset));
  u.Add("function GetSideTopTexture(const sd: Integer): string;", Bind(&GetSideTopTexture));
  u.Add("procedure SetSideTopTexture(const sd: Integer; const tex: string);", Bind(&SetSideTopTexture));
  u.Add("function GetSideBottomTexture(const sd: Integer): string;", Bind(&GetSideBottomTexture));
  u.Add("procedure SetSideBottomTexture(const sd: Integer; const tex: string);", Bind(&SetSideBottomTexture));
  u.Add("function GetSideMiddleTexture(const sd: Integer): string;", Bind(&GetSideMiddleTexture));
  u.Add("procedure SetSideMiddleTexture(const sd: Integer; const tex: string);", Bind(&SetSideMiddleTexture));
  u.Add("function GetSideSector(const sd: Integer): integer;", Bind(&GetSideSector));
  u.Add("function IsValidSide(const sd: Integer): boolean;", Bind(&IsValidSide));
  u.Add("function GetSideCount: Integer;", Bind(&GetSideCount));
  u.AddWithResultType("procedure TLine(const id: Integer);", "!TLine", Raw(&IndexReference<&numlines>),
                      "function TLine(const id: Integer): !TLine;");
  u.Add("function GetLineVertex1(const ld: Integer): integer;", Bind(&GetLineVertex1));
  u.Add("function GetLineVertex2(const ld: Integer): integer;", Bind(&GetLineVertex2));
  u.Add("function GetLineDX(const ld: Integer): fixed_t;", Bind(&GetLineDX));
  u.Add("function GetLineDY(const ld: Integer): fixed_t;", Bind(&GetLineDY));
  u.Add("function GetLineSpecial(const ld: Integer): integer;", Bind(&GetLineSpecial));
  u.Add("procedure SetLineSpecial(const ld: Integer; const spec: integer);", Bind(&SetLineSpecial));
  u.Add("function GetLineTag(const ld: Integer): integer;", Bind(&GetLineTag));
  u.Add("procedure SetLineTag(const ld: Integer; const tag: integer);", Bind(&SetLineTag));
  u.Add("function GetLineTransparent(const ld: Integer): Boolean;", Bind(&GetLineTransparent));
  u.Add("procedure SetLineTransparent(const ld: Integer; const x: Boolean);", Bind(&SetLineTransparent));
  u.Add("function GetLineIsBlocking(const ld: Integer): Boolean;", Bind(&GetLineIsBlocking));
  u.Add("procedure SetLineIsBlocking(const ld: Integer; const x: Boolean);", Bind(&SetLineIsBlocking));
  u.Add("function GetLineIsBlockingMonsters(const ld: Integer): Boolean;", Bind(&GetLineIsBlockingMonsters));
  u.Add("procedure SetLineIsBlockingMonsters(const ld: Integer; const x: Boolean);",
        Bind(&SetLineIsBlockingMonsters));
  u.Add("function GetLineTriggerScripts(const ld: Integer): Boolean;", Bind(&GetLineTriggerScripts));
  u.Add("procedure SetLineTriggerScripts(const ld: Integer; const x: Boolean);", Bind(&SetLineTriggerScripts));
  u.Add("function GetLineFrontSide(const ld: Integer): integer;", Bind(&GetLineFrontSide));
  u.Add("function GetLineBackSide(const ld: Integer): integer;", Bind(&GetLineBackSide));
  u.Add("function GetLineFrontSector(const ld: Integer): integer;", Bind(&GetLineFrontSector));
  u.Add("function GetLineBackSector(const ld: Integer): integer;", Bind(&GetLineBackSector));
  u.Add("function IsValidLine(const ld: Integer): boolean;", Bind(&IsValidLine));
  u.Add("function GetLineCount: Integer;", Bind(&GetLineCount));
  // Array results go through Raw and ArrayOf, which writes the list into the result slot.
  u.Add("function FindLinesFromTag(const tag: integer): TIntegerArray;", Raw(&ArrayOf<int32_t, &FindLinesFromTag>));
  u.AddWithResultType("procedure TSector(const id: Integer);", "!TSector", Raw(&IndexReference<&numsectors>),
                      "function TSector(const id: Integer): !TSector;");
  u.Add("function GetSectorFloorHeight(const sec: Integer): fixed_t;", Bind(&GetSectorFloorHeight));
  u.Add("procedure SetSectorFloorHeight(const sec: Integer; const x: fixed_t);", Bind(&SetSectorFloorHeight));
  u.Add("function GetSectorCeilingHeight(const sec: Integer): fixed_t;", Bind(&GetSectorCeilingHeight));
  u.Add("procedure SetSectorCeilingHeight(const sec: Integer; const x: fixed_t);", Bind(&SetSectorCeilingHeight));
  u.Add("function GetSectorFloorPicture(const sec: Integer): string;", Bind(&GetSectorFloorPicture));
  u.Add("procedure SetSectorFloorPicture(const sec: Integer; const pic: string);", Bind(&SetSectorFloorPicture));
  u.Add("function GetSectorCeilingPicture(const sec: Integer): string;", Bind(&GetSectorCeilingPicture));
  u.Add("procedure SetSectorCeilingPicture(const sec: Integer; const pic: string);",
        Bind(&SetSectorCeilingPicture));
  u.Add("function GetSectorLightLevel(const sec: Integer): Integer;", Bind(&GetSectorLightLevel));
  u.Add("procedure SetSectorLightLevel(const sec: Integer; const x: Integer);", Bind(&SetSectorLightLevel));
  u.Add("function GetSectorSpecial(const sec: Integer): Integer;", Bind(&GetSectorSpecial));
  u.Add("function GetSectorTag(const sec: Integer): Integer;", Bind(&GetSectorTag));
  u.Add("procedure SetSectorTag(const sec: Integer; const x: Integer);", Bind(&SetSectorTag));
  // Uses the uint32_t form of ArrayOf because GetSectorActors returns unsigned values, unlike the
  // line and sector lists.
  u.Add("function GetSectorActors(const sec: Integer): TActorArray;", Raw(&ArrayOf<uint32_t, &GetSectorActors>));
  u.Add("function GetSectorNumActors(const sec: Integer): Integer;", Bind(&GetSectorNumActors));
  u.Add("function GetSectorLines(const sec: Integer): TIntegerArray;", Raw(&ArrayOf<int32_t, &GetSectorLines>));
  u.Add("function GetSectorNumLines(const sec: Integer): Integer;", Bind(&GetSectorNumLines));
  u.Add("function GetSectorFloorXOffset(const sec: Integer): fixed_t;", Bind(&GetSectorFloorXOffset));
  u.Add("procedure SetSectorFloorXOffset(const sec: Integer; const offs: fixed_t);", Bind(&SetSectorFloorXOffset));
  u.Add("function GetSectorFloorYOffset(const sec: Integer): fixed_t;", Bind(&GetSectorFloorYOffset));
  u.Add("procedure SetSectorFloorYOffset(const sec: Integer; const offs: fixed_t);", Bind(&SetSectorFloorYOffset));
  u.Add("function GetSectorCeilingXOffset(const sec: Integer): fixed_t;", Bind(&GetSectorCeilingXOffset));
  u.Add("procedure SetSectorCeilingXOffset(const sec: Integer; const offs: fixed_t);",
        Bind(&SetSectorCeilingXOffset));
  u.Add("function GetSectorCeilingYOffset(const sec: Integer): fixed_t;", Bind(&GetSectorCeilingYOffset));
  u.Add("procedure SetSectorCeilingYOffset(const sec: Integer; const offs: fixed_t);",
        Bind(&SetSectorCeilingYOffset));
  u.Add("function GetSectorRippleFloor(const sec: Integer): Boolean;", Bind(&GetSectorRippleFloor));
  u.Add("procedure SetSectorRippleFloor(const sec: Integer; const rpl: Boolean);", Bind(&SetSectorRippleFloor));
  u.Add("function GetSectorRippleCeiling(const sec: Integer): Boolean;", Bind(&GetSectorRippleCeiling));
  u.Add("procedure SetSectorRippleCeiling(const sec: Integer; const rpl: Boolean);", Bind(&SetSectorRippleCeiling));
  u.Add("function GetSectorInterpolate(const sec: Integer): Boolean;", Bind(&GetSectorInterpolate));
  u.Add("procedure SetSectorInterpolate(const sec: Integer; const intpl: Boolean);", Bind(&SetSectorInterpolate));
  u.Add("function GetSectorGravity(const sec: Integer): fixed_t;", Bind(&GetSectorGravity));
  u.Add("procedure SetSectorGravity(const sec: Integer; const grav: fixed_t);", Bind(&SetSectorGravity));
  u.Add("function GetSectorMidSector(const sec: Integer): Integer;", Bind(&GetSectorMidSector));
  u.Add("function GetSectorSlopeSector(const sec: Integer): Integer;", Bind(&GetSectorSlopeSector));
  u.Add("function SkyPicture: string;", Bind(&SkyPicture));
  u.Add("function IsValidSector(const sec: Integer): boolean;", Bind(&IsValidSector));
  u.Add("function GetSectorCount: Integer;", Bind(&GetSectorCount));
  u.Add("function FindSectorsFromTag(const tag: integer): TIntegerArray;",
        Raw(&ArrayOf<int32_t, &FindSectorsFromTag>));
  u.Add("procedure SectorPlaySound(const secid: integer; const snd: string);", Bind(&SectorPlaySound));
  u.Add("procedure SectorMoveZ(const secid: integer; const dz: fixed_t);", Bind(&SectorMoveZ));
}

}  // namespace quarn::psgame
