#pragma once
// Primitive generators. Each returns the arrays of one triangle surface (positions,
// normals, tangents, uvs, indices) or a mesh holding that surface. Sizes are metres,
// centred on the origin; the y axis is up.

#include "engine/scene3d/mesh.h"

namespace eng {

SurfaceArrays box_arrays(const Vector3& size = {1, 1, 1});
/// Faces +y; subdivisions split each side.
SurfaceArrays plane_arrays(const Vector2& size = {2, 2}, int subdivide_width = 0,
                           int subdivide_depth = 0);
/// Faces +z (x right, y up).
SurfaceArrays quad_arrays(const Vector2& size = {1, 1});
SurfaceArrays sphere_arrays(float radius = 0.5f, float height = 1.0f, int radial_segments = 64,
                            int rings = 32, bool is_hemisphere = false);
/// `height` is the full height, caps included.
SurfaceArrays capsule_arrays(float radius = 0.5f, float height = 2.0f, int radial_segments = 64,
                             int rings = 8);
/// A cone when one radius is 0. `rings` intermediate rings between the caps.
SurfaceArrays cylinder_arrays(float top_radius = 0.5f, float bottom_radius = 0.5f,
                              float height = 2.0f, int radial_segments = 64, int rings = 4,
                              bool cap_top = true, bool cap_bottom = true);
/// Lies in the xz plane around the y axis.
SurfaceArrays torus_arrays(float inner_radius = 0.5f, float outer_radius = 1.0f, int rings = 64,
                           int ring_segments = 32);

/// A mesh with one surface made of `arrays`.
Ref<Mesh> make_mesh(SurfaceArrays arrays, Ref<Material> material = nullptr, std::string name = {});

}  // namespace eng
