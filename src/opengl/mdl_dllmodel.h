#pragma once
// The model class of model libraries (".DLL"): native code the user allowed
// draws the model. Each library of the model (its own file and every
// frame-merge file) exports a draw procedure; they are tried in order until
// one reports that it drew.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/mdl_base.h"

namespace quarn {

class TDStringList;


// What a library exports: draws the model between two frames and returns
// non-zero when it drew.
using mdldrawproc_t = uint8_t (*)(int32_t frame1, int32_t frame2, float fraction);

class TDLLModel : public TBaseModel {
 public:
  TDLLModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
            float zscale, const TDStringList* framemerge);
  TDLLModel(const std::string& name, const std::string& procname, float xoffset, float yoffset, float zoffset,
            float xscale, float yscale, float zscale, const TDStringList* framemerge);
  ~TDLLModel() override;

  // Loads one library and looks up its draw procedure: the PROC name, the
  // same with "_" in front, then "draw" and "_draw". A library that does not
  // load or exports none of them is skipped with a warning.
  virtual void LoadFrom(const std::string& name);

  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawFrame(int32_t frame) override;

  int32_t NumProcs() const { return static_cast<int32_t>(procs_.size()); }
  const std::vector<std::string>& LoadedNames() const { return loaded_; }

 private:
  std::string name_;
  std::string procname_;
  std::vector<mdldrawproc_t> procs_;
  std::vector<std::string> loaded_;
  mdlplacement_t place_;
};

}  // namespace quarn
