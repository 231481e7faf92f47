#pragma once
// The light-boost table: a 256 x 256 radial fall-off of 16.16 factors around
// (128, 128), and the grey texture made from it that the sprite, model and
// voxel drawing binds with a colour for the glow halo of glowing things.
#include <cstdint>
#include <string>

#include "opengl/gl_tex.h"

namespace quarn {

constexpr int32_t LIGHTBOOSTSIZE = 256;
constexpr int32_t MINLIGHTBOOSTFACTOR = 16;
constexpr int32_t MAXLIGHTBOOSTFACTOR = 1024;

// Element i x 256 + j for row i, column j; nullptr until built.
extern int32_t* lightboosttable;

// Builds the table (allocating it when absent).
void R_InitLightBoost();
void R_ShutDownLightBoost();
// "lightboostfactor" [n].
void C_CmdLightBoostFactor(const std::string& param1, const std::string& param2);

// Makes the texture on first use, then binds it on GL_TEXTURE_2D.
void gly_GetLightBoostTexture();
// The texture with a colour at alpha 0.5 for a glow halo; the caller puts
// the blend and alpha test back.
void gly_BindLightBoostTexture(float red, float green, float blue);
// The texture record, nullptr until made.
const gltexinfo_t* gly_LightBoostTextureRecord();
// The context is going: its texture name with it.
void gly_ForgetLightBoostTexture();

}  // namespace quarn
