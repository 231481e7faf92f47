#pragma once
// The model class of ".I3D" files: the file and its ".txt" patch loaded
// through the pak file system, drawn as a plain model or as a racing car.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opengl/i3d_model.h"
#include "opengl/mdl_base.h"

namespace quarn {

struct mobj_t;
struct carinfo_t;
struct softdevice_t;

class TI3DModel : public TBaseModel {
 public:
  // The frame-merge list is not used: I3D models have one pose.
  TI3DModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
            float zscale, const TDStringList* framemerge);
  ~TI3DModel() override;

  // Loads the model, then its patch: a model found nowhere is fatal; a file
  // that is no model, or is refused, leaves an empty model. The constructor
  // only reads the file through to check it (the fatal error and the
  // refusal come there); a good one loads, GL textures and all, when first
  // drawn or asked for (a GL context must be current then).
  void LoadFrom();
  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawFrame(int32_t frame) override;
  void DrawCar(const mobj_t& car);
  // Into the software rasterizer's device, with the row's two skins and the
  // placement as MODELDEF writes it.
  void DrawSoftware(const carinfo_t& row, softdevice_t& device);

  // The loaded model, read now if it was not yet.
  TI3DModelLoader& Loader();
  // Whether the file was loaded (it is when first drawn or asked for).
  bool Read() const { return read_; }
  const std::string& Name() const { return name_; }

 private:
  // Reads the file through and loads it now only when it does not load.
  void CheckFile();

  std::unique_ptr<TI3DModelLoader> loader_;
  bool read_ = false;
  std::string name_;
  mdlplacement_t place_;
};

// The turning car of the menus: the model of car-table row car from the
// MODELDEF table (made now when the entry has none yet), drawn in software
// into width x height pixels 0x00RRGGBB (0 where no car is), seen from the
// distance with the spin about the vertical axis and the tilt, in radians.
// False with a warning naming the model when it is not found, does not
// load or is not an I3D model; false without one for a row outside the
// table or an empty view.
bool I3D_DrawMenuCar(int32_t car, int32_t width, int32_t height, float distance, float spin, float tilt,
                     std::vector<uint32_t>& pixels);

// The patch of a model file: the name with its last three characters
// replaced by "txt"; empty for names of 4 characters or fewer.
std::string I3D_PatchName(const std::string& name);

}  // namespace quarn
