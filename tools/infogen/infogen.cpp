// Turns the built-in definition tables of data/ into C++ when the program is
// built.
//
//   infogen info  <data folder> <output folder>
//     data/info/sprites.txt, states.csv, things.txt and data/sound/sounds.csv
//     give <output>/definitions/info_enums.h and info_builtin.cpp.
//   infogen sound <data folder> <output folder>
//     data/sound/sounds.csv and music.csv give <output>/sound/sounds_builtin.cpp.
//
// The data is checked on the way: the row counts, unique names, every state,
// sprite, sound, action and thing type named by a row, frame letters, flag
// names and number forms. Any fault stops the build with the file, the line
// and what is wrong.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/info_names.h"

namespace {

constexpr int kStates = 1042;
constexpr int kThings = 150;
constexpr int kSprites = 146;
constexpr int kSounds = 117;
constexpr int kMusic = 77;

std::string g_file;
int g_line = 0;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", g_file.c_str(), g_line, what.c_str());
  std::exit(1);
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The lines of a data file without comments ("#" to the end of the line) and
// without empty lines, each with its line number.
std::vector<std::pair<int, std::string>> ReadLines(const std::filesystem::path& path) {
  g_file = path.string();
  g_line = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot be read");
  std::vector<std::pair<int, std::string>> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line.resize(i);
        break;
      }
    }
    line = Trim(line);
    if (!line.empty()) out.emplace_back(n, line);
  }
  return out;
}

// Cells between commas; a cell in double quotes may hold commas.
std::vector<std::string> SplitCSV(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  if (quoted) Fail("unbalanced double quote");
  cells.push_back(Trim(cell));
  return cells;
}

// A CSV table: the first line names the columns, which must be the expected ones.
struct TCsv {
  std::vector<std::string> columns;
  std::vector<std::pair<int, std::vector<std::string>>> rows;

  int Col(const std::string& name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int>(i);
    return -1;
  }
};

TCsv ReadCSV(const std::filesystem::path& path, const std::vector<std::string>& expected) {
  TCsv t;
  auto lines = ReadLines(path);
  if (lines.empty()) Fail("no header line");
  g_line = lines[0].first;
  t.columns = SplitCSV(lines[0].second);
  if (t.columns != expected) {
    std::string want;
    for (const auto& c : expected) want += (want.empty() ? "" : ",") + c;
    Fail("the header must be " + want);
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    g_line = lines[i].first;
    auto cells = SplitCSV(lines[i].second);
    if (cells.size() != t.columns.size()) Fail("wrong number of cells");
    t.rows.emplace_back(lines[i].first, cells);
  }
  return t;
}

bool IsInteger(const std::string& s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int32_t Integer(const std::string& s, const char* what) {
  if (!IsInteger(s)) Fail(std::string(what) + " \"" + s + "\" is not a whole number");
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) Fail(std::string(what) + " \"" + s + "\" is out of range");
  return static_cast<int32_t>(v);
}

// "12" is 12 as stored; "12.5" is a 16.16 fixed-point value.
int32_t Number(const std::string& s, const char* what) {
  if (s.find('.') == std::string::npos) return Integer(s, what);
  char* end = nullptr;
  double f = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != 0) Fail(std::string(what) + " \"" + s + "\" is not a number");
  return static_cast<int32_t>(std::nearbyint(f * 65536.0));
}

int32_t Fixed(const std::string& s, const char* what) {
  if (s.find('.') == std::string::npos) Fail(std::string(what) + " \"" + s + "\" must be written with a \".\"");
  return Number(s, what);
}

std::string CQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Unchanged output keeps its time stamp, so nothing rebuilds for nothing.
  std::ifstream old(path, std::ios::binary);
  if (old) {
    std::stringstream buf;
    buf << old.rdbuf();
    if (buf.str() == text) return;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    g_file = path.string();
    g_line = 0;
    Fail("cannot be written");
  }
}

// ---------------------------------------------------------------------------

struct TSound {
  std::string name;
  int priority = 0;
  int singular = 0;
  int link = -1;
  int pitch = -1;
  int volume = -1;
};

std::vector<TSound> ReadSounds(const std::filesystem::path& data) {
  TCsv t = ReadCSV(data / "sound" / "sounds.csv", {"number", "name", "priority", "singular", "link", "pitch", "volume"});
  std::vector<TSound> sounds;
  std::map<std::string, int> byname;
  std::vector<std::string> links;
  for (const auto& [line, c] : t.rows) {
    g_line = line;
    if (Integer(c[0], "number") != static_cast<int>(sounds.size())) Fail("rows must be numbered from 0 in order");
    TSound s;
    s.name = c[1];
    if (s.name.empty() || s.name.size() > 6) Fail("a sound name has 1 to 6 characters");
    if (byname.count(Upper(s.name))) Fail("sound " + s.name + " is listed twice");
    byname[Upper(s.name)] = static_cast<int>(sounds.size());
    s.priority = Integer(c[2], "priority");
    s.singular = Integer(c[3], "singular");
    if (s.singular != 0 && s.singular != 1) Fail("singular is 0 or 1");
    s.pitch = Integer(c[5], "pitch");
    s.volume = Integer(c[6], "volume");
    links.push_back(c[4]);
    sounds.push_back(s);
  }
  if (sounds.size() != kSounds) Fail("the table must hold " + std::to_string(kSounds) + " sounds");
  for (size_t i = 0; i < sounds.size(); ++i) {
    if (links[i].empty()) continue;
    auto it = byname.find(Upper(links[i]));
    if (it == byname.end()) Fail("sound " + sounds[i].name + " links to the unknown sound " + links[i]);
    sounds[i].link = it->second;
  }
  return sounds;
}

int SoundNumber(const std::vector<TSound>& sounds, const std::string& name) {
  for (size_t i = 0; i < sounds.size(); ++i)
    if (Upper(sounds[i].name) == Upper(name)) return static_cast<int>(i);
  Fail("unknown sound " + name);
}

// ---------------------------------------------------------------------------

struct TState {
  std::string name;
  int sprite = 0;
  int frame = 0;
  int tics = 0;
  int tics2 = 0;
  int action = 0;
  std::string next;
  int nextstate = 0;
  int misc1 = 0;
  int misc2 = 0;
  int flags = 0;
  int line = 0;
};

int ActionNumber(const std::string& name) {
  if (name.empty()) return 0;
  std::string u = Upper(name);
  if (u.rfind("A_", 0) == 0) u = u.substr(2);
  for (int i = 0; i < quarn::NUMDEHACTIONS; ++i)
    if (Upper(quarn::dehactionnames[i]) == u) return i;
  Fail("unknown action " + name);
}

// Flag names joined by "|"; each may leave out the prefix of its list.
int FlagWord(const std::string& text, const char* const* names, int count, const std::vector<std::string>& prefixes) {
  if (text.empty() || text == "0") return 0;
  if (IsInteger(text)) Fail("flags are written by name");
  int word = 0;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, '|')) {
    item = Upper(Trim(item));
    int bit = -1;
    for (const auto& prefix : prefixes) {
      for (int i = 0; i < count && bit < 0; ++i)
        if (prefix + item == names[i]) bit = i;
      if (bit >= 0) break;
    }
    if (bit < 0) Fail("unknown flag " + item);
    word |= static_cast<int>(1u << bit);
  }
  return word;
}

std::vector<std::string> ReadSprites(const std::filesystem::path& data) {
  auto lines = ReadLines(data / "info" / "sprites.txt");
  std::vector<std::string> sprites;
  for (const auto& [line, text] : lines) {
    g_line = line;
    std::string name = Upper(text);
    if (name.size() != 4) Fail("a sprite name has 4 characters");
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) Fail("sprite names use A-Z, 0-9 and _");
    for (const auto& s : sprites)
      if (s == name) Fail("sprite " + name + " is listed twice");
    sprites.push_back(name);
  }
  if (sprites.size() != kSprites) Fail("the table must hold " + std::to_string(kSprites) + " sprite names");
  return sprites;
}

std::vector<TState> ReadStates(const std::filesystem::path& data, const std::vector<std::string>& sprites) {
  TCsv t = ReadCSV(data / "info" / "states.csv",
                   {"number", "name", "sprite", "frame", "bright", "tics", "tics2", "action", "next", "misc1",
                    "misc2", "flags"});
  std::vector<TState> states;
  std::map<std::string, int> byname;
  for (const auto& [line, c] : t.rows) {
    g_line = line;
    if (Integer(c[0], "number") != static_cast<int>(states.size())) Fail("rows must be numbered from 0 in order");
    TState s;
    s.line = line;
    s.name = c[1];
    if (s.name.rfind("S_", 0) != 0 || Upper(s.name) != s.name) Fail("state names are upper case and begin with S_");
    if (byname.count(s.name)) Fail("state " + s.name + " is listed twice");
    byname[s.name] = static_cast<int>(states.size());
    s.sprite = -1;
    for (size_t i = 0; i < sprites.size(); ++i)
      if (sprites[i] == Upper(c[2])) s.sprite = static_cast<int>(i);
    if (s.sprite < 0) Fail("unknown sprite " + c[2]);
    if (c[3].size() != 1 || c[3][0] < 'A' || c[3][0] > ']') Fail("the frame is one letter A.. ]");
    s.frame = c[3][0] - 'A';
    const int bright = Integer(c[4], "bright");
    if (bright != 0 && bright != 1) Fail("bright is 0 or 1");
    if (bright) s.frame |= 0x8000;
    s.tics = Integer(c[5], "tics");
    if (s.tics < -1) Fail("tics is -1 (forever) or more");
    s.tics2 = Integer(c[6], "tics2");
    s.action = ActionNumber(c[7]);
    s.next = c[8];
    s.misc1 = Integer(c[9], "misc1");
    s.misc2 = Integer(c[10], "misc2");
    s.flags = FlagWord(c[11], quarn::stateflagexnames, quarn::stateflagexnames_count, {"MF_EX_", "MF_", ""});
    states.push_back(s);
  }
  if (states.size() != kStates) Fail("the table must hold " + std::to_string(kStates) + " states");
  for (auto& s : states) {
    g_line = s.line;
    auto it = byname.find(s.next);
    if (it == byname.end()) Fail("unknown next state " + s.next);
    s.nextstate = it->second;
  }
  if (states[0].name != "S_NULL" || states[0].tics != -1 || states[0].nextstate != 0 || states[0].action != 0 ||
      states[0].sprite != 0) {
    g_line = states[0].line;
    Fail("state 0 is S_NULL: sprite 0, tics -1, next S_NULL, no action");
  }
  return states;
}

// Field order of mobjinfo_t, as the generated code must write it.
const char* const kThingFields[] = {
    "name", "inheritsfrom", "zethednum", "spawnstate", "spawnhealth", "seestate", "seesound", "reactiontime",
    "attacksound", "painstate", "painchance", "painsound", "meleestate", "missilestate", "deathstate",
    "xdeathstate", "deathsound", "speed", "radius", "height", "mass", "damage", "activesound", "flags",
    "flags_ex", "flags2_ex", "raisestate", "customsound1", "customsound2", "customsound3", "meleesound",
    "dropitem", "missiletype", "explosiondamage", "explosionradius", "meleedamage", "renderstyle", "alpha",
    "healstate", "crashstate", "interactstate", "missileheight", "vspeed", "pushfactor", "scale", "gravity",
    "flags3_ex", "flags4_ex"};
constexpr int kThingFieldCount = sizeof(kThingFields) / sizeof(kThingFields[0]);

struct TThing {
  std::string enumname;
  std::map<std::string, std::string> fields;
  std::map<std::string, int> lines;
  int line = 0;
};

std::vector<TThing> ReadThings(const std::filesystem::path& data) {
  auto lines = ReadLines(data / "info" / "things.txt");
  std::vector<TThing> things;
  for (const auto& [line, text] : lines) {
    g_line = line;
    if (text[0] == '[') {
      const size_t close = text.find(']');
      if (close == std::string::npos) Fail("a block begins with [number] and the MT_ name");
      if (Integer(Trim(text.substr(1, close - 1)), "number") != static_cast<int>(things.size()))
        Fail("blocks must be numbered from 0 in order");
      TThing t;
      t.enumname = Trim(text.substr(close + 1));
      if (t.enumname.rfind("MT_", 0) != 0 || Upper(t.enumname) != t.enumname) Fail("type names begin with MT_");
      for (const auto& o : things)
        if (o.enumname == t.enumname) Fail("type " + t.enumname + " is listed twice");
      t.line = line;
      things.push_back(t);
      continue;
    }
    if (things.empty()) Fail("a field before the first block");
    const size_t eq = text.find('=');
    if (eq == std::string::npos) Fail("a field line is name = value");
    const std::string key = Trim(text.substr(0, eq));
    bool known = false;
    for (const char* f : kThingFields) known = known || key == f;
    if (!known) Fail("unknown field " + key);
    if (things.back().fields.count(key)) Fail("field " + key + " is given twice");
    things.back().fields[key] = Trim(text.substr(eq + 1));
    things.back().lines[key] = line;
  }
  g_line = 0;
  if (things.size() != kThings) Fail("the table must hold " + std::to_string(kThings) + " thing types");
  return things;
}

// ---------------------------------------------------------------------------

std::string EnumHeader(const std::vector<std::string>& sprites, const std::vector<TState>& states,
                       const std::vector<TThing>& things) {
  std::string h;
  h += "// Generated by tools/infogen from data/info; do not edit.\n";
  h += "#pragma once\n#include <cstdint>\n\nnamespace quarn {\n\n";
  h += "enum spritenum_t : int32_t {\n";
  for (const auto& s : sprites) h += "  SPR_" + s + ",\n";
  h += "  NUMSPRITES\n};\n\n";
  h += "enum statenum_t : int32_t {\n";
  for (const auto& s : states) h += "  " + s.name + ",\n";
  h += "  NUMSTATES\n};\n\n";
  h += "enum mobjtype_t : int32_t {\n";
  for (const auto& t : things) h += "  " + t.enumname + ",\n";
  h += "  NUMMOBJTYPES\n};\n\n}  // namespace quarn\n";
  return h;
}

std::string InfoSource(const std::vector<std::string>& sprites, const std::vector<TState>& states,
                       const std::vector<TThing>& things, const std::vector<TSound>& sounds) {
  std::map<std::string, int> statenum, typenum;
  for (size_t i = 0; i < states.size(); ++i) statenum[states[i].name] = static_cast<int>(i);
  for (size_t i = 0; i < things.size(); ++i) typenum[things[i].enumname] = static_cast<int>(i);

  std::string c;
  c += "// Generated by tools/infogen from data/info; do not edit.\n";
  c += "#include \"definitions/info.h\"\n\nnamespace quarn {\n\n";
  c += "const char builtinspritenames[NUMSPRITES][5] = {\n";
  for (const auto& s : sprites) c += "    \"" + s + "\",\n";
  c += "};\n\n";
  c += "const builtinstate_t builtinstates[NUMSTATES] = {\n";
  for (const auto& s : states) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "    {\"%s\", %d, %d, %d, %d, %d, %d, %d, %d, %d},\n", s.name.c_str(), s.sprite,
                  s.frame, s.tics, s.tics2, s.action, s.nextstate, s.misc1, s.misc2, s.flags);
    c += buf;
  }
  c += "};\n\n";
  c += "const char* const builtinmobjtypenames[NUMMOBJTYPES] = {\n";
  for (const auto& t : things) c += "    \"" + t.enumname + "\",\n";
  c += "};\n\n";
  c += "const mobjinfo_t builtinmobjinfo[NUMMOBJTYPES] = {\n";
  for (const auto& t : things) {
    c += "    {\n";
    for (int f = 0; f < kThingFieldCount; ++f) {
      const std::string key = kThingFields[f];
      auto it = t.fields.find(key);
      const bool given = it != t.fields.end();
      const std::string v = given ? it->second : std::string();
      g_line = given ? t.lines.at(key) : t.line;
      std::string out;
      if (key == "name") {
        if (v.empty() || v.size() >= 30) Fail("a name has 1 to 29 characters");
        out = CQuote(v);
      } else if (key.size() > 5 && key.compare(key.size() - 5, 5, "state") == 0) {
        const std::string s = given ? v : "S_NULL";
        if (!statenum.count(s)) Fail("unknown state " + s);
        out = std::to_string(statenum[s]);
      } else if (key.find("sound") != std::string::npos) {
        out = std::to_string(given ? SoundNumber(sounds, v) : 0);
      } else if (key == "inheritsfrom" || key == "dropitem" || key == "missiletype") {
        if (!given) {
          out = key == "inheritsfrom" ? "-1" : "0";
        } else {
          if (!typenum.count(v)) Fail("unknown thing type " + v);
          out = std::to_string(typenum[v]);
        }
      } else if (key == "flags") {
        out = std::to_string(FlagWord(v, quarn::mobjflagnames, quarn::mobjflagnames_count, {"MF_", ""}));
      } else if (key == "flags_ex") {
        out = std::to_string(FlagWord(v, quarn::mobjflagexnames, quarn::mobjflagexnames_count, {"MF_EX_", "MF_", ""}));
      } else if (key == "flags2_ex") {
        out = std::to_string(
            FlagWord(v, quarn::mobjflag2exnames, quarn::mobjflag2exnames_count, {"MF2_EX_", "MF_EX_", "MF_", ""}));
      } else if (key == "flags3_ex") {
        out = std::to_string(FlagWord(v, quarn::mobjflag3exnames, quarn::mobjflag3exnames_count,
                                      {"MF3_EX_", "MF2_EX_", "MF_EX_", "MF_", ""}));
      } else if (key == "flags4_ex") {
        out = std::to_string(FlagWord(v, quarn::mobjflag4exnames, quarn::mobjflag4exnames_count,
                                      {"MF4_EX_", "MF3_EX_", "MF2_EX_", "MF_EX_", "MF_", ""}));
      } else if (key == "renderstyle") {
        const char* styles[] = {"NORMAL", "TRANSLUCENT", "ADD", "SUBTRACT"};
        int style = given ? -1 : 0;
        for (int i = 0; i < 4 && given; ++i)
          if (Upper(v) == styles[i]) style = i;
        if (style < 0) Fail("unknown render style " + v);
        out = std::to_string(style);
      } else if (key == "radius" || key == "height") {
        out = std::to_string(given ? Fixed(v, key.c_str()) : 0);
      } else if (key == "pushfactor") {
        out = std::to_string(given ? Fixed(v, key.c_str()) : 16384);
      } else if (key == "scale" || key == "gravity" || key == "alpha") {
        out = std::to_string(given ? Fixed(v, key.c_str()) : 65536);
      } else if (key == "zethednum") {
        out = std::to_string(given ? Integer(v, key.c_str()) : -1);
      } else {
        out = std::to_string(given ? Number(v, key.c_str()) : 0);
      }
      c += "        ." + key + " = " + out + ",\n";
    }
    c += "    },\n";
  }
  c += "};\n\n}  // namespace quarn\n";
  return c;
}

std::string SoundSource(const std::vector<TSound>& sounds, const std::filesystem::path& data) {
  TCsv t = ReadCSV(data / "sound" / "music.csv", {"number", "name", "aliases", "mp3name"});
  std::string c;
  c += "// Generated by tools/infogen from data/sound; do not edit.\n";
  c += "#include \"sound/sounds.h\"\n\nnamespace quarn {\n\n";
  c += "const builtinsfx_t builtinsfx[NUMBUILTINSFX] = {\n";
  for (const auto& s : sounds) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "    {\"%s\", %d, %d, %d, %d, %d},\n", s.name.c_str(), s.singular, s.priority,
                  s.link, s.pitch, s.volume);
    c += buf;
  }
  c += "};\n\n";
  c += "const builtinmusic_t builtinmusic[NUMBUILTINMUSIC] = {\n";
  int n = 0;
  for (const auto& [line, cells] : t.rows) {
    g_line = line;
    if (Integer(cells[0], "number") != n++) Fail("rows must be numbered from 0 in order");
    if ((n == 1) != cells[1].empty()) Fail("row 0 and only row 0 has no name");
    c += "    {" + CQuote(cells[1]) + ", " + CQuote(cells[3]) + ", " + CQuote(cells[2]) + "},\n";
  }
  if (n != kMusic) Fail("the table must hold " + std::to_string(kMusic) + " pieces");
  c += "};\n\n}  // namespace quarn\n";
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: infogen info|sound <data folder> <output folder>\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path data = argv[2];
  const std::filesystem::path out = argv[3];
  const std::vector<TSound> sounds = ReadSounds(data);
  if (mode == "info") {
    const auto sprites = ReadSprites(data);
    const auto states = ReadStates(data, sprites);
    const auto things = ReadThings(data);
    const std::string header = EnumHeader(sprites, states, things);
    const std::string source = InfoSource(sprites, states, things, sounds);
    WriteFile(out / "definitions" / "info_enums.h", header);
    WriteFile(out / "definitions" / "info_builtin.cpp", source);
    return 0;
  }
  if (mode == "sound") {
    WriteFile(out / "sound" / "sounds_builtin.cpp", SoundSource(sounds, data));
    return 0;
  }
  std::fprintf(stderr, "infogen: unknown mode %s\n", mode.c_str());
  return 2;
}
