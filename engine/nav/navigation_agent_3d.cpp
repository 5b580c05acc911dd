/*
 * Finds paths for agents on demand and, once per physics step, turns their requested velocities
 * into safe ones. The path queries all go through one lazy refresh, which searches again only when
 * something has made the path stale and otherwise just moves along its points. Entering the tree
 * registers an agent with its map's crowd and leaving removes it, so both halves depend on that
 * pairing. The crowd step reads the velocities left by setters, solves them from a snapshot, and
 * emits results last, when no crowd state is needed any more.
 */
#include "engine/nav/navigation_agent_3d.h"

#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/text.h"
#include "engine/nav/internal/crowd.h"
#include "engine/nav/navigation_map.h"

#include <algorithm>

namespace eng {

namespace {

// The clamp keeps the answer between the ends: for a = (0,0,0), b = (4,0,0) and p = (6,0,3) the
// ratio is 24 / 16 = 1.5, cut to 1, which gives b.
Vector3 closest_on_segment(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a;
  const float length_sq = glm::dot(ab, ab);
  // Coinciding ends would make the division below 0 / 0.
  if (length_sq <= 1e-12f) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / length_sq, 0.0f, 1.0f);
}

}  // namespace

NavigationAgent3D::NavigationAgent3D(std::string name) : Node(std::move(name)) {}

NavigationAgent3D::~NavigationAgent3D() = default;

void NavigationAgent3D::set_target_position(const Vector3& position) {
  // A new path even for the same point: setting the target again is how a path is refreshed.
  target_ = position;
  target_set_ = true;
  repath_ = true;
  finished_ = false;
}

bool NavigationAgent3D::is_navigation_finished() {
  update_navigation();
  return finished_;
}

Vector3 NavigationAgent3D::get_next_path_position() {
  update_navigation();
  if (!path_.empty()) return path_[path_index_];
  return parent_ != nullptr ? parent_->get_global_position() : Vector3(0.0f);
}

bool NavigationAgent3D::is_target_reachable() {
  update_navigation();
  return !path_.empty() && glm::distance(path_.back(), target_) <= target_desired_distance;
}

void NavigationAgent3D::set_velocity(const Vector3& velocity) {
  // A later call in the same step replaces the earlier one; Crowd::step clears the flag, so a
  // velocity counts for one step.
  given_velocity_ = velocity;
  velocity_given_ = true;
}

bool NavigationAgent3D::strayed(const Vector3& origin) const {
  if (path_.empty()) return false;
  // The leg being walked runs from the previous point to the current one. At index 0 both ends are
  // the first point, so the distance is to that point alone.
  const Vector3& from = path_[path_index_ == 0 ? 0 : path_index_ - 1];
  return glm::distance(origin, closest_on_segment(origin, from, path_[path_index_])) >
         path_max_distance;
}

void NavigationAgent3D::update_navigation() {
  if (!target_set_ || parent_ == nullptr) return;
  const Vector3 origin = parent_->get_global_position();
  // An empty path never counts as strayed, so a failed search is not repeated until the target,
  // map or layers change.
  if (repath_ || map_->get_iteration_id() != path_iteration_ || navigation_layers != path_layers_ ||
      strayed(origin)) {
    path_ = map_->get_path(origin, target_, navigation_layers);
    path_index_ = 0;
    path_iteration_ = map_->get_iteration_id();
    path_layers_ = navigation_layers;
    repath_ = false;
    // An empty path counts as finished, and the return below then keeps size() - 1 from wrapping
    // around.
    finished_ = path_.empty();
  }
  if (finished_) return;
  const size_t last = path_.size() - 1;
  // Several close points can be passed in one call, but the last never is, so path_index_ stays
  // valid.
  while (path_index_ < last && glm::distance(origin, path_[path_index_]) < path_desired_distance)
    ++path_index_;
  finished_ = path_index_ == last && glm::distance(origin, path_[last]) < target_desired_distance;
}

void NavigationAgent3D::notify_enter_tree() {
  Node::notify_enter_tree();
  parent_ = dynamic_cast<Node3D*>(get_parent());
  if (parent_ == nullptr) {
    log_error(
        sprintf("NavigationAgent3D «%s»: родитель не Node3D, агенту некого вести.", get_name()));
    return;
  }
  map_ = NavigationMap::of(this);
  if (map_ == nullptr) {
    parent_ = nullptr;  // under no viewport: no world to walk in
    return;
  }
  // From here a non-null parent_ implies a map and a place in its crowd; Crowd::step dereferences
  // parent_ unchecked.
  map_->crowd_->add(this);
  repath_ = true;  // perhaps another world, or another parent
}

void NavigationAgent3D::notify_exit_tree() {
  // The map is null if entering stopped early. The target survives leaving, so re-entry finds a
  // new path to it.
  if (map_) map_->crowd_->remove(this);
  map_.reset();
  parent_ = nullptr;
  path_.clear();
  path_index_ = 0;
  velocity_given_ = false;
  moving_ = Vector2(0.0f);
  Node::notify_exit_tree();
}

// ---- the map's agents

namespace nav_detail {

void Crowd::step(float time_step) {
  if (agents_.empty()) return;
  members_.clear();
  for (NavigationAgent3D* a : agents_) {
    if (!a->avoidance_enabled) continue;
    const Vector3 p = a->parent_->get_global_position();
    members_.push_back({.agent = a,
                        .state = {.position = {p.x, p.z},
                                  .velocity = a->moving_,
                                  .preferred = {a->given_velocity_.x, a->given_velocity_.z},
                                  .radius = a->radius,
                                  .max_speed = a->max_speed,
                                  .time_horizon = a->time_horizon},
                        .bottom = p.y,
                        .top = p.y + a->height,
                        .avoids = a->velocity_given_});
  }
  // Everyone is weighed against the velocities of the last step, then all move on at once.
  for (size_t i = 0; i < members_.size(); ++i) {
    // Agents with no velocity this step get no solution but remain obstacles that others must
    // avoid entirely.
    if (!members_[i].avoids) continue;
    gather_neighbours(i);
    members_[i].safe = avoid(members_[i].state, neighbours_, time_step, lines_);
  }
  for (const Member& m : members_) m.agent->moving_ = m.avoids ? m.safe : Vector2(0.0f);

  // Handed out from a list of its own: a handler may free agents (each is looked up again
  // before its turn), add new ones, or even free the room and this crowd with it.
  std::vector<Result> results;
  for (NavigationAgent3D* a : agents_) {
    if (!a->velocity_given_) continue;
    // Cleared before any signal goes out, so a velocity set inside a handler counts for the next
    // step.
    a->velocity_given_ = false;
    Vector3 safe = a->given_velocity_;
    if (a->avoidance_enabled) {
      safe = {a->moving_.x, safe.y, a->moving_.y};
      const float speed = glm::length(safe);
      // Vertical speed can push the total over the limit: 10 on the ground and 7.5 up make 12.5,
      // scaled by 0.8 to 8 and 6.
      if (speed > a->max_speed) safe *= std::max(a->max_speed, 0.0f) / speed;
    }
    results.push_back({a, safe});
  }
  for (const Result& r : results)
    if (NavigationAgent3D* a = r.agent.get()) a->velocity_computed.emit(r.safe_velocity);
}

void Crowd::gather_neighbours(size_t index) {
  const Member& self = members_[index];
  const float range_sq = self.agent->neighbor_distance * self.agent->neighbor_distance;
  nearest_.clear();
  for (size_t j = 0; j < members_.size(); ++j) {
    const Member& other = members_[j];
    if (j == index || other.bottom >= self.top || self.bottom >= other.top) continue;
    const Vector2 d = other.state.position - self.state.position;
    const float distance_sq = glm::dot(d, d);
    if (distance_sq < range_sq) nearest_.push_back({distance_sq, j});
  }
  // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge count.
  const size_t count =
      std::min(nearest_.size(), static_cast<size_t>(std::max(self.agent->max_neighbors, 0)));
  std::partial_sort(nearest_.begin(), nearest_.begin() + static_cast<std::ptrdiff_t>(count),
                    nearest_.end());
  neighbours_.clear();
  for (size_t k = 0; k < count; ++k) {
    const Member& other = members_[nearest_[k].second];
    // Comparing ids gives the two agents of a pair opposite answers, so agents on the same centre
    // split in opposite directions.
    neighbours_.push_back({other.state.position, other.state.velocity, other.state.radius,
                           other.avoids,
                           other.agent->get_instance_id() > self.agent->get_instance_id()});
  }
}

}  // namespace nav_detail

}  // namespace eng
