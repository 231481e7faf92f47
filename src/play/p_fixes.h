#pragma once
// Level fix-ups run after the lines are grouped and the slopes are set:
// the affectee lists, the missing-texture adjustment and the bridges.
namespace quarn {

// Each sector's list of the sectors to update when it moves.
void P_BuildAffectees();
// Upper and lower walls that show no texture take one from their
// neighbourhood.
void P_AdjustMissingTextures();
// Subsectors made of self-referencing lines become bridges.
void P_MarkBridges();
// Registers "doadjustmissingtextures".
void P_InitFixes();

}  // namespace quarn
