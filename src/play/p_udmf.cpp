/*
 * Converts a map written as text into binary map lumps, saves them as a WAD and loads that WAD.
 * P_ConvertTextMap drives it: the text goes through PrepareText, which turns punctuation into
 * plain words and line breaks, then LoadFromString reads tokens and builds one fixed-size record
 * per block. Records are appended to a byte array for their kind, and SaveToWAD writes those
 * arrays out. The arrays and their counts live in the manager until the next Clear.
 */
#include "play/p_udmf.h"

#include <cmath>
#include <cstring>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_argv.h"
#include "base/m_crc32.h"
#include "base/sc_engine.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "platform/sys_files.h"

namespace quarn {

namespace {

// Stores the low 16 bits, low byte first. -1 becomes FF FF, and higher bits are lost without
// notice.
void Put16(std::vector<uint8_t>& record, size_t at, int32_t value) {
  record[at] = static_cast<uint8_t>(value & 0xFF);
  record[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void PutName(std::vector<uint8_t>& record, size_t at, const std::string& name) {
  const lumpname8_t packed = stringtochar8(name);
  std::memcpy(&record[at], &packed, 8);
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundedFloat(float value) {
  const double r = std::nearbyint(static_cast<double>(value));
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up as 0
  // instead of reaching the cast.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

}  // namespace

void TUDMFManager::Clear() {
  things.clear();
  linedefs.clear();
  sidedefs.clear();
  vertexes.clear();
  sectors.clear();
  thingcount = linedefcount = sidedefcount = vertexcount = sectorcount = 0;
}

std::string TUDMFManager::PrepareText(const std::string& text) {
  // The added line end gives each character of the text a successor to look at, and it closes a
  // line comment on the last line.
  const std::string source = text + "\r\n";
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  // At most one of these is true at a time. Each state handles its character and continues, so
  // quotes inside comments and comment marks inside quotes have no effect.
  bool instring = false, inline_ = false, inblock = false;
  for (size_t i = 0; i + 1 < source.size(); i++) {
    const char c = source[i];
    const char next = source[i + 1];
    if (inline_) {
      if (c == '\r' || c == '\n') {
        inline_ = false;
        // The line end survives the comment, which keeps the words on either side apart.
        out += c;
      }
      continue;
    }
    if (inblock) {
      if (c == '*' && next == '/') {
        inblock = false;
        // Steps over the slash, so it cannot open another comment together with the character
        // after it.
        i++;
      }
      continue;
    }
    if (instring) {
      out += c;
      if (c == '"') instring = false;
      continue;
    }
    if (c == '"') {
      instring = true;
      out += c;
    } else if (c == '/' && next == '/') {
      inline_ = true;
      i++;
    } else if (c == '/' && next == '*') {
      inblock = true;
      i++;
    } else if (c == '=') {
      // A line such as "x=32;" comes out as "x 32" and a line break, which the script engine reads
      // as two plain tokens.
      out += ' ';
    } else if (c == '{') {
      // Braces become words on lines of their own, so "thing{" still yields two separate tokens.
      out += "\r\n_BEGINBLOCK\r\n";
    } else if (c == '}') {
      out += "\r\n_ENDBLOCK\r\n";
    } else if (c == ';') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Starts from empty arrays. On an unknown namespace it warns and stops, keeping whatever was read
// before that point.
void TUDMFManager::LoadFromString(const std::string& text) {
  Clear();
  TScriptEngine sc(PrepareText(text));
  auto upper = [&sc]() { return UpperCaseAscii(sc.TokenString()); };
  // Gives 1 for true, 0 for false and -1 for other words or the end of the text, so callers can
  // tell a clear "false" from a bad value.
  auto boolvalue = [&sc, &upper]() -> int32_t {
    if (!sc.GetString()) return -1;
    const std::string v = upper();
    return v == "TRUE" ? 1 : v == "FALSE" ? 0 : -1;
  };
  // Whole numbers are read as floats and rounded, so a coordinate written as 64.000 is accepted
  // and stored as 64.
  auto integer = [&sc]() {
    sc.MustGetFloat();
    return RoundedFloat(sc.Float);
  };
  auto name = [&sc]() -> std::string {
    if (!sc.GetString()) return std::string();
    return sc.TokenString();
  };
  while (sc.GetString()) {
    const std::string token = upper();
    if (token == "NAMESPACE") {
      sc.GetString();
      const std::string ns = upper();
      if (ns != "QUARN" && ns != "MORVELQUARN" && ns != "ZZETHTRANSLATED") {
        I_WarningFmt("TUDMFManager.LoadFromString(): Unknown namespace \"%s\"\r\n", sc.TokenString());
        return;
      }
      continue;
    }
    const char* kind = token == "THING"     ? "thing"
                       : token == "LINEDEF" ? "linedef"
                       : token == "SIDEDEF" ? "sidedef"
                       : token == "VERTEX"  ? "vertex"
                       : token == "SECTOR"  ? "sector"
                                            : nullptr;
    // Words outside a known block are skipped one token at a time.
    if (kind == nullptr) continue;
    std::vector<uint8_t> record;
    if (token == "THING") {
      // Layout in 16-bit fields: x at 0, y at 2, angle at 4, type at 6, flags at 8. Flag 0x10
      // starts set and is cleared by "single = true".
      record.assign(10, 0);
      Put16(record, 8, 0x10);
    } else if (token == "LINEDEF") {
      record.assign(14, 0);
      // The id and both side numbers start at -1, so a line without a back side keeps FF FF at
      // offset 12. The vertices, flags and special before them start at 0.
      Put16(record, 8, -1);
      Put16(record, 10, -1);
      Put16(record, 12, -1);
    } else if (token == "SIDEDEF") {
      record.assign(30, 0);
      // A texture the block does not mention keeps the name "-".
      PutName(record, 4, "-");
      PutName(record, 12, "-");
      PutName(record, 20, "-");
    } else if (token == "VERTEX") {
      record.assign(4, 0);
    } else {
      record.assign(26, 0);
      // The light level is 160 unless the block sets it.
      Put16(record, 20, 160);
    }
    sc.GetString();
    if (upper() != "_BEGINBLOCK") {
      I_WarningFmt("TUDMFManager.LoadFromString(): Unexpected token \"%s\" in %s definition\r\n", sc.TokenString(),
                   kind);
      // Hands the token back, so that the loop below can still read it as the first key.
      sc.UnGet();
    }
    // Changes one flag within the stored 16-bit value and leaves the others: 0x10 with bit 1
    // turned on becomes 0x11. A negative value leaves the record untouched.
    auto setbit = [&record](size_t at, int32_t bit, int32_t on) {
      if (on < 0) return;
      int32_t v = record[at] | (record[at + 1] << 8);
      v = on ? (v | bit) : (v & ~bit);
      Put16(record, at, v);
    };
    // The text may also end without a closing brace. The record is then added with the fields read
    // so far.
    while (sc.GetString()) {
      const std::string key = upper();
      if (key == "_ENDBLOCK") break;
      // The value is read and dropped here, so a comment that happens to say "type" is not taken
      // for a key.
      if (key == "COMMENT") {
        sc.GetString();
        continue;
      }
      // Five skill keys share three bits: 1 and 2 set bit 1, 3 sets bit 2, 4 and 5 set bit 4.
      // TRIGGERSCRIPTS works the other way round from the rest, as its flag 0x100 is set by false.
      if (token == "THING") {
        if (key == "X") Put16(record, 0, integer());
        else if (key == "Y") Put16(record, 2, integer());
        else if (key == "ANGLE") Put16(record, 4, integer());
        else if (key == "TYPE") Put16(record, 6, integer());
        else if (key == "SKILL1" || key == "SKILL2") { if (boolvalue() == 1) setbit(8, 1, 1); }
        else if (key == "SKILL3") { if (boolvalue() == 1) setbit(8, 2, 1); }
        else if (key == "SKILL4" || key == "SKILL5") { if (boolvalue() == 1) setbit(8, 4, 1); }
        else if (key == "AMBUSH") { if (boolvalue() == 1) setbit(8, 8, 1); }
        else if (key == "ONMIDDLEFLOOR") { if (boolvalue() == 1) setbit(8, 0x80, 1); }
        else if (key == "TRIGGERSCRIPTS") { if (boolvalue() == 0) setbit(8, 0x100, 1); }
        else if (key == "FRIEND") { if (boolvalue() == 1) setbit(8, 0x200, 1); }
        else if (key == "SINGLE") { if (boolvalue() == 1) setbit(8, 0x10, 0); }
        else if (key == "COOP") { if (boolvalue() == 1) setbit(8, 0x20, 1); }
        else if (key == "DM") { if (boolvalue() == 1) setbit(8, 0x40, 1); }
      } else if (token == "LINEDEF") {
        // Bits for the flags field at offset 4. The record starts at zero, so a value of false
        // needs no action. Here TRIGGERSCRIPTS sets its bit on true, unlike the key of the same
        // name in a thing.
        static const struct { const char* name; int32_t bit; } flags[] = {
            {"BLOCKING", 1},       {"BLOCKMONSTERS", 2}, {"TWOSIDED", 4},   {"DONTPEGTOP", 8},
            {"DONTPEGBOTTOM", 0x10}, {"SECRET", 0x20},   {"BLOCKSOUND", 0x40}, {"DONTDRAW", 0x80},
            {"MAPPED", 0x100},     {"PASSUSE", 0x200},   {"TRIGGERSCRIPTS", 0x400}};
        bool done = false;
        for (const auto& f : flags) {
          if (key == f.name) {
            if (boolvalue() == 1) setbit(4, f.bit, 1);
            done = true;
            break;
          }
        }
        // The flag's value is already consumed, so the key must not go on to the numeric fields.
        if (done) continue;
        if (key == "ID") Put16(record, 8, integer());
        else if (key == "V1") Put16(record, 0, integer());
        else if (key == "V2") Put16(record, 2, integer());
        else if (key == "SPECIAL") Put16(record, 6, integer());
        else if (key == "SIDEFRONT" || key == "SIDEBACK") {
          int32_t v = integer();
          // Large side numbers fold into the default: 65535 and 40000 both end up as -1.
          if (v > 32768) v = -1;
          Put16(record, key == "SIDEFRONT" ? 10 : 12, v);
        }
      } else if (token == "SIDEDEF") {
        // Both offsets come first, then three 8-byte names at 4, 12 and 20 in the order top,
        // bottom, middle, and the sector number at 28.
        if (key == "OFFSETX") Put16(record, 0, integer());
        else if (key == "OFFSETY") Put16(record, 2, integer());
        else if (key == "TEXTURETOP") PutName(record, 4, name());
        else if (key == "TEXTUREBOTTOM") PutName(record, 12, name());
        else if (key == "TEXTUREMIDDLE") PutName(record, 20, name());
        else if (key == "SECTOR") Put16(record, 28, integer());
      } else if (token == "VERTEX") {
        if (key == "X") Put16(record, 0, integer());
        else if (key == "Y") Put16(record, 2, integer());
      } else {
        if (key == "HEIGHTFLOOR") Put16(record, 0, integer());
        else if (key == "HEIGHTCEILING") Put16(record, 2, integer());
        else if (key == "TEXTUREFLOOR") PutName(record, 4, name());
        else if (key == "TEXTURECEILING") PutName(record, 12, name());
        else if (key == "LIGHTLEVEL") Put16(record, 20, integer());
        else if (key == "SPECIAL") Put16(record, 22, integer());
        else if (key == "ID") Put16(record, 24, integer());
      }
    }
    std::vector<uint8_t>& array = token == "THING"     ? things
                                  : token == "LINEDEF" ? linedefs
                                  : token == "SIDEDEF" ? sidedefs
                                  : token == "VERTEX"  ? vertexes
                                                       : sectors;
    // Records lie back to back without padding, so an array's size is its count times the record
    // size: 3 vertices take 12 bytes.
    array.insert(array.end(), record.begin(), record.end());
    int32_t& count = token == "THING"     ? thingcount
                     : token == "LINEDEF" ? linedefcount
                     : token == "SIDEDEF" ? sidedefcount
                     : token == "VERTEX"  ? vertexcount
                                          : sectorcount;
    count++;
  }
}

// Writes the map's name followed by its lumps in the customary order. SEGS, SSECTORS, NODES,
// REJECT and BLOCKMAP get a name but no data, which marks the places of what has not been built.
void P_AddMapWithoutNodes(TWadWriter& writer, const std::string& mapname, const std::vector<uint8_t>& things,
                          const std::vector<uint8_t>& linedefs, const std::vector<uint8_t>& sidedefs,
                          const std::vector<uint8_t>& vertexes, const std::vector<uint8_t>& sectors) {
  writer.AddSeparator(mapname);
  writer.AddData("THINGS", things.data(), static_cast<int32_t>(things.size()));
  writer.AddData("LINEDEFS", linedefs.data(), static_cast<int32_t>(linedefs.size()));
  writer.AddData("SIDEDEFS", sidedefs.data(), static_cast<int32_t>(sidedefs.size()));
  writer.AddData("VERTEXES", vertexes.data(), static_cast<int32_t>(vertexes.size()));
  writer.AddSeparator("SEGS");
  writer.AddSeparator("SSECTORS");
  writer.AddSeparator("NODES");
  writer.AddData("SECTORS", sectors.data(), static_cast<int32_t>(sectors.size()));
  writer.AddSeparator("REJECT");
  writer.AddSeparator("BLOCKMAP");
}

bool TUDMFManager::SaveToWAD(const std::string& mapname, const std::string& filename) {
  TWadWriter writer;
  P_AddMapWithoutNodes(writer, mapname, things, linedefs, sidedefs, vertexes, sectors);
  // Through a new name, so that a failed write leaves no half cache.
  const std::string fresh = filename + ".new";
  if (!writer.SaveToFile(fresh)) {
    DeleteFileIfPresent(fresh);
    return false;
  }
  // The final name appears once the data is fully written, and a failed rename is reported to the
  // caller as false.
  return Sys_RenameFile(fresh, filename);
}

void P_ConvertTextMap(const std::string& mapname) {
  const int32_t lump = W_GetNumForName(mapname);
  // The next lump is looked at below, so a marker at the very end of the directory has to stop
  // here.
  if (lump + 1 >= W_NumLumps()) return;
  // A map whose marker is not followed directly by TEXTMAP is left as it is.
  if (UpperCaseAscii(char8tostring(W_GetNameForNum(lump + 1))) != "TEXTMAP") return;
  const std::string text = W_TextLumpNum(lump + 1);
  const std::string folder = M_CDROMPath("DATA\\WADS\\");
  MakeFolderPath(folder);
  // The checksum of the text is part of the file name, so an edited map normally goes to a
  // different file than its earlier text did.
  const std::string name =
      folder + mapname + "_" + M_BufferCRC32(text.data(), static_cast<int32_t>(text.size())) + ".wad";
  TUDMFManager manager;
  manager.LoadFromString(text);
  if (!manager.SaveToWAD(mapname, name)) {
    I_WarningFmt("P_ConvertTextMap(): could not write %s\r\n", name);
    return;
  }
  // Reached after a successful save, so the WAD being loaded is complete.
  W_RuntimeLoad(name, false);
}

}  // namespace quarn
