#include "engine/nav/internal/avoidance.h"

#include <algorithm>
#include <cmath>

namespace eng::nav_detail {

namespace {

using Line = AvoidanceLines::Line;

constexpr float EPSILON = 1e-5f;
// The right-hand lean of a held-back agent (see avoid): 15°, turning from x toward y, which
// is a right turn on the ground plane (x, z) seen from above with y up.
constexpr float LEAN_COS = 0.9659258f, LEAN_SIN = 0.2588190f;
constexpr float HELD_BACK = 1e-3f;  // m/s off the wanted velocity

float det(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }

// The point of `lines[index]` inside the speed circle and left of every earlier line that
// is nearest `optimum` (or furthest along it, for a direction); false when there is none.
bool solve_on_line(std::span<const Line> lines, size_t index, float speed, const Vector2& optimum,
                   bool direction_only, Vector2& result) {
  const Line& line = lines[index];
  const float along = glm::dot(line.point, line.direction);
  const float discriminant = along * along + speed * speed - glm::dot(line.point, line.point);
  if (discriminant < 0) return false;  // the line misses the speed circle
  const float root = std::sqrt(discriminant);
  float t_left = -along - root, t_right = -along + root;
  for (size_t i = 0; i < index; ++i) {
    const float denominator = det(line.direction, lines[i].direction);
    const float numerator = det(lines[i].direction, line.point - lines[i].point);
    if (std::abs(denominator) <= EPSILON) {
      if (numerator < 0) return false;  // parallel, and on the wrong side of it
      continue;
    }
    const float t = numerator / denominator;
    if (denominator >= 0) {
      t_right = std::min(t_right, t);
    } else {
      t_left = std::max(t_left, t);
    }
    if (t_left > t_right) return false;
  }
  float t = 0;
  if (direction_only) {
    t = glm::dot(optimum, line.direction) > 0 ? t_right : t_left;
  } else {
    t = std::clamp(glm::dot(line.direction, optimum - line.point), t_left, t_right);
  }
  result = line.point + t * line.direction;
  return true;
}

// Incremental 2D linear program over the half-planes. Returns the index of the first line
// that cannot be met (lines.size() when all are), `result` holding the best up to it.
size_t solve(std::span<const Line> lines, float speed, const Vector2& optimum, bool direction_only,
             Vector2& result) {
  if (direction_only) {
    result = optimum * speed;
  } else if (glm::dot(optimum, optimum) > speed * speed) {
    result = glm::normalize(optimum) * speed;
  } else {
    result = optimum;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (det(lines[i].direction, lines[i].point - result) <= 0) continue;  // already allowed
    const Vector2 kept = result;
    if (!solve_on_line(lines, i, speed, optimum, direction_only, result)) {
      result = kept;
      return i;
    }
  }
  return lines.size();
}

// No velocity meets every line (the discs already touch or are boxed in): the one whose
// largest violation is smallest, found by a 3D program projected onto each violated line.
void least_violation(std::span<const Line> lines, size_t first_failed, float speed,
                     std::vector<Line>& projected, Vector2& result) {
  float distance = 0;
  for (size_t i = first_failed; i < lines.size(); ++i) {
    if (det(lines[i].direction, lines[i].point - result) <= distance) continue;
    projected.clear();
    for (size_t j = 0; j < i; ++j) {
      Line line;
      const float determinant = det(lines[i].direction, lines[j].direction);
      if (std::abs(determinant) <= EPSILON) {
        if (glm::dot(lines[i].direction, lines[j].direction) > 0) continue;  // same way
        line.point = 0.5f * (lines[i].point + lines[j].point);
      } else {
        line.point = lines[i].point +
                     (det(lines[j].direction, lines[i].point - lines[j].point) / determinant) *
                         lines[i].direction;
      }
      line.direction = glm::normalize(lines[j].direction - lines[i].direction);
      projected.push_back(line);
    }
    const Vector2 kept = result;
    const Vector2 outward{-lines[i].direction.y, lines[i].direction.x};
    if (solve(projected, speed, outward, true, result) < projected.size()) result = kept;
    distance = det(lines[i].direction, lines[i].point - result);
  }
}

}  // namespace

Vector2 avoid(const AvoidanceAgent& agent, std::span<const AvoidanceNeighbour> neighbours,
              float time_step, AvoidanceLines& scratch) {
  if (agent.max_speed <= 0) return Vector2(0.0f);
  std::vector<Line>& lines = scratch.lines;
  lines.clear();
  const float inv_horizon = 1.0f / std::max(agent.time_horizon, EPSILON);
  const float inv_step = 1.0f / std::max(time_step, EPSILON);
  for (const AvoidanceNeighbour& other : neighbours) {
    const Vector2 relative_position = other.position - agent.position;
    const Vector2 relative_velocity = agent.velocity - other.velocity;
    const float distance_sq = glm::dot(relative_position, relative_position);
    const float combined = agent.radius + other.radius;
    const float combined_sq = combined * combined;
    Line line;
    Vector2 u;  // the smallest change of the relative velocity that leaves the obstacle
    if (distance_sq > combined_sq) {
      // The obstacle is the cone toward the other disc, cut off by the disc scaled down by the
      // horizon: project onto the cut-off circle or onto the nearer leg of the cone.
      const Vector2 w = relative_velocity - inv_horizon * relative_position;
      const float w_length_sq = glm::dot(w, w);
      const float w_dot = glm::dot(w, relative_position);
      if (w_dot < 0 && w_dot * w_dot > combined_sq * w_length_sq) {
        const float w_length = std::sqrt(w_length_sq);
        const Vector2 unit_w = w / w_length;
        line.direction = {unit_w.y, -unit_w.x};
        u = (combined * inv_horizon - w_length) * unit_w;
      } else {
        const float leg = std::sqrt(distance_sq - combined_sq);
        const Vector2& p = relative_position;
        if (det(p, w) > 0) {
          line.direction =
              Vector2(p.x * leg - p.y * combined, p.x * combined + p.y * leg) / distance_sq;
        } else {
          line.direction =
              -Vector2(p.x * leg + p.y * combined, -p.x * combined + p.y * leg) / distance_sq;
        }
        u = glm::dot(relative_velocity, line.direction) * line.direction - relative_velocity;
      }
    } else {
      // Already overlapping: get apart within this one step.
      Vector2 w = relative_velocity - inv_step * relative_position;
      float w_length = glm::length(w);
      if (w_length <= EPSILON) {
        // The same centre and the same velocity: split along x, each to its own side.
        w = Vector2(other.yields ? 1.0f : -1.0f, 0.0f);
        w_length = 0;
      } else {
        w /= w_length;
      }
      line.direction = {w.y, -w.x};
      u = (combined * inv_step - w_length) * w;
    }
    line.point = agent.velocity + (other.avoids ? 0.5f : 1.0f) * u;
    lines.push_back(line);
  }
  Vector2 result;
  const size_t failed = solve(lines, agent.max_speed, agent.preferred, false, result);
  if (failed < lines.size()) {
    least_violation(lines, failed, agent.max_speed, scratch.projected, result);
    return result;
  }
  // Two agents walking straight at each other are held back along the line between them and
  // would only slow down, forever. Held back at all, an agent leans to its right instead; the
  // other, facing it, leans to its own right, so they part and pass.
  const Vector2 wanted =
      glm::dot(agent.preferred, agent.preferred) > agent.max_speed * agent.max_speed
          ? glm::normalize(agent.preferred) * agent.max_speed
          : agent.preferred;
  if (glm::distance(result, wanted) > HELD_BACK) {
    const Vector2 leaning = Vector2(wanted.x * LEAN_COS - wanted.y * LEAN_SIN,
                                    wanted.x * LEAN_SIN + wanted.y * LEAN_COS);
    Vector2 leant;
    if (solve(lines, agent.max_speed, leaning, false, leant) == lines.size()) result = leant;
  }
  return result;
}

}  // namespace eng::nav_detail
