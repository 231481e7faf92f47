#pragma once
// The model class of script models (".VZMODEL", ".TXT") and of their
// recorded form (".DMX"): the commands of each frame replayed into one
// display list, drawn at the nearer frame rather than blended.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "opengl/mdl_base.h"
#include "opengl/mdl_script_model.h"

namespace quarn {

class TDStringList;

class TVZModel : public TBaseModel {
 public:
  TVZModel(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
           float zscale, const TDStringList* framemerge);
  ~TVZModel() override;

  // Runs a script or reads a ".DMX" file into the loader; a file found
  // nowhere or of another extension is fatal.
  virtual void LoadFrom(const std::string& name);
  // Draws the frame at a position of the frame list.
  virtual void DrawFrameIndex(int32_t position);

  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawFrame(int32_t frame) override;

  TVZModelLoader& Loader() { return *loader_; }
  int32_t FrameCount() const { return framecount_; }
  uint32_t DisplayList(int32_t position) const;

 private:
  std::unique_ptr<TVZModelLoader> loader_;
  int32_t framecount_ = 0;
  std::vector<uint32_t> lists_;
  std::string name_;
  mdlplacement_t place_;
};

}  // namespace quarn
