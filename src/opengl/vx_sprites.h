#pragma once
// Voxel sprites: sprite frames that come only as voxel files get a picture
// made from the voxels seen from one side, in the play palette, written as
// a small PWAD into DATA\TMP and mounted before the sprite lumps are
// gathered. With r_generatespritesfromvoxels off every such frame gets a
// placeholder picture.
#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// A cube of 256 x 256 x 256 colours (red in bits 16..23, 0 = empty) and the
// edge of the model in it.
class TVoxelImageLoader {
 public:
  TVoxelImageLoader();
  ~TVoxelImageLoader();
  TVoxelImageLoader(const TVoxelImageLoader&) = delete;
  TVoxelImageLoader& operator=(const TVoxelImageLoader&) = delete;

  // Each clears the cube, fills it and sets N; false when the file is
  // missing or unusable.
  bool LoadVZVOX(const std::string& name);
  bool LoadKVX(const std::string& name);
  bool LoadVOX(const std::string& name);
  bool LoadVZMESH(const std::string& name);
  // The same from the file's bytes.
  bool LoadVZVOXData(const std::string& name, const uint8_t* data, int32_t size);
  bool LoadKVXData(const std::string& name, const uint8_t* data, int32_t size);
  bool LoadVOXData(const std::string& name, const uint8_t* data, int32_t size);
  bool LoadVZMESHData(const std::string& name, const uint8_t* data, int32_t size);

  // The cube seen along its third index as a column picture in the play
  // palette.
  std::vector<uint8_t> MakePatch() const;

  int32_t Colour(int32_t a, int32_t b, int32_t c) const;
  void SetColour(int32_t a, int32_t b, int32_t c, int32_t colour);
  // Clears what the last model filled and sets the edge.
  void Reset(int32_t n);

  int32_t N = 0;

 private:
  int32_t* cube_ = nullptr;
  int32_t used_ = 0;  // edge of the region that may hold colours
};

// The column picture of a grid of colours (width x height, rows from the
// top, 0 = empty) with the palette indices of the nearest play-palette
// colours; posts hold at most 128 pixels and rows from 254 on follow the
// tall-picture rule.
std::vector<uint8_t> VX_MakeColumnPicture(const std::vector<int32_t>& pixels, int32_t width, int32_t height,
                                          int32_t leftoffset, int32_t topoffset, const uint32_t palette[256]);

// The placeholder picture: a 128 x 128 PNG of yellow grid lines on black.
const std::vector<uint8_t>& VX_PlaceholderPicture();

// Pak entry names reduced to the sprite-frame name and extension, in the
// order they were found.
extern std::vector<std::string> voxelspritelist;
// Empties the list and notes the sprite frames the lump directory holds.
void VX_BeginVoxelSpriteCollect();
void VX_CollectVoxelSpriteFile(const std::string& fullname);
// The lump name made for a listed file: the frame name, with rotation "0"
// added to a 5-character name.
std::string VX_VoxelSpriteLumpName(const std::string& listed);

// The file the last R_MakeVoxelSprites wrote and mounted; empty when none.
extern std::string voxelspritewad;
void R_MakeVoxelSprites();

}  // namespace quarn
