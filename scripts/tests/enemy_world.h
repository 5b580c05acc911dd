#pragma once
// A small world for the enemies' tests: the player's test world without its fixture arena
// (a viewport tree, the fake platform, the virtual clock), every game scene registered, and
// boxes for floors and walls.
//
//   EnemyWorld world;
//   world.add_box({0, -0.5f, 0}, {40, 1, 40});           // the floor
//   Enemy* robot = world.add_robot({0, 0, -5});
//   world.run(0.5);

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/tests/player_world.h"

class EnemyWorld : public PlayerWorld {
 public:
  EnemyWorld() : PlayerWorld(nullptr) {
    scene_guns = true;
    EnemyAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
  }
  ~EnemyWorld() {
    tree.set_current_scene(nullptr);
    EnemyAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
  }

  // The real player scene at `at`, its first gun in hand.
  Player* spawn_player(const eng::Vector3& at, float yaw = 0.0f) {
    Player* p = spawn(at, yaw);
    p->weapons->reset(0);
    return p;
  }

  // A static box on `layer`, centred at `center`, under `parent` (the scene by default).
  eng::StaticBody3D* add_box(const eng::Vector3& center, const eng::Vector3& size,
                             std::uint32_t layer = 1, const std::string& name = "Box",
                             eng::Node* parent = nullptr) {
    auto* body = (parent ? parent : scene)->add_child(std::make_unique<eng::StaticBody3D>(name));
    body->set_collision_layer(layer);
    auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    body->set_position(center);
    return body;
  }

  // An instance of an enemy scene at `at` facing `yaw`; `before` runs before it enters.
  Enemy* add_enemy(const std::string& path, const eng::Vector3& at, eng::Node3D* target = nullptr,
                   float yaw = 0.0f, const std::function<void(Enemy&)>& before = {},
                   eng::Node* parent = nullptr) {
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(path);
    auto* enemy = dynamic_cast<Enemy*>(node.get());
    if (!enemy) return nullptr;
    enemy->set_transform(eng::Transform3D(eng::basis_from_euler({0.0f, yaw, 0.0f}), at));
    enemy->target = target;
    if (before) before(*enemy);
    (parent ? parent : scene)->add_child(std::move(node));
    return enemy;
  }
  Enemy* add_robot(const eng::Vector3& at, eng::Node3D* target = nullptr, float yaw = 0.0f,
                   const std::function<void(Enemy&)>& before = {}) {
    return add_enemy("scenes/enemies/robot", at, target, yaw, before);
  }

  // Bakes the navigation of `map` (its static boxes) and steps until the map takes it, on the
  // wall clock: the bake runs on a worker.
  bool bake(eng::Node3D* map) {
    auto* navigation = scene->get_node_as<ArenaNavigation>("Navigation");
    if (!navigation) navigation = scene->add_child(std::make_unique<ArenaNavigation>("Navigation"));
    navigation->build_for(map);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ArenaNavigation::map_ready) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tree.step(FRAME);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
};

// Stands in for the impact sparks scene (made by the grenades' issue) and counts the sparks.
struct SparksCounter {
  static constexpr const char* PATH = "scenes/effects/impact_sparks";
  static inline int made = 0;

  SparksCounter() {
    made = 0;
    eng::SceneRegistry::global().add(PATH, [] {
      ++made;
      return std::make_unique<eng::Node3D>("Sparks");
    });
  }
  ~SparksCounter() { eng::SceneRegistry::global().remove(PATH); }
  SparksCounter(const SparksCounter&) = delete;
  SparksCounter& operator=(const SparksCounter&) = delete;
};

// The first node named Sparks* directly under `parent`.
inline const eng::Node3D* find_sparks(const eng::Node& parent) {
  for (eng::Node* child : parent.get_children())
    if (child->get_name().rfind("Sparks", 0) == 0) return dynamic_cast<eng::Node3D*>(child);
  return nullptr;
}

// A sound the game's sound node started on a positional voice.
struct HeardSound {
  std::string id;
  eng::Vector3 at;
  float volume_db = 0.0f;
  float unit_size = 0.0f;
  float max_distance = 0.0f;
};

// An enemy world that hears: an audio server on the null device (made first, gone last), the
// generated sound bank and the game's sound node under the scene.
class HearingWorld {
 public:
  eng::AudioServer server;
  eng::NullAudioDevice* device = nullptr;
  EnemyWorld world;
  GameAudio* audio = nullptr;

  HearingWorld() {
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    server.set_device(std::move(null));
    SoundBank::warm_up();
    SoundBank::wait();
    audio = world.scene->add_child(std::make_unique<GameAudio>());
  }
  ~HearingWorld() {
    world.tree.set_current_scene(nullptr);
    GameAudio::reset_for_tests();
  }

  // One frame; what the sound node started on positional voices in it is added to `heard`.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      world.tree.step(PlayerWorld::FRAME);
      for (eng::Node* node : audio->get_children())
        if (auto* voice = dynamic_cast<eng::AudioStreamPlayer3D*>(node))
          if (voice->is_playing() && voice->get_playback_position() == 0.0)
            heard.push_back({sound_id(*voice), voice->get_global_position(), voice->get_volume_db(),
                             voice->get_unit_size(), voice->get_max_distance()});
      device->render(eng::kAudioMixRate / 60);
    }
  }
  void run(double seconds) { step(static_cast<int>(seconds * 60.0 + 0.5)); }
  int count(std::string_view id) const {
    int n = 0;
    for (const HeardSound& sound : heard) n += sound.id == id ? 1 : 0;
    return n;
  }

  std::vector<HeardSound> heard;

 private:
  static std::string sound_id(const eng::AudioStreamPlayer3D& voice) {
    for (const SoundBank::Sound& sound : SoundBank::SOUNDS)
      for (const auto& variant : SoundBank::get_variants(sound.id))
        if (variant == voice.get_stream()) return std::string(sound.id);
    return "?";
  }
};

// The shape index of the enemy's hit shape named "Hitbox_<part>", or -1.
inline int hit_shape_index(const Enemy& enemy, const std::string& part) {
  for (int i = 0; i < enemy.get_shape_count_total(); ++i)
    if (const eng::CollisionShape3D* owner = enemy.get_shape_owner(i))
      if (owner->get_name() == "Hitbox_" + part) return i;
  return -1;
}
