/*
 * Supplies the general routines of model scripts: text output, formatting, choice between two
 * values, range tests, array merging and mathematics. Small C++ functions in the unnamed namespace
 * do most of the work, and MDL_AddScriptFunctions pairs them, and a few handlers from the script
 * runtime, with the Pascal headers that scripts compile against. Bind and Raw both return a
 * closure that registers nothing until it is called with a machine and a name. The functions here
 * keep no state between calls. A header and its function must agree in parameter order and types,
 * since nothing here compares the two.
 */
#include "opengl/mdl_script_functions.h"

#include <cmath>
#include <numbers>
#include <string>

#include "base/d_morvel.h"
#include "opengl/mdl_script_proclist.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

// F is deduced as the function's own type, so RegisterNativeFunction has the full signature to
// work from. The closure holds just the function pointer; the name comes later, from whoever does
// the registration.
template <typename F>
mdlnativebinder_t Bind(F* fn) {
  return [fn](TPSExec& exec, const std::string& name) { RegisterNativeFunction(exec, name, fn); };
}

// For routines that already have the machine's handler type, such as those taking an array of
// const. The handler is entered as it stands, without a C++ signature to adapt.
mdlnativebinder_t Raw(TPSProcHandler handler) {
  return [handler](TPSExec& exec, const std::string& name) { exec.AddNativeEntry(name, handler, nullptr, nullptr); };
}

constexpr long double kPi = std::numbers::pi_v<long double>;

void Write(std::string text) { PrintText(text); }
void Writeln(std::string text) { PrintText(text + "\r\n"); }
// The message is taken and goes nowhere.
void BreakPoint(std::string) {}

long double STan(long double x) { return std::tan(x); }
// Degrees become radians as a share of the full circle: 90 / 360 * 2 * pi is pi / 2, so Sin360(90)
// gives 1 up to rounding.
long double SSin360(long double x) { return std::sin(x / 360 * 2 * kPi); }
long double SCos360(long double x) { return std::cos(x / 360 * 2 * kPi); }
long double STan360(long double x) { return std::tan(x / 360 * 2 * kPi); }

// Both values are evaluated before the call, so this cannot shield an expression that must not run
// when the condition is false. The same holds for SIFF and SIFS.
int64_t SIFI(bool c, int64_t a, int64_t b) { return c ? a : b; }
long double SIFF(bool c, long double a, long double b) { return c ? a : b; }
std::string SIFS(bool c, std::string a, std::string b) { return c ? a : b; }
// The low bit also decides negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1 and would not equal
// 1.
bool SOdd(int32_t x) { return (x & 1) == 1; }
bool SEven(int32_t x) { return (x & 1) == 0; }

// f1 and f2 in either order, both included.
template <typename T>
bool InRange(T test, T f1, T f2) {
  // With test 5, f1 10 and f2 1 the first branch checks 1 <= 5 <= 10 and gives true. For floating
  // types a NaN in any of the three makes the result false, as its comparisons fail.
  return f1 >= f2 ? (f2 <= test && test <= f1) : (f1 <= test && test <= f2);
}
bool SIsIntegerInRange(int32_t t, int32_t a, int32_t b) { return InRange(t, a, b); }
bool SIsLongWordInRange(uint32_t t, uint32_t a, uint32_t b) { return InRange(t, a, b); }
bool SIsFloatInRange(float t, float a, float b) { return InRange(t, a, b); }
bool SIsDoubleInRange(double t, double a, double b) { return InRange(t, a, b); }
bool SIsExtendedInRange(long double t, long double a, long double b) { return InRange(t, a, b); }

long double SSqr(long double x) { return x * x; }
long double SSqrt(long double x) { return std::sqrt(x); }
long double SCube(long double x) { return x * x * x; }
// Arguments outside -1..1 give NaN and not a run-time error; SArcSin does the same.
long double SArcCos(long double x) { return std::acos(x); }
long double SArcSin(long double x) { return std::asin(x); }
// The signs of both arguments choose the quadrant: y 1 and x -1 give 3 * pi / 4, which the
// quotient alone could not tell from -pi / 4.
long double SArcTan2(long double y, long double x) { return std::atan2(y, x); }
void SinCosE(long double t, long double& s, long double& c) {
  s = std::sin(t);
  c = std::cos(t);
}
// The references must match the width of the script's variables, hence one version for each
// floating type. The sine and cosine are computed in long double and narrowed only when stored.
void SinCosD(long double t, double& s, double& c) {
  s = static_cast<double>(std::sin(t));
  c = static_cast<double>(std::cos(t));
}
void SinCosF(long double t, float& s, float& c) {
  s = static_cast<float>(std::sin(t));
  c = static_cast<float>(std::cos(t));
}
long double SCosh(long double x) { return std::cosh(x); }
long double SSinh(long double x) { return std::sinh(x); }
long double STanh(long double x) { return std::tanh(x); }
long double SArcCosh(long double x) { return std::acosh(x); }
long double SArcSinh(long double x) { return std::asinh(x); }
long double SArcTanh(long double x) { return std::atanh(x); }
long double SLog10(long double x) { return std::log10(x); }
long double SLog2(long double x) { return std::log2(x); }
long double SLn(long double x) { return std::log(x); }
// Change of base: base 2 and x 8 give ln 8 / ln 2, about 3. Base 1 divides by zero, as its
// logarithm is 0.
long double SLogN(long double base, long double x) { return std::log(x) / std::log(base); }
long double SIntPower(long double base, int32_t exponent) {
  // By squaring, as the run-time library does; a negative exponent gives the
  // reciprocal.
  uint64_t e = exponent < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(exponent)) : static_cast<uint64_t>(exponent);
  // The exponent was widened to 64 bits before negation, so -2147483648 has a valid magnitude.
  // Exponent 0 skips the loop and gives 1 for any base.
  long double result = 1, b = base;
  while (e != 0) {
    // Each set bit of e multiplies in the matching square. For base 3 and exponent 5 (binary 101),
    // result becomes 3, b goes through 9 to 81, and the last bit gives 3 * 81 = 243.
    if (e & 1) result *= b;
    b *= b;
    e >>= 1;
  }
  return exponent < 0 ? 1 / result : result;
}
long double SPower(long double base, long double exponent) { return std::pow(base, exponent); }

// The nearest integer in the direction asked, refused (a run-time error)
// when it is outside integer.
int32_t ToIntChecked(long double r) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // check must come before the cast, which is undefined for values that do not fit.
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) throw EPSNativeError("Invalid floating point operation");
  return static_cast<int32_t>(r);
}
int32_t SCeil(long double x) { return ToIntChecked(std::ceil(x)); }
int32_t SFloor(long double x) { return ToIntChecked(std::floor(x)); }

// Arguments that do not fit the format give the format text itself.
std::string FormatWith(const std::string& fmt, TPSTypedCell* argsCell) {
  std::string text;
  PSFormatConstArray(fmt, argsCell, text);
  return text;
}

}  // namespace

void MDL_AddScriptFunctions(TMDLProcedureList& l) {
  l.Add("procedure Write(const parm: string);", Bind(&Write));
  // The handler is put together at compile time from a formatter and an output routine; WritelnFmt
  // differs only in naming Writeln as the second.
  l.Add("procedure WriteFmt(const Fmt: string; const args: array of const);",
        Raw(&PSFormatProcedure<&FormatWith, &Write>));
  l.Add("procedure Writeln(const parm: string);", Bind(&Writeln));
  l.Add("procedure WritelnFmt(const Fmt: string; const args: array of const);",
        Raw(&PSFormatProcedure<&FormatWith, &Writeln>));
  l.Add("procedure BreakPoint(const msg: string);", Bind(&BreakPoint));
  l.Add("function Tan(const parm: Extended): Extended;", Bind(&STan));
  l.Add("function Sin360(const parm: Extended): Extended;", Bind(&SSin360));
  l.Add("function Cos360(const parm: Extended): Extended;", Bind(&SCos360));
  l.Add("function Tan360(const parm: Extended): Extended;", Bind(&STan360));
  l.Add("function Format(const Fmt: string; const args: array of const): string;", Raw(&PSFormatFunction<&FormatWith>));
  l.Add("function IFI(const condition: boolean; const iftrue, iffalse: Int64): Int64;", Bind(&SIFI));
  l.Add("function IFF(const condition: boolean; const iftrue, iffalse: Extended): Extended;", Bind(&SIFF));
  l.Add("function IFS(const condition: boolean; const iftrue, iffalse: string): string;", Bind(&SIFS));
  l.Add("function Odd(const x: integer): boolean;", Bind(&SOdd));
  l.Add("function Even(const x: integer): boolean;", Bind(&SEven));
  // One handler serves all seven merge headers, so the element type is stated only in the
  // declaration. The array types named there must be known to the compiler before it reads these
  // headers.
  l.Add("function MergeIntegerArrays(const A1, A2: TIntegerArray): TIntegerArray;", Raw(&PSMergeArrays));
  l.Add("function MergeInt64Arrays(const A1, A2: TInt64Array): TInt64Array;", Raw(&PSMergeArrays));
  l.Add("function MergeLongWordArrays(const A1, A2: TLongWordArray): TLongWordArray;", Raw(&PSMergeArrays));
  l.Add("function MergeSingleArrays(const A1, A2: TSingleArray): TSingleArray;", Raw(&PSMergeArrays));
  l.Add("function MergeFloatArrays(const A1, A2: TFloatArray): TFloatArray;", Raw(&PSMergeArrays));
  l.Add("function MergeDoubleArrays(const A1, A2: TDoubleArray): TDoubleArray;", Raw(&PSMergeArrays));
  l.Add("function MergeExtendedArrays(const A1, A2: TExtendedArray): TExtendedArray;", Raw(&PSMergeArrays));
  l.Add("function IsPrime(const N: Int64): Boolean;", Bind(&PSIsPrime));
  l.Add("function IsIntegerInRange(const test, f1, f2: integer): boolean;", Bind(&SIsIntegerInRange));
  l.Add("function IsLongWordInRange(const test, f1, f2: LongWord): boolean;", Bind(&SIsLongWordInRange));
  l.Add("function IsFloatInRange(const test, f1, f2: single): boolean;", Bind(&SIsFloatInRange));
  // Second name for the same function: both headers declare single parameters.
  l.Add("function IsSingleInRange(const test, f1, f2: single): boolean;", Bind(&SIsFloatInRange));
  l.Add("function IsDoubleInRange(const test, f1, f2: double): boolean;", Bind(&SIsDoubleInRange));
  l.Add("function IsExtendedInRange(const test, f1, f2: Extended): boolean;", Bind(&SIsExtendedInRange));
  l.Add("function Sqr(const x: Extended): Extended;", Bind(&SSqr));
  l.Add("function Sqrt(const x: Extended): Extended;", Bind(&SSqrt));
  l.Add("function Cube(const x: Extended): Extended;", Bind(&SCube));
  l.Add("function ArcCos(const X : Extended) : Extended;", Bind(&SArcCos));
  l.Add("function ArcSin(const X : Extended) : Extended;", Bind(&SArcSin));
  l.Add("function ArcTan2(const Y, X: Extended): Extended;", Bind(&SArcTan2));
  // The type of S and C in each header has to be the one its C++ function refers to: long double
  // for Extended, double for Double, float for Single.
  l.Add("procedure SinCosE(const Theta: Extended; var S, C: Extended);", Bind(&SinCosE));
  l.Add("procedure SinCosD(const Theta: Extended; var S, C: Double);", Bind(&SinCosD));
  l.Add("procedure SinCosF(const Theta: Extended; var S, C: Single);", Bind(&SinCosF));
  l.Add("function Cosh(const X: Extended): Extended;", Bind(&SCosh));
  l.Add("function Sinh(const X: Extended): Extended;", Bind(&SSinh));
  l.Add("function Tanh(const X: Extended): Extended;", Bind(&STanh));
  l.Add("function ArcCosh(const X: Extended): Extended;", Bind(&SArcCosh));
  l.Add("function ArcSinh(const X: Extended): Extended;", Bind(&SArcSinh));
  l.Add("function ArcTanh(const X: Extended): Extended;", Bind(&SArcTanh));
  l.Add("function Log10(const X: Extended): Extended;", Bind(&SLog10));
  l.Add("function Log2(const X: Extended): Extended;", Bind(&SLog2));
  l.Add("function Ln(const X: Extended): Extended;", Bind(&SLn));
  l.Add("function LogN(const Base, X: Extended): Extended;", Bind(&SLogN));
  l.Add("function IntPower(const Base: Extended; const Exponent: Integer): Extended;", Bind(&SIntPower));
  l.Add("function Power(const Base, Exponent: Extended): Extended;", Bind(&SPower));
  l.Add("function Ceil(const X: Extended):Integer;", Bind(&SCeil));
  l.Add("function Floor(const X: Extended): Integer;", Bind(&SFloor));
}

}  // namespace quarn
