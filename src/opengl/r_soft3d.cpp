/*
 * Draws textured, coloured or outlined triangles into memory with a depth value for each pixel,
 * and supplies the matrix and vector helpers for it. SR_InitDevice prepares a device; matrix
 * changes reach the drawing through the combined matrix. SR_DrawTriangle takes the corners through
 * that matrix to the screen, SetupTriangle splits the result at its middle corner, FillTrapezoid
 * walks the rows and DrawSpan the pixels. Attributes travel divided by w from corner to pixel,
 * where they are multiplied back. Matrices act on row vectors, so in a product the left factor
 * applies first.
 */
#include "opengl/r_soft3d.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace quarn {

namespace {

// A vertex on the screen: position, and the attributes divided by w with
// 1/w last, so that they interpolate with perspective.
constexpr int32_t NUMATTRS = 6;  // s, t, red, green, blue (all over w), 1/w
struct screenvertex_t {
  float x = 0, y = 0;
  float a[NUMATTRS] = {};
};

// A point on an edge at one row.
struct edgepoint_t {
  float x = 0;
  float a[NUMATTRS] = {};
};

// Points at corners owned by the caller, so an edge must not outlive them.
struct edge_t {
  const screenvertex_t* from;
  const screenvertex_t* to;
};

// The two ends must differ in y, or the division fails; SetupTriangle handles flat tops and
// bottoms apart so that no level edge gets here.
edgepoint_t EdgeAt(const edge_t& e, float y) {
  edgepoint_t p;
  const float f = (y - e.from->y) / (e.to->y - e.from->y);
  p.x = e.from->x + (e.to->x - e.from->x) * f;
  for (int32_t k = 0; k < NUMATTRS; ++k) p.a[k] = e.from->a[k] + (e.to->a[k] - e.from->a[k]) * f;
  return p;
}

// Truncates, so 0.5 gives 127, and clamps to 0..255, since a larger value would spill into the
// neighbouring channel once shifted.
uint32_t ColourChannel(float v) {
  const int32_t c = SR_Trunc(v * 255.0f);
  return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

void DrawSpan(softdevice_t& d, int32_t row, const edgepoint_t& left, const edgepoint_t& right) {
  if (!(left.x < right.x)) return;
  // Rounds both ends alike, so two spans that share an edge neither overlap nor leave a gap: ends
  // 3.2 and 6.7 give columns 3 to 6, and the next span starts at 7.
  const int32_t start = SR_Trunc(left.x + 0.5f);
  const int32_t count = SR_Trunc(right.x + 0.5f) - start;
  float a[NUMATTRS], step[NUMATTRS];
  const float span = right.x - left.x;
  for (int32_t k = 0; k < NUMATTRS; ++k) {
    a[k] = left.a[k];
    step[k] = (right.a[k] - left.a[k]) / span;
  }
  uint32_t* pixels = d.colourrows[static_cast<size_t>(row)];
  float* depth = d.depthrows[static_cast<size_t>(row)];
  const int32_t flags = d.flags;
  // Columns left of the screen are stepped through, not skipped, so that the attributes are right
  // when column 0 is reached.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = start + i;
    if (x >= d.width) break;
    const float q = a[5];
    // q is 1/w of points inside the view volume; a value past a span's end
    // that is not positive is no point of the triangle.
    if (x >= 0 && q > 0 && q >= depth[x]) {
      // A larger 1/w is nearer, and an equal one passes, so of two triangles at the same depth the
      // later one shows.
      const float inv = 1.0f / q;
      if ((flags & SR_VERTEXCOLOUR) != 0) {
        pixels[x] = (ColourChannel(a[2] * inv) << 16) | (ColourChannel(a[3] * inv) << 8) | ColourChannel(a[4] * inv);
        depth[x] = q;
      }
      if ((flags & SR_TEXTURED) != 0) {
        if (d.texturewidth > 0 && d.textureheight > 0) {
          pixels[x] = SR_SampleTexture(d, a[0] * inv, a[1] * inv);
          depth[x] = q;
        }
      } else if ((flags & SR_TEXTUREDHOLES) != 0) {
        const uint32_t texel = SR_SampleTexture(d, a[0] * inv, a[1] * inv);
        // A zero texel is a hole: it leaves pixel and depth alone here, so what lies behind stays
        // visible, or the vertex colour if that was just written.
        if (texel != 0) {
          pixels[x] = texel;
          depth[x] = q;
        }
      } else if ((flags & SR_EDGES) != 0) {
        depth[x] = q;
      }
    }
    for (int32_t k = 0; k < NUMATTRS; ++k) a[k] += step[k];
  }
}

// Fills the rows whose centres lie between top and bottom: 10.2 to 12.7 gives rows 10, 11 and 12,
// with centres 10.5, 11.5 and 12.5. Trapezoids that meet at one y share no row.
void FillTrapezoid(softdevice_t& d, float top, float bottom, const edge_t& left, const edge_t& right) {
  if (!(top < bottom)) return;
  const int32_t first = SR_Trunc(top + 0.5f);
  const int32_t last = SR_Trunc(bottom + 0.5f);
  for (int32_t i = first; i < last; ++i) {
    if (i < 0) continue;
    if (i >= d.height) break;
    const float y = static_cast<float>(i) + 0.5f;
    DrawSpan(d, i, EdgeAt(left, y), EdgeAt(right, y));
  }
}

// Sorts the corners by y with three compare-and-swap steps, then fills one trapezoid if a side is
// level, else two that meet at the middle corner. The sorting drops the winding, so triangles are
// drawn whichever way they face.
void SetupTriangle(softdevice_t& d, const screenvertex_t& a, const screenvertex_t& b, const screenvertex_t& c) {
  const screenvertex_t* v[3] = {&a, &b, &c};
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  const screenvertex_t& top = *v[0];
  const screenvertex_t& mid = *v[1];
  const screenvertex_t& bot = *v[2];
  if (top.y == mid.y && mid.y == bot.y) return;
  if (top.x == mid.x && mid.x == bot.x) return;
  if (top.y == mid.y) {
    const bool topleft = top.x < mid.x;
    FillTrapezoid(d, top.y, bot.y, {topleft ? &top : &mid, &bot}, {topleft ? &mid : &top, &bot});
    return;
  }
  if (mid.y == bot.y) {
    const bool midleft = mid.x < bot.x;
    FillTrapezoid(d, top.y, bot.y, {&top, midleft ? &mid : &bot}, {&top, midleft ? &bot : &mid});
    return;
  }
  // Where the line through top and middle reaches the bottom's row tells on
  // which side the middle corner lies.
  const float reach = top.x + (mid.x - top.x) * (bot.y - top.y) / (mid.y - top.y);
  const edge_t longedge = {&top, &bot}, upper = {&top, &mid}, lower = {&mid, &bot};
  // With top (0, 0), middle (10, 5) and bottom (0, 10) the reach is 20, right of 0, so the middle
  // corner lies right of the long edge and that edge bounds both halves on the left.
  if (reach > bot.x) {
    FillTrapezoid(d, top.y, mid.y, longedge, upper);
    FillTrapezoid(d, mid.y, bot.y, longedge, lower);
  } else {
    FillTrapezoid(d, top.y, mid.y, upper, longedge);
    FillTrapezoid(d, mid.y, bot.y, lower, longedge);
  }
}

// The row pointers point into the vector's storage, so they must be taken again whenever it is
// resized.
void TakeRows(std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::vector<uint32_t*>& rows) {
  rows.resize(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * width;
}

}  // namespace

// Truncates towards zero and saturates, because converting a NaN or an out-of-range float to an
// integer is undefined in C++. The limits are powers of two, which a float holds exactly;
// INT32_MAX it does not.
int32_t SR_Trunc(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// Matrices and vectors
// ---------------------------------------------------------------------------

srmatrix_t SR_MatrixIdentity() {
  srmatrix_t r{};
  for (int32_t i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

// With row vectors the result applies a first, then b; swapping them changes the transform.
srmatrix_t SR_MatrixMultiply(const srmatrix_t& a, const srmatrix_t& b) {
  srmatrix_t r{};
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// Builds the matrix from a unit quaternion, hence the half angle, which is in radians. A quarter
// turn about z takes (1, 0, 0) to (0, 1, 0). A zero axis stays zero and gives the identity for any
// angle.
srmatrix_t SR_MatrixRotation(float x, float y, float z, float angle) {
  const srvector_t axis = SR_Normalize({x, y, z});
  const float s = std::sin(angle / 2), c = std::cos(angle / 2);
  const float qx = axis.x * s, qy = axis.y * s, qz = axis.z * s, qw = c;
  srmatrix_t r{};
  r.m[0][0] = 1 - 2 * qy * qy - 2 * qz * qz;
  r.m[0][1] = 2 * qx * qy + 2 * qw * qz;
  r.m[0][2] = 2 * qx * qz - 2 * qw * qy;
  r.m[1][0] = 2 * qx * qy - 2 * qw * qz;
  r.m[1][1] = 1 - 2 * qx * qx - 2 * qz * qz;
  r.m[1][2] = 2 * qy * qz + 2 * qw * qx;
  r.m[2][0] = 2 * qx * qz + 2 * qw * qy;
  r.m[2][1] = 2 * qy * qz - 2 * qw * qx;
  r.m[2][2] = 1 - 2 * qx * qx - 2 * qy * qy;
  r.m[3][3] = 1;
  return r;
}

// Puts the eye at the origin looking along +z. Eye and target must differ and up must not be
// parallel to the view direction, else the cross product is zero and the x and y columns vanish.
srmatrix_t SR_MatrixLookAt(const srvector_t& eye, const srvector_t& target, const srvector_t& up) {
  const srvector_t zaxis = SR_Normalize({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const srvector_t xaxis = SR_Normalize(SR_CrossProduct(up, zaxis));
  // Already of unit length, as the cross product of two perpendicular unit vectors.
  const srvector_t yaxis = SR_CrossProduct(zaxis, xaxis);
  srmatrix_t r{};
  const srvector_t* axes[3] = {&xaxis, &yaxis, &zaxis};
  for (int32_t col = 0; col < 3; ++col) {
    r.m[0][col] = axes[col]->x;
    r.m[1][col] = axes[col]->y;
    r.m[2][col] = axes[col]->z;
    // The eye's own coordinates along the axis, negated, so that the eye itself maps to 0.
    r.m[3][col] = -SR_DotProduct(*axes[col], eye);
  }
  r.m[3][3] = 1;
  return r;
}

// Depth runs from 0 at znear to w at zfar, the range SR_DrawTriangle tests. With 1 and 500, z = 1
// gives 0 and z = 500 gives 500.
srmatrix_t SR_MatrixPerspective(float fov, float aspect, float znear, float zfar) {
  srmatrix_t r{};
  const float c = 1.0f / std::tan(fov / 2);
  r.m[0][0] = c / aspect;
  r.m[1][1] = c;
  r.m[2][2] = zfar / (zfar - znear);
  // Copies the view-space z into w, which makes the later division by w the perspective.
  r.m[2][3] = 1;
  r.m[3][2] = -znear * zfar / (zfar - znear);
  return r;
}

srvector4_t SR_TransformVector(const srvector4_t& v, const srmatrix_t& m) {
  srvector4_t r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}

// A zero vector comes back unchanged instead of being divided by zero.
srvector_t SR_Normalize(const srvector_t& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0) return v;
  return {v.x / length, v.y / length, v.z / length};
}

srvector_t SR_CrossProduct(const srvector_t& a, const srvector_t& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float SR_DotProduct(const srvector_t& a, const srvector_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float SR_Lerp(float a, float b, float fraction) { return a + (b - a) * fraction; }

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

void SR_InitDevice(softdevice_t& device, int32_t width, int32_t height) {
  device = softdevice_t();
  // A bad size becomes an empty device, on which the drawing functions do nothing.
  if (width <= 0 || height <= 0 || width > SR_MAXSIDE || height > SR_MAXSIDE) width = height = 0;
  device.width = width;
  device.height = height;
  device.fwidth = static_cast<float>(width);
  device.fheight = static_cast<float>(height);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  device.colour.assign(pixels, 0);
  device.depth.assign(pixels, 0.0f);
  TakeRows(device.colour, width, height, device.colourrows);
  device.depthrows.resize(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    device.depthrows[static_cast<size_t>(y)] = device.depth.data() + static_cast<size_t>(y) * width;
  device.texture.assign(256 * 256, 0);
  device.texturewidth = device.textureheight = 256;
  // Size less one, so that a coordinate of 1 reaches the last texel, 255, and not 256.
  device.texturewidth1 = device.textureheight1 = 255.0f;
  TakeRows(device.texture, 256, 256, device.texturerows);
  device.model = device.view = SR_MatrixIdentity();
  device.projection = SR_MatrixPerspective(1.5707964f, height > 0 ? device.fwidth / device.fheight : 1.0f, 1, 500);
  SR_UpdateTransform(device);
  device.flags = SR_TEXTURED;
  device.wrapmode = 1;
}

void SR_FreeDevice(softdevice_t& device) { device = softdevice_t(); }

void SR_Clear(softdevice_t& device) {
  std::fill(device.colour.begin(), device.colour.end(), device.clearcolour);
  // Zero is farther than any visible point, whose 1/w is positive.
  std::fill(device.depth.begin(), device.depth.end(), 0.0f);
}

void SR_SetTexture(softdevice_t& device, const tbitmap32_t& bitmap) {
  int32_t w = bitmap.width, h = bitmap.height;
  // Too few pixels for the stated size give an empty texture, which samples as 0.
  if (w <= 0 || h <= 0 || bitmap.pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) w = h = 0;
  device.texturewidth = w;
  device.textureheight = h;
  device.texturewidth1 = static_cast<float>(w - 1);
  device.textureheight1 = static_cast<float>(h - 1);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  device.texture.resize(n);
  // Drops the top byte, so that black counts as a hole whatever that byte held.
  for (size_t i = 0; i < n; ++i) device.texture[i] = bitmap.pixels[i] & 0x00FFFFFFu;
  TakeRows(device.texture, w, h, device.texturerows);
}

void SR_SetCamera(softdevice_t& device, float eyex, float eyey, float eyez) {
  device.view = SR_MatrixLookAt({eyex, eyey, eyez}, {0, 0, 0}, {0, 0, 1});
  SR_UpdateTransform(device);
}

// Needed after any change to model, view or projection, since SR_DrawTriangle reads only the
// combined matrix.
void SR_UpdateTransform(softdevice_t& device) {
  device.combined = SR_MatrixMultiply(SR_MatrixMultiply(device.model, device.view), device.projection);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

uint32_t SR_SampleTexture(const softdevice_t& device, float s, float t) {
  const int32_t w = device.texturewidth, h = device.textureheight;
  if (w <= 0 || h <= 0) return 0;
  int32_t col = SR_Trunc(s * device.texturewidth1 + 0.5f);
  int32_t row = SR_Trunc(t * device.textureheight1 + 0.5f);
  if (device.wrapmode == 1) {
    // The absolute value, so that coordinates below 0 mirror.
    auto wrap = [](int32_t v, int32_t size) {
      // Negated as unsigned, because -INT32_MIN, which SR_Trunc can return, overflows a signed
      // integer.
      const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      return static_cast<int32_t>(magnitude % static_cast<uint32_t>(size));
    };
    col = wrap(col, w);
    row = wrap(row, h);
  } else {
    col = col < 0 ? 0 : (col >= w ? w - 1 : col);
    row = row < 0 ? 0 : (row >= h ? h - 1 : row);
  }
  return device.texturerows[static_cast<size_t>(row)][col];
}

void SR_PutPixel(softdevice_t& device, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= device.width || y >= device.height) return;
  device.colourrows[static_cast<size_t>(y)][x] = colour;
}

void SR_DrawLine(softdevice_t& device, int32_t x0, int32_t y0, uint32_t colour, int32_t x1, int32_t y1) {
  // In 64 bits, as the distance between two 32-bit coordinates may not fit in 32.
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = std::llabs(static_cast<int64_t>(y1) - y0);
  const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  int32_t x = x0, y = y0;
  SR_PutPixel(device, x, y, colour);
  if (dx == 0 || dy == 0) {
    for (int64_t i = 0; i < dx + dy; ++i) {
      if (dx != 0) x += sx; else y += sy;
      SR_PutPixel(device, x, y, colour);
    }
    return;
  }
  // The longer axis steps by one; when the other advances, the pixel at the
  // corner is plotted too, so the line has no diagonal gaps.
  const bool xmajor = dx >= dy;
  const int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
  int64_t error = 0;
  for (int64_t i = 0; i < major; ++i) {
    if (xmajor) x += sx; else y += sy;
    error += minor;
    // From (0, 0) to (4, 2) the error reaches 4 at x = 2 and x = 4, so y advances twice and the
    // line ends exactly on its last point.
    if (error >= major) {
      error -= major;
      SR_PutPixel(device, x, y, colour);
      if (xmajor) y += sy; else x += sx;
    }
    SR_PutPixel(device, x, y, colour);
  }
}

void SR_DrawTriangle(softdevice_t& device, const softvertex_t& a, const softvertex_t& b, const softvertex_t& c) {
  if (device.width <= 0 || device.height <= 0) return;
  const softvertex_t* in[3] = {&a, &b, &c};
  srvector4_t clip[3];
  for (int32_t i = 0; i < 3; ++i) {
    clip[i] = SR_TransformVector({in[i]->x, in[i]->y, in[i]->z, in[i]->w}, device.combined);
    const srvector4_t& p = clip[i];
    // No clipping: a corner outside the view volume drops the triangle.
    // A w that is not positive, or not a number, is outside too.
    if (!(p.w > 0) || !std::isfinite(p.w) || !(p.z >= 0) || !(p.z <= p.w) || !(p.x >= -p.w) || !(p.x <= p.w) ||
        !(p.y >= -p.w) || !(p.y <= p.w))
      return;
  }
  screenvertex_t v[3];
  for (int32_t i = 0; i < 3; ++i) {
    const float oow = 1.0f / clip[i].w;
    // Maps -1..1 to 0..width; y is turned over below, as rows count downwards.
    v[i].x = (clip[i].x * oow + 1) * device.fwidth / 2;
    v[i].y = (1 - clip[i].y * oow) * device.fheight / 2;
    v[i].a[0] = in[i]->s * oow;
    v[i].a[1] = in[i]->t * oow;
    v[i].a[2] = in[i]->red * oow;
    v[i].a[3] = in[i]->green * oow;
    v[i].a[4] = in[i]->blue * oow;
    v[i].a[5] = oow;
  }
  if ((device.flags & (SR_VERTEXCOLOUR | SR_TEXTURED | SR_TEXTUREDHOLES)) != 0) SetupTriangle(device, v[0], v[1], v[2]);
  // Drawn after the fill and without a depth test, so the outline lies over whatever is there.
  if ((device.flags & SR_EDGES) != 0) {
    int32_t x[3], y[3];
    for (int32_t i = 0; i < 3; ++i) {
      x[i] = SR_Trunc(v[i].x);
      y[i] = SR_Trunc(v[i].y);
    }
    SR_DrawLine(device, x[0], y[0], device.linecolour, x[1], y[1]);
    SR_DrawLine(device, x[0], y[0], device.linecolour, x[2], y[2]);
    SR_DrawLine(device, x[2], y[2], device.linecolour, x[1], y[1]);
  }
}

}  // namespace quarn
