// Network races on 127.0.0.1: two to four racing nodes (the program with
// the demo maker's race-path driver at the wheel of each node's own car), each
// in its own folder with the generated game data, race on the first
// generated track. Every node writes the state hash of every level tic; the
// nodes must agree on every one. The clock of the nodes runs four times as
// fast as real time, which changes nothing in the game but its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/d_ticcmd.h"
#include "platform/sys_net.h"
#include "platform/sys_process.h"
#include "platform/sys_time.h"
#include "program_runner.h"
#include "support/test_support.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

uint16_t FreePort() {
  const int32_t s = Sys_UDPSocket();
  Sys_BindSocket(s, 0);
  const uint16_t port = Sys_SocketPort(s);
  Sys_CloseSocket(s);
  return port;
}

// The generated container, the system pak and a settings file of two laps,
// made once and copied into every node's folder.
const std::string& GameFolder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  static test::TTempFolder temp;
  folder = temp.Path() + "/game";
  fs::create_directories(folder);
  int32_t made = -1;
  const int32_t pid =
      Sys_StartProcess({test::BuildDir() + "/bin/legacydata", "container", "QUARNB.VOZ"}, folder, folder + ".ld.out");
  EXPECT_TRUE(pid > 0 && Sys_WaitProcess(pid, 120000, made) && made == 0) << test::ReadText(folder + ".ld.out");
  fs::copy_file(test::BuildDir() + "/bin/Quarn.pk3", folder + "/Quarn.pk3");
  test::WriteFile(folder + "/race.ini", "[Quarn ver 1.50]\r\n[Game]\r\nnumlaps=2\r\n");
  return folder;
}

struct TNode {
  std::string folder;
  int32_t pid = -1;
  int32_t exitcode = -1;
  std::string Output() const { return test::ReadText(folder + ".out"); }
  std::vector<std::string> Hashes() const { return test::Lines(test::ReadText(folder + "/hashes.txt")); }
  // The lines the racing node printed after "netracer: ".
  std::vector<std::string> Reports(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& l : test::Lines(Output()))
      if (l.rfind("netracer: " + start, 0) == 0) found.push_back(l.substr(10));
    return found;
  }
  // A count of the network's counts line.
  int32_t NetCount(const std::string& name) const {
    const std::vector<std::string> net = Reports("net ");
    if (net.empty()) return -1;
    const size_t at = net.back().find(" " + name + " ");
    return at == std::string::npos ? -1 : std::atoi(net.back().c_str() + at + name.size() + 2);
  }
};

// Starts the nodes: extra[i] are node i's test switches.
std::vector<TNode> StartRace(const std::string& root, const std::vector<std::vector<std::string>>& extra,
                             const std::vector<std::string>& game = {"-warp", "1", "1"}) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const size_t n = extra.size();
  std::vector<uint16_t> ports;
  for (size_t i = 0; i < n; ++i) ports.push_back(FreePort());
  std::vector<TNode> nodes(n);
  for (size_t i = 0; i < n; ++i) {
    TNode& node = nodes[i];
    node.folder = root + "/n" + std::to_string(i + 1);
    fs::create_directories(node.folder);
    for (const char* f : {"QUARNB.VOZ", "Quarn.pk3", "race.ini"})
      fs::copy_file(GameFolder() + "/" + f, node.folder + "/" + f);
    std::vector<std::string> argv = {test::BuildDir() + "/bin/netracer", "--hashes", "hashes.txt", "--clock", "4"};
    argv.insert(argv.end(), extra[i].begin(), extra[i].end());
    argv.insert(argv.end(), {"-config", "race.ini", "-nodraw", "-nosound", "-nomusic"});
    argv.insert(argv.end(), game.begin(), game.end());
    argv.insert(argv.end(), {"-port", std::to_string(ports[i]), "-net", std::to_string(i + 1)});
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      argv.insert(argv.end(), {".127.0.0.1", ":" + std::to_string(ports[j])});
    }
    node.pid = Sys_StartProcess(argv, node.folder, node.folder + ".out");
    EXPECT_GT(node.pid, 0);
  }
  return nodes;
}

void WaitAll(std::vector<TNode>& nodes, int32_t seconds = 540) {
  for (TNode& node : nodes) {
    // A node already waited for (its exit code taken) is not waited for again.
    if (node.pid <= 0 || node.exitcode != -1) continue;
    if (!Sys_WaitProcess(node.pid, seconds * 1000, node.exitcode)) {
      Sys_KillProcess(node.pid);
      node.exitcode = -1;
    }
  }
}

// How many leading hash lines two nodes share, and whether both have them all.
size_t SameHashes(const TNode& a, const TNode& b) {
  const std::vector<std::string> ha = a.Hashes(), hb = b.Hashes();
  size_t same = 0;
  while (same < ha.size() && same < hb.size() && ha[same] == hb[same]) ++same;
  return same;
}

// The tics both nodes ran (up to where the first one ended) in step.
size_t TicsInStep(const TNode& a, const TNode& b) {
  const size_t both = std::min(a.Hashes().size(), b.Hashes().size());
  return SameHashes(a, b) >= both ? both : 0;
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

struct TRaceCase {
  size_t nodes;
  bool championship;
};

// Every car leaves its place on the grid and finishes both laps; the result
// pages agree on every node, every tic's state is the same on every node;
// in a championship the next race starts on every node after the pages.
void RaceTwoLapsInStep(const std::vector<TRaceCase>& cases) {
  for (const TRaceCase c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes");
    test::TTempFolder temp;
    std::vector<std::vector<std::string>> extra(c.nodes);
    for (size_t i = 0; i < c.nodes; ++i) {
      if (c.championship) extra[i] = {"--endlevel", "2"};
      else extra[i] = {"--endresults", "35"};
    }
    // One player turns the result pages; every node follows its commands.
    extra[0].push_back("--pages");
    std::vector<std::string> game = {"-warp", "1", "1"};
    if (c.championship) game.insert(game.end(), {"-gametype", "1"});
    std::vector<TNode> nodes = StartRace(temp.Path(), extra, game);
    WaitAll(nodes);
    for (const TNode& node : nodes) ASSERT_EQ(node.exitcode, 0) << Tail(node.Output());

    const std::vector<std::string> results = nodes[0].Reports("results");
    ASSERT_EQ(results.size(), 1u) << Tail(nodes[0].Output());
    std::set<int32_t> places;
    for (size_t p = 1; p <= c.nodes; ++p) {
      const std::string field = " " + std::to_string(p) + ":";
      const size_t at = results[0].find(field);
      ASSERT_NE(at, std::string::npos) << results[0];
      places.insert(std::atoi(results[0].c_str() + at + field.size()));
    }
    // Each player has a place of its own among the field.
    EXPECT_EQ(places.size(), c.nodes) << results[0];
    for (const TNode& node : nodes) {
      EXPECT_EQ(node.Reports("results"), results) << node.folder;
      const std::vector<std::string> cars = node.Reports("player ");
      ASSERT_EQ(cars.size(), c.nodes) << node.folder;
      for (const std::string& car : cars) {
        int32_t player = 0, lap = 0, moved = 0;
        ASSERT_EQ(std::sscanf(car.c_str(), "player %d lap %d moved %d", &player, &lap, &moved), 3) << car;
        EXPECT_GE(lap, 2) << car;       // both laps done
        EXPECT_GT(moved, 1000) << car;  // far from its grid place
      }
      EXPECT_EQ(node.Reports("levels " + std::string(c.championship ? "2" : "1")).size(), 1u)
          << Tail(node.Output());
    }
    // Every tic up to where the first node ended is the same everywhere.
    size_t shortest = nodes[0].Hashes().size();
    for (const TNode& node : nodes) shortest = std::min(shortest, node.Hashes().size());
    EXPECT_GT(shortest, 2000u);
    for (size_t i = 1; i < c.nodes; ++i) EXPECT_GE(SameHashes(nodes[0], nodes[i]), shortest) << nodes[i].folder;
  }
}

TEST(NetRace, TwoAndFourNodesRaceTwoLapsInStepToTheSameResults) {
  RaceTwoLapsInStep({{2, false}, {4, false}});
}

// One node turns the championship's pages; all four go into the next race
// in step.
TEST(NetRace, FourNodesRaceAChampionshipInStepIntoItsNextRace) { RaceTwoLapsInStep({{4, true}}); }

// One node's car is moved aside by the test: the other node's consistency
// check sees its commands carry another position and stops the game.
TEST(NetRace, AForcedDesyncIsCaughtByTheConsistencyCheck) {
  test::TTempFolder temp;
  std::vector<TNode> nodes = StartRace(temp.Path(), {{"--endtic", "700"}, {"--desync", "300", "--endtic", "700"}});
  WaitAll(nodes);
  EXPECT_EQ(nodes[0].exitcode, 1) << Tail(nodes[0].Output());
  const std::string out = nodes[0].Output();
  EXPECT_NE(out.find("I_Error: G_Ticker(): consistency failure ("), std::string::npos) << Tail(out);
  // Up to the moved tic both nodes ran alike.
  EXPECT_GE(SameHashes(nodes[0], nodes[1]), 290u);
  EXPECT_EQ(nodes[1].Reports("moved the car at tic 300").size(), 1u) << Tail(nodes[1].Output());
}

// Savegames asked for on the same tic on two nodes hold the same bytes.
TEST(NetRace, ASaveOnOneNodesCommandWritesTheSameBytesOnEveryNode) {
  test::TTempFolder temp;
  // Both players ask for a save on the same tic: each node writes the one
  // its player typed, and no node writes another's.
  std::vector<TNode> nodes =
      StartRace(temp.Path(), {{"--save", "400", "--endtic", "500"}, {"--save", "400", "--endtic", "500"}});
  WaitAll(nodes);
  std::vector<std::string> files;
  for (const TNode& node : nodes) {
    ASSERT_EQ(node.exitcode, 0) << Tail(node.Output());
    // Each node saves under the name its player typed, and only that.
    std::vector<std::string> saves;
    for (const auto& entry : fs::recursive_directory_iterator(node.folder)) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      if (name.size() >= 4 && name.substr(name.size() - 4) == ".sav") saves.push_back(entry.path().string());
    }
    ASSERT_EQ(saves.size(), 1u) << node.folder;
    files.push_back(test::ReadBytes(saves[0]));
  }
  ASSERT_GT(files[0].size(), 10000u);
  ASSERT_EQ(files[0].size(), files[1].size());
  // The description of the first 24 bytes is what the issuing node typed:
  // the tic command carries only the save's request, not its text.
  EXPECT_EQ(files[0].substr(0, 8), std::string("netsave\0", 8));
  size_t firstdiff = 24;
  while (firstdiff < files[0].size() && files[0][firstdiff] == files[1][firstdiff]) ++firstdiff;
  EXPECT_EQ(firstdiff, files[0].size()) << "first difference at byte " << firstdiff;
  EXPECT_GE(TicsInStep(nodes[0], nodes[1]), 450u);
}

// Lost packets on the way out (every 7th of one node) and refused sends
// (every 5th of the other fails as a firewall's EPERM): the lost tics are
// sent again and the race runs on in step. A stranger sends random bytes
// and well-formed packets to both ports, and one node is handed old
// packets again: nothing of it changes the game, and all of it is counted.
TEST(NetRace, LostRefusedStrangeAndReplayedPacketsChangeNothing) {
  test::TTempFolder temp;
  std::vector<TNode> nodes = StartRace(temp.Path(), {{"--dropsend", "7", "--replay", "13", "--endtic", "900"},
                                                    {"--failsend", "5", "--endtic", "900"}});
  // The stranger: a socket of its own on 127.0.0.1, sending while the
  // nodes start and race (paced, bounded in count).
  const int32_t stranger = Sys_UDPSocket();
  ASSERT_GE(stranger, 0);
  ASSERT_TRUE(Sys_BindSocket(stranger, 0));
  std::mt19937 random(52);
  const int64_t until = Sys_MonotonicNanoseconds() + int64_t{60} * 1000000000;
  int32_t sent = 0;
  while (Sys_MonotonicNanoseconds() < until && sent < 400) {
    bool running = false;
    for (TNode& node : nodes) {
      int32_t code = 0;
      if (node.exitcode == -1 && Sys_WaitProcess(node.pid, 0, code)) node.exitcode = code;
      running = running || node.exitcode == -1;
    }
    if (!running) break;
    for (TNode& node : nodes) {
      // The node's port is on its command line, printed by the program.
      const std::string out = node.Output();
      const size_t at = out.find("Using Port ");
      if (at == std::string::npos) continue;
      sysnetaddr_t to;
      to.address = 0x7F000001;
      to.port = static_cast<uint16_t>(std::atoi(out.c_str() + at + 11));
      uint8_t bytes[NETPACKETSIZE];
      int32_t length = 0;
      if (sent % 2 == 0) {
        length = 1 + static_cast<int32_t>(random() % NETPACKETSIZE);
        for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(random());
      } else {
        // A well-formed tic packet of player 2 with a tic near the start.
        netpacket_t packet;
        packet.starttic = static_cast<uint8_t>(sent);
        packet.player = 1;
        packet.numtics = 2;
        packet.cmds[0].forwardmove = 50;
        packet.cmds[1].angleturn = 1000;
        D_WritePacket(packet, bytes);
        length = 12 + 2 * TICCMDSIZE;
        uint32_t sum = 0x1234567;
        for (int32_t w = 1; w < length / 4; ++w)
          sum += static_cast<uint32_t>(bytes[4 * w]) | (static_cast<uint32_t>(bytes[4 * w + 1]) << 8) |
                 (static_cast<uint32_t>(bytes[4 * w + 2]) << 16) | (static_cast<uint32_t>(bytes[4 * w + 3]) << 24);
        sum &= NCMD_CHECKSUM;
        for (int32_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(sum >> (8 * i));
      }
      Sys_UDPSend(stranger, bytes, length, to);
      ++sent;
    }
    Sys_SleepMilliseconds(50);
  }
  Sys_CloseSocket(stranger);
  WaitAll(nodes);
  for (const TNode& node : nodes) {
    ASSERT_EQ(node.exitcode, 0) << Tail(node.Output());
    EXPECT_GT(node.NetCount("unknownsender"), 0) << node.folder;
  }
  EXPECT_GT(sent, 20);
  EXPECT_GT(nodes[1].NetCount("sendfailures"), 50);
  EXPECT_GT(nodes[0].NetCount("stale"), 10);
  // In step through the race; the very last tic may already see the other
  // node's leaving.
  EXPECT_GE(SameHashes(nodes[0], nodes[1]), 850u);
}

// Of four players, one leaves through the menus' quit (its exit packet tells
// the others) and one vanishes without a word: the others take each out
// (the silent one once it has held the game up for the silence time) and
// race on in step.
TEST(NetRace, APlayerWhoLeavesOrVanishesLeavesTheOthersRacing) {
  test::TTempFolder temp;
  std::vector<TNode> nodes = StartRace(temp.Path(), {{"--endtic", "900"},
                                                    {"--endtic", "900"},
                                                    {"--endtic", "300"},
                                                    {"--vanish", "500"}});
  WaitAll(nodes);
  for (size_t i : {0u, 1u}) {
    const TNode& node = nodes[i];
    ASSERT_EQ(node.exitcode, 0) << Tail(node.Output());
    const std::string out = node.Output();
    EXPECT_NE(out.find("Player 3 left the game"), std::string::npos) << Tail(out);
    EXPECT_NE(out.find("Player 4 left the game"), std::string::npos) << Tail(out);
    EXPECT_EQ(node.NetCount("droppednodes"), 1) << node.folder;
    // The node races on to its end at tic 900; the end is seen after the
    // pass of tics that reaches it, so the last level tic may lie a few
    // tics beyond.
    const std::vector<std::string> end = node.Reports("levels 1, last level tic ");
    ASSERT_EQ(end.size(), 1u) << Tail(out);
    const int32_t last = std::atoi(end[0].c_str() + std::string("levels 1, last level tic ").size());
    EXPECT_TRUE(last >= 899 && last < 935) << end[0];
  }
  EXPECT_EQ(nodes[2].exitcode, 0) << Tail(nodes[2].Output());
  EXPECT_EQ(nodes[3].Reports("vanishing at tic 500").size(), 1u) << Tail(nodes[3].Output());
  EXPECT_GE(TicsInStep(nodes[0], nodes[1]), 850u);
}

}  // namespace
}  // namespace quarn
