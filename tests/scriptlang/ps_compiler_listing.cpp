/*
 * Turns compiled byte code back into text, so that tests can compare whole programs as strings.
 * ListCode reads an opcode, decodes its fields through one TReader that holds the position, and
 * appends a line only once the instruction is complete. Immediates carry just a type number, so
 * the machine that loaded the code must be passed along to tell how many bytes follow. A failed
 * read ends the listing with the offset of the instruction it began in. ListProcedures and
 * ListProcedure pick the code out of a loaded machine and leave the decoding to ListCode.
 */
#include "ps_compiler_listing.h"

#include <cstdio>

namespace quarn::test {

namespace {

// Reports success and touches neither stack argument, so a result slot keeps whatever it held.
bool StandInProc(TPSExec*, TPSExternalProcRec*, TPSStack*, TPSStack*) { return true; }

// A forward-only cursor over one procedure's bytes. U8, U32 and Bytes check the remaining length
// first and leave the position alone on failure. Operand is made of several such reads and may
// stop halfway, so after a false the caller must give up on the instruction. The code and the
// machine are held by reference and must outlive the reader.
class TReader {
 public:
  TReader(const std::string& code, const TPSExec& exec) : code_(code), exec_(exec) {}
  bool AtEnd() const { return pos_ >= code_.size(); }
  size_t Pos() const { return pos_; }
  bool U8(uint8_t& v) {
    if (pos_ + 1 > code_.size()) return false;
    v = static_cast<uint8_t>(code_[pos_++]);
    return true;
  }
  bool U32(uint32_t& v) {
    if (pos_ + 4 > code_.size()) return false;
    v = 0;
    // Low byte first: 2C 01 00 00 gives 300. The cast to uint8_t keeps a byte above 127 from being
    // sign-extended over the higher bits.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(code_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  // A length of zero succeeds even at the end of the code and gives an empty string, which an
  // empty string literal relies on.
  bool Bytes(size_t n, std::string& out) {
    if (pos_ + n > code_.size()) return false;
    out = code_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  // Numbers below 0x40000000 are globals; the rest are counted from 0x60000000, so 0x60000001 is
  // S+1 and 0x5FFFFFFF wraps to S-1. The plus sign is added by hand, while a negative number
  // brings its own sign.
  static std::string Ref(uint32_t v) {
    if (v < 0x40000000u) return "G" + std::to_string(v);
    const int32_t k = static_cast<int32_t>(v - 0x60000000u);
    return k >= 0 ? "S+" + std::to_string(k) : "S" + std::to_string(k);
  }
  // A kind byte and one word are common to all kinds; the word is a variable, or the type number
  // for an immediate. A plain variable thus takes 5 bytes, an indexed one 9, and an immediate 5
  // plus its value, the sizes that jump offsets in the listings add up from.
  bool Operand(std::string& out) {
    uint8_t kind;
    uint32_t word, extra;
    if (!U8(kind) || !U32(word)) return false;
    switch (kind) {
      case 0:
        out = Ref(word);
        return true;
      case 2:
        if (!U32(extra)) return false;
        out = Ref(word) + "[" + std::to_string(extra) + "]";
        return true;
      // Here the second word is itself a variable whose value is the index, where kind 2 holds the
      // index as a constant.
      case 3:
        if (!U32(extra)) return false;
        out = Ref(word) + "[" + Ref(extra) + "]";
        return true;
      case 1:
        return Immediate(word, out);
      default:
        return false;
    }
  }

 private:
  // The base type of the numbered type decides how many bytes to take. A number the machine does
  // not know, or a base type without a case, fails, since the start of the next instruction could
  // not be found.
  bool Immediate(uint32_t typeNo, std::string& out) {
    const TPSTypeRec* t = exec_.GetType(static_cast<int32_t>(typeNo));
    if (!t) return false;
    out = "#" + std::to_string(typeNo) + ":";
    std::string b;
    auto le = [&](size_t n) {
      uint64_t v = 0;
      for (size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<uint8_t>(b[i])) << (8 * i);
      return v;
    };
    // Prints bytes in memory order, not as one number, so the first byte of a set or a real comes
    // first.
    auto hex = [&]() {
      static const char* digits = "0123456789ABCDEF";
      std::string h;
      for (unsigned char c : b) {
        h.push_back(digits[c >> 4]);
        h.push_back(digits[c & 15]);
      }
      return h;
    };
    uint32_t n;
    switch (t->BaseType) {
      case tcU8:
      case tcChar:
        if (!Bytes(1, b)) return false;
        out += std::to_string(le(1));
        return true;
      case tcS8:
        if (!Bytes(1, b)) return false;
        // The cast restores the sign that le drops: byte C8 is 200 unsigned and prints as -56.
        out += std::to_string(static_cast<int8_t>(le(1)));
        return true;
      case tcU16:
      case tcWideChar:
        if (!Bytes(2, b)) return false;
        out += std::to_string(le(2));
        return true;
      case tcS16:
        if (!Bytes(2, b)) return false;
        out += std::to_string(static_cast<int16_t>(le(2)));
        return true;
      case tcU32:
        if (!Bytes(4, b)) return false;
        out += std::to_string(le(4));
        return true;
      case tcS32:
        if (!Bytes(4, b)) return false;
        out += std::to_string(static_cast<int32_t>(le(4)));
        return true;
      case tcInt64:
        if (!Bytes(8, b)) return false;
        out += std::to_string(static_cast<int64_t>(le(8)));
        return true;
      case tcProcPtr:
        if (!Bytes(4, b)) return false;
        out += "proc " + std::to_string(le(4));
        return true;
      // Reals are shown as raw bytes, so a comparison is exact and no decimal rounding enters it.
      case tcSingle:
        if (!Bytes(4, b)) return false;
        out += "x" + hex();
        return true;
      case tcDouble:
        if (!Bytes(8, b)) return false;
        out += "x" + hex();
        return true;
      case tcExtended:
        // Ten bytes are taken from the code whatever size the host gives its own long double.
        if (!Bytes(10, b)) return false;
        out += "x" + hex();
        return true;
      case tcString:
      case tcPChar:
        // The length comes first, then the text, which is copied unescaped: a quote or line feed
        // inside it appears as it is.
        if (!U32(n) || !Bytes(n, b)) return false;
        out += "'" + b + "'";
        return true;
      case tcWideString:
      case tcUnicodeString: {
        // The count is in 16-bit units. Widening it before doubling keeps a large count from
        // wrapping in 32 bits.
        if (!U32(n) || !Bytes(size_t(n) * 2, b)) return false;
        std::string text;
        for (size_t i = 0; i < b.size(); i += 2) {
          unsigned c = static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8;
          if (c < 128)
            text.push_back(static_cast<char>(c));
          else
            text += "#" + std::to_string(c);
        }
        out += "w'" + text + "'";
        return true;
      }
      case tcSet: {
        auto* s = static_cast<const TPSTypeRec_Set*>(t);
        // The code does not store a set's size; it comes from the type record.
        if (!Bytes(static_cast<size_t>(s->ByteCount), b)) return false;
        out += "x" + hex();
        return true;
      }
      default:
        return false;
    }
  }

  const std::string& code_;
  const TPSExec& exec_;
  size_t pos_ = 0;
};

// Prints a jump distance as signed, so 0xFFFFFFCC is -52. Distances count from the end of the jump
// instruction.
std::string Offset(uint32_t v) {
  const int32_t s = static_cast<int32_t>(v);
  return s >= 0 ? "+" + std::to_string(s) : std::to_string(s);
}

}  // namespace

bool TStandInExec::ResolveImport(std::string_view, TPSExternalProcRec* proc) {
  proc->ProcPtr = StandInProc;
  return true;
}

std::string ListCode(const std::string& code, const TPSExec& exec) {
  TReader r(code, exec);
  std::string out;
  while (!r.AtEnd()) {
    const size_t at = r.Pos();
    // Keeps the lines decoded so far and drops the unfinished one. The offset is that of the
    // opcode, not of the byte where reading stopped.
    auto bad = [&]() { return out + "?" + std::to_string(at) + "\n"; };
    uint8_t op;
    r.U8(op);
    std::string line, a, b, c;
    uint32_t w;
    uint8_t byte;
    switch (op) {
      case 0:
        if (!r.Operand(a) || !r.Operand(b)) return bad();
        line = "Assign " + a + " " + b;
        break;
      case 1:
        if (!r.U8(byte) || !r.Operand(a) || !r.Operand(b)) return bad();
        line = "Calculate " + std::to_string(byte) + " " + a + " " + b;
        break;
      case 2:
      case 3:
      case 13:
      case 15:
      case 16:
      case 21:
      case 23:
      case 24: {
        // Indexed by opcode, with empty names for opcodes handled in other cases. A label added to
        // this group needs its name at that index, and the table ends at 24.
        static const char* names[] = {"", "", "Push", "PushReference", "", "", "", "", "", "",
                                      "", "", "", "CallPointer", "", "BoolNot", "Negate", "",
                                      "", "", "", "BitNot", "", "Increment", "Decrement"};
        if (!r.Operand(a)) return bad();
        line = std::string(names[op]) + " " + a;
        break;
      }
      case 4:
        line = "Pop";
        break;
      case 5:
        if (!r.U32(w)) return bad();
        line = "Call " + std::to_string(w);
        break;
      case 6:
      case 18:
      case 25:
      case 26: {
        if (!r.U32(w)) return bad();
        const char* name = op == 6 ? "Jump" : op == 18 ? "JumpIfFlag" : op == 25 ? "PopJump" : "Pop2Jump";
        line = std::string(name) + " " + Offset(w);
        break;
      }
      case 7:
      case 8:
        if (!r.U32(w) || !r.Operand(a)) return bad();
        line = std::string(op == 7 ? "JumpIfTrue " : "JumpIfFalse ") + Offset(w) + " " + a;
        break;
      case 9:
        line = "Return";
        break;
      case 11:
        if (!r.U32(w)) return bad();
        line = "PushType " + std::to_string(w);
        break;
      case 12:
        if (!r.U8(byte) || !r.Operand(a) || !r.Operand(b) || !r.Operand(c)) return bad();
        line = "Compare " + std::to_string(byte) + " " + a + " " + b + " " + c;
        break;
      case 14:
      case 22:
        if (!r.Operand(a) || !r.Operand(b)) return bad();
        line = std::string(op == 14 ? "SetPointer " : "PointToCopy ") + a + " " + b;
        break;
      case 17:
        // The operand comes before the byte here, unlike in Calculate and Compare.
        if (!r.Operand(a) || !r.U8(byte)) return bad();
        line = "SetFlag " + a + " " + std::to_string(byte);
        break;
      case 19: {
        line = "PushExceptionFrame";
        for (int i = 0; i < 4; ++i) {
          if (!r.U32(w)) return bad();
          line += " " + std::to_string(static_cast<int32_t>(w));
        }
        break;
      }
      case 20:
        if (!r.U8(byte)) return bad();
        line = "PopExceptionFrame " + std::to_string(byte);
        break;
      case 255:
        line = "Nop";
        break;
      default:
        return bad();
    }
    out += line + "\n";
  }
  return out;
}

std::string ListProcedures(const TPSExec& exec) {
  std::string out;
  for (int32_t i = 0; i < exec.GetProcedureCount(); ++i) {
    TPSProcRec* p = exec.GetProcedure(i);
    if (p->IsExternal()) {
      auto* e = static_cast<TPSExternalProcRec*>(p);
      out += std::to_string(i) + " external " + (e->Name.empty() ? std::string("(unnamed)") : e->Name) + "\n";
      continue;
    }
    auto* in = static_cast<TPSInternalProcRec*>(p);
    out += std::to_string(i) + " " + in->ExportName + "\n";
    std::string listing = ListCode(in->Code, exec);
    size_t start = 0;
    while (start < listing.size()) {
      // Each listing line, the one for undecodable bytes included, ends in a line feed, so the
      // search finds one.
      size_t end = listing.find('\n', start);
      out += "  " + listing.substr(start, end - start + 1);
      start = end + 1;
    }
  }
  return out;
}

std::string ListProcedure(const TPSExec& exec, std::string_view name) {
  const int32_t no = exec.FindProc(name);
  TPSProcRec* p = exec.GetProcedure(no);
  // External procedures have no code to list and give the same bare "?" as a missing name.
  if (!p || p->IsExternal()) return "?";
  return ListCode(static_cast<TPSInternalProcRec*>(p)->Code, exec);
}

}  // namespace quarn::test
