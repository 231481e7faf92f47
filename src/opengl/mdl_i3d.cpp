/*
 * Loads an I3D model on demand and draws it through GL or, for the menus, in software into a pixel
 * buffer. Construction parses the file once as a check and throws the result away; a good file is
 * read again by LoadFrom() when Loader() is first called, and later draws share that one loader.
 * The GL draws pass the stored placement as it stands, the software draw passes it times 128.
 * I3D_DrawMenuCar goes from car row to model entry to TI3DModel, then draws into a device of its
 * own and moves the pixels out.
 */
#include "opengl/mdl_i3d.h"

#include "base/d_datafiles.h"
#include "base/i_system.h"
#include "base/w_pak.h"
#include "opengl/gl_models.h"
#include "opengl/r_soft3d.h"
#include "racing/quarn_cars.h"

namespace quarn {

// "CAR.I3D" has 7 characters: the first 4, "CAR.", are kept and give "CAR.txt". The dot comes from
// the name itself, so it is never added here.
std::string I3D_PatchName(const std::string& name) {
  if (name.size() <= 4) return std::string();
  return name.substr(0, name.size() - 3) + "txt";
}

TI3DModel::TI3DModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const TDStringList*)
    : loader_(std::make_unique<TI3DModelLoader>()),
      name_(name),
      place_(MDL_Placement(xoffset, yoffset, zoffset, xscale, yscale, zscale)) {
  PrintFormatted("  Found external model %s\r\n", name);
  CheckFile();
}

TI3DModel::~TI3DModel() = default;

// A definition names every car of the game, a level draws a few: the file
// is read through once here, so that a missing or refused one is told at
// the definition as before, and held only from its first drawing on.
void TI3DModel::CheckFile() {
  std::unique_ptr<TPakStream> stream = MDL_OpenModelFile(name_);
  if (stream == nullptr) I_Error("TI3DModel.LoadFrom(): Can not find model %s!", name_);
  const std::vector<uint8_t> bytes = T_ReadRest(*stream);
  i3dmodeldata_t data;
  std::string reason;
  // The parsed data is dropped and just the verdict counts. A file that fails is loaded at once,
  // which gives the warning now and sets read_, so that drawing does not try it again.
  if (I3D_ParseModel(bytes.data(), static_cast<int32_t>(bytes.size()), data, reason) != I3D_LOADED) LoadFrom();
}

TI3DModelLoader& TI3DModel::Loader() {
  if (!read_) LoadFrom();
  return *loader_;
}

void TI3DModel::LoadFrom() {
  // Set before the work, so a refused file is not read again at every draw.
  read_ = true;
  std::unique_ptr<TPakStream> stream = MDL_OpenModelFile(name_);
  if (stream == nullptr) I_Error("TI3DModel.LoadFrom(): Can not find model %s!", name_);
  // A file that does not load but gives no reason passes without a warning.
  if (!loader_->LoadFromStream(*stream) && !loader_->RefusedReason().empty())
    I_Warning(FormatText("TI3DModel.LoadFrom(): %s: %s\r\n", name_, loader_->RefusedReason()));
  const std::string patch = I3D_PatchName(name_);
  if (patch.empty()) return;
  std::unique_ptr<TPakStream> patchstream = MDL_OpenModelFile(patch);
  // The patch is applied to the model just loaded, so it must come second. A model without a patch
  // file is normal and stays as it is.
  if (patchstream != nullptr) loader_->LoadPatch(*patchstream);
}

void TI3DModel::Draw(int32_t, int32_t, float) {
  Loader().RenderGL(place_.xscale, place_.yscale, place_.zscale, place_.xoffset, place_.yoffset, place_.zoffset);
}

void TI3DModel::DrawFrame(int32_t) {
  Loader().RenderGL(place_.xscale, place_.yscale, place_.zscale, place_.xoffset, place_.yoffset, place_.zoffset);
}

void TI3DModel::DrawCar(const mobj_t& car) {
  Loader().RenderCar(car, place_.xscale, place_.yscale, place_.zscale, place_.xoffset, place_.yoffset,
                     place_.zoffset);
}

void TI3DModel::DrawSoftware(const carinfo_t& row, softdevice_t& device) {
  // A std::string must not be built from a null pointer, so a row's missing texts become empty
  // strings.
  auto text = [](const char* t) { return t != nullptr ? std::string(t) : std::string(); };
  Loader().RenderSoftCar(device, text(row.material1), text(row.material2), text(row.skin1), text(row.skin2),
                         place_.xscale * 128.0f, place_.yscale * 128.0f, place_.zscale * 128.0f,
                         place_.xoffset * 128.0f, place_.yoffset * 128.0f, place_.zoffset * 128.0f);
}

bool I3D_DrawMenuCar(int32_t car, int32_t width, int32_t height, float distance, float spin, float tilt,
                     std::vector<uint32_t>& pixels) {
  // Cleared first, so each false return leaves the caller with no pixels.
  pixels.clear();
  if (car < 0 || car >= NUMCARINFO || width <= 0 || height <= 0) return false;
  const std::string name = carinfo[car].model != nullptr ? carinfo[car].model : "";
  modelinfo_t* entry = nullptr;
  // The search ends at the first entry of that name; a later duplicate is not reached.
  for (int32_t i = 0; i < nummodelinfo && entry == nullptr; ++i)
    if (modelinfo[static_cast<size_t>(i)].name == name) entry = &modelinfo[static_cast<size_t>(i)];
  if (entry == nullptr) {
    I_WarningFmt("M_DrawCarModel(): Can not find model %s\r\n", name);
    return false;
  }
  // The new model stays in the table entry, so the next call for this car finds it there and does
  // not build it again.
  if (entry->model == nullptr)
    entry->model = std::make_unique<TModel>(entry->name, entry->procname, entry->xoffset, entry->yoffset,
                                            entry->zoffset, entry->xscale, entry->yscale, entry->zscale,
                                            entry->framemerge.get());
  if (entry->model == nullptr || entry->model->model == nullptr) {
    I_WarningFmt("M_DrawCarModel(): Can not load model %s\r\n", entry->name);
    return false;
  }
  TI3DModel* model = dynamic_cast<TI3DModel*>(entry->model->model.get());
  if (model == nullptr) {
    I_WarningFmt("M_DrawCarModel(): Can not render %s, only I3D models are supported\r\n", entry->name);
    return false;
  }
  softdevice_t device;
  SR_InitDevice(device, width, height);
  // A width of zero or less after the set-up means there is no device to draw into.
  if (device.width <= 0) return false;
  SR_Clear(device);
  SR_SetCamera(device, distance, 0.5f, 0);
  // Turned about the vertical axis, then tilted about y.
  device.model = SR_MatrixMultiply(SR_MatrixRotation(0, 0, 1, spin), SR_MatrixRotation(0, 1, 0, tilt));
  SR_UpdateTransform(device);
  device.flags = SR_TEXTURED;
  model->DrawSoftware(carinfo[car], device);
  // The colour buffer is moved out before the device is freed, which also avoids copying the
  // picture.
  pixels = std::move(device.colour);
  SR_FreeDevice(device);
  return true;
}

}  // namespace quarn
