#include "play/p_inter.h"

#include "definitions/deh_main.h"
#include "play/p_pspr.h"

namespace quarn {

int32_t maxhealth = 0;
int32_t soulspherehealth = 0;
int32_t megaspherehealth = 0;
int32_t medikithealth = 0;
int32_t stimpackhealth = 0;
int32_t healthbonushealth = 0;
int32_t maxarmor = 0;
int32_t greenarmorclass = 0;
int32_t bluearmorclass = 0;
int32_t initialbullets = 0;
int32_t bfgcells = 0;

namespace {

// In the order of the DeHackEd miscellaneous fields.
int32_t* const kGameValues[DEHNUMMISCFIELDS] = {
    &maxhealth,     &soulspherehealth, &megaspherehealth, &medikithealth,  &stimpackhealth, &healthbonushealth,
    &maxarmor,      &greenarmorclass,  &bluearmorclass,   &initialbullets, &bfgcells,
};
const int32_t kBuiltinValues[DEHNUMMISCFIELDS] = {200, 100, 200, 25, 10, 1, 200, 1, 2, 50, 40};

bool ValidWeapon(int32_t w) { return w >= 0 && w < NUMWEAPONS; }

int32_t* WeaponField(int32_t w, int32_t field) {
  weapondef_t& def = weapondefs[w];
  switch (field) {
    case 1: return &def.raisestate;
    case 2: return &def.lowerstate;
    case 3: return &def.readystate;
    case 4: return &def.attackstate;
    case 5: return &def.flashstate;
    default: return nullptr;
  }
}

int32_t GetWeaponField(int32_t w, int32_t field) {
  if (!ValidWeapon(w)) return 0;
  if (field == 0) return weapondefs[w].ammo;
  int32_t* value = WeaponField(w, field);
  return value != nullptr ? *value : 0;
}

void SetWeaponField(int32_t w, int32_t field, int32_t v) {
  if (!ValidWeapon(w)) return;
  if (field == 0) {
    weapondefs[w].ammo = static_cast<uint8_t>(v);
    return;
  }
  if (int32_t* value = WeaponField(w, field)) *value = v;
}

void SetAmmoField(int32_t ammo, int32_t field, int32_t v) {
  if (ammo < 0 || ammo >= NUMAMMO) return;
  if (field == 0) maxammo[ammo] = v;
  if (field == 1) clipammo[ammo] = v;
}

int32_t GetMiscValue(int32_t field) {
  return field >= 0 && field < DEHNUMMISCFIELDS ? *kGameValues[field] : 0;
}

void SetMiscValue(int32_t field, int32_t v) {
  if (field >= 0 && field < DEHNUMMISCFIELDS) *kGameValues[field] = v;
}

const dehplaytables_t dehplaytables = {GetWeaponField, SetWeaponField, SetAmmoField, GetMiscValue, SetMiscValue};

}  // namespace

void P_InitGameValues() {
  for (int32_t i = 0; i < DEHNUMMISCFIELDS; ++i) *kGameValues[i] = kBuiltinValues[i];
}

void P_RegisterDEHTables() {
  P_InitWeaponTables();
  P_InitGameValues();
  DEH_PlayTables = &dehplaytables;
}

}  // namespace quarn

namespace quarn {

// Pick-ups, damage and death come with the players' movement.
void P_TouchSpecialThing(mobj_t*, mobj_t*) {}
void P_DamageMobj(mobj_t*, mobj_t*, mobj_t*, int32_t) {}
void P_MobjDeath(mobj_t*, mobj_t*) {}

}  // namespace quarn
