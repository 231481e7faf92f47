// SNDINFO texts of any bytes: the input's first part (up to the separator
// line) is a SNDINFO lump of a WAD, the second a SNDINFO entry of a mod's
// pak. The aliases are read as at start-up, then the sound names a
// definition may give (every name the texts define, and a few more) go
// through the alias look-up, which always gives a lump name of at most eight
// characters or "0".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/tables.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "definitions/sc_sndinfo.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static bool ready = false;
  if (!ready) {
    fuzz::FuzzFolder();
    fuzz::QuietOutput();
    M_InitTables();
    Z_Init();
    ready = true;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = fuzz::SplitInput(input, "\n--pak--\n", 2);
  TWadWriter writer;
  writer.AddSeparator("E1M1");
  if (!parts[0].empty()) writer.AddString("SNDINFO", std::string(parts[0]));
  if (!writer.SaveToFile("sndinfo.wad")) return 0;
  const std::string pak = fuzz::PackOf({{"SNDINFO", parts.size() > 1 ? std::string(parts[1]) : std::string()}});
  fuzz::WriteInput("sndinfo.pak", pak);
  TDStringList files;
  files.Add("sndinfo.wad");
  W_InitMultipleFiles(files);
  fuzz::Guarded([&] {
    PAK_InitFileSystem();
    PAK_AddFile("sndinfo.pak");
    SC_ParseSndInfoLumps();
    std::vector<std::string> names = {"imp/sight", "misc/chat", "DSPISTOL", "$random a b", "", "a/b/c/d/e/f/g/h/i"};
    if (soundaliases != nullptr)
      for (int32_t i = 0; i < soundaliases->Count() && i < 64; i++) {
        const std::string entry = soundaliases->Get(i);
        names.push_back(entry.substr(0, entry.find('=')));
      }
    for (const std::string& name : names) {
      const std::string lump = SC_SoundAlias(name);
      if (lump.empty() || lump.size() > 8) __builtin_trap();
    }
  });
  SC_ShutDownSoundAliases();
  PAK_ShutDown();
  W_FreeFileStreams(files);
  W_ShutDown();
  return 0;
}
