#include "racing/quarn_actions.h"

#include "base/d_morvel.h"
#include "base/w_wad.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "definitions/sc_params.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_actions.h"
#include "play/p_actions_local.h"
#include "play/p_mobj.h"
#include "play/p_user.h"
#include "racing/quarn_cars.h"
#include "racing/quarn_race.h"
#include "racing/quarn_records.h"
#include "play/p_services.h"

namespace quarn {


namespace {

// A thing type looked up by name on first use; the definitions do not change
// after start-up, so the number is kept for the run (-1 when it is missing).
struct typebyname_t {
  const char* name;
  int32_t type = -2;
  int32_t Get() {
    if (type == -2) type = Info_GetMobjNumForName(name);
    return type;
  }
};

typebyname_t ambientsoundtype{"AMBIENTSOUND"};
typebyname_t youwintype{"MT_YOUWIN"};
typebyname_t gameovertype{"MT_GAMEOVER"};

mobj_t* SpawnAmbient(fixed_t x, fixed_t y, const std::string& sound, bool fullvolume) {
  const int32_t type = ambientsoundtype.Get();
  if (type < 0) return nullptr;
  mobj_t* mo = P_CreateMobj(x, y, ONFLOORZ, type, nullptr);
  if (mo != nullptr) P_Sound.QB_PlayMobjSoundByName(mo, sound, fullvolume);
  return mo;
}

void AmbientAction(mobj_t* actor, bool fullvolume) {
  if (!P_CheckStateParams(actor, 3, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return;
  SpawnAmbient(actor->x + p->FixedVal(0), actor->y + p->FixedVal(1), p->EvaluatedStrVal(2), fullvolume);
}

// The car and player of a lap marker; nullptr when it has none.
player_t* MarkerPlayer(const mobj_t* actor) {
  if (actor == nullptr || actor->target == nullptr) return nullptr;
  return actor->target->player;
}

// The place that puts a column picture's top left corner at the overlay's
// top left corner: its own offsets (the picture is drawn less its offsets).
void PictureCornerAtOrigin(const char* name, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
  const int32_t lump = W_CheckNumForName(name);
  if (lump < 0 || W_LumpLength(lump) < 8) return;
  const auto* header = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  x = static_cast<int16_t>(header[4] | (header[5] << 8));
  y = static_cast<int16_t>(header[6] | (header[7] << 8));
}

}  // namespace

void A_StartYourEngines(mobj_t*) {
  P_Sound.QB_PlaySoundByName("quarnbrell/STARTECH.RAW", false);
  {
    // The banner's corner at the overlay's corner: the converted pictures
    // carry centred offsets, which at (0, 0) would put it above the view.
    const char* name = raceinfo.carclass == 1 ? "RLOAD10" : "RLOAD00";
    int32_t x = 0, y = 0;
    PictureCornerAtOrigin(name, x, y);
    P_Scripts.QB_OverlayAddPatch(name, x, y, 50);
  }
  P_SetConsolePlayerMessage("Start your engines");
}

void A_StartRace(mobj_t*) { raceinfo.racing = 1; }

void A_CheckLapRecord(mobj_t* actor) {
  player_t* player = MarkerPlayer(actor);
  if (player == nullptr) return;
  const int32_t lap = actor->target->lap;
  if (lap < 1 || lap > raceinfo.laps || lap > 10) return;
  const int32_t laptime = player->raceresults[5 + lap - 1];
  const int32_t car = player->raceresults[3];
  if (car < 0 || car >= NUMCARINFO) return;
  if (!QB_IsNewLapRecord(gameepisode, gamemap, carinfo[car].carclass, laptime)) return;
  player->racetables[1][lap - 1] = 1;
  P_Sound.QB_PlaySoundByName("quarnbrell/LAPREC.RAW", false);
  player->message = "Lap Record";
}

void A_CheckRaceOver(mobj_t* actor) {
  player_t* player = MarkerPlayer(actor);
  if (player == nullptr) return;
  if (actor->target->lap < raceinfo.laps || racemode == 2) return;
  const bool won = actor->target->position == 1;
  const int32_t type = won ? youwintype.Get() : gameovertype.Get();
  if (type >= 0) P_CreateMobj(0, 0, 0, type, nullptr);
  player->message = won ? "You win" : "Game over";
}

void A_ExitLevel(mobj_t*) { G_ExitLevel(); }

void A_ConsolePlayerMessage(mobj_t* actor) {
  if (!P_CheckStateParams(actor, 1, 0)) return;
  const TCustomParamList* p = P_Params(actor);
  if (p == nullptr) return;
  P_SetConsolePlayerMessage(p->EvaluatedStrVal(0));
}

void A_AmbientSound(mobj_t* actor) { AmbientAction(actor, false); }
void A_AmbientSoundFV(mobj_t* actor) { AmbientAction(actor, true); }

mobj_t* QB_SpawnAmbientSound(fixed_t x, fixed_t y, const std::string& sound) {
  return SpawnAmbient(x, y, sound, false);
}
mobj_t* QB_SpawnAmbientSoundFV(fixed_t x, fixed_t y, const std::string& sound) {
  return SpawnAmbient(x, y, sound, true);
}

void QB_ForgetRaceActionTypes() {
  ambientsoundtype.type = -2;
  youwintype.type = -2;
  gameovertype.type = -2;
}

void QB_BindRaceActions() {
  P_BindAction("StartYourEngines", A_StartYourEngines);
  P_BindAction("StartRace", A_StartRace);
  P_BindAction("CheckLapRecord", A_CheckLapRecord);
  P_BindAction("CheckRaceOver", A_CheckRaceOver);
  P_BindAction("ExitLevel", A_ExitLevel);
  P_BindAction("ConsolePlayerMessage", A_ConsolePlayerMessage);
  P_BindAction("AmbientSound", A_AmbientSound);
  P_BindAction("AmbientSoundFV", A_AmbientSoundFV);
}

}  // namespace quarn
