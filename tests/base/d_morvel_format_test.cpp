/*
 * Pins the exact text produced by the formatting, number, date and printing helpers, mostly by
 * comparing returned strings. The locale test goes further: it has a child process build a locale
 * with a decimal comma, switches the whole process to it, and undoes both settings at its end so
 * that later tests do not run under them. The printing test replaces the output hook and collects
 * what reaches it.
 */
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "base/d_morvel.h"
#include "support/test_support.h"
#include "support/saved_value.h"

extern char** environ;

namespace quarn {

TEST(FormatText, FollowsTheEngineRules) {
  struct Case { std::string got; const char* want; };
  // Some rules differ from printf: %f gives two decimals unless told otherwise, %x writes
  // capitals, the precision of %e counts all digits rather than decimals (3 turns -0.00123 into
  // -1.23E-003), and %1:s picks argument 1 by index, counted from 0. A value that rounds to zero
  // loses its minus sign.
  const Case cases[] = {
      {FormatText("%d", 42), "42"},
      {FormatText("%5d|%-5d|", 42, 42), "   42|42   |"},
      {FormatText("%.4d", -5), "-0005"},
      {FormatText("%.*d", 3, 7), "007"},
      {FormatText("%*d", 4, 7), "   7"},
      {FormatText("%x", 255), "FF"},
      {FormatText("%x", -1), "FFFFFFFF"},
      {FormatText("%.4x", 10), "000A"},
      {FormatText("%x", int64_t{-1}), "FFFFFFFFFFFFFFFF"},
      {FormatText("%u", -1), "4294967295"},
      {FormatText("%d", uint32_t{4000000000u}), "4000000000"},
      {FormatText("%f", 1.5), "1.50"},
      {FormatText("%.3f", 2.0f), "2.000"},
      {FormatText("%.0f", 2.5), "2"},
      {FormatText("%.2f", -0.001), "0.00"},
      {FormatText("%8.2f|", 3.14159), "    3.14|"},
      {FormatText("%g", 1e20), "1E20"},
      {FormatText("%g", 1.5e-7), "1.5E-7"},
      {FormatText("%g", 0.0001), "0.0001"},
      {FormatText("%g", 0.00001), "1E-5"},
      {FormatText("%g", 123456.0), "123456"},
      {FormatText("%g", 0.0), "0"},
      {FormatText("%g", 1.0 / 0.0), "INF"},
      {FormatText("%g", -1.0 / 0.0), "-INF"},
      {FormatText("%f", std::nan("")), "NAN"},
      {FormatText("%e", 1234.5), "1.23450000000000E+003"},
      {FormatText("%.3e", -0.00123), "-1.23E-003"},
      {FormatText("%s", "abc"), "abc"},
      {FormatText("%.2s", std::string("abc")), "ab"},
      {FormatText("%s", 'c'), "c"},
      {FormatText("%6s|%-6s|", "ab", "cd"), "    ab|cd    |"},
      {FormatText("%%d"), "%d"},
      {FormatText("%1:s %0:s", "a", "b"), "b a"},
      {FormatText("[Quarn ver %d.%.*d]", 2, 2, 5), "[Quarn ver 2.05]"},
      {FormatText("%n", 1234.5), "1234.50"},
      // Missing and mismatched arguments never read outside the list.
      {FormatText("%d %d", 1), "1 "},
      {FormatText("%s", 12), "12"},
      {FormatText("%d", "x"), "x"},
      {FormatText("%q"), "%q"},
      {FormatText("100%"), "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatText, NumberTexts) {
  EXPECT_EQ(FloatToDotText(0.1f), "0.100000001490116");
  EXPECT_EQ(FloatToDotText(1.5f), "1.5");
  EXPECT_EQ(FloatToDotText(-2.0f), "-2");
  EXPECT_EQ(FloatToDotText(1e20f), "1.00000002004088E20");
  EXPECT_EQ(FloatToDotTextFmt("0.3", 1.0f), "1.000");
  EXPECT_EQ(IntToTextZeroPad(3, 7), "007");
  EXPECT_EQ(IntToTextZeroPad(2, 123), "123");
  // The zeros go in front of the finished text, sign included: -5 has two characters, so two zeros
  // precede it. %.4d pads the digits instead and gives -0005.
  EXPECT_EQ(IntToTextZeroPad(4, -5), "00-5");
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

TEST(FormatText, DateTimeLetters) {
  // 2024-02-29 13:05:09.042 as a day count from 1899-12-30.
  double dt = 45351.0 + (13 * 3600 + 5 * 60 + 9 + 0.042) / 86400.0;
  EXPECT_EQ(FormatDateTimeText("yyyymmdd", dt), "20240229");
  // Minutes are nn, because mm stands for the month.
  EXPECT_EQ(FormatDateTimeText("hhnnsszzz", dt), "130509042");
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd 'at' hh", dt), "2024-02-29 at 13");
  EXPECT_GT(NowTime(), 45000.0);
}

namespace {

// Builds a locale with "," as decimal separator into `folder`; false when the
// machine cannot make one.
bool MakeCommaLocale(const std::string& folder) {
  std::string out = folder + "/de_DE.UTF-8";
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
  pid_t pid;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  // posix_spawnp returns its error code directly; non-zero means that no child was started, so
  // there is nothing to wait for.
  int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // The child must have finished before the check, or a half-written locale could pass. Its exit
  // status is not looked at; the output's existence decides.
  waitpid(pid, &status, 0);
  return std::filesystem::exists(out);
}

}  // namespace

TEST(FormatText, PointWhateverTheProcessLocale) {
  test::TTempFolder folder;
  if (!MakeCommaLocale(folder.Path())) GTEST_SKIP() << "no locale with a comma separator here";
  // glibc looks for locales in LOCPATH, so it must be set before setlocale is called.
  setenv("LOCPATH", folder.Path().c_str(), 1);
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (set == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "locale could not be set";
  }
  // Without this probe the checks below could pass in a locale that still uses a point.
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the C library follows the locale ...
  EXPECT_EQ(FormatText("%.2f %g %e", 1.5, 2.25, 0.5), "1.50 2.25 5.00000000000000E-001");
  EXPECT_EQ(FloatToDotText(1.5f), "1.5");  // ... the engine does not
  EXPECT_EQ(TextToFloat("1.5"), 1.5L);
  EXPECT_EQ(TextToFloat("1,5"), 1.5L);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

TEST(PrintText, GoesThroughTheOutputHook) {
  // The hook's lambda captures nothing, so the string has to be static; it is cleared because it
  // outlives a run of the test.
  static std::string seen;
  seen.clear();
  TSavedValue<TOutputHook> old(OutputHook);
  OutputHook = [](const std::string& text) { seen += text; };
  PrintText("a");
  PrintFormatted("%d-%s\r\n", 1, "b");
  EXPECT_EQ(seen, "a1-b\r\n");
}

}  // namespace quarn
