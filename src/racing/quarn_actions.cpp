#include "racing/quarn_actions.h"

#include "play/p_actions.h"
#include "play/p_user.h"
#include "racing/quarn_race.h"

namespace quarn {

void (*QB_PlaySoundByNameHook)(const std::string& name, bool fullvolume) = nullptr;
void (*QB_OverlayAddPatchHook)(const std::string& picture, int32_t x, int32_t y, int32_t tics) = nullptr;

void A_StartYourEngines(mobj_t*) {
  if (QB_PlaySoundByNameHook != nullptr) QB_PlaySoundByNameHook("quarnbrell/STARTECH.RAW", false);
  if (QB_OverlayAddPatchHook != nullptr) QB_OverlayAddPatchHook(raceinfo.carclass == 1 ? "RLOAD10" : "RLOAD00", 0, 0, 50);
  P_SetConsolePlayerMessage("Start your engines");
}

void A_StartRace(mobj_t*) { raceinfo.racing = 1; }

void QB_BindRaceActions() {
  P_BindAction("StartYourEngines", A_StartYourEngines);
  P_BindAction("StartRace", A_StartRace);
}

}  // namespace quarn
