/*
 * Reads light definitions from LIGHTDEF and, when enabled, GLDEFS texts, attaches them to the
 * states of map objects and works out each light's current colour, size and offset. Every text
 * goes through two passes: the first appends lights to dynamiclights, the second finds them by
 * name and binds their indices to states. Since bindings hold indices, the table and the bindings
 * are cleared together. During play R_GetLightDefState evaluates a light on request and keeps the
 * result in the light until its next update time.
 */
#include "opengl/r_dynlights.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/m_fixed.h"
#include "base/m_rnd.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/gl_render.h"
#include "play/p_tick.h"

namespace quarn {

std::vector<dynamiclight_t> dynamiclights;
bool dynamiclightspresent = false;
// The index Random() passes to M_RandomIndexed; seeds, flicker rolls and random offsets all draw
// on it.
int32_t dynlightrndindex = 0;

namespace {

// The keywords, one item per line of alternatives; the index is the item.
const char* const kLightKeywords[15] = {
    "POINTLIGHT",
    "FLICKERLIGHT, FLICKERLIGHT2",
    "PULSELIGHT",
    "OBJECT",
    "COLOR, COLOR1, PRIMARYCOLOR",
    "COLOR2, SECONDARYCOLOR",
    "SIZE, SIZE1, PRIMARYSIZE",
    "SIZE2, SECONDARYSIZE",
    "INTERVAL",
    "COLORINTERVAL",
    "CHANCE",
    "COLORCHANCE",
    "OFFSET, OFFSET1, PRIMARYOFFSET",
    "OFFSET2, SECONDARYOFFSET",
    "RANDOMOFFSET",
};

// Must keep the order of kLightKeywords, whose positions IndexOfToken returns. The first three
// values are also stored as a light's kind, so they have to agree with the DL_ constants that
// R_GetLightDefState compares.
enum : int32_t {
  KW_POINT, KW_FLICKER, KW_PULSE, KW_OBJECT, KW_COLOR, KW_COLOR2, KW_SIZE, KW_SIZE2, KW_INTERVAL,
  KW_COLORINTERVAL, KW_CHANCE, KW_COLORCHANCE, KW_OFFSET, KW_OFFSET2, KW_RANDOMOFFSET
};

// Built on the first call and kept for the rest of the run, so every text shares one list.
const TTokenList& Keywords() {
  static TTokenList* list = nullptr;
  if (list == nullptr) {
    list = new TTokenList;
    for (const char* k : kLightKeywords) list->Add(k);
  }
  return *list;
}

int32_t Random() { return M_RandomIndexed(dynlightrndindex); }

// Tics per period for a frequency: round(1 / v x 65536 x 35), held in int32.
int32_t Interval(float v) { return R_RoundToInt32(1.0 / static_cast<double>(v) * 65536.0 * 35.0); }

// Scales a probability to the range of a random byte: 0.5 gives 127.5, rounded to 128. Values
// outside 0..1 are clamped.
int32_t Chance(float v) { return ClampInt(R_RoundToInt32(static_cast<double>(v) * 255.0), 0, 255); }

void ReadColor(TScriptEngine& sc, float* c) {
  for (int32_t i = 0; i < 3; ++i) {
    sc.MustGetFloat();
    c[i] = sc.Float;
  }
}

void ReadOffset(TScriptEngine& sc, float* o) {
  for (int32_t i = 0; i < 3; ++i) {
    sc.MustGetInteger();
    // Sizes and offsets are written as integers and kept in units of 128: 64 becomes 0.5.
    o[i] = static_cast<float>(sc.Number) / 128.0f;
  }
}

void AppendLight(dynamiclight_t& light) {
  // R_FindLightDef compares against upper-case names without converting the table's side.
  light.name = UpperCaseAscii(light.name);
  // The table grows by a quarter, from 32 entries.
  if (dynamiclights.size() == dynamiclights.capacity())
    dynamiclights.reserve(std::max<size_t>(32, dynamiclights.capacity() + dynamiclights.capacity() / 4));
  // Growth can move the table, so a pointer from R_GetLightDefState must not be kept across a
  // parse.
  dynamiclights.push_back(light);
}

// The words of a line: the runs between blanks (any character below 33).
// Braces separate words too, so that "frame CARS { light LAMP }" on one
// line reads as its words.
bool Separates(char c) { return static_cast<unsigned char>(c) < 33 || c == '{' || c == '}'; }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Separates(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !Separates(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The first pass: the light definitions. True when an object section exists.
bool ParseLightDefinitions(const std::string& text) {
  TScriptEngine sc(text);
  const TTokenList& keywords = Keywords();
  auto keyword = [&] { return keywords.IndexOfToken(UpperCaseAscii(sc.TokenString())); };
  bool objects = false;
  while (sc.GetString()) {
    const int32_t item = keyword();
    if (item == KW_OBJECT) {
      objects = true;
      continue;
    }
    // Passes over every word outside a light, the contents of object sections included; those
    // belong to the second pass.
    if (item != KW_POINT && item != KW_FLICKER && item != KW_PULSE) continue;
    dynamiclight_t light;
    light.kind = static_cast<uint8_t>(item);
    light.lastupdate = -1;
    // Two rolls make a 16-bit seed. FirstOfTwo and PulseFraction add it to the time in 16.16,
    // where it is a fraction of a tic.
    light.seed = Random();
    light.seed |= Random() << 8;
    // A text that ends right after the kind word adds no light, but object sections met so far are
    // still reported.
    if (!sc.GetString()) {
      I_WarningFmt("SC_ParceDynamicLight(): Token expected at line %d\r\n", sc.Line);
      return objects;
    }
    light.name = LeftText(UpperCaseAscii(sc.TokenString()), DYNLIGHTNAMESIZE);
    bool ended = false;
    while (!ended && sc.GetString()) {
      switch (keyword()) {
        case KW_COLOR:
          ReadColor(sc, light.color1);
          // The second colour follows the first until COLOR2 sets it, so a COLOR after COLOR2
          // overwrites it again. SIZE and OFFSET treat their second values the same way.
          std::copy(light.color1, light.color1 + 3, light.color2);
          break;
        case KW_COLOR2:
          ReadColor(sc, light.color2);
          break;
        case KW_SIZE:
          sc.MustGetInteger();
          light.size1 = light.size2 = static_cast<float>(sc.Number) / 128.0f;
          break;
        case KW_SIZE2:
          sc.MustGetInteger();
          light.size2 = static_cast<float>(sc.Number) / 128.0f;
          break;
        case KW_INTERVAL:
          sc.MustGetFloat();
          // Zero and negative frequencies are ignored, which keeps the division in Interval valid.
          // A frequency of 2 gives 0.5 x 65536 x 35 = 1146880, or 17.5 tics in 16.16.
          if (sc.Float > 0) light.sizeinterval = Interval(sc.Float);
          break;
        case KW_COLORINTERVAL:
          sc.MustGetFloat();
          if (sc.Float > 0) light.colorinterval = Interval(sc.Float);
          break;
        case KW_CHANCE:
          sc.MustGetFloat();
          light.sizechance = Chance(sc.Float);
          break;
        case KW_COLORCHANCE:
          sc.MustGetFloat();
          light.colorchance = Chance(sc.Float);
          break;
        case KW_OFFSET:
          ReadOffset(sc, light.offset1);
          std::copy(light.offset1, light.offset1 + 3, light.offset2);
          break;
        case KW_OFFSET2:
          ReadOffset(sc, light.offset2);
          break;
        case KW_RANDOMOFFSET:
          light.randomoffset = 1;
          break;
        default:
          // Any other word ends the light and is read again outside it.
          sc.UnGet();
          ended = true;
          break;
      }
    }
    AppendLight(light);
  }
  return objects;
}

// The states of the type in state order, each once.
std::vector<int32_t> TypeStates(int32_t type) {
  std::vector<int32_t> out;
  if (type < 0) return out;
  const std::unique_ptr<TDNumberList> list = Info_GetMobjStates(type);
  if (list == nullptr) return out;
  for (int32_t i = 0; i < list->Count; ++i) {
    const int32_t s = list->Get(i);
    if (s >= 0 && s < numstates) out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  // std::unique removes only neighbouring duplicates and so relies on the sort above.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The second pass: the object sections, line by line.
void ParseLightObjects(const std::string& text) {
  TDStringList lines;
  lines.SetTextStr(text);
  // The owner of the FRAME lines that follow, carried from line to line until another OBJECT line
  // changes it; -1 means no owner.
  int32_t type = -1;
  std::set<int32_t> met;  // states already given pairs by this text
  for (int32_t n = 0; n < lines.Count(); ++n) {
    const int32_t lineno = n + 1;
    const std::string line = UpperCaseAscii(TrimText(lines.Get(n)));
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    // Gives an empty string past the end of the line, so a line cut short ends in one of the
    // warnings below and not in a bad index.
    auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    if (words[0] == "OBJECT") {
      const std::string name = word(1);
      if (name == "-1") {
        type = -1;
        continue;
      }
      const int32_t t = Info_GetMobjNumForName(name);
      if (t < 0)
        I_WarningFmt("SC_ParceDynamicLight(): Unknown object \"%s\" at line %d\r\n", name, lineno);
      else
        type = t;
      continue;
    }
    if (words[0] != "FRAME") continue;
    const std::string frame = word(1);
    if (word(2) != "LIGHT") {
      I_WarningFmt("SC_ParceDynamicLight(): Unknown token %s at line %d\r\n", word(2), lineno);
      continue;
    }
    // Resolved to an index now: a light of the same name defined by a later text does not change
    // bindings already made.
    const int32_t light = R_FindLightDef(word(3));
    if (light < 0) {
      I_WarningFmt("SC_ParceDynamicLight(): Unknown light %s at line %d\r\n", word(3), lineno);
      continue;
    }
    if (frame.size() < 4) {
      I_WarningFmt("SC_ParceDynamicLight(): Unknown sprite %s at line %d\r\n", frame, lineno);
      continue;
    }
    const std::string spritename = frame.substr(0, 4);
    const int32_t sprite = Info_CheckSpriteNumForName(spritename);
    if (sprite < 0) {
      I_WarningFmt("SC_ParceDynamicLight(): Unknown sprite %s at line %d\r\n", spritename, lineno);
      continue;
    }
    const bool anyframe = frame.size() == 4;
    // The fifth character is the frame letter: CARSB means sprite CARS, frame 1. Four characters
    // alone match every frame of the sprite.
    const int32_t wanted = anyframe ? 0 : static_cast<unsigned char>(frame[4]) - 'A';
    auto matches = [&](int32_t s) {
      const state_t& st = states[s];
      return st.sprite == sprite && (anyframe || (st.frame & FF_FRAMEMASK) == wanted);
    };
    std::vector<int32_t> chosen;
    const std::vector<int32_t> candidates = TypeStates(type);
    for (int32_t s : candidates)
      if (matches(s)) chosen.push_back(s);
    // When none of the owner's states shows this picture, every state that does is taken, still
    // bound to the owner's type. Without an owner there are no candidates, so nothing is chosen
    // and the warning below follows.
    if (chosen.empty() && !candidates.empty())
      for (int32_t s = 0; s < numstates; ++s)
        if (matches(s)) chosen.push_back(s);
    for (int32_t s : chosen) {
      state_t& st = states[s];
      // True only the first time this text reaches the state. Later lines then add to the list
      // instead of clearing it, so one frame can carry several lights.
      const bool first = met.insert(s).second;
      if (st.dynamiclights == nullptr) {
        st.dynamiclights = std::make_unique<TStateBindingList>();
      } else if (first && type != -1) {
        // A later text replaces the type's lights on the state.
        TStateBindingList& list = *st.dynamiclights;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::unique_ptr<TStateBinding>& b) {
                                    // The list may hold bindings of other kinds; for those the
                                    // cast gives null and they stay, as do lights of other types.
                                    const auto* l = dynamic_cast<const TLightStateBinding*>(b.get());
                                    return l != nullptr && l->Type == type;
                                  }),
                   list.end());
      }
      st.dynamiclights->push_back(std::make_unique<TLightStateBinding>(type, light));
    }
    if (chosen.empty()) {
      if (type == -1)
        I_WarningFmt("SC_ParceDynamicLight(): Can not determine light owner, line %d: \"%s\",\r\n", lineno, line);
      else
        I_WarningFmt("SC_ParceDynamicLight(): Can not determine light for object \"%s\", line %d: \"%s\",\r\n",
                     Info_GetMobjNameByNum(type), lineno, line);
    }
  }
}

void ParseText(const std::string& text) {
  // Set for any text met, even one that turns out to define no light.
  dynamiclightspresent = true;
  std::string t = text;
  for (char& c : t)
    if (c == '\0') c = ' ';
  SC_ParceDynamicLight(SC_Preprocess(t, false));
}

// Drops each state's whole binding list, not just its light bindings.
void ClearStateBindings() {
  for (int32_t s = 0; s < numstates; ++s) states[s].dynamiclights.reset();
}

// With a random offset each axis gets its own roll between the two offsets: 255 gives offset1, 0
// gives offset2 and 51 a fifth of offset1 plus four fifths of offset2. A fixed offset cannot
// change, so it is copied on the first evaluation only.
void EvaluateOffset(dynamiclight_t& l, bool first) {
  gllightvalues_t& c = l.current;
  if (l.randomoffset) {
    float* axes[3] = {&c.x, &c.y, &c.z};
    for (int32_t i = 0; i < 3; ++i) {
      const float r = static_cast<float>(Random());
      *axes[i] = (r * l.offset1[i] + (255.0f - r) * l.offset2[i]) / 255.0f;
    }
  } else if (first) {
    c.x = l.offset1[0];
    c.y = l.offset1[1];
    c.z = l.offset1[2];
  }
}

// Flicker: the first value by chance, else on the odd periods of the
// interval, else always.
bool FirstOfTwo(int32_t chance, int32_t interval, int32_t seed, int32_t t) {
  // A chance takes precedence: when both are set, the interval is not looked at.
  if (chance > 0) return Random() < chance;
  if (interval > 0) {
    // Added as unsigned because the shifted time outgrows 32 bits in a long level; unsigned
    // arithmetic wraps where signed overflow would be undefined.
    const fixed_t a = static_cast<fixed_t>(static_cast<uint32_t>(seed) + (static_cast<uint32_t>(t) << 16));
    return (FixedDiv(a, interval) & 1) != 0;
  }
  return true;
}

// Pulse: the blend fraction of the first value; -1 when not blended.
double PulseFraction(int32_t interval, int32_t seed, int32_t t) {
  const fixed_t a = static_cast<fixed_t>(static_cast<uint32_t>(seed) + (static_cast<uint32_t>(t) << 16));
  const fixed_t q = FixedDiv(a, interval);
  // interval must not be 0 here; the callers test for a positive value first.
  return static_cast<double>(q % interval) / static_cast<double>(interval);
}

void SetColor(gllightvalues_t& c, const float* v) {
  c.r = v[0];
  c.g = v[1];
  c.b = v[2];
}

}  // namespace

int32_t R_RoundToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(v));
}

// Cuts towards zero, so 3.9 gives 3, and compares with the limits before the cast so that the
// value fits. NaN gives lo.
int32_t R_TruncClamped(double v, int32_t lo, int32_t hi) {
  if (std::isnan(v) || v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

// The order of sources sets their priority: LIGHTDEF lumps, then GLDEFS lumps, then PAK files. A
// later light of the same name is found first, and a later text replaces a type's lights on a
// state.
void SC_ParceDynamicLights() {
  // Starts from empty tables, so parsing again does not double lights and bindings.
  R_ShutDownDynamicLights();
  PrintText("SC_ParceDynamicLights: Parsing LIGHTDEF lumps.\r\n");
  for (int32_t i = 0; i < numlumps; ++i)
    if (char8tostring(W_GetNameForNum(i)) == "LIGHTDEF") ParseText(W_TextLumpNum(i));
  if (gldefs_as_lightdef)
    for (int32_t i = 0; i < numlumps; ++i)
      if (char8tostring(W_GetNameForNum(i)) == "GLDEFS") ParseText(W_TextLumpNum(i));
  std::vector<const char*> names = {"LIGHTDEF", "LIGHTDEF.txt"};
  if (gldefs_as_lightdef) {
    names.push_back("GLDEFS");
    names.push_back("GLDEFS.txt");
  }
  for (const char* name : names) PAK_ForEachText(name, [](const std::string& text) { ParseText(text); });
}

void SC_ParceDynamicLight(const std::string& text) {
  if (devparm) SC_ListDefinitionText("SC_ParceDynamicLight(): Parsing light definitions\r\n", text);
  // The first pass finishes the whole text before objects are read, so an object section may name
  // a light defined further down.
  if (ParseLightDefinitions(text)) ParseLightObjects(text);
}

int32_t R_FindLightDef(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  // Runs from the end so that the newest definition of a name wins.
  for (int32_t i = static_cast<int32_t>(dynamiclights.size()) - 1; i >= 0; --i)
    if (dynamiclights[static_cast<size_t>(i)].name == upper) return i;
  return -1;
}

// The values are kept per light, not per object: all objects that show one light see the same
// roll. The returned pointer leads into the table, and an index outside it gives nullptr.
const gllightvalues_t* R_GetLightDefState(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(dynamiclights.size())) return nullptr;
  dynamiclight_t& l = dynamiclights[static_cast<size_t>(index)];
  gllightvalues_t& c = l.current;
  const int32_t t = leveltime;
  // The parser stores -1 in lastupdate, which forces a first evaluation whatever the level time
  // is.
  const bool first = l.lastupdate == -1;
  switch (l.kind) {
    case DL_FLICKER: {
      // Flicker is decided once per 35 tics: tics 70 to 104 all give 2 and reuse the stored
      // values.
      const int32_t second = t / 35;
      if (!first && second == l.lastupdate) break;
      c.shadow = 0;
      SetColor(c, FirstOfTwo(l.colorchance, l.colorinterval, l.seed, t) ? l.color1 : l.color2);
      c.size = FirstOfTwo(l.sizechance, l.sizeinterval, l.seed, t) ? l.size1 : l.size2;
      EvaluateOffset(l, first);
      l.lastupdate = second;
      break;
    }
    case DL_PULSE: {
      // Further requests within the same tic reuse the values, so drawing several objects with one
      // light makes no extra rolls.
      if (!first && t == l.lastupdate) break;
      c.shadow = 0;
      if (l.colorinterval > 0) {
        const float f = static_cast<float>(PulseFraction(l.colorinterval, l.seed, t));
        // f is the share of the first colour: 0.25 mixes a quarter of color1 with three quarters
        // of color2.
        c.r = f * l.color1[0] + (1 - f) * l.color2[0];
        c.g = f * l.color1[1] + (1 - f) * l.color2[1];
        c.b = f * l.color1[2] + (1 - f) * l.color2[2];
      } else {
        // Without a chance the first colour always holds; otherwise a roll at or above the chance
        // picks the second.
        SetColor(c, l.colorchance > 0 && Random() >= l.colorchance ? l.color2 : l.color1);
      }
      if (l.sizeinterval > 0) {
        const float f = static_cast<float>(PulseFraction(l.sizeinterval, l.seed, t));
        c.size = f * l.size1 + (1 - f) * l.size2;
      } else {
        c.size = l.sizechance > 0 && Random() >= l.sizechance ? l.size2 : l.size1;
      }
      EvaluateOffset(l, first);
      l.lastupdate = t;
      break;
    }
    // Point lights keep their first colour and size. After the first evaluation only a random
    // offset still moves, at most once per tic.
    default:
      if (first) {
        c.shadow = 0;
        SetColor(c, l.color1);
        c.size = l.size1;
        EvaluateOffset(l, true);
      } else if (l.lastupdate != t) {
        c.shadow = 0;
        EvaluateOffset(l, false);
      }
      l.lastupdate = t;
      break;
  }
  return &c;
}

// Also the first step of SC_ParceDynamicLights, so it has to work on tables that were never
// filled.
void R_ShutDownDynamicLights() {
  // Bindings index the table: they go with it.
  ClearStateBindings();
  dynamiclights.clear();
  dynamiclights.shrink_to_fit();
  dynamiclightspresent = false;
  gllightdiscs.clear();
  gllightdiscs.shrink_to_fit();
  numlightdiscs = 0;
}

}  // namespace quarn
