// The date and time routines every game script sees: TDateTime is a count
// of days since 30 December 1899, the time of day its fraction. The clock
// routines read the local time of the system.
#include <cmath>
#include <ctime>

#include "base/d_morvel.h"
#include "scripting/ps_proclist.h"
#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

constexpr double kUnixEpoch = 25569.0;  // 1 January 1970 as a TDateTime
constexpr double kMsPerDay = 86400000.0;

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end. 1 January 1970 is worked as month 10 of year 1969.
  y -= m <= 2;
  // An era is 400 years, or 146097 days, after which the calendar repeats. Subtracting 399 first
  // makes the division round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The day within the March-based year; (153 * month + 2) / 5 gives the days before each month.
  // For 1 January it is 1532 / 5 + 1 - 1 = 306.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For that date era is 4
  // and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March-based years. Day 0 gives era 4, year
// 369 of the era, day 306 and month 10, which the last lines turn into 1 January 1970.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The three corrections take out the leap days, so that the last day of a leap year is not
  // counted as the first day of the next.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ValidDate(int64_t y, int64_t m, int64_t d) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. TryEncodeDate relies on this range of years 1 to
  // 9999.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

bool TryEncodeDate(uint16_t y, uint16_t m, uint16_t d, double& date) {
  if (!ValidDate(y, m, d)) return false;
  date = static_cast<double>(DaysFromCivil(y, m, d)) + kUnixEpoch;
  return true;
}

bool TryEncodeTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms, double& time) {
  // The arguments are unsigned, so upper limits are enough. 24:00 and a leap second of 60 are
  // refused.
  if (h >= 24 || n >= 60 || s >= 60 || ms >= 1000) return false;
  // The result is a fraction of a day: 6:00 gives 21600000 / 86400000 = 0.25.
  time = ((h * 3600.0 + n * 60.0 + s) * 1000.0 + ms) / kMsPerDay;
  return true;
}

// EncodeDate and EncodeTime raise a script error for bad arguments; the Try forms return false and
// leave the output as it was.
double EncodeDate(uint16_t y, uint16_t m, uint16_t d) {
  double r = 0;
  if (!TryEncodeDate(y, m, d, r)) throw EPSNativeError("Invalid argument to date encode");
  return r;
}

double EncodeTime(uint16_t h, uint16_t n, uint16_t s, uint16_t ms) {
  double r = 0;
  if (!TryEncodeTime(h, n, s, ms, r)) throw EPSNativeError("Invalid argument to time encode");
  return r;
}

// Whole days and milliseconds of the day; times before the epoch count
// their fraction forwards from the day's start, as for dates after it.
void Split(double dt, int64_t& days, int64_t& ms) {
  // NaN and infinities have no day. The limit also keeps the product near 2.6e14, which a double
  // holds exactly and int64_t holds with ease.
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) throw EPSNativeError("Invalid date");
  // Rounding to whole milliseconds comes before the split, so a time a hair below midnight moves
  // both the date and the time to the next day.
  int64_t total = static_cast<int64_t>(std::llround(dt * kMsPerDay));
  days = total / 86400000;
  ms = total % 86400000;
  // Division truncates towards zero, so -1.25 gives day -1 and -21600000 ms; turning the sign
  // makes that 6:00 on 29 December 1899.
  if (ms < 0) ms = -ms;
}

void DecodeDate(double dt, uint16_t& y, uint16_t& m, uint16_t& d) {
  int64_t days, ms, yy, mm, dd;
  Split(dt, days, ms);
  CivilFromDays(days - static_cast<int64_t>(kUnixEpoch), yy, mm, dd);
  y = static_cast<uint16_t>(yy);
  m = static_cast<uint16_t>(mm);
  d = static_cast<uint16_t>(dd);
}

void DecodeTime(double dt, uint16_t& h, uint16_t& n, uint16_t& s, uint16_t& ms) {
  int64_t days, t;
  Split(dt, days, t);
  // For example, 45296789 ms is 12 hours, 34 minutes, 56 seconds and 789 milliseconds.
  h = static_cast<uint16_t>(t / 3600000);
  n = static_cast<uint16_t>(t / 60000 % 60);
  s = static_cast<uint16_t>(t / 1000 % 60);
  ms = static_cast<uint16_t>(t % 1000);
}

// 1 for Sunday to 7 for Saturday.
uint16_t DayOfWeek(double dt) {
  int64_t days, ms;
  // Day 0 gives (0 + 7 + 6) % 7 + 1 = 7, Saturday. Adding 7 keeps the remainder positive for
  // earlier days: day -1 gives 6, Friday.
  Split(dt, days, ms);
  // 30 December 1899 was a Saturday.
  return static_cast<uint16_t>(((days % 7) + 7 + 6) % 7 + 1);
}

double NowLocal(TPSExec*) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t secs = ts.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  const double date = static_cast<double>(DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  // Worked out directly and not through TryEncodeTime, because tm_sec may be 60 in a leap second,
  // which that function refuses.
  const double time = ((local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) * 1000.0 +
                       static_cast<double>(ts.tv_nsec / 1000000)) / kMsPerDay;
  return date + kUnixEpoch + time;
}

double DateNow(TPSExec* e) { return std::floor(NowLocal(e)); }
// The fraction comes from a single clock reading. A script that adds Date and Time reads the clock
// twice and can straddle midnight; Now avoids that.
double TimeNow(TPSExec* e) {
  const double n = NowLocal(e);
  return n - std::floor(n);
}

// No time zone is applied, so a local value such as that of Now gives local seconds, not UTC.
// 25570.5 gives 1.5 days, or 129600 seconds.
int64_t DateTimeToUnix(double dt) { return static_cast<int64_t>(std::llround((dt - kUnixEpoch) * 86400.0)); }
double UnixToDateTime(int64_t u) { return static_cast<double>(u) / 86400.0 + kUnixEpoch; }

// Pads with zeros but never shortens: 5 at width 2 is "05", while 2024 stays whole, so the
// two-digit year is reduced with % 100 first.
std::string Pad(int64_t v, int width) {
  std::string t = IntToText(v);
  while (static_cast<int>(t.size()) < width) t.insert(t.begin(), '0');
  return t;
}

// yyyy, yy, mm, m, dd, d (date), hh, h, nn, n, ss, s, zzz (time); text in
// quotes as it is; other characters stay.
std::string FormatDateTime(std::string fmt, double dt) {
  uint16_t y, m, d, h, n, s, ms;
  // Both parts are decoded before the format is read, so an invalid dt raises an error even when
  // the format uses neither.
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, ms);
  std::string out;
  size_t i = 0;
  // Counts how many times the letter c repeats from position i, ignoring case; the length of the
  // run selects the form.
  auto run = [&](char c) {
    size_t k = i;
    while (k < fmt.size() && CharLowerAscii(fmt[k]) == c) ++k;
    return k - i;
  };
  while (i < fmt.size()) {
    const char c = CharLowerAscii(fmt[i]);
    if (fmt[i] == '\'' || fmt[i] == '"') {
      // A quoted text ends at the same kind of quote that opened it. Without a closing quote, the
      // rest of the format is copied.
      const size_t e = fmt.find(fmt[i], i + 1);
      const size_t stop = e == std::string::npos ? fmt.size() : e;
      out.append(fmt, i + 1, stop - i - 1);
      i = stop == fmt.size() ? stop : stop + 1;
      continue;
    }
    const size_t len = run(c);
    switch (c) {
      case 'y': out += len >= 3 ? Pad(y, 4) : Pad(y % 100, 2); break;
      // The letter m is the month wherever it stands, even after hh; minutes are written with n.
      case 'm': out += Pad(m, len >= 2 ? 2 : 1); break;
      case 'd': out += Pad(d, len >= 2 ? 2 : 1); break;
      case 'h': out += Pad(h, len >= 2 ? 2 : 1); break;
      case 'n': out += Pad(n, len >= 2 ? 2 : 1); break;
      case 's': out += Pad(s, len >= 2 ? 2 : 1); break;
      case 'z': out += Pad(ms, len >= 3 ? 3 : 1); break;
      // The run is copied from the format itself and not from c, which keeps the case of the
      // letters.
      default: out.append(fmt, i, len); break;
    }
    i += len;
  }
  return out;
}

std::string DateToStr(double dt) { return FormatDateTime("yyyy-mm-dd", dt); }

// The form DateToStr writes: year, month and day, separated by "-".
double StrToDate(std::string s) {
  const std::string t = TrimText(s);
  int32_t part[3] = {0, 0, 0};
  // k is the part being read, so a complete date ends with k at 2 and at least one digit after the
  // last dash. "2024-3-5" passes, and "2024-03-" fails because digits is 0. A stray character sets
  // k to -1, which fails the same test.
  int32_t k = 0;
  size_t digits = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9' && digits < 5) {
      part[k] = part[k] * 10 + (c - '0');
      ++digits;
    } else if (c == '-' && digits > 0 && k < 2) {
      ++k;
      digits = 0;
    } else {
      k = -1;
      break;
    }
  }
  double r = 0;
  if (k != 2 || digits == 0 || !TryEncodeDate(static_cast<uint16_t>(part[0]), static_cast<uint16_t>(part[1]),
                                              static_cast<uint16_t>(part[2]), r))
    throw EPSNativeError("'" + s + "' is not a valid date");
  return r;
}

// One row serves both sides: the declaration goes to the compiler, bind to the executor.
struct daterow_t {
  const char* declaration;
  void (*bind)(TPSExec&, const char* name);
};

// The function is a template argument and not a captured value, so each instance is a plain
// function that fits the bind pointer of a row.
template <auto F>
void BindDate(TPSExec& exec, const char* name) {
  RegisterNativeFunction(exec, name, F);
}

const daterow_t kDateRows[] = {
    {"function EncodeDate(Year, Month, Day: Word): TDateTime;", BindDate<&EncodeDate>},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", BindDate<&EncodeTime>},
    {"function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean;", BindDate<&TryEncodeDate>},
    {"function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean;", BindDate<&TryEncodeTime>},
    {"procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);", BindDate<&DecodeDate>},
    {"procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);", BindDate<&DecodeTime>},
    {"function DayOfWeek(const DateTime: TDateTime): Word;", BindDate<&DayOfWeek>},
    {"function Date: TDateTime;", BindDate<&DateNow>},
    {"function Time: TDateTime;", BindDate<&TimeNow>},
    {"function Now: TDateTime;", BindDate<&NowLocal>},
    {"function DateTimeToUnix(D: TDateTime): Int64;", BindDate<&DateTimeToUnix>},
    {"function UnixToDateTime(U: Int64): TDateTime;", BindDate<&UnixToDateTime>},
    {"function DateToStr(D: TDateTime): string;", BindDate<&DateToStr>},
    {"function StrToDate(const S: string): TDateTime;", BindDate<&StrToDate>},
    {"function FormatDateTime(const fmt: string; D: TDateTime): string;", BindDate<&FormatDateTime>},
};

// Names are paired with kDateRows by index. The assertion below checks only that the counts agree,
// so a new row needs its name at the same position.
const char* const kDateNames[] = {"ENCODEDATE", "ENCODETIME", "TRYENCODEDATE", "TRYENCODETIME", "DECODEDATE",
                                  "DECODETIME", "DAYOFWEEK", "DATE", "TIME", "NOW", "DATETIMETOUNIX",
                                  "UNIXTODATETIME", "DATETOSTR", "STRTODATE", "FORMATDATETIME"};
static_assert(std::size(kDateNames) == std::size(kDateRows));

}  // namespace

void PSI_DeclareDateRoutines(TPSPascalCompiler& compiler) {
  // The alias comes first because the headers that follow use TDateTime.
  compiler.AddTypeAliasByName("TDateTime", "double");
  for (const daterow_t& r : kDateRows) compiler.AddFunctionFromHeader(r.declaration);
}

void PSI_RegisterDateRoutines(TPSExec& exec) {
  for (size_t i = 0; i < std::size(kDateRows); ++i) kDateRows[i].bind(exec, kDateNames[i]);
}

}  // namespace quarn
