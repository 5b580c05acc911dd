/*
 * Gives read access to the polygons of an attached bake, and empty results while there is none.
 */
#include "engine/nav/navigation_mesh.h"

#include "engine/nav/internal/baked_mesh.h"

namespace eng {

NavigationMesh::NavigationMesh() = default;
NavigationMesh::~NavigationMesh() = default;

const std::vector<Vector3>& NavigationMesh::get_vertices() const {
  // Static, so that a reference can be returned without a bake.
  static const std::vector<Vector3> none;
  return baked_ ? baked_->vertices : none;
}

int NavigationMesh::get_polygon_count() const { return baked_ ? baked_->polygon_count() : 0; }

std::span<const int> NavigationMesh::get_polygon(int index) const {
  if (!baked_ || index < 0 || index >= baked_->polygon_count()) return {};
  // offsets holds one entry more than there are polygons: with {0, 4, 7}, polygon 1 owns indices 4
  // to 6.
  const auto from = static_cast<size_t>(baked_->offsets[static_cast<size_t>(index)]);
  const auto to = static_cast<size_t>(baked_->offsets[static_cast<size_t>(index) + 1]);
  return std::span<const int>(baked_->indices).subspan(from, to - from);
}

}  // namespace eng
