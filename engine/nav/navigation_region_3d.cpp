/*
 * Tree entry and mode changes both go through update_in_map(), which tells the map only when the
 * wanted state differs from in_map_.
 */
#include "engine/nav/navigation_region_3d.h"

namespace eng {

NavigationRegion3D::NavigationRegion3D(std::string name) : Node3D(std::move(name)) {}

NavigationRegion3D::~NavigationRegion3D() = default;

void NavigationRegion3D::set_navigation_mesh(Ref<NavigationMesh> mesh) {
  mesh_ = std::move(mesh);
  // in_map_ is true only while map_ is set, so no null check is needed.
  if (in_map_) map_->region_changed();
}

void NavigationRegion3D::set_navigation_layers(uint32_t layers) {
  layers_ = layers;
  if (in_map_) map_->region_changed();
}

void NavigationRegion3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  map_ = NavigationMap::of(this);
  update_in_map();
}

void NavigationRegion3D::notify_exit_tree() {
  // update_in_map() would not do here: map_ is still set, so an enabled region would count as
  // wanted and stay.
  if (in_map_) map_->remove_region(this);
  in_map_ = false;
  map_.reset();
  Node3D::notify_exit_tree();
}

void NavigationRegion3D::notify_process_mode_changed() {
  Node3D::notify_process_mode_changed();
  update_in_map();
}

void NavigationRegion3D::update_in_map() {
  // Outside the tree map_ is null, so a mode change there does nothing.
  const bool wanted = map_ && get_effective_process_mode() != ProcessMode::DISABLED;
  if (wanted == in_map_) return;
  in_map_ = wanted;
  if (wanted)
    map_->add_region(this);
  else
    map_->remove_region(this);
}

}  // namespace eng
