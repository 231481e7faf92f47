#pragma once
// The music players.
namespace quarn {

void I_InitMusicPlayers();
void I_ShutDownMusicPlayers();
// Services the current music player, once per main-loop pass.
void I_UpdateMusic();

}  // namespace quarn
