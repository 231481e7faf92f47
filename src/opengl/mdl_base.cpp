/*
 * Turns placement numbers into GL units and opens model files from one of two places.
 */
#include "opengl/mdl_base.h"

#include "base/d_datafiles.h"
#include "base/w_pak.h"

namespace quarn {

mdlplacement_t MDL_Placement(float xoffset, float yoffset, float zoffset, float xscale, float yscale,
                             float zscale) {
  return {xoffset / 128.0f, yoffset / 128.0f, zoffset / 128.0f, xscale / 128.0f, yscale / 128.0f, zscale / 128.0f};
}

std::unique_ptr<TPakStream> MDL_OpenModelFile(const std::string& name) {
  // Constructing a stream does not report failure, so Opened() is asked after each attempt; the
  // second assignment destroys the stream that failed.
  auto stream = std::make_unique<TPakStream>(name, pmDirList, gamedirectories, std::string());
  if (!stream->Opened()) stream = std::make_unique<TPakStream>(name, pmFileName, nullptr, "MODELS");
  if (!stream->Opened()) return nullptr;
  return stream;
}

}  // namespace quarn
