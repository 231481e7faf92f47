/*
 * Reads MODELDEF text into tables of models, textures and state bindings, and draws the models
 * bound to a thing's current state. The parser fills the tables, and SC_AddModelState hangs each
 * binding's row number on the state it names. At draw time gly_DrawSpriteModels sets the thing's
 * matrix and walks that state's list; gly_DrawModel then looks up the row, sets blending and
 * texture, and chooses between a still frame and a blend towards the next state's frame. Cars have
 * their own path through the I3D model. The definitions must be parsed before drawing, and a new
 * parse empties the tables first.
 */
#include "opengl/gl_models.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/c_cmds.h"
#include "base/i_system.h"
#include "base/m_defs.h"
#include "base/sc_engine.h"
#include "base/w_pak.h"
#include "base/w_wad.h"
#include "definitions/sc_actordef.h"
#include "definitions/sc_states.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_tex.h"
#include "opengl/mdl_dllmodel.h"
#include "opengl/mdl_i3d.h"
#include "opengl/mdl_md2.h"
#include "opengl/mdl_vzmodel.h"
#include "opengl/r_intrpl.h"
#include "opengl/vx_base.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "racing/quarn_cars.h"

namespace quarn {

// Rows are known by their index: a state's list holds indexes into modelstates, whose rows hold
// indexes into modelinfo and modeltextures. Rows are therefore appended and not moved or removed
// singly.
std::vector<modelinfo_t> modelinfo;
// Kept equal to the vector's size by hand. The range checks use this count, so code that grows or
// clears the table must set it too.
int32_t nummodelinfo = 0;
std::vector<modeltexture_t> modeltextures;
int32_t nummodeltextures = 0;
std::vector<modelstate_t> modelstates;
int32_t nummodelstates = 0;

namespace {

bool modelmappingadded = false;

// The extension from the last "." on, dot included, upper-cased.
std::string ModelExtension(const std::string& name) {
  // The dot stays in the result, so "car.i3d" gives ".I3D". A name without a dot gives an empty
  // string, which matches no model type in the TModel constructor.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCaseAscii(name.substr(dot));
}

// The parser fills one entry over and over; without this the next model would inherit the offsets,
// scales and merge list of the one before.
void ResetPlacement(modelinfo_t& entry) {
  entry.xoffset = entry.yoffset = entry.zoffset = 0;
  entry.xscale = entry.yscale = entry.zscale = 1.0f;
  entry.framemerge.reset();
}

// The list is made with its first name, so a null list means that no frames are merged.
void AddFrameMerge(modelinfo_t& entry, const std::string& name) {
  if (entry.framemerge == nullptr) entry.framemerge = std::make_unique<TDStringList>();
  entry.framemerge->Add(name);
}

// The keywords, one item per line of alternatives; the index is the item.
const char* const kModelDefKeywords[16] = {
    "MODELDEF, MODELDEFINITION", "STATE",          "OFFSET, ZOFFSET, OFFSETZ", "SCALE",
    "TEXTURE",                   "FRAME, FRAME1, STARTFRAME", "FRAME2, ENDFRAME, NEXTFRAME", "MODEL",
    "FRAMEMERGE",                "TRANSPARENCY",   "XOFFSET, OFFSETX",          "YOFFSET, OFFSETY",
    "XSCALE, SCALEX",            "YSCALE, SCALEY", "ZSCALE, SCALEZ",            "PROC",
};

// Each value is the row of its keywords in kModelDefKeywords, so both must change together: FRAME,
// FRAME1 and STARTFRAME share row 5, which is KW_FRAME.
enum : int32_t {
  KW_MODELDEF, KW_STATE, KW_OFFSET, KW_SCALE, KW_TEXTURE, KW_FRAME, KW_FRAME2, KW_MODEL,
  KW_FRAMEMERGE, KW_TRANSPARENCY, KW_XOFFSET, KW_YOFFSET, KW_XSCALE, KW_YSCALE, KW_ZSCALE, KW_PROC
};

// The render style of the sprite for one model binding, and its undoing.
enum : int32_t { STYLE_NONE, STYLE_SHADOW, STYLE_TRANSLUCENT, STYLE_ADDITIVE, STYLE_SUBTRACTIVE };

// The first matching case wins, in the order shadow, translucent, additive, subtractive. The
// result must go to UndoModelStyle after drawing, since blending and alpha test stay changed until
// then. The colour carries the sprite's light, except for shadows, which have a fixed dark one.
int32_t SetModelStyle(const glsprite_t& sprite, float transparency) {
  const float l = sprite.light;
  if ((sprite.flags & GLS_SHADOW) != 0) {
    // Darkens what is already on the screen. With a white, opaque texel modulated by this colour,
    // the result is 0.2 + (1 - 0.33) = 0.87 of the old pixel. The alpha limit drops to 0.1 because
    // 0.33 would fail the usual test at 0.5.
    glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GEQUAL, 0.1f);
    glColor4f(0.2f, 0.2f, 0.2f, 0.33f);
    return STYLE_SHADOW;
  }
  // No blend function is set here: this case relies on the source-alpha blending that
  // UndoModelStyle leaves behind. The sprite's own alpha takes precedence over the binding's
  // transparency.
  if ((sprite.flags & GLS_TRANSLUCENT) != 0 || transparency < 0.9999f) {
    glAlphaFunc(GL_GEQUAL, 0.01f);
    glColor4f(l, l, l, (sprite.flags & GLS_TRANSLUCENT) != 0 ? sprite.alpha : transparency);
    return STYLE_TRANSLUCENT;
  }
  if ((sprite.flags & GLS_ADDITIVE) != 0) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glAlphaFunc(GL_GEQUAL, 0.01f);
    glColor4f(l, l, l, sprite.alpha);
    return STYLE_ADDITIVE;
  }
  if ((sprite.flags & GLS_SUBTRACTIVE) != 0) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // With the order reversed, the model's colour times its alpha is taken away from the screen
    // instead of added. The equation is separate state from the blend function, so it needs its
    // own undoing.
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    glAlphaFunc(GL_GEQUAL, 0.01f);
    glColor4f(l, l, l, sprite.alpha);
    return STYLE_SUBTRACTIVE;
  }
  glColor4f(l, l, l, 1.0f);
  return STYLE_NONE;
}

// Sets fixed values rather than saved ones, so models must be drawn from a state with just this
// blending and alpha limit. STYLE_NONE changed nothing but the colour, which the callers that draw
// whole sprites set back to white.
void UndoModelStyle(int32_t style) {
  if (style == STYLE_NONE) return;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glAlphaFunc(GL_GEQUAL, 0.5f);
  if (style == STYLE_SUBTRACTIVE) glBlendEquation(GL_FUNC_ADD);
}

// The sprite's position, turned to the thing's heading and body drift.
void PushThingMatrix(const glsprite_t& sprite) {
  // The matrix stays pushed on return; the caller must pop it once the models are drawn.
  glPushMatrix();
  glTranslatef(sprite.x, sprite.y, sprite.z);
  // A full turn is 2^32, so 0x40000000 is 90 degrees and comes out as a rotation of 0 after the 90
  // are taken off. The sum is made in 64 bits so that adding the drift does not wrap, and divided
  // as a double to keep the low bits.
  const int64_t angle = static_cast<int64_t>(sprite.mo->angle) + sprite.mo->drift;
  glRotatef(static_cast<float>(static_cast<double>(angle) / (4294967296.0 / 360.0) - 90.0), 0, 1, 0);
}

// Null for an index out of range, a row without a model or a model of another kind. The check of
// the kind is what makes the cast valid.
TI3DModel* I3DModelOf(int32_t model) {
  if (model < 0 || model >= nummodelinfo) return nullptr;
  TModel* m = modelinfo[static_cast<size_t>(model)].model.get();
  if (m == nullptr || m->kind != MDL_I3D) return nullptr;
  return static_cast<TI3DModel*>(m->model.get());
}

}  // namespace

// ---------------------------------------------------------------------------
// The model facade
// ---------------------------------------------------------------------------

TModel::TModel(const std::string& name, const std::string& procname, float xoffset, float yoffset, float zoffset,
               float xscale, float yscale, float zscale, const TDStringList* framemerge) {
  // The extension alone picks the class, and kind must be set along with it because later casts
  // and the choice of frames go by kind. Script and compiled models share one class and differ
  // here just in kind. The procedure name is used by DLL models alone.
  const std::string ext = ModelExtension(name);
  if (ext == ".MD2") {
    kind = MDL_MD2;
    model = std::make_unique<TMD2Model>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
  } else if (ext == ".I3D") {
    kind = MDL_I3D;
    model = std::make_unique<TI3DModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
  } else if (ext == ".VZMODEL" || ext == ".TXT") {
    kind = MDL_SCRIPT;
    model = std::make_unique<TVZModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
  } else if (ext == ".DMX") {
    kind = MDL_COMPILED;
    model = std::make_unique<TVZModel>(name, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
  } else if (ext == ".DLL") {
    kind = MDL_DLL;
    model =
        std::make_unique<TDLLModel>(name, procname, xoffset, yoffset, zoffset, xscale, yscale, zscale, framemerge);
  } else {
    I_Error("TModel.Create(): Invalid model type \"%s\"", ext);
  }
}

TModel::~TModel() = default;

// The scale is fixed point with 65536 as 1, so 32768 draws at half size. It multiplies the matrix
// already set for the thing, so the model grows around the thing's position; at full size the
// extra matrix is spared.
void TModel::Draw(int32_t frame1, int32_t frame2, float fraction, fixed_t scale) {
  if (scale == FRACUNIT) {
    model->Draw(frame1, frame2, fraction);
    return;
  }
  const float s = static_cast<float>(scale) / 65536.0f;
  glPushMatrix();
  glScalef(s, s, s);
  model->Draw(frame1, frame2, fraction);
  glPopMatrix();
}

void TModel::DrawFrame(int32_t frame, fixed_t scale) {
  if (scale == FRACUNIT) {
    model->DrawFrame(frame);
    return;
  }
  const float s = static_cast<float>(scale) / 65536.0f;
  glPushMatrix();
  glScalef(s, s, s);
  model->DrawFrame(frame);
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

int32_t SC_AddModel(const modelinfo_t& entry) {
  // A definition that never got its file name has nothing to load.
  if (entry.name.empty()) return -1;
  // The first definition of a name wins: a later one gets the existing index back and its offsets,
  // scales and merge list are dropped.
  for (int32_t i = 0; i < nummodelinfo; ++i)
    if (modelinfo[static_cast<size_t>(i)].name == entry.name) return i;
  modelinfo_t added;
  added.name = entry.name;
  added.procname = entry.procname;
  added.xoffset = entry.xoffset;
  added.yoffset = entry.yoffset;
  added.zoffset = entry.zoffset;
  added.xscale = entry.xscale;
  added.yscale = entry.yscale;
  added.zscale = entry.zscale;
  // The merge list is copied string by string, as the parser keeps its entry and resets it for the
  // next model.
  if (entry.framemerge != nullptr && entry.framemerge->Count() > 0) {
    added.framemerge = std::make_unique<TDStringList>();
    for (int32_t i = 0; i < entry.framemerge->Count(); ++i) added.framemerge->Add(entry.framemerge->Get(i));
  }
  modelinfo.push_back(std::move(added));
  nummodelinfo = static_cast<int32_t>(modelinfo.size());
  modelinfo_t& row = modelinfo.back();
  // Built from the stored row and not from the caller's entry, so the merge list handed over
  // belongs to the table. That list keeps its address when the vector grows and moves its rows.
  row.model = std::make_unique<TModel>(row.name, row.procname, row.xoffset, row.yoffset, row.zoffset, row.xscale,
                                       row.yscale, row.zscale, row.framemerge.get());
  return nummodelinfo - 1;
}

int32_t SC_AddModelTexture(const std::string& name) {
  for (int32_t i = 0; i < nummodeltextures; ++i)
    if (modeltextures[static_cast<size_t>(i)].name == name) return i;
  modeltexture_t added;
  added.name = LeftText(name, 64);
  // Without precaching the texture stays 0, which gly_DrawModel takes as the sign to load it at
  // first use.
  if (gl_precachemodeltextures) added.texture = gly_LoadModelTexture(added.name, true, GL_REPEAT);
  modeltextures.push_back(std::move(added));
  nummodeltextures = static_cast<int32_t>(modeltextures.size());
  return nummodeltextures - 1;
}

void SC_AddModelState(const modelstate_t& binding) {
  if (binding.state < 0) return;
  modelstates.push_back(binding);
  nummodelstates = static_cast<int32_t>(modelstates.size());
  // A state number past the table keeps its row in modelstates but is linked to no state, so
  // drawing by state does not reach it.
  if (binding.state >= numstates) return;
  state_t& st = states[binding.state];
  if (st.models == nullptr) st.models = std::make_unique<TStateBindingList>();
  st.models->push_back(std::make_unique<TModelStateBinding>(nummodelstates - 1));
}

void gly_ClearModelTextures() {
  // Textures loaded on demand can be dropped at will: the row keeps the name, and gly_DrawModel
  // loads it again when it finds 0. Precached ones stay.
  if (gl_precachemodeltextures) return;
  for (modeltexture_t& t : modeltextures) {
    if (t.texture != 0) glDeleteTextures(1, &t.texture);
    t.texture = 0;
  }
}

void gly_FreeModelDefinitions() {
  modelinfo.clear();
  nummodelinfo = 0;
  // The texture names are held in these rows, so OpenGL must free them before the rows go.
  for (modeltexture_t& t : modeltextures)
    if (t.texture != 0) glDeleteTextures(1, &t.texture);
  modeltextures.clear();
  nummodeltextures = 0;
  modelstates.clear();
  nummodelstates = 0;
}

// ---------------------------------------------------------------------------
// MODELDEF
// ---------------------------------------------------------------------------

void SC_ParseModelDefinition(const std::string& text) {
  if (devparm) SC_ListDefinitionText("SC_ParseModelDefinition(): Parsing MODELDEF lump:\r\n", text);
  TTokenList keywords;
  for (const char* k : kModelDefKeywords) keywords.Add(k);
  TScriptEngine sc(text);
  modelinfo_t entry;
  modelstate_t binding;
  // Set while a block is open. A block is normally stored when a foreign token ends it; if the
  // text ends first, no such token comes, and the two lines at the bottom store it instead.
  bool modelpending = false, statepending = false;
  auto keyword = [&] { return keywords.IndexOfToken(UpperCaseAscii(sc.TokenString())); };

  while (sc.GetString()) {
    const int32_t item = keyword();
    if (item == KW_MODELDEF) {
      entry.name.clear();
      entry.procname.clear();
      ResetPlacement(entry);
      modelpending = true;
      if (!sc.GetString()) {
        I_WarningFmt("SC_ParseModelDefinition(): Token expected at line %d\r\n", sc.Line);
        break;
      }
      // Upper-casing makes the exact name comparison in SC_AddModel ignore the case used in the
      // text.
      entry.name = LeftText(UpperCaseAscii(sc.TokenString()), 64);
      while (sc.GetString()) {
        const int32_t k = keyword();
        if (k == KW_OFFSET || k == KW_XOFFSET || k == KW_YOFFSET || k == KW_SCALE || k == KW_XSCALE ||
            k == KW_YSCALE || k == KW_ZSCALE) {
          sc.MustGetFloat();
          const float v = sc.Float;
          // A plain OFFSET is the z offset. SCALE sets all three axes, so SCALE 2 XSCALE 3 gives
          // 3, 2, 2, while XSCALE 3 SCALE 2 gives 2, 2, 2.
          if (k == KW_OFFSET) entry.zoffset = v;
          else if (k == KW_XOFFSET) entry.xoffset = v;
          else if (k == KW_YOFFSET) entry.yoffset = v;
          else if (k == KW_SCALE) entry.xscale = entry.yscale = entry.zscale = v;
          else if (k == KW_XSCALE) entry.xscale = v;
          else if (k == KW_YSCALE) entry.yscale = v;
          else entry.zscale = v;
        } else if (k == KW_FRAMEMERGE) {
          sc.MustGetString();
          AddFrameMerge(entry, UpperCaseAscii(sc.TokenString()));
        } else if (k == KW_PROC) {
          sc.MustGetString();
          entry.procname = LeftText(sc.TokenString(), 48);
        } else {
          // The token that is no model option closes the block and is put back, so that the outer
          // loop can read it as the start of the next one.
          SC_AddModel(entry);
          modelpending = false;
          sc.UnGet();
          break;
        }
      }
    } else if (item == KW_STATE) {
      binding = modelstate_t();
      statepending = true;
      ResetPlacement(entry);
      if (!sc.GetString()) {
        I_WarningFmt("SC_ParseModelDefinition(): Token expected at line %d\r\n", sc.Line);
        break;
      }
      const std::string statename = sc.TokenString();
      const int32_t st = statenames != nullptr ? statenames->IndexOfToken(UpperCaseAscii(statename)) : -1;
      if (st < 0) I_WarningFmt("SC_ParseModelDefinition(): Unknown state \"%s\" at line %d\r\n", statename, sc.Line);
      binding.state = st < 0 ? 0 : st;
      while (sc.GetString()) {
        const int32_t k = keyword();
        if (k == KW_TEXTURE) {
          sc.MustGetString();
          binding.texture = SC_AddModelTexture(UpperCaseAscii(sc.TokenString()));
        } else if (k == KW_FRAME) {
          sc.MustGetInteger();
          binding.startframe = sc.Number;
          // A negative endframe counts as not given, so FRAME 3 alone stands still at 3. A FRAME2
          // 7 read earlier is kept, and the two may come in either order.
          if (binding.endframe < 0) binding.endframe = sc.Number;
        } else if (k == KW_FRAME2) {
          sc.MustGetInteger();
          binding.endframe = sc.Number;
        } else if (k == KW_MODEL) {
          sc.MustGetString();
          // A model already defined is found by name and keeps its placement; an unknown one is
          // added here with default placement. A MODELDEF for the same name must therefore come
          // before this, or its settings are ignored.
          entry.name = LeftText(UpperCaseAscii(sc.TokenString()), 64);
          entry.procname.clear();
          ResetPlacement(entry);
          binding.model = SC_AddModel(entry);
        } else if (k == KW_TRANSPARENCY) {
          sc.MustGetFloat();
          binding.transparency = sc.Float;
        } else {
          SC_AddModelState(binding);
          statepending = false;
          sc.UnGet();
          break;
        }
      }
    } else {
      // Also reached by a known keyword in the wrong block: TEXTURE inside a MODELDEF ends that
      // block, then is reported here, and its argument is read as a further token.
      I_WarningFmt("SC_ParseModelDefinition(): Unknown token \"%s\" at line %d\r\n",
                   UpperCaseAscii(sc.TokenString()), sc.Line);
    }
  }
  if (modelpending) SC_AddModel(entry);
  if (statepending) SC_AddModelState(binding);
}

void SC_ParseModelDefinitionText(const std::string& text) { SC_ParseModelDefinition(SC_Preprocess(text, false)); }

void SC_ParseModelDefinitionLumps() { W_ForEachDefinitionText("MODELDEF", SC_ParseModelDefinitionText); }

void SC_ParseModelDefinitions() {
  gly_FreeModelDefinitions();
  PrintText("SC_ParseModelDefinitions: Parsing MODELDEF lumps.\r\n");
  SC_ParseModelDefinitionLumps();
  // The tables can be parsed again, but the console command is to be added once.
  if (!modelmappingadded) {
    C_AddCmd("modelmapping", C_CmdModelMapping);
    modelmappingadded = true;
  }
}

void C_CmdModelMapping(const std::string&, const std::string&) { gly_PrintSpawnStateMapping(&state_t::models, "model"); }

// ---------------------------------------------------------------------------
// The scene's models
// ---------------------------------------------------------------------------

void gly_DrawModel(const glsprite_t& sprite, int32_t index) {
  if (index < 0 || index >= nummodelstates || sprite.mo == nullptr) return;
  const modelstate_t& b = modelstates[static_cast<size_t>(index)];
  if (b.model < 0 || b.model >= nummodelinfo) return;
  modelinfo_t& info = modelinfo[static_cast<size_t>(b.model)];
  if (info.model == nullptr)
    info.model = std::make_unique<TModel>(info.name, info.procname, info.xoffset, info.yoffset, info.zoffset,
                                          info.xscale, info.yscale, info.zscale, info.framemerge.get());
  TModel& model = *info.model;
  // A negative count means the model gives no number of frames, which turns off the range checks
  // here and for the next frame below.
  const int32_t frames = model.model->NumFrames();
  // Frames the model does not have draw nothing.
  if (frames >= 0 && (b.startframe < 0 || b.startframe >= frames)) return;

  // Every early return lies above this line, so the style set here is undone at the end of the
  // function.
  const int32_t style = SetModelStyle(sprite, b.transparency);
  if (b.texture < 0 || b.texture >= nummodeltextures) {
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    modeltexture_t& t = modeltextures[static_cast<size_t>(b.texture)];
    // With devparm a texture that fails to load stays 0, so loading is tried and the warning given
    // again at each draw, and the model is drawn with texture 0 bound.
    if (t.texture == 0) {
      t.texture = gly_LoadModelTexture(t.name, true, GL_REPEAT);
      if (t.texture == 0) {
        if (!devparm) I_Error("gly_DrawModel(): Can not load texture %s\r\n", t.name);
        I_Warning(FormatText("gly_DrawModel(): Can not load texture %s\r\n", t.name));
      }
    }
    glBindTexture(GL_TEXTURE_2D, t.texture);
  }
  // The binds above went straight to OpenGL, so the renderer's own record of the bound texture no
  // longer holds.
  gly_ForgetBoundTexture();

  const mobj_t& mo = *sprite.mo;
  if (model.kind == MDL_I3D) {
    // A car is drawn from the thing itself; the binding's frame and the thing's scale are not
    // passed on.
    if (mo.carid >= 0)
      static_cast<TI3DModel*>(model.model.get())->DrawCar(mo);
    else
      model.DrawFrame(b.startframe, mo.scale);
  } else {
    // Script and compiled models blend whatever the setting and distance. DLL models need the
    // setting, and MD2 models also a distance below 512 units. A skipped tic overrules all of
    // these and gives the still frame.
    const bool interpolated = model.kind == MDL_SCRIPT || model.kind == MDL_COMPILED;
    bool smooth = gl_smoothmodelmovement && (model.kind == MDL_DLL || sprite.distance < 512 * FRACUNIT);
    if (interpolated) smooth = true;
    if (ticskipped) smooth = false;
    const int32_t next = smooth ? gly_FindNextModelFrame(&mo, b.model) : -1;
    if (!smooth || mo.state == nullptr || mo.state->tics <= 0 || (frames >= 0 && (next < 0 || next >= frames))) {
      model.DrawFrame(b.startframe, mo.scale);
    } else {
      // The share of the state's time already spent, counting the part of the current tic. With 8
      // tics in the state, 6 left and an interpolation fraction of 32768, it is 1 - (6 - 0.5) / 8
      // = 0.3125. The test above keeps the divisor over 0.
      const float fraction = 1.0f - (static_cast<float>(mo.tics) - static_cast<float>(interpolationfraction) / 65536.0f) /
                                        static_cast<float>(mo.state->tics);
      model.Draw(b.startframe, next, fraction, mo.scale);
    }
  }
  UndoModelStyle(style);
}

void gly_DrawSpriteModels(const glsprite_t& sprite) {
  const mobj_t* mo = sprite.mo;
  if (mo == nullptr || mo->state == nullptr || mo->state->models == nullptr) return;
  // The light map matrix goes on before the thing's and comes off after it, and only when this
  // call reports that it was pushed.
  const bool lightmap = gly_PushLightMapMatrix(sprite.x, sprite.y, sprite.z);
  PushThingMatrix(sprite);
  gly_DrawGlow(sprite);
  for (const std::unique_ptr<TStateBinding>& entry : *mo->state->models) {
    // The list holds bindings by their base type; an entry of another kind gives null and is
    // passed over.
    const auto* binding = dynamic_cast<const TModelStateBinding*>(entry.get());
    if (binding != nullptr) gly_DrawModel(sprite, binding->Binding);
  }
  glPopMatrix();
  if (lightmap) gly_PopLightMapMatrix();
  glColor3f(1, 1, 1);
}

int32_t gly_FindCarModel(const mobj_t* thing) {
  // Only the body its player controls now counts; a thing that still points to a player who has
  // another body gives -1.
  if (thing == nullptr || thing->player == nullptr || thing->player->mo != thing) return -1;
  if (thing->carinfo < 0 || thing->carinfo >= NUMCARINFO) return -1;
  const std::string name = carinfo[thing->carinfo].model;
  for (int32_t i = 0; i < nummodelinfo; ++i)
    if (modelinfo[static_cast<size_t>(i)].name == name) return i;
  return -1;
}

bool gly_DrawCarModel(const glsprite_t& sprite, int32_t model) {
  TI3DModel* car = I3DModelOf(model);
  // These checks come before any OpenGL call, so on false nothing has been drawn or changed and
  // the caller may draw the thing another way.
  if (car == nullptr || sprite.mo == nullptr || sprite.mo->carid < 0) return false;
  const bool lightmap = gly_PushLightMapMatrix(sprite.x, sprite.y, sprite.z);
  PushThingMatrix(sprite);
  gly_DrawGlow(sprite);
  // A transparency of 1 leaves the choice of style to the sprite's flags alone.
  const int32_t style = SetModelStyle(sprite, 1.0f);
  car->DrawCar(*sprite.mo);
  UndoModelStyle(style);
  glPopMatrix();
  if (lightmap) gly_PopLightMapMatrix();
  glColor3f(1, 1, 1);
  return true;
}

int32_t gly_FindNextModelFrame(const mobj_t* thing, int32_t model) {
  if (thing == nullptr || thing->state == nullptr) return -1;
  const int32_t n = thing->state->nextstate;
  // State 0 and numbers outside the table give -1, and gly_DrawModel then keeps to the still frame
  // for models that report a frame count.
  if (n < 1 || n >= numstates) return -1;
  const state_t& next = states[n];
  if (next.models == nullptr) {
    if (devparm) {
      const std::string name = statenames != nullptr && n < statenames->Count() ? statenames->Get(n) : IntToText(n);
      I_Warning(FormatText("gly_FindNextModelFrame(): Missing model information on state %s\r\n", name));
    }
    return -1;
  }
  // A state that follows itself blends from its start frame to its end frame: FRAME 3 FRAME2 7
  // moves from 3 to 7. On a change to another state the target is that state's start frame. The
  // first binding with the same model decides.
  const bool same = &next == thing->state;
  for (const std::unique_ptr<TStateBinding>& entry : *next.models) {
    const auto* binding = dynamic_cast<const TModelStateBinding*>(entry.get());
    if (binding == nullptr || binding->Binding < 0 || binding->Binding >= nummodelstates) continue;
    const modelstate_t& b = modelstates[static_cast<size_t>(binding->Binding)];
    if (b.model == model) return same ? b.endframe : b.startframe;
  }
  return -1;
}

// The thing's position turned to its angle alone; each voxel binding adds
// its own spin. The light map follows the thing's place.
void gly_DrawSpriteVoxels(const glsprite_t& sprite) {
  const mobj_t* mo = sprite.mo;
  if (mo == nullptr || mo->state == nullptr || mo->state->voxels == nullptr) return;
  const bool lightmap = gly_PushLightMapMatrix(sprite.x, sprite.y, sprite.z);
  glPushMatrix();
  glTranslatef(sprite.x, sprite.y, sprite.z);
  // The same turn as in PushThingMatrix but without the body drift, so the matrix is built here.
  glRotatef(static_cast<float>(static_cast<double>(mo->angle) / (4294967296.0 / 360.0) - 90.0), 0, 1, 0);
  gly_DrawGlow(sprite);
  for (const std::unique_ptr<TStateBinding>& entry : *mo->state->voxels) {
    const auto* binding = dynamic_cast<const TVoxelStateBinding*>(entry.get());
    if (binding != nullptr) gly_DrawVoxel(sprite, binding->Binding);
  }
  glPopMatrix();
  if (lightmap) gly_PopLightMapMatrix();
  glColor3f(1, 1, 1);
}

}  // namespace quarn
