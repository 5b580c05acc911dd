#pragma once
// The navigation agents of one map. After each physics step (and the map's integration) it
// turns the velocities the agents were given into safe ones, all agents seeing the same
// positions and last velocities, then hands each its result.

#include "engine/core/object.h"
#include "engine/nav/internal/avoidance.h"

#include <utility>
#include <vector>

namespace eng {
class NavigationAgent3D;
}

namespace eng::nav_detail {

class Crowd {
 public:
  void add(NavigationAgent3D* agent) { agents_.push_back(agent); }
  void remove(NavigationAgent3D* agent) { std::erase(agents_, agent); }
  void step(float time_step);

 private:
  struct Member {
    NavigationAgent3D* agent = nullptr;
    AvoidanceAgent state;
    float bottom = 0, top = 0;  // the vertical span
    bool avoids = false;        // avoidance on and a velocity given this step
    Vector2 safe{0.0f};
  };
  struct Result {
    Weak<NavigationAgent3D> agent;
    Vector3 safe_velocity;
  };

  void gather_neighbours(size_t index);

  std::vector<NavigationAgent3D*> agents_;
  // Scratch space of step().
  std::vector<Member> members_;
  std::vector<std::pair<float, size_t>> nearest_;  // distance², member index
  std::vector<AvoidanceNeighbour> neighbours_;
  AvoidanceLines lines_;
};

}  // namespace eng::nav_detail
