/*
 * Fills an arena's markers with enemies and replaces those that die or get stranded. start leaves
 * a coroutine waiting for the navigation map and then spawning; spawn_enemy picks a free marker
 * and records the enemy under that marker's index in _occupied, which the live count and
 * relocation also read. An entry goes when its enemy leaves the tree, not when it dies. Both
 * coroutines carry the value _generation had when they began, and stop raises it, so a wait that
 * outlives a stop ends without spawning.
 */
#include "scripts/enemy_spawner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scripts/arena_navigation.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"

using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float FLOOR_ABOVE = 1.0f;  // metres of the floor ray above the marker
constexpr float FLOOR_BELOW = 3.0f;  // and below it
// Freed by every stop, wherever they fly.
constexpr std::string_view CLEARED_GROUPS[] = {"enemy_bolts", "enemy_tracers", "grenades",
                                               "explosions"};

// The heading about the vertical axis whose forward (-z) points along `d` horizontally.
float heading_of(const Vector3& d) { return std::atan2(-d.x, -d.z); }

}  // namespace

EnemySpawner::EnemySpawner(std::string name) : eng::Node3D(std::move(name)) {}

EnemySpawner::~EnemySpawner() = default;

const eng::Ref<eng::PackedScene>& EnemySpawner::get_enemy_scene() const {
  return enemy_kind == MERCS && mercenary_scene ? mercenary_scene : enemy_scene;
}

void EnemySpawner::_ready() {
  for (eng::Node* child : get_children())
    if (auto* marker = dynamic_cast<eng::Node3D*>(child); marker && !dynamic_cast<Enemy*>(child))
      _markers.emplace_back(marker);
  if (!get_enemy_scene()) {
    eng::log_warning("EnemySpawner: не задана сцена противника.");
    return;
  }
  if (auto_start) start();
}

void EnemySpawner::set_spawn_points(const std::vector<eng::Node3D*>& points) {
  // _occupied is keyed by index into _markers, so stop must empty it before the indices come to
  // mean other places.
  if (is_running) stop();
  _markers.clear();
  for (eng::Node3D* point : points) _markers.emplace_back(point);
  _last_death = -1;
}

// ---- start and stop

void EnemySpawner::start(int count) {
  if (is_running || !get_enemy_scene()) return;
  if (_markers.empty()) {
    eng::log_warning("EnemySpawner: у арены нет точек появления противников.");
    return;
  }
  // Set before the wait, so a second start during it is refused.
  is_running = true;
  _start_when_ready(count, _generation);
}

eng::Task<> EnemySpawner::_start_when_ready(int count, int generation) {
  co_await eng::next_physics_frame();
  if (generation != _generation) co_return;
  double waited = 0.0;
  while (!ArenaNavigation::map_ready && waited < nav_wait_limit) {
    co_await eng::next_physics_frame();
    if (generation != _generation) co_return;
    const eng::SceneTree* tree = get_tree();
    // Without a tree a nominal step is counted, so the wait still ends. Past the limit enemies
    // spawn even if the map is not ready.
    waited += tree ? tree->get_physics_step() : 1.0 / 60.0;
  }
  // A count of 0 spawns none; a negative one means the configured number. Asking for 8 with 5
  // markers gives at most 5.
  const int wanted = count >= 0 ? count : std::clamp(enemy_count, 1, 64);
  const int n = std::min(wanted, static_cast<int>(_markers.size()));
  for (int i = 0; i < n; ++i) spawn_enemy();
  started.emit();
}

void EnemySpawner::stop(float vanish_time, bool keep_corpses) {
  is_running = false;
  ++_generation;
  for (auto& [marker, occupant] : _occupied) {
    Enemy* enemy = occupant.enemy.get();
    if (!enemy) continue;
    if (keep_corpses && enemy->is_dead) continue;  // it finishes lying and fading by itself
    if (vanish_time > 0.0f)
      enemy->vanish(vanish_time);
    else
      enemy->queue_free();
  }
  // Enemies still vanishing or lying dead lose their entries here, so their markers are free at
  // once for a restart.
  _occupied.clear();
  _last_death = -1;
  if (eng::SceneTree* tree = get_tree())
    for (std::string_view group : CLEARED_GROUPS)
      for (eng::Node* node : tree->get_nodes_in_group(group)) node->queue_free();
  stopped.emit();
}

void EnemySpawner::restart(int count) {
  stop();
  start(count);
}

void EnemySpawner::reset_kills() {
  kills = 0;
  kills_changed.emit(0);
}

int EnemySpawner::alive_count() const {
  int alive = 0;
  for (const auto& [marker, occupant] : _occupied)
    if (const Enemy* enemy = occupant.enemy.get(); enemy && enemy->is_active()) ++alive;
  return alive;
}

Enemy* EnemySpawner::get_occupant(int index) const {
  const auto it = _occupied.find(index);
  return it == _occupied.end() ? nullptr : it->second.enemy.get();
}

// ---- spawning

bool EnemySpawner::player_reachable_from(const Vector3& point) const {
  const eng::Node3D* target = player.get();
  eng::NavigationMap* map = eng::get_navigation_map(this);
  if (!target || !map) return false;
  // Both ends are snapped to the mesh, so a player standing off it can still count as reachable. A
  // path may stop short of the goal, which is why its last point is compared with it.
  const Vector3 goal = map->get_closest_point(target->get_global_position());
  const std::vector<Vector3> path = map->get_path(map->get_closest_point(point), goal);
  return !path.empty() && glm::length(path.back() - goal) < REACH_TOLERANCE;
}

int EnemySpawner::_choose_marker(bool reachable_only) {
  std::vector<int> pool;
  for (int i = 0; i < static_cast<int>(_markers.size()); ++i)
    if (_markers[std::size_t(i)] && !_occupied.contains(i)) pool.push_back(i);
  if (pool.empty()) return -1;
  // Each test is a preference: if no marker passes, the pool stays as it was. With the player
  // close to every free marker one is still chosen, and reachable_only may likewise yield an
  // unreachable one.
  const auto keep_if = [&pool](auto&& test) {
    std::vector<int> kept;
    for (int i : pool)
      if (test(i)) kept.push_back(i);
    if (!kept.empty()) pool = std::move(kept);
  };
  const auto position = [this](int i) { return _markers[std::size_t(i)]->get_global_position(); };
  if (const eng::Node3D* target = player.get()) {
    const Vector3 at = target->get_global_position();
    keep_if([&](int i) { return glm::length(position(i) - at) >= min_player_distance; });
    if (reachable_only && ArenaNavigation::map_ready)
      keep_if([&](int i) { return player_reachable_from(position(i)); });
  }
  // The place of the last death is avoided while another remains: {0, 2, 3} after a death at 2
  // becomes {0, 3}, but {2} stays.
  if (pool.size() > 1) std::erase(pool, _last_death);
  return pool[std::size_t(_rng.randi_range(0, static_cast<std::int64_t>(pool.size()) - 1))];
}

Enemy* EnemySpawner::spawn_enemy(bool reachable_only, eng::Ref<eng::PackedScene> scene) {
  if (!scene) scene = get_enemy_scene();
  if (!scene) return nullptr;
  const int marker = _choose_marker(reachable_only);
  if (marker < 0) return nullptr;
  std::unique_ptr<eng::Node> node = scene->instantiate();
  auto* enemy = dynamic_cast<Enemy*>(node.get());
  if (!enemy) {
    eng::log_error("EnemySpawner: сцена противника не даёт врага.");
    return nullptr;
  }
  enemy->spawn_point = marker;
  enemy->target = player;

  const eng::Node3D& point = *_markers[std::size_t(marker)].get();
  Vector3 at = point.get_global_position();
  if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    const eng::RayQuery ray{.from = at + Vector3(0.0f, FLOOR_ABOVE, 0.0f),
                            .to = at - Vector3(0.0f, FLOOR_BELOW, 0.0f),
                            .collision_mask = floor_mask};
    if (const std::optional<eng::RayHit> hit = space->intersect_ray(ray)) at = hit->position;
  }
  float yaw = heading_of(-point.get_global_basis()[2]);
  if (const eng::Node3D* target = player.get()) {
    const Vector3 d = target->get_global_position() - at;
    // With the player straight above or below there is no heading to take, so the marker's own
    // stays. For d = (5, 0, 0) the yaw is -90°, which turns -z to +x.
    if (std::abs(d.x) + std::abs(d.z) > 0.0f) yaw = heading_of(d);
  }
  const Transform3D place(eng::basis_from_axis_angle({0.0f, 1.0f, 0.0f}, yaw), at);
  enemy->set_transform(get_global_transform().affine_inverse() * place);

  if (enemy_sight_range > 0.0f)
    if (auto* ai = dynamic_cast<EnemyAI*>(enemy->get_node("AI")))
      ai->sight_range = enemy_sight_range;
  enemy->died.connect(this, &EnemySpawner::_on_enemy_died);
  enemy->tree_exiting.connect(this, [this, marker, enemy] { _release(marker, enemy); });
  _occupied[marker] = Occupant{enemy, scene};
  // Listeners get the enemy placed and registered but not yet in the tree, so they can still set
  // it up before it enters.
  enemy_spawned.emit(enemy);
  node.release();
  add_child(std::unique_ptr<Enemy>(enemy));
  enemy->reset_physics_interpolation();
  return enemy;
}

void EnemySpawner::_release(int marker, const Enemy* enemy) {
  // By the time an enemy exits, its marker may belong to a replacement, whose entry must stay.
  const auto it = _occupied.find(marker);
  if (it != _occupied.end() && it->second.enemy.get() == enemy) _occupied.erase(it);
}

// ---- kills and replacements

void EnemySpawner::_on_enemy_died(Enemy* enemy) {
  ++kills;
  kills_changed.emit(kills);
  enemy_died.emit(enemy);
  _last_death = enemy->spawn_point;
  if (respawn_enabled) _replace_later(_generation);
}

eng::Task<> EnemySpawner::_replace_later(int generation) {
  eng::SceneTree* tree = get_tree();
  if (!tree) co_return;
  co_await eng::wait(*tree, respawn_delay, /*pause_aware=*/true);
  // is_running alone would not do: after a stop and a new start within the delay it is true again,
  // and only the generation shows that this kill belongs to the earlier run.
  if (!is_inside_tree() || !is_running || generation != _generation) co_return;
  spawn_enemy();  // without a free marker the kill is not replaced
}

void EnemySpawner::relocate(Enemy* enemy) {
  if (!is_running || !enemy || enemy->is_dead || enemy->is_vanishing()) return;
  const auto it = _occupied.find(enemy->spawn_point);
  const bool ours = it != _occupied.end() && it->second.enemy.get() == enemy;
  // The replacement comes from the scene its enemy was made from, even if enemy_kind has changed
  // since.
  const eng::Ref<eng::PackedScene> scene =
      ours && it->second.scene ? it->second.scene : get_enemy_scene();
  Enemy* replacement = spawn_enemy(/*reachable_only=*/true, scene);
  if (!replacement && ours) {
    // Every other marker is taken: the replacement takes this enemy's own.
    const Occupant kept = it->second;
    // The iterator is still valid, because a spawn that returns null leaves before it touches
    // _occupied. Erasing frees the marker for the second attempt, and the entry is put back if
    // that fails too.
    _occupied.erase(it);
    replacement = spawn_enemy(/*reachable_only=*/true, scene);
    if (!replacement) _occupied[enemy->spawn_point] = kept;
  }
  // Only once it is replaced, so that a relocation never loses its enemy.
  if (replacement) enemy->vanish(RELOCATE_VANISH_TIME);
}
