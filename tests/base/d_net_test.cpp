// The tic exchange's arithmetic and the tic runner of a game of one node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/i_system.h"
#include "net_test_peer.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

TEST(ExpandTics, GivesTheFullTicNearestToMaketic) {
  struct Case { int32_t maketic, low, want; };
  const Case cases[] = {
      {0, 0, 0},       {0, 5, 5},       {0, 64, 64},       {0, 65, -191},
      {10, 200, -56},  {200, 250, 250}, {250, 5, 261},     {255, 0, 256},
      {256, 255, 255}, {256, 192, 192}, {256, 64, 320},     {256, 65, 65},
      {300, 40, 296},  {300, 108, 364}, {300, 109, 109},   {100, 35, 291},
      {100, 36, 36},   {1000, 230, 998}, {1000, 231, 999},
      {65535, 0, 65536}, {65536, 250, 65530},
  };
  for (const Case& c : cases) {
    maketic = c.maketic;
    EXPECT_EQ(ExpandTics(c.low), c.want) << "maketic " << c.maketic << " low " << c.low;
  }
}

TEST(NetPacket, LengthAndChecksumCoverTheWholeWordsAfterTheFirst) {
  netbuffer = netpacket_t();
  EXPECT_EQ(D_PacketLength(), 12);
  // Empty packet: bytes 4..11 are summed, the checksum word itself is not.
  netbuffer.starttic = 1;
  netbuffer.flags = 0x00000100;
  EXPECT_EQ(D_PacketChecksum(), 0x1234567 + 0x0100 + 0x00000100);
  const int32_t before = D_PacketChecksum();
  netbuffer.checksum = 0xFFFFFFFF;
  EXPECT_EQ(D_PacketChecksum(), before);

  // One command: 27 bytes, words 1..5; bytes 24..26 lie outside the sum.
  netbuffer = netpacket_t();
  netbuffer.numtics = 1;
  EXPECT_EQ(D_PacketLength(), 27);
  const int32_t empty = D_PacketChecksum();
  netbuffer.cmds[0].chatchar = 1;  // byte 18
  EXPECT_EQ(D_PacketChecksum(), empty + 0x10000);
  netbuffer.cmds[0] = ticcmd_t();
  netbuffer.cmds[0].jump = 7;  // byte 24
  EXPECT_EQ(D_PacketChecksum(), empty);
  netbuffer.cmds[0] = ticcmd_t();
  netbuffer.cmds[0].lookupdown16 = 0xFFFF;  // bytes 25..26
  EXPECT_EQ(D_PacketChecksum(), empty);
  // The sum wraps and keeps 28 bits.
  netbuffer = netpacket_t();
  netbuffer.flags = 0xFFFFFFFF;
  EXPECT_EQ(D_PacketChecksum(), (0x1234567 + 0xFFFFFFFF) & 0x0FFFFFFF);
}

TEST(NetPacket, WireBytesAreLittleEndianFieldByField) {
  netpacket_t p;
  p.checksum = 0x91020304;
  p.retransmitfrom = 5;
  p.starttic = 6;
  p.player = 0x82;
  p.numtics = 1;
  p.flags = 0x0A0B0C0D;
  p.cmds[0].forwardmove = -2;
  p.cmds[0].sidemove = 3;
  p.cmds[0].angleturn = -640;
  p.cmds[0].consistency = 0x1234;
  p.cmds[0].chatchar = 'h';
  p.cmds[0].buttons = 0x81;
  p.cmds[0].buttons2 = 2;
  p.cmds[0].commands = 1;
  p.cmds[0].lookupdown = 12;
  p.cmds[0].lookleftright = 14;
  p.cmds[0].jump = 2;
  p.cmds[0].lookupdown16 = 4096 - 1024;
  uint8_t b[NETPACKETSIZE];
  D_WritePacket(p, b);
  const uint8_t want[27] = {0x04, 0x03, 0x02, 0x91, 5, 6, 0x82, 1, 0x0D, 0x0C, 0x0B, 0x0A,
                            0xFE, 3,    0x80, 0xFD, 0x34, 0x12, 'h', 0x81, 2, 1, 12, 14, 2,
                            0x00, 0x0C};
  for (int32_t i = 0; i < 27; i++) EXPECT_EQ(b[i], want[i]) << "byte " << i;
  for (int32_t i = 27; i < NETPACKETSIZE; i++) ASSERT_EQ(b[i], 0) << "byte " << i;
  const netpacket_t back = D_ReadPacket(b);
  EXPECT_EQ(back.checksum, p.checksum);
  EXPECT_EQ(back.flags, p.flags);
  EXPECT_EQ(back.player, p.player);
  EXPECT_EQ(back.cmds[0], p.cmds[0]);
}

// A game of one node with a clock the test moves.
int32_t now = 0;
int32_t Now() { return now; }

struct seen_t {
  int32_t gametic;
  ticcmd_t cmd;
};
std::vector<seen_t> seen;
int32_t frames = 0;

void Build(ticcmd_t& cmd) {
  cmd.forwardmove = static_cast<int8_t>(maketic % 100 + 1);
  cmd.chatchar = 'x';
  cmd.buttons = 0x81;
  cmd.commands = 1;
  cmd.buttons2 = 1;
}
void Tick() { seen.push_back({gametic, playerticcmds[consoleplayer][(gametic / ticdup) % BACKUPTICS]}); }
void Frame() { frames++; }

class SinglePlayer : public ::testing::Test {
 protected:
  test::TTempFolder folder;
  void SetUp() override {
    test::ResetNetState();
    now = 0;
    seen.clear();
    frames = 0;
    D_System.I_GetTicCount = Now;
    D_Game.G_MakeTicCmd = Build;
    D_Game.G_Ticker = Tick;
    D_Program.D_RunFrame = Frame;
  }
  TServiceScope<d_systemservices_t> d_system_{D_System};
  TServiceScope<d_gameservices_t> d_game_{D_Game};
  TServiceScope<d_programservices_t> d_program_{D_Program};
  void TearDown() override {
    I_ShutDownNetwork();
  }
};

TEST_F(SinglePlayer, EveryCommandLoopsBackAndItsTicRunsAtOnce) {
  D_CheckNetGame({"glquarn"});
  EXPECT_FALSE(netgame);
  EXPECT_TRUE(playeringame[0]);
  EXPECT_FALSE(playeringame[1]);
  // One tic of time per pass: one command built, one tic run, one frame.
  for (int32_t pass = 1; pass <= 5; pass++) {
    now = pass;
    D_RunMultipleTicks();
    EXPECT_EQ(maketic, pass);
    EXPECT_EQ(gametic, pass);
    EXPECT_EQ(frames, pass);
  }
  // Three tics at once run in one pass.
  now = 8;
  D_RunMultipleTicks();
  EXPECT_EQ(gametic, 8);
  // Twenty tics at once: at most five commands are built ahead of the game.
  now = 28;
  D_RunMultipleTicks();
  EXPECT_EQ(maketic, 13);
  EXPECT_EQ(gametic, 13);
  ASSERT_EQ(seen.size(), 13u);
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].gametic, static_cast<int32_t>(i));
    EXPECT_EQ(seen[i].cmd.forwardmove, static_cast<int8_t>(i % 100 + 1)) << "tic " << i;
  }
  EXPECT_FALSE(loopbackpending);
}

TEST_F(SinglePlayer, TheLoopBackFollowsAConsolePlayerThatChanges) {
  D_CheckNetGame({"glquarn"});
  now = 1;
  D_RunMultipleTicks();
  // A demo of the second player's view takes over the console player.
  D_Game.G_GetNetGameFlags = [](netgameflags_t& f) { f.demoplayback = true; };
  consoleplayer = 1;
  for (int32_t pass = 2; pass <= 4; pass++) {
    now = pass;
    D_RunMultipleTicks();
    EXPECT_EQ(gametic, pass);
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].cmd.forwardmove, 4);
  EXPECT_EQ(playerticcmds[1][3].forwardmove, 4);
}

TEST_F(SinglePlayer, ADuplicatedTicRepeatsTheMovementButNotTheOneShotActions) {
  D_CheckNetGame({"glquarn", "-dup", "2"});
  ASSERT_EQ(ticdup, 2);
  for (int32_t pass = 1; pass <= 3; pass++) {
    now = pass * 2;
    D_RunMultipleTicks();
  }
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    const ticcmd_t& c = seen[i].cmd;
    EXPECT_EQ(c.forwardmove, static_cast<int8_t>(i / 2 + 1));
    EXPECT_EQ(c.buttons2, 1);
    const bool first = i % 2 == 0;
    EXPECT_EQ(c.chatchar, first ? 'x' : 0);
    EXPECT_EQ(c.commands, first ? 1 : 0);
    EXPECT_EQ(c.buttons, first ? 0x81 : 0);
  }
}

void SingleTicsFlags(netgameflags_t& f) { f.singletics = true; }

// Every command made, in order; each is told apart by its angle.
std::vector<ticcmd_t> made;
int32_t dispatches = 0;
void BuildNumbered(ticcmd_t& cmd) {
  cmd.forwardmove = static_cast<int8_t>(made.size() % 100 + 1);
  cmd.angleturn = static_cast<int16_t>(made.size());
  made.push_back(cmd);
}
void Dispatch() { dispatches++; }
// A clock that jumps by a large, random amount at every reading.
uint32_t jumpstate = 51;
int32_t JumpingClock() {
  jumpstate = jumpstate * 1103515245u + 12345u;
  now += static_cast<int32_t>((jumpstate >> 8) % 5000);
  return now;
}
// A frame whose display and long scene update the network, as the real
// frame does.
void FrameWithUpdates() {
  frames++;
  for (int32_t i = 0; i < 3; i++) NetUpdate();
}

TEST_F(SinglePlayer, UnderSingleTicsEveryTicCopiesTheCommandMadeForItWhateverTheClockDoes) {
  made.clear();
  dispatches = 0;
  D_Game.G_MakeTicCmd = BuildNumbered;
  D_Program.D_DispatchEvents = Dispatch;
  D_CheckNetGame({"glquarn"});
  // A few passes of the clocked runner first, then a frame's update builds
  // commands ahead of the game, as between the passes of the real program.
  for (int32_t pass = 1; pass <= 3; pass++) {
    now = pass;
    D_RunMultipleTicks();
  }
  now = 20;
  NetUpdate();
  ASSERT_GT(maketic, gametic);
  const int32_t sent = nodetics[0];

  // Single tics from here on: the clock jumps between and inside passes.
  D_Game.G_GetNetGameFlags = SingleTicsFlags;
  D_System.I_GetTicCount = JumpingClock;
  D_Program.D_RunFrame = FrameWithUpdates;
  seen.clear();
  frames = 0;
  const int32_t firsttic = gametic;
  for (int32_t pass = 1; pass <= 300; pass++) {
    SCOPED_TRACE(pass);
    const size_t before = made.size();
    dispatches = 0;
    JumpingClock();
    D_RunSingleTic();
    // One command, one dispatch, one tic and one frame a pass.
    ASSERT_EQ(made.size(), before + 1);
    EXPECT_EQ(dispatches, 1);
    ASSERT_EQ(gametic, firsttic + pass);
    EXPECT_EQ(maketic, gametic);
    EXPECT_EQ(frames, pass);
    // The ticker copied the command made in this pass.
    ASSERT_EQ(seen.size(), static_cast<size_t>(pass));
    EXPECT_EQ(seen.back().gametic, gametic - 1);
    EXPECT_EQ(seen.back().cmd, made.back());
  }
  // Nothing was sent or looped back meanwhile.
  EXPECT_FALSE(loopbackpending);
  EXPECT_EQ(nodetics[0], sent);
}

netgameflags_t interpflags;
void InterpFlags(netgameflags_t& f) { f = interpflags; }
int32_t records = 0, undos = 0;
void Record(int32_t, int32_t) { records++; }
bool Apply() { return true; }
void Undo() { undos++; }
void WaitFrame() { frames++; }
int32_t reads = 0;
// Time moves on by a tic every eight readings.
int32_t SlowClock() { return reads++ / 8; }

TEST_F(SinglePlayer, FramesWhileWaitingAreInterpolated) {
  TServiceScope<d_rendererservices_t> d_renderer_scope(D_Renderer);
  struct Case { bool interpolate, oncapped; };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(c.interpolate ? "interpolate" : c.oncapped ? "interpolate on capped" : "none");
    test::ResetNetState();
    reads = 0;
    interpflags = netgameflags_t();
    interpflags.gamestate = interpflags.oldgamestate = interpflags.wipegamestate = GS_LEVEL;
    interpflags.interpolate = c.interpolate;
    interpflags.interpolateoncapped = c.oncapped;
    D_Game.G_GetNetGameFlags = InterpFlags;
    D_System.I_GetTicCount = SlowClock;
    D_Renderer.R_RecordInterpolationState = Record;
    D_Renderer.R_ApplyInterpolation = Apply;
    D_Renderer.R_UndoInterpolation = Undo;
    D_Program.D_RunFrame = WaitFrame;
    D_CheckNetGame({"glquarn"});
    int32_t waitingpasses = 0;
    for (int32_t pass = 0; pass < 30; pass++) {
      records = undos = frames = 0;
      const int32_t before = gametic;
      D_RunMultipleTicks();
      EXPECT_GT(gametic, before);
      if (interpolating) waitingpasses++;
      // The real positions come back before the tics whenever a frame was
      // interpolated, and the state is recorded once per wait.
      EXPECT_EQ(undos, interpolating ? 1 : 0);
      EXPECT_LE(records, 1);
      if (c.oncapped) {
        EXPECT_LE(frames, 1);
      }
      if (!c.interpolate && !c.oncapped) {
        EXPECT_EQ(frames, 1);
      }
    }
    if (c.interpolate || c.oncapped) {
      EXPECT_GT(waitingpasses, 0);
    }
    I_ShutDownNetwork();
  }
}

// A clock in microseconds that only the runner's waits move on, each a
// little later than asked, as a sleep ends. Every wait is noted with the
// time that was left to the next command's tic when it was asked for.
int64_t clockus = 0;
struct wait_t {
  int32_t ms;
  int64_t leftus;
};
std::vector<wait_t> waits;
int32_t UsTicCount() { return static_cast<int32_t>(clockus * 35 / 1000000); }
int64_t UsOfTic(int32_t tic) { return (static_cast<int64_t>(tic) * 1000000 + 34) / 35; }
int32_t UsMillisecondsToTic(int32_t tic) {
  const int64_t left = UsOfTic(tic) - clockus;
  return left > 0 ? static_cast<int32_t>(left / 1000) : 0;
}
void UsWait(int32_t ms) {
  waits.push_back({ms, UsOfTic((UsTicCount() / ticdup + 1) * ticdup) - clockus});
  clockus += ms * 1000 + 70;
}

// Alone in the game, nothing but the clock ends the runner's wait: it
// sleeps once up to the next command's tic, never past it, and the sub-
// millisecond rest in one short wait, instead of a millisecond at a time.
// The tics still follow the clock one by one.
TEST_F(SinglePlayer, AloneTheRunnerSleepsUpToTheNextTicInOneWait) {
  TServiceScope<d_rendererservices_t> d_renderer_scope(D_Renderer);
  struct Case {
    const char* name;
    int32_t dup;
    int32_t state;  // 3: a page of the title sequence
    bool oncapped;
    int32_t framesapass;
  };
  const Case cases[] = {
      {"title page", 1, 3, false, 1},
      {"duplicated tics", 2, 3, false, 1},
      // One interpolated frame while waiting, then the sleep.
      {"level, one frame on capped", 1, GS_LEVEL, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ResetNetState();
    clockus = 12345;
    waits.clear();
    frames = 0;
    interpflags = netgameflags_t();
    interpflags.gamestate = interpflags.oldgamestate = interpflags.wipegamestate = c.state;
    interpflags.interpolateoncapped = c.oncapped;
    D_Game.G_GetNetGameFlags = InterpFlags;
    D_Renderer.R_ApplyInterpolation = Apply;
    D_System.I_GetTicCount = UsTicCount;
    D_System.I_MillisecondsToTic = UsMillisecondsToTic;
    D_System.I_WaitMilliseconds = UsWait;
    if (c.dup == 1) {
      D_CheckNetGame({"glquarn"});
    } else {
      D_CheckNetGame({"glquarn", "-dup", "2"});
    }
    ASSERT_EQ(ticdup, c.dup);
    constexpr int32_t kPasses = 70;
    for (int32_t pass = 1; pass <= kPasses; pass++) {
      SCOPED_TRACE(pass);
      const size_t before = waits.size();
      D_RunMultipleTicks();
      ASSERT_EQ(gametic, pass * c.dup);
      ASSERT_EQ(UsTicCount(), gametic);
      EXPECT_LE(waits.size() - before, 2u);
    }
    EXPECT_EQ(frames, kPasses * c.framesapass);
    ASSERT_FALSE(waits.empty());
    int32_t long_waits = 0;
    for (const wait_t& w : waits) {
      if (w.ms > 1) {
        long_waits++;
        EXPECT_LE(w.ms * 1000, w.leftus) << "a wait past the tic";
      }
      // A short wait only for the rest of a millisecond.
      if (w.ms == 1) {
        EXPECT_LT(w.leftus, 1000);
      }
    }
    EXPECT_GE(long_waits, kPasses - 1);
    I_ShutDownNetwork();
  }
}

int32_t menuticks = 0;
void MenuTick() { menuticks++; }

TEST(NetRunner, WithoutThePeersCommandsTheRunnerReturnsAfterTenTics) {
  TServiceScope<d_frontendservices_t> d_frontend_scope(D_FrontEnd);
  test::TPeerGame game;
  game.Start();
  D_FrontEnd.E_Tick = MenuTick;
  D_FrontEnd.M_Tick = MenuTick;
  D_Game.G_Ticker = [] { ADD_FAILURE() << "a game tic ran without the peer's command"; };
  D_RunMultipleTicks();
  EXPECT_EQ(menuticks, 2);
  EXPECT_EQ(gametic, 0);
  // Our own commands went out to the peer meanwhile.
  EXPECT_GT(maketic, 0);
  uint8_t bytes[NETPACKETSIZE];
  ASSERT_GT(game.peer.Receive(bytes, NETPACKETSIZE), 12);
  // Once the peer's command is there the tic runs.
  D_Game.G_Ticker = DefaultServices<d_gameservices_t>().G_Ticker;
  game.Deliver(game.peer, test::PacketBytes(test::TicPacket(1, 0, 1), 0));
  D_RunMultipleTicks();
  EXPECT_EQ(gametic, 1);
  game.Stop();
}

// With another node in the game its packets can come at any moment: the
// runner keeps looking every millisecond instead of sleeping to the tic.
TEST(NetRunner, WithAnotherNodeTheRunnerStillPollsEveryMillisecond) {
  TServiceScope<d_systemservices_t> d_system_scope(D_System);
  test::TPeerGame game;
  game.Start();
  waits.clear();
  D_System.I_MillisecondsToTic = [](int32_t) { return 20; };
  D_System.I_WaitMilliseconds = [](int32_t ms) { waits.push_back({ms, 0}); };
  D_RunMultipleTicks();
  EXPECT_EQ(gametic, 0);
  ASSERT_FALSE(waits.empty());
  for (const wait_t& w : waits) EXPECT_EQ(w.ms, 1);
  // Once the peer has left, only the clock can end the wait: when the
  // commands built ahead have run, the runner sleeps once up to the tic.
  nodeactive[1] = false;
  static int32_t tic = 0;
  tic = test::TPeerGame::clock;
  D_System.I_GetTicCount = [] { return tic; };
  D_System.I_WaitMilliseconds = [](int32_t ms) {
    waits.push_back({ms, 0});
    tic++;
  };
  waits.clear();
  for (int32_t pass = 0; pass < 50 && waits.empty(); pass++) {
    const int32_t before = gametic;
    D_RunMultipleTicks();
    EXPECT_GT(gametic, before);
  }
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].ms, 20);
  game.Stop();
}

// Before the network start there is no communication block: the exchange
// and the runner do nothing instead of reading through a null block.
TEST(NetRunner, NothingRunsBeforeTheNetworkStart) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  I_ShutDownNetwork();
  ASSERT_EQ(zethcom, nullptr);
  gametic = maketic = 0;
  D_Game.G_Ticker = [] { ADD_FAILURE() << "a game tic ran before the network start"; };
  NetUpdate();
  GetPackets();
  D_RunMultipleTicks();
  EXPECT_FALSE(D_ReceivePacket());
  EXPECT_EQ(gametic, 0);
}

// A peer that holds the game up and stays silent for the silence time is
// taken out as if it had left; one that is ahead of the game stays.
TEST(NetRunner, ASilentPeerThatHoldsTheGameUpLeaves) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  test::TPeerGame game;
  game.Start();
  static std::string message;
  message.clear();
  D_Game.P_SetConsolePlayerMessage = [](const std::string& text) { message = text; };
  game.Deliver(game.peer, test::PacketBytes(test::TicPacket(1, 0, 1), 0));
  D_DropSilentNodes();
  EXPECT_TRUE(nodeactive[1]);
  // Silent, but ahead of this node: the game waits for nobody.
  nodelastheard[1] -= NODESILENCEMS + 1;
  D_DropSilentNodes();
  EXPECT_TRUE(nodeactive[1]);
  // Silent while the game waits for its tic: out.
  nodetics[0] = 5;
  D_DropSilentNodes();
  EXPECT_FALSE(nodeactive[1]);
  EXPECT_FALSE(playeringame[1]);
  EXPECT_EQ(message, "Player 2 left the game");
  EXPECT_EQ(netstats.droppednodes, 1);
  game.Stop();
}

}  // namespace
}  // namespace quarn
