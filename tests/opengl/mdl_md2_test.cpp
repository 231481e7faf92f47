// MD2 models: frames grouped by name, vertices placed and reordered for GL,
// damaged files refused without a read outside them, frames drawn from
// display lists or blended, and the frames of further files merged in.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/i_system.h"
#include "mdl_fixture.h"
#include "opengl/mdl_md2.h"
#include "platform/sys_process.h"
#include "support/test_support.h"

namespace quarn {
namespace {

using namespace test;

// Reads into a new record, so nothing from an earlier file can show in the result. The magic and
// the reason are dropped; a caller that needs the outcome passes result.
md2modeldata_t Parse(const std::vector<uint8_t>& bytes, md2result_t* result = nullptr,
                     const md2placement_t& placement = md2placement_t()) {
  md2modeldata_t out;
  int32_t magic;
  std::string reason;
  const md2result_t r = MD2_ParseModel(bytes.data(), static_cast<int32_t>(bytes.size()), placement, out, magic, reason);
  if (result != nullptr) *result = r;
  return out;
}

// The names show the rule: the last character goes whether or not it is a digit, so "attack" gives
// "ATTAC", and "stand01" loses both digits. The rest is upper-cased.
TEST(MD2Groups, FramesFallIntoGroupsByTheirNames) {
  struct Group {
    const char* name;
    int32_t start, end;
  };
  struct Case {
    std::vector<std::string> frames;
    std::vector<Group> groups;
  };
  const Case cases[] = {
      {{"run1", "run2", "stand01", "stand02"}, {{"RUN", 0, 1}, {"STAND", 2, 3}}},
      {{"attack", "attacx"}, {{"ATTAC", 0, 1}}},
      // A name seen before stretches its range over the frames between.
      {{"a1", "b1", "a2"}, {{"A", 0, 2}, {"B", 1, 1}}},
      // Names trimmed of blanks; empty and one-character names form the
      // empty group; sixteen characters leave no NUL.
      {{"  walk3 ", "", "x", "abcdefghijklmn12"}, {{"WALK", 0, 0}, {"", 1, 2}, {"ABCDEFGHIJKLMN", 3, 3}}},
  };
  for (const Case& c : cases) {
    const md2modeldata_t m = Parse(MakeMD2(NamedFrames(c.frames)));
    ASSERT_EQ(m.groups.size(), c.groups.size()) << c.frames[0];
    // The order counts too: groups stand in the order in which their names first appear, even
    // where ranges overlap as with A at 0 to 2 and B at 1 to 1.
    for (size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(m.groups[i].name, c.groups[i].name);
      EXPECT_EQ(m.groups[i].info.StartFrame, c.groups[i].start) << c.groups[i].name;
      EXPECT_EQ(m.groups[i].info.EndFrame, c.groups[i].end) << c.groups[i].name;
    }
  }
}

TEST(MD2Loading, CornersAreReversedAndVerticesPlacedForGL) {
  md2input_t in;
  in.skinwidth = 64;
  in.skinheight = 32;
  in.st = {{0, 0}, {32, 8}, {64, 32}};
  // Vertex and texture indices run in opposite directions, so a loader that reversed only one of
  // them would fail.
  in.triangles = {{{0, 1, 2}, {2, 1, 0}}};
  // Each axis has its own scale and translation, so a swapped axis gives a wrong number instead of
  // passing by chance.
  in.frames = {{"base", {2, 3, 4}, {10, 20, 30}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}};
  md2placement_t p;
  p.xscale = 256.0f / 128;
  p.yscale = 64.0f / 128;
  p.zscale = 128.0f / 128;
  p.xoffset = 128.0f / 128;
  p.yoffset = -256.0f / 128;
  p.zoffset = 0;
  md2result_t r;
  const md2modeldata_t m = Parse(MakeMD2(in), &r, p);
  ASSERT_EQ(r, MD2_LOADED);
  ASSERT_EQ(m.numcorners, 3);
  // Corner 0 is the triangle's last: vertex 2 with texture coordinate 0.
  const int32_t vertexof[3] = {2, 1, 0}, stof[3] = {0, 1, 2};
  for (int32_t c = 0; c < 3; ++c) {
    const md2vertex_t& v = in.frames[0].vertices[static_cast<size_t>(vertexof[c])];
    // The file's scale and translation come first, then the placement's scale, then its offset.
    // For corner 0, vertex (7, 8, 9) gives x = (14 + 10) x 2 + 1 = 49, y = (24 + 20) x 0.5 - 2 =
    // 20 and z = 36 + 30 = 66, stored in the order y, z, x as (20, 66, 49).
    const float x = (v.x * 2.0f + 10) * 2.0f + 1, y = (v.y * 3.0f + 20) * 0.5f - 2, z = (v.z * 4.0f + 30) * 1.0f;
    EXPECT_FLOAT_EQ(m.frames[0][static_cast<size_t>(3 * c)], y) << c;
    EXPECT_FLOAT_EQ(m.frames[0][static_cast<size_t>(3 * c + 1)], z) << c;
    EXPECT_FLOAT_EQ(m.frames[0][static_cast<size_t>(3 * c + 2)], x) << c;
    EXPECT_FLOAT_EQ(m.texcoords[static_cast<size_t>(2 * c)], in.st[static_cast<size_t>(stof[c])][0] / 64.0f);
    EXPECT_FLOAT_EQ(m.texcoords[static_cast<size_t>(2 * c + 1)], in.st[static_cast<size_t>(stof[c])][1] / 32.0f);
  }
}

TEST(MD2Loading, DamagedFilesAreRefusedWithoutReadingOutsideThem) {
  // This file is 196 bytes: 68 of header, 12 of texture coordinates, 12 for the triangle and two
  // frames of 52. The offsets used below count on that layout.
  const std::vector<uint8_t> good = MakeMD2(NamedFrames({"a1", "a2"}));
  // Changes one 32-bit header field in a copy, so each case has a single fault: 16 is the frame
  // size, 24 the vertex count, 32 the triangle count, 40 the frame count and 48 the texture
  // coordinate offset.
  auto with = [&](size_t at, int32_t v) {
    std::vector<uint8_t> f = good;
    SetLe32(f, at, v);
    return f;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  std::vector<uint8_t> index65535 = good;
  // Indices are 16 bits wide. Read as signed this one would be -1 and slip past a check against
  // the upper bound alone.
  SetLe16(index65535, 68 + 4 * 3, 65535);  // the first triangle's first vertex
  std::vector<uint8_t> stindex = good;
  // The triangle's three vertex indices take 6 bytes, so + 8 is its second texture index. Three
  // coordinates allow 0 to 2, which makes 3 the first bad value.
  SetLe16(stindex, 68 + 4 * 3 + 8, 3);  // a texture coordinate past the three
  md2input_t smallframes = NamedFrames({"a1"});
  // The file is written with frames of 8 bytes as well, so header and length agree. It has to be
  // refused because a frame's scale, translation and name alone take 40.
  smallframes.framesize = 8;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    md2result_t result;
  };
  // The large counts test the arithmetic as well as the bounds: 2^31 - 1 frames of 52 bytes do not
  // fit in 32 bits, and a wrapped product could look small enough. With three vertices a frame
  // needs 40 + 12 = 52 bytes, so 51 is the nearest size to refuse.
  const Case cases[] = {
      {"whole", good, MD2_LOADED},
      {"negative vertex count", with(24, -3), MD2_DAMAGED},
      {"negative triangle count", with(32, -1), MD2_DAMAGED},
      {"negative frame count", with(40, -1), MD2_DAMAGED},
      {"2^31 - 1 frames", with(40, 0x7FFFFFFF), MD2_DAMAGED},
      {"texture coordinates past the end", with(48, 1 << 30), MD2_DAMAGED},
      {"negative texture coordinate offset", with(48, -68), MD2_DAMAGED},
      {"a frame cut short", cut(good.size() - 1), MD2_DAMAGED},
      {"a header cut short", cut(40), MD2_DAMAGED},
      {"no magic", cut(3), MD2_DAMAGED},
      {"vertex index 65535", index65535, MD2_DAMAGED},
      {"texture index past its count", stindex, MD2_DAMAGED},
      {"frame size 8", MakeMD2(smallframes), MD2_DAMAGED},
      {"frame size below 40 + 4 x vertices", with(16, 40 + 4 * 3 - 1), MD2_DAMAGED},
      {"wrong magic", with(0, 0x32504448), MD2_BADMAGIC},
  };
  for (const Case& c : cases) {
    md2result_t r;
    const md2modeldata_t m = Parse(c.bytes, &r);
    EXPECT_EQ(r, c.result) << c.what;
    // A refused file must leave an empty record, because models go by the frame count when they
    // draw.
    if (r != MD2_LOADED) {
      EXPECT_EQ(m.numframes, 0) << c.what;
      EXPECT_TRUE(m.frames.empty()) << c.what;
    }
  }
  // A skin of size 0 gives texture coordinates 0.
  md2input_t noskin = NamedFrames({"a1"});
  // The file still holds coordinates of 64 and 32, so a plain division by the skin size would give
  // infinity.
  noskin.skinwidth = 0;
  noskin.skinheight = 0;
  md2result_t r;
  const md2modeldata_t m = Parse(MakeMD2(noskin), &r);
  ASSERT_EQ(r, MD2_LOADED);
  for (float t : m.texcoords) EXPECT_EQ(t, 0.0f);
}


TEST(MD2Loading, ARecordReadAgainHoldsOnlyTheLastFile) {
  // Files of other sizes read into one record, which keeps its buffers:
  // each result equals the same file read into a new record.
  md2input_t larger = NamedFrames({"run1", "run2", "run3", "stand1"});
  md2triangle_t second;
  second.v = {2, 1, 0};
  second.st = {2, 0, 1};
  larger.triangles.push_back(second);
  const std::vector<uint8_t> big = MakeMD2(larger), small = MakeMD2(NamedFrames({"a1", "b1"}));
  std::vector<uint8_t> damaged = small;
  SetLe32(damaged, 40, -1);
  auto same = [](const md2modeldata_t& got, const md2modeldata_t& want, const char* what) {
    EXPECT_EQ(got.numframes, want.numframes) << what;
    EXPECT_EQ(got.numcorners, want.numcorners) << what;
    EXPECT_EQ(got.frames, want.frames) << what;
    EXPECT_EQ(got.texcoords, want.texcoords) << what;
    // Stops this comparison before the loop could index past a shorter list. It leaves only the
    // lambda, and the remaining steps still run.
    ASSERT_EQ(got.groups.size(), want.groups.size()) << what;
    for (size_t g = 0; g < want.groups.size(); ++g) {
      EXPECT_EQ(got.groups[g].name, want.groups[g].name) << what;
      EXPECT_EQ(got.groups[g].info.StartFrame, want.groups[g].info.StartFrame) << what;
      EXPECT_EQ(got.groups[g].info.EndFrame, want.groups[g].info.EndFrame) << what;
    }
  };
  struct Step {
    const char* what;
    const std::vector<uint8_t>* bytes;
  };
  // The order matters: each step starts from what the one before left. It covers shrinking,
  // growing, equal sizes, a refused file after a good one, and a good file after a refused one.
  const Step steps[] = {{"big", &big}, {"small after big", &small}, {"big after small", &big},
                        {"big again", &big}, {"damaged after big", &damaged}, {"small after damaged", &small}};
  // Declared outside the loop on purpose, since reusing it is what is tested.
  md2modeldata_t record;
  for (const Step& s : steps) {
    int32_t magic;
    std::string reason;
    MD2_ParseModel(s.bytes->data(), static_cast<int32_t>(s.bytes->size()), md2placement_t(), record, magic, reason);
    same(record, Parse(*s.bytes), s.what);
  }
}


// The oracle's export of a file's first frame: per face corner, position
// and texture coordinate. Empty when the exporter can not be run.
struct objcorner_t {
  float x, y, z, s, t;
};
// Runs the exporter and reads back the OBJ text it wrote. Faces name positions and texture
// coordinates by number, so both are collected in file order and joined per corner. Lines of other
// kinds are skipped.
std::vector<objcorner_t> ExportFirstFrame(const std::string& md2, const std::string& obj) {
  int32_t exitcode = -1;
  auto ignore = [](const char*, int32_t, void*) {};
  // A tool that can not be started and one that reports an error both give an empty result, which
  // the test takes as a reason to skip.
  if (!Sys_RunPiped({"assimp", "export", md2, obj}, ignore, nullptr, exitcode) || exitcode != 0) return {};
  std::ifstream in(obj);
  std::vector<std::array<float, 3>> v;
  std::vector<std::array<float, 2>> vt;
  std::vector<objcorner_t> corners;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind;
    l >> kind;
    if (kind == "v") {
      std::array<float, 3> p;
      l >> p[0] >> p[1] >> p[2];
      v.push_back(p);
    } else if (kind == "vt") {
      std::array<float, 2> p;
      l >> p[0] >> p[1];
      vt.push_back(p);
    } else if (kind == "f") {
      std::string c;
      while (l >> c) {
        // OBJ indices start at 1. For "12/7/3", stoi stops at the first slash and gives 12, so a =
        // 11; the text after that slash gives 7, so b = 6. An index outside the lists makes at()
        // throw instead of reading past them.
        const size_t a = static_cast<size_t>(std::stoi(c)) - 1;
        const size_t b = static_cast<size_t>(std::stoi(c.substr(c.find('/') + 1))) - 1;
        corners.push_back({v.at(a)[0], v.at(a)[1], v.at(a)[2], vt.at(b)[0], vt.at(b)[1]});
      }
    }
  }
  return corners;
}

TEST(MD2Oracle, FirstFramesMatchTheOracleExport) {
  TTempFolder folder;
  // A hand-made file first, to check the mapping between the two forms; the
  // exporter wants bytes after the frames.
  std::vector<uint8_t> hand = MakeMD2(NamedFrames({"a1", "a2"}));
  hand.resize(hand.size() + 64, 0);
  // The header's end offset at 64 must follow the new length, 196 + 64 = 260 bytes.
  SetLe32(hand, 64, static_cast<int32_t>(hand.size()));
  folder.WriteFile("hand.md2", std::string(hand.begin(), hand.end()));
  const std::string models = "/usr/share/assimp/models/MD2/";
  const std::string files[] = {folder.Path() + "/hand.md2", models + "faerie.md2", models + "sydney.md2"};
  for (const std::string& file : files) {
    // Skipping ends the whole test. The hand-made file comes first, so where the exporter works it
    // has been compared before a missing model can stop the loop.
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "the oracle's models are not installed";
    const std::vector<objcorner_t> want = ExportFirstFrame(file, folder.Path() + "/out.obj");
    if (want.empty()) GTEST_SKIP() << "the oracle can not be run";
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    md2placement_t unit;
    // Scales of 1 keep the file's own units, which are what the exporter writes.
    unit.xscale = unit.yscale = unit.zscale = 1;
    md2result_t r;
    const md2modeldata_t m = Parse(bytes, &r, unit);
    ASSERT_EQ(r, MD2_LOADED) << file;
    // The loop below indexes our corners by the export's count, so differing counts have to stop
    // the test here.
    ASSERT_EQ(static_cast<size_t>(m.numcorners), want.size()) << file;
    // Ours are GL (y, z, x) and (s / w, t / h); the export holds (x, z, -y)
    // and (s / w, 1 - t / h), in the same corner order.
    int32_t wrong = 0;
    for (size_t c = 0; c < want.size(); ++c) {
      const float* g = &m.frames[0][3 * c];
      const float s = m.texcoords[2 * c], t = m.texcoords[2 * c + 1];
      const objcorner_t& w = want[c];
      // Undoes the two axis orders: a corner we hold as (20, 66, 49) must be exported as (49, 66,
      // -20). The tolerance allows for numbers that went through text.
      const bool same = std::fabs(w.x - g[2]) <= 1e-4f && std::fabs(w.y - g[1]) <= 1e-4f &&
                        std::fabs(w.z + g[0]) <= 1e-4f && std::fabs(w.s - s) <= 1e-4f && std::fabs(w.t - (1 - t)) <= 1e-4f;
      // The count rises for each wrong corner, but only the first five are printed, so a wholly
      // wrong model does not flood the output. The total is checked after the loop.
      if (!same && ++wrong <= 5)
        ADD_FAILURE() << file << " corner " << c << ": (" << w.x << ", " << w.y << ", " << w.z << ") against ("
                      << g[2] << ", " << g[1] << ", " << -g[0] << ")";
    }
    EXPECT_EQ(wrong, 0) << file;
  }
}

class MD2Models : public ::testing::Test {
 protected:
  // A range of 16 shows everything these tests draw, up to x = 12 for the merged frames. Anything
  // beyond it would be clipped and spoil the measured position.
  void SetUp() override { ResetMatrices(16); }
  // The smallest GL x drawn, -1 for nothing drawn.
  static float DrawnAt(const std::function<void()>& draw) {
    const std::vector<feedbackvertex_t> v = CaptureVertices(draw);
    if (v.empty()) return -1;
    float x = 1e9f;
    for (const feedbackvertex_t& p : v) x = std::min(x, GLX(p, 16));
    // Rounding to thousandths removes the small error of going to window coordinates and back.
    return std::round(x * 1000) / 1000;
  }
  std::unique_ptr<TMD2Model> Load(const std::string& name, const TDStringList* merge = nullptr) {
    // Scale 128 is a factor of 1 and the offsets are 0, so GL x equals the file's y.
    return std::make_unique<TMD2Model>(name, 0, 0, 0, 128, 128, 128, merge);
  }
  TModelContext context_;
};

TEST_F(MD2Models, DrawsFramesFromDisplayListsAndBlendsBetweenThem) {
  context_.Write("eight.md2", MakeMD2(NamedFrames({"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"})));
  std::unique_ptr<TMD2Model> model = Load("eight.md2");
  ASSERT_EQ(model->NumFrames(), 8);
  EXPECT_NE(context_.Printed().find("  Found external model eight.md2\r\n"), std::string::npos);
  struct Case {
    int32_t frame1, frame2;
    float fraction;
    float drawn;  // GL x of the frame drawn; -1 nothing
    int32_t listed;  // the frame that has a display list afterwards; -1 none
  };
  // Halfway between frames 3 and 7 gives 3 + 0.5 x 4 = 5. Fractions of 0.005 and 0.995 are close
  // enough to an end to draw that one frame from its list. A second frame of -1 means the first
  // alone, but one past the last draws nothing, even when the fraction is near 0.
  const Case cases[] = {
      {3, 7, 0.5f, 5.0f, -1},  // blended, no list touched
      {3, 7, 0.005f, 3.0f, 3}, {3, 7, 0.995f, 7.0f, 7}, {3, -1, 0.5f, 3.0f, 3}, {2, 2, 0.5f, 2.0f, 2},
      {8, 8, 0.0f, -1, -1},    {-1, -1, 0.0f, -1, -1},   {3, 9, 0.5f, -1, -1}, {3, 8, 0.995f, -1, -1},
  };
  for (const Case& c : cases) {
    // Lists stay from case to case, as frame 3 shows, so each case is compared with the state just
    // before it and not with an empty model.
    std::vector<uint32_t> before(8);
    for (int32_t f = 0; f < 8; ++f) before[static_cast<size_t>(f)] = model->DisplayList(f);
    EXPECT_FLOAT_EQ(DrawnAt([&] { model->Draw(c.frame1, c.frame2, c.fraction); }), c.drawn)
        << c.frame1 << " " << c.frame2 << " " << c.fraction;
    for (int32_t f = 0; f < 8; ++f) {
      if (f == c.listed) {
        EXPECT_NE(model->DisplayList(f), 0u) << f;
        EXPECT_TRUE(glIsList(model->DisplayList(f))) << f;
      } else {
        EXPECT_EQ(model->DisplayList(f), before[static_cast<size_t>(f)]) << f;
      }
    }
  }
  // Compiled once: drawing again calls the same list.
  const uint32_t list3 = model->DisplayList(3);
  EXPECT_FLOAT_EQ(DrawnAt([&] { model->DrawFrame(3); }), 3.0f);
  EXPECT_EQ(model->DisplayList(3), list3);
  // Both names are saved while the model exists, to ask OpenGL afterwards whether its destruction
  // deleted the lists.
  const uint32_t list7 = model->DisplayList(7);
  model.reset();
  EXPECT_FALSE(glIsList(list3));
  EXPECT_FALSE(glIsList(list7));
}

TEST_F(MD2Models, MergedFilesAppendFramesAndKeepTheirGroups) {
  context_.Write("main.md2", MakeMD2(NamedFrames({"run1", "run2"})));
  md2input_t other = NamedFrames({"run1", "jump1"});
  // Other vertex positions, the same triangle count.
  for (md2frameinput_t& f : other.frames)
    for (md2vertex_t& v : f.vertices) v.y = static_cast<uint8_t>(v.y + 10);
  context_.Write("other.md2", MakeMD2(other));
  TDStringList merge;
  merge.Add("other.md2");
  std::unique_ptr<TMD2Model> model = Load("main.md2", &merge);
  EXPECT_EQ(model->NumFrames(), 4);
  ASSERT_EQ(model->NumGroups(), 3);
  // Groups are not joined across files: the second RUN stays apart, and the merged ranges move up
  // by the two frames already there, so 0 and 1 become 2 and 3.
  const char* names[] = {"RUN", "RUN", "JUMP"};
  const int32_t starts[] = {0, 2, 3}, ends[] = {1, 2, 3};
  for (int32_t g = 0; g < 3; ++g) {
    EXPECT_EQ(model->FrameName(g), names[g]);
    EXPECT_EQ(model->StartFrame(g), starts[g]);
    EXPECT_EQ(model->EndFrame(g), ends[g]);
  }
  // Look-up by name ignores case and takes the first match, so "run" gives the main file's frames
  // 0 to 1 and not the merged frame 2.
  EXPECT_EQ(model->StartFrameByName("run"), 0);
  EXPECT_EQ(model->EndFrameByName("Run"), 1);
  EXPECT_EQ(model->StartFrameByName("jump"), 3);
  EXPECT_EQ(model->FrameIndex("walk"), -1);
  // Three groups make 3 the first index past the end. Bad indices get -1 or an empty name instead
  // of an error.
  EXPECT_EQ(model->StartFrame(3), -1);
  EXPECT_EQ(model->FrameName(-1), "");
  // The appended frames keep their own vertices.
  EXPECT_FLOAT_EQ(DrawnAt([&] { model->DrawFrame(2); }), 10.0f);
  EXPECT_FLOAT_EQ(DrawnAt([&] { model->DrawFrame(1); }), 1.0f);
}

TEST_F(MD2Models, MissingFilesWrongMagicAndFailedMergesAreFatal) {
  context_.Write("one.md2", MakeMD2(NamedFrames({"a1"})));
  md2input_t two = NamedFrames({"a1"});
  // Two triangles against one give 6 corners against 3, and frames can be merged only when these
  // agree.
  two.triangles.push_back(two.triangles[0]);
  context_.Write("two.md2", MakeMD2(two));
  std::vector<uint8_t> magic = MakeMD2(NamedFrames({"a1"}));
  // The bytes become I, D, P, 3, read lowest first as 0x33504449, which is the 860898377 in the
  // expected message.
  magic[3] = '3';
  context_.Write("magic.md2", magic);
  struct Case {
    const char* name;
    const char* merge;
    const char* error;
  };
  // A merge file that is absent fails with the same message as an absent main file; only a
  // mismatch in shape is reported by MergeFrames.
  const Case cases[] = {
      {"absent.md2", nullptr, "TMD2Model.Create(): Can not find model absent.md2!"},
      {"magic.md2", nullptr, "TMD2Model.Create(): Invalid MD2 model magic (860898377)!"},
      {"one.md2", "two.md2", "TMD2Model.MergeFrames(): Can not merge model \"two.md2\" into model \"one.md2\""},
      {"one.md2", "absent.md2", "TMD2Model.Create(): Can not find model absent.md2!"},
  };
  for (const Case& c : cases) {
    TDStringList merge;
    if (c.merge != nullptr) merge.Add(c.merge);
    try {
      Load(c.name, &merge);
      // Reached only when construction did not throw, which is a failure for each of these cases.
      ADD_FAILURE() << c.error;
    } catch (const TFatalError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST_F(MD2Models, ADamagedFileWarnsWithItsNameAndDrawsNothing) {
  std::vector<uint8_t> bytes = MakeMD2(NamedFrames({"a1", "a2"}));
  // Takes 5 bytes off the second frame. The first is still whole, yet the model must end up with
  // no frames at all, not with the part that could be read.
  bytes.resize(bytes.size() - 5);
  context_.Write("cut.md2", bytes);
  context_.ClearPrinted();
  std::unique_ptr<TMD2Model> model = Load("cut.md2");
  // Damage warns and lets the program go on, unlike a wrong magic, which is fatal. Only the start
  // of the message is compared, up to the file name, so the reason after it may be reworded.
  EXPECT_NE(context_.Printed().find("I_Warning: TMD2Model.Create(): cut.md2: "), std::string::npos)
      << context_.Printed();
  EXPECT_EQ(model->NumFrames(), 0);
  // Both ways of drawing have to cope with a model of no frames, the blended one and the one that
  // uses display lists.
  EXPECT_FLOAT_EQ(DrawnAt([&] { model->Draw(0, 1, 0.5f); }), -1);
  EXPECT_FLOAT_EQ(DrawnAt([&] { model->DrawFrame(0); }), -1);
}

}  // namespace
}  // namespace quarn
