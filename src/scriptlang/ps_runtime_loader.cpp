// The compiled image: the loader (TPSExec.LoadData) and the writer.
// Every count, length and index of an image is checked against what remains
// before it is used, so a damaged image can only fail with its error code.
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// Caps exported type names and the names and declarations of script procedures. The text must
// still fit in what is left of the image.
constexpr uint32_t kMaxNameLength = 0x40000000;
// Keeps an element count far enough below 2^31 that the cast to int32_t in LoadImage stays
// positive.
constexpr uint32_t kMaxElementCount = 0x1FFFFFFF;
constexpr uint32_t kMaxSetBits = 256;

// Keeps pos_ at or below data_.size(), so the unsigned subtraction in Left() can't wrap. It only
// borrows the image, whose bytes must outlive the reader.
class TImageReader {
 public:
  explicit TImageReader(std::string_view data) : data_(data) {}
  size_t Left() const { return data_.size() - pos_; }
  // Copies n bytes and advances; false, without moving, when fewer are left.
  bool ReadImageBytes(void* dst, size_t n) {
    if (Left() < n) return false;
    std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) { return ReadImageBytes(&v, 1); }
  // Builds the value low byte first whatever the host's byte order: 78 56 34 12 gives 0x12345678.
  // A failed read leaves v untouched.
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!ReadImageBytes(b, 4)) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool S32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  // Takes a 64-bit length so that a doubled character count is compared in full before it is
  // narrowed to size_t.
  bool Text(uint64_t n, std::string& out) {
    if (Left() < n) return false;
    out.assign(data_.data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Bytes of an attribute value by the base code of its type; -1 for a
// counted text, -2 for a counted 16-bit text, 0 for a code without a layout.
int64_t AttributeValueBytes(const TPSTypeRec* t) {
  switch (t->BaseType) {
    case tcU8: case tcS8: case tcChar: return 1;
    case tcU16: case tcS16: case tcWideChar: return 2;
    // A procedure pointer takes four bytes in the image, just its procedure number, not the size
    // of the value built from it in memory.
    case tcU32: case tcS32: case tcSingle: case tcProcPtr: return 4;
    case tcDouble: case tcInt64: case tcCurrency: return 8;
    case tcExtended: return 10;
    case tcString: case tcPChar: return -1;
    case tcWideString: case tcUnicodeString: return -2;
    case tcSet: return AsSet(t)->ByteCount;
    default: return 0;
  }
}

// Reads a count, then for each attribute a name, a value count and the values, each a type number
// followed by its data. Attributes go into dest as they are read, so a failure can leave it partly
// filled; the callers then abandon the load.
bool ReadAttributes(TPSExec* exec, TImageReader& r, TPSRuntimeAttributes& dest) {
  auto fail = [exec](uint8_t code) {
    exec->RaiseCode(code);
    return false;
  };
  uint32_t count;
  if (!r.U32(count)) return fail(erOutOfRange);
  // The count needs no cap of its own: each attribute consumes at least eight bytes, so an
  // inflated count soon runs out of image.
  for (uint32_t a = 0; a < count; ++a) {
    uint32_t len, values;
    std::string name;
    if (!r.U32(len) || len > r.Left() || !r.Text(len, name) || !r.U32(values))
      return fail(erOutOfRange);
    TPSRuntimeAttribute* attr = dest.Add(name);
    for (uint32_t v = 0; v < values; ++v) {
      uint32_t typeNo;
      if (!r.U32(typeNo) || typeNo >= static_cast<uint32_t>(exec->GetTypeCount()))
        return fail(erOutOfRange);
      TPSTypeRec* t = exec->GetType(static_cast<int32_t>(typeNo));
      int64_t bytes = AttributeValueBytes(t);
      if (bytes == 0) return fail(erInvalidType);
      TPSTypedCell* cell = attr->AddValue(t);
      uint8_t* d = cell->Data();
      if (bytes == -1 || bytes == -2) {
        uint32_t n;
        std::string raw;
        if (!r.U32(n)) return fail(erOutOfRange);
        // A 16-bit text counts characters: 2n bytes, reckoned in 64 bits.
        uint64_t want = bytes == -1 ? uint64_t(n) : uint64_t(n) * 2;
        // With n = 0x80000000 the wanted size is 0x100000000 and is refused; in 32 bits it would
        // wrap to 0 and pass.
        if (!r.Text(want, raw)) return fail(erOutOfRange);
        if (bytes == -1) {
          PSSlotSetAnsi(d, raw);
        } else {
          // Allocated only after the 2n bytes were read, so the image's real size bounds it.
          std::u16string w(n, u'\0');
          // Pairs are low byte first: 41 00 becomes 0x0041. The uint8_t casts stop a byte of 0x80
          // or more from being sign-extended into the high half.
          for (uint32_t i = 0; i < n; ++i)
            w[i] = static_cast<char16_t>(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
          PSSlotSetWide(d, w);
        }
      } else if (t->BaseType == tcProcPtr) {
        uint32_t procNo;
        if (!r.U32(procNo)) return fail(erOutOfRange);
        PSStore(d, TPSProcPtrValue{procNo, 0, nullptr, nullptr});
      } else {
        if (!r.ReadImageBytes(d, static_cast<size_t>(bytes))) return fail(erOutOfRange);
      }
    }
    uint32_t hash = NameHash(name);
    // Walks the handlers from last to first. Testing h before the decrement ends the loop at index
    // 0 and skips an empty list, which an unsigned h >= 0 test could not do.
    for (size_t h = exec->AttributeHandlers.size(); h-- > 0;) {
      const TPSAttributeHandler& handler = exec->AttributeHandlers[h];
      // The hash is a cheap first test; comparing the names as well keeps a hash collision from
      // calling the wrong handler.
      if (handler.FAttributeNameHash == hash && handler.FAttributeName == name) {
        // A handler that returns false stops the whole load. No error is raised here or in
        // LoadImage for it, so reporting one is up to the handler.
        if (!handler.FHandler(exec, name, attr)) return false;
      }
    }
  }
  return true;
}

}  // namespace

// Clears first because LoadImage appends to the lists and treats positions in them as the image's
// type and procedure numbers. Clears again on failure so that no half-loaded program remains.
bool TPSExec::LoadData(std::string_view image) {
  Clear();
  if (LoadImage(image)) return true;
  Clear();
  return false;
}

bool TPSExec::LoadImage(std::string_view image) {
  auto fail = [this](uint8_t code, std::string_view param = std::string_view()) {
    RaiseCodeEx(code, param, nullptr);
    return false;
  };
  TImageReader r(image);
  // One limit derived from the image's size, applied to each type's size and to the total for the
  // global variables.
  const int64_t memorylimit = PSImageMemoryLimit(image.size());
  uint32_t magic = 0, build = 0, typeCount = 0, procCount = 0, varCount = 0, importSize = 0;
  int32_t mainProc = 0;
  if (!r.U32(magic) || !r.U32(build) || !r.U32(typeCount) || !r.U32(procCount) ||
      !r.U32(varCount) || !r.S32(mainProc) || !r.U32(importSize))
    return fail(erInvalidHeader);
  if (magic != kPSImageMagic || build < kPSLowestBuild || build > kPSCurrentBuild)
    return fail(erInvalidHeader);

  // Types. A type refers only to types before it.
  for (uint32_t t = 0; t < typeCount; ++t) {
    uint8_t b;
    if (!r.U8(b)) return fail(erUnexpectedEof);
    // The top bit says that an export name follows the type's data; the low seven bits are the
    // type code.
    const bool exported = (b & 0x80) != 0;
    const uint8_t code = b & 0x7F;
    if (code == tcReturnAddress || code == tcResourcePointer || code == tcNotificationVariant ||
        code > tcUnicodeString)
      return fail(erInvalidType);
    std::unique_ptr<TPSTypeRec> rec = PSNewTypeRec(code);
    // Taken before this type is added, so the checks against it refuse references to itself as
    // well as to later types. For the third type it is 2, and only 0 and 1 are accepted.
    const uint32_t loaded = static_cast<uint32_t>(Types.size());
    switch (code) {
      case tcRecord: {
        auto* rr = static_cast<TPSTypeRec_Record*>(rec.get());
        uint32_t fields;
        if (!r.U32(fields) || fields == 0) return fail(erUnexpectedEof);
        for (uint32_t f = 0; f < fields; ++f) {
          uint32_t ft;
          if (!r.U32(ft)) return fail(erUnexpectedEof);
          if (ft >= loaded) return fail(erOutOfRange);
          // A plain pointer to a record owned by Types. Growth of that list moves the owning
          // pointers, not the records, so it stays valid.
          rr->FieldTypes.push_back(Types[ft].get());
        }
        break;
      }
      case tcArray: {
        uint32_t et;
        if (!r.U32(et)) return fail(erUnexpectedEof);
        if (et >= loaded) return fail(erTypeMismatch);
        static_cast<TPSTypeRec_Array*>(rec.get())->ElementType = Types[et].get();
        break;
      }
      case tcProcPtr: {
        uint32_t len;
        auto* pp = static_cast<TPSTypeRec_ProcPtr*>(rec.get());
        if (!r.U32(len) || len > 255 || !r.Text(len, pp->ParamDecl)) return fail(erUnexpectedEof);
        break;
      }
      case tcStaticArray: {
        auto* sa = static_cast<TPSTypeRec_StaticArray*>(rec.get());
        uint32_t et, count;
        int32_t start;
        if (!r.U32(et)) return fail(erUnexpectedEof);
        if (et >= loaded) return fail(erTypeMismatch);
        // The start index is signed and may be negative; only the count is limited.
        if (!r.U32(count) || count > kMaxElementCount || !r.S32(start)) return fail(erUnexpectedEof);
        sa->ElementType = Types[et].get();
        sa->ElementCount = static_cast<int32_t>(count);
        sa->StartIndex = start;
        break;
      }
      case tcSet: {
        uint32_t bits;
        if (!r.U32(bits)) return fail(erUnexpectedEof);
        if (bits > kMaxSetBits) return fail(erTypeMismatch);
        static_cast<TPSTypeRec_Set*>(rec.get())->BitCount = static_cast<int32_t>(bits);
        break;
      }
      case tcClass: {
        uint32_t len;
        auto* c = static_cast<TPSTypeRec_Class*>(rec.get());
        if (!r.U32(len) || len > 255 || !r.Text(len, c->ClassName)) return fail(erUnexpectedEof);
        break;
      }
      case tcInterface: {
        uint8_t g[16];
        if (!r.ReadImageBytes(g, 16)) return fail(erUnexpectedEof);
        TPSGuid& guid = static_cast<TPSTypeRec_Interface*>(rec.get())->InterfaceGuid;
        // The first three parts are stored low byte first and assembled by hand; the last eight
        // bytes are copied in order.
        guid.D1 = uint32_t(g[0]) | uint32_t(g[1]) << 8 | uint32_t(g[2]) << 16 | uint32_t(g[3]) << 24;
        guid.D2 = static_cast<uint16_t>(g[4] | g[5] << 8);
        guid.D3 = static_cast<uint16_t>(g[6] | g[7] << 8);
        std::memcpy(guid.D4, g + 8, 8);
        break;
      }
      default:
        break;
    }
    // Kept because rec is empty once it has been moved into Types.
    TPSTypeRec* added = rec.get();
    Types.push_back(std::move(rec));
    if (exported) {
      uint32_t len;
      std::string name;
      if (!r.U32(len)) return fail(erUnexpectedEof);
      if (len > kMaxNameLength) return fail(erInvalidType);
      if (!r.Text(len, name)) return fail(erUnexpectedEof);
      added->SetExportName(name);
    }
    // A type too large for this machine's memory, or for what the image can
    // justify, cannot be used.
    if (!added->ComputeSize() || added->RealSize > memorylimit) return fail(erInvalidType);
    // Images before build 21 have no attribute block after a type. From 21 on the block is always
    // there, with a count of zero when there are no attributes.
    if (build >= 21 && !ReadAttributes(this, r, added->Attributes)) return false;
  }

  // Procedures.
  for (uint32_t p = 0; p < procCount; ++p) {
    uint8_t flags;
    if (!r.U8(flags)) return fail(erUnexpectedEof);
    std::unique_ptr<TPSProcRec> rec;
    // Flag 1 marks an imported procedure. Flag 2 adds a declaration to an import, or an export
    // name and declaration to a script procedure. Flag 4 adds attributes to either.
    if (flags & 1) {
      auto ext = std::make_unique<TPSExternalProcRec>();
      uint8_t nameLen;
      if (!r.U8(nameLen) || !r.Text(nameLen, ext->Name)) return fail(erUnexpectedEof);
      if (flags & 2) {
        uint32_t declLen;
        if (!r.U32(declLen) || !r.Text(declLen, ext->Decl)) return fail(erUnexpectedEof);
      }
      // Imports are resolved during the load, so one that can't be found fails the whole image.
      // The error carries the name, or the declaration when the name is empty.
      if (!ResolveImport(ext->Name, ext.get()))
        return fail(erCannotImport, ext->Name.empty() ? ext->Decl : ext->Name);
      rec = std::move(ext);
    } else {
      auto in = std::make_unique<TPSInternalProcRec>();
      int32_t offset, length;
      if (!r.S32(offset) || !r.S32(length)) return fail(erUnexpectedEof);
      // The sum is made in 64 bits so that two large values can't wrap past the check. In a
      // 100-byte image, offset 90 with length 10 passes and length 11 fails.
      if (offset < 0 || static_cast<uint64_t>(offset) >= image.size() || length <= 0 ||
          int64_t(offset) + length > static_cast<int64_t>(image.size()))
        return fail(erUnexpectedEof);
      // The offset counts from the start of the image, not from the reader, whose position stays
      // at the next field of this record.
      in->Code.assign(image.data() + offset, static_cast<size_t>(length));
      if (flags & 2) {
        uint32_t len;
        if (!r.U32(len) || len > kMaxNameLength || !r.Text(len, in->ExportName))
          return fail(erUnexpectedEof);
        if (!r.U32(len) || len > kMaxNameLength || !r.Text(len, in->ExportDecl))
          return fail(erUnexpectedEof);
        in->ExportNameHash = NameHash(in->ExportName);
      }
      rec = std::move(in);
    }
    if ((flags & 4) && !ReadAttributes(this, r, rec->Attributes)) return false;
    Procs.push_back(std::move(rec));
  }

  // Global variables, each set to its type's empty value. The records are
  // read and their total size checked before any cell is made.
  struct VarRec {
    TPSTypeRec* type;
    bool exported;
    std::string name;
  };
  std::vector<VarRec> vars;
  int64_t globalsBytes = 0;
  for (uint32_t v = 0; v < varCount; ++v) {
    uint32_t typeNo;
    uint8_t flags;
    if (!r.U32(typeNo) || !r.U8(flags)) return fail(erUnexpectedEof);
    if (typeNo >= Types.size()) return fail(erInvalidType);
    VarRec rec{Types[typeNo].get(), (flags & 1) != 0, std::string()};
    // Counts the cell header as well as the data, and is tested after each record, so the sum
    // stops growing as soon as it passes the limit.
    globalsBytes += kPSCellHeader + rec.type->RealSize;
    if (globalsBytes > memorylimit) return fail(erInvalidType);
    if (rec.exported) {
      uint32_t len;
      if (!r.U32(len) || !r.Text(len, rec.name)) return fail(erUnexpectedEof);
    }
    vars.push_back(std::move(rec));
  }
  for (size_t v = 0; v < vars.size(); ++v) {
    Globals.PushType(vars[v].type);
    if (vars[v].exported) {
      // Hashed before the name is moved out in the next statement.
      uint32_t hash = NameHash(vars[v].name);
      ExportedVars.push_back(TPSExportedVar{std::move(vars[v].name), hash, static_cast<int32_t>(v)});
    }
  }

  // -1 means no main procedure. Any other negative number turns into a huge unsigned one, -2 into
  // 4294967294, and fails the range test, as does 0 when there are no procedures.
  if (mainProc != -1 && static_cast<uint32_t>(mainProc) >= procCount) return fail(erNoMainProc);
  MainProcNo = mainProc;
  // Set only once everything has been read and checked.
  Status = esLoaded;
  return true;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes already written; it does not extend the string, so at + 4 must not exceed
// its size.
void PatchU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutText(std::string& out, std::string_view s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

// Writes the layout ReadAttributes expects. The value bytes go out as given, so the caller must
// have encoded them for their type, including the leading count of a text.
void PutAttributes(std::string& out, const std::vector<TPSImageAttr>& attrs) {
  PutU32(out, static_cast<uint32_t>(attrs.size()));
  for (const TPSImageAttr& a : attrs) {
    PutText(out, a.Name);
    PutU32(out, static_cast<uint32_t>(a.Values.size()));
    for (const TPSImageAttrValue& v : a.Values) {
      PutU32(out, v.TypeNo);
      out.append(v.Bytes);
    }
  }
}

}  // namespace

// The first character stands for the result, then one for each parameter: a result with parameters
// {false, true} gives 01 00 01. Zero bytes are part of the content, so use the string with its
// length, not as a C string.
std::string PSModeString(bool hasResult, const std::vector<bool>& byRef) {
  std::string s(1, hasResult ? '\1' : '\0');
  for (bool b : byRef) s.push_back(b ? '\1' : '\0');
  return s;
}

// Writes all records first and the code bodies last, since a body's offset is known only then.
// Type numbers are not checked here; LoadImage does that when it reads the image.
std::string PSWriteImage(const TPSImage& image) {
  std::string out;
  PutU32(out, kPSImageMagic);
  PutU32(out, kPSCurrentBuild);
  PutU32(out, static_cast<uint32_t>(image.Types.size()));
  PutU32(out, static_cast<uint32_t>(image.Procs.size()));
  PutU32(out, static_cast<uint32_t>(image.Vars.size()));
  // -1 is stored as FF FF FF FF, which the loader reads back as -1.
  PutU32(out, static_cast<uint32_t>(image.MainProc));
  PutU32(out, 0);

  for (const TPSImageType& t : image.Types) {
    // A type can be exported with an empty name; the flag then still promises a name, and a zero
    // length is written for it.
    const bool exported = t.Exported || !t.ExportName.empty();
    PutU8(out, static_cast<uint8_t>(t.BaseType | (exported ? 0x80 : 0)));
    switch (t.BaseType) {
      case tcRecord:
        PutU32(out, static_cast<uint32_t>(t.FieldTypes.size()));
        for (uint32_t f : t.FieldTypes) PutU32(out, f);
        break;
      case tcArray: PutU32(out, t.ElementType); break;
      case tcProcPtr: case tcClass: PutText(out, t.Text); break;
      case tcStaticArray:
        PutU32(out, t.ElementType);
        PutU32(out, t.ElementCount);
        PutU32(out, static_cast<uint32_t>(t.StartIndex));
        break;
      case tcSet: PutU32(out, t.BitCount); break;
      case tcInterface:
        PutU32(out, t.Guid.D1);
        PutU8(out, t.Guid.D2 & 0xFF);
        PutU8(out, t.Guid.D2 >> 8);
        PutU8(out, t.Guid.D3 & 0xFF);
        PutU8(out, t.Guid.D3 >> 8);
        out.append(reinterpret_cast<const char*>(t.Guid.D4), 8);
        break;
      default: break;
    }
    if (exported) PutText(out, t.ExportName);
    PutAttributes(out, t.Attributes);
  }

  // Places of the code offset and length of each script procedure.
  std::vector<size_t> codeFields(image.Procs.size(), 0);
  for (size_t i = 0; i < image.Procs.size(); ++i) {
    const TPSImageProc& p = image.Procs[i];
    const uint8_t attrs = p.Attributes.empty() ? 0 : 4;
    if (!p.External) {
      // Flag 2 is always set for a script procedure, so its name and declaration follow even when
      // both are empty.
      PutU8(out, 2 | attrs);
      codeFields[i] = out.size();
      PutU32(out, 0);
      PutU32(out, 0);
      PutText(out, p.Name);
      PutText(out, p.Decl);
    } else {
      PutU8(out, static_cast<uint8_t>((p.HasDecl ? 3 : 1) | attrs));
      // A name past 255 bytes keeps its length modulo 256, as the byte says.
      size_t n = p.Name.size() % 256;
      // A 300-byte name is written as length 44 and its first 44 bytes, so length and text still
      // agree and the next field stays aligned for the loader.
      PutU8(out, static_cast<uint8_t>(n));
      out.append(p.Name.data(), n);
      if (p.HasDecl) PutText(out, p.Decl);
    }
    if (attrs) PutAttributes(out, p.Attributes);
  }

  for (const TPSImageVar& v : image.Vars) {
    PutU32(out, v.TypeNo);
    if (v.ExportName.empty()) {
      PutU8(out, 0);
    } else {
      PutU8(out, 1);
      PutText(out, v.ExportName);
    }
  }

  for (size_t i = 0; i < image.Procs.size(); ++i) {
    const TPSImageProc& p = image.Procs[i];
    if (p.External) continue;
    // The loader refuses a code length of zero, so an empty body is written as this single byte.
    std::string_view code = p.Code.empty() ? std::string_view("\x09", 1) : std::string_view(p.Code);
    // The offset is taken before the body is appended, when the size of out is exactly where the
    // body will start. The length goes into the four bytes after it.
    PatchU32(out, codeFields[i], static_cast<uint32_t>(out.size()));
    out.append(code);
    PatchU32(out, codeFields[i] + 4, static_cast<uint32_t>(code.size()));
  }
  return out;
}

}  // namespace quarn
