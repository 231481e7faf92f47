// A play palette lump of any length and a stream of typed keys: the input's
// first part is PLAYPAL, the rest after "|" the key codes (two bytes each);
// the player's counters step through damage, pick-ups and the suit while
// the keys go through the cheat responder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/d_net.h"
#include "base/tables.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/info.h"
#include "fuzz_support.h"
#include "play/d_player.h"
#include "play/g_game.h"
#include "play/p_mobj.h"
#include "screens/am_map.h"
#include "screens/d_strings.h"
#include "screens/st_stuff.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzz::FuzzFolder();
    fuzz::QuietOutput();
    M_InitTables();
    Z_Init();
    I_InitInfo(true);
    D_InitTexts();
    ready = true;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitInput(input, "|", 2);
  TWadWriter writer;
  if (!parts[0].empty()) writer.AddString("PLAYPAL", std::string(parts[0]));
  writer.AddSeparator("E1M1");
  if (!writer.SaveToFile("fuzz.wad")) return 0;
  TDStringList files;
  files.Add("fuzz.wad");
  W_InitMultipleFiles(files);
  static mobj_t mo;
  std::memset(static_cast<void*>(&mo), 0, sizeof(mo));
  players[0] = player_t{};
  players[0].mo = &mo;
  mo.player = &players[0];
  consoleplayer = 0;
  playeringame[0] = true;
  gamestate = GS_LEVEL;
  netgame = false;
  fuzz::Guarded([&] {
    ST_Init();
    AM_Init();
    ST_StartLevel();
    const std::string_view keys = parts.size() > 1 ? parts[1] : std::string_view();
    for (size_t i = 0; i + 1 < keys.size(); i += 2) {
      player_t& p = players[0];
      p.hurtcount = static_cast<uint8_t>(keys[i]) % 101;
      p.pickupcount = static_cast<uint8_t>(keys[i + 1]) % 64;
      p.powers[pw_ironfeet] = static_cast<uint8_t>(keys[i]) * 3;
      ST_Draw();
      event_t ev;
      ev.type = (keys[i] & 0x80) != 0 ? ev_keyup : ev_keydown;
      ev.data1 = static_cast<uint8_t>(keys[i + 1]) | ((static_cast<uint8_t>(keys[i]) & 3) << 8);
      ST_HandleEvent(ev);
    }
  });
  players[0] = player_t{};
  gameaction = ga_nothing;
  W_FreeFileStreams(files);
  W_ShutDown();
  fuzz::ClearFolder();
  return 0;
}
