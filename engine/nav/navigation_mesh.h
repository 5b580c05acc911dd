#pragma once
// A navigation mesh: the bake settings and, once baked, the walkable polygons.
//
//   auto settings = eng::make_ref<eng::NavigationMesh>();
//   settings->geometry_collision_mask = 1;
//   eng::NavigationMeshSourceGeometryData geometry;
//   eng::parse_source_geometry(*settings, map_node, geometry);        // main thread
//   eng::NavigationBake bake = eng::bake_navigation_mesh_async(*settings, std::move(geometry));
//   ...each frame: if (bake.is_done()) region->set_navigation_mesh(bake.get_mesh());
//
// Lengths are metres, the slope is degrees. The defaults are the game's agent: a robot 1.9 m
// tall and 0.45 m wide that climbs 0.4 m and walks up 46°. The polygons of a baked mesh never
// change: a new bake makes a new mesh, so a mesh can sit in several maps and be read while
// another bake runs. Vertices are in world space (the geometry is collected in world space).

#include "engine/core/math.h"
#include "engine/core/object.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace eng {

namespace nav_detail {
struct BakedMesh;
}

class NavigationMesh : public Resource {
 public:
  NavigationMesh();
  ~NavigationMesh() override;

  // ---- bake settings
  float cell_size = 0.15f;   // horizontal voxel size; the map's cell size must match
  float cell_height = 0.1f;  // vertical voxel size; the map's cell height must match
  float agent_radius = 0.45f;
  float agent_height = 1.9f;
  float agent_max_climb = 0.4f;
  float agent_max_slope = 46.0f;
  // Static colliders on any of these collision layers are baked.
  uint32_t geometry_collision_mask = 0xFFFFFFFFu;

  // ---- baked polygons (none before a bake)
  const std::vector<Vector3>& get_vertices() const;
  int get_polygon_count() const;
  // Vertex indices of polygon `index`, in order around it; empty when out of range.
  std::span<const int> get_polygon(int index) const;

 private:
  friend struct nav_detail::BakedMesh;
  std::shared_ptr<const nav_detail::BakedMesh> baked_;
};

}  // namespace eng
