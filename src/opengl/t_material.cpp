/*
 * Turns a short text of name=value lines into a 32-bit picture. ReadHeader does nearly all the
 * work: it loads the named pictures, lays the second over the first as alpha, sizes the target and
 * parks the result in colour_. ReadImage then takes that result out and copies its pixels across.
 * The picture loads can re-enter the same manager object, so members are written only before or
 * after them.
 */
#include "opengl/t_material.h"

#include <cstring>

#include "base/i_system.h"

namespace quarn {

namespace {

// Counts the ReadHeader calls now inside their picture loads. With the limit at 8, a ninth level
// is refused, which also ends a material that names itself.
int32_t nesting = 0;

// The trimmed value of the first line whose trimmed name is name, in any case.
std::string ValueOf(const TDStringList& lines, const std::string& name) {
  // The first match wins even when its value is empty, and name must be passed in upper case.
  // Splitting at the first '=' leaves later ones in the value.
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Get(i);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (UpperCaseAscii(TrimText(line.substr(0, eq))) == name) return TrimText(line.substr(eq + 1));
  }
  return std::string();
}

}  // namespace

TMaterialTextureManager::TMaterialTextureManager() { T_RegisterExtension(this, ".MATERIAL"); }

void TMaterialTextureManager::ReadHeader(TDStream& stream) {
  colour_.reset();
  stream.Seek(0, sFromBeginning);
  TDStringList lines;
  lines.LoadFromStream(stream);
  const std::string texturename = ValueOf(lines, "TEXTURE");
  if (texturename.empty()) return;
  if (nesting >= MATERIALMAXNESTING) {
    I_WarningFmt("TMaterialTextureManager(): %s nests materials deeper than %d levels\r\n", filename,
                 MATERIALMAXNESTING);
    return;
  }
  // The loads below may come back here for nested materials: what this load
  // works on stays in locals until they are done.
  TTexture* mine = target;
  ++nesting;
  std::unique_ptr<TTexture> colour = T_FindExternalTexture(texturename);
  std::unique_ptr<TTexture> alpha;
  const std::string alphaname = ValueOf(lines, "ALPHA");
  if (colour && !alphaname.empty()) {
    alpha = T_FindExternalTexture(alphaname);
    // An alpha picture that is named but not found fails the whole material.
    if (!alpha) colour.reset();
  }
  --nesting;
  if (!colour) return;
  if (alpha) {
    // Goes to 32 bits first, so that each pixel has a byte to take an alpha level.
    colour->ConvertTo32();
    colour->SetAlphaFrom(*alpha);
    alpha.reset();
  }
  if (mine == nullptr) return;
  mine->SetBytesPerPixel(4);
  mine->SetSize(colour->GetWidth(), colour->GetHeight());
  colour_ = std::move(colour);
}

bool TMaterialTextureManager::ReadImage(TDStream&) {
  std::unique_ptr<TTexture> colour = std::move(colour_);
  if (!colour) return false;
  colour->ConvertTo32();
  if (colour->GetPixels() == nullptr || colour->GetWidth() != target->GetWidth() ||
      colour->GetHeight() != target->GetHeight() || target->GetBytesPerPixel() != 4)
    return false;
  // The 4 bytes left out are the size header, which GetDataSize counts.
  std::memcpy(target->GetPixels(), colour->GetPixels(), static_cast<size_t>(colour->GetDataSize() - 4));
  target->SetHasAlpha(colour->HasAlpha());
  return true;
}

}  // namespace quarn
