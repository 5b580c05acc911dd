#include "engine/nav/navigation_region_3d.h"

namespace eng {

NavigationRegion3D::NavigationRegion3D(std::string name) : Node3D(std::move(name)) {}

NavigationRegion3D::~NavigationRegion3D() = default;

void NavigationRegion3D::set_navigation_mesh(Ref<NavigationMesh> mesh) {
  mesh_ = std::move(mesh);
  if (map_) map_->region_changed();
}

void NavigationRegion3D::set_navigation_layers(uint32_t layers) {
  layers_ = layers;
  if (map_) map_->region_changed();
}

void NavigationRegion3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  map_ = NavigationMap::of(this);
  if (map_) map_->add_region(this);
}

void NavigationRegion3D::notify_exit_tree() {
  if (map_) map_->remove_region(this);
  map_.reset();
  Node3D::notify_exit_tree();
}

}  // namespace eng
