/*
 * Draws the text over the game view and carries network chat in both directions. Keys go through
 * HU_HandleEvent into w_chat and, one character at a time, into a queue that HU_DequeueChatChar
 * empties. Chat from the others arrives in their tic commands, and HU_Tick gathers it in one
 * buffer per player until Enter. Messages wait in the player record until HU_Tick moves them into
 * w_message and times them out; HU_Draw shows what the flags allow. HU_Init must come before
 * HU_StartLevel, which measures the fonts to place the lines.
 */
#include "screens/hu_stuff.h"

#include <algorithm>
#include <cstring>

#include "base/c_cmds.h"
#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "screens/am_map.h"
#include "video/m_fonts.h"
#include "play/p_services.h"
#include "screens/m_services.h"

namespace quarn {

bool message_on = false;
int32_t message_counter = 0;
bool message_keep = false;
bool message_force = false;
bool chat_on = false;
hutextline_t w_message;
huinputline_t w_chat;
hutextline_t w_title;
hutextline_t w_time;
std::string hu_fpstext;


namespace {

constexpr int32_t SFNTA = 0;
constexpr int32_t SFNTD = 3;
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_ESCAPE = 27;
constexpr int32_t KEY_BACKSPACE = 127;
constexpr int32_t KEY_RSHIFT = 182;
constexpr int32_t KEY_RALT = 184;
constexpr int32_t CHATSOUND = 87;

// Filled by InitShiftTable; until HU_Init has run, HU_ShiftChar gives 0 for every character below
// 128.
uint8_t shifttable[128];

// The identity goes in first and the later loops overwrite parts of it, so a key without a shifted
// form maps to itself. The digit string is indexed by the digit: '1' takes digits[1], '!', and '0'
// takes ')'.
void InitShiftTable() {
  for (int32_t c = 0; c < 128; ++c) shifttable[c] = static_cast<uint8_t>(c);
  for (int32_t c = 'a'; c <= 'z'; ++c) shifttable[c] = static_cast<uint8_t>(c - 'a' + 'A');
  const char* digits = ")!@#$%^&*(";
  for (int32_t d = 0; d < 10; ++d) shifttable['0' + d] = static_cast<uint8_t>(digits[d]);
  const char* from = ",./;'-=[]`";
  const char* to = "<>?:\"_+{}~";
  for (size_t i = 0; i < std::strlen(from); ++i) shifttable[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
}

// Indexed by player slot, as are the prefixes below, so the two lists must stay in the same order.
const char destinationkeys[MAXPLAYERS] = {'g', 'i', 'b', 'r'};
const char* const playerprefixes[MAXPLAYERS] = {"Green:", "Indigo:", "Brown:", "Red:"};

// The other players' chat as it comes in.
huinputline_t w_inputbuffer[MAXPLAYERS];
// The last destination code received from each player: slot + 1 for a single player, HU_BROADCAST
// for everybody. It stays in force until that player sends another code.
uint8_t chatdest[MAXPLAYERS];
int32_t num_nobrainers = 0;
bool shiftdown = false;
bool altdown = false;
std::string lastmessage;

// Starting at 0 makes the first HU_Tick build the counter text at once; after that it is rebuilt
// every 17 tics.
int32_t fpscounter = 0;
// Both rings get the same times. The short one follows changes quickly, while the long one gives a
// steadier figure at high frame rates. Their sizes must stay powers of two, because the indices
// wrap by masking.
int32_t frames128[128];
int32_t frames512[512];
int32_t frame128 = -1;
int32_t frame512 = -1;
// Frames counted into each ring so far (at most its size): the slots not
// yet written hold no frame.
int32_t counted128 = 0;
int32_t counted512 = 0;

// Ring buffer: written at chathead, read at chattail, empty when the two are equal. The size must
// be a power of two for the index mask.
uint8_t chatqueue[HU_CHATQUEUESIZE];
int32_t chathead = 0;
int32_t chattail = 0;

int32_t messageheight = 0;

// In a network game: the console player's message taken out of its record,
// waiting here until it can be shown (messages off, or a kept message on).
std::string waitingmessage;

std::string* PlayerMessage(int32_t slot) {
  return M_Game.HU_PlayerMessage(slot);
}

void SetConsoleMessage(const std::string& text) {
  std::string* message = PlayerMessage(consoleplayer);
  if (message != nullptr) *message = text.substr(0, 255);
}

// The height of the font's first glyph, "!", stands for the whole font, so the fonts must be
// loaded before this is called.
int32_t FontLineHeight(int32_t font) { return V_PatchHeight(HU_Fonts[font][0]); }

void InitLine(hutextline_t& line, int32_t x, int32_t y, const patchref_t* font) {
  line = hutextline_t();
  line.x = x;
  line.y = y;
  line.font = font;
}

void SetLineText(hutextline_t& line, const std::string& text) {
  line.text = text.substr(0, HU_MAXLINELENGTH);
  line.needsupdate = 4;
}

// Typed characters: 32.."_" added, backspace erases down to the margin,
// Enter reported; anything else is not taken.
bool KeyInInputLine(huinputline_t& in, uint8_t c) {
  // Lower-case letters lie above '_' and are refused, so callers upper-case them first. On a full
  // line the character is dropped but still reported as taken.
  if (c >= ' ' && c <= '_') {
    if (static_cast<int32_t>(in.line.text.size()) < HU_MAXLINELENGTH) {
      in.line.text.push_back(static_cast<char>(c));
      in.line.needsupdate = 4;
    }
    return true;
  }
  if (c == KEY_BACKSPACE) {
    if (static_cast<int32_t>(in.line.text.size()) > in.lm) {
      in.line.text.pop_back();
      in.line.needsupdate = 4;
    }
    return true;
  }
  // Enter leaves the text in place, so the caller can read the finished line before resetting it.
  return c == KEY_ENTER;
}

// Cuts the text back to its margin; the minimum keeps resize from padding a text that is already
// shorter.
void ResetInputLine(huinputline_t& in) {
  in.line.text.resize(static_cast<size_t>(std::min<int32_t>(in.lm, static_cast<int32_t>(in.line.text.size()))));
  in.line.needsupdate = 4;
}

int32_t CountLines(const std::string& text) {
  return text.empty() ? 0 : 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
}

// Lines are joined by "\r\n", so cutting just after the line feed removes the whole break. A text
// without a break becomes empty.
void RemoveFirstLine(hutextline_t& line) {
  const size_t at = line.text.find('\n');
  SetLineText(line, at == std::string::npos ? std::string() : line.text.substr(at + 1));
}

void QueueChatChar(uint8_t c) {
  // One slot stays unused, since a completely full ring would look empty; 127 characters fit. When
  // there is no room the character is dropped and the console player is told.
  if (((chathead + 1) & (HU_CHATQUEUESIZE - 1)) == chattail) {
    SetConsoleMessage("[Message unsent]");
    return;
  }
  chatqueue[chathead] = c;
  chathead = (chathead + 1) & (HU_CHATQUEUESIZE - 1);
}

// Characters upper-cased onto the layer, unscaled; a line feed returns to
// the line's x, a carriage return moves down 8 rows.
void DrawTextLine(const hutextline_t& line, bool cursor) {
  if (line.font == nullptr || V_Layer32 == nullptr) return;
  const int32_t width = V_LayerWidth;
  int32_t x = line.x;
  int32_t y = line.y;
  // Works on a copy, so the cursor never becomes part of the typed text.
  std::string text = line.text;
  if (cursor) text.push_back('_');
  for (char ch : text) {
    int32_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == '\n') {
      x = line.x;
    } else if (c == '\r') {
      y += 8;
    } else if (c == ' ') {
      x += 4;
      if (x >= width) break;
    } else if (c >= line.sc && c <= '_') {
      // With sc at 33, "!" is glyph 0 and "_" is glyph 62.
      const patchref_t& glyph = line.font[c - line.sc];
      const int32_t w = V_PatchWidth(glyph);
      if (x + w > width) break;
      V_DrawPatchAt(x, y, 0, glyph, false);
      x += w;
    }
  }
}

// Drawn from the last character back, which keeps the text at the right edge whatever its length.
// In "35 fps" the "s" stands at width - 9, "p" at width - 17, "f" at width - 25 and, after the
// 4-pixel space, "5" at width - 37.
void DrawFPS() {
  int32_t x = V_LayerWidth - 9;
  for (size_t i = hu_fpstext.size(); i-- > 0;) {
    const int32_t c = static_cast<uint8_t>(hu_fpstext[i]);
    if (c == ' ') {
      x -= 4;
      continue;
    }
    if (c >= 33 && c <= 127) V_DrawPatchAt(x, 1, 0, HU_Fonts[SFNTD][c - 33], false);
    x -= 8;
  }
}

void DrawDemoProgress() {
  if (!showdemoplaybackprogress) return;
  const int32_t progress = M_Game.HU_DemoProgress();
  if (progress < 0 || V_LumpSource.numforname == nullptr || V_LumpSource.numforname("DEMOTIME") < 0) return;
  const patchref_t bar = V_CacheLumpName("DEMOTIME");
  const int32_t w = V_PatchWidth(bar);
  // The loop below steps by this width and would never end with a width of 0.
  if (w <= 0) return;
  // The view window is the whole layer.
  const int32_t length = static_cast<int32_t>(int64_t{std::clamp(progress, 0, 65536)} * 320 / 65536);
  const int32_t y = 200 - V_PatchHeight(bar) + V_PatchTopOffset(bar);
  for (int32_t x = 0; x < length; x += w) V_DrawPatchTranslucent(x + V_PatchLeftOffset(bar), y, 0, bar, true);
}

std::string TwoDigits(int32_t n) { return IntToTextZeroPad(2, n); }

}  // namespace

uint8_t HU_ShiftChar(uint8_t c) { return c < 128 ? shifttable[c] : c; }

void HU_CmdFPS(const std::string&, const std::string&) { PrintFormatted("%d fps\r\n", HU_GetFPS()); }

void HU_CmdPlayerMessage(const std::string& param1, const std::string& param2) {
  SetConsoleMessage(param2.empty() ? param1 : param1 + " " + param2);
}

void HU_Init() {
  HU_InitFonts();
  InitShiftTable();
  std::fill(std::begin(frames128), std::end(frames128), 0);
  std::fill(std::begin(frames512), std::end(frames512), 0);
  frame128 = frame512 = -1;
  counted128 = counted512 = 0;
  num_nobrainers = 0;
  chathead = chattail = 0;
  waitingmessage.clear();
  C_AddCmd("fps", HU_CmdFPS);
  C_AddCmd("playermessage", HU_CmdPlayerMessage);
}

void HU_StartLevel() {
  const int32_t lh = FontLineHeight(SFNTA);
  // One 200th of the layer's height stays free at the bottom: on 400 rows bottom is 398, with the
  // title one font line above that and the time two.
  const int32_t bottom = V_LayerHeight * 199 / 200;
  InitLine(w_message, 0, 0, HU_Fonts[SFNTD]);
  InitLine(w_title, 0, bottom - lh, HU_Fonts[SFNTA]);
  InitLine(w_time, 0, bottom - 2 * lh, HU_Fonts[SFNTA]);
  InitLine(w_chat.line, 0, lh + 1, HU_Fonts[SFNTA]);
  w_chat.lm = 0;
  for (huinputline_t& in : w_inputbuffer) {
    // These buffers only collect characters; without a font DrawTextLine would draw nothing for
    // them.
    InitLine(in.line, 0, 0, nullptr);
    in.lm = 0;
  }
  std::fill(std::begin(chatdest), std::end(chatdest), 0);
  message_on = false;
  message_counter = 0;
  message_keep = false;
  message_force = false;
  chat_on = false;
  SetLineText(w_title, HU_CourseTitle());
}

std::string HU_CourseTitle() {
  int32_t episode = 1, map = 1;
  M_Game.HU_CurrentMap(episode, map);
  std::string title = M_Race.HU_MapTitle(episode, map);
  // Used when the race code knows no title for this course.
  if (title.empty()) title = FormatText("Championship #%d - Course #%d", episode, map);
  return title;
}

void HU_CountFrame() { HU_CountFrameAt(I_GetFracTicCount()); }

void HU_CountFrameAt(int32_t fractics) {
  // The index starts at -1, so the first frame lands in slot 0, which RingFPS relies on while a
  // ring is still filling.
  frame128 = (frame128 + 1) & 127;
  frames128[frame128] = fractics;
  frame512 = (frame512 + 1) & 511;
  frames512[frame512] = fractics;
  counted128 = std::min(counted128 + 1, 128);
  counted512 = std::min(counted512 + 1, 512);
}

namespace {

// Frames a second over a ring: 35 x frames x 65536 / span (the full rings
// give 0x11800000 / span and 0x46000000 / span); the ring's oldest frame is
// its first slot until it has gone round once. 0 when there is no span yet.
int32_t RingFPS(const int32_t* ring, int32_t size, int32_t newest, int32_t counted) {
  if (counted < 2) return 0;
  // In a full ring the slot after the newest is the next to be overwritten, hence the oldest: with
  // newest at 127 that is slot 0.
  const int32_t oldest = counted < size ? ring[0] : ring[(newest + 1) & (size - 1)];
  // The added 1 keeps two equal times from giving a division by zero. Times are in 1/65536 tics,
  // so 128 frames over 35 tics have a span of about 2293760 and give 128 frames a second.
  const int32_t span = ring[newest & (size - 1)] - oldest + 1;
  if (span <= 0) return 0;
  // For both ring sizes the product still fits in 32 bits; a ring larger than 512 would need the
  // wider arithmetic of the line below.
  if (counted == size) return (35 * size * 65536) / span;
  return static_cast<int32_t>(int64_t{35} * counted * 65536 / span);
}

}  // namespace

int32_t HU_GetFPS() {
  // Before two frames (right after start-up) there is nothing to measure.
  int32_t fps = RingFPS(frames128, 128, frame128, counted128);
  if (fps <= 0) return 35;
  // Above 128 frames a second the short ring covers less than a second, so the long ring's figure
  // is preferred once it has one.
  if (fps > 128) {
    const int32_t fps512 = RingFPS(frames512, 512, frame512, counted512);
    if (fps512 > 0) fps = fps512;
  }
  return fps;
}

void HU_MessageListAddMessage(const std::string& prefix, const std::string& text) {
  while (CountLines(w_message.text) >= 4) RemoveFirstLine(w_message);
  std::string joined = w_message.text;
  if (!joined.empty()) joined += "\r\n";
  // A line longer than the text line is cut at its length.
  SetLineText(w_message, joined + prefix + text);
  PrintFormatted("%s%s\r\n", prefix, text);
}

void HU_Tick() {
  if (--fpscounter <= 0) {
    fpscounter = 17;
    hu_fpstext = IntToText(HU_GetFPS()) + " fps";
  }
  // Lines leave one at a time: when the count runs out the oldest goes, and any remaining text
  // gets another full HU_MSGTIMEOUT. Three lines therefore take 420 tics to clear if nothing new
  // arrives.
  if (message_counter > 0 && --message_counter == 0) {
    RemoveFirstLine(w_message);
    message_keep = false;
    if (!w_message.text.empty()) {
      message_counter = HU_MSGTIMEOUT;
    } else {
      message_on = false;
    }
  }
  std::string* message = PlayerMessage(consoleplayer);
  // A network game's player records stay alike on every node, whatever
  // each node's settings show: the message leaves the record at once.
  if (netgame && message != nullptr) {
    // Only one message waits; a newer one replaces it.
    if (!message->empty()) waitingmessage = *message;
    message->clear();
    message = &waitingmessage;
  }
  if ((show_messages != 0 || message_force) && message != nullptr && !message->empty() &&
      (!message_keep || message_force)) {
    HU_MessageListAddMessage("", *message);
    message->clear();
    message_on = true;
    message_counter = HU_MSGTIMEOUT;
    // A forced message becomes a kept one, so ordinary messages wait until the timeout clears the
    // flag. The force itself serves for one message.
    message_keep = message_force;
    message_force = false;
  }
  // The other players' messages are shown on their own nodes; here they are
  // emptied in the same tic as there, so that the player records (which
  // savegames store) stay alike on every node.
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (i == consoleplayer || !playeringame[i]) continue;
    if (std::string* other = PlayerMessage(i)) other->clear();
  }
  if (!netgame) return;
  for (int32_t i = 0; i < MAXPLAYERS; ++i) {
    if (!playeringame[i] || i == consoleplayer) continue;
    ticcmd_t* cmd = M_Game.HU_PlayerTicCmd(i);
    if (cmd == nullptr || cmd->chatchar == 0) continue;
    uint8_t c = cmd->chatchar;
    // Cleared once read, so the same character isn't taken again on a later tic.
    cmd->chatchar = 0;
    // Codes up to HU_BROADCAST choose the destination and are not text; Enter, at 13, lies above
    // them.
    if (c <= HU_BROADCAST) {
      chatdest[i] = c;
      continue;
    }
    // Macro text is queued as written, so lower-case letters can arrive here and must be raised
    // before the input line accepts them.
    if (c >= 'a' && c <= 'z') c = HU_ShiftChar(c);
    if (!KeyInInputLine(w_inputbuffer[i], c) || c != KEY_ENTER) continue;
    const std::string& text = w_inputbuffer[i].line.text;
    // The line is gathered from every sender but shown only if addressed here: the player in slot
    // 2 accepts code 3 or HU_BROADCAST.
    if (!text.empty() && (chatdest[i] == consoleplayer + 1 || chatdest[i] == HU_BROADCAST)) {
      HU_MessageListAddMessage(playerprefixes[i], text);
      message_keep = true;
      message_on = true;
      message_counter = HU_MSGTIMEOUT;
      P_Sound.S_StartLocalSound(CHATSOUND);
    }
    // Resets after any Enter, shown or not, so the next line starts empty. It must follow the use
    // of text, which refers to this same buffer.
    ResetInputLine(w_inputbuffer[i]);
  }
}

bool HU_HandleEvent(const event_t& event) {
  // Shift and Alt are tracked on press and release, before releases are filtered out below, and
  // are not eaten, so other handlers still see them.
  if (event.data1 == KEY_RSHIFT) {
    shiftdown = event.type == ev_keydown;
    return false;
  }
  if (event.data1 == KEY_RALT) {
    altdown = event.type == ev_keydown;
    return false;
  }
  if (event.type != ev_keydown) return false;
  const int32_t key = event.data1;
  bool eatkey = false;
  if (!chat_on) {
    if (key == KEY_ENTER) {
      message_on = true;
      message_counter = HU_MSGTIMEOUT;
      eatkey = true;
    } else if (netgame && key == 't') {
      eatkey = chat_on = true;
      ResetInputLine(w_chat);
      QueueChatChar(HU_BROADCAST);
    } else if (netgame) {
      int32_t numplayers = 0;
      for (bool in : playeringame) numplayers += in ? 1 : 0;
      // With two players the broadcast key already reaches the only other one, so the
      // single-player keys work from three players on.
      if (numplayers > 2) {
        for (int32_t i = 0; i < MAXPLAYERS; ++i) {
          if (key != destinationkeys[i]) continue;
          if (playeringame[i] && i != consoleplayer) {
            eatkey = chat_on = true;
            ResetInputLine(w_chat);
            // Slot + 1, because a chat character of 0 means none.
            QueueChatChar(static_cast<uint8_t>(i + 1));
          } else if (i == consoleplayer) {
            ++num_nobrainers;
            if (num_nobrainers < 3)
              SetConsoleMessage("You mumble to yourself");
            else if (num_nobrainers < 6)
              SetConsoleMessage("Who's there?");
            else if (num_nobrainers < 9)
              SetConsoleMessage("You scare yourself");
            else if (num_nobrainers < 32)
              SetConsoleMessage("You start to rave");
            else
              SetConsoleMessage("You've lost it...");
          }
          break;
        }
      }
    }
    return eatkey;
  }
  if (altdown && key >= '0' && key <= '9') {
    const std::string& macro = chat_macros[key - '0'];
    // The leading Enter closes anything already typed on the receivers' side, so the macro starts
    // on an empty line; the last one sends it.
    QueueChatChar(KEY_ENTER);
    for (char ch : macro) QueueChatChar(static_cast<uint8_t>(ch));
    QueueChatChar(KEY_ENTER);
    chat_on = false;
    lastmessage = macro;
    SetConsoleMessage(lastmessage);
    return true;
  }
  uint8_t c = static_cast<uint8_t>(key);
  if (key < 0 || key > 255) return false;
  // Letters are raised even without Shift, as the input line takes no lower case; other keys
  // change only while Shift is held, such as '1' to '!'.
  if (shiftdown || (c >= 'a' && c <= 'z')) c = HU_ShiftChar(c);
  eatkey = KeyInInputLine(w_chat, c);
  // Only keys the local line took are sent, backspace and Enter included. Receivers run them
  // through the same KeyInInputLine and so rebuild the line by the same rules.
  if (eatkey) QueueChatChar(c);
  if (c == KEY_ENTER) {
    // The text has already gone out character by character; what remains is to show the sender a
    // copy as a message.
    chat_on = false;
    if (!w_chat.line.text.empty()) {
      lastmessage = w_chat.line.text;
      SetConsoleMessage(lastmessage);
    }
  } else if (c == KEY_ESCAPE) {
    chat_on = false;
  }
  return eatkey;
}

uint8_t HU_DequeueChatChar() {
  // 0 can stand for an empty queue because HU_Tick treats a chat character of 0 as none.
  if (chathead == chattail) return 0;
  const uint8_t c = chatqueue[chattail];
  chattail = (chattail + 1) & (HU_CHATQUEUESIZE - 1);
  return c;
}

int32_t HU_GetMessageHeight() { return messageheight; }

void HU_Draw() {
  messageheight = 0;
  if (drawfps) {
    DrawFPS();
    messageheight += 9;
  }
  DrawDemoProgress();
  if (message_on) {
    DrawTextLine(w_message, false);
    const int32_t feeds = static_cast<int32_t>(std::count(w_message.text.begin(), w_message.text.end(), '\n'));
    messageheight = std::max(messageheight, 10 * feeds);
  }
  if (chat_on) DrawTextLine(w_chat.line, true);
  if (AM_Mode == 1) {
    const int32_t t = M_Game.HU_RaceTime();
    // At 35 tics a second, 2100 tics are a minute and 126000 an hour: a time of 130000 shows as
    // 01:01:54.
    SetLineText(w_time, "Time: " + TwoDigits(t / 126000) + ":" + TwoDigits(t / 2100 % 60) + ":" +
                            TwoDigits(t / 35 % 60));
    DrawTextLine(w_time, false);
    DrawTextLine(w_title, false);
  }
}

// The border around a smaller view window is redrawn by the renderer; with
// the view on the whole layer only the lines' change counters run down.
void HU_Erase() {
  for (hutextline_t* line : {&w_message, &w_chat.line, &w_title})
    if (line->needsupdate > 0) --line->needsupdate;
}

}  // namespace quarn
