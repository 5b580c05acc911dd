#pragma once
// The whole game as the client runs it, headless: the real scenes/main in a
// korvane_app::Client on a FakeDisplayServer (1280×720, so canvas points are window pixels),
// the tree's Net before it, a FakeOS whose data directory the test names, the sound node on
// the null device and the virtual clock. Input goes in as the platform's own events.
//
//   GameWorld world(data_dir);
//   world.start();                                  // one frame: the lobby is open
//   world.click(world.lobby()->find_child("PlayButton"));
//   world.run_until([&] { return world.game->state == Game::State::PLAYING; }, 3.0);

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/korvane/client.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/project_settings.h"
#include "engine/core/scene_registry.h"
#include "engine/ui/control.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/lobby.h"
#include "scripts/mercenary_ai.h"
#include "scripts/net/net.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"
#include "engine/physics/physics_space.h"

namespace game_test {

inline constexpr double FRAME = 1.0 / 60.0;

// The process-wide state every run starts from.
inline void reset_globals() {
  eng::InputMap::get() = eng::InputMap::make_default();
  bind_game_actions(eng::InputMap::get());
  eng::Input::get().reset();
  GameInput::reset_for_tests();
  ArenaNavigation::reset_for_tests();
  MercenaryAI::reset_for_tests();
  GameAudio::reset_for_tests();
}

// Counts the writes of the profile file: every save puts a new file in its place.
class SaveCounter {
 public:
  explicit SaveCounter(const std::string& dir)
      : fd_(inotify_init1(IN_NONBLOCK)), watch_(inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO)) {}
  ~SaveCounter() { ::close(fd_); }
  SaveCounter(const SaveCounter&) = delete;
  SaveCounter& operator=(const SaveCounter&) = delete;
  bool ok() const { return fd_ >= 0 && watch_ >= 0; }
  // The writes since the last call.
  int take() {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && std::string(e->name) == PlayerProfile::FILE_NAME) ++writes;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return writes;
  }

 private:
  int fd_;
  int watch_;
};

class GameWorld {
 public:
  // `data_dir`: the per-user data directory (kept across worlds by the test); "" for a fresh
  // one of the fake OS.
  explicit GameWorld(const std::string& data_dir = "") {
    reset_globals();
    if (!data_dir.empty()) os.set_user_data_dir(data_dir);
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    audio.set_device(std::move(null));
    display.window_set_size({1280, 720});
    display.process_events();
  }
  ~GameWorld() {
    if (client) client->tree().set_current_scene(nullptr);
    client.reset();
    reset_globals();
    eng::ProjectSettings::get().reset_for_tests();
  }
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  // Makes the client and the main scene as the app does, and runs the first frame.
  void start() {
    korvane_app::fill_project_settings(eng::ProjectSettings::get());
    client = std::make_unique<korvane_app::Client>(display);
    register_scenes(eng::SceneRegistry::global());
    eng::SceneTree& t = client->tree();
    net = t.get_root()->add_child(std::make_unique<Net>());
    game = static_cast<Game*>(t.set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main")));
    step();
  }

  eng::SceneTree& tree() { return client->tree(); }
  Player* player() const { return game->player.get(); }
  Lobby* lobby() const { return game->lobby.get(); }
  EnemySpawner* spawner() const { return game->enemies.get(); }
  template <class T>
  T* lobby_part(std::string_view name) const {
    return dynamic_cast<T*>(lobby()->find_child(name));
  }

  void step() { client->tree().step(FRAME); }
  void run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / FRAME + 0.5); i < n; ++i) step();
  }
  bool run_until(const std::function<bool()>& done, double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / FRAME + 0.5); i < n; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  // Frames on the wall clock until the active arena's navigation mesh is in use (it bakes on a
  // worker).
  bool wait_for_navigation() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ArenaNavigation::map_ready) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // ---- the platform's events
  void key(eng::Key k, bool pressed) { display.script_input(eng::InputEventKey(k, pressed)); }
  void tap(eng::Key k) {
    key(k, true);
    key(k, false);
    step();
  }
  void mouse_at(eng::Vector2 at) {
    display.script_input(eng::InputEventMouseMotion(at, eng::Vector2(0.0f)));
  }
  void button(bool pressed, eng::Vector2 at = {640.0f, 360.0f}) {
    display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, pressed, at));
  }
  // A click in the middle of a control (the canvas is the window's size); nothing without one.
  void click(const eng::Node* node) {
    const auto* control = dynamic_cast<const eng::Control*>(node);
    if (control == nullptr) return;
    const eng::Vector2 at = control->get_global_rect().get_center();
    mouse_at(at);
    step();
    button(true, at);
    button(false, at);
    step();
  }
  void look(eng::Vector2 relative) {
    display.script_input(eng::InputEventMouseMotion({640.0f, 360.0f}, relative));
  }

  // The living enemies of the spawner.
  std::vector<Enemy*> living() const {
    std::vector<Enemy*> out;
    for (eng::Node* child : spawner()->get_children())
      if (auto* e = dynamic_cast<Enemy*>(child); e != nullptr && !e->is_dead) out.push_back(e);
    return out;
  }
  // Turns the view toward the nearest living enemy's chest by mouse motion and holds the fire
  // button while the aim is on it; whether an enemy was in sight.
  bool fight_step() {
    Player& p = *player();
    // An empty magazine: let go and reload.
    if (const auto* gun = dynamic_cast<const Weapon*>(p.weapons->get_held_weapon());
        gun != nullptr && gun->ammo == 0) {
      cease_fire();
      if (!gun->is_reloading) tap(eng::Key::R);
      step();
      return true;
    }
    Enemy* target = nullptr;
    float best = 1e9f;
    const eng::PhysicsSpace* space = eng::get_physics_space(&p);
    for (Enemy* e : living()) {
      const eng::Vector3 chest = e->get_global_position() + eng::Vector3(0.0f, 1.2f, 0.0f);
      const eng::RayQuery ray{.from = p.get_eye_position(), .to = chest, .collision_mask = 1};
      if (space != nullptr && space->intersect_ray(ray)) continue;  // behind a wall
      const float d = glm::distance(e->get_global_position(), p.get_global_position());
      if (d < best) {
        best = d;
        target = e;
      }
    }
    if (target == nullptr) {
      if (firing_) button(false);
      firing_ = false;
      step();
      return false;
    }
    const eng::Vector3 to =
        target->get_global_position() + eng::Vector3(0.0f, 1.2f, 0.0f) - p.get_eye_position();
    const float turn = eng::angle_difference(p.get_look_yaw(), std::atan2(-to.x, -to.z));
    const float lift =
        std::atan2(to.y, glm::length(eng::Vector3(to.x, 0.0f, to.z))) - p.get_view_pitch();
    look({-turn / p.mouse_sensitivity, -lift / p.mouse_sensitivity});
    const bool on = std::abs(turn) < 0.04f && std::abs(lift) < 0.04f;
    if (on != firing_) button(on);
    firing_ = on;
    step();
    return true;
  }
  void cease_fire() {
    if (firing_) button(false);
    firing_ = false;
  }

  eng::AudioServer audio;
  eng::NullAudioDevice* device = nullptr;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  std::unique_ptr<korvane_app::Client> client;
  Net* net = nullptr;
  Game* game = nullptr;

 private:
  bool firing_ = false;
};

}  // namespace game_test
