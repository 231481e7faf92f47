#pragma once
// The heads-up text over the game view: the console player's messages, the
// frames-per-second counter, the demo progress bar, network chat, and on the
// full automap the course title and race time. It draws straight onto the
// 32-bit layer at the layer's own pixel size.
#include <cstdint>
#include <string>

#include "base/d_event.h"
#include "base/d_ticcmd.h"
#include "video/v_video.h"

namespace quarn {

// One line of text on the layer; a text may hold line breaks.
constexpr int32_t HU_MAXLINELENGTH = 320;
struct hutextline_t {
  int32_t x = 0;
  int32_t y = 0;
  const patchref_t* font = nullptr;  // 95 glyphs from "!"; none: not drawn
  int32_t sc = 33;
  std::string text;  // at most HU_MAXLINELENGTH characters
  int32_t needsupdate = 0;
};

// A line typed into: backspace stops at lm.
struct huinputline_t {
  hutextline_t line;
  int32_t lm = 0;
};

// Message timing in tics.
constexpr int32_t HU_MSGTIMEOUT = 140;
// Chat destination of everybody.
constexpr uint8_t HU_BROADCAST = 5;
constexpr int32_t HU_CHATQUEUESIZE = 128;

// The message state: shown, tics left, must not be replaced (keep), must
// be shown even with messages off (force; the menu sets it).
extern bool message_on;
extern int32_t message_counter;
extern bool message_keep;
extern bool message_force;
extern bool chat_on;
extern hutextline_t w_message;
extern huinputline_t w_chat;
extern hutextline_t w_title;
extern hutextline_t w_time;
extern std::string hu_fpstext;


// Start-up: the ten fonts, the shift map, the frame rings and the commands
// "fps" and "playermessage".
void HU_Init();
// The widgets of a level, all flags off (the console player's spawn).
void HU_StartLevel();
void HU_Draw();
void HU_Erase();
// Once per drawn frame: the time in both frame rings.
void HU_CountFrame();
void HU_CountFrameAt(int32_t fractics);
// Frames per second from the rings.
int32_t HU_GetFPS();
void HU_Tick();
bool HU_HandleEvent(const event_t& event);
// The next queued chat character, 0 when none.
uint8_t HU_DequeueChatChar();
// Rows of the 320 x 200 space the last HU_Draw took at the top.
int32_t HU_GetMessageHeight();
// The current course's title, or "Championship #e - Course #m".
std::string HU_CourseTitle();
// The character a key gives while SHIFT is held, US layout; others as they are.
uint8_t HU_ShiftChar(uint8_t c);
// Adds a text to the message, dropping its oldest line from four lines on,
// and prints it to the console.
void HU_MessageListAddMessage(const std::string& prefix, const std::string& text);
// The console commands.
void HU_CmdFPS(const std::string& param1, const std::string& param2);
void HU_CmdPlayerMessage(const std::string& param1, const std::string& param2);

}  // namespace quarn
