// The map script's globals in savegames.
#include "scripting/ps_serializer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/i_system.h"
#include "scripting/ps_main.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// Bytes of a value that has a fixed size in the block; -1 for the others.
int32_t FixedBytes(uint8_t code) {
  // SaveVariable, TStateReader::Value and MinBytes all ask this table first, so the three agree on
  // which types are copied byte for byte. Moving a type in or out of it changes the layout of the
  // block, and earlier savegames no longer match.
  switch (code) {
    case tcU8: case tcS8: case tcChar: return 1;
    case tcU16: case tcS16: case tcWideChar: return 2;
    case tcU32: case tcS32: case tcSingle: return 4;
    case tcDouble: case tcInt64: case tcCurrency: return 8;
    case tcExtended: return 10;
    default: return -1;
  }
}

// The fewest bytes a value of the type takes in a block, at most the limit.
int64_t MinBytes(const TPSTypeRec* t, int depth = 0) {
  // A missing type or one nested too deep adds 0, which keeps the result a lower bound and ends
  // the recursion.
  if (t == nullptr || depth > 64) return 0;
  const int32_t fixed = FixedBytes(t->BaseType);
  if (fixed >= 0) return fixed;
  switch (t->BaseType) {
    // The length alone takes 4 bytes, and an empty string or array has nothing after it. The
    // element type of a dynamic array therefore does not count here.
    case tcString: case tcWideString: case tcUnicodeString: case tcArray: return 4;
    case tcSet: return 4 + static_cast<const TPSTypeRec_Set*>(t)->ByteCount;
    case tcRecord: {
      // The 4 is the stored field count. A record of an Integer and a string needs at least 4 + 4
      // + 4 = 12 bytes.
      int64_t n = 4;
      for (const TPSTypeRec* f : AsRecord(t)->FieldTypes) n += MinBytes(f, depth + 1);
      return n > (int64_t(1) << 40) ? int64_t(1) << 40 : n;
    }
    case tcStaticArray: {
      const auto* a = static_cast<const TPSTypeRec_StaticArray*>(t);
      // The stored element count comes first here too: three Doubles give 4 + 3 * 8 = 28.
      const int64_t n = 4 + static_cast<int64_t>(a->ElementCount) * MinBytes(a->ElementType, depth + 1);
      return n > (int64_t(1) << 40) ? int64_t(1) << 40 : n;
    }
    // Kinds that leave no trace in the block. Callers that divide by the result must handle this 0
    // themselves.
    default: return 0;
  }
}

// Written low byte first by shifting, whatever the byte order of the machine: 258 becomes 02 01 00
// 00. The unsigned cast lets negative values shift without sign bits coming in.
void WriteInt32(TDStream& s, int32_t v) {
  uint8_t b[4];
  for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  s.Write(b, 4);
}

// The stored length counts 16-bit units, not bytes. "AB" gives the length 2 and then 41 00 42 00,
// 8 bytes in all.
void WriteText16(TDStream& s, const std::u16string& text) {
  WriteInt32(s, static_cast<int32_t>(text.size()));
  std::vector<uint8_t> b(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(text[i]);
    b[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  if (!b.empty()) s.Write(b.data(), static_cast<int32_t>(b.size()));
}

// Reads a block held in memory. With apply false it only checks: nothing is
// written to the values, which may then be null.
struct TStateReader {
  // The read position and the bytes still ahead of it. The two move together, so p + left stays
  // the end of the block.
  const uint8_t* p;
  int64_t left;
  bool apply;

  // The length is tested before anything moves, so a refused read leaves the position where it
  // was. A checking pass advances just as a real one does, which is how it finds the later values
  // without storing the earlier ones.
  bool Bytes(void* out, int32_t n) {
    if (n < 0 || left < n) return false;
    if (apply && out != nullptr) std::memcpy(out, p, static_cast<size_t>(n));
    p += n;
    left -= n;
    return true;
  }
  bool Int32(int32_t& v) {
    uint8_t b[4];
    // Lengths and counts are needed in the checking pass as well, so apply is switched on for the
    // copy into the local buffer. It is put back before the result is tested, so that a failed
    // read restores it too.
    const bool saved = apply;
    apply = true;
    const bool ok = Bytes(b, 4);
    apply = saved;
    if (!ok) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }

  // The counterpart of SaveVariable: each case must take exactly the bytes that the same case
  // there writes, or all later globals are read from the wrong place.
  bool Value(void* value, const TPSTypeRec* t, int depth = 0) {
    if (t == nullptr || depth > 64) return true;
    const int32_t fixed = FixedBytes(t->BaseType);
    if (fixed >= 0) return Bytes(value, fixed);
    int32_t n = 0;
    switch (t->BaseType) {
      case tcString: {
        if (!Int32(n)) return false;
        // n is compared with what is left before the text is touched, since the view below points
        // straight into the block.
        if (n < 0 || n > left) {
          I_Warning("TScriptSerializer.LoadVariable(): String length runs past the saved block\r\n");
          return false;
        }
        if (apply) SetValueAnsiString(value, t, std::string_view(reinterpret_cast<const char*>(p), size_t(n)));
        p += n;
        left -= n;
        return true;
      }
      case tcWideString:
      case tcUnicodeString: {
        if (!Int32(n)) return false;
        // Dividing what is left, rather than doubling n, keeps a huge length from overflowing.
        // With 7 bytes left, 3 units pass and 4 are refused.
        if (n < 0 || n > left / 2) {
          I_Warning("TScriptSerializer.LoadVariable(): String length runs past the saved block\r\n");
          return false;
        }
        if (apply) {
          std::u16string text(size_t(n), u'\0');
          for (int32_t i = 0; i < n; ++i) text[size_t(i)] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
          if (t->BaseType == tcWideString)
            SetValueWideString(value, t, text);
          else
            SetValueUnicodeString(value, t, text);
        }
        p += 2 * int64_t(n);
        left -= 2 * int64_t(n);
        return true;
      }
      case tcRecord: {
        const TPSTypeRec_Record* r = AsRecord(t);
        if (!Int32(n)) return false;
        // The field count is compared with the script's present type, so a record that gained or
        // lost fields since the save is refused.
        if (n != static_cast<int32_t>(r->FieldTypes.size())) {
          I_WarningFmt("TScriptSerializer.LoadVariable(): Record \"%s\" element count does not match saved count\r\n",
                       t->ExportName);
          return false;
        }
        for (size_t i = 0; i < r->FieldTypes.size(); ++i) {
          // Fields lie packed in the block but at their own offsets in memory. A null value stays
          // null for each field instead of becoming a small bogus address.
          void* field = value ? static_cast<uint8_t*>(value) + r->RealFieldOffsets[i] : nullptr;
          if (!Value(field, r->FieldTypes[i], depth + 1)) return false;
        }
        return true;
      }
      case tcArray: {
        const TPSTypeRec* e = static_cast<const TPSTypeRec_Array*>(t)->ElementType;
        if (!Int32(n)) return false;
        // Each element takes at least this many bytes, which bounds the length before any memory
        // is asked for: with 100 bytes left, an array of Integer may hold at most 25. The minimum
        // is raised to 1 so that the division is never by 0.
        int64_t each = MinBytes(e);
        if (each < 1) each = 1;
        if (n < 0 || n > left / each) {
          I_WarningFmt("TScriptSerializer.LoadVariable(): Array length %d runs past the saved block\r\n", n);
          return false;
        }
        uint8_t* data = nullptr;
        if (apply) {
          // The array is resized first and its data pointer fetched afterwards, since the resize
          // can give it other storage.
          DynArraySetLength(value, t, n);
          data = DynArrayData(value);
        }
        for (int32_t i = 0; i < n; ++i)
          if (!Value(data ? data + int64_t(i) * e->RealSize : nullptr, e, depth + 1)) return false;
        return true;
      }
      case tcStaticArray: {
        const auto* a = static_cast<const TPSTypeRec_StaticArray*>(t);
        if (!Int32(n)) return false;
        // The length of a static array belongs to its type, so the stored count serves only as a
        // check and never resizes anything.
        if (n != a->ElementCount) {
          I_WarningFmt("TScriptSerializer.LoadVariable(): Array \"%s\" element count does not match saved count\r\n",
                       t->ExportName);
          return false;
        }
        for (int32_t i = 0; i < n; ++i) {
          void* e = value ? static_cast<uint8_t*>(value) + int64_t(i) * a->ElementType->RealSize : nullptr;
          if (!Value(e, a->ElementType, depth + 1)) return false;
        }
        return true;
      }
      case tcSet: {
        const auto* s = static_cast<const TPSTypeRec_Set*>(t);
        if (!Int32(n)) return false;
        // The stored size must equal the type's own, because the copy below fills exactly that
        // many bytes of the variable.
        if (n != s->ByteCount) {
          I_WarningFmt("TScriptSerializer.LoadVariable(): Set \"%s\" element count does not match saved count\r\n",
                       t->ExportName);
          return false;
        }
        return Bytes(value, n);
      }
      default:
        // Nothing was written for these kinds, so nothing is taken and the variable keeps its
        // value.
        return true;
    }
  }
};

}  // namespace

// Calls itself for fields and elements, each value following the last without padding.
// TStateReader::Value reads the same layout, so a change to one case here needs the same change
// there.
bool TScriptSerializer::SaveVariable(TDStream& stream, const void* value, const TPSTypeRec* t) {
  if (t == nullptr) return true;
  const int32_t fixed = FixedBytes(t->BaseType);
  if (fixed >= 0) {
    // Numbers go out in the machine's own byte order, unlike the lengths and counts, which
    // WriteInt32 lays out itself.
    stream.Write(value, fixed);
    return true;
  }
  switch (t->BaseType) {
    case tcString: {
      const std::string text = GetValueAnsiString(value, t);
      WriteInt32(stream, static_cast<int32_t>(text.size()));
      if (!text.empty()) stream.Write(text.data(), static_cast<int32_t>(text.size()));
      return true;
    }
    case tcWideString: WriteText16(stream, GetValueWideString(value, t)); return true;
    case tcUnicodeString: WriteText16(stream, GetValueUnicodeString(value, t)); return true;
    case tcRecord: {
      const TPSTypeRec_Record* r = AsRecord(t);
      // The count lets loading notice a record whose number of fields has changed.
      WriteInt32(stream, static_cast<int32_t>(r->FieldTypes.size()));
      for (size_t i = 0; i < r->FieldTypes.size(); ++i)
        SaveVariable(stream, static_cast<const uint8_t*>(value) + r->RealFieldOffsets[i], r->FieldTypes[i]);
      return true;
    }
    case tcArray: {
      const TPSTypeRec* e = static_cast<const TPSTypeRec_Array*>(t)->ElementType;
      const int32_t n = DynArrayLength(value, t);
      WriteInt32(stream, n);
      const uint8_t* data = DynArrayData(value);
      for (int32_t i = 0; i < n; ++i) SaveVariable(stream, data + int64_t(i) * e->RealSize, e);
      return true;
    }
    case tcStaticArray: {
      const auto* a = static_cast<const TPSTypeRec_StaticArray*>(t);
      WriteInt32(stream, a->ElementCount);
      for (int32_t i = 0; i < a->ElementCount; ++i)
        SaveVariable(stream, static_cast<const uint8_t*>(value) + int64_t(i) * a->ElementType->RealSize,
                     a->ElementType);
      return true;
    }
    case tcSet: {
      const int32_t n = static_cast<const TPSTypeRec_Set*>(t)->ByteCount;
      WriteInt32(stream, n);
      stream.Write(value, n);
      return true;
    }
    default:
      return true;
  }
}

bool TScriptSerializer::SaveToStream(TDStream& stream) {
  try {
    // The size is known only at the end, so a 0 holds its place and is overwritten later. With one
    // Integer global and a block starting at 100, writing ends at 112 and the size is 112 - 100 -
    // 4 = 8.
    const int32_t p0 = stream.Position();
    WriteInt32(stream, 0);
    // No executor counts as one without globals: the block is then just the size 4 and the count
    // 0.
    const int32_t count = exec_ ? exec_->GetGlobalVariableCount() : 0;
    WriteInt32(stream, count);
    for (int32_t i = 0; i < count; ++i) {
      TPSTypedCell* cell = exec_->GetGlobalVariable(i);
      // Neither name nor type is stored, so a value finds its variable again by its place in this
      // order alone.
      SaveVariable(stream, cell->Data(), cell->FType);
    }
    const int32_t p1 = stream.Position();
    stream.Seek(p0, 0);
    WriteInt32(stream, p1 - p0 - 4);
    // Back to the end of the block, so that whatever the caller writes next follows it.
    stream.Seek(p1, 0);
    return stream.Position() == p1;
  } catch (...) {
    // An exception from the stream or from a value becomes a plain false. The stream may by then
    // hold part of a block.
    return false;
  }
}

bool TScriptSerializer::LoadFromStream(TDStream& stream) {
  try {
    uint8_t head[4];
    if (stream.Read(head, 4) != 4) {
      I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
      return false;
    }
    const int32_t size = static_cast<int32_t>(uint32_t(head[0]) | uint32_t(head[1]) << 8 |
                                              uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24);
    const int64_t remains = int64_t(stream.Size()) - stream.Position();
    // Tested before the buffer is allocated. Less than 4 bytes could not hold the count of
    // globals, and negative sizes fail the same test.
    if (size < 4 || size > remains) {
      I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
      return false;
    }
    std::vector<uint8_t> block(static_cast<size_t>(size));
    // The block is taken in one read, so the stream stands behind it even when a check below
    // refuses the contents.
    if (stream.Read(block.data(), size) != size) {
      I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
      return false;
    }
    const int32_t globals = exec_ ? exec_->GetGlobalVariableCount() : 0;
    // Checked whole first, then read into the globals.
    for (const bool apply : {false, true}) {
      // Each pass gets a fresh reader that starts again at the count of globals.
      TStateReader r{block.data(), size, apply};
      int32_t count = 0;
      // The result needs no test, since the size was found to be at least 4 above.
      r.Int32(count);
      if (count != globals) {
        I_WarningFmt("TScriptSerializer.LoadFromStream(): Variable count (%d) does not match saved variables count (%d)\r\n",
                     globals, count);
        return false;
      }
      for (int32_t i = 0; i < count; ++i) {
        TPSTypedCell* cell = exec_->GetGlobalVariable(i);
        // The checking pass hands over null, so no global can change before the whole block has
        // been accepted.
        if (!r.Value(apply ? cell->Data() : nullptr, cell->FType)) {
          if (!apply && r.left >= 0) I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
          return false;
        }
      }
      // Bytes left over mean that the saved values had other types than the present globals, even
      // though each single read succeeded.
      if (r.left != 0) {
        I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
        return false;
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TScriptSerializer::SaveToFile(const std::string& name) {
  TFile f(name, fCreate);
  return f.IsOpen() && SaveToStream(f);
}

bool TScriptSerializer::LoadFromFile(const std::string& name) {
  TFile f(name, fOpenRead);
  return f.IsOpen() && LoadFromStream(f);
}

// Finds the size by a complete save into memory, so it costs as much as saving does. The result
// includes the leading size field.
int32_t TScriptSerializer::DataSize() {
  TDMemoryStream m;
  return SaveToStream(m) ? m.Size() : 0;
}

namespace {
// Looked up on each call, so the functions below keep no pointer to an executor between calls.
TPSExec* MapExecutor() { return ps_scriptmanager ? &ps_scriptmanager->MapExec() : nullptr; }
}  // namespace

bool PS_SaveScriptVariables(const std::string& name) { return TScriptSerializer(MapExecutor()).SaveToFile(name); }
int32_t PS_ScriptVariablesSize() { return TScriptSerializer(MapExecutor()).DataSize(); }
bool PS_LoadScriptVariables(const std::string& name) { return TScriptSerializer(MapExecutor()).LoadFromFile(name); }
bool PS_SaveScriptVariablesToStream(TDStream& stream) { return TScriptSerializer(MapExecutor()).SaveToStream(stream); }
bool PS_LoadScriptVariablesFromStream(TDStream& stream) {
  return TScriptSerializer(MapExecutor()).LoadFromStream(stream);
}

}  // namespace quarn
