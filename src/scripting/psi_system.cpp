// The SYSTEM unit's routines that need nothing from a level, and PS_FIXED.
#include <cmath>
#include <numbers>

#include "base/c_cmds.h"
#include "base/c_con.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/d_morvel.h"
#include "base/m_defs.h"
#include "base/m_fixed.h"
#include "base/tables.h"
#include "play/p_tick.h"
#include "base/m_rnd.h"
#include "scripting/ps_proclist.h"
#include "scripting/psi_globals.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

// BreakPoint overwrites this with its message on every call, so it holds the text of the latest
// break point a script reached. Storing the text is the routine's whole effect; it does not halt
// the script by itself.
std::string ps_breakpoint;

namespace {

// Wraps a typed C++ function in a closure that registers it later, when it is called with an
// executor and a name. The parameter types come from F, and nothing here compares them with the
// Pascal header in the same row, so the two must be kept in step by hand: LongWord with uint32_t,
// single with float, Extended with long double.
template <typename F>
psnativebinder_t Bind(F* fn) {
  return [fn](TPSExec& exec, const std::string& name) { RegisterNativeFunction(exec, name, fn); };
}

// The search name is lowered but d.name is compared as it stands, so an entry is found only if its
// own name is in lower case. Entries with a type above DEF_BOOLEAN or without a location are
// skipped. That lets the callers dereference location at once and treat whatever is neither
// integer nor boolean as a std::string; a new type placed below DEF_BOOLEAN would need its own
// case in each of them.
const default_t* FindSetting(const std::string& cvar) {
  const std::string name = LowerCaseAscii(cvar);
  for (const default_t& d : defaults)
    if (d._type <= DEF_BOOLEAN && d.location != nullptr && name == d.name) return &d;
  return nullptr;
}

std::string GetConsoleStr(std::string cvar) {
  const default_t* d = FindSetting(cvar);
  // An unknown setting gives an empty string, the same result as a string setting that is empty,
  // so a script cannot tell the two apart.
  if (d == nullptr) return std::string();
  switch (d->_type) {
    case DEF_INTEGER: return IntToText(*static_cast<const int32_t*>(d->location));
    case DEF_BOOLEAN: return *static_cast<const bool*>(d->location) ? "true" : "false";
    default: return *static_cast<const std::string*>(d->location);
  }
}

int32_t GetConsoleInt(std::string cvar) {
  const default_t* d = FindSetting(cvar);
  if (d == nullptr) return 0;
  switch (d->_type) {
    case DEF_INTEGER: return *static_cast<const int32_t*>(d->location);
    case DEF_BOOLEAN: return *static_cast<const bool*>(d->location) ? 1 : 0;
    // Text settings are converted, with 0 for text that is not a number; 0 is also the answer for
    // an unknown name.
    default: return TextToIntDef(*static_cast<const std::string*>(d->location), 0);
  }
}

bool GetConsoleBool(std::string cvar) {
  const default_t* d = FindSetting(cvar);
  if (d == nullptr) return false;
  switch (d->_type) {
    case DEF_INTEGER: return *static_cast<const int32_t*>(d->location) != 0;
    case DEF_BOOLEAN: return *static_cast<const bool*>(d->location);
    // A string setting is true when it holds any text, so the text "0" is true here although
    // GetConsoleInt reads it as 0.
    default: return !static_cast<const std::string*>(d->location)->empty();
  }
}

// The TPSExec* parameter has no counterpart in the script's declaration, "function LevelTime:
// integer", so a script passes nothing for it. ScriptPRandom follows the same pattern.
int32_t LevelTime(TPSExec*) { return leveltime; }
// The argument is a table index in steps of 1/8192 of a turn, not an angle in degrees. The mask
// wraps it, so 8197 reads entry 5 and no value of a can index past entry 8191.
int32_t FineSine(uint32_t a) { return FineSineTable[a & 8191]; }
int32_t FineCosine(uint32_t a) { return FineCosineTable[a & 8191]; }
// The tangent repeats every half turn: its table covers one.
int32_t FineTangent(uint32_t a) { return FineTangentTable[a & 4095]; }

void BreakPoint(std::string msg) { ps_breakpoint = std::move(msg); }
// The command is queued rather than run here, so a script should not count on its effect in the
// next statement.
void ConsoleCommand(std::string data) { C_QueueCommand(data, CO_DATA); }
void Write(std::string data) { PrintText(data); }
// The line end is added here, so the script passes the bare text; Write prints its text with
// nothing added.
void Writeln(std::string data) { PrintText(data + "\r\n"); }

// Tan takes radians, while the three routines with 360 in their names take degrees: 90 becomes 90
// / 360 * 2 * pi, which is pi / 2.
long double Tan(long double x) { return std::tan(x); }
long double Sin360(long double x) { return std::sin(x / 360 * 2 * std::numbers::pi_v<long double>); }
long double Cos360(long double x) { return std::cos(x / 360 * 2 * std::numbers::pi_v<long double>); }
long double Tan360(long double x) { return std::tan(x / 360 * 2 * std::numbers::pi_v<long double>); }
// Each call takes the next value from the play random sequence, so an extra call changes what
// later callers of P_Random receive.
int32_t ScriptPRandom(TPSExec*) { return P_Random(); }

// Both bounds are included and may come in either order: test 5 with bounds 10 and 1 takes the
// second branch and is true. For the floating types a NaN in any position makes the comparisons
// false, so the result is false.
template <typename T>
bool InRange(T test, T a, T b) {
  return a <= b ? (test >= a && test <= b) : (test >= b && test <= a);
}
bool SIsIntegerInRange(int32_t t, int32_t a, int32_t b) { return InRange(t, a, b); }
// The comparison is unsigned, so $FFFFFFFF is the largest value here and not -1.
bool SIsLongWordInRange(uint32_t t, uint32_t a, uint32_t b) { return InRange(t, a, b); }
bool SIsSingleInRange(float t, float a, float b) { return InRange(t, a, b); }
bool SIsDoubleInRange(double t, double a, double b) { return InRange(t, a, b); }
bool SIsExtendedInRange(long double t, long double a, long double b) { return InRange(t, a, b); }
// IFI, IFF and IFS are ordinary calls, so the script computes both values before the choice is
// made. A division in the branch that is not chosen is still carried out.
int64_t IFI(bool c, int64_t a, int64_t b) { return c ? a : b; }
long double IFF(bool c, long double a, long double b) { return c ? a : b; }
std::string IFS(bool c, std::string a, std::string b) { return c ? a : b; }
// Testing the low bit also works for negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1 in C++
// and would fail a comparison with 1.
bool Odd(int32_t x) { return (x & 1) == 1; }
bool Even(int32_t x) { return (x & 1) == 0; }

// One play random byte weighs x1 against x2; 64-bit products keep the
// result between the two however large they are.
int32_t RandomRange(int32_t x1, int32_t x2) {
  // The byte r is the weight of x1 and 255 - r that of x2. With x1 = 10 and x2 = 20, r = 255 gives
  // 10, r = 0 gives 20, and r = 51 gives 2 + 16 = 18.
  const int64_t r = P_Random();
  const float a = static_cast<float>(static_cast<double>(int64_t(x1) * r) / 255.0);
  const float b = static_cast<float>(static_cast<double>((255 - r) * int64_t(x2)) / 255.0);
  double v = std::nearbyint(static_cast<double>(a) + static_cast<double>(b));
  // The sum went through float, which cannot hold every 32-bit integer: 2147483647 becomes
  // 2147483648. Clamping to the two arguments, in whichever order they came, keeps the cast below
  // within int32_t.
  const double lo = std::min(x1, x2), hi = std::max(x1, x2);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

// In these wrappers fixed_t is a plain int32_t, so a script integer passed as fixed_t arrives
// unscaled. Their signatures must agree with the headers in PSI_AddFixedRoutines.
int32_t SFixedMul(int32_t a, int32_t b) { return FixedMul(a, b); }
int32_t SFixedDiv(int32_t a, int32_t b) { return FixedDiv(a, b); }
int32_t SFixedSqrt(int32_t a) { return FixedSqrt(a); }
int32_t SFloatToFixed(float f) { return FloatToFixed(f); }
int32_t SDoubleToFixed(double f) { return DoubleToFixed(f); }
int32_t SExtendedToFixed(long double f) { return ExtendedToFixed(f); }
float SFixedToFloat(int32_t x) { return FixedToFloat(x); }
double SFixedToDouble(int32_t x) { return FixedToDouble(x); }
long double SFixedToExtended(int32_t x) { return FixedToExtended(x); }

// Arguments that do not fit the format give the format text itself and a
// warning.
std::string FormatWith(const std::string& fmt, TPSTypedCell* argsCell) {
  // A format error does not stop the script: the text is returned in both cases and goes on to
  // whichever routine prints or returns it.
  std::string text;
  if (!PSFormatConstArray(fmt, argsCell, text))
    I_WarningFmt("Script Runtime Error: Invalid Format Parameters (%s)\r\n", fmt);
  return text;
}

// Writes the text as it is, without a line end, so a script that wants separate lines in the debug
// log must supply them.
void DebugOutput(const std::string& text) {
  StreamWriteText(debuglog, text);
}

// WriteText and WriteLine are the output ends of WriteFmt and WritelnFmt. PSFormatProcedure takes
// them as template arguments beside FormatWith, and WriteLine adds the line end after formatting.
void WriteText(const std::string& text) { PrintText(text); }
void WriteLine(const std::string& text) { PrintText(text + "\r\n"); }

// For routines whose arguments do not map onto a fixed C++ signature, such as "array of const" or
// the dynamic arrays of the merge functions. The handler is entered directly and has to fetch its
// arguments and store its result itself.
psnativebinder_t Raw(TPSProcHandler handler) {
  return [handler](TPSExec& exec, const std::string& name) { exec.AddNativeEntry(name, handler, nullptr, nullptr); };
}

// ---- Map and world variables: the two scopes of psi_globals.
std::string SysGetMapString(std::string x) { return GetMapString(x); }
// The Sys prefix keeps these wrappers apart from the psi_globals functions they call. Map and
// world values are separate scopes, so the same name may hold a different value in each.
void SysSetMapString(std::string x, std::string v) { SetMapString(x, v); }
int32_t SysGetMapInteger(std::string x) { return GetMapInteger(x); }
void SysSetMapInteger(std::string x, int32_t v) { SetMapInteger(x, v); }
float SysGetMapFloat(std::string x) { return GetMapFloat(x); }
void SysSetMapFloat(std::string x, float v) { SetMapFloat(x, v); }
std::string SysGetWorldString(std::string x) { return GetWorldString(x); }
void SysSetWorldString(std::string x, std::string v) { SetWorldString(x, v); }
int32_t SysGetWorldInteger(std::string x) { return GetWorldInteger(x); }
void SysSetWorldInteger(std::string x, int32_t v) { SetWorldInteger(x, v); }
float SysGetWorldFloat(std::string x) { return GetWorldFloat(x); }
void SysSetWorldFloat(std::string x, float v) { SetWorldFloat(x, v); }

}  // namespace

// Each row joins the Pascal header that scripts are compiled against with the binder that supplies
// its C++ code at run time. A change to a parameter must be made on both sides of the row. Type
// names such as TIntegerArray are used but not declared here, so they must be known before the
// headers are compiled.
void PSI_AddSystemRoutines(TProcedureList& u) {
  u.Add("procedure OutputDebugString(const parm: string);", Bind(&DebugOutput));
  u.Add("procedure OutputDebugStringFmt(const Fmt: string; const args: array of const);",
        Raw(&PSFormatProcedure<&FormatWith, &DebugOutput>));
  u.Add("procedure BreakPoint(const msg: string);", Bind(&BreakPoint));
  u.Add("procedure ConsoleCommand(Data: string)", Bind(&ConsoleCommand));
  u.Add("function GetConsoleStr(const cvar: string): string;", Bind(&GetConsoleStr));
  u.Add("function GetConsoleInt(const cvar: string): integer;", Bind(&GetConsoleInt));
  u.Add("function GetConsoleBool(const cvar: string): boolean;", Bind(&GetConsoleBool));
  u.Add("procedure Write(Data: string)", Bind(&Write));
  u.Add("procedure WriteFmt(const Fmt: string; const args: array of const);",
        Raw(&PSFormatProcedure<&FormatWith, &WriteText>));
  u.Add("procedure Writeln(Data: string)", Bind(&Writeln));
  u.Add("procedure WritelnFmt(const Fmt: string; const args: array of const);",
        Raw(&PSFormatProcedure<&FormatWith, &WriteLine>));
  u.Add("function LevelTime: integer", Bind(&LevelTime));
  u.Add("function FineSine(const parm: LongWord): Integer", Bind(&FineSine));
  u.Add("function FineCosine(const parm: LongWord): Integer", Bind(&FineCosine));
  u.Add("function FineTangent(const parm: LongWord): Integer", Bind(&FineTangent));
  u.Add("function GetMapString(const x: string): string;", Bind(&SysGetMapString));
  u.Add("procedure SetMapString(const x: string; const v: string);", Bind(&SysSetMapString));
  u.Add("function GetMapInteger(const x: string): integer;", Bind(&SysGetMapInteger));
  u.Add("procedure SetMapInteger(const x: string; const v: integer);", Bind(&SysSetMapInteger));
  u.Add("function GetMapFloat(const x: string): single;", Bind(&SysGetMapFloat));
  u.Add("procedure SetMapFloat(const x: string; const v: single);", Bind(&SysSetMapFloat));
  u.Add("function GetWorldString(const x: string): string;", Bind(&SysGetWorldString));
  u.Add("procedure SetWorldString(const x: string; const v: string);", Bind(&SysSetWorldString));
  u.Add("function GetWorldInteger(const x: string): integer;", Bind(&SysGetWorldInteger));
  u.Add("procedure SetWorldInteger(const x: string; const v: integer);", Bind(&SysSetWorldInteger));
  u.Add("function GetWorldFloat(const x: string): single;", Bind(&SysGetWorldFloat));
  u.Add("procedure SetWorldFloat(const x: string; const v: single);", Bind(&SysSetWorldFloat));
  u.Add("function Tan(const parm: Extended): Extended;", Bind(&Tan));
  u.Add("function Sin360(const parm: Extended): Extended;", Bind(&Sin360));
  u.Add("function Cos360(const parm: Extended): Extended;", Bind(&Cos360));
  u.Add("function Tan360(const parm: Extended): Extended;", Bind(&Tan360));
  u.Add("function P_Random: integer;", Bind(&ScriptPRandom));
  u.Add("function Format(const Fmt: string; const args: array of const): string;", Raw(&PSFormatFunction<&FormatWith>));
  u.Add("function IsIntegerInRange(const test, i1, i2: integer): boolean;", Bind(&SIsIntegerInRange));
  u.Add("function IsLongWordInRange(const test, i1, i2: LongWord): boolean;", Bind(&SIsLongWordInRange));
  u.Add("function IsSingleInRange(const test, f1, f2: single): boolean;", Bind(&SIsSingleInRange));
  // Takes single like IsSingleInRange, so both names share one C++ function.
  u.Add("function IsFloatInRange(const test, f1, f2: single): boolean;", Bind(&SIsSingleInRange));
  u.Add("function IsDoubleInRange(const test, f1, f2: double): boolean;", Bind(&SIsDoubleInRange));
  u.Add("function IsExtendedInRange(const test, f1, f2: Extended): boolean;", Bind(&SIsExtendedInRange));
  u.Add("function IFI(const condition: boolean; const iftrue, iffalse: Int64): Int64;", Bind(&IFI));
  u.Add("function IFF(const condition: boolean; const iftrue, iffalse: Extended): Extended;", Bind(&IFF));
  u.Add("function IFS(const condition: boolean; const iftrue, iffalse: string): string;", Bind(&IFS));
  u.Add("function Odd(const x: integer): boolean;", Bind(&Odd));
  u.Add("function Even(const x: integer): boolean;", Bind(&Even));
  // The seven merge functions share one handler. No element type is passed to it here, so the
  // handler must learn it from the arguments it receives.
  u.Add("function MergeIntegerArrays(const A1, A2: TIntegerArray): TIntegerArray;", Raw(&PSMergeArrays));
  u.Add("function MergeInt64Arrays(const A1, A2: TInt64Array): TInt64Array;", Raw(&PSMergeArrays));
  u.Add("function MergeLongWordArrays(const A1, A2: TLongWordArray): TLongWordArray;", Raw(&PSMergeArrays));
  u.Add("function MergeSingleArrays(const A1, A2: TSingleArray): TSingleArray;", Raw(&PSMergeArrays));
  u.Add("function MergeFloatArrays(const A1, A2: TFloatArray): TFloatArray;", Raw(&PSMergeArrays));
  u.Add("function MergeDoubleArrays(const A1, A2: TDoubleArray): TDoubleArray;", Raw(&PSMergeArrays));
  u.Add("function MergeExtendedArrays(const A1, A2: TExtendedArray): TExtendedArray;", Raw(&PSMergeArrays));
  u.Add("function IsPrime(const N: Int64): Boolean;", Bind(&PSIsPrime));
  u.Add("function RandomRange(const x1, x2: integer): integer;", Bind(&RandomRange));
}

// The headers name the type fixed_t, which must be declared before they are compiled.
void PSI_AddFixedRoutines(TProcedureList& u) {
  u.Add("function FixedMul(const a, b: fixed_t): fixed_t;", Bind(&SFixedMul));
  u.Add("function FixedDiv(const a, b: fixed_t): fixed_t;", Bind(&SFixedDiv));
  u.Add("function FixedSqrt(const a: fixed_t): fixed_t;", Bind(&SFixedSqrt));
  u.Add("function FloatToFixed(const f: single): fixed_t;", Bind(&SFloatToFixed));
  u.Add("function DoubleToFixed(const f: double): fixed_t;", Bind(&SDoubleToFixed));
  u.Add("function ExtendedToFixed(const f: extended): fixed_t;", Bind(&SExtendedToFixed));
  u.Add("function FixedToFloat(const x: fixed_t): single;", Bind(&SFixedToFloat));
  u.Add("function FixedToDouble(const x: fixed_t): double;", Bind(&SFixedToDouble));
  u.Add("function FixedToExtended(const x: fixed_t): extended;", Bind(&SFixedToExtended));
}

}  // namespace quarn
