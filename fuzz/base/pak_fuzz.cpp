// A container as the pak file system adds it at start-up (PACK, WAD2, WAD3,
// the ZIP kinds and WADs, told apart by their first bytes), then every entry
// opened through a pak stream and read whole, in two halves with a seek
// back, and the newest text of each name read as the definition readers do.
// The first input byte picks the extension the file is given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/w_pak.h"
#include "fuzz_support.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  static const char* const kNames[] = {"FUZZ.PK3", "FUZZ.PAK", "FUZZ.ZIP", "FUZZ.WAD"};
  const std::string name = size > 0 ? kNames[data[0] & 3] : kNames[0];
  if (size > 0) {
    ++data;
    --size;
  }
  fuzz::ClearFolder();
  fuzz::WriteInput(name, data, size);
  fuzz::Guarded([&] {
    PAK_InitFileSystem();
    PAK_AddFile(name);
    std::vector<uint8_t> bytes;
    const int32_t count = pakmanager->EntryCount();
    for (int32_t n = 0; n < count; ++n) {
      std::unique_ptr<TPakStream> stream = TPakStream::CreateEntry(n);
      if (stream == nullptr || !stream->Opened()) continue;
      const int32_t length = stream->Size();
      bytes.resize(static_cast<size_t>(length > 0 ? length : 0) + 1);
      const int32_t half = length / 2;
      stream->Read(bytes.data(), half);
      stream->Seek(0, sFromBeginning);
      stream->Read(bytes.data(), length);
      PAK_ReadNewestText(pakmanager->Entry(n).filename);
    }
  });
  PAK_ShutDown();
  return 0;
}
