#pragma once
// Polygon models in place of the sprites of chosen states: the MODELDEF
// language (model files with their placement, textures, and the bindings of
// models, textures, frames and transparency to states), the three tables it
// fills, the model facade that picks the class by file extension, the
// console command modelmapping, and the scene's hand-off to the model and
// voxel drawers: the models bound to a thing's state, a player's own car
// model, and the voxels bound to a state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/m_fixed.h"
#include "definitions/info.h"
#include "opengl/gl_sprites.h"
#include "opengl/mdl_base.h"

namespace quarn {

struct mobj_t;

// Model kinds by file extension.
enum : uint8_t { MDL_MD2 = 0, MDL_I3D = 1, MDL_SCRIPT = 2, MDL_COMPILED = 3, MDL_DLL = 4 };

// Picks the model class by the extension of the file name and draws the
// model with an overall scale.
class TModel {
 public:
  // An extension outside the table stops the program.
  TModel(const std::string& name, const std::string& procname, float xoffset, float yoffset, float zoffset,
         float xscale, float yscale, float zscale, const TDStringList* framemerge);
  ~TModel();
  TModel(const TModel&) = delete;
  TModel& operator=(const TModel&) = delete;

  // scale is 16.16; 1.0 draws without touching the matrix.
  void Draw(int32_t frame1, int32_t frame2, float fraction, fixed_t scale);
  void DrawFrame(int32_t frame, fixed_t scale);

  std::unique_ptr<TBaseModel> model;
  uint8_t kind = 0;
};

// One model file, in order of first mention; its index is the model number.
struct modelinfo_t {
  std::string name;      // upper case, at most 64 characters, extension included
  std::string procname;  // at most 48 characters, case kept
  float xoffset = 0, yoffset = 0, zoffset = 0;
  float xscale = 1.0f, yscale = 1.0f, zscale = 1.0f;
  std::unique_ptr<TDStringList> framemerge;  // upper-case file names, or none
  std::unique_ptr<TModel> model;
};

struct modeltexture_t {
  std::string name;  // upper case, at most 64 characters
  uint32_t texture = 0;  // 0 while not uploaded
};

struct modelstate_t {
  int32_t model = -1;  // -1: names no model
  int32_t texture = -1;
  int32_t startframe = -1;
  int32_t endframe = -1;
  int32_t state = 0;
  float transparency = 1.0f;  // 1.0 is opaque
};

// A state's model list holds one of these per binding, in definition
// order: the index of the binding in modelstates.
class TModelStateBinding : public TStateBinding {
 public:
  explicit TModelStateBinding(int32_t binding) : Binding(binding) {}
  int32_t Binding;
};

extern std::vector<modelinfo_t> modelinfo;
extern int32_t nummodelinfo;
extern std::vector<modeltexture_t> modeltextures;
extern int32_t nummodeltextures;
extern std::vector<modelstate_t> modelstates;
extern int32_t nummodelstates;

// Start-up: empties the tables, reads every MODELDEF lump, then the pak's
// MODELDEF and MODELDEF.txt files, and registers modelmapping.
void SC_ParseModelDefinitions();
void SC_ParseModelDefinitionLumps();
// Includes expanded and comments dropped, then parsed.
void SC_ParseModelDefinitionText(const std::string& text);
void SC_ParseModelDefinition(const std::string& text);
// The number of the entry of that name, made (and its model loaded) when
// new; -1 for an entry without a name.
int32_t SC_AddModel(const modelinfo_t& entry);
int32_t SC_AddModelTexture(const std::string& name);
void SC_AddModelState(const modelstate_t& binding);
// Level change: textures uploaded on demand are dropped.
void gly_ClearModelTextures();
// Renderer shut-down: the models and textures; the states keep their lists.
void gly_FreeModelDefinitions();
void C_CmdModelMapping(const std::string& param1, const std::string& param2);

// Draws every model bound to the sprite's state.
void gly_DrawSpriteModels(const glsprite_t& sprite);
// The model number of the car that the thing is (its player's own car with a
// car-table row), or -1.
int32_t gly_FindCarModel(const mobj_t* thing);
// Draws the car model; false when it drew nothing (not an I3D model, no grid
// place).
bool gly_DrawCarModel(const glsprite_t& sprite, int32_t model);
// Draws one binding of modelstates in the current matrix.
void gly_DrawModel(const glsprite_t& sprite, int32_t binding);
// The frame the thing's next state shows of the model, or -1.
int32_t gly_FindNextModelFrame(const mobj_t* thing, int32_t model);
// Draws every voxel bound to the sprite's state.
void gly_DrawSpriteVoxels(const glsprite_t& sprite);

}  // namespace quarn
