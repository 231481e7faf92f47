#pragma once
// Voxel definitions: the VOXELDEF language (voxel files with their
// placement and spin, and their bindings to states one by one or to every
// state of a sprite), the two tables it fills, the per-state binding lists,
// the console command voxelmapping, the renderer's voxel start-up and
// shut-down, and the drawing of one voxel binding of a thing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/info.h"
#include "opengl/gl_sprites.h"
#include "opengl/vx_models.h"

namespace quarn {

// One voxel file, in order of first mention; its index is the voxel number.
struct voxelinfo_t {
  std::string name;  // upper case, at most 64 characters, extension included
  float offset = 0;  // map units; lowers the model
  float scale = 1.0f;  // map units per voxel, at least 0.01
  int32_t angleoffset = 0;  // degrees, taken from the yaw
  int32_t droppedspin = 0;  // degrees per second, things with MF_DROPPED
  int32_t placedspin = 0;   // degrees per second, every other thing
  int32_t flags = 0;        // bit 0: CLIPPED
  std::unique_ptr<TVoxelModel> model;
};

struct voxelstate_t {
  int32_t voxel = -1;  // -1: names no voxel
  int32_t frame = 0;   // the model's display list
  int32_t state = 0;
};

// A state's voxel list holds one of these per binding, in definition
// order: the index of the binding in voxelstates.
class TVoxelStateBinding : public TStateBinding {
 public:
  explicit TVoxelStateBinding(int32_t binding) : Binding(binding) {}
  int32_t Binding;
};

extern std::vector<voxelinfo_t> voxelinfo;
extern int32_t numvoxelinfo;
extern std::vector<voxelstate_t> voxelstates;
extern int32_t numvoxelstates;

// Empties the tables, parses every VOXELDEF lump, then the pak's VOXELDEF
// and VOXELDEF.txt files (oldest first), and registers voxelmapping.
void SC_ParseVoxelDefinitions();
void VX_ParseVoxelDefFiles();
// Includes expanded and comments dropped, then parsed.
void VX_ParseVoxelDefText(const std::string& text);
void SC_ParseVoxelDefinition(const std::string& text);
// The number of the entry of that name; a new one is appended and its model
// loaded at once.
int32_t VX_AddVoxel(const voxelinfo_t& entry);
void VX_AddVoxelState(const voxelstate_t& binding);
// Frees the models and both tables; the states keep their lists.
void VX_FreeVoxelDefs();
void C_CmdVoxelMapping(const std::string& param1, const std::string& param2);
// The console's listing of every thing type: "<name> -> <kind> mapped" when
// its spawn state has bindings in that list of the state, else
// "<name> -> <kind> unmapped".
void gly_PrintSpawnStateMapping(std::unique_ptr<TStateBindingList> state_t::*list, const char* kind);

// Renderer start-up: colour texture, definitions (the work cube lives only
// while they load). Shut-down: definitions, colour texture.
void gly_InitVoxels();
void gly_ShutDownVoxels();

// The yaw the binding's voxel is drawn at for the thing: its spin at the
// current level time, less the angle offset.
uint32_t gly_VoxelAngle(const glsprite_t& sprite, const voxelinfo_t& info);
// Draws one binding of voxelstates in the current matrix. Bindings that name
// no voxel, or a frame the model does not hold, draw nothing.
void gly_DrawVoxel(const glsprite_t& sprite, int32_t binding);

}  // namespace quarn
