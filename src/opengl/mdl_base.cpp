#include "opengl/mdl_base.h"

#include "base/d_datafiles.h"
#include "base/w_pak.h"

namespace quarn {

std::unique_ptr<TPakStream> MDL_OpenModelFile(const std::string& name) {
  auto stream = std::make_unique<TPakStream>(name, pmDirList, gamedirectories, std::string());
  if (!stream->Opened()) stream = std::make_unique<TPakStream>(name, pmFileName, nullptr, "MODELS");
  if (!stream->Opened()) return nullptr;
  return stream;
}

}  // namespace quarn
