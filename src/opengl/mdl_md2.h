#pragma once
// The model class of ".MD2" files: animated models of compressed frames,
// grouped by frame name, placed by MODELDEF's offsets and scales, with the
// frames of further files appended, drawn from one display list per frame
// or blended between two frames.
#include <cstdint>
#include <string>
#include <vector>

#include "opengl/mdl_base.h"

namespace quarn {

class TDStringList;

// The header is 68 bytes; a frame holds its scale, translation and name
// (40 bytes) before its 4-byte vertices.
constexpr int32_t MD2_HEADERSIZE = 68;
constexpr int32_t MD2_FRAMEHEADERSIZE = 40;
constexpr uint32_t MD2_MAGIC = 0x32504449;  // "IDP2"

struct md2group_t {
  std::string name;
  TFrameIndexInfo info{0, 0};
};

// What a file gives the model: per frame one GL vertex (x, y, z) for each
// corner, and the corners' texture coordinates.
struct md2modeldata_t {
  int32_t numframes = 0;
  int32_t numcorners = 0;
  std::vector<std::vector<float>> frames;  // 3 x numcorners singles each
  std::vector<float> texcoords;            // 2 x numcorners singles
  std::vector<md2group_t> groups;
};

enum md2result_t : int32_t {
  MD2_LOADED = 0,
  MD2_BADMAGIC = 1,  // four bytes that are not "IDP2"; magic holds them
  MD2_DAMAGED = 2,   // reason says what was refused
};

// Placement already divided by 128.
struct md2placement_t {
  float xoffset = 0, yoffset = 0, zoffset = 0;
  float xscale = 1.0f / 128, yscale = 1.0f / 128, zscale = 1.0f / 128;
};

// Reads a whole file: every count, offset and index is checked against the
// file before it is used.
md2result_t MD2_ParseModel(const uint8_t* data, int32_t size, const md2placement_t& placement,
                           md2modeldata_t& out, int32_t& magic, std::string& reason);

// The group a frame name falls into: trimmed, upper-cased, less its last two
// characters when the second-to-last is a digit, else less the last one.
std::string MD2_FrameGroupName(const std::string& framename);

class TMD2Model : public TBaseModel {
 public:
  TMD2Model(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
            float zscale, const TDStringList* framemerge);
  ~TMD2Model() override;

  // Appends other's frames and groups; false unless other is an MD2 model
  // with the same number of corners.
  virtual bool MergeFrames(TBaseModel* other);
  virtual int32_t StartFrame(int32_t group) const;
  virtual int32_t EndFrame(int32_t group) const;
  virtual int32_t StartFrameByName(const std::string& name) const;
  virtual int32_t EndFrameByName(const std::string& name) const;
  virtual std::string FrameName(int32_t group) const;
  virtual int32_t FrameIndex(const std::string& name) const;

  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawFrame(int32_t frame) override;
  int32_t NumFrames() const override { return data_.numframes; }

  int32_t NumCorners() const { return data_.numcorners; }
  int32_t NumGroups() const { return static_cast<int32_t>(data_.groups.size()); }
  const md2modeldata_t& Data() const { return data_; }
  // The display list of a frame, 0 until it is first drawn.
  uint32_t DisplayList(int32_t frame) const;
  const std::string& Name() const { return name_; }

 private:
  // Only for the merged files: loads without a merge list.
  TMD2Model(const std::string& name, const md2placement_t& placement);
  void LoadFile();

  std::string name_;
  md2placement_t placement_;
  md2modeldata_t data_;
  std::vector<uint32_t> lists_;
};

}  // namespace quarn
