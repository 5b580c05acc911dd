#pragma once
// A test pawn that walks as the game's enemies do: each physics step it heads for its agent's
// next path point, hands the velocity to the agent and moves by the safe velocity it gets
// back, held on the navigation mesh. It records what the agent answered.

#include "engine/core/node3d.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/nav/navigation_map.h"

#include <algorithm>
#include <memory>
#include <string>

namespace eng::nav_test {

class Walker : public Node3D {
 public:
  Walker(std::string name, const Vector3& start, float speed = 3.8f) : Node3D(std::move(name)) {
    set_position(start);
    this->speed = speed;
    agent = add_child(std::make_unique<NavigationAgent3D>("Agent"));
    agent->path_desired_distance = 0.5f;  // less than the gaps the arena leaves round corners
    agent->radius = 0.45f;
    agent->height = 1.9f;
    agent->max_speed = speed;
    agent->avoidance_enabled = true;
    agent->velocity_computed.connect(this, &Walker::on_velocity_computed);
  }

  void walk_to(const Vector3& target) {
    goal = target;
    agent->set_target_position(target);
  }

  NavigationAgent3D* agent = nullptr;
  float speed = 3.8f;
  Vector3 goal{0.0f};
  bool follow_path = true;  // false: straight at the goal, asking the map nothing
  bool hold_on_mesh = true;

  // What the agent answered.
  Vector3 given{0.0f};
  int answers = 0;
  float fastest = 0;         // the fastest safe velocity
  float largest_change = 0;  // between a given velocity and its safe one
  bool answered_this_step = false;

 protected:
  void _physics_process(double) override {
    answered_this_step = false;
    Vector3 offset{0.0f};
    if (!follow_path) {
      offset = goal - get_position();
    } else if (!agent->is_navigation_finished()) {
      offset = agent->get_next_path_position() - get_position();
    }
    offset.y = 0;
    const float length = glm::length(offset);
    given = length < 0.05f ? Vector3(0.0f) : offset / length * speed;
    agent->set_velocity(given);
  }

 private:
  void on_velocity_computed(const Vector3& safe) {
    ++answers;
    answered_this_step = true;
    fastest = std::max(fastest, glm::length(safe));
    largest_change = std::max(largest_change, glm::length(safe - given));
    const float step = static_cast<float>(get_tree()->get_physics_step());
    Vector3 next = get_position() + Vector3(safe.x, 0, safe.z) * step;
    if (hold_on_mesh) {
      next = get_navigation_map(this)->get_closest_point_to_segment(next + Vector3(0, 1, 0),
                                                                    next - Vector3(0, 1.2f, 0));
    }
    set_position(next);
  }
};

}  // namespace eng::nav_test
