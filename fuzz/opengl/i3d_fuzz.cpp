// The I3D reader over any bytes: every offset, count and size it follows must
// be checked first. A loaded file's records are then read whole, as drawing
// reads them. The input may carry a ".txt" patch after a "\n--patch--\n"
// line, applied as the model class applies it.
#include <string>

#include "base/d_morvel.h"
#include "fuzz_support.h"
#include "opengl/i3d_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  fuzz::FuzzFolder();
  fuzz::QuietOutput();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parts = fuzz::SplitInput(input, "\n--patch--\n", 2);
  std::string model(parts[0]);
  i3dmodeldata_t out;
  std::string reason;
  const int32_t result =
      I3D_ParseModel(reinterpret_cast<const uint8_t*>(model.data()), static_cast<int32_t>(model.size()), out, reason);
  if (result != I3D_LOADED) return 0;
  // The copies the drawing reads: every corner's vertex, every face's
  // material.
  uint32_t sum = 0;
  for (const i3dfaceref_t& f : out.facerefs) {
    const uint8_t* face = out.faces.data() + static_cast<size_t>(f.face) * I3DFACE_SIZE;
    const int32_t corners = I3D_Get16(face + I3DFACE_CORNERS);
    sum += out.facematerials[static_cast<size_t>(f.face) * I3DMATERIAL_SIZE + I3DMATERIAL_SLOT];
    for (int32_t k = 0; k < corners; ++k) {
      const size_t c = static_cast<size_t>(f.firstcorner + k);
      sum += static_cast<uint32_t>(I3D_Get32(out.vertices.data() + c * I3DVERTEX_SIZE + 8));
      sum += static_cast<uint32_t>(I3D_Get32(out.corners.data() + c * I3DCORNER_SIZE + I3DCORNER_T));
    }
  }
  for (const std::vector<uint8_t>& p : out.pictures)
    if (!p.empty()) sum += p.back();

  // The loader without a texture upload: the same checks, then the patch and
  // the wheels over the loaded records.
  if (parts.size() > 1) {
    TI3DModelLoader loader;
    TAttachableMemoryStream patch;
    std::string text(parts[1]);
    patch.Attach(text.data(), static_cast<int32_t>(text.size()));
    loader.LoadParsed(std::move(out), false);
    loader.LoadPatch(patch);
    loader.ComputeWheels();
    for (int32_t f = 0; f < loader.FaceCount(); ++f) {
      int32_t x, y, z;
      loader.CornerVertex(f, loader.CornerCount(f) - 1, x, y, z);
      sum += static_cast<uint32_t>(x);
    }
    for (int32_t w = 0; w < 4; ++w) sum += loader.SpinAngle(w, 12.5, 1.0f / 128) > 0;
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
