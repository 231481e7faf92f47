#pragma once
// Models for tests: hand-made MD2 files written from the file layout, and
// what OpenGL was given while something drew, caught in feedback mode.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "i3d_fixture.h"

namespace quarn::test {

struct md2vertex_t {
  uint8_t x, y, z;
};
struct md2frameinput_t {
  std::string name;  // up to 16 characters; 16 leave no NUL
  std::array<float, 3> scale{1, 1, 1}, translate{0, 0, 0};
  std::vector<md2vertex_t> vertices;
};
struct md2triangle_t {
  std::array<int32_t, 3> v, st;
};
struct md2input_t {
  int32_t skinwidth = 64, skinheight = 32;
  std::vector<std::array<int16_t, 2>> st;
  std::vector<md2triangle_t> triangles;
  std::vector<md2frameinput_t> frames;
  int32_t framesize = -1;  // -1: 40 + 4 x vertex count
};

inline void PutLe32(std::vector<uint8_t>& f, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutFloat(std::vector<uint8_t>& f, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLe32(f, bits);
}
inline void PutLe16(std::vector<uint8_t>& f, int32_t v) {
  f.push_back(static_cast<uint8_t>(v));
  f.push_back(static_cast<uint8_t>(v >> 8));
}

// The header (68 bytes), texture coordinates at 68, then triangles and
// frames.
inline std::vector<uint8_t> MakeMD2(const md2input_t& in) {
  const int32_t numxyz = in.frames.empty() ? 0 : static_cast<int32_t>(in.frames[0].vertices.size());
  const int32_t framesize = in.framesize >= 0 ? in.framesize : 40 + 4 * numxyz;
  const int32_t numst = static_cast<int32_t>(in.st.size()), numtris = static_cast<int32_t>(in.triangles.size());
  const int32_t ofsst = 68, ofstris = ofsst + 4 * numst, ofsframes = ofstris + 12 * numtris;
  const int32_t end = ofsframes + framesize * static_cast<int32_t>(in.frames.size());
  std::vector<uint8_t> f;
  f.insert(f.end(), {'I', 'D', 'P', '2'});
  const int32_t header[] = {8, in.skinwidth, in.skinheight, framesize, 0, numxyz, numst, numtris, 0,
                            static_cast<int32_t>(in.frames.size()), 68, ofsst, ofstris, ofsframes, end, end};
  for (int32_t v : header) PutLe32(f, static_cast<uint32_t>(v));
  for (const auto& s : in.st) {
    PutLe16(f, s[0]);
    PutLe16(f, s[1]);
  }
  for (const md2triangle_t& t : in.triangles) {
    for (int32_t v : t.v) PutLe16(f, v);
    for (int32_t v : t.st) PutLe16(f, v);
  }
  for (const md2frameinput_t& fr : in.frames) {
    const size_t start = f.size();
    for (float v : fr.scale) PutFloat(f, v);
    for (float v : fr.translate) PutFloat(f, v);
    char name[16] = {};
    std::memcpy(name, fr.name.data(), std::min<size_t>(16, fr.name.size()));
    f.insert(f.end(), name, name + 16);
    for (const md2vertex_t& v : fr.vertices) f.insert(f.end(), {v.x, v.y, v.z, 0});
    f.resize(start + static_cast<size_t>(framesize), 0);
  }
  return f;
}

// A model of one triangle whose frames are named as given; frame k lies
// from GL x = k to k + 1 (the file's y).
inline md2input_t NamedFrames(const std::vector<std::string>& names) {
  md2input_t in;
  in.st = {{0, 0}, {64, 0}, {0, 32}};
  in.triangles = {{{0, 1, 2}, {0, 1, 2}}};
  for (size_t k = 0; k < names.size(); ++k) {
    const uint8_t x = static_cast<uint8_t>(k);
    in.frames.push_back({names[k], {1, 1, 1}, {0, 0, 0}, {{0, x, 0}, {0, static_cast<uint8_t>(x + 1), 0}, {0, x, 1}}});
  }
  return in;
}

struct feedbackvertex_t {
  float x, y, z;
};

// The vertices OpenGL drew while draw ran, in window coordinates, for
// matrices that map the unit cube onto the viewport.
inline std::vector<feedbackvertex_t> CaptureVertices(const std::function<void()>& draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint n = glRenderMode(GL_RENDER);
  std::vector<feedbackvertex_t> out;
  for (GLint i = 0; i < n;) {
    const GLint token = static_cast<GLint>(buffer[static_cast<size_t>(i++)]);
    int32_t count = 0;
    if (token == GL_POLYGON_TOKEN) {
      count = static_cast<int32_t>(buffer[static_cast<size_t>(i++)]);
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      count = 1;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      count = 2;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      ++i;
      continue;
    } else {
      break;
    }
    for (int32_t k = 0; k < count; ++k, i += 3)
      out.push_back({buffer[static_cast<size_t>(i)], buffer[static_cast<size_t>(i) + 1], buffer[static_cast<size_t>(i) + 2]});
  }
  return out;
}

// Orthographic matrices that show GL x and y from -size to size over the
// 640 x 400 viewport (z from -size to size), nothing culled.
inline void ResetMatrices(float size = 1.0f) {
  glViewport(0, 0, 640, 400);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-size, size, -size, size, -size, size);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// GL coordinates back from window ones under ResetMatrices(size).
inline float GLX(const feedbackvertex_t& v, float size = 1.0f) { return (v.x / 320.0f - 1.0f) * size; }
inline float GLY(const feedbackvertex_t& v, float size = 1.0f) { return (v.y / 200.0f - 1.0f) * size; }

}  // namespace quarn::test
