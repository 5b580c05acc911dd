#pragma once
// A navigation agent: the child of a moving Node3D that finds it a path over the navigation
// map of its world and, with avoidance on, keeps it clear of the other agents of that map.
//
//   auto* agent = enemy->add_child(std::make_unique<NavigationAgent3D>("Agent"));
//   agent->velocity_computed.connect(this, &EnemyAI::on_velocity_computed);
//   agent->set_target_position(goal);
//   if (!agent->is_navigation_finished()) head_for(agent->get_next_path_position());
//   agent->set_velocity(wanted);   // velocity_computed(safe) after this physics step
//
// The path runs from the parent's position and is found again when the target is set (even
// to the same point), when the map has integrated a change (its iteration id), when the
// navigation layers change and when the parent strays `path_max_distance` from it. Queries
// work it out when asked, so they cost nothing while nobody asks.
//
// Avoidance is on the ground plane, among the agents of the same map whose heights overlap;
// the ground itself is left to the path (see internal/avoidance.h for the method). Every
// agent that was given a velocity during a physics step gets `velocity_computed` once, at
// the end of that step, after the map has weighed all its agents; with avoidance off the
// safe velocity is the given one. Main thread only.

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class NavigationMap;
class Node3D;

namespace nav_detail {
class Crowd;
}

class NavigationAgent3D : public Node {
 public:
  explicit NavigationAgent3D(std::string name = "NavigationAgent3D");
  ~NavigationAgent3D() override;

  // ---- path following (metres)
  // A path point this near is passed. Keep it below the room corners leave: an agent that
  // passes a corner early walks on toward the next point and along the wall it meant to round.
  float path_desired_distance = 1.0f;
  float target_desired_distance = 1.0f;  // see is_navigation_finished, is_target_reachable
  float path_max_distance = 5.0f;        // this far off the path, a new one is found
  uint32_t navigation_layers = 1;        // the regions the path may use

  // ---- avoidance
  bool avoidance_enabled = false;
  float radius = 0.5f;
  float height = 1.0f;  // agents whose spans from their feet up do not overlap ignore each other
  float max_speed = 10.0f;          // with avoidance, the safe velocity is never faster
  float neighbor_distance = 50.0f;  // agents farther than this are ignored
  int max_neighbors = 10;           // only the nearest ones are weighed
  float time_horizon = 1.0f;        // seconds ahead that the safe velocity stays clear

  Signal<Vector3> velocity_computed;

  const Vector3& get_target_position() const { return target_; }
  void set_target_position(const Vector3& position);
  // True until a target is set; then true once the parent has passed every path point and
  // is within `target_desired_distance` of the last (or when no path leads anywhere).
  bool is_navigation_finished();
  // The path point being walked to; the parent's position while there is no path.
  Vector3 get_next_path_position();
  // The path ends within `target_desired_distance` of the target.
  bool is_target_reachable();

  // The velocity the parent wants this physics step (see velocity_computed).
  void set_velocity(const Vector3& velocity);

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  friend class nav_detail::Crowd;

  void update_navigation();
  bool strayed(const Vector3& origin) const;

  Node3D* parent_ = nullptr;  // while in the tree
  std::shared_ptr<NavigationMap> map_;

  Vector3 target_{0.0f};
  bool target_set_ = false;
  bool repath_ = false;
  bool finished_ = true;
  std::vector<Vector3> path_;
  size_t path_index_ = 0;
  uint64_t path_iteration_ = 0;  // the map's iteration id the path was found in
  uint32_t path_layers_ = 0;

  Vector3 given_velocity_{0.0f};
  bool velocity_given_ = false;
  Vector2 moving_{0.0f};  // the safe velocity of the last step, as the others see it
};

}  // namespace eng
