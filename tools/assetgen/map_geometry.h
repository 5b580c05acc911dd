#pragma once
// The solids that the arena maps are made of, in metres, and the check that keeps them from
// z-fighting.
//
// Texture coordinates are metres on the surface: a flat face takes them from its own frame
// (u runs horizontally, v down the face, so a wall's texture stands upright and a ramp's is
// not stretched by its slope); curved faces carry their own. Dividing by a material's tile
// size gives the same texel size on every surface.
//
// Solids that meet must overlap or stop short: two faces of different solids in one plane
// that overlap draw in the same depth and flicker. `coplanar_overlaps` finds such pairs.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/mesh.h"

namespace assetgen {

using eng::Basis;
using eng::Transform3D;
using eng::Vector2;
using eng::Vector3;

// One closed solid, merged at build time into the mesh named `part`.
struct MapPiece {
  std::string part;
  eng::SurfaceArrays arrays;  // positions, normals, uvs (metres) and indices; no tangents
};

// Collects the faces of one solid.
class SolidBuilder {
 public:
  // A flat convex face given by its corners in any order; `outward` picks the side it faces.
  SolidBuilder& face(std::vector<Vector3> corners, const Vector3& outward);
  // A face of a curved surface: corners counter-clockwise seen from outside, with their
  // normals and texture coordinates (metres).
  SolidBuilder& curved_face(const std::vector<Vector3>& corners,
                            const std::vector<Vector3>& normals, const std::vector<Vector2>& uvs);
  // A curved surface given whole: indexed triangles with their normals and texture
  // coordinates (metres), its vertices shared between the triangles.
  SolidBuilder& surface(const eng::SurfaceArrays& arrays);
  // Adds the faces of another solid (two halves of one shape that meet inside it).
  SolidBuilder& merge(const SolidBuilder& other);
  // Moves every face added so far (rigidly: texture coordinates of flat faces follow the
  // world, so they are taken again from the placed faces).
  SolidBuilder& place(const Transform3D& where);

  MapPiece build(std::string part) const;

 private:
  struct Face {
    std::vector<Vector3> corners;  // counter-clockwise seen from outside
    std::vector<Vector3> normals;  // empty: flat
    std::vector<Vector2> uvs;      // curved faces only
  };
  std::vector<Face> faces_;
  std::vector<eng::SurfaceArrays> surfaces_;
};

// Solids, made in their own frame; `place` them, then `build` a piece.
//
// A box between min and max with every edge chamfered by `bevel` metres (0: sharp edges).
SolidBuilder box_solid(const Vector3& min, const Vector3& max, float bevel = 0.0f);
// A rectangular ring lying in the xz plane: the band between the outer and the inner
// rectangle (x0, z0, x1, z1 each), from y0 up to y1. Walls around a yard, a frame round a pane.
SolidBuilder ring_solid(const Vector2& outer_min, const Vector2& outer_max,
                        const Vector2& inner_min, const Vector2& inner_max, float y0, float y1);
// A prism: a convex outline in the xy plane, extruded over `width` along z, centred.
SolidBuilder prism_solid(const std::vector<Vector2>& outline, float width);
// A flight of `steps` box steps as one solid: step k (from 1) has its tread at k × rise and
// its front at (k - 1) × depth along x; all reach down to `bottom` (below the floor, so the
// flight never shares the floor's plane); `width` along z, centred.
SolidBuilder stairs_solid(int steps, float rise, float depth, float width, float bottom);
// An upright cylinder standing on the origin.
SolidBuilder cylinder_solid(float radius, float height, int segments = 16);
// An ellipsoid around the origin, `segments` around and half as many from pole to pole;
// texture coordinates projected along each vertex normal's dominant axis (placing it keeps
// them).
SolidBuilder ellipsoid_solid(const Vector3& radii, int segments = 16);

// Two faces of different pieces that lie in one plane and overlap.
struct CoplanarOverlap {
  int first, second;  // piece indices
  Vector3 normal;     // the shared plane
  float offset;       // its distance from the origin along `normal`
  float area;         // m² of the overlap
};
// Every pair of pieces with faces closer than `plane_tolerance` metres to one plane (either
// facing) that overlap by more than `min_area` m². Faces of one piece are not compared.
std::vector<CoplanarOverlap> coplanar_overlaps(const std::vector<MapPiece>& pieces,
                                               float plane_tolerance = 0.005f,
                                               float min_area = 1e-4f);

}  // namespace assetgen
