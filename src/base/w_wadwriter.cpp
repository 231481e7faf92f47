#include "base/w_wadwriter.h"

#include <vector>

#include "base/w_wad.h"

namespace quarn {

namespace {

void PutInt32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

}  // namespace

TWadWriter::~TWadWriter() { Clear(); }

void TWadWriter::Clear() {
  for (int32_t i = 0; i < lumps_.Count(); ++i) delete static_cast<TDMemoryStream*>(lumps_.GetObject(i));
  lumps_.Clear();
}

void TWadWriter::AddData(std::string_view name, const void* buffer, int32_t size) {
  auto* data = new TDMemoryStream();
  if (size > 0 && buffer != nullptr) data->Write(buffer, size);
  lumps_.AddObject(UpperCaseAscii(name), data);
}

void TWadWriter::AddString(std::string_view name, std::string_view text) {
  AddData(name, text.data(), static_cast<int32_t>(text.size()));
}

void TWadWriter::AddSeparator(std::string_view name) { lumps_.AddObject(UpperCaseAscii(name), nullptr); }

void TWadWriter::SaveToStream(TDStream& stream) {
  const int32_t count = lumps_.Count();
  const int32_t start = stream.Position();
  uint8_t header[12] = {'P', 'W', 'A', 'D'};
  PutInt32(header + 4, count);
  PutInt32(header + 8, start + 12);
  stream.Write(header, 12);

  // The directory is written twice: a placeholder now, the real one once
  // every lump's position is known.
  std::vector<uint8_t> directory(static_cast<size_t>(count) * 16);
  if (count > 0) stream.Write(directory.data(), static_cast<int32_t>(directory.size()));
  for (int32_t i = 0; i < count; ++i) {
    auto* data = static_cast<TDMemoryStream*>(lumps_.GetObject(i));
    uint8_t* entry = directory.data() + static_cast<size_t>(i) * 16;
    const int32_t size = data != nullptr ? data->Size() : 0;
    PutInt32(entry, stream.Position());
    PutInt32(entry + 4, size);
    if (size > 0) stream.Write(data->Memory(), size);
    const lumpname8_t name = stringtochar8(lumps_.Get(i));
    for (int32_t k = 0; k < 8; ++k) entry[8 + k] = static_cast<uint8_t>(name.c[k]);
  }
  const int32_t end = stream.Position();
  stream.Seek(start + 12, sFromBeginning);
  if (count > 0) stream.Write(directory.data(), static_cast<int32_t>(directory.size()));
  stream.Seek(end, sFromBeginning);
}

bool TWadWriter::SaveToFile(const std::string& filename) {
  // Built in memory first, so that a fatal name leaves no half file behind.
  TDMemoryStream image;
  SaveToStream(image);
  TFile file(filename, fCreate);
  if (!file.IsOpen()) return false;
  return file.Write(image.Memory(), image.Size()) == image.Size();
}

}  // namespace quarn
