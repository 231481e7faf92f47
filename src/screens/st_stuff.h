#pragma once
// Cheats and palette flashes.
namespace quarn {

// Start-up with the cheat commands; the per-frame palette effects.
void ST_Init();
void ST_Draw();

}  // namespace quarn
