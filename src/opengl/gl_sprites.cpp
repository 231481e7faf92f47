/*
 * Turns visible things into queued records and later draws them. gly_QueueSprite works out place,
 * corners, light and style, appends to glsprites, registers a draw item and adds discs for the
 * thing's lights or shadow to gllightdiscs. gly_DrawSprite then picks models, a car model, voxels
 * or a flat quad for each record. Records keep a pointer to their thing and read it again when
 * drawn, so the thing must live until then. The drawing code shares a resting GL state, normal
 * alpha blending and an alpha test at 0.5, which each style must put back.
 */
#include "opengl/gl_sprites.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/w_wad.h"
#include "definitions/info.h"
#include "opengl/gl_lightmaps.h"
#include "opengl/gl_models.h"
#include "opengl/gl_render.h"
#include "opengl/gl_shadows.h"
#include "opengl/gl_tex.h"
#include "opengl/r_data.h"
#include "opengl/r_dynlights.h"
#include "opengl/r_lightboost.h"
#include "opengl/r_main.h"
#include "opengl/r_things.h"
#include "play/d_player.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjflags.h"
#include "play/p_slopes.h"
#include "play/r_defs.h"

namespace quarn {

// The vectors keep their size between uses; only the first numglsprites and numlightdiscs entries
// are valid.
std::vector<glsprite_t> glsprites;
std::vector<gllightdisc_t> gllightdiscs;

namespace {

constexpr int32_t SPRITEGROWTH = 128;
constexpr int32_t LIGHTDISCGROWTH = 32;
constexpr float MAPTOGL = 1.0f / 8388608.0f;  // fixed_t map units to GL units
constexpr fixed_t LIGHTRANGE = 2048 * FRACUNIT;

// The marker lump of positions 1..5: -2 until looked up, -1 missing.
int32_t racemarkerlumps[5] = {-2, -2, -2, -2, -2};

bool HasBinding(const std::unique_ptr<TStateBindingList>& list) { return list != nullptr && !list->empty(); }

// The inverse yaw of the camera in degrees: sprites turn by it to face the
// eye.
float InverseYaw() { return static_cast<float>((viewangle >> 19) * 360.0 / 8192.0 - 90.0); }

float SquaredCameraDistance(float x, float y, float z) {
  const float dx = x - glcamera.x, dy = y - glcamera.height, dz = z - glcamera.y;
  return dx * dx + dy * dy + dz * dz;
}

// Only the pointer to the light is kept, so its definition must outlive the disc. The squared
// distance is enough for sorting and saves a root.
void AddLightDisc(const gllightvalues_t* light, float x, float y, float z) {
  if (numlightdiscs >= static_cast<int32_t>(gllightdiscs.size()))
    gllightdiscs.resize(static_cast<size_t>(numlightdiscs) + LIGHTDISCGROWTH);
  gllightdisc_t& d = gllightdiscs[static_cast<size_t>(numlightdiscs++)];
  d.light = light;
  d.x = x;
  d.y = y;
  d.z = z;
  d.squaredist = SquaredCameraDistance(x, y, z);
}

float ThingLight(const mobj_t* mo) {
  if (mo->frame & 0x8000) return 1.0f;
  if (mo->subsector == nullptr || mo->subsector->sector == nullptr) return gly_LightToIntensity(255);
  const sector_t* sector = mo->subsector->sector;
  // A thing that is not above the 3D floor takes its light from the floor's control sector; the
  // range check guards the index into sectors.
  if (sector->midsec >= 0 && sector->midsec < numsectors && !P_MobjAbove3DFloor(mo)) sector = &sectors[sector->midsec];
  // Each step of viewextralight adds 32 light levels: a sector at 160 with one step is looked up
  // as 192.
  return gly_LightToIntensity(sector->lightlevel + 32 * viewextralight);
}

// The marker is 64 map units wide in the world: nearer than this to the
// view it would cover a large part of the screen (a quarter of it at 128),
// while the car itself is in plain sight.
constexpr fixed_t RACEMARKERNEAR = 256 * FRACUNIT;

void DrawRaceMarker(const glsprite_t& s) {
  if (!gl_drawposindicators || s.mo == nullptr) return;
  // The viewer's own car gets no marker.
  if (s.mo == players[displayplayer & (MAXPLAYERS - 1)].mo) return;
  if (s.distance < RACEMARKERNEAR) return;
  if (!gly_BindRaceMarker(s.mo->position)) return;
  gly_SetOpaqueLightColor(s.light);
  glPushMatrix();
  glTranslatef(s.x, s.y, s.z);
  glRotatef(InverseYaw(), 0, 1, 0);
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  // The marker is 64 by 64 map units and starts 20 above the thing's origin (0.15625 * 128).
  glVertex3f(-0.5f, 0.65625f, 0);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0.65625f, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, 0.15625f, 0);
  glTexCoord2f(1, 1);
  glVertex3f(-0.5f, 0.15625f, 0);
  glEnd();
  glPopMatrix();
}

void DrawQuad(const glsprite_t& s) {
  const bool lightmap = gly_PushLightMapMatrix(s.x, s.y, s.z);
  glPushMatrix();
  glTranslatef(s.x, s.y, s.z);
  glRotatef(InverseYaw(), 0, 1, 0);
  // The glow must come first: it binds its own texture and resets blending, which would undo the
  // sprite's texture and style if it ran after them.
  gly_DrawGlow(s);
  gly_BindSpriteTexture(s.texture, s.translation, true, false);
  gly_SetSpriteStyle(s.flags, s.alpha, s.light);
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(s.ul, s.vt);
  glVertex3f(s.x1, s.y1, 0);
  glTexCoord2f(s.ur, s.vt);
  glVertex3f(s.x2, s.y1, 0);
  glTexCoord2f(s.ul, s.vb);
  glVertex3f(s.x1, s.y2, 0);
  glTexCoord2f(s.ur, s.vb);
  glVertex3f(s.x2, s.y2, 0);
  glEnd();
  glPopMatrix();
  if (lightmap) gly_PopLightMapMatrix();
  gly_UndoSpriteStyle(s.flags);
  // Later draws that set no colour would otherwise keep this sprite's tint.
  glColor3f(1, 1, 1);
}

}  // namespace

void gly_QueueSprite(const vissprite_t* vis) {
  if (vis == nullptr || vis->mo == nullptr) return;
  const mobj_t* mo = vis->mo;
  glsprite_t s;
  s.light = ThingLight(mo);
  s.translation = GLTEX_PLAIN + static_cast<int32_t>((vis->mobjflags & MF_TRANSLATION) >> MF_TRANSSHIFT);
  s.texture = gly_GetSpriteTexture(firstspritelump + vis->patch, false);
  // A picture that cannot be had or decoded is not drawn.
  if (s.texture == nullptr || s.texture->kind != GLTEX_SPRITE) return;

  if (vis->mobjflags & MF_SHADOW) s.flags |= GLS_SHADOW;
  if (vis->mobjflags_ex & MF_EX_TRANSPARENT) {
    s.flags |= GLS_TRANSLUCENT;
    s.alpha = static_cast<float>(default_transparent_filter_percent) / 100.0f;
  }
  const float thingalpha = static_cast<float>(mo->alpha) / 65536.0f;
  // The render style replaces the alpha set above but only adds to the flags. A thing with
  // MF_EX_TRANSPARENT and style 2 carries both translucent and additive, and gly_SetSpriteStyle
  // then draws it as translucent, with the thing's own alpha.
  switch (mo->renderstyle) {
    case 1:
      s.flags |= GLS_TRANSLUCENT;
      s.alpha = thingalpha;
      break;
    case 2:
      s.flags |= GLS_ADDITIVE;
      s.alpha = thingalpha;
      break;
    case 3:
      s.flags |= GLS_SUBTRACTIVE;
      s.alpha = thingalpha;
      break;
    default:
      break;
  }
  if (vis->mobjflags_ex & MF_EX_WHITELIGHT) s.flags |= GLS_GLOWWHITE;
  if (vis->mobjflags_ex & MF_EX_REDLIGHT) s.flags |= GLS_GLOWRED;
  if (vis->mobjflags_ex & MF_EX_GREENLIGHT) s.flags |= GLS_GLOWGREEN;
  if (vis->mobjflags_ex & MF_EX_BLUELIGHT) s.flags |= GLS_GLOWBLUE;
  if (vis->mobjflags_ex & MF_EX_YELLOWLIGHT) s.flags |= GLS_GLOWYELLOW;

  s.x = -static_cast<float>(mo->x) * MAPTOGL;
  // The subtraction is done in 64 bits because z minus floorclip could overflow a 32-bit fixed_t.
  s.y = static_cast<float>(static_cast<int64_t>(mo->z) - mo->floorclip) * MAPTOGL;
  s.z = static_cast<float>(mo->y) * MAPTOGL;
  s.vt = 0;
  s.vb = s.texture->vextent;
  // The texture holds the picture edge to edge.
  const float uextent = 1.0f;
  // After the turn by InverseYaw, local +x points to the left of the screen. An unflipped picture
  // therefore has u = 0 at x2 and u = 1 at x1.
  if (vis->flip) {
    s.ul = 0;
    s.ur = uextent;
  } else {
    s.ul = uextent;
    s.ur = 0;
  }
  const float width = static_cast<float>(s.texture->realwidth);
  const float height = static_cast<float>(s.texture->realheight);
  const float left = static_cast<float>(s.texture->leftoffset);
  const float top = static_cast<float>(s.texture->topoffset);
  // A 64 by 64 picture with offsets 32 and 60 gives x from -0.25 to 0.25 and y from 0.46875 down
  // to -0.03125, four map units below the origin.
  s.x1 = (left - width) / 128.0f;
  s.x2 = left / 128.0f;
  s.y1 = top / 128.0f;
  s.y2 = (top - height) / 128.0f;
  if (vis->mobjscale != FRACUNIT) {
    const float k = static_cast<float>(vis->mobjscale) / 65536.0f;
    s.x1 *= k;
    s.x2 *= k;
    s.y1 *= k;
    s.y2 *= k;
  }
  // Standing things whose picture reaches below their origin are raised until it rests there, so
  // the floor does not hide the lower edge: the example above becomes 0.5 down to 0. This must
  // follow the scaling, and y1 must change before y2 is cleared.
  if (s.y2 < 0 && (vis->mobjflags & (MF_SPAWNCEILING | MF_NOGRAVITY | MF_FLOAT | MF_MISSILE)) == 0) {
    s.y1 -= s.y2;
    s.y2 = 0;
    s.flags |= GLS_LIFTED;
  }
  s.sortkey = vis->scale;
  s.mo = vis->mo;
  s.distance = P_AproxDistance(mo->x - viewx, mo->y - viewy);

  if (numglsprites >= static_cast<int32_t>(glsprites.size()))
    glsprites.resize(static_cast<size_t>(numglsprites) + SPRITEGROWTH);
  // The draw item gets an index, not a pointer, because a later resize may move the records.
  const int32_t index = numglsprites++;
  glsprites[static_cast<size_t>(index)] = s;
  gly_AddDrawItem(GLI_SPRITES, index);

  const state_t* st = mo->state;
  if (s.distance < LIGHTRANGE) gly_AddStateLights(s);
  // A thing whose state has light bindings casts no shadow. Both kinds of disc stop at 2048 map
  // units.
  if (gl_drawshadows && (st == nullptr || !HasBinding(st->dynamiclights)) && s.distance < LIGHTRANGE &&
      (mo->flags2_ex & MF2_EX_DONOTRENDERSHADOW) == 0)
    gly_AddShadow(s);
}

// The first matching flag wins, so the order of the tests is the priority. The see-through styles
// lower the alpha test, since at 0.5 a faint thing would vanish altogether. The translucent branch
// sets no blend function and relies on the resting one.
void gly_SetSpriteStyle(int32_t flags, float alpha, float light) {
  if (flags & GLS_SHADOW) {
    // The result is source * destination + destination * (1 - alpha): a white opaque texel leaves
    // 0.2 + 0.67 = 0.87 of the background, a black one 0.67.
    glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GEQUAL, 0.1f);
    glColor4f(0.2f, 0.2f, 0.2f, 0.33f);
  } else if (flags & GLS_TRANSLUCENT) {
    glAlphaFunc(GL_GEQUAL, 0.01f);
    gly_SetLightColor(alpha, light);
  } else if (flags & GLS_ADDITIVE) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glAlphaFunc(GL_GEQUAL, 0.01f);
    gly_SetLightColor(alpha, light);
  } else if (flags & GLS_SUBTRACTIVE) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Reverse subtraction takes the source, scaled by its alpha, away from the background and so
    // darkens it.
    glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    glAlphaFunc(GL_GEQUAL, 0.01f);
    gly_SetLightColor(alpha, light);
  } else {
    gly_SetOpaqueLightColor(light);
  }
}

// Needs the same flags that were given to gly_SetSpriteStyle; an opaque sprite changed only the
// colour, so nothing is restored for it.
void gly_UndoSpriteStyle(int32_t flags) {
  if (flags & (GLS_SHADOW | GLS_TRANSLUCENT | GLS_ADDITIVE | GLS_SUBTRACTIVE)) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GEQUAL, 0.5f);
  }
  // Only the subtractive style changed the equation (the shadow, the
  // translucent and the additive styles come first and leave it).
  if ((flags & GLS_SUBTRACTIVE) && !(flags & (GLS_SHADOW | GLS_TRANSLUCENT | GLS_ADDITIVE)))
    glBlendEquation(GL_FUNC_ADD);
}

void gly_DrawSprite(const glsprite_t& s) {
  // Drawn before the choice of form, so a car has its marker whether it is a model, voxels or a
  // quad.
  DrawRaceMarker(s);
  const state_t* st = s.mo != nullptr ? s.mo->state : nullptr;
  if (st != nullptr && HasBinding(st->models)) {
    gly_DrawSpriteModels(s);
    return;
  }
  if (s.mo != nullptr) {
    const int32_t model = gly_FindCarModel(s.mo);
    // When the car model cannot be drawn, control falls through to voxels and then to the quad.
    if (model >= 0 && gly_DrawCarModel(s, model)) return;
  }
  if (gl_drawvoxels && st != nullptr && HasBinding(st->voxels)) {
    gly_DrawSpriteVoxels(s);
    return;
  }
  DrawQuad(s);
}

void gly_DrawSpritesOfItem(const glitem_t& item) {
  if (item.first < 0 || item.count <= 0 || item.first + item.count > numglsprites) return;
  fixed_t keys[10];
  const int32_t n = std::min(item.count, 10);
  for (int32_t i = 0; i < n; ++i) keys[i] = glsprites[static_cast<size_t>(item.first + i)].sortkey;
  for (;;) {
    int32_t best = -1;
    // Picks the smallest scale left, so things with a larger scale are painted over those with a
    // smaller one. With <= the later of two equal keys goes first: keys 300, 100, 100 are drawn in
    // the order 2, 1, 0. INT32_MAX marks an entry as done.
    for (int32_t i = 0; i < n; ++i)
      if (keys[i] != INT32_MAX && (best < 0 || keys[i] <= keys[best])) best = i;
    if (best < 0) break;
    gly_DrawSprite(glsprites[static_cast<size_t>(item.first + best)]);
    keys[best] = INT32_MAX;
  }
}

void gly_DrawSpritesInQueueOrder() {
  for (int32_t i = 0; i < numglsprites; ++i) gly_DrawSprite(glsprites[static_cast<size_t>(i)]);
}

bool gly_BindRaceMarker(int32_t position) {
  if (position < 1 || position > 5) return false;
  // Position 1 uses RACEPOS0. A failed lookup is stored as -1 and not repeated until
  // gly_ForgetRaceMarkers. On success the texture stays bound for the caller's quad.
  int32_t& lump = racemarkerlumps[position - 1];
  if (lump == -2) lump = W_CheckNumForName("RACEPOS" + std::to_string(position - 1));
  if (lump < 0) return false;
  gltexinfo_t* texture = gly_GetSpriteTexture(lump, false);
  if (texture == nullptr || texture->kind != GLTEX_SPRITE) return false;
  gly_BindSpriteTexture(texture, GLTEX_PLAIN, true, false);
  return true;
}

void gly_ForgetRaceMarkers() {
  for (int32_t& lump : racemarkerlumps) lump = -2;
}

void gly_AddStateLights(const glsprite_t& s) {
  if (s.mo == nullptr || s.mo->state == nullptr || s.mo->state->dynamiclights == nullptr) return;
  for (const std::unique_ptr<TStateBinding>& entry : *s.mo->state->dynamiclights) {
    const auto* binding = dynamic_cast<const TLightStateBinding*>(entry.get());
    // A state can carry bindings for several thing types; only those made for this thing's type
    // count.
    if (binding == nullptr || binding->Type != s.mo->type) continue;
    const gllightvalues_t* d = R_GetLightDefState(binding->Light);
    if (d != nullptr) AddLightDisc(d, s.x + d->x, s.y + d->y, s.z + d->z);
  }
}

void gly_DrawGlow(const glsprite_t& s) {
  // Mods with light definitions light their things themselves.
  if (!uselightboost || dynamiclightspresent || viewfixedcolormapnum == 32) return;
  static const struct {
    int32_t flag;
    float r, g, b;
  } kGlows[] = {{GLS_GLOWWHITE, 1, 1, 1},
                {GLS_GLOWRED, 1, 0, 0},
                {GLS_GLOWGREEN, 0, 1, 0},
                {GLS_GLOWBLUE, 0, 0, 1},
                {GLS_GLOWYELLOW, 1, 1, 0}};
  // Only the first colour in table order is drawn, even when a thing has several glow flags.
  for (const auto& glow : kGlows) {
    if ((s.flags & glow.flag) == 0) continue;
    gly_BindLightBoostTexture(glow.r, glow.g, glow.b);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    // The glow reaches twice as far from the origin as the sprite's corners. Local +z points away
    // from the eye, so 0.01 puts it just behind the sprite.
    glVertex3f(2 * s.x1, 2 * s.y1, 0.01f);
    glTexCoord2f(1, 0);
    glVertex3f(2 * s.x2, 2 * s.y1, 0.01f);
    glTexCoord2f(0, 1);
    glVertex3f(2 * s.x1, 2 * s.y2, 0.01f);
    glTexCoord2f(1, 1);
    glVertex3f(2 * s.x2, 2 * s.y2, 0.01f);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    return;
  }
}

void gly_AddShadow(const glsprite_t& s) {
  if (s.mo == nullptr) return;
  const int32_t radius = s.mo->info != nullptr ? s.mo->info->radius / 65536 : 0;
  // The disc lies at the floor height under the thing, not at its own z, so it stays on the ground
  // when the thing leaves it.
  AddLightDisc(gly_ShadowForRadius(radius), s.x, static_cast<float>(s.mo->floorz) * MAPTOGL, s.z);
}

void gly_SortLightDiscs() {
  if (numlightdiscs > 1)
    std::sort(gllightdiscs.begin(), gllightdiscs.begin() + numlightdiscs,
              [](const gllightdisc_t& a, const gllightdisc_t& b) { return a.squaredist < b.squaredist; });
}

void gly_DrawLightDiscs() {
  if (!uselightboost || numlightdiscs <= 0) return;
  glMatrixMode(GL_MODELVIEW);
  // Without depth writes the discs cannot hide one another or what is drawn after them. The alpha
  // test goes off because their alpha of 0.1 would fail it at 0.5.
  glDepthMask(GL_FALSE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glBlendFunc(GL_ONE, GL_ONE);
  gly_ForgetBoundTexture();
  const gllightdisc_t* last = nullptr;
  const float yaw = InverseYaw();
  // After gly_SortLightDiscs this runs from the farthest disc to the nearest.
  for (int32_t i = numlightdiscs - 1; i >= 0; --i) {
    const gllightdisc_t& d = gllightdiscs[static_cast<size_t>(i)];
    if (d.light == nullptr) continue;
    // Only the last drawn disc is compared, so a repeat is dropped when it directly follows its
    // twin; sorting helps, as equal places have equal distances.
    if (last != nullptr && last->light == d.light && last->x == d.x && last->y == d.y && last->z == d.z) continue;
    last = &d;
    const gllightvalues_t& l = *d.light;
    glPushMatrix();
    glTranslatef(d.x, d.y, d.z);
    glRotatef(yaw, 0, 1, 0);
    glBegin(GL_TRIANGLE_FAN);
    // A fifth of the light's colour at the centre fades to black at the rim. Blending is purely
    // additive, so black adds nothing and the shadow discs leave no mark here.
    glColor4f(0.2f * l.r, 0.2f * l.g, 0.2f * l.b, 0.1f);
    glVertex3f(0, 0, 0.05f);
    glColor4f(0, 0, 0, 0.1f);
    // Seventeen points at 22.5 degree steps: the last falls on the first and closes the fan.
    for (int32_t k = 0; k <= 16; ++k) {
      const double a = 22.5 * k * M_PI / 180.0;
      glVertex3f(l.size * static_cast<float>(std::cos(a)), l.size * static_cast<float>(std::sin(a)), 0.05f);
    }
    glEnd();
    glPopMatrix();
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor3f(1, 1, 1);
}

}  // namespace quarn
