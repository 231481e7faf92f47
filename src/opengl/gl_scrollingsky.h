#pragma once
// The two-layer scrolling sky of the race tracks: a cloud layer and a
// mountain silhouette over it, drawn first in every scene with the depth
// test off as huge camera-facing quads whose texture scrolls with the yaw.
#include <cstdint>
#include <string>

namespace quarn {

// The picture names of a map: the course's own, else "NUBES%d" and
// "MOUNT%d" with n = (map - 1) mod 8.
std::string gly_SkyCloudName(int32_t map);
std::string gly_SkyMountainName(int32_t map);
// The course's own picture names (empty: the defaults).
extern std::string glskycloudname;
extern std::string glskymountainname;

void gly_DrawSkyLayers(int32_t map);
// Forgets the uploaded sky pictures (their GL names go when the context
// exists).
void gly_FreeSkyTextures();

}  // namespace quarn
