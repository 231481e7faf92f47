// The system layer's clock, the desktop's open action, executable images and
// the usemmx command.
#include <gtest/gtest.h>

#include <string>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "support/test_support.h"

namespace quarn {
namespace {

std::string printed;
void Capture(const std::string& text) { printed += text; }

TEST(SystemClock, StartsAtZeroAndCountsFractionsInStep) {
  // Expects a clock that has not yet run for a whole tic, so no test that starts it long before
  // may run ahead of this one in the same process.
  EXPECT_EQ(I_GetTicCount(), 0);
  I_WaitMilliseconds(60);
  const int32_t tics = I_GetTicCount();
  const int32_t frac = I_GetFracTicCount();
  EXPECT_GE(tics, 2);
  // The upper 16 bits of the fraction count are whole tics. It is read after tics, so it may
  // already be one further but never behind.
  EXPECT_GE(frac >> 16, tics);
  EXPECT_LE(frac >> 16, tics + 1);
  EXPECT_GE(I_GetSeconds(), 0.06L);
}

// After a quarter of an hour the fractions pass 32 bits: they wrap with the
// tics times 65536 (the frame interpolation's tic start) instead of sticking,
// so the fraction of the tic elapsed stays between 0 and 1.
TEST(SystemClock, FractionsWrapWithTheTicsPastAQuarterOfAnHour) {
  // Reads the clock once, so that it is running before its base is saved.
  I_GetSeconds();
  const int64_t base = timerbase;
  for (const int64_t seconds : {int64_t{900}, int64_t{1000}, int64_t{3600}, int64_t{20000}}) {
    SCOPED_TRACE(seconds);
    // Moves the start of the clock back instead of waiting: the elapsed time then reads as that
    // many seconds.
    timerbase = base - seconds * timerfrequency;
    const int32_t start = I_GetTicCount() * 65536;
    const int32_t fraction = I_GetFracTicCount() - start;
    EXPECT_GE(fraction, 0);
    // A new tic may begin between the two reads, so the difference may reach into a second tic.
    EXPECT_LT(fraction, 2 * 65536);
  }
  // Puts the real start back, since the clock is shared with the other tests.
  timerbase = base;
}

TEST(ShellOpen, OnlyWebAddressesAreHandedOn) {
  OutputHook = Capture;
  for (const char* refused : {"file:///etc/passwd", "/bin/sh", "calc.exe", "javascript:alert(1)", "ftp://x/",
                              "-h", "http://a\nb", ""}) {
    // Without this, the warning of the address before would still be there and satisfy the check.
    printed.clear();
    I_ShellOpen(refused);
    // rfind with position 0 looks only at the start, so the warning must be the first thing
    // printed.
    EXPECT_EQ(printed.rfind("I_Warning: I_ShellOpen(): Only http:// and https:// addresses are opened", 0), 0u)
        << refused << ": " << printed;
  }
  OutputHook = nullptr;
}

// Writes the low byte first, as the header fields of an executable are stored: 0x123000 in 4 bytes
// becomes 00 30 12 00.
std::string Le(uint32_t v, int32_t bytes) {
  std::string s;
  for (int32_t i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 255);
  return s;
}

// An MZ header pointing at a PE header with an optional header of the size
// and magic given, whose image size field holds 0x123000.
std::string Image(const std::string& mz, uint32_t peoffset, const std::string& pe, uint32_t optionalsize,
                  uint32_t magic) {
  // 2 + 58 bytes put the offset of the PE header at byte 60, and the whole DOS header is 64 bytes
  // long.
  std::string dos = mz + std::string(58, '\0') + Le(peoffset, 4);
  // Fills up to the PE header: an offset of 128 needs 64 more bytes. An offset below 64 gets no
  // filling, so the PE header then lies at 64 whatever the field says.
  std::string file = dos + std::string(peoffset > 64 ? peoffset - 64 : 0, '\0');
  // The image size lands at 2 + 54 = 56, its place in the optional header, and the total is 224
  // bytes, the usual size for a 32-bit image.
  std::string optional = Le(magic, 2) + std::string(54, '\0') + Le(0x123000, 4) + std::string(164, '\0');
  // After the 4-byte signature, 16 bytes lead to the size of the optional header, and 2 more bytes
  // follow it before the optional header begins.
  file += pe + std::string(16, '\0') + Le(optionalsize, 2) + Le(0, 2) + optional;
  return file;
}

TEST(ExeImage, TheImageSizeOfA32BitExecutableAndZeroForAnythingElse) {
  test::TTempFolder folder;
  // The length is given because the string would otherwise end at the first zero byte.
  const std::string pe("PE\0\0", 4);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t size;
  };
  // The cases after the first each spoil a property of the good image: a signature, the offset,
  // the optional header's size or magic, or the length of the file. In far.exe the offset is 15
  // below INT32_MAX, so adding the 24 bytes up to the optional header would leave the 32-bit
  // range.
  const Case cases[] = {
      {"good.exe", Image("MZ", 128, pe, 224, 0x10B), 0x123000},
      {"notmz.exe", Image("ZM", 128, pe, 224, 0x10B), 0},
      {"nooffset.exe", Image("MZ", 0, pe, 224, 0x10B), 0},
      {"notpe.exe", Image("MZ", 128, std::string("NE\0\0", 4), 224, 0x10B), 0},
      {"short.exe", Image("MZ", 128, pe, 200, 0x10B), 0},
      {"pe64.exe", Image("MZ", 128, pe, 240, 0x20B), 0},
      {"far.exe", "MZ" + std::string(58, '\0') + Le(0x7FFFFFF0, 4) + pe, 0},
      {"tiny.exe", "MZ", 0},
  };
  for (const Case& c : cases) {
    folder.WriteFile(c.name, c.bytes);
    EXPECT_EQ(I_GetExeImageSize(c.name), c.size) << c.name;
  }
  // A file that can't be found gives 0 like a malformed one, not an error.
  EXPECT_EQ(I_GetExeImageSize("missing.exe"), 0);
}

TEST(UseMMX, TheCommandWorksOnTheSettingAndRunsTheDetectionWhenSwitchedOn) {
  OutputHook = Capture;
  // All three flags start as true, so that switching off can be seen to clear the setting and the
  // detected values alike.
  usemmx = true;
  UseMMX = true;
  amd3dnowavailable = true;
  printed.clear();
  I_CmdUseMMX("off", "");
  EXPECT_FALSE(usemmx);
  EXPECT_FALSE(UseMMX);
  EXPECT_FALSE(amd3dnowavailable);
  EXPECT_EQ(printed, "Current setting: usemmx = FALSE.\r\n");
  printed.clear();
  // An empty argument only reports the setting and leaves it alone.
  I_CmdUseMMX("", "");
  EXPECT_EQ(printed, "Current setting: usemmx = FALSE.\r\n");
  printed.clear();
  I_CmdUseMMX("on", "");
  EXPECT_TRUE(usemmx);
  // The number of processors comes from the detection, which switching on has to run.
  EXPECT_GT(numcpus, 0);
  EXPECT_NE(printed.find(" Multithreading mode "), std::string::npos) << printed;
  EXPECT_NE(printed.find("Current setting: usemmx = TRUE.\r\n"), std::string::npos) << printed;
  OutputHook = nullptr;
}

}  // namespace
}  // namespace quarn
