#pragma once
// A navigation region: puts one navigation mesh into the map of its world while it is in
// the tree. The mesh is in world space already (it is baked from world-space geometry), so
// the region's own transform does not move it. While its effective process mode is DISABLED
// the region is out of its map (its mesh is kept and comes back with it); pausing changes
// nothing.
//
//   auto* nav = room->add_child(std::make_unique<NavigationRegion3D>("Navigation"));
//   nav->set_navigation_mesh(bake.get_mesh());   // the map takes it after the next physics step

#include "engine/core/node3d.h"
#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh.h"

#include <cstdint>
#include <memory>
#include <string>

namespace eng {

class NavigationRegion3D : public Node3D {
 public:
  explicit NavigationRegion3D(std::string name = "NavigationRegion3D");
  ~NavigationRegion3D() override;

  const Ref<NavigationMesh>& get_navigation_mesh() const { return mesh_; }
  // Null empties the region. Putting in the same mesh again still counts as a change.
  void set_navigation_mesh(Ref<NavigationMesh> mesh);

  uint32_t get_navigation_layers() const { return layers_; }
  void set_navigation_layers(uint32_t layers);

  // The map of its world while in the tree, else null.
  NavigationMap* get_navigation_map() const { return map_.get(); }
  // Whether its map holds it now: in the tree and not disabled.
  bool is_in_map() const { return in_map_; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;
  void notify_process_mode_changed() override;

 private:
  void update_in_map();

  Ref<NavigationMesh> mesh_;
  std::shared_ptr<NavigationMap> map_;
  uint32_t layers_ = 1;
  bool in_map_ = false;
};

}  // namespace eng
