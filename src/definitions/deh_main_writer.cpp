// DeHackEd and CSV writers: the current tables as DeHackEd text that the
// reader accepts again, and as three CSV tables derived from that text.
#include "definitions/deh_main.h"
#include "definitions/deh_main_local.h"
#include "definitions/info.h"
#include "definitions/sc_states.h"
#include "definitions/sc_services.h"

namespace quarn {

namespace {

// Gives the printed spelling of a field. The CSV headers take their field names from the finished
// text, so a change here shows up in both outputs.
std::string FieldName(const TDTextList& list, int32_t field) { return CapitalizeAfter(list.Get(field), ' '); }

// The CSV pass recognises a field line by its '=' and splits it there, so a field written in
// another shape would drop out of the tables.
void AddField(TDStringList& out, const std::string& name, const std::string& value) {
  out.Add(name + " = " + value);
}

void AddThingField(TDStringList& out, int32_t field, const std::string& value) {
  AddField(out, FieldName(dehvocabulary->thingfields, field), value);
}

void AddThingField(TDStringList& out, int32_t field, int32_t value) { AddThingField(out, field, IntToText(value)); }

// The names of the set bits in bit order, or "0" when no listed bit is set.
std::string FlagNames(int32_t word, const TDTextList& names) {
  std::string out;
  // Bits past the end of the list are dropped, so a word whose set bits have no name comes out as
  // "0" although it is not zero. With the names A, B, C, the word 5 (bits 0 and 2) gives "A, C".
  for (int32_t bit = 0; bit < names.Count && bit < 32; ++bit) {
    // The word is shifted as unsigned so that bit 31 is read like the others, without sign bits
    // moving in.
    if ((static_cast<uint32_t>(word) >> bit & 1u) == 0) continue;
    if (!out.empty()) out += ", ";
    out += names.Get(bit);
  }
  return out.empty() ? std::string("0") : out;
}

// Writes one block, from its "Thing" line to a closing blank line. The number in the text is one
// higher than the table row, so row 0 is "Thing 1". The fields do not depend on the row's values,
// which lets the CSV writer take its columns from the first block.
void WriteThing(TDStringList& out, int32_t t) {
  const mobjinfo_t& info = mobjinfo[t];
  const TDTextList* flags = dehvocabulary->flaglists;
  out.AddFmt("Thing %d", t + 1);
  AddThingField(out, DEH_TF_NAME, Info_GetMobjName(info));
  AddThingField(out, DEH_TF_INHERITSFROM, info.inheritsfrom);
  AddThingField(out, DEH_TF_ID, info.zethednum);
  AddThingField(out, DEH_TF_INITIALFRAME, info.spawnstate);
  AddThingField(out, DEH_TF_HITPOINTS, info.spawnhealth);
  AddThingField(out, DEH_TF_FIRSTMOVINGFRAME, info.seestate);
  AddThingField(out, DEH_TF_ALERTSOUND, info.seesound);
  AddThingField(out, DEH_TF_REACTIONTIME, info.reactiontime);
  AddThingField(out, DEH_TF_ATTACKSOUND, info.attacksound);
  AddThingField(out, DEH_TF_INJURYFRAME, info.painstate);
  AddThingField(out, DEH_TF_PAINCHANCE, info.painchance);
  AddThingField(out, DEH_TF_PAINSOUND, info.painsound);
  AddThingField(out, DEH_TF_CLOSEATTACKFRAME, info.meleestate);
  AddThingField(out, DEH_TF_FARATTACKFRAME, info.missilestate);
  AddThingField(out, DEH_TF_DEATHFRAME, info.deathstate);
  AddThingField(out, DEH_TF_EXPLODINGFRAME, info.xdeathstate);
  AddThingField(out, DEH_TF_DEATHSOUND, info.deathsound);
  AddThingField(out, DEH_TF_SPEED, info.speed);
  AddThingField(out, DEH_TF_WIDTH, info.radius);
  AddThingField(out, DEH_TF_HEIGHT, info.height);
  AddThingField(out, DEH_TF_MASS, info.mass);
  AddThingField(out, DEH_TF_MISSILEDAMAGE, info.damage);
  AddThingField(out, DEH_TF_ACTIONSOUND, info.activesound);
  AddThingField(out, DEH_TF_RESPAWNFRAME, info.raisestate);
  // The index into flaglists picks the names for one flag word: 0 for flags, 1 to 4 for the
  // flags_ex words in order. Entry 5 belongs to the states.
  AddThingField(out, DEH_TF_BITS, FlagNames(info.flags, flags[0]));
  // The note is printed once, inside the first block. It starts with '#', so the CSV pass skips it
  // and goes on with the same block.
  if (t == 0) {
    out.Add("");
    out.Add("# The following fields are MorvelZeth specific enhancements");
  }
  AddThingField(out, DEH_TF_FLAGS_EX, FlagNames(info.flags_ex, flags[1]));
  AddThingField(out, DEH_TF_FLAGS2_EX, FlagNames(info.flags2_ex, flags[2]));
  AddThingField(out, DEH_TF_CUSTOMSOUND1, info.customsound1);
  AddThingField(out, DEH_TF_CUSTOMSOUND2, info.customsound2);
  AddThingField(out, DEH_TF_CUSTOMSOUND3, info.customsound3);
  AddThingField(out, DEH_TF_EXPLOSIONDAMAGE, info.explosiondamage);
  AddThingField(out, DEH_TF_EXPLOSIONRADIUS, info.explosionradius);
  AddThingField(out, DEH_TF_MELEEDAMAGE, info.meleedamage);
  AddThingField(out, DEH_TF_MELEESOUND, info.meleesound);
  // A style number at or past NUMMOBJRENDERSTYLES has no name in the list and is written as a
  // plain number instead.
  AddThingField(out, DEH_TF_RENDERSTYLE,
                info.renderstyle < NUMMOBJRENDERSTYLES ? dehvocabulary->renderstyles.Get(info.renderstyle)
                                                       : IntToText(info.renderstyle));
  AddThingField(out, DEH_TF_ALPHA, info.alpha);
  AddThingField(out, DEH_TF_DROPITEM, info.dropitem);
  AddThingField(out, DEH_TF_MISSILETYPE, info.missiletype);
  AddThingField(out, DEH_TF_HEALFRAME, info.healstate);
  AddThingField(out, DEH_TF_CRASHFRAME, info.crashstate);
  AddThingField(out, DEH_TF_INTERACTFRAME, info.interactstate);
  AddThingField(out, DEH_TF_MISSILEHEIGHT, info.missileheight);
  AddThingField(out, DEH_TF_VSPEED, info.vspeed);
  AddThingField(out, DEH_TF_PUSHFACTOR, info.pushfactor);
  AddThingField(out, DEH_TF_SCALE, info.scale);
  AddThingField(out, DEH_TF_GRAVITY, info.gravity);
  AddThingField(out, DEH_TF_FLAGS3_EX, FlagNames(info.flags3_ex, flags[3]));
  AddThingField(out, DEH_TF_FLAGS4_EX, FlagNames(info.flags4_ex, flags[4]));
  out.Add("");
}

// The field lines of one state as the writer prints them: (name, value).
void StateFields(int32_t s, std::vector<std::pair<std::string, std::string>>& fields) {
  const state_t& st = states[s];
  const TDTextList& names = dehvocabulary->statefields;
  // Callers may pass the same vector for state after state, so the pairs of the previous one are
  // dropped first.
  fields.clear();
  // A sprite added after the built-in ones is written by its name: read back
  // into a table that lacks it, its number would be taken for a name of the
  // wrong length, which is fatal; its name adds it again.
  fields.emplace_back(FieldName(names, DEH_SF_SPRITENUMBER),
                      st.sprite >= NUMSPRITES && st.sprite < numspritenames
                          ? Info_SpriteNameText(spritenames[st.sprite])
                          : IntToText(st.sprite));
  fields.emplace_back(FieldName(names, DEH_SF_SPRITESUBNUMBER), IntToText(st.frame));
  fields.emplace_back(FieldName(names, DEH_SF_DURATION), IntToText(st.tics));
  fields.emplace_back(FieldName(names, DEH_SF_DURATION2), IntToText(st.tics2));
  fields.emplace_back(FieldName(names, DEH_SF_NEXTFRAME), IntToText(st.nextstate));
  const std::string action = DEH_GetActionName(st.action);
  // A state whose action has no name gets no action line at all. Otherwise the value is the name,
  // followed by a blank and the parameter declaration when the state has parameters.
  if (!action.empty()) {
    std::string value = action;
    if (st.params) value += " " + st.params->declaration;
    fields.emplace_back(FieldName(names, DEH_SF_CODEPFRAME), value);
  }
  fields.emplace_back(FieldName(names, DEH_SF_UNKNOWN1), IntToText(st.misc1));
  fields.emplace_back(FieldName(names, DEH_SF_UNKNOWN2), IntToText(st.misc2));
  fields.emplace_back(FieldName(names, DEH_SF_FLAGS_EX), FlagNames(st.flags_ex, dehvocabulary->flaglists[5]));
}

std::string Quoted(const std::string& cell) { return "\"" + cell + "\""; }

// Cells are joined with ';' because a value may hold commas, as the flag lists from FlagNames do.
// Cells a, b and c give "a;b;c", and no cells give an empty line.
std::string JoinCells(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ';';
    out += cells[i];
  }
  return out;
}

// The line is trimmed and upper-cased but the word is not, so callers must pass it in capitals.
// They also end it with a blank: "THING " matches "Thing 12" but not a longer word such as
// "Things". A line shorter than the word does not match.
bool BeginsWithWord(const std::string& line, const char* word) {
  const std::string upper = UpperCaseAscii(TrimText(line));
  return upper.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// The lines strictly between the two marker lines.
void LinesBetween(const TDStringList& text, const char* first, const char* last, int32_t& from, int32_t& to) {
  from = text.IndexOf(first);
  to = text.IndexOf(last);
  if (from < 0) from = text.Count();
  if (to < 0) to = text.Count();
  ++from;
}

// A line counts as a comment when '#' is its first character after trimming, or when "//" stands
// anywhere in it. In the second case the whole line is skipped, not just the part after the
// slashes.
bool IsDataLine(const std::string& line) {
  const std::string t = TrimText(line);
  return !t.empty() && t[0] != '#' && t.find("//") == std::string::npos;
}

// Undoes AddField: the blanks around '=' are trimmed off, so "Speed = 8" gives "Speed" and "8".
void SplitField(const std::string& line, std::string& name, std::string& value) {
  SplitAtChar(line, name, value, '=');
  name = TrimText(name);
  value = TrimText(value);
}


// Appends to header the quoted field names of the first block of the
// settings lines [from, to) (a block begins at a line beginning with word),
// lead first when there is one and the block is there.
void AddBlockHeader(const TDStringList& text, int32_t from, int32_t to, const char* word, const char* lead,
                    std::vector<std::string>& header) {
  bool inheader = false;
  for (int32_t i = from; i < to; ++i) {
    const std::string& line = text.Get(i);
    if (!IsDataLine(line)) continue;
    if (BeginsWithWord(line, word)) {
      // The second block's first line ends the scan: the columns come from the first block alone.
      if (inheader) break;
      inheader = true;
      if (lead != nullptr) header.push_back(Quoted(lead));
      continue;
    }
    // Field lines before the first block are ignored, since no block is open yet.
    if (inheader && line.find('=') != std::string::npos) {
      std::string name, value;
      SplitField(line, name, value);
      header.push_back(Quoted(name));
    }
  }
}

// A row a block of the settings lines [from, to): the cells start gives for
// the block's first line, then cell of each field's value.
template <typename Start, typename Cell>
void AddBlockRows(const TDStringList& text, int32_t from, int32_t to, const char* word, TDStringList& out,
                  Start start, Cell cell) {
  // Holds the cells of the block being read. It can be written out only once the block is known to
  // be over, which is when the next one starts or the range ends.
  std::vector<std::string> row;
  bool open = false;
  for (int32_t i = from; i < to; ++i) {
    const std::string& line = text.Get(i);
    if (!IsDataLine(line)) continue;
    if (BeginsWithWord(line, word)) {
      // A new block line closes the one before it. The check on open keeps an empty row from being
      // written ahead of the first block.
      if (open) out.Add(JoinCells(row));
      row = start(line);
      open = true;
      continue;
    }
    if (open && line.find('=') != std::string::npos) {
      std::string name, value;
      SplitField(line, name, value);
      row.push_back(cell(value));
    }
  }
  // The last block has no follower to close it, so its row is written here. A range without blocks
  // adds no rows.
  if (open) out.Add(JoinCells(row));
}

}  // namespace

// Writes the sections in a fixed order into a new list that the caller owns. The heading lines "#
// Things", "# States" and "# Weapons" are more than comments: the CSV writers search for these
// exact texts to find their ranges, so wording and order must stay in step with the LinesBetween
// calls.
std::unique_ptr<TDStringList> DEH_CurrentSettings() {
  DEH_Init();
  auto out = std::make_unique<TDStringList>();
  TDStringList& o = *out;
  const std::string version = SC_Program.D_VersionText();
  const std::string build = SC_Program.D_BuildText();
  o.Add("Patch File for DeHackEd");
  o.AddFmt("# Created with %s, %s", version, build);
  o.Add("");
  o.Add("# Note: Use the '#' or '//' (MorvelZeth specific) sign to start comment lines.");
  o.Add("");
  o.Add("# General version information");
  o.Add("Zeth version = 21");
  o.Add("Patch format = 6");
  o.Add("");
  o.Add("");
  o.Add("# Things");
  o.Add("");
  for (int32_t t = 0; t < nummobjtypes; ++t) WriteThing(o, t);

  o.Add("");
  o.Add("# States");
  o.Add("");
  std::vector<std::pair<std::string, std::string>> fields;
  // State 0 is left out, so the first block is "Frame 1"; DEH_StatesCSV adds the row for state 0
  // itself.
  for (int32_t s = 1; s < numstates; ++s) {
    // The state's name goes out as a comment line, and just for states that the name list covers.
    // Added states beyond it have no such line.
    if (statenames != nullptr && s < statenames->Count()) o.Add("# " + statenames->Get(s));
    o.AddFmt("Frame %d", s);
    StateFields(s, fields);
    for (const auto& [name, value] : fields) AddField(o, name, value);
    if (s == 1) o.Add("# Flags_ex is MorvelZeth specific and declares transparency and light effects");
    o.Add("");
  }

  o.Add("");
  o.Add("# Weapons");
  o.Add("");
  // Without the play tables the section stays empty, but its heading is already written, which
  // DEH_StatesCSV needs as the end of the states.
  if (DEH_PlayTables != nullptr) {
    for (int32_t w = 0; w < DEHNUMWEAPONS; ++w) {
      o.AddFmt("Weapon %d", w);
      for (int32_t f = 0; f < DEHNUMWEAPONFIELDS; ++f)
        AddField(o, FieldName(dehvocabulary->weaponfields, f), IntToText(DEH_PlayTables->GetWeaponField(w, f)));
      o.Add("");
    }
  }

  o.Add("");
  o.Add("# Misc, health and armor bonus");
  o.Add("");
  o.Add("Misc");
  o.Add("");
  if (DEH_PlayTables != nullptr) {
    for (int32_t f = 0; f < DEHNUMMISCFIELDS; ++f)
      AddField(o, FieldName(dehvocabulary->miscfields, f), IntToText(DEH_PlayTables->GetMiscValue(f)));
  }
  o.Add("");
  o.Add("");

  o.Add("# Strings");
  o.Add("");
  o.Add("[Strings]");
  // A string row without a target is still listed, with nothing after the '='.
  for (const dehstring_t& row : dehstrings)
    o.Add(row.name + " = " + (row.ref != nullptr ? DEH_Escape(*row.ref) : std::string()));
  o.Add("");
  o.Add("");

  o.Add("# Music");
  o.Add("");
  o.Add("[MUSIC]");
  // Missing sound tables count as zero entries, which leaves the section with its heading alone.
  // Entry 0 is skipped in both the music and the sound list.
  const int32_t music = DEH_SoundTables != nullptr ? DEH_SoundTables->NumMusic() : 0;
  for (int32_t n = 1; n < music; ++n) {
    const std::string name = DEH_SoundTables->GetMusicName(n);
    const std::string mp3 = DEH_SoundTables->GetMusicMP3Name(n);
    if (!mp3.empty()) {
      // Pads short names to six characters so that the "(Map: ...)" parts line up: a name of four
      // gets two extra blanks, one of eight gets none. The size is compared first because the
      // unsigned subtraction would wrap for longer names.
      const std::string pad(name.size() < 6 ? 6 - name.size() : 0, ' ');
      o.AddFmt("%d = %s %s(Map: %s)", n, name, pad, mp3);
    } else {
      o.AddFmt("%d = %s", n, name);
    }
  }
  o.Add("");
  o.Add("");

  o.Add("# Sounds");
  o.Add("");
  o.Add("[SOUND]");
  const int32_t sounds = DEH_SoundTables != nullptr ? DEH_SoundTables->NumSounds() : 0;
  for (int32_t n = 1; n < sounds; ++n) o.AddFmt("%d = %s", n, DEH_SoundTables->GetSoundName(n));
  o.Add("");

  const std::string hashes(80, '#');
  o.Add(hashes);
  o.Add("# End of file");
  o.Add(hashes);
  return out;
}

// Builds the table by reading back the text of DEH_CurrentSettings, so its cells show the same
// values and spellings as that text. The caller owns the list; its first line is the header.
std::unique_ptr<TDStringList> DEH_MobjInfoCSV() {
  DEH_Init();
  std::unique_ptr<TDStringList> text = DEH_CurrentSettings();
  int32_t from = 0, to = 0;
  LinesBetween(*text, "# Things", "# States", from, to);
  auto out = std::make_unique<TDStringList>();

  std::vector<std::string> header;
  AddBlockHeader(*text, from, to, "THING ", "id", header);
  out->Add(JoinCells(header));

  // Counts the blocks from 0 and so gives the table row, one less than the number in the text:
  // "Thing 1" gets id 0. It is captured by reference so that the count carries on from block to
  // block.
  int32_t rows = 0;
  AddBlockRows(
      *text, from, to, "THING ", *out,
      [&](const std::string&) { return std::vector<std::string>{Quoted(IntToText(rows++))}; },
      [](const std::string& value) { return Quoted(value); });
  return out;
}

// Works like DEH_MobjInfoCSV on the states' part of the text, with a name and a number ahead of
// the field values and with state 0 added by hand.
std::unique_ptr<TDStringList> DEH_StatesCSV() {
  DEH_Init();
  std::unique_ptr<TDStringList> text = DEH_CurrentSettings();
  int32_t from = 0, to = 0;
  LinesBetween(*text, "# States", "# Weapons", from, to);
  auto out = std::make_unique<TDStringList>();
  // Inner double quotes would end a cell early, so they become blanks before the cell is trimmed
  // and quoted. The value a "b" turns into "a  b", its last blank trimmed away.
  auto clean = [](std::string value) {
    for (char& c : value)
      if (c == '"') c = ' ';
    return Quoted(TrimText(value));
  };

  // The two leading columns are set here, so AddBlockHeader gets no lead. They must match the two
  // cells that start the rows below.
  std::vector<std::string> header = {Quoted("Name"), Quoted("id")};
  AddBlockHeader(*text, from, to, "FRAME ", nullptr, header);
  out->Add(JoinCells(header));

  // State 0 is not in the text; its row is written as the writer would.
  if (numstates > 0) {
    std::vector<std::pair<std::string, std::string>> fields;
    StateFields(0, fields);
    std::vector<std::string> row = {Quoted("S_NULL"), Quoted("0")};
    for (const auto& field : fields) row.push_back(clean(field.second));
    out->Add(JoinCells(row));
  }

  AddBlockRows(
      *text, from, to, "FRAME ", *out,
      [](const std::string& line) {
        // Skips the six characters of "FRAME ", so "Frame 12" gives 12. The line has already
        // matched that word after trimming, so it is long enough for the cut.
        const int32_t s = TextToInt(TrimText(TrimText(line).substr(6)));
        // States past the built-in ones have no built-in name and get one made from their number.
        const std::string name =
            s < NUMSTATES ? UpperCaseAscii(Info_GetBuiltInStateName(s)) : "S_STATE_" + IntToText(s);
        return std::vector<std::string>{Quoted(name), Quoted(IntToText(s))};
      },
      clean);
  return out;
}

// Reads the sprite table directly instead of going through the settings text. Ids start at 1, so
// the sprite at index 0 has id 1, and they are written without quotes. An empty table gives the
// header alone.
std::unique_ptr<TDStringList> DEH_SpritesCSV() {
  auto out = std::make_unique<TDStringList>();
  out->Add(JoinCells({Quoted("id"), Quoted("Sprite")}));
  for (int32_t i = 0; i < numspritenames; ++i)
    out->Add(JoinCells({IntToText(i + 1), Quoted(Info_SpriteNameText(spritenames[i]))}));
  return out;
}

}  // namespace quarn
