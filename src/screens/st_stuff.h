#pragma once
// The play palette flashes (red for damage, gold for pick-ups, green under
// the radiation suit) and the cheats, both as console commands and as key
// sequences typed while driving.
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_event.h"

namespace quarn {

struct player_t;

// A typed sequence: its bytes through the key permutation, CHEAT_PARAM for
// a place that takes the typed character as it is, CHEAT_END at the end.
constexpr uint8_t CHEAT_PARAM = 0x01;
constexpr uint8_t CHEAT_END = 0xFF;
struct cheatseq_t {
  std::vector<uint8_t> sequence;
  size_t position = 0;
  std::string params;  // the parameter characters typed so far
};

// A typed key through the matcher's fixed permutation of its eight bits.
uint8_t M_PermuteCheatKey(uint8_t key);
// A sequence record from its stored (permuted) bytes.
cheatseq_t M_MakeCheat(const uint8_t* stored, size_t length);
// Feeds one key code; true when it completed the sequence (which starts
// over). A mismatch restarts it; codes outside 0..255 never match.
bool M_CheckCheat(cheatseq_t& cheat, int32_t key);
// After a sequence record was made anew: the responder rebuilds its index
// of first keys.
void M_ResetCheatIndex();

// The palette in force 0..13 and whether it is back at 0 already.
extern int32_t st_palette;
extern bool st_palettereset;
// Cleared while the automap shows (its notices).
extern bool st_firstpersonview;
extern player_t* st_player;


// Start-up: the sequences, palette 0, PLAYPAL (fatal when absent) and the
// cheat console commands.
void ST_Init();
// The console player's spawn: palette 0 and the player taken.
void ST_StartLevel();
void ST_Draw();
void ST_ResetPalette();
// The palette number for the player's counters and powers.
int32_t ST_PaletteFor(const player_t& player);
void ST_ChoosePalette();
bool ST_HandleEvent(const event_t& event);
// Cheats run only in a level of a local game that is not played back, with
// the console player's object; otherwise the refusal is printed.
bool ST_CheatsAllowed();

}  // namespace quarn
