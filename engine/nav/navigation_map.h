#pragma once
// The navigation map of one World3D: the regions in that world and the queries over them.
//
//   NavigationMap* map = get_navigation_map(room);   // the room's own world
//   map->set_cell_size(0.15f);
//   std::vector<Vector3> corners = map->get_path(pawn_feet, map->get_closest_point(goal));
//
// Changes to the regions (one entering or leaving, a mesh put in or taken out) reach the
// queries only when the map integrates them, after the tree's next physics step; each
// integration raises the iteration id, so code can wait until the map has taken a new mesh.
// Each region's mesh is its own piece: a path never leads from one region into another.
// Queries on an empty map give nothing (an empty path, the zero point). The map's agents
// (navigation_agent_3d.h) get their safe velocities right after each integration. Main
// thread only.

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/query_meter.h"
#include "engine/core/random.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

class Node;
class NavigationAgent3D;
class NavigationRegion3D;
class SceneTree;

namespace nav_detail {
class Crowd;
}

class NavigationMap : public Object {
 public:
  NavigationMap();
  ~NavigationMap() override;

  // The voxel sizes every mesh in the map is baked with; a mesh baked otherwise is
  // reported when it is integrated.
  float get_cell_size() const { return cell_size_; }
  void set_cell_size(float size);
  float get_cell_height() const { return cell_height_; }
  void set_cell_height(float height);

  // Raised by every integration that took a change; 0 until the first.
  uint64_t get_iteration_id() const { return iteration_id_; }
  // Integrates the pending changes now. The tree calls it after every physics step.
  void sync();

  // The path from the map's closest point to `from` to the closest point to `to`, as the
  // corners where it turns (both ends included). When `to` cannot be reached the path ends
  // at the reachable point nearest to it. Only regions on any of `navigation_layers` are used.
  std::vector<Vector3> get_path(const Vector3& from, const Vector3& to,
                                uint32_t navigation_layers = 0xFFFFFFFFu);
  // The nearest point of any region's mesh.
  Vector3 get_closest_point(const Vector3& point);
  // The point of the meshes nearest to the segment: where the segment pierces a mesh (the
  // piercing nearest `from` when there are several), else the nearest point.
  Vector3 get_closest_point_to_segment(const Vector3& from, const Vector3& to);
  // A point drawn uniformly by area over the regions on any of `navigation_layers`.
  Vector3 get_random_point(uint32_t navigation_layers, RandomNumberGenerator& rng = global_rng());

  // Every query of each kind is counted and timed into its meter while they are set
  // (profiling); null stops.
  struct QueryMeters {
    QueryMeter paths;
    QueryMeter closest_points;
    QueryMeter segment_points;  // get_closest_point_to_segment
    QueryMeter random_points;
  };
  void set_query_meters(QueryMeters* meters) { meters_ = meters; }

 private:
  friend class NavigationAgent3D;
  friend class NavigationRegion3D;
  friend NavigationMap* get_navigation_map(const Node* node);

  // The map of the node's world, made on first use, integrated by the node's tree.
  static std::shared_ptr<NavigationMap> of(const Node* node);
  void add_region(const NavigationRegion3D* region);
  void remove_region(const NavigationRegion3D* region);
  void region_changed() { dirty_ = true; }
  // The tree's hook after each physics step: integrate, then the agents' avoidance.
  void physics_step(double step);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<nav_detail::Crowd> crowd_;
  std::vector<const NavigationRegion3D*> regions_;
  Weak<Node> hooked_root_;  // the root of the tree whose physics steps integrate the map
  float cell_size_ = 0.15f;
  float cell_height_ = 0.1f;
  uint64_t iteration_id_ = 0;
  bool dirty_ = false;
  QueryMeters* meters_ = nullptr;
};

// The map of the world `node` is in (made on first use), null for a node under no viewport.
NavigationMap* get_navigation_map(const Node* node);

}  // namespace eng
