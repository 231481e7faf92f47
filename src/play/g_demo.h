#pragma once
// Demos: recording and playing back the tic commands of a game.
#include <string>

namespace quarn {

extern bool demoplayback;
extern bool demorecording;
// A demo given on the command line quits the program when it ends.
extern bool singledemo;

// Plays the demo at the next tic.
void G_DeferedPlayDemo(const std::string& name);
void G_RequestTimeDemo(const std::string& name);
void G_StartDemoRecording(const std::string& name);
// Before the first pass of the main loop while recording.
void G_WriteDemoHeader();
// Ends a demo being played or recorded; true when one ended.
bool G_CheckDemoStatus();
// Gives back the settings saved when a demo started.
void G_RestoreDemoSettings();

}  // namespace quarn
