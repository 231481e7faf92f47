#include "opengl/mdl_i3d.h"

#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "base/w_pak.h"

namespace quarn {

namespace {

// By its name through the game directories, then by file name in MODELS.
std::unique_ptr<TPakStream> OpenModelFile(const std::string& name) {
  auto stream = std::make_unique<TPakStream>(name, pmDirList, gamedirectories, std::string());
  if (!stream->Opened()) stream = std::make_unique<TPakStream>(name, pmFileName, nullptr, "MODELS");
  if (!stream->Opened()) return nullptr;
  return stream;
}

}  // namespace

std::string I3D_PatchName(const std::string& name) {
  if (name.size() <= 4) return std::string();
  return name.substr(0, name.size() - 3) + "txt";
}

TI3DModel::TI3DModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const TDStringList*)
    : loader_(std::make_unique<TI3DModelLoader>()),
      name_(name),
      xoffset_(xoffset / 128.0f),
      yoffset_(yoffset / 128.0f),
      zoffset_(zoffset / 128.0f),
      xscale_(xscale / 128.0f),
      yscale_(yscale / 128.0f),
      zscale_(zscale / 128.0f) {
  PrintFormatted("  Found external model %s\r\n", name);
  LoadFrom();
}

TI3DModel::~TI3DModel() = default;

void TI3DModel::LoadFrom() {
  std::unique_ptr<TPakStream> stream = OpenModelFile(name_);
  if (stream == nullptr) I_Error("TI3DModel.LoadFrom(): Can not find model %s!", name_);
  if (!loader_->LoadFromStream(*stream) && !loader_->RefusedReason().empty())
    I_Warning(FormatText("TI3DModel.LoadFrom(): %s: %s\r\n", name_, loader_->RefusedReason()));
  const std::string patch = I3D_PatchName(name_);
  if (patch.empty()) return;
  std::unique_ptr<TPakStream> patchstream = OpenModelFile(patch);
  if (patchstream != nullptr) loader_->LoadPatch(*patchstream);
}

void TI3DModel::Draw(int32_t, int32_t, float) {
  loader_->RenderGL(xscale_, yscale_, zscale_, xoffset_, yoffset_, zoffset_);
}

void TI3DModel::DrawFrame(int32_t) { loader_->RenderGL(xscale_, yscale_, zscale_, xoffset_, yoffset_, zoffset_); }

void TI3DModel::DrawCar(const mobj_t& car) {
  loader_->RenderCar(car, xscale_, yscale_, zscale_, xoffset_, yoffset_, zoffset_);
}

}  // namespace quarn
