/*
 * Decodes MD2 files into per-corner vertex arrays and draws them with fixed-function GL.
 * MD2_ParseModel checks the bytes, applies the placement and gathers frames into named groups;
 * LoadFile feeds it and sizes lists_ to one slot per frame. The public constructor then appends
 * the frames of each merge file through MergeFrames. DrawFrame compiles a frame's display list on
 * first use, while Draw picks a single frame or blends two. The frames, data_.numframes and lists_
 * must stay the same length, as one frame number indexes them all.
 */
#include "opengl/mdl_md2.h"

#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <utility>

#include "base/d_datafiles.h"
#include "base/d_morvel.h"
#include "base/i_system.h"
#include "base/w_pak.h"

namespace quarn {

namespace {

// Built byte by byte, lowest first, so neither the alignment of p nor the byte order of the
// machine matters: 49 44 50 32 gives 0x32504449.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
// The sign is extended: bytes FF FF give -1. Callers that want an index cast back to uint16_t and
// get 65535.
int32_t Get16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
float GetFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(Get32(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Header fields that are read (byte offsets).
// 256 MB of expanded vertices at most.
constexpr int64_t MD2_MAXEXPANDEDFLOATS = int64_t(64) << 20;

// The last field read ends at byte 52, inside MD2_HEADERSIZE, so one size check covers them all.
constexpr int32_t HDR_SKINWIDTH = 8, HDR_SKINHEIGHT = 12, HDR_FRAMESIZE = 16, HDR_NUMXYZ = 24,
                  HDR_NUMST = 28, HDR_NUMTRIS = 32, HDR_NUMFRAMES = 40, HDR_OFSST = 48;

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (CharUpperAscii(a[i]) != CharUpperAscii(b[i])) return false;
  return true;
}

}  // namespace

// "run01" becomes "RUN" and "stand1" becomes "STAND". A name without a number also loses its last
// character, and one with three digits keeps the first: "run123" gives "RUN1".
std::string MD2_FrameGroupName(const std::string& framename) {
  std::string s = UpperCaseAscii(TrimText(framename));
  if (s.size() >= 2 && s[s.size() - 2] >= '0' && s[s.size() - 2] <= '9')
    s.resize(s.size() - 2);
  else if (!s.empty())
    s.resize(s.size() - 1);
  return s;
}

// The counts and groups in out are filled in only after the checks that can refuse the file, so a
// failure leaves an empty model with zero frames and corners. For a wrong magic, reason is left
// untouched.
md2result_t MD2_ParseModel(const uint8_t* data, int32_t size, const md2placement_t& placement,
                           md2modeldata_t& out, int32_t& magic, std::string& reason) {
  // A record read again keeps its frame and coordinate buffers: the frames
  // are expanded per corner, and touching that much fresh memory costs far
  // more than decoding it. On failure they are freed with the rest.
  std::vector<std::vector<float>> frames = std::move(out.frames);
  std::vector<float> texcoords = std::move(out.texcoords);
  out = md2modeldata_t();
  magic = 0;
  if (data == nullptr || size < 4) {
    reason = "the file is shorter than its magic";
    return MD2_DAMAGED;
  }
  magic = Get32(data);
  if (static_cast<uint32_t>(magic) != MD2_MAGIC) return MD2_BADMAGIC;
  if (size < MD2_HEADERSIZE) {
    reason = "the file is shorter than its header";
    return MD2_DAMAGED;
  }
  const int32_t skinwidth = Get32(data + HDR_SKINWIDTH), skinheight = Get32(data + HDR_SKINHEIGHT);
  const int32_t framesize = Get32(data + HDR_FRAMESIZE), numxyz = Get32(data + HDR_NUMXYZ);
  const int32_t numst = Get32(data + HDR_NUMST), numtris = Get32(data + HDR_NUMTRIS);
  const int32_t numframes = Get32(data + HDR_NUMFRAMES), ofsst = Get32(data + HDR_OFSST);
  // Negative counts are refused first, since the sums below and the casts to size_t rely on counts
  // of zero or more.
  if (numxyz < 0 || numst < 0 || numtris < 0 || numframes < 0) {
    reason = "a negative count";
    return MD2_DAMAGED;
  }
  // 100 vertices need 40 + 4 * 100 = 440 bytes. The sum is done in 64 bits so that a huge count
  // cannot wrap round and pass. It also proves framesize positive, which the end of the frames
  // below depends on.
  if (static_cast<int64_t>(framesize) < MD2_FRAMEHEADERSIZE + 4 * static_cast<int64_t>(numxyz)) {
    reason = FormatText("frame size %d is too small for %d vertices", framesize, numxyz);
    return MD2_DAMAGED;
  }
  // Texture coordinates, triangles and frames lie one after the other.
  const int64_t stend = static_cast<int64_t>(ofsst) + 4 * static_cast<int64_t>(numst);
  const int64_t trisend = stend + 12 * static_cast<int64_t>(numtris);
  const int64_t framesend = trisend + static_cast<int64_t>(framesize) * numframes;
  // No part has a negative length, so checking the last end against the size bounds the earlier
  // ones too.
  if (ofsst < 0 || framesend > size) {
    reason = "texture coordinates, triangles or frames lie past the end of the file";
    return MD2_DAMAGED;
  }
  const int64_t corners64 = 3 * static_cast<int64_t>(numtris);
  // The cast cannot overflow: the triangles, at 12 bytes each, were just shown to fit in a file
  // whose size is an int32_t.
  const int32_t numcorners = static_cast<int32_t>(corners64);
  // Every frame is expanded per corner: refuse what would not fit in memory.
  if (corners64 * 3 * numframes > MD2_MAXEXPANDEDFLOATS) {
    reason = FormatText("%d frames of %d corners are too large", numframes, numcorners);
    return MD2_DAMAGED;
  }

  // Corners in reversed order, each naming its vertex.
  std::vector<int32_t> cornervertex(static_cast<size_t>(numcorners));
  texcoords.resize(static_cast<size_t>(numcorners) * 2);
  const uint8_t* st = data + ofsst;
  const uint8_t* tri = data + stend;
  for (int32_t t = 0; t < numtris; ++t, tri += 12) {
    for (int32_t k = 0; k < 3; ++k) {
      // 2 - k walks the triangle backwards, so corners (a, b, c) are stored as (c, b, a), which
      // turns the winding round. The coordinate index 6 bytes further on is read in the same
      // order, so each corner keeps its own pair.
      const int32_t v = static_cast<uint16_t>(Get16(tri + 2 * (2 - k)));
      const int32_t s = static_cast<uint16_t>(Get16(tri + 6 + 2 * (2 - k)));
      // Both indices come from uint16_t and cannot be negative, so the upper bound is enough.
      if (v >= numxyz || s >= numst) {
        reason = FormatText("triangle %d names vertex %d or texture coordinate %d past their counts", t, v, s);
        return MD2_DAMAGED;
      }
      const size_t c = static_cast<size_t>(3 * t + k);
      cornervertex[c] = v;
      // A skin size of 0 gives coordinates 0 rather than a division by zero.
      const int32_t ss = Get16(st + 4 * s), tt = Get16(st + 4 * s + 2);
      texcoords[2 * c] = skinwidth != 0 ? static_cast<float>(ss) / static_cast<float>(skinwidth) : 0.0f;
      texcoords[2 * c + 1] = skinheight != 0 ? static_cast<float>(tt) / static_cast<float>(skinheight) : 0.0f;
    }
  }

  // Frames kept from an earlier read hold on to their inner buffers, which the resize of out3
  // below can use again.
  frames.resize(static_cast<size_t>(numframes));
  // Only frames in the file bound the vertex count: none, no vertices.
  std::vector<float> vertices(numframes > 0 ? static_cast<size_t>(numxyz) * 3 : 0);
  const uint8_t* frame = data + trisend;
  for (int32_t f = 0; f < numframes; ++f, frame += framesize) {
    float scale[3], translate[3];
    for (int32_t a = 0; a < 3; ++a) {
      scale[a] = GetFloat(frame + 4 * a);
      translate[a] = GetFloat(frame + 12 + 4 * a);
    }
    // The name ends at a NUL or after its 16 characters.
    const char* name = reinterpret_cast<const char*>(frame + 24);
    const std::string framename(name, strnlen(name, 16));
    // Scale and offset belong to the file's axes, because they are applied before the axes are
    // swapped below: xoffset ends up in GL's z.
    const float mul[3] = {placement.xscale, placement.yscale, placement.zscale};
    const float add[3] = {placement.xoffset, placement.yoffset, placement.zoffset};
    const uint8_t* vx = frame + MD2_FRAMEHEADERSIZE;
    for (int32_t v = 0; v < numxyz; ++v, vx += 4)
      for (int32_t a = 0; a < 3; ++a)
        vertices[static_cast<size_t>(3 * v + a)] = (static_cast<float>(vx[a]) * scale[a] + translate[a]) * mul[a] + add[a];
    std::vector<float>& out3 = frames[static_cast<size_t>(f)];
    out3.resize(static_cast<size_t>(numcorners) * 3);
    for (int32_t c = 0; c < numcorners; ++c) {
      const float* p = &vertices[static_cast<size_t>(3 * cornervertex[static_cast<size_t>(c)])];
      // The file's (x, y, z) is GL's (y, z, x).
      out3[static_cast<size_t>(3 * c)] = p[1];
      out3[static_cast<size_t>(3 * c + 1)] = p[2];
      out3[static_cast<size_t>(3 * c + 2)] = p[0];
    }
    const std::string group = MD2_FrameGroupName(framename);
    bool seen = false;
    // Frames STAND1, STAND2, RUN1 give STAND 0 to 1 and RUN 2 to 2. A group is one range from its
    // first to its last frame, so a name that comes back later stretches the range over the frames
    // between.
    for (md2group_t& g : out.groups)
      if (g.name == group) {
        g.info.EndFrame = f;
        seen = true;
        break;
      }
    if (!seen) out.groups.push_back(md2group_t{group, TFrameIndexInfo(f, f)});
  }
  out.frames = std::move(frames);
  out.texcoords = std::move(texcoords);
  out.numframes = numframes;
  out.numcorners = numcorners;
  return MD2_LOADED;
}

// Takes the owner's placement, already divided by 128, so a merged file is placed like the main
// one and not divided twice.
TMD2Model::TMD2Model(const std::string& name, const md2placement_t& placement)
    : name_(name), placement_(placement) {
  PrintFormatted("  Found external model %s\r\n", name);
  LoadFile();
}

TMD2Model::TMD2Model(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const TDStringList* framemerge)
    : name_(name) {
  PrintFormatted("  Found external model %s\r\n", name);
  // Must be set before LoadFile, which bakes the placement into the vertices; changing it
  // afterwards would move nothing.
  placement_.xoffset = xoffset / 128.0f;
  placement_.yoffset = yoffset / 128.0f;
  placement_.zoffset = zoffset / 128.0f;
  placement_.xscale = xscale / 128.0f;
  placement_.yscale = yscale / 128.0f;
  placement_.zscale = zscale / 128.0f;
  LoadFile();
  if (framemerge == nullptr) return;
  for (int32_t i = 0; i < framemerge->Count(); ++i) {
    const std::string& other = framemerge->Get(i);
    // The merged model is temporary: its frames are copied into this one and it is freed at the
    // end of the turn. It was never drawn, so it has no display lists to delete.
    std::unique_ptr<TMD2Model> merged(new TMD2Model(other, placement_));
    if (!MergeFrames(merged.get()))
      I_Error("TMD2Model.MergeFrames(): Can not merge model \"%s\" into model \"%s\"", other, name_);
  }
}

void TMD2Model::LoadFile() {
  std::unique_ptr<TPakStream> stream = MDL_OpenModelFile(name_);
  if (stream == nullptr) I_Error("TMD2Model.Create(): Can not find model %s!", name_);
  const int32_t size = stream->Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  const int32_t got = bytes.empty() ? 0 : stream->Read(bytes.data(), size);
  stream.reset();
  int32_t magic = 0;
  std::string reason;
  const md2result_t result =
      MD2_ParseModel(bytes.data(), got > 0 ? got : 0, placement_, data_, magic, reason);
  if (result == MD2_BADMAGIC) I_Error("TMD2Model.Create(): Invalid MD2 model magic (%d)!", magic);
  // A damaged file leaves a model that draws nothing.
  if (result == MD2_DAMAGED) I_Warning(FormatText("TMD2Model.Create(): %s: %s\r\n", name_, reason));
  // 0 marks a frame whose list has not been compiled yet.
  lists_.assign(static_cast<size_t>(data_.numframes), 0);
}

// Once a frame has been drawn, the GL context that holds its list must still be current here.
TMD2Model::~TMD2Model() {
  for (uint32_t list : lists_)
    if (list != 0) glDeleteLists(list, 1);
}

bool TMD2Model::MergeFrames(TBaseModel* other) {
  auto* md2 = dynamic_cast<TMD2Model*>(other);
  // Appended frames are drawn with this model's texture coordinates, which are stored per corner,
  // so the corner counts must agree.
  if (md2 == nullptr || md2->data_.numcorners != data_.numcorners) return false;
  // Groups are shifted by the old frame count, so this must come before numframes grows: merged
  // into a model of 40 frames, a group 0 to 5 becomes 40 to 45. A repeated group name gets an
  // entry of its own, and FrameIndex finds the earlier one.
  for (const md2group_t& g : md2->data_.groups)
    data_.groups.push_back(md2group_t{g.name, TFrameIndexInfo(g.info.StartFrame + data_.numframes,
                                                              g.info.EndFrame + data_.numframes)});
  for (const std::vector<float>& f : md2->data_.frames) data_.frames.push_back(f);
  data_.numframes += md2->data_.numframes;
  lists_.resize(static_cast<size_t>(data_.numframes), 0);
  return true;
}

// An unknown group gives -1, as FrameIndex does for an unknown name, so the ByName lookups can
// chain the two without a check of their own.
int32_t TMD2Model::StartFrame(int32_t group) const {
  if (group < 0 || group >= NumGroups()) return -1;
  return data_.groups[static_cast<size_t>(group)].info.StartFrame;
}

int32_t TMD2Model::EndFrame(int32_t group) const {
  if (group < 0 || group >= NumGroups()) return -1;
  return data_.groups[static_cast<size_t>(group)].info.EndFrame;
}

// The result is a group's index, not a frame number; StartFrame and EndFrame turn it into frames.
// Case is ignored.
int32_t TMD2Model::FrameIndex(const std::string& name) const {
  for (size_t i = 0; i < data_.groups.size(); ++i)
    if (SameTextAscii(data_.groups[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TMD2Model::StartFrameByName(const std::string& name) const { return StartFrame(FrameIndex(name)); }
int32_t TMD2Model::EndFrameByName(const std::string& name) const { return EndFrame(FrameIndex(name)); }

std::string TMD2Model::FrameName(int32_t group) const {
  if (group < 0 || group >= NumGroups()) return std::string();
  return data_.groups[static_cast<size_t>(group)].name;
}

uint32_t TMD2Model::DisplayList(int32_t frame) const {
  if (frame < 0 || frame >= data_.numframes) return 0;
  return lists_[static_cast<size_t>(frame)];
}

void TMD2Model::DrawFrame(int32_t frame) {
  // Frame numbers reach here unchecked from the model definitions.
  if (frame < 0 || frame >= data_.numframes) return;
  // A reference, so the list made below is stored in the slot for the next call.
  uint32_t& list = lists_[static_cast<size_t>(frame)];
  if (list != 0) {
    glCallList(list);
    return;
  }
  list = glGenLists(1);
  // Compiling and executing together makes the first call draw the frame as well as record it.
  glNewList(list, GL_COMPILE_AND_EXECUTE);
  const std::vector<float>& v = data_.frames[static_cast<size_t>(frame)];
  glBegin(GL_TRIANGLES);
  for (int32_t c = 0; c < data_.numcorners; ++c) {
    glTexCoord2f(data_.texcoords[static_cast<size_t>(2 * c)], data_.texcoords[static_cast<size_t>(2 * c + 1)]);
    glVertex3fv(&v[static_cast<size_t>(3 * c)]);
  }
  glEnd();
  glEndList();
}

void TMD2Model::Draw(int32_t frame1, int32_t frame2, float fraction) {
  // A negative frame2 means there is nothing to blend towards. This close to either end the blend
  // would hardly show, so the compiled list is used instead.
  if (frame1 == frame2 || frame2 < 0 || fraction < 0.01f) {
    DrawFrame(frame1);
    return;
  }
  if (fraction > 0.99f) {
    DrawFrame(frame2);
    return;
  }
  // frame2 cannot be negative here, so just its upper bound is left to check.
  if (frame1 < 0 || frame1 >= data_.numframes || frame2 >= data_.numframes) return;
  const std::vector<float>& a = data_.frames[static_cast<size_t>(frame1)];
  const std::vector<float>& b = data_.frames[static_cast<size_t>(frame2)];
  // At fraction 0.25 each coordinate is 0.75 of frame1 plus 0.25 of frame2. The result changes
  // with the fraction, so it is sent directly and not kept in a list.
  const float keep = 1.0f - fraction;
  glBegin(GL_TRIANGLES);
  for (int32_t c = 0; c < data_.numcorners; ++c) {
    glTexCoord2fv(&data_.texcoords[static_cast<size_t>(2 * c)]);
    const size_t i = static_cast<size_t>(3 * c);
    glVertex3f(keep * a[i] + fraction * b[i], keep * a[i + 1] + fraction * b[i + 1],
               keep * a[i + 2] + fraction * b[i + 2]);
  }
  glEnd();
}

}  // namespace quarn
