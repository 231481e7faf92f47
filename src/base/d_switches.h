#pragma once
// The start-up switches that several subsystems read. The start-up sets
// them from the command line; nothing else writes them, except the demo
// playback, which switches the game modes off and back.
namespace quarn {

// -nomonsters, -respawn, -fast.
extern bool nomonsters;
extern bool respawnparm;
extern bool fastparm;
// -debugmode: the zone is checked at every level start.
extern bool debugmode;
// -singletics: one tic per main-loop pass.
extern bool singletics;
// -nodraw, -noblit, -norender: parts of the frame left out.
extern bool nodraw;
extern bool noblit;
extern bool norender;
// -autoscreenshot: one screenshot per frame.
extern bool autoscreenshot;

}  // namespace quarn
