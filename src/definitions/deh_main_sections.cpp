// DeHackEd reader: texts, sprites, sounds, music, weapons and miscellany.
#include "definitions/deh_main.h"
#include "definitions/deh_main_local.h"
#include "definitions/info.h"

namespace quarn {

namespace {

// Only the word is trimmed. The rest comes back as it was cut, so a caller that reads a number
// from it trims it first, as ParseText does.
void FirstWordOf(const std::string& text, std::string& word, std::string& rest) {
  SplitAtChar(text, word, rest, ' ');
  word = TrimText(word);
}

// A count of 0 while no sound tables are set does the work of a null check: number tests of the
// form n < count fail and loops over the rows do not run, so DEH_SoundTables is not touched.
// MusicCount works the same way.
int32_t SoundCount() { return DEH_SoundTables != nullptr ? DEH_SoundTables->NumSounds() : 0; }
int32_t MusicCount() { return DEH_SoundTables != nullptr ? DEH_SoundTables->NumMusic() : 0; }

}  // namespace

// TEXT a b: the next a + b characters (lines joined by line feeds) replace
// the old text of length a by the new one.
void TDehParser::ParseText(const std::string& rest) {
  std::string atext, btext;
  FirstWordOf(rest, atext, btext);
  const int32_t a = TextToIntDef(atext, -1);
  const int32_t b0 = TextToIntDef(TrimText(btext), -1);
  // A missing, unreadable, zero or negative length ends the section before any text line is read.
  if (a <= 0 || b0 <= 0) return;
  const size_t want = static_cast<size_t>(a) + static_cast<size_t>(b0);
  std::string joined;
  // Lines are read untrimmed because the lengths count blanks too, and each line break inside the
  // text counts as one character.
  while (ReadLine(false)) {
    joined += line_;
    if (joined.size() >= want) break;
    joined += '\n';
  }
  // The new text's length is taken from what was read, not from b0, because the last line is kept
  // whole. "TEXT 4 4" followed by a line of 10 characters gives an old text of 4 and a new text of
  // 6. Zero or less means the lines ended before any new text came.
  const int64_t b = static_cast<int64_t>(joined.size()) - a;
  if (b <= 0) return;
  const std::string oldtext = joined.substr(0, static_cast<size_t>(a));
  const std::string newtext = joined.substr(static_cast<size_t>(a));
  // Case, blanks and punctuation do not count in the comparison: "Got it!" and "GOT IT" both
  // become GOTIT.
  const std::string key = DEH_NormalizeText(oldtext);

  // The old text is looked for in the settable texts, then in the music names, then in the sprite
  // names, and the first hit ends the search. Rows are compared by their present content, so a
  // text that an earlier patch replaced is found by its new wording only.
  for (dehstring_t& row : dehstrings) {
    if (row.ref != nullptr && DEH_NormalizeText(*row.ref) == key) {
      *row.ref = DEH_Unescape(newtext);
      return;
    }
  }
  for (int32_t n = 1; n < MusicCount(); ++n) {
    const std::string name = DEH_NormalizeText(DEH_SoundTables->GetMusicName(n));
    if (name == key || "D_" + name == key || UpperCaseAscii(DEH_SoundTables->GetMusicMP3Name(n)) == key) {
      DEH_SoundTables->SetMusicName(n, newtext);
      return;
    }
  }
  // Sprite names have exactly four characters, so other lengths skip this step. The key is
  // measured again because normalizing may have shortened it: "A-BC" becomes ABC and matches no
  // sprite. Unlike ParseSprite, this compares the current names, not the built-in ones.
  if (a == 4 && b == 4) {
    const int32_t packed = Info_PackSpriteName(key);
    if (key.size() == 4) {
      for (int32_t i = 0; i < numspritenames; ++i) {
        if (spritenames[i] == packed) {
          spritenames[i] = Info_PackSpriteName(newtext.substr(0, 4));
          return;
        }
      }
    }
  }
  // Reached only when no text, music or sprite name matched.
  WarnFmt("DEH_Parse(): Can not find setable text \"%s\" - should be changed to \"%s\"\r\n", oldtext, newtext);
}

void TDehParser::ParseStrings() {
  while (ReadBodyLine()) {
    std::string text = line_;
    // A backslash at the end continues the text on the next line.
    while (!text.empty() && text.back() == '\\') {
      // The backslash itself becomes the line break, so "KEY=ONE\" followed by "TWO" gives the
      // value ONE, a line feed, TWO. The next line is fetched with ReadLine, not ReadBodyLine,
      // because a continued line need not contain "=". If the lines end here, the text read so far
      // is still used.
      text.back() = '\n';
      if (!ReadLine(true)) break;
      text += line_;
    }
    std::string key, value;
    SplitAtChar(text, key, value, '=');
    for (dehstring_t& row : dehstrings) {
      // Keys must match exactly, unlike the old texts of ParseText. A key that no row has is
      // passed over without a warning.
      if (row.name == key) {
        if (row.ref != nullptr) *row.ref = DEH_Unescape(value);
        break;
      }
    }
  }
}

void TDehParser::ParseSprite() {
  std::string left, right;
  while (ReadField(left, right)) {
    int32_t sprite = -1;
    const int32_t n = TextToIntDef(left, -1);
    // A number beyond the table names no sprite; it is then read as a name.
    if (n >= 0 && IsIntegerText(left) && n < numspritenames) {
      // With a number the row is already settled, and the name put into left only serves the
      // length check below; the search by name is skipped.
      left = n < NUMSPRITES ? std::string(builtinspritenames[n]) : Info_SpriteNameText(spritenames[n]);
      sprite = n;
    }
    // A bad name skips just this line, and the section reads on.
    if (left.size() != 4) {
      WarnFmt("DEH_Parse(): Sprite name with %d characters = %s\r\n", static_cast<int32_t>(left.size()), left);
      continue;
    }
    if (right.size() != 4) {
      WarnFmt("DEH_Parse(): Sprite name with %d characters = %s\r\n", static_cast<int32_t>(right.size()), right);
      continue;
    }
    if (sprite < 0) {
      // Built-in sprites are found by their names before any patch, so a
      // renamed one is still found by its old name.
      for (int32_t i = 0; i < NUMSPRITES && sprite < 0; ++i)
        if (left == builtinspritenames[i]) sprite = i;
      // Added sprites have no built-in name, so they are found by their current one. The sprite <
      // 0 condition in both loops keeps the first hit and skips this loop when a built-in row was
      // found.
      const int32_t packed = Info_PackSpriteName(left);
      for (int32_t i = NUMSPRITES; i < numspritenames && sprite < 0; ++i)
        if (spritenames[i] == packed) sprite = i;
      if (sprite < 0) {
        WarnFmt("DEH_Parse(): Can not find sprite = %s\r\n", left);
        continue;
      }
    }
    // Only the current name changes; builtinspritenames stays as it is. Two built-in sprites can
    // therefore be swapped in one section: after TROO = SARG, the line SARG = TROO still finds the
    // row that was SARG from the start.
    spritenames[sprite] = Info_PackSpriteName(right);
  }
}

void TDehParser::ParseSound(const std::string& rest) {
  std::string word, after;
  FirstWordOf(rest, word, after);
  if (word.empty()) return;
  int32_t sound = -1;
  // The first character decides: a word that starts with a digit is read as a number only, never
  // looked up as a name.
  if (IsDigitChar(word[0])) {
    const int32_t n = TextToIntDef(word, -1);
    // Without sound tables the count is 0, so every number is refused here and the setters below
    // are not reached with a null pointer. The name branch needs its own test for that.
    if (n < 0 || n >= SoundCount()) {
      WarnFmt("DEH_Parse(): Wrong sound number = %s\r\n", word);
      if (n >= SoundCount()) WarnFmt("DEH_Parse(): New sounds can only specified in things definition!\r\n");
      return;
    }
    sound = n;
  } else {
    if (DEH_SoundTables == nullptr) return;
    // The lookup adds a name it does not know, so a section with a new name creates that sound.
    sound = DEH_SoundTables->GetSoundNumForName(word);
  }
  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->soundfields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong sound field = %s (Sound number = %d)\r\n", field, sound);
      // An unknown field ends the section. Setting reuse_ keeps the line for dispatch, since it
      // may belong to something other than this section.
      reuse_ = true;
      return;
    }
    // The numbers are positions in the soundfields list, so its order must match this chain.
    // Singularity is reduced to 0 or 1 (a value of 5 is stored as 1, an unreadable one as 0),
    // while an unreadable priority becomes -1.
    if (f == 0)
      DEH_SoundTables->SetSoundSingularity(sound, TextToIntDef(value, 0) != 0 ? 1 : 0);
    else if (f == 1)
      DEH_SoundTables->SetSoundPriority(sound, TextToIntDef(value, -1));
    else
      DEH_SoundTables->SetSoundName(sound, value);
  }
}

void TDehParser::ParseSoundNames() {
  std::string key, value;
  while (ReadField(key, value)) {
    const int32_t count = SoundCount();
    const int32_t n = TextToIntDef(key, -1);
    // Row 0 can not be renamed here. A number outside the table falls through to the search by
    // name, and a key that matches nothing is skipped quietly.
    if (n >= 1 && n < count) {
      DEH_SoundTables->SetSoundName(n, value);
      continue;
    }
    for (int32_t i = 1; i < count; ++i) {
      const std::string name = DEH_SoundTables->GetSoundName(i);
      // PISTOL and DSPISTOL both find the sound named PISTOL. The current names are compared, so a
      // rename earlier in the section already counts for the lines after it.
      if (name == key || "DS" + name == key) {
        DEH_SoundTables->SetSoundName(i, value);
        break;
      }
    }
  }
}

void TDehParser::ParseMusic() {
  std::string key, value;
  while (ReadField(key, value)) {
    std::string word, rest;
    // Only the first word of the value becomes the music name; ParseSoundNames, in contrast,
    // passes the whole value on.
    FirstWordOf(value, word, rest);
    const int32_t count = MusicCount();
    const int32_t n = TextToIntDef(key, -1);
    if (n >= 1 && n < count) {
      DEH_SoundTables->SetMusicName(n, word);
      continue;
    }
    for (int32_t i = 1; i < count; ++i) {
      const std::string name = DEH_SoundTables->GetMusicName(i);
      // A track is found by its bare name, by that name after "D_", or by its MP3 name.
      if (name == key || "D_" + name == key || UpperCaseAscii(DEH_SoundTables->GetMusicMP3Name(i)) == key) {
        DEH_SoundTables->SetMusicName(i, word);
        break;
      }
    }
  }
}

void TDehParser::ParseAmmo(const std::string& rest) {
  std::string word, after;
  FirstWordOf(rest, word, after);
  if (word.empty()) return;
  const int32_t ammo = TextToIntDef(word, -1);
  if (ammo < 0 || ammo >= DEHNUMAMMO) {
    WarnFmt("DEH_Parse(): Wrong ammo number = %s\r\n", word);
    return;
  }
  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->ammofields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong ammo field = %s (Ammo number = %d)\r\n", field, ammo);
      reuse_ = true;
      return;
    }
    // The table is tested per field, not before the loop, so that the section's lines are consumed
    // and its field names checked even while no play tables are set. An unreadable value is passed
    // on as -1.
    if (DEH_PlayTables != nullptr) DEH_PlayTables->SetAmmoField(ammo, f, TextToIntDef(value, -1));
  }
}

void TDehParser::ParseWeapon(const std::string& rest) {
  std::string word, after;
  FirstWordOf(rest, word, after);
  // An empty word also gives -1, so a header without a number gets the warning; ParseAmmo leaves
  // quietly in that case.
  const int32_t weapon = TextToIntDef(word, -1);
  if (weapon < 0 || weapon >= DEHNUMWEAPONS) {
    WarnFmt("DEH_Parse(): Wrong weapon number = %s\r\n", word);
    return;
  }
  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->weaponfields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong weapon field = %s (Weapon number = %d)\r\n", field, weapon);
      reuse_ = true;
      return;
    }
    // Field 0 is the ammunition type, not a state, so the state bound applies from field 1 on. A
    // refused state number drops only that field.
    const int32_t v = TextToIntDef(value, -1);
    // The states of a weapon follow the same bound as every state number.
    if (f > 0 && v > DEH_MAXSTATENUMBER && !CheckStateNumber(v)) continue;
    if (DEH_PlayTables != nullptr) DEH_PlayTables->SetWeaponField(weapon, f, v);
  }
}

void TDehParser::ParseMisc() {
  std::string field, value;
  while (ReadField(field, value)) {
    const int32_t f = dehvocabulary->miscfields.IndexOf(field);
    if (f < 0) {
      WarnFmt("DEH_Parse(): Wrong misc field = %s\r\n", field);
      reuse_ = true;
      return;
    }
    const int32_t v = TextToIntDef(value, -1);
    // A negative or unreadable value ends the whole section here, while ParseAmmo and ParseWeapon
    // go on to the next field. "MAX HEALTH = ABC" reads as -1, gives the warning and leaves the
    // old value in place.
    if (v < 0) {
      WarnFmt("DEH_Parse(): Wrong misc value %s, field = %s\r\n", value, field);
      reuse_ = true;
      return;
    }
    if (DEH_PlayTables != nullptr) DEH_PlayTables->SetMiscValue(f, v);
  }
}

}  // namespace quarn
