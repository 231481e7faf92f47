// Writes the fuzz targets' seeds below fuzz/<folder>/seeds/fuzz_<name>/ with
// the project's own means: the legacy-data generator's pictures, tracks and
// containers, the engine's WAD writer and settings writer, packets from the
// packet writer, and texts of the forms the readers take. Run once after a
// format changes:  fuzzseeds <source folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/m_misc.h"
#include "base/w_wadwriter.h"
#include "legacydata/ld_container.h"
#include "legacydata/ld_game.h"
#include "legacydata/ld_legacy.h"
#include "base/d_services.h"
#include "sound/sf2_fixture.h"

using namespace quarn;

namespace {

// Builds each seed as a byte string in memory and hands it to one writer, which places it by
// folder, target and name below this root. Main must set the root before the first group of seeds
// runs. Small helpers wrap the payloads into containers and number fields, and many seeds carry a
// few leading bytes before the payload. The network group puts its own driver hooks and clock into
// the engine, plays real exchanges to catch their packets, and resets the hooks at its end.
std::filesystem::path root;

// Missing folders are made on the way. The file is truncated, so a second run replaces a seed of
// the same name, while files under other names stay. Binary mode keeps line ends and zero bytes as
// given.
void Seed(const std::string& folder, const std::string& target, const std::string& name, const std::string& bytes) {
  const std::filesystem::path dir = root / "fuzz" / folder / "seeds" / target;
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Only the low 16 bits are kept, so a size stored this way must not exceed 65535. For example, 300
// becomes the bytes 44 and 1.
std::string Le16(int32_t v) { return std::string{static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)}; }

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 255);
  return s;
}

std::string WadOf(const std::vector<std::pair<std::string, std::string>>& lumps) {
  TWadWriter wad;
  for (const auto& [name, bytes] : lumps) {
    // An entry without bytes is written as a separator, which is how the markers such as F_START
    // and the map header E1M1 are given in the lists below.
    if (bytes.empty())
      wad.AddSeparator(name);
    else
      wad.AddString(name, bytes);
  }
  TDMemoryStream stream;
  wad.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Builds either layout in one pass: data and directory grow side by side, and each entry's
// position is 12, the header's size, plus the data gathered before it. A PACK entry is 64 bytes
// with a 56-byte name; the other form has 32 bytes with a 16-byte name. Resizing pads short names
// with zeros and cuts longer ones.
std::string PackOf(const char* id, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string data, dir;
  const bool pack = std::string(id) == "PACK";
  const size_t namesize = pack ? 56 : 16;
  for (const auto& [name, bytes] : files) {
    std::string n = name;
    n.resize(namesize, '\0');
    if (pack) {
      dir += n + Le32(12 + static_cast<uint32_t>(data.size())) + Le32(static_cast<uint32_t>(bytes.size()));
    } else {
      // WAD2: position, disk size, size, type, compression, two pad bytes, name.
      dir += Le32(12 + static_cast<uint32_t>(data.size())) + Le32(static_cast<uint32_t>(bytes.size())) +
             Le32(static_cast<uint32_t>(bytes.size())) + std::string("B\0\0\0", 4) + n;
    }
    // Added only after the entry is written, because the entry needs the data size before its own
    // bytes.
    data += bytes;
  }
  // PACK stores the directory's position and its size in bytes, while the other form stores the
  // number of files and then the position. With files of 11 and 13 bytes, a PACK has them at 12
  // and 23, the directory at 36 and a directory size of 128.
  if (pack) return "PACK" + Le32(12 + static_cast<uint32_t>(data.size())) + Le32(static_cast<uint32_t>(dir.size())) + data + dir;
  return std::string(id) + Le32(static_cast<uint32_t>(files.size())) + Le32(12 + static_cast<uint32_t>(data.size())) +
         data + dir;
}

// Makes a picture that is the same on every run, stored row by row. Every fifth diagonal is 255,
// and the other pixels lie between 16 and 215, so 255 never comes from the second formula. Pixel
// (1, 0), for example, is 16 + 7 = 23.
ldpicture_t Picture(int32_t width, int32_t height) {
  ldpicture_t p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x + y) % 5 == 0 ? 255 : 16 + (x * 7 + y) % 200);
  return p;
}

// The rows flag goes straight to the encoder; the seeds below use both settings. A failure is
// printed with its reason and does not end the run.
std::string IS2(int32_t width, int32_t height, bool rows) {
  std::vector<uint8_t> out;
  std::string error;
  if (!LD_EncodeIS2(Picture(width, height), rows, out, error)) std::fprintf(stderr, "IS2: %s\n", error.c_str());
  return Bytes(out);
}

std::string Container(const std::vector<ldentry_t>& entries) {
  std::vector<uint8_t> out;
  std::string error;
  if (!LD_WriteContainer(entries, out, error)) std::fprintf(stderr, "container: %s\n", error.c_str());
  return Bytes(out);
}

std::vector<uint8_t> Vec(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void BaseSeeds() {
  Seed("base", "fuzz_wad", "markers", WadOf({{"F_START", ""}, {"FLOOR1", std::string(64, 'a')}, {"F_END", ""},
                                             {"S_START", ""}, {"TROOA1", "sprite"}, {"S_END", ""},
                                             {"GAMEDEF", "Thing 1\nSpeed = 8\n"}}));
  Seed("base", "fuzz_wad", "map", WadOf({{"E1M1", ""}, {"THINGS", std::string(20, '\1')}, {"LINEDEFS", std::string(14, '\2')},
                                         {"PK3ENTRY", "MODELS\\A.MD2"}}));
  Seed("base", "fuzz_pak", "pack", std::string(1, '\1') + PackOf("PACK", {{"MODELS\\CAR.MD2", "model bytes"},
                                                                          {"ACTORDEF", "ACTOR A 1 { }"}}));
  Seed("base", "fuzz_pak", "wad2", std::string(1, '\1') + PackOf("WAD2", {{"CONCHARS", "chars"}, {"PALETTE", std::string(48, '\7')}}));
  Seed("base", "fuzz_pak", "wad", std::string(1, '\3') + WadOf({{"ACTORDEF", "ACTOR B 2 { }"}, {"TEXT", "hello"}}));

  // The length 8 is passed because the prefix starts with a zero byte; built from the bare
  // literal, the string would be empty.
  Seed("base", "fuzz_tokenizer", "actor", std::string("\0\1\2\7\0\0\3\6", 8) +
                                              "ACTOR Imp2 : Imp 3010 // a comment\n{\n  Health 80 +FLOATBOB\n  Speed 1.5, -3\n"
                                              "  Obituary \"%o was \\\"hit\\\"\"\n  skip alias (a, b)\n}\n");
  Seed("base", "fuzz_tokenizer", "numbers", std::string("\1\2\1\2\0\5\3\6", 8) + "0x1F $20 #31 1e5 -7 .5 1.5.5 99999999999 \"q\"\r\nend");

  // The settings text comes from the engine's own writer, so it follows the current format. The
  // file passes through the current folder, not the seed root, and is removed once it has been
  // read.
  basedefaultname = "fuzz-settings.ini";
  M_LoadDefaults();
  M_SaveDefaults();
  std::string settings;
  {
    // The inner block closes the file before it is removed, which some systems require.
    std::ifstream f("fuzz-settings.ini", std::ios::binary);
    settings.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove("fuzz-settings.ini");
  // The start of the file: the version line, a group or two.
  Seed("base", "fuzz_settings", "head", settings.substr(0, settings.find("[", settings.find("[", 1) + 1)));
  Seed("base", "fuzz_settings", "short", "[Quarn ver 2.05]\r\n[Display]\r\nscreenwidth=800\r\nfullscreen=false\r\n"
                                         "[Game]\r\npilotname=Ana=B\r\nnosuch=1\r\n=\r\n");

  Seed("base", "fuzz_commandfile", "settings", "// a comment\r\nset screenwidth 800\r\nget screenwidth\r\nscreenwidth\r\n"
                                               "typeof fullscreen\r\ndefault screenwidth\r\ncmdlist S*\r\n");
  Seed("base", "fuzz_commandfile", "files", "dir *.*\r\ntype notes.txt\r\nexec other.con\r\nsavelumptodisk A b\r\n"
                                            "cd\r\nlumpsize 0\r\nprintf %s %d\r\nwriteln hello\r\n");

  // One, three and twelve tics give a short, a middle and a long packet. Each command's move and
  // turn grow with its index, so the tics of one packet differ from each other.
  for (int32_t n : {1, 3, 12}) {
    netpacket_t p;
    p.player = 1;
    p.starttic = 0;
    p.numtics = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
      p.cmds[i].forwardmove = static_cast<int8_t>(i);
      p.cmds[i].angleturn = static_cast<int16_t>(i * 100);
    }
    std::vector<uint8_t> bytes(NETPACKETSIZE);
    D_WritePacket(p, bytes.data());
    // A packet is 12 bytes plus 15 for each tic: 27, 57 and 192 bytes here. The record keeps this
    // length in a single byte, so 16 tics (252 bytes) would still fit but 17 would not.
    const int32_t length = 12 + 15 * n;
    // Node 1, the packet's length, checksum mended by the target.
    std::string record = std::string(1, '\0') + std::string(1, static_cast<char>(length)) + std::string(1, '\3') +
                         std::string(bytes.begin(), bytes.begin() + length);
    // The same record is written twice, so the second packet repeats tics that the first has
    // already brought.
    Seed("base", "fuzz_packet", "tics" + std::to_string(n), std::string("\x13\x00", 2) + record + record);
  }
}

// The network start as two nodes of a game play it: the packets are what
// the arbiter's exchange and a joining node's tic exchange send, caught at
// the driver.
std::vector<std::string> sentpackets;
// These are handed out in list order, with nextanswer as the index of the next one. Both must be
// set anew before each exchange.
std::vector<std::string> answerpackets;
size_t nextanswer = 0;
// Moves on by one at each reading, so time passes for code that waits on the clock although
// nothing really sleeps.
int32_t seedclock = 0;

// Stands in for the driver's send. It copies the bytes out of the shared block at once, since the
// next send or receive writes over them.
void CatchSend() {
  sentpackets.push_back(std::string(reinterpret_cast<const char*>(zethcom->data), static_cast<size_t>(zethcom->datalength)));
}

// Stands in for the driver's receive. Node -1 means that nothing has arrived, and it stays so once
// the list is used up. The index has already moved on when the node is set, so the first answer
// comes from node 1, the second from node 2.
void ReplayAnswers() {
  zethcom->remotenode = -1;
  if (nextanswer >= answerpackets.size()) return;
  const std::string& p = answerpackets[nextanswer++];
  std::memcpy(zethcom->data, p.data(), p.size());
  zethcom->remotenode = static_cast<int16_t>(nextanswer);
  zethcom->datalength = static_cast<int16_t>(p.size());
}

// A datagram record of the target: node byte (node 1 + byte), length, no mend.
std::string Datagram(int32_t node, const std::string& packet) {
  // The length has one byte, so a packet may hold at most 255 bytes. Node 1 is written as byte 0.
  return std::string(1, static_cast<char>(node - 1)) + std::string(1, static_cast<char>(packet.size())) +
         std::string(1, '\0') + packet;
}

// Works in two stages. First it sends one tic packet for each player and keeps what the driver was
// given; then, for each kind of game, it runs the arbiter against those packets and catches the
// setup packet. From the two it puts together one seed for the arbiter's side and one for a
// joining node's side.
void NetSetupSeeds() {
  static zethcom_t block;
  block = zethcom_t();
  block.id = ZETHCOMID;
  block.ticdup = 1;
  zethcom = &block;
  netsend = CatchSend;
  netget = ReplayAnswers;
  netgame = true;
  // Clock, waiting and input are replaced together, so the exchange runs without real delays and
  // without touching input devices.
  D_System.I_GetTicCount = [] { return seedclock++; };
  D_System.I_WaitMilliseconds = [](int32_t) {};
  D_System.I_PollInput = [] {};

  // The first tic packet each player sends: one command.
  std::vector<std::string> answers;
  for (int32_t player = 0; player < MAXPLAYERS; ++player) {
    // A cleared buffer keeps the previous player's values out of this packet. The turn is 640
    // times the player's number, so player 3 sends 1920 and the packets can be told apart.
    netbuffer = netpacket_t();
    netbuffer.player = static_cast<uint8_t>(player);
    netbuffer.numtics = 1;
    netbuffer.cmds[0].forwardmove = 25;
    netbuffer.cmds[0].angleturn = static_cast<int16_t>(player * 640);
    block.numnodes = MAXPLAYERS;
    // Emptied before each send, so that entry 0 is this player's packet. If nothing was sent,
    // at(0) throws instead of writing a wrong seed.
    sentpackets.clear();
    HSendPacket(1, 0);
    answers.push_back(sentpackets.at(0));
  }

  // The shape byte of the target for a game of that many nodes where this
  // node is that player: 2 + shape % 3 nodes, the player (shape >> 2) % nodes.
  auto shape = [](int32_t nodes, int32_t player) {
    // Tries bytes from 0 upwards until both formulas fit. Two nodes with player 1 give 6, as 2 + 6
    // % 3 = 2 and (6 >> 2) % 2 = 1; four nodes with player 1 give 5. The search ends only for 2 to
    // 4 nodes and a player below that number.
    int32_t b = 0;
    while (2 + b % 3 != nodes || (b >> 2) % nodes != player) ++b;
    return static_cast<char>(b);
  };
  // One game to start. The single flags value sets five yes-or-no options at once, so the seeds
  // hold them all off or all on. The nocar row has -1 as its car, and its map number is 63.
  struct Start { const char* name; int32_t nodes, skill, episode, map, deathmatch, laps, carclass, mode, car; bool flags; };
  const Start starts[] = {
      {"race", 2, 2, 1, 1, 0, 3, 0, 1, 7, false},
      {"deathmatch", 4, 4, 0, 12, 2, 10, 2, 2, 39, true},
      {"nocar", 3, 0, 3, 63, 1, 2, 1, 0, -1, false},
  };
  for (const Start& s : starts) {
    // Starts from a cleared record, so fields not set below have the same value in every game.
    netstartinfo = netstartinfo_t();
    netstartinfo.startskill = s.skill;
    netstartinfo.startepisode = s.episode;
    netstartinfo.startmap = s.map;
    netstartinfo.deathmatch = s.deathmatch;
    netstartinfo.nomonsters = s.flags;
    netstartinfo.respawnparm = s.flags;
    netstartinfo.allowplayerjumps = s.flags;
    netstartinfo.spawnrandommonsters = s.flags;
    netstartinfo.floorsplash = s.flags;
    netstartinfo.racelaps = s.laps;
    netstartinfo.racecarclass = s.carclass;
    netstartinfo.racemode = s.mode;
    netstartinfo.racecar = s.car;
    // The arbiter, answered by every other player from its own node.
    block.numnodes = block.numplayers = static_cast<int16_t>(s.nodes);
    block.consoleplayer = 0;
    consoleplayer = 0;
    // Only this node's player is known at the start; -1 marks the other nodes as not yet matched
    // to a player.
    for (int32_t i = 0; i < MAXNETNODES; ++i) nodeplayer[i] = i == 0 ? 0 : -1;
    loopbackpending = false;
    // Player 0 is the arbiter itself, so the answers begin at player 1: one packet for the
    // two-node race, three for the four-node game. Their order matters, because the receive hook
    // derives the node from the position in the list.
    answerpackets.assign(answers.begin() + 1, answers.begin() + s.nodes);
    nextanswer = 0;
    // Must be empty before the exchange, since the first packet caught after this point is taken
    // as the setup packet.
    sentpackets.clear();
    D_ArbitrateNetStart();
    const std::string setup = sentpackets.at(0);
    std::string arbiter(1, shape(s.nodes, 0));
    arbiter += '\0';
    // Node and player numbers agree here: node 2 sends player 2's packet. The bytes before the
    // datagrams are the shape byte and a zero.
    for (int32_t node = 1; node < s.nodes; ++node) arbiter += Datagram(node, answers[static_cast<size_t>(node)]);
    Seed("base", "fuzz_netsetup", std::string("arbiter-") + s.name, arbiter);
    // A joining node (player 2) sees the arbiter's tic packet first, then its
    // setup packet, then its first tic packet of the game again.
    std::string join(1, shape(s.nodes, 1));
    join += '\0';
    join += Datagram(1, answers[0]) + Datagram(1, setup) + Datagram(1, answers[0]);
    Seed("base", "fuzz_netsetup", std::string("join-") + s.name, join);
  }

  // The block and hooks exist only for this function, so the globals are cleared and the three
  // services go back to the defaults of a freshly made service record.
  zethcom = nullptr;
  netgame = false;
  netsend = netget = nullptr;
  D_System.I_GetTicCount = d_systemservices_t{}.I_GetTicCount;
  D_System.I_WaitMilliseconds = d_systemservices_t{}.I_WaitMilliseconds;
  D_System.I_PollInput = d_systemservices_t{}.I_PollInput;
}

// Covers pictures, a track and whole containers. The same encoders serve the single-format seeds
// and the container entries, so both kinds follow a format change together.
void RacingSeeds() {
  Seed("racing", "fuzz_is2", "columns", std::string(1, '\0') + IS2(12, 9, false));
  Seed("racing", "fuzz_is2", "rows", std::string(1, '\6') + IS2(17, 5, true));
  std::vector<uint8_t> pix;
  std::string error;
  LD_EncodePIX(Picture(320, 3), pix, error);
  uint8_t palette[768];
  LD_MakePalette(palette);
  Seed("racing", "fuzz_is2", "pix", std::string(1, '\1') + Bytes(pix));
  // The palette comes first and the picture after it, behind a leading byte that differs from the
  // plain picture's.
  Seed("racing", "fuzz_is2", "pixpal", std::string(1, '\5') + Bytes(LD_EncodePAL(palette)) + Bytes(pix));

  const ldtrack_t track = LD_MakeTrack(0);
  // Only the first two parts have a stored size. The third needs none, as it is last and runs to
  // the end of the seed.
  Seed("racing", "fuzz_trackmap", "track0", std::string(1, '\0') + Le16(static_cast<int32_t>(track.dat.size())) +
                                                Le16(static_cast<int32_t>(track.sec.size())) + Bytes(track.dat) +
                                                Bytes(track.sec) + Bytes(track.pth));

  // A small container with one of every kind of entry.
  std::vector<uint8_t> tiles = LD_MakeTileSet();
  // Brings the tile set to exactly 8192 bytes, which keeps the containers small.
  tiles.resize(2 * 4096);
  std::vector<ldentry_t> entries;
  entries.push_back({"GRAFS.PAL", LD_EncodePalette(palette, true)});
  entries.push_back({"GRAFS.DAT", tiles});
  entries.push_back({"1.IS2", Vec(IS2(9, 8, false))});
  entries.push_back({"TITLE.IS2", Vec(IS2(11, 7, true))});
  entries.push_back({"XPR020.IS2", Vec(IS2(5, 5, false))});
  entries.push_back({"MENU.PIX", pix});
  entries.push_back({"MENU.PAL", LD_EncodePAL(palette)});
  // The list names just this one track, and the three MAP00 entries that follow are its parts, so
  // list and map data belong together.
  entries.push_back({"CIRCUITS.LST", Vec(LD_MakeCircuitList({track}))});
  entries.push_back({"MAP00.DAT", track.dat});
  entries.push_back({"MAP00.SEC", track.sec});
  entries.push_back({"MAP00.PTH", track.pth});
  // Raw bytes with a given length, eight here and four in the next entry; there is no header
  // around them.
  entries.push_back({"CRASH.RAW", Vec(std::string("\x10\x20\x30\x40\x50\x60\x70\x7f", 8))});
  entries.push_back({"MOTOR0.RAW", Vec(std::string("\x01\x02\x03\x04", 4))});
  entries.push_back({"MENUS.S3M", Vec(std::string(96, '\0'))});
  entries.push_back({"CAR.I3D", Vec(std::string(64, '\1'))});
  Seed("racing", "fuzz_container", "small", Container(entries));
  Seed("racing", "fuzz_container_nomapflats", "small", Container(entries));
  // Only the names the converter looks for, each with a few bytes.
  std::vector<ldentry_t> names;
  // Each entry holds the three bytes of abc, so the names are of the expected forms while the
  // contents are far too short to be real data.
  for (const char* n : {"GRAFS.PAL", "MAP01.DAT", "MAP01.SEC", "MAP01.PTH", "07.IS2", "SPRK01AA.IS2", "A.PIX", "MOTOR1.RAW"})
    names.push_back({n, Vec("abc")});
  Seed("racing", "fuzz_container_nomapflats", "names", Container(names));
}

void DefinitionSeeds() {
  Seed("definitions", "fuzz_dehacked", "things", "Patch File for DeHackEd v3.0\n\nDoom version = 21\nPatch format = 6\n\n"
                                                 "Thing 1 (Player)\nSpeed = 8\nBits = SOLID+SHOOTABLE\nHit points = 90\n\n"
                                                 "Frame 30\nDuration = 4\nNext frame = 31\nCodep frame = Look\n\n"
                                                 "Frame New 3\nNext frame = New 1\n\nPointer 1 (Frame 2)\nCodep Frame = 3\n");
  // In the first block, 4 4 gives the lengths of the old and the new text, which follow with
  // nothing between them: TROO is to become BOSS. The rest has one short block of many other
  // kinds, ending with an include.
  Seed("definitions", "fuzz_dehacked", "texts", "Text 4 4\nTROOBOSS\n\n[STRINGS]\nGOTARMOR = Got it\n\n[CODEPTR]\n"
                                                "FRAME 2 = Scream\n\n[PARS]\npar 1 1 30\n\nSound 1\nZero/One = 1\n\n"
                                                "Misc 0\nInitial Health = 150\n\nWeapon 1\nAmmo type = 2\n\nAmmo 1\nMax ammo = 400\n"
                                                "\nSprite 1\nOffset = 12\n\nCheat 0\nChange music = idmus\n\nInclude other.deh\n");
  Seed("definitions", "fuzz_actordef", "actor", "ACTOR Imp2 : Imp 3010\n{\n  Health 80\n  +FLOATBOB -SOLID\n  Seesound imp/sight\n"
                                                "  States\n  {\n  Spawn:\n    TROO AB 10 A_Look\n    Loop\n  Death:\n"
                                                "    TROO I 8 BRIGHT A_Scream\n    TROO J -1\n  }\n}\n");
  Seed("definitions", "fuzz_actordef", "extras", "#INCLUDE A\nACTOR Ball 4001\n{\n  Radius 8 Height 16 Speed 10\n  Projectile\n"
                                                 "  States { Spawn: BAL1 AB 4 A_SetCustomParam(\"X\", 1+2*3) Goto Spawn+1 }\n}\n"
                                                 "THINKER Tick 4002 SCRIPT Run REPEAT 3 TIMES INTERVAL 5\n"
                                                 "SCRIPT Run\nbegin\nend.\nENDSCRIPT\nalias Ball Ball2\n");
  // Taking the parts after each @@ line as A, B and C in turn, as their words suggest, the
  // includes form a chain three deep. The directive is spelled in several ways, including braces
  // and lower case.
  Seed("definitions", "fuzz_preprocess", "nested", "start\n#INCLUDE A\n{$INCLUDE B}\n#INCLUDE_ALL C\nend\n@@\nin a\n"
                                                    "#INCLUDE B\n@@\nin b\n#include c\n@@\nin c\nVANILLA_DEMO_OFF\n");
  // Read the same way, three includes of A, two of B in each and two of C in each of those reach
  // the leaf 3 * 2 * 2 = 12 times. A small text thus grows by multiplying.
  Seed("definitions", "fuzz_preprocess", "repeat", "#INCLUDE A\n#INCLUDE A\n#INCLUDE A\n@@\n#INCLUDE B\n#INCLUDE B\n@@\n"
                                                    "#INCLUDE C\n#INCLUDE C\n@@\nleaf\n");
  // Depends on operator order: multiplication first gives 1 + 6 - 2 = 5, while plain left to right
  // would give 7.
  Seed("definitions", "fuzz_evaluate", "arith", "1+2*3-(4/2)");
  Seed("definitions", "fuzz_evaluate", "functions", "IF(2>1, \"a\", 0) & NOT 0 | MAX(1,2,3) <> 4 AND SQRT(16)");
  Seed("definitions", "fuzz_evaluate", "actor", "RANDOM(1,5) + GETMAPINT(\"X\") + X * 2 + SIN(90) + HEALTH");
}

// The first text walks through declarations, sets, loops, case and try. Since c holds cRed and
// cBlue, the test for cGreen fails, Break is not taken and the loop counts i down to 0; case then
// makes it 1 and repeat ends at 10. The second text has a dynamic array, a var parameter and an
// event.
void ScriptSeeds() {
  Seed("scriptlang", "fuzz_pscompile", "program",
       "program Test;\nconst N = 3;\ntype TColor = (cRed, cGreen, cBlue);\n  TSet = set of TColor;\n"
       "  TRec = record a: Integer; s: string; end;\nvar i: Integer; r: TRec; a: array[0..N] of Byte; c: TSet;\n"
       "  f: Double;\nfunction Twice(x: Integer): Integer;\nbegin\n  Result := x * 2;\nend;\n"
       "begin\n  c := [cRed, cBlue];\n  for i := 0 to N do a[i] := Twice(i);\n  r.s := 'abc' + #13#10;\n"
       "  f := 1.5e3 / 7;\n  while i > 0 do begin Dec(i); if cGreen in c then Break; end;\n"
       "  case i of 0: i := 1; 1..3: i := 2; else i := 3; end;\n  repeat Inc(i) until i > 9;\n"
       "  try i := i div 1; except end;\nend.\n");
  Seed("scriptlang", "fuzz_pscompile", "unit",
       "uses PS_GAME;\nvar g: array of string;\nprocedure P(var x: Integer; const s: string);\nbegin\n"
       "  SetLength(g, 2); g[1] := s; x := Length(g);\nend;\nevent OnActorDied;\nbegin\nend;\n"
       "begin\nend.\n");
}

// The generator's cars, one with a patch after the separator line.
void ModelSeeds() {
  // Each car becomes a seed under its own entry name. The patched seed is built on the first one,
  // so the list must not be empty.
  const std::vector<ldentry_t> cars = LD_MakeCarModels();
  for (const ldentry_t& car : cars) Seed("opengl", "fuzz_i3d", car.name, std::string(car.data.begin(), car.data.end()));
  Seed("opengl", "fuzz_i3d", "patched",
       std::string(cars[0].data.begin(), cars[0].data.end()) +
           "\n--patch--\nface 3 vertex 1 visible 0 x 1 y 2 z 3 tx 4 ty 5 color 6\r\n");
}

}  // namespace

// Small soundfonts: a piano of two key ranges with a global zone, a drum
// kit of three keys, a stereo pair in a bank variation.
void SoundFontSeeds() {
  using namespace quarn::test;
  // A repeatable wave between -10000 and 9999; the seed number shifts its start, so samples
  // differ. With seed 1 the first points are -8999 and -8962.
  auto wave = [](int32_t points, int32_t seed) {
    std::vector<int16_t> v(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37 + seed * 1001) % 20000 - 10000);
    return v;
  };
  sf2font_t piano;
  piano.samples = {{"low", wave(40, 1), 4, 36}, {"high", wave(30, 2), 2, 28}};
  // The first zone names no sample, which makes it the global zone, and its pan applies to the
  // zones after it. The key ranges meet without gap or overlap: 59 plays the first sample, 60 the
  // second. In each zone the key range comes first and the sample last, as the format demands.
  piano.instruments = {{"piano", {{{{SF2_PAN, 100}}, 1}, {{{SF2_KEYRANGE, KeyRange(0, 59)}, {SF2_SAMPLEID, 0}}, 1},
                                  {{{SF2_KEYRANGE, KeyRange(60, 127)}, {SF2_SAMPLEID, 1}}}}}};
  // The preset is built likewise: a first zone without an instrument, then one that names
  // instrument 0.
  piano.presets = {{"Piano", 0, 0, {{{}, 1}, {{{SF2_INSTRUMENT, 0}}}}}};
  Seed("sound", "fuzz_soundfont", "piano", SoundFont2(piano));
  sf2font_t kit;
  kit.samples = {{"kick", wave(20, 3)}, {"snare", wave(24, 4)}, {"hat", wave(16, 5)}};
  // Each range is a single key, so keys between them, such as 37, have no sample. Bank 128 in the
  // preset below is the percussion bank.
  kit.instruments = {{"kit", {{{{SF2_KEYRANGE, KeyRange(36, 36)}, {SF2_SAMPLEID, 0}}},
                              {{{SF2_KEYRANGE, KeyRange(38, 38)}, {SF2_SAMPLEID, 1}}},
                              {{{SF2_KEYRANGE, KeyRange(42, 42)}, {SF2_SAMPLEID, 2}}}}}};
  kit.presets = {{"Kit", 0, 128, {{{{SF2_INSTRUMENT, 0}}}}}};
  Seed("sound", "fuzz_soundfont", "kit", SoundFont2(kit));
  sf2font_t strings;
  // The two samples point at each other, left to index 1 and right to index 0, with the types 4
  // for left and 2 for right. Keeping one without the other would break the pair.
  strings.samples = {{"left", wave(32, 6), 0, 0, 1, 4}, {"right", wave(32, 7), 0, 0, 0, 2}};
  strings.instruments = {{"strings", {{{{SF2_SAMPLEID, 0}}}, {{{SF2_SAMPLEID, 1}}}}}};
  // Both presets use the same instrument, one in bank 8 and one in bank 0, so its data is shared
  // between two users.
  strings.presets = {{"Strings", 48, 8, {{{{SF2_INSTRUMENT, 0}}, 2}}}, {"Strings", 48, 0, {{{{SF2_INSTRUMENT, 0}}}}}};
  Seed("sound", "fuzz_soundfont", "strings", SoundFont2(strings));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzzseeds <source folder>\n");
    return 2;
  }
  // Set before any group runs, because every seed path is built from it.
  root = argv[1];
  BaseSeeds();
  NetSetupSeeds();
  RacingSeeds();
  DefinitionSeeds();
  ScriptSeeds();
  ModelSeeds();
  SoundFontSeeds();
  return 0;
}
