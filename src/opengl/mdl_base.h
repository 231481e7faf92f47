#pragma once
// The base every model format implements: made from a file name, a
// placement (offsets and scales as MODELDEF writes them) and the names of
// further files whose frames are appended; drawn between two frames or at
// one frame.
#include <cstdint>
#include <memory>
#include <string>

#include "base/d_morvel.h"

namespace quarn {

class TPakStream;

// A model's placement in GL units (one GL unit is 128 map units): the
// offsets and scales MODELDEF writes, divided by 128.
struct mdlplacement_t {
  float xoffset, yoffset, zoffset;
  float xscale, yscale, zscale;
};

mdlplacement_t MDL_Placement(float xoffset, float yoffset, float zoffset, float xscale, float yscale,
                             float zscale);

class TBaseModel {
 public:
  TBaseModel() = default;
  virtual ~TBaseModel() = default;
  TBaseModel(const TBaseModel&) = delete;
  TBaseModel& operator=(const TBaseModel&) = delete;

  // fraction 0 shows frame1, 1 shows frame2.
  virtual void Draw(int32_t frame1, int32_t frame2, float fraction) = 0;
  virtual void DrawFrame(int32_t frame) = 0;
  // The frames a binding may name (0 .. NumFrames() - 1); -1 for a model
  // of one pose, which draws whatever frame is asked for.
  virtual int32_t NumFrames() const { return -1; }
};

// The first and last frame of one named group of frames.
class TFrameIndexInfo {
 public:
  TFrameIndexInfo(int32_t startframe, int32_t endframe) : StartFrame(startframe), EndFrame(endframe) {}
  int32_t StartFrame;
  int32_t EndFrame;
};

// A model's file by its name through the game directories, then by file
// name in MODELS; nullptr when neither opens.
std::unique_ptr<TPakStream> MDL_OpenModelFile(const std::string& name);

}  // namespace quarn
