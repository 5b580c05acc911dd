#pragma once
// Private to engine/nav: what a baked NavigationMesh holds behind its public face. Detour
// types live here and in the module's .cpp files only.

#include "engine/core/math.h"
#include "engine/nav/navigation_mesh.h"

#include <recastnavigation/DetourNavMesh.h>

#include <memory>
#include <vector>

namespace eng::nav_detail {

struct NavMeshDeleter {
  void operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
};

// One Detour tile holding the whole mesh, and the polygons copied out of it. Read-only once
// made, so any number of maps may query it from the main thread while bakes run elsewhere.
struct BakedMesh {
  std::unique_ptr<dtNavMesh, NavMeshDeleter> detour;
  std::vector<Vector3> vertices;
  std::vector<int> indices;        // polygon corners, polygon after polygon
  std::vector<int> offsets;        // polygon p is indices[offsets[p] .. offsets[p + 1])
  std::vector<dtPolyRef> refs;     // Detour's handle of each polygon
  std::vector<double> cumulative;  // running total of the polygons' areas
  Vector3 bounds_min{0.0f};
  Vector3 bounds_max{0.0f};
  float cell_size = 0.0f;
  float cell_height = 0.0f;

  int polygon_count() const { return static_cast<int>(refs.size()); }
  double total_area() const { return cumulative.empty() ? 0.0 : cumulative.back(); }

  static const std::shared_ptr<const BakedMesh>& of(const NavigationMesh& mesh) {
    return mesh.baked_;
  }
  static void attach(NavigationMesh& mesh, std::shared_ptr<const BakedMesh> baked) {
    mesh.baked_ = std::move(baked);
  }
};

}  // namespace eng::nav_detail
