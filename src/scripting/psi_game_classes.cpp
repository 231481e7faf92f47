// The script classes of the game interface: the item classes TActor,
// TVertex, TSide, TLine, TSector and TMobjInfoItem, whose references are
// plain numbers (an actor's key, a table index plus 1), and their six
// collections, reached through placeholder objects. Every property and
// method is carried out by the flat routines of the unit.
#include <functional>
#include <memory>

#include "base/d_morvel.h"
#include "definitions/info.h"
#include "play/r_defs.h"
#include "scripting/ps_events.h"
#include "scripting/psi_game_local.h"
#include "scriptlang/ps_compiler.h"

namespace quarn {

namespace psgame {

namespace {

using stackfn_t = std::function<void(uint32_t ref, TPSStack* st)>;

// The heap half of a property helper or method: what to do with the
// reference and the stack. Methods know where the object is.
struct TGameBinding : psadapt::TBinding {
  // Gets the reference as a plain number taken from the object cell, plus the whole stack, so each
  // routine finds its own arguments and result cell by position from the top.
  stackfn_t fn;
  // The helpers compare this with the stack depth before they touch any cell, so a stack that is
  // too short makes the call fail instead of being read past its bottom.
  int32_t cells = 0;  // cells the call needs at least
  // Used by MethodHelper alone, because a result cell on top pushes the object down: -1 without a
  // result, -2 with one. The property helpers have the position fixed in their code.
  int32_t object = -1;  // the object cell, from the top
};

// Carries out a property read. From the top, the stack holds the result cell (-1), the object (-2)
// and, for an indexed property, the index (-3). The binding comes from Ext1; when it is missing or
// the stack has too few cells, the helper returns false before anything is stored.
bool ReadHelper(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  auto* b = static_cast<TGameBinding*>(proc->Ext1);
  if (b == nullptr || st->Count() < b->cells) return false;
  b->fn(RawValue(At(st, -2)), st);
  return true;
}

// Carries out a property write. There is no result cell, so the object is on top (-1). A plain
// property has its value at -2; with one index, the index takes -2 and the value moves down to -3.
// The binding comes from Ext2, so one property can hold a read and a write routine side by side.
bool WriteHelper(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  auto* b = static_cast<TGameBinding*>(proc->Ext2);
  if (b == nullptr || st->Count() < b->cells) return false;
  b->fn(RawValue(At(st, -1)), st);
  return true;
}

// Carries out a method call. The object's cell comes from the binding, since it depends on whether
// the method has a result. Once fn has run the answer is true: stackfn_t returns nothing, so a
// routine cannot report a failure this way.
bool MethodHelper(TPSExec*, TPSExternalProcRec* proc, TPSStack*, TPSStack* st) {
  auto* b = static_cast<TGameBinding*>(proc->Ext1);
  if (b == nullptr || st->Count() < b->cells) return false;
  b->fn(RawValue(At(st, b->object)), st);
  return true;
}

// Free on an item or a collection: neither is the script's to free.
bool KeepObject(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

// Reads an argument cell as the type the setter takes. Numbers go through the raw bits and a cast,
// so a cell holding 0xFFFFFFFF arrives as -1 when T is int32_t.
template <typename T>
T Arg(TPSTypedCell* c) {
  if constexpr (std::is_same_v<T, bool>) return BoolValue(c);
  else if constexpr (std::is_same_v<T, std::string>) return TextValue(c);
  else return static_cast<T>(RawValue(c));
}

// The parameter type of the getter or setter decides how a reference is read. With reference 5, a
// routine taking uint32_t gets the key 5, while one taking int32_t gets the table index 4. A
// routine that takes a table index must therefore not declare it as uint32_t.
template <typename K>
K Decode(uint32_t ref) {
  if constexpr (std::is_same_v<K, uint32_t>) return ref;  // an actor's key
  else return RefIndex(ref);                               // a table index
}

// Plain values.
template <typename T, typename K>
stackfn_t Get(T (*get)(K)) {
  // T and K are deduced from the getter's signature, so the conversion in both directions follows
  // the function that is passed in. The result goes to the top cell, as ReadHelper expects.
  return [get](uint32_t r, TPSStack* st) { StoreValue<T>(At(st, -1), get(Decode<K>(r))); };
}
template <typename T, typename K>
stackfn_t Put(void (*set)(K, T)) {
  // Takes the value from -2, which fits only a property without an index. Indexed properties need
  // a routine of their own, as CustomParams and Flag have.
  return [set](uint32_t r, TPSStack* st) { set(Decode<K>(r), Arg<T>(At(st, -2))); };
}
// A reference made of what the getter gives.
template <typename T, typename K>
stackfn_t GetRef(T (*get)(K), uint32_t (*make)(T)) {
  // Three steps: decode the object's reference, ask the getter for a key or index, and let make
  // turn that into a new reference. Storing the getter's bare index instead would name the wrong
  // item, because references to table items are one higher.
  return [get, make](uint32_t r, TPSStack* st) { StoreRaw(At(st, -1), make(get(Decode<K>(r)))); };
}
// The elements are stored just as the getter returns them; unlike GetRef, no step here turns an
// index into a reference.
template <typename T, typename K>
stackfn_t GetArray(std::vector<T> (*get)(K)) {
  return [get](uint32_t r, TPSStack* st) { StoreArray(At(st, -1), get(Decode<K>(r))); };
}

// These three have the shape GetRef wants for make. The table size is a global read at each call,
// so the check follows the map that is loaded at that moment and not the one present at
// registration.
uint32_t SectorRef(int32_t i) { return IndexRef(i, numsectors); }
uint32_t SideRef(int32_t i) { return IndexRef(i, numsides); }
uint32_t VertexRef(int32_t i) { return IndexRef(i, numvertexes); }
// Key 0 is replaced by PS_INVALID before ActorRef sees it, so an actor without a target does not
// pass on 0 as if it were an ordinary key.
uint32_t KeyRef(uint32_t k) { return ActorRef(k == 0 ? static_cast<uint32_t>(PS_INVALID) : k); }

// The ID of a map item: its index when that is valid.
template <int32_t* Count>
stackfn_t Id() {
  // The template argument is the address of the count, so its value is read when the script asks.
  // With 3 items in the table, reference 3 gives ID 2, while reference 5 decodes to 4, lies
  // outside the table and gives PS_INVALID.
  return [](uint32_t r, TPSStack* st) {
    const int32_t i = RefIndex(r);
    StoreValue<int32_t>(At(st, -1), InTable(i, *Count) ? i : PS_INVALID);
  };
}

// ---- The run-time classes ----

struct classdef_t {
  // The leading ! cannot occur in a Pascal identifier, so script source cannot spell these names.
  // Property declarations use them as type names, as in the !TActor type of Target.
  const char* name;  // as the compiler knows it
  // The importer and the collection objects are given the address of this member, so an entry must
  // stay where it is for as long as they are in use.
  TPSNativeClass native;
};

// Each item class is followed by its collection: even positions are items, odd positions
// collections. Registration code and kObjectClasses address the entries by number, so a change of
// order has to be made in all of these places.
classdef_t classdefs[12] = {
    {"!TActor", {"TActor", nullptr}},       {"!TActors", {"TActors", nullptr}},
    {"!TVertex", {"TVertex", nullptr}},     {"!TVertexes", {"TVertexes", nullptr}},
    {"!TSide", {"TSide", nullptr}},         {"!TSides", {"TSides", nullptr}},
    {"!TLine", {"TLine", nullptr}},         {"!TLines", {"TLines", nullptr}},
    {"!TSector", {"TSector", nullptr}},     {"!TSectors", {"TSectors", nullptr}},
    {"!TMobjInfoItem", {"TMobjInfoItem", nullptr}}, {"!TMobjInfo", {"TMobjInfo", nullptr}},
};

// The six collections, in the order of their variables.
const char* const kObjectVariables[6] = {"Actors", "Vertexes", "Sides", "Lines", "Sectors", "MobjInfo"};
// Position i here belongs to position i of kObjectVariables. Entry 3, for example, pairs the
// variable Lines with class 7, which is !TLines.
const int32_t kObjectClasses[6] = {1, 3, 5, 7, 9, 11};

// A placeholder with no data of its own. It exists so that a script variable has an object with a
// class behind it; the routines of the collections ignore the reference and work on the global
// tables.
class TGameCollection : public TPSObject {
 public:
  explicit TGameCollection(const TPSNativeClass* c) : class_(c) {}
  const TPSNativeClass* NativeClass() const override { return class_; }

 private:
  // Points into classdefs and is not owned.
  const TPSNativeClass* class_;
};

// One object per collection, shared by every executor that is bound. PS_InitGameObjects fills the
// slots and PS_FreeGameObjects empties them; null means not created.
TGameCollection* gameobjects[6] = {};

// Fills one run-time class through chained calls, each appending one item to the class. What is
// added here must agree in name, parameters and result with what PS_RegisterGameClasses declares
// to the compiler, since the routines pick their cells by fixed positions.
class TClassBuilder {
 public:
  explicit TClassBuilder(TPSRuntimeClass* c) : c_(c) {}
  // A property with index arguments: its read and write routines.
  TClassBuilder& Prop(const char* name, stackfn_t read, stackfn_t write = nullptr, int32_t indexes = 0) {
    auto item = NewItem(name, ciPropertyHelper);
    if (read) {
      auto b = std::make_shared<TGameBinding>();
      b->fn = std::move(read);
      // Reading needs result, object and indexes; writing needs object, value and indexes. Both
      // come to 2 plus the indexes, so CustomParams with its one index needs 3 cells either way.
      b->cells = 2 + indexes;
      item->Handler = &ReadHelper;
      item->Read = b;
    }
    // Without a write routine both WriteHandler and Write are left unset, which is how the
    // read-only properties are registered.
    if (write) {
      auto b = std::make_shared<TGameBinding>();
      b->fn = std::move(write);
      b->cells = 2 + indexes;
      item->WriteHandler = &WriteHelper;
      item->Write = b;
    }
    item->Signature = std::string(4, '\0');
    // The signature is the count of the value and its indexes, kept as four raw bytes in the
    // machine's own byte order: 1 for a plain property such as X, 2 for an indexed one such as
    // Flag.
    const uint32_t count = static_cast<uint32_t>(indexes) + 1;
    std::memcpy(item->Signature.data(), &count, 4);
    c_->Items.push_back(std::move(item));
    return *this;
  }
  // A method of params value parameters: params below the object, the
  // result (when it has one) above it.
  TClassBuilder& Method(const char* name, int32_t params, bool result, stackfn_t fn) {
    auto item = NewItem(name, ciMethod);
    auto b = std::make_shared<TGameBinding>();
    b->fn = std::move(fn);
    // AllAtSector has one parameter and a result: the object is at -2, its parameter at -3, and 3
    // cells are needed. PlaySound has one parameter and no result: the object is at -1, the
    // parameter at -2, and 2 cells are enough.
    b->object = result ? -2 : -1;
    b->cells = params + 1 + (result ? 1 : 0);
    item->Handler = &MethodHelper;
    item->Read = b;
    item->Signature = PSModeString(result, std::vector<bool>(static_cast<size_t>(params), false));
    c_->Items.push_back(std::move(item));
    return *this;
  }
  // Needs no binding, because KeepObject looks at neither the record nor the stack. It gives every
  // class here a Free that succeeds and leaves the item or collection in place.
  TClassBuilder& Free() {
    auto item = NewItem("Free", ciMethod);
    item->Handler = &KeepObject;
    item->Signature = PSModeString(false, {});
    c_->Items.push_back(std::move(item));
    return *this;
  }

 private:
  static std::unique_ptr<TClassItem> NewItem(const char* name, uint8_t kind) {
    auto item = std::make_unique<TClassItem>();
    item->Name = UpperCaseAscii(name);
    // The name is folded to upper case before it is hashed, so the hash belongs to the folded
    // spelling. Hashing the name as written would give a value that does not match Name.
    item->NameHash = NameHash(item->Name);
    item->Kind = kind;
    return item;
  }
  // Belongs to whoever made it; the builder only adds items and does not delete it.
  TPSRuntimeClass* c_;
};

// The parameter cell i of a method whose object is at object.
TPSTypedCell* Param(TPSStack* st, int32_t object, int32_t i) { return At(st, object - 1 - i); }

template <typename K>
stackfn_t Count(K (*count)()) {
  // The reference is ignored, since a collection object holds no list of its own. The function is
  // called anew at each read.
  return [count](uint32_t, TPSStack* st) { StoreValue<int32_t>(At(st, -1), count()); };
}
// Count takes a function, while the map sizes are plain variables; these four wrap them.
// GetMobjInfoCount is a function already and is passed directly.
int32_t VertexCount() { return numvertexes; }
int32_t SideCount() { return numsides; }
int32_t LineCount() { return numlines; }
int32_t SectorCount() { return numsectors; }

// The default property of a map collection: the item of an index.
template <int32_t* N>
stackfn_t ItemOf() {
  // The script's index is the cell below the object, at -3. It goes to IndexRef together with the
  // current table size, so index 0 of a table that has items becomes reference 1.
  return [](uint32_t, TPSStack* st) { StoreRaw(At(st, -1), IndexRef(IntValue(At(st, -3)), *N)); };
}

// An actor's reference is its key, so the routines written out here hand r on unchanged. The map
// classes have to pass it through RefIndex first.
void AddActorClasses(TPSRuntimeClassImporter& importer) {
  TClassBuilder a(importer.AddClass(&classdefs[0].native, "!TACTOR"));
  a.Prop("key", [](uint32_t r, TPSStack* st) { StoreValue<uint32_t>(At(st, -1), r); })
      .Prop("Target", GetRef<uint32_t, uint32_t>(&GetActorTarget, &KeyRef), Put<uint32_t, uint32_t>(&SetActorTarget))
      .Prop("X", Get(&GetActorX), Put(&SetActorX))
      .Prop("Y", Get(&GetActorY), Put(&SetActorY))
      .Prop("Z", Get(&GetActorZ), Put(&SetActorZ))
      .Prop("MOMX", Get(&GetActorMOMX), Put(&SetActorMOMX))
      .Prop("MOMY", Get(&GetActorMOMY), Put(&SetActorMOMY))
      .Prop("MOMZ", Get(&GetActorMOMZ), Put(&SetActorMOMZ))
      .Prop("FloorZ", Get(&GetActorFloorZ), Put(&SetActorFloorZ))
      .Prop("CeilingZ", Get(&GetActorCeilingZ), Put(&SetActorCeilingZ))
      .Prop("Speed", Get(&GetActorSpeed), Put(&SetActorSpeed))
      .Prop("Angle", Get(&GetActorAngle), Put(&SetActorAngle))
      .Prop("Sector", GetRef<int32_t, uint32_t>(&GetActorSector, &SectorRef))
      .Prop("Health", Get(&GetActorHealth), Put(&SetActorHealth))
      .Prop("SpawnHealth", Get(&GetActorSpawnHealth))
      .Prop("Mass", Get(&GetActorMass))
      .Prop("Height", Get(&GetActorHeight), Put(&SetActorHeight))
      .Prop("CustomDropItem", Get(&GetActorCustomDropItem), Put(&SetActorCustomDropItem))
      .Prop(
          "CustomParams",
          [](uint32_t r, TPSStack* st) {
            // On a read the parameter's name is the index cell at -3, below the result and the
            // object. The write routine that follows finds the name at -2 and the new value at -3,
            // because no result cell is there.
            StoreValue<int32_t>(At(st, -1), GetActorCustomParam(r, TextValue(At(st, -3))));
          },
          [](uint32_t r, TPSStack* st) { SetActorCustomParam(r, TextValue(At(st, -2)), IntValue(At(st, -3))); }, 1)
      .Prop(
          "Flag", [](uint32_t r, TPSStack* st) { StoreValue<bool>(At(st, -1), CheckActorFlag(r, RawValue(At(st, -3)))); },
          [](uint32_t r, TPSStack* st) {
            // The new value at -3 chooses the routine and the index at -2 names the flag.
            // Assigning False therefore clears that flag instead of storing a number.
            if (BoolValue(At(st, -3))) SetActorFlag(r, RawValue(At(st, -2)));
            else UnSetActorFlag(r, RawValue(At(st, -2)));
          },
          1)
      .Prop("Name", Get(&GetActorName))
      .Prop("Player", Get(&GetActorPlayer))
      .Prop("MobjType", Get(&GetActorMobjType))
      .Prop("EditorNumber", Get(&GetActorEditorNumber))
      .Prop("SeeSound", Get(&GetActorSeeSound))
      .Prop("AttackSound", Get(&GetActorAttackSound))
      .Prop("PainSound", Get(&GetActorPainSound))
      .Prop("DeathSound", Get(&GetActorDeathSound))
      .Prop("ActiveSound", Get(&GetActorActiveSound))
      .Prop("CustomSound1", Get(&GetActorCustomSound1))
      .Prop("CustomSound2", Get(&GetActorCustomSound2))
      .Prop("CustomSound3", Get(&GetActorCustomSound3))
      .Prop("MeleeSound", Get(&GetActorMeleeSound))
      .Prop("State", Get(&GetActorState), Put(&SetActorState))
      .Method("PlaySound", 1, false,
              [](uint32_t r, TPSStack* st) { ActorPlaySound(r, TextValue(Param(st, -1, 0))); })
      .Method("Remove", 0, false, [](uint32_t r, TPSStack*) { RemoveActor(r); })
      .Method("SetPosition", 3, false,
              [](uint32_t r, TPSStack* st) {
                // The first parameter lies nearest to the object: x at -2, y at -3 and z at -4,
                // which together with the object makes the 4 cells Method asks for.
                SetActorPosition(r, IntValue(Param(st, -1, 0)), IntValue(Param(st, -1, 1)),
                                 IntValue(Param(st, -1, 2)));
              })
      .Free();

  TClassBuilder all(importer.AddClass(&classdefs[1].native, "!TACTORS"));
  using fill0_t = std::vector<uint32_t> (*)();
  using fill1_t = std::vector<uint32_t> (*)(int32_t);
  // Wraps a list function without arguments. Only the function pointer is captured, and the list
  // is built afresh at each call and stored in the result cell.
  auto fill0 = [](fill0_t f) { return [f](uint32_t, TPSStack* st) { StoreArray(At(st, -1), f()); }; };
  // The same for a list function with one integer. The method has a result, so the object is at -2
  // and Param finds the argument at -3.
  auto fill1 = [](fill1_t f) {
    return [f](uint32_t, TPSStack* st) { StoreArray(At(st, -1), f(IntValue(Param(st, -2, 0)))); };
  };
  // Each result flag must stay true: it reserves the top cell that the fill routines write to.
  // With false, the object would be expected on top and the list would be stored over its cell.
  all.Method("AllActors", 0, true, fill0(&AllActors))
      .Method("AllMonstersAlive", 0, true, fill0(&AllMonstersAlive))
      .Method("AllMonstersDead", 0, true, fill0(&AllMonstersDead))
      .Method("AllMonsters", 0, true, fill0(&AllMonsters))
      .Method("AllMissiles", 0, true, fill0(&AllMissiles))
      .Method("AllAtSector", 1, true, fill1(&AllAtSector))
      .Method("AllAtSectorTag", 1, true, fill1(&AllAtSectorTag))
      .Method("AllEditorNumber", 1, true, fill1(&AllEditorNumber))
      .Method("AllType", 1, true, fill1(&AllType))
      .Prop("Actor", [](uint32_t, TPSStack* st) { StoreRaw(At(st, -1), ActorRef(RawValue(At(st, -3)))); }, nullptr, 1)
      .Free();
}

// The accessors of these classes take table indexes, so references are decoded on the way in and
// made again by SectorRef, SideRef and VertexRef on the way out.
void AddMapClasses(TPSRuntimeClassImporter& importer) {
  TClassBuilder v(importer.AddClass(&classdefs[2].native, "!TVERTEX"));
  v.Prop("X", Get(&GetVertexX)).Prop("Y", Get(&GetVertexY)).Prop("ID", Id<&numvertexes>()).Free();
  TClassBuilder vs(importer.AddClass(&classdefs[3].native, "!TVERTEXES"));
  vs.Prop("Vertex", ItemOf<&numvertexes>(), nullptr, 1).Prop("Count", Count(&VertexCount)).Free();

  // Sector is read through GetRef and yields a !TSector that a script can go on from, as in a
  // side's Sector.Tag. It has no write routine, so a side cannot be moved to another sector this
  // way.
  TClassBuilder s(importer.AddClass(&classdefs[4].native, "!TSIDE"));
  s.Prop("TextureOffset", Get(&GetSideTextureOffset), Put(&SetSideTextureOffset))
      .Prop("RowOffset", Get(&GetSideRowOffset), Put(&SetSideRowOffset))
      .Prop("TopTexture", Get(&GetSideTopTexture), Put(&SetSideTopTexture))
      .Prop("BottomTexture", Get(&GetSideBottomTexture), Put(&SetSideBottomTexture))
      .Prop("MiddleTexture", Get(&GetSideMiddleTexture), Put(&SetSideMiddleTexture))
      .Prop("Sector", GetRef<int32_t, int32_t>(&GetSideSector, &SectorRef))
      .Prop("ID", Id<&numsides>())
      .Free();
  TClassBuilder ss(importer.AddClass(&classdefs[5].native, "!TSIDES"));
  ss.Prop("Side", ItemOf<&numsides>(), nullptr, 1).Prop("Count", Count(&SideCount)).Free();

  TClassBuilder l(importer.AddClass(&classdefs[6].native, "!TLINE"));
  l.Prop("Vertex1", GetRef<int32_t, int32_t>(&GetLineVertex1, &VertexRef))
      .Prop("Vertex2", GetRef<int32_t, int32_t>(&GetLineVertex2, &VertexRef))
      .Prop("DX", Get(&GetLineDX))
      .Prop("DY", Get(&GetLineDY))
      .Prop("Special", Get(&GetLineSpecial), Put(&SetLineSpecial))
      .Prop("Tag", Get(&GetLineTag), Put(&SetLineTag))
      .Prop("Transparent", Get(&GetLineTransparent), Put(&SetLineTransparent))
      .Prop("IsBlocking", Get(&GetLineIsBlocking), Put(&SetLineIsBlocking))
      .Prop("IsBlockingMonsters", Get(&GetLineIsBlockingMonsters), Put(&SetLineIsBlockingMonsters))
      .Prop("TriggerScripts", Get(&GetLineTriggerScripts), Put(&SetLineTriggerScripts))
      .Prop("FrontSide", GetRef<int32_t, int32_t>(&GetLineFrontSide, &SideRef))
      .Prop("BackSide", GetRef<int32_t, int32_t>(&GetLineBackSide, &SideRef))
      .Prop("FrontSector", GetRef<int32_t, int32_t>(&GetLineFrontSector, &SectorRef))
      .Prop("BackSector", GetRef<int32_t, int32_t>(&GetLineBackSector, &SectorRef))
      .Prop("ID", Id<&numlines>())
      .Free();
  TClassBuilder ls(importer.AddClass(&classdefs[7].native, "!TLINES"));
  ls.Prop("Line", ItemOf<&numlines>(), nullptr, 1).Prop("Count", Count(&LineCount)).Free();

  // Actors and Lines are stored as arrays of plain numbers, while MidSector and SlopeSector become
  // references. The two methods are written out by hand and so must call RefIndex themselves,
  // which the getters and setters get from Decode.
  TClassBuilder c(importer.AddClass(&classdefs[8].native, "!TSECTOR"));
  c.Prop("FloorHeight", Get(&GetSectorFloorHeight), Put(&SetSectorFloorHeight))
      .Prop("CeilingHeight", Get(&GetSectorCeilingHeight), Put(&SetSectorCeilingHeight))
      .Prop("FloorPicture", Get(&GetSectorFloorPicture), Put(&SetSectorFloorPicture))
      .Prop("CeilingPicture", Get(&GetSectorCeilingPicture), Put(&SetSectorCeilingPicture))
      .Prop("LightLevel", Get(&GetSectorLightLevel), Put(&SetSectorLightLevel))
      .Prop("Special", Get(&GetSectorSpecial))
      .Prop("Tag", Get(&GetSectorTag), Put(&SetSectorTag))
      .Prop("Actors", GetArray(&GetSectorActors))
      .Prop("NumActors", Get(&GetSectorNumActors))
      .Prop("Lines", GetArray(&GetSectorLines))
      .Prop("NumLines", Get(&GetSectorNumLines))
      .Prop("FloorXOffset", Get(&GetSectorFloorXOffset), Put(&SetSectorFloorXOffset))
      .Prop("FloorYOffset", Get(&GetSectorFloorYOffset), Put(&SetSectorFloorYOffset))
      .Prop("CeilingXOffset", Get(&GetSectorCeilingXOffset), Put(&SetSectorCeilingXOffset))
      .Prop("CeilingYOffset", Get(&GetSectorCeilingYOffset), Put(&SetSectorCeilingYOffset))
      .Prop("MidSector", GetRef<int32_t, int32_t>(&GetSectorMidSector, &SectorRef))
      .Prop("SlopeSector", GetRef<int32_t, int32_t>(&GetSectorSlopeSector, &SectorRef))
      .Prop("ID", Id<&numsectors>())
      .Prop("RippleFloor", Get(&GetSectorRippleFloor), Put(&SetSectorRippleFloor))
      .Prop("RippleCeiling", Get(&GetSectorRippleCeiling), Put(&SetSectorRippleCeiling))
      .Prop("Interpolate", Get(&GetSectorInterpolate), Put(&SetSectorInterpolate))
      .Prop("Gravity", Get(&GetSectorGravity), Put(&SetSectorGravity))
      .Method("PlaySound", 1, false,
              [](uint32_t r, TPSStack* st) { SectorPlaySound(RefIndex(r), TextValue(Param(st, -1, 0))); })
      .Method("MoveZ", 1, false, [](uint32_t r, TPSStack* st) { SectorMoveZ(RefIndex(r), IntValue(Param(st, -1, 0))); })
      .Free();
  TClassBuilder cs(importer.AddClass(&classdefs[9].native, "!TSECTORS"));
  cs.Prop("Sector", ItemOf<&numsectors>(), nullptr, 1).Prop("Count", Count(&SectorCount)).Free();
}

// A field of the type the reference names, or the neutral value.
template <typename T>
stackfn_t Info(T (*read)(const mobjinfo_t&), T neutral) {
  return [read, neutral](uint32_t r, TPSStack* st) {
    // The row is looked up at each read. When the reference names no type the pointer is null, and
    // the neutral value is stored, so the result cell is filled in either case.
    const mobjinfo_t* m = MobjInfoRow(RefIndex(r));
    StoreValue<T>(At(st, -1), m ? read(*m) : neutral);
  };
}
// Expands to two arguments for Info: the reader and its neutral value. The unary plus turns the
// lambda into a plain function pointer, without which the template could not deduce T. An unknown
// type reads as 0.
#define PSI_FIELD(F) +[](const mobjinfo_t& m) -> int32_t { return m.F; }, 0
// Differs from PSI_FIELD only for an unknown type, which gives PS_INVALID. A script can so tell a
// missing type from a real type whose field holds 0.
#define PSI_NAMED(F) +[](const mobjinfo_t& m) -> int32_t { return m.F; }, PS_INVALID
// Gives the name of the sound that the field's number stands for. The neutral value is spelled as
// std::string because T is deduced from both arguments and they have to agree.
#define PSI_SOUND(F) +[](const mobjinfo_t& m) -> std::string { return SoundName(m.F); }, std::string()

// No property here gets a write routine, so the type table is read-only for scripts. InheritsFrom
// also turns any negative parent number into PS_INVALID, while parent 0 stays 0.
void AddMobjInfoClasses(TPSRuntimeClassImporter& importer) {
  TClassBuilder m(importer.AddClass(&classdefs[10].native, "!TMOBJINFOITEM"));
  // Name2 has no helper: a script that reads it does not load.
  m.Prop("Name", Info(+[](const mobjinfo_t& i) { return MobjName(i); }, std::string()))
      .Prop("InheritsFrom", Info(+[](const mobjinfo_t& i) { return i.inheritsfrom >= 0 ? i.inheritsfrom : PS_INVALID; },
                                 PS_INVALID))
      .Prop("ZethEdNum", Info(PSI_NAMED(zethednum)))
      .Prop("SpawnState", Info(PSI_NAMED(spawnstate)))
      .Prop("SpawnHealth", Info(PSI_FIELD(spawnhealth)))
      .Prop("SeeState", Info(PSI_NAMED(seestate)))
      .Prop("SeeSound", Info(PSI_SOUND(seesound)))
      .Prop("ReactionTime", Info(PSI_FIELD(reactiontime)))
      .Prop("AttackSound", Info(PSI_SOUND(attacksound)))
      .Prop("PainState", Info(PSI_NAMED(painstate)))
      .Prop("PainChance", Info(PSI_FIELD(painchance)))
      .Prop("PainSound", Info(PSI_SOUND(painsound)))
      .Prop("MeleeState", Info(PSI_NAMED(meleestate)))
      .Prop("MissileState", Info(PSI_NAMED(missilestate)))
      .Prop("DeathState", Info(PSI_NAMED(deathstate)))
      .Prop("XdeathState", Info(PSI_NAMED(xdeathstate)))
      .Prop("DeathSound", Info(PSI_SOUND(deathsound)))
      .Prop("Speed", Info(PSI_FIELD(speed)))
      .Prop("Radius", Info(PSI_FIELD(radius)))
      .Prop("Height", Info(PSI_FIELD(height)))
      .Prop("Mass", Info(PSI_FIELD(mass)))
      .Prop("Damage", Info(PSI_FIELD(damage)))
      .Prop("ActiveSound", Info(PSI_SOUND(activesound)))
      .Prop(
          "Flag",
          [](uint32_t r, TPSStack* st) {
            const mobjinfo_t* i = MobjInfoRow(RefIndex(r));
            uint32_t mask = 0;
            // PS_MobjInfoFlagWord gives the word that holds the flag and sets mask to its bit. An
            // unknown type skips the call, and a null word reads as False. The word is cast to
            // unsigned so that the top bit is tested like the others.
            const int32_t* w = i ? PS_MobjInfoFlagWord(*i, RawValue(At(st, -3)), mask) : nullptr;
            StoreValue<bool>(At(st, -1), w != nullptr && (static_cast<uint32_t>(*w) & mask) != 0);
          },
          nullptr, 1)
      .Prop("RaiseState", Info(PSI_NAMED(raisestate)))
      .Prop("CustomSound1", Info(PSI_SOUND(customsound1)))
      .Prop("CustomSound2", Info(PSI_SOUND(customsound2)))
      .Prop("CustomSound3", Info(PSI_SOUND(customsound3)))
      .Prop("MeleeSound", Info(PSI_SOUND(meleesound)))
      .Prop("DropItem", Info(PSI_NAMED(dropitem)))
      .Prop("MissileType", Info(PSI_NAMED(missiletype)))
      .Prop("ExplosionDamage", Info(PSI_FIELD(explosiondamage)))
      .Prop("ExplosionRadius", Info(PSI_FIELD(explosionradius)))
      .Prop("MeleeDamage", Info(PSI_FIELD(meleedamage)))
      .Prop("RenderStyle", Info(PSI_FIELD(renderstyle)))
      .Prop("Alpha", Info(PSI_FIELD(alpha)))
      .Prop("HealState", Info(PSI_NAMED(healstate)))
      .Prop("CrashState", Info(PSI_NAMED(crashstate)))
      .Prop("InteractState", Info(PSI_NAMED(interactstate)))
      .Prop("MissileHeight", Info(PSI_FIELD(missileheight)))
      .Prop("VSpeed", Info(PSI_FIELD(vspeed)))
      .Prop("PushFactor", Info(PSI_FIELD(pushfactor)))
      .Prop("Scale", Info(PSI_FIELD(scale)))
      .Prop("Gravity", Info(PSI_FIELD(gravity)))
      .Free();
  TClassBuilder ms(importer.AddClass(&classdefs[11].native, "!TMOBJINFO"));
  ms.Prop(
        "Item",
        [](uint32_t, TPSStack* st) { StoreRaw(At(st, -1), IndexRef(IntValue(At(st, -3)), GetMobjInfoCount())); },
        nullptr, 1)
      .Prop("Count", Count(&GetMobjInfoCount))
      .Free();
}
#undef PSI_FIELD
#undef PSI_NAMED
#undef PSI_SOUND

// ---- The compiler's classes ----

struct propdef_t {
  const char* name;
  // The value's type first, then the type of the index if there is one: "Integer String" is an
  // Integer reached through a String.
  const char* types;
  // Must match the run-time side: true where the builder was given no write routine, false where
  // it has one.
  bool readonly;
};

void DeclareProps(TPSCompileTimeClass* c, std::initializer_list<propdef_t> props) {
  for (const propdef_t& p : props) c->AddProperty(p.name, p.types, p.readonly ? paReadOnly : paReadWrite);
}

}  // namespace

}  // namespace psgame

// Declares to the compiler what the run-time classes carry out. The two sides are separate lists
// joined only by names and types, so a property or method added to one has to be added to the
// other.
void PS_RegisterGameClasses(TPSPascalCompiler& compiler) {
  using psgame::classdefs;
  // The first class serves as the mark that all of them are declared, so a second call on the same
  // compiler adds nothing.
  if (compiler.FindClass(classdefs[0].name) != nullptr) return;
  TPSCompileTimeClass* root = compiler.FindClass("TObject");
  TPSCompileTimeClass* c[12];
  // All twelve classes are made before any property, because the declarations refer to each other
  // in both directions: Sector of !TActor already needs !TSector, which is number 8.
  for (int32_t i = 0; i < 12; ++i) c[i] = compiler.AddClass(root, classdefs[i].name);
  psgame::DeclareProps(c[0], {{"key", "LongWord", true},
                              {"Target", "!TActor", false},
                              {"X", "fixed_t", false},
                              {"Y", "fixed_t", false},
                              {"Z", "fixed_t", false},
                              {"MOMX", "fixed_t", false},
                              {"MOMY", "fixed_t", false},
                              {"MOMZ", "fixed_t", false},
                              {"FloorZ", "fixed_t", false},
                              {"CeilingZ", "fixed_t", false},
                              {"Speed", "fixed_t", false},
                              {"Angle", "angle_t", false},
                              {"Sector", "!TSector", true},
                              {"Health", "Integer", false},
                              {"SpawnHealth", "Integer", true},
                              {"Mass", "Integer", true},
                              {"Height", "fixed_t", false},
                              {"CustomDropItem", "Integer", false},
                              {"CustomParams", "Integer String", false},
                              {"Flag", "Boolean LongWord", false},
                              {"Name", "String", true},
                              {"Player", "Integer", true},
                              {"MobjType", "Integer", true},
                              {"EditorNumber", "Integer", true},
                              {"SeeSound", "string", true},
                              {"AttackSound", "string", true},
                              {"PainSound", "string", true},
                              {"DeathSound", "string", true},
                              {"ActiveSound", "string", true},
                              {"CustomSound1", "string", true},
                              {"CustomSound2", "string", true},
                              {"CustomSound3", "string", true},
                              {"MeleeSound", "string", true},
                              {"State", "Integer", false}});
  c[0]->AddMethodFromHeader("procedure PlaySound(const snd: string);");
  c[0]->AddMethodFromHeader("procedure Remove;");
  c[0]->AddMethodFromHeader("procedure SetPosition(const x, y, z: fixed_t)");

  // Every function here is registered at run time with a result, and the order of the parameters
  // must stay the same on both sides.
  for (const char* m : {"function AllActors: TActorArray;", "function AllMonstersAlive: TActorArray;",
                        "function AllMonstersDead: TActorArray;", "function AllMonsters: TActorArray;",
                        "function AllMissiles: TActorArray;", "function AllAtSector(const sec: Integer): TActorArray;",
                        "function AllAtSectorTag(const tag: Integer): TActorArray;",
                        "function AllEditorNumber(const dn: Integer): TActorArray;",
                        "function AllType(const typ: Integer): TActorArray;"})
    c[1]->AddMethodFromHeader(m);
  psgame::DeclareProps(c[1], {{"Actor", "!TActor LongWord", true}});
  // Lets a script write Actors[k] for Actors.Actor[k]. The index is an actor's key and not a
  // running number, and unlike the other five collections this one has no Count.
  c[1]->SetDefaultProperty("Actor");

  psgame::DeclareProps(c[2], {{"X", "Integer", true}, {"Y", "Integer", true}, {"ID", "Integer", true}});
  psgame::DeclareProps(c[3], {{"Vertex", "!TVertex Integer", true}, {"Count", "Integer", true}});
  c[3]->SetDefaultProperty("Vertex");

  psgame::DeclareProps(c[4], {{"TextureOffset", "fixed_t", false},
                              {"RowOffset", "fixed_t", false},
                              {"TopTexture", "string", false},
                              {"BottomTexture", "string", false},
                              {"MiddleTexture", "string", false},
                              {"Sector", "!TSector", true},
                              {"ID", "Integer", true}});
  psgame::DeclareProps(c[5], {{"Side", "!TSide Integer", true}, {"Count", "Integer", true}});
  c[5]->SetDefaultProperty("Side");

  psgame::DeclareProps(c[6], {{"Vertex1", "!TVertex", true},
                              {"Vertex2", "!TVertex", true},
                              {"DX", "fixed_t", true},
                              {"DY", "fixed_t", true},
                              {"Special", "Integer", false},
                              {"Tag", "Integer", false},
                              {"Transparent", "Boolean", false},
                              {"IsBlocking", "Boolean", false},
                              {"IsBlockingMonsters", "Boolean", false},
                              {"TriggerScripts", "Boolean", false},
                              {"FrontSide", "!TSide", true},
                              {"BackSide", "!TSide", true},
                              {"FrontSector", "!TSector", true},
                              {"BackSector", "!TSector", true},
                              {"ID", "Integer", true}});
  psgame::DeclareProps(c[7], {{"Line", "!TLine Integer", true}, {"Count", "Integer", true}});
  c[7]->SetDefaultProperty("Line");

  // Lines is a TIntegerArray, so its elements are integers and not !TLine references; a script
  // reaches the line itself through the Lines collection.
  psgame::DeclareProps(c[8], {{"FloorHeight", "fixed_t", false},
                              {"CeilingHeight", "fixed_t", false},
                              {"FloorPicture", "string", false},
                              {"CeilingPicture", "string", false},
                              {"LightLevel", "Integer", false},
                              {"Special", "Integer", true},
                              {"Tag", "Integer", false},
                              {"Actors", "TActorArray", true},
                              {"NumActors", "Integer", true},
                              {"Lines", "TIntegerArray", true},
                              {"NumLines", "Integer", true},
                              {"FloorXOffset", "fixed_t", false},
                              {"FloorYOffset", "fixed_t", false},
                              {"CeilingXOffset", "fixed_t", false},
                              {"CeilingYOffset", "fixed_t", false},
                              {"MidSector", "!TSector", true},
                              {"SlopeSector", "!TSector", true},
                              {"ID", "Integer", true},
                              {"RippleFloor", "boolean", false},
                              {"RippleCeiling", "boolean", false},
                              {"Interpolate", "boolean", false},
                              {"Gravity", "fixed_t", false}});
  c[8]->AddMethodFromHeader("procedure PlaySound(const snd: string);");
  c[8]->AddMethodFromHeader("procedure MoveZ(const dz: fixed_t);");
  psgame::DeclareProps(c[9], {{"Sector", "!TSector Integer", true}, {"Count", "Integer", true}});
  c[9]->SetDefaultProperty("Sector");

  // Flag is indexed with an Integer here, whereas Flag of !TActor takes a LongWord; the run-time
  // routines read both from the raw cell.
  psgame::DeclareProps(c[10], {{"Name", "string", true},           {"Name2", "string", true},
                               {"InheritsFrom", "Integer", true},  {"ZethEdNum", "Integer", true},
                               {"SpawnState", "Integer", true},    {"SpawnHealth", "Integer", true},
                               {"SeeState", "Integer", true},      {"SeeSound", "string", true},
                               {"ReactionTime", "Integer", true},  {"AttackSound", "string", true},
                               {"PainState", "Integer", true},     {"PainChance", "Integer", true},
                               {"PainSound", "string", true},      {"MeleeState", "Integer", true},
                               {"MissileState", "Integer", true},  {"DeathState", "Integer", true},
                               {"XdeathState", "Integer", true},   {"DeathSound", "string", true},
                               {"Speed", "Integer", true},         {"Radius", "Integer", true},
                               {"Height", "Integer", true},        {"Mass", "Integer", true},
                               {"Damage", "Integer", true},        {"ActiveSound", "string", true},
                               {"Flag", "Boolean Integer", true},  {"RaiseState", "Integer", true},
                               {"CustomSound1", "string", true},   {"CustomSound2", "string", true},
                               {"CustomSound3", "string", true},   {"MeleeSound", "string", true},
                               {"DropItem", "Integer", true},      {"MissileType", "Integer", true},
                               {"ExplosionDamage", "Integer", true}, {"ExplosionRadius", "Integer", true},
                               {"MeleeDamage", "Integer", true},   {"RenderStyle", "Integer", true},
                               {"Alpha", "Integer", true},         {"HealState", "Integer", true},
                               {"CrashState", "Integer", true},    {"InteractState", "Integer", true},
                               {"MissileHeight", "Integer", true}, {"VSpeed", "Integer", true},
                               {"PushFactor", "Integer", true},    {"Scale", "Integer", true},
                               {"Gravity", "Integer", true}});
  psgame::DeclareProps(c[11], {{"Item", "!TMobjInfoItem integer", true}, {"Count", "Integer", true}});
  c[11]->SetDefaultProperty("Item");

  // Free on an item reference or a collection does nothing.
  for (TPSCompileTimeClass* k : c) k->AddMethodFromHeader("procedure Free");

  // Each collection becomes a variable typed with its own class. PS_BindGameObjects later looks
  // these variables up by the same names, taken from the same table.
  for (int32_t i = 0; i < 6; ++i)
    AddExportedVariable(&compiler, psgame::kObjectVariables[i], classdefs[psgame::kObjectClasses[i]].name);
}

// The run-time counterpart of PS_RegisterGameClasses.
void PS_RegisterGameRuntimeClasses(TPSRuntimeClassImporter& importer, const TPSNativeClass* root) {
  // Parent is set before the addresses of the descriptors go to the importer. The table is shared,
  // so a later call with another root changes the parent for every holder of these addresses.
  for (psgame::classdef_t& d : psgame::classdefs) d.native.Parent = root;
  psgame::AddActorClasses(importer);
  psgame::AddMapClasses(importer);
  psgame::AddMobjInfoClasses(importer);
}

// Only empty slots are filled, so repeated calls keep the existing objects and any handles made
// from them. It has to run before PS_BindGameObjects, which skips empty slots.
void PS_InitGameObjects() {
  for (int32_t i = 0; i < 6; ++i)
    if (psgame::gameobjects[i] == nullptr)
      psgame::gameobjects[i] = new psgame::TGameCollection(&psgame::classdefs[psgame::kObjectClasses[i]].native);
}

// The slots are set back to null so that a second call does no harm and PS_InitGameObjects can
// fill them again. Handles already stored in script variables are not cleared, so scripts that use
// them should be finished first.
void PS_FreeGameObjects() {
  for (psgame::TGameCollection*& o : psgame::gameobjects) {
    delete o;
    o = nullptr;
  }
}

// Puts the collection objects into the variables of a loaded script. This has to come after
// loading, when the variables exist, and before script code that uses them runs.
void PS_BindGameObjects(TPSExec& exec) {
  for (int32_t i = 0; i < 6; ++i) {
    TPSObject* object = psgame::gameobjects[i];
    if (object == nullptr) continue;
    // The exported names are in mixed case, so they are folded to upper case for the lookup. A
    // script without this variable is no error; the loop goes on with the next one.
    const int32_t index = exec.FindVariable(UpperCaseAscii(psgame::kObjectVariables[i]));
    if (index < 0) continue;
    TPSTypedCell* cell = exec.GetGlobalVariable(index);
    // Only a variable of class type can take an object handle. Checking the type keeps the store
    // from overwriting something of another kind that happens to have the same name.
    if (cell == nullptr || cell->FType == nullptr || cell->FType->BaseType != tcClass) continue;
    // What is stored is the executor's 32-bit handle, not the pointer, so it holds for this
    // executor and each one needs its own binding.
    PSStore<uint32_t>(cell->Data(), exec.ObjectToHandle(object));
  }
}

// Adds the flat routines to the list in three groups, in this order; the classes above are
// registered separately.
void PSI_AddGameRoutines(TProcedureList& u) {
  psgame::AddActorRoutines(u);
  psgame::AddGeometryRoutines(u);
  psgame::AddPlayerRoutines(u);
}

}  // namespace quarn
