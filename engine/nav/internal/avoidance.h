#pragma once
// Reciprocal velocity obstacles on the ground plane (ORCA: van den Berg, Guy, Lin and
// Manocha, "Reciprocal n-Body Collision Avoidance", 2011). Each neighbour forbids a half-plane
// of velocities that would bring the two discs into contact within the time horizon; an agent
// takes half of the change needed when its neighbour avoids as well, all of it when the
// neighbour holds its course. The safe velocity is the one nearest the preferred velocity that
// every half-plane and the speed limit allow; when none does, the one that breaks the
// half-planes least. An agent held back by the half-planes leans its preferred velocity 15° to
// its right, so that two agents meeting head-on (whose half-planes only slow them down) part
// and pass each other, each on its own right. Private to the navigation module.

#include "engine/core/math.h"

#include <span>
#include <vector>

namespace eng::nav_detail {

struct AvoidanceNeighbour {
  Vector2 position;
  Vector2 velocity;
  float radius = 0;
  bool avoids = false;  // computes its own avoidance this step, so it takes half
  bool yields = false;  // on a tie (the same centre) it steps to the negative side
};

struct AvoidanceAgent {
  Vector2 position;
  Vector2 velocity;   // the one it moved with last step
  Vector2 preferred;  // the one it asks for
  float radius = 0;
  float max_speed = 0;
  float time_horizon = 1;
};

// Scratch space kept between calls.
struct AvoidanceLines {
  struct Line {
    Vector2 point;
    Vector2 direction;  // allowed velocities lie on its left
  };
  std::vector<Line> lines;
  std::vector<Line> projected;
};

Vector2 avoid(const AvoidanceAgent& agent, std::span<const AvoidanceNeighbour> neighbours,
              float time_step, AvoidanceLines& scratch);

}  // namespace eng::nav_detail
