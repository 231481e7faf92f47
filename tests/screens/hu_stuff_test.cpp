// The heads-up text: messages and their timing, the force and keep rules,
// the frame counter, the console commands, the course title, chat typed and
// received, and what is drawn on the layer. Glyphs of font f are solid
// blocks 4 wide and 6 high in index 100 + f.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/c_cmds.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "screens/hu_stuff.h"
#include "screens_fixture.h"
#include "video/m_fonts.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

namespace {

std::string messages[MAXPLAYERS];
ticcmd_t cmds[MAXPLAYERS];
std::vector<int32_t> sounds;
std::string printed;
int32_t mapepisode = 1, mapnumber = 3;
std::string maptitle;

class THeadsUp : public ::testing::Test {
 protected:
  THeadsUp() : layer_(1024, 576) {
    for (int32_t font = 0; font < NUMFONTS; ++font) {
      const std::vector<uint8_t> glyph = MakePatch(std::vector<uint8_t>(24, static_cast<uint8_t>(100 + font)), 4, 6, 0, 0);
      for (int32_t c = 33; c <= 127; ++c) layer_.lumps.Add(HU_FontGlyphName(font, c), glyph);
    }
    HU_Init();
    for (std::string& m : messages) m.clear();
    for (ticcmd_t& c : cmds) c = ticcmd_t();
    sounds.clear();
    printed.clear();
    maptitle.clear();
    M_Game.HU_PlayerMessage = [](int32_t slot) { return &messages[slot]; };
    M_Game.HU_PlayerTicCmd = [](int32_t slot) { return &cmds[slot]; };
    P_Sound.S_StartLocalSound = [](int32_t sound) { sounds.push_back(sound); };
    M_Game.HU_CurrentMap = [](int32_t& e, int32_t& m) {
      e = mapepisode;
      m = mapnumber;
    };
    M_Race.HU_MapTitle = [](int32_t, int32_t) { return maptitle; };
    OutputHook = [](const std::string& t) { printed += t; };
    consoleplayer = 0;
    netgame = false;
    for (bool& in : playeringame) in = false;
    playeringame[0] = true;
    show_messages = 1;
    drawfps = false;
    HU_StartLevel();
    while (HU_DequeueChatChar() != 0) {
    }
  }
  TServiceScope<m_gameservices_t> m_game_{M_Game};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  TServiceScope<m_raceservices_t> m_race_{M_Race};
  ~THeadsUp() override {
    netgame = false;
    for (bool& in : playeringame) in = false;
    chat_macros[3].clear();
    for (auto& font : HU_Fonts)
      for (patchref_t& g : font) g = patchref_t();
  }
  static bool Key(int32_t key, uint8_t type = ev_keydown) {
    event_t e;
    e.type = type;
    e.data1 = key;
    return HU_HandleEvent(e);
  }
  static std::string Queued() {
    std::string q;
    for (uint8_t c = HU_DequeueChatChar(); c != 0; c = HU_DequeueChatChar()) q.push_back(static_cast<char>(c));
    return q;
  }
  TLayerFixture layer_;
  TSavedValue<TOutputHook> output_{OutputHook};
};

TEST_F(THeadsUp, TheMessageShowsFor140TicsAndIsPrinted) {
  messages[0] = "Start your engines";
  HU_Tick();
  EXPECT_TRUE(message_on);
  EXPECT_EQ(w_message.text, "Start your engines");
  EXPECT_EQ(printed, "Start your engines\r\n");
  EXPECT_TRUE(messages[0].empty());
  for (int32_t t = 1; t < HU_MSGTIMEOUT; ++t) HU_Tick();
  EXPECT_TRUE(message_on);
  HU_Tick();
  EXPECT_FALSE(message_on);
  EXPECT_EQ(w_message.text, "");
}

TEST_F(THeadsUp, AFifthLinePushesOutTheOldest) {
  for (const char* m : {"one", "two", "three", "four", "five"}) {
    messages[0] = m;
    HU_Tick();
  }
  EXPECT_EQ(w_message.text, "two\r\nthree\r\nfour\r\nfive");
  // The timeout takes the oldest line and shows the rest another 140 tics.
  for (int32_t t = 0; t < HU_MSGTIMEOUT; ++t) HU_Tick();
  EXPECT_EQ(w_message.text, "three\r\nfour\r\nfive");
  EXPECT_TRUE(message_on);
}

TEST_F(THeadsUp, MessagesOffForceAndKeep) {
  show_messages = 0;
  messages[0] = "Lap Record";
  HU_Tick();
  EXPECT_FALSE(message_on);
  EXPECT_EQ(messages[0], "Lap Record");  // left in the player's field
  // A forced message shows anyway, and keeps later ones out until it ends.
  messages[0] = "Messages OFF";
  message_force = true;
  HU_Tick();
  EXPECT_TRUE(message_on);
  EXPECT_EQ(w_message.text, "Messages OFF");
  EXPECT_TRUE(message_keep);
  show_messages = 1;
  messages[0] = "Lap Record";
  for (int32_t t = 0; t < HU_MSGTIMEOUT - 1; ++t) HU_Tick();
  EXPECT_EQ(w_message.text, "Messages OFF");
  HU_Tick();  // the forced message ends and the waiting one comes in
  EXPECT_EQ(w_message.text, "Lap Record");
  EXPECT_FALSE(message_keep);
}

// Each node shows its own player's messages; the others' fields are emptied
// in the same tic as on their nodes, so every node keeps the same records.
TEST_F(THeadsUp, OtherPlayersMessagesAreEmptiedUnshownInTheSameTic) {
  netgame = true;
  for (bool& in : playeringame) in = true;
  playeringame[3] = false;
  consoleplayer = 1;
  messages[0] = "Lap Record";
  messages[1] = "Final Lap";
  messages[2] = "Lap Record";
  messages[3] = "not in the game";
  HU_Tick();
  EXPECT_EQ(w_message.text, "Final Lap");
  EXPECT_EQ(printed, "Final Lap\r\n");
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(messages[i].empty()) << i;
  EXPECT_EQ(messages[3], "not in the game");
}

// In a network game the console player's message leaves its record in the
// tic it came, whatever this node's settings; it waits on this node until
// it can be shown, as it waits in the record in a game of one.
TEST_F(THeadsUp, ANetworkGamesRecordsKeepNoMessageThatWaitsToBeShown) {
  netgame = true;
  playeringame[1] = true;
  show_messages = 0;
  messages[0] = "Lap Record";
  HU_Tick();
  EXPECT_FALSE(message_on);
  EXPECT_TRUE(messages[0].empty());
  // A kept message holds the next one back; the record is emptied all the same.
  messages[0] = "Messages OFF";
  message_force = true;
  HU_Tick();
  EXPECT_EQ(w_message.text, "Messages OFF");
  show_messages = 1;
  messages[0] = "Final Lap";
  HU_Tick();
  EXPECT_TRUE(messages[0].empty());
  for (int32_t t = 0; t < HU_MSGTIMEOUT - 2; ++t) HU_Tick();
  EXPECT_EQ(w_message.text, "Messages OFF");
  HU_Tick();
  EXPECT_EQ(w_message.text, "Final Lap");
  EXPECT_TRUE(messages[0].empty());
}

TEST_F(THeadsUp, FramesPerSecondFromTheRingSpans) {
  // Before two frames there is no span: the counter says 35, not the
  // quotient of an empty ring.
  EXPECT_EQ(HU_GetFPS(), 35);
  struct Case {
    int32_t step;  // 16.16 tics between frames
    int32_t frames;
    int32_t want;
  };
  // One timeline: each case's frames follow the last case's.
  const Case cases[] = {
      {0x10000, 1, 35},     // one frame: still no span
      {0x8000, 9, 69},      // a ring not yet round: its ten frames only, 35 x 10 x 65536 / span
      {0x10000, 118, 36},   // round once: about a frame a tic
      {0x8000, 128, 70},
      {0x4000, 128, 61},    // above 128: the long ring, which still holds the slower frames before
      {0x4000, 512, 140},
      {0x1000, 512, 561},   // above 128: the long ring
      {-0x1000, 128, 35},   // a span of 0 or less
  };
  int32_t t = 0x1000000;
  for (const Case& c : cases) {
    for (int32_t i = 0; i < c.frames; ++i, t += c.step) HU_CountFrameAt(t);
    EXPECT_EQ(HU_GetFPS(), c.want) << c.step << " x " << c.frames;
  }
  printed.clear();
  C_ExecuteCmd("fps");
  EXPECT_EQ(printed, "35 fps\r\n");
}

TEST_F(THeadsUp, PlayerMessageCommandAndCourseTitle) {
  C_ExecuteCmd("playermessage a b");
  EXPECT_EQ(messages[0], "a b");
  C_ExecuteCmd("playermessage " + std::string(300, 'x'));
  EXPECT_EQ(messages[0].size(), 255u);
  EXPECT_EQ(HU_CourseTitle(), "Championship #1 - Course #3");
  maptitle = "Green Hill";
  EXPECT_EQ(HU_CourseTitle(), "Green Hill");
  HU_StartLevel();
  EXPECT_EQ(w_title.text, "Green Hill");
}

TEST_F(THeadsUp, ChatKeys) {
  netgame = true;
  playeringame[1] = true;
  // Two players: the destination keys do nothing, "t" talks to everybody.
  for (int32_t key : {'g', 'i', 'b', 'r'}) EXPECT_FALSE(Key(key)) << key;
  EXPECT_EQ(Queued(), "");
  EXPECT_TRUE(Key('t'));
  EXPECT_TRUE(chat_on);
  EXPECT_EQ(Queued(), "\x05");
  // Typed letters are shifted; Enter sends and makes the text the message.
  for (int32_t key : {'h', 'i', '1'}) EXPECT_TRUE(Key(key));
  EXPECT_TRUE(Key(127));
  EXPECT_TRUE(Key(13));
  EXPECT_FALSE(chat_on);
  EXPECT_EQ(Queued(), "HI1\x7f\r");
  EXPECT_EQ(messages[0], "HI");
  // Alt and a digit send the macro.
  chat_macros[3] = "I'm not looking too good!";
  Key('t');
  Key(184);
  EXPECT_TRUE(Key('3'));
  Key(184, ev_keyup);
  EXPECT_FALSE(chat_on);
  EXPECT_EQ(Queued(), "\x05\rI'm not looking too good!\r");
  EXPECT_EQ(messages[0], "I'm not looking too good!");
  // Escape ends chat.
  Key('t');
  EXPECT_FALSE(Key(27));
  EXPECT_FALSE(chat_on);
  Queued();

  // Three players: a key starts chat to its player; one's own key talks to oneself.
  playeringame[2] = true;
  EXPECT_TRUE(Key('b'));
  EXPECT_EQ(Queued(), "\x03");
  Key(27);
  EXPECT_FALSE(Key('r'));  // player 4 is not in the game
  struct Own {
    int32_t press;
    const char* text;
  };
  const Own own[] = {{1, "You mumble to yourself"}, {2, "You mumble to yourself"}, {3, "Who's there?"},
                     {6, "You scare yourself"},    {9, "You start to rave"},     {31, "You start to rave"},
                     {32, "You've lost it..."}};
  int32_t presses = 0;
  for (const Own& o : own) {
    while (presses < o.press) {
      Key('g');
      ++presses;
    }
    EXPECT_EQ(messages[0], o.text) << o.press;
  }
  // A full queue refuses the character.
  Key('t');
  for (int32_t i = 0; i < HU_CHATQUEUESIZE + 4; ++i) Key('a');
  EXPECT_EQ(messages[0], "[Message unsent]");
  EXPECT_EQ(Queued().size(), static_cast<size_t>(HU_CHATQUEUESIZE - 1));
}

TEST_F(THeadsUp, ChatFromOtherPlayersTicCommands) {
  netgame = true;
  playeringame[1] = true;
  playeringame[2] = true;
  const auto send = [](int32_t from, const std::string& chars) {
    for (char c : chars) {
      cmds[from].chatchar = static_cast<uint8_t>(c);
      HU_Tick();
      EXPECT_EQ(cmds[from].chatchar, 0);
    }
  };
  struct Case {
    int32_t from;
    std::string chars;
    std::string want;  // the message, or "" when none
  };
  const Case cases[] = {
      {1, "\x05hi there\r", "Indigo:HI THERE"},
      {2, std::string("\x01") + "g\x07o\x1b" + "\r", "Brown:GO"},  // control codes ignored
      {2, "\x02nope\r", ""},                                        // to player 2, not us
      {1, "\x05\r", ""},                                            // nothing typed
      {1, "\x05" "ab" "\x7f" "c\r", "Indigo:AC"},
      {2, std::string("\x05") + std::string(400, 'z') + "\r", "Brown:" + std::string(314, 'Z')},
  };
  for (const Case& c : cases) {
    HU_StartLevel();
    sounds.clear();
    send(c.from, c.chars);
    EXPECT_EQ(w_message.text, c.want) << c.chars.size();
    EXPECT_EQ(sounds, c.want.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{87});
    if (!c.want.empty()) {
      EXPECT_TRUE(message_keep);
    }
  }
  // Outside network games the tic commands' chat is not read.
  netgame = false;
  cmds[1].chatchar = 'x';
  HU_Tick();
  EXPECT_EQ(cmds[1].chatchar, 'x');
}

TEST_F(THeadsUp, DrawsOnTheLayerAtItsOwnSize) {
  messages[0] = "ab";
  HU_Tick();
  messages[0] = "c";
  HU_Tick();
  layer_.FillLayer(0);
  HU_Draw();
  const uint32_t sfntd = test::TestColour(103) & 0xFFFFFF;
  // Upper-cased glyphs 4 wide from x 0; the second line 8 rows down.
  EXPECT_EQ(layer_.Layer(0, 0) & 0xFFFFFF, sfntd);
  EXPECT_EQ(layer_.Layer(7, 5) & 0xFFFFFF, sfntd);
  EXPECT_EQ(layer_.Layer(8, 0), 0u);
  EXPECT_EQ(layer_.Layer(0, 8) & 0xFFFFFF, sfntd);
  EXPECT_EQ(layer_.Layer(4, 8), 0u);
  EXPECT_EQ(HU_GetMessageHeight(), 10);
  // The frame counter right to left from the layer's width less 9.
  drawfps = true;
  hu_fpstext = "35 fps";
  message_on = false;
  layer_.FillLayer(0);
  HU_Draw();
  EXPECT_EQ(HU_GetMessageHeight(), 9);
  EXPECT_EQ(layer_.Layer(1024 - 9, 1) & 0xFFFFFF, sfntd);   // "s"
  EXPECT_EQ(layer_.Layer(1024 - 5, 1), 0u);
  EXPECT_EQ(layer_.Layer(1024 - 17, 1) & 0xFFFFFF, sfntd);  // "p"
  // The chat line with its cursor under the first font's line.
  drawfps = false;
  netgame = true;
  playeringame[1] = true;
  Key('t');
  layer_.FillLayer(0);
  HU_Draw();
  EXPECT_EQ(layer_.Layer(0, 7) & 0xFFFFFF, test::TestColour(100) & 0xFFFFFF);
  EXPECT_EQ(HU_GetMessageHeight(), 0);
}

}  // namespace
}  // namespace quarn
