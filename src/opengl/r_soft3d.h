#pragma once
// A small software rasterizer: 4 x 4 matrices for row vectors, a
// perspective camera, a depth buffer of 1/w, and triangles filled in a
// vertex colour or a texture (perspective-correct) or outlined, into a
// 32-bit colour bitmap (0x00RRGGBB). The menus draw the turning car with it.
#include <cstdint>
#include <vector>

#include "opengl/t_main.h"

namespace quarn {

// Rows of four; points are row vectors multiplied on the left (p' = p x M),
// the translation in the fourth row.
struct srmatrix_t {
  float m[4][4];
};

struct srvector_t {
  float x = 0, y = 0, z = 0;
};

struct srvector4_t {
  float x = 0, y = 0, z = 0, w = 0;
};

// Position (x, y, z, w), texture (s, t), colour 0..1 (red, green, blue) and
// a slot that takes 1/w while the vertex is drawn.
struct softvertex_t {
  float x = 0, y = 0, z = 0, w = 1;
  float s = 0, t = 0;
  float red = 1, green = 1, blue = 1;
  float oow = 0;
};

// Fill and outline flags.
enum : int32_t {
  SR_EDGES = 1,           // the three edges in the line colour
  SR_VERTEXCOLOUR = 2,    // filled in the interpolated vertex colour
  SR_TEXTURED = 4,        // filled from the texture
  SR_TEXTUREDHOLES = 8,   // filled from the texture, texel 0 left out
};

struct softdevice_t {
  srmatrix_t model, view, projection, combined;
  int32_t width = 0, height = 0;
  float fwidth = 0, fheight = 0;
  // width x height each; the depth holds 1/w (greater is nearer, 0 cleared).
  std::vector<uint32_t> colour;
  std::vector<float> depth;
  std::vector<uint32_t> texture;
  std::vector<uint32_t*> colourrows;
  std::vector<float*> depthrows;
  std::vector<uint32_t*> texturerows;
  int32_t texturewidth = 0, textureheight = 0;
  float texturewidth1 = 0, textureheight1 = 0;  // the sizes minus 1
  int32_t flags = SR_TEXTURED;
  int32_t wrapmode = 1;  // 1 repeats (mirrored below 0), anything else clamps
  uint32_t clearcolour = 0;
  uint32_t linecolour = 0;
};

// The largest side of a device; a larger or negative one makes an empty
// device that draws nothing.
constexpr int32_t SR_MAXSIDE = 4096;

// The one conversion of a float to an integer: toward zero, NaN gives 0,
// values beyond the int32 range give its ends.
int32_t SR_Trunc(float value);

// Matrices and vectors.
srmatrix_t SR_MatrixIdentity();
srmatrix_t SR_MatrixMultiply(const srmatrix_t& a, const srmatrix_t& b);
// About the axis (normalized here) by the angle in radians.
srmatrix_t SR_MatrixRotation(float x, float y, float z, float angle);
srmatrix_t SR_MatrixLookAt(const srvector_t& eye, const srvector_t& target, const srvector_t& up);
// Left-handed: depth 0 at near, 1 at far.
srmatrix_t SR_MatrixPerspective(float fov, float aspect, float znear, float zfar);
srvector4_t SR_TransformVector(const srvector4_t& v, const srmatrix_t& m);
// A vector of length 0 stays as it is.
srvector_t SR_Normalize(const srvector_t& v);
srvector_t SR_CrossProduct(const srvector_t& a, const srvector_t& b);
float SR_DotProduct(const srvector_t& a, const srvector_t& b);
float SR_Lerp(float a, float b, float fraction);

// Colour and depth bitmaps of width x height, a 256 x 256 texture, black
// clear and line colours, identity model and view, a 90-degree perspective
// (near 1, far 500), textured fill, repeated texture.
void SR_InitDevice(softdevice_t& device, int32_t width, int32_t height);
void SR_FreeDevice(softdevice_t& device);
void SR_Clear(softdevice_t& device);
// The bitmap becomes the texture (0x00RRGGBB: the alpha byte is dropped).
// An empty bitmap gives an empty texture, which is never sampled.
void SR_SetTexture(softdevice_t& device, const tbitmap32_t& bitmap);
// Looks from the eye at the origin with z up.
void SR_SetCamera(softdevice_t& device, float eyex, float eyey, float eyez);
void SR_UpdateTransform(softdevice_t& device);

// A triangle with any corner outside the view volume is dropped whole.
void SR_DrawTriangle(softdevice_t& device, const softvertex_t& a, const softvertex_t& b, const softvertex_t& c);
// The texel at (s, t) in 0..1 of the texture by the wrap mode; 0 for an
// empty texture.
uint32_t SR_SampleTexture(const softdevice_t& device, float s, float t);
// Ignored outside the bitmap.
void SR_PutPixel(softdevice_t& device, int32_t x, int32_t y, uint32_t colour);
// Both ends included.
void SR_DrawLine(softdevice_t& device, int32_t x0, int32_t y0, uint32_t colour, int32_t x1, int32_t y1);

}  // namespace quarn
