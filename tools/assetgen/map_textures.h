#pragma once
// Tiling surface textures for the arena maps, drawn from seeded periodic noise so that every
// run gives the same bytes. Each is an albedo (sRGB) and, where the surface has relief, a
// normal map made from the same height field (x along u, y along v, the way the renderer
// builds its tangent frame from the texture coordinates). All share one texel size,
// `kMapTexelsPerMetre`, but for the wire and slot textures, which need four times finer texels
// to draw their wires; a texture covers `tile_metres` square, so a map's texture coordinates
// are metres divided by the tile.
//
// The see-through ones keep the shares of clear pixels that the map loader's repair measures
// on a 32 x 32 copy: chain-link about 70 % clear (stays blended), the slotted grating about
// 20 % (becomes a cut-out), and the sign none.

#include <vector>

#include "engine/core/object.h"

namespace eng {
class Image;
class ImageTexture;
}  // namespace eng

namespace assetgen {

inline constexpr int kMapTexelsPerMetre = 128;

enum class SurfaceKind {
  Concrete,      // floor slabs with saw-cut joints at the tile's edges
  Plaster,       // rough render
  Brick,         // running bond, 26 courses and 8 bricks a tile
  Stone,         // dressed blocks in courses
  Cobbles,       // the village ground: cobblestones in dirt
  Planks,        // boards along u; light wood, tinted by the material
  RoofTiles,     // clay tiles in staggered courses, v down the roof
  Corrugated,    // sheet metal ribbed along v; light grey, tinted by the material
  ContainerRib,  // a freight container's trapezoid ribs; light grey, tinted
  PaintedMetal,  // paint with scratches and chips; light grey, tinted
  Goods,         // cartons on two shelves a tile, as a rack's load shows
  Foliage,       // leaves
  ChainLink,     // wire diamonds, RGBA
  Grating,       // slotted steel plate, RGBA
  Sign,          // an opaque hazard sign, drawn once over the face
};

struct SurfaceTexture {
  eng::Ref<eng::ImageTexture> albedo;
  eng::Ref<eng::ImageTexture> normal;  // null where the surface is flat
  float tile_metres;
};

// A normal map of `heights` (metres, n x n texels over `tile` metres, rows first, wrapping at
// the edges): red along u (the image's x), green along v (its y, downward), blue out of the
// surface, each as 0.5 + 0.5 x the normal's component.
eng::Ref<eng::Image> normal_map(const std::vector<float>& heights, int n, float tile);

// Paints every kind at once, on a few threads (each texture depends on nothing else, so the
// pixels are the same whichever thread paints them). Later calls do nothing.
void make_surface_textures();
// The texture of a kind, shared by every material that shows it; made here when
// `make_surface_textures` has not run. Not for several threads at once.
const SurfaceTexture& surface_texture(SurfaceKind kind);

}  // namespace assetgen
