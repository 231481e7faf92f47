#include "play/g_demo.h"

namespace quarn {

bool demoplayback = false;
bool demorecording = false;
bool singledemo = false;

// Demos are recorded and played with the play simulation.
void G_DeferedPlayDemo(const std::string&) {}
void G_RequestTimeDemo(const std::string&) {}
void G_StartDemoRecording(const std::string&) {}
void G_WriteDemoHeader() {}
bool G_CheckDemoStatus() { return false; }
void G_RestoreDemoSettings() {}

}  // namespace quarn
