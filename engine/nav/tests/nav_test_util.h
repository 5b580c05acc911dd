#pragma once
// Helpers for the navigation tests: a tree whose root viewport holds a region, and a bake of
// a node's static colliders at the game's settings.

#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "engine/nav/navigation_region_3d.h"
#include "engine/scene3d/viewport.h"

#include <memory>

namespace eng::nav_test {

inline constexpr double FRAME = 1.0 / 60.0;

inline Ref<NavigationMesh> bake_node(const Node& root,
                                     const NavigationMesh& settings = NavigationMesh()) {
  NavigationMeshSourceGeometryData geometry;
  parse_source_geometry(settings, &root, geometry);
  return bake_navigation_mesh(settings, geometry);
}

// A tree whose root viewport's map holds one region with `mesh` (taken in by one step).
struct MapScene {
  explicit MapScene(Ref<NavigationMesh> mesh) : tree(std::make_unique<Viewport>()) {
    region = tree.get_root()->add_child(std::make_unique<NavigationRegion3D>("Navigation"));
    region->set_navigation_mesh(std::move(mesh));
    tree.step(FRAME);
  }
  NavigationMap& map() { return *region->get_navigation_map(); }

  SceneTree tree;
  NavigationRegion3D* region = nullptr;
};

}  // namespace eng::nav_test
