// Script cells read as the arguments of a format, for the native routines
// that take an array of const, and the text of a Format call.
#include "scriptlang/ps_runtime.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

// The value of a parameter cell, through the reference a var or const
// parameter may arrive as.
void PSCellValue(TPSTypedCell* c, void*& d, const TPSTypeRec*& t) {
  // The throwing form of PSCellTarget, for callers that cannot go on without a value.
  if (!PSCellTarget(c, d, t)) throw EPSNativeError(kPSTypeMismatchText);
}

// Follows one reference at most. A null cell, a missing type or a reference without a target gives
// false, and d and t may have been changed by then.
bool PSCellTarget(TPSTypedCell* c, void*& d, const TPSTypeRec*& t) {
  if (c == nullptr || c->FType == nullptr) return false;
  d = c->Data();
  t = c->FType;
  if (t->BaseType == tcPointer) {
    const TPSPointerValue p = PSLoad<TPSPointerValue>(d);
    d = PSPointerTarget(p);
    t = p.TargetType;
  }
  return d != nullptr && t != nullptr;
}

// An array of const as format arguments; texts are kept in store.
void PSConstArrayArgs(TPSTypedCell* cell, std::vector<TFormatArg>& args, std::vector<std::string>& store) {
  void* d;
  const TPSTypeRec* t;
  PSCellValue(cell, d, t);
  if (t->BaseType != tcArray) throw EPSNativeError(kPSTypeMismatchText);
  const TPSTypeRec* element = AsArray(t)->ElementType;
  const int32_t n = DynArrayLength(d, t);
  uint8_t* data = DynArrayData(d);
  // The arguments hold views into these strings, so store must not reallocate while they are
  // added. At most one text per element is kept, so room for n is enough when store comes in
  // empty, as PSFormatConstArray passes it. The arguments are valid only as long as store is.
  store.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const void* v = data + static_cast<ptrdiff_t>(i) * element->RealSize;
    const TPSTypeRec* vt = element;
    // Elements that are references bring their own type, so one array can mix integers, reals and
    // texts.
    if (vt->BaseType == tcPointer) {
      const TPSPointerValue p = PSLoad<TPSPointerValue>(v);
      v = PSPointerTarget(p);
      vt = p.TargetType;
    }
    if (v == nullptr || vt == nullptr) {
      // An empty argument takes the place of a missing value, so later arguments keep their
      // positions.
      args.emplace_back();
      continue;
    }
    switch (vt->BaseType) {
      case tcU8: case tcS8: case tcU16: case tcS16: case tcS32: case tcEnum:
        args.emplace_back(GetValueInt(v, vt));
        break;
      case tcU32: args.emplace_back(GetValueUInt(v, vt)); break;
      case tcInt64: args.emplace_back(static_cast<long long>(GetValueInt64(v, vt))); break;
      case tcSingle: case tcDouble: case tcExtended: case tcCurrency:
        args.emplace_back(GetValueReal(v, vt));
        break;
      case tcChar: args.emplace_back(static_cast<char>(GetValueUInt(v, vt))); break;
      case tcString: case tcPChar: case tcWideString: case tcUnicodeString: case tcWideChar:
        store.push_back(GetValueAnsiString(v, vt));
        args.emplace_back(std::string_view(store.back()));
        break;
      // Other kinds are passed as the address of the value, which fits only a %p.
      default: args.emplace_back(static_cast<const void*>(v)); break;
    }
  }
}

// Whether the format's conversions find arguments of their kinds, as the
// run-time library's formatting demands (it raises where the engine's own
// formatting prints what it can).
bool PSFormatFits(std::string_view f, const std::vector<TFormatArg>& args) {
  // The index of the argument the next conversion reads; take tests that argument and moves on by
  // one.
  size_t next = 0;
  auto take = [&](bool (*fits)(const TFormatArg&)) {
    if (next >= args.size()) return false;
    return fits(args[next++]);
  };
  auto isInt = [](const TFormatArg& a) { return a.kind == TFormatArg::kInt || a.kind == TFormatArg::kInt64; };
  auto number = [&](size_t& i) {
    // A width or precision written as * uses up an integer argument before the value itself: "%*d"
    // needs two.
    if (i < f.size() && f[i] == '*') {
      ++i;
      return take(isInt);
    }
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    return true;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // A doubled percent sign takes no argument. A single one at the very end falls through to the
    // length test below and does not fit.
    if (++i < f.size() && f[i] == '%') continue;
    size_t digits = i;
    while (digits < f.size() && f[digits] >= '0' && f[digits] <= '9') ++digits;
    // Digits are an argument index only if a colon follows. "%1:s" sets next to 1 and tests
    // args[1], and later conversions go on from 2; in "%5d" the digits are left to be read as the
    // width.
    if (digits > i && digits < f.size() && f[digits] == ':') {
      next = static_cast<size_t>(TextToIntDef(std::string(f.substr(i, digits - i)), 0));
      i = digits + 1;
    }
    if (i < f.size() && f[i] == '-') ++i;
    if (!number(i)) return false;
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (!number(i)) return false;
    }
    if (i >= f.size()) return false;
    bool ok;
    switch (CharLowerAscii(f[i])) {
      case 'd': case 'u': case 'x': ok = take(isInt); break;
      case 'e': case 'f': case 'g': case 'n': case 'm':
        // An integer argument is refused here; it is not widened to a real.
        ok = take([](const TFormatArg& a) { return a.kind == TFormatArg::kFloat; });
        break;
      case 's':
        ok = take([](const TFormatArg& a) { return a.kind == TFormatArg::kText || a.kind == TFormatArg::kChar; });
        break;
      case 'p': ok = take([](const TFormatArg& a) { return a.kind == TFormatArg::kPointer; }); break;
      default: ok = false; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool PSFormatConstArray(const std::string& fmt, TPSTypedCell* argsCell, std::string& text) {
  std::vector<TFormatArg> args;
  std::vector<std::string> store;
  PSConstArrayArgs(argsCell, args, store);
  if (!PSFormatFits(fmt, args)) {
    // On a misfit the caller gets the bare format text along with false, and FormatTextArgs is not
    // called.
    text = fmt;
    return false;
  }
  text = FormatTextArgs(fmt, args.data(), args.size());
  return true;
}

}  // namespace quarn
