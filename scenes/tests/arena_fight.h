#pragma once
// A fight on a real arena: the main scene's world (both arenas, the navigation, the sound
// node) without its game, with one arena active and its navigation baked, the real player scene with its guns, and a
// node "Enemies" where the tests put enemies at the arena's "EnemySpawns" markers with the
// player as their target and the arena's sight range, as the enemy spawner will.
//
//   ArenaFight fight("warehouse");
//   Player* p = fight.spawn_player(fight.arena->get_player_start());
//   Enemy* robot = fight.add_enemy("scenes/enemies/robot", fight.far_markers(1)[0]);
//   fight.run(10.0);

#include <algorithm>
#include <cmath>
#include <functional>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/mercenary_ai.h"
#include "scripts/tests/player_world.h"

class ArenaFight {
 public:
  PlayerWorld world{nullptr};
  eng::Node* main = nullptr;
  Arena* arena = nullptr;
  Player* player = nullptr;
  eng::Node3D* enemies = nullptr;

  // `bake`: false leaves the navigation mesh unready (no "Navigation" node at all).
  explicit ArenaFight(const std::string& arena_id, bool bake = true) {
    world.scene_guns = true;
    MercenaryAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    main = world.scene->add_child(std::make_unique<eng::Node3D>("Main"));
    auto* holder = main->add_child(std::make_unique<eng::Node3D>("Arenas"));
    for (const char* path : {"scenes/arenas/tarven", "scenes/arenas/warehouse"})
      holder->add_child(eng::SceneRegistry::global().instantiate(path));
    auto* navigation = main->add_child(std::make_unique<ArenaNavigation>("Navigation"));
    main->add_child(std::make_unique<GameAudio>("GameAudio"));
    if (!bake) navigation->free();
    for (eng::Node* child : main->get_node("Arenas")->get_children()) {
      auto* candidate = dynamic_cast<Arena*>(child);
      if (!candidate) continue;
      candidate->set_active(candidate->arena_id == arena_id);
      if (candidate->arena_id == arena_id) arena = candidate;
    }
    enemies = world.scene->add_child(std::make_unique<eng::Node3D>("Enemies"));
    if (bake && arena) {
      navigation->build_for(arena->get_map());
      wait_for_navigation();
    }
  }
  ~ArenaFight() {
    world.tree.set_current_scene(nullptr);
    MercenaryAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
  }
  ArenaFight(const ArenaFight&) = delete;
  ArenaFight& operator=(const ArenaFight&) = delete;

  // Steps on the wall clock until the map has taken the arena's mesh (the bake runs on a
  // worker).
  bool wait_for_navigation() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ArenaNavigation::map_ready) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  Player* spawn_player(const eng::Transform3D& at) {
    player = world.spawn(at.origin, eng::get_euler(at.basis).y);
    player->weapons->reset(0);
    world.step();
    return player;
  }

  // The spawn markers, farthest from `from` first.
  std::vector<eng::Vector3> markers_by_distance(const eng::Vector3& from,
                                                bool farthest_first) const {
    std::vector<eng::Vector3> points;
    for (const eng::Node3D* marker : arena->get_enemy_spawn_points())
      points.push_back(marker->get_global_position());
    std::sort(points.begin(), points.end(), [&](const eng::Vector3& a, const eng::Vector3& b) {
      const float da = glm::distance(a, from), db = glm::distance(b, from);
      return farthest_first ? da > db : da < db;
    });
    return points;
  }
  // Markers on the ground level (below 1 m), farthest from `from` first.
  std::vector<eng::Vector3> far_ground_markers(const eng::Vector3& from) const {
    std::vector<eng::Vector3> out;
    for (const eng::Vector3& p : markers_by_distance(from, true))
      if (p.y < 1.0f) out.push_back(p);
    return out;
  }
  std::vector<eng::Vector3> upper_markers() const {
    std::vector<eng::Vector3> out;
    for (const eng::Node3D* marker : arena->get_enemy_spawn_points())
      if (marker->get_global_position().y > 2.0f) out.push_back(marker->get_global_position());
    return out;
  }

  // An enemy of `path` at `at`, facing the player, its target the player and its sight range
  // the arena's when it sets one; `before` runs before it enters.
  Enemy* add_enemy(const std::string& path, const eng::Vector3& at,
                   const std::function<void(Enemy&)>& before = {}, eng::Node* parent = nullptr) {
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(path);
    auto* enemy = dynamic_cast<Enemy*>(node.get());
    if (!enemy) return nullptr;
    eng::Vector3 toward = player ? player->get_global_position() - at : eng::Vector3(0, 0, -1);
    toward.y = 0.0f;
    const float yaw = std::atan2(-toward.x, -toward.z);
    enemy->set_transform(eng::Transform3D(eng::basis_from_euler({0.0f, yaw, 0.0f}), at));
    enemy->target = player;
    if (auto* ai = enemy->get_node_as<EnemyAI>("AI"); ai && arena->enemy_sight_range > 0.0f)
      ai->sight_range = arena->enemy_sight_range;
    if (before) before(*enemy);
    (parent ? parent : enemies)->add_child(std::move(node));
    return enemy;
  }

  void step(int frames = 1) { world.run(frames / 60.0); }
  void run(double seconds) { world.run(seconds); }
};
