#pragma once
// A network battle as the game will hold one, in one process on 127.0.0.1: the dedicated
// server scene with its rooms on the real arenas and their bots, and a client tree that stands
// in for the main scene: tarven, the real player scene with its guns and grenade, the HUD, the
// kill-series tracker, the sound node on the null device, the network overlay and the match
// node with the real fighter scene, the game's Net beside them. The test plays the game
// controller (the place request, the spawn, begin, the respawn, the lock at death, end). Both
// trees run on the fake OS clock, paced against the real one so no end floods the other.
//
//   NetBattle b;
//   b.join("Алый");                        // seated, spawned, the match begun
//   b.run_until([&] { return b.player->is_dead; }, 120.0);

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/hud.h"
#include "scripts/kill_streak.h"
#include "scripts/net/net.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_fighter.h"
#include "scripts/net/net_fighter_body.h"
#include "scripts/net/net_match.h"
#include "scripts/net/net_room.h"
#include "scripts/net/net_server.h"
#include "scripts/net/tests/net_test_world.h"
#include "scripts/tests/player_world.h"
#include "scripts/weapon_slots.h"

class NetBattle {
 public:
  using Dictionary = eng::Dictionary;
  using Vector3 = eng::Vector3;

  static constexpr double FRAME = 1.0 / 60.0;
  // The virtual clock runs at most this much faster than the real one (with the server in this
  // process), and slower while the fight is loud: the client takes no more messages in a real
  // second than its transport lets a peer send.
  static constexpr double SPEEDUP = 30.0;
  static constexpr double MESSAGES_PER_SECOND = 500.0;

  eng::AudioServer audio_server;  // made first, gone last
  eng::NullAudioDevice* device = nullptr;
  eng::test::NetWorld clock;  // the fake OS clock, for both trees
  eng::test::NetTree host;
  NetServer* server = nullptr;

  PlayerWorld world{nullptr};
  eng::CanvasViewport ui{world.tree};
  Net* net = nullptr;
  Arena* arena = nullptr;
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  KillStreak* streak = nullptr;
  GameAudio* audio = nullptr;
  eng::Node* interface = nullptr;
  Hud* hud = nullptr;
  NetFeed* feed = nullptr;
  NetMatch* match = nullptr;
  // Sounds the sound node started, as they started: the id and, for a positional voice, where.
  struct Heard {
    std::string id;
    std::optional<Vector3> at;
  };
  std::vector<Heard> heard;

  // A server on `external_url` (the korvane-server binary) instead of the one in this
  // process; the virtual clock then keeps to the real one.
  explicit NetBattle(std::string external_url = {}) : _external(std::move(external_url)) {
    if (!_external.empty()) _speedup = 1.0;
    NetServer::reset_for_tests();
    NetFighterBody::reset_for_tests();
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    audio_server.set_device(std::move(null));
    SoundBank::warm_up();
    SoundBank::wait();
    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);  // the rooms and their bots come with the server scene

    if (_external.empty()) {
      auto root = std::make_unique<NetServer>();
      root->port = 0;
      root->listen_address = "127.0.0.1";
      server = static_cast<NetServer*>(host.tree.set_current_scene(std::move(root)));
      clock.add(host.tree);
    }

    static_cast<eng::Viewport*>(world.tree.get_root())->size = {960, 540};
    net = world.tree.get_root()->add_child(std::make_unique<Net>());
    world.scene_guns = true;
    arena = static_cast<Arena*>(world.scene->add_child(scenes.instantiate("scenes/arenas/tarven")));
    arena->set_active(true);
    auto sound = std::make_unique<GameAudio>();
    audio = world.scene->add_child(std::move(sound));
    const eng::Transform3D start = arena->get_player_start();
    player = world.spawn(start.origin, eng::get_euler(start.basis).y,
                         [](Player& p) { p.look_smoothing = 0.0f; });  // the mouse aims exactly
    slots = player->weapons.get();
    slots->reset(0);
    audio->player = player;
    audio->slots = slots;

    auto series = std::make_unique<KillStreak>();
    series->slots = slots;
    streak = world.scene->add_child(std::move(series));
    // The interface beside the 3D world, as in the main scene.
    interface = world.tree.get_root()->add_child(std::make_unique<eng::Node>("Interface"));
    std::unique_ptr<eng::Node> hud_node = scenes.instantiate("scenes/hud");
    auto* h = static_cast<Hud*>(hud_node.get());
    h->slots = slots;
    h->player = player;
    h->streak = streak;
    hud = static_cast<Hud*>(interface->add_child(std::move(hud_node)));
    auto* layer = interface->add_child(std::make_unique<eng::CanvasLayer>("NetOverlay"));
    layer->set_layer(11);
    feed = layer->add_child(std::make_unique<NetFeed>());

    auto node = std::make_unique<NetMatch>();
    node->player = player;
    node->hud = hud;
    node->streak = streak;
    node->feed = feed;
    node->fighter_scene = scenes.get("scenes/net/fighter");
    match = world.scene->add_child(std::move(node));

    // The game controller's part at death and respawn.
    player->died.connect(match, [this] { slots->lock(); });
    match->local_respawned.connect(match, [this](const Vector3& at, double yaw) {
      if (!match->active) return;
      place(at, yaw);
      slots->reset(0);
    });

    clock.add(world.tree);
    clock.step(0.0);
  }
  ~NetBattle() {
    interface->free();
    world.tree.set_current_scene(nullptr);
    host.tree.set_current_scene(nullptr);
    NetServer::reset_for_tests();
    NetRoom::reset_for_tests();
    NetFighterBody::reset_for_tests();
    GameAudio::reset_for_tests();
  }
  NetBattle(const NetBattle&) = delete;
  NetBattle& operator=(const NetBattle&) = delete;

  std::string url() const {
    return _external.empty() ? "ws://127.0.0.1:" + std::to_string(host.net->server_port())
                             : _external;
  }
  // The match of the server in this process (none against the binary).
  NetRoom* room() const {
    return server ? dynamic_cast<NetRoom*>(server->match_by_code(net->room_code())) : nullptr;
  }

  // One frame of both trees.
  void round() {
    clock.step(FRAME);
    ui.update_layout();
    for (eng::Node* node : audio->get_children()) {
      if (auto* voice = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
        if (voice->is_playing() && voice->get_playback_position() == 0.0)
          heard.push_back({_sound_of(voice->get_stream()), voice->get_global_position()});
      } else if (auto* plain = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
        if (plain->is_playing() && plain->get_playback_position() == 0.0)
          heard.push_back({_sound_of(plain->get_stream()), std::nullopt});
      }
    }
    device->render(eng::kAudioMixRate / 60);
    pace();
  }
  // Waits out the real time that the frame's virtual time and its messages ask for.
  void pace() {
    const eng::TransportStats stats = net->transport_stats();
    const std::uint64_t traffic = stats.messages_received + stats.messages_sent;
    const double messages = traffic >= _traffic ? static_cast<double>(traffic - _traffic) : 0.0;
    _traffic = traffic;
    const double pause = std::max(FRAME / _speedup, messages / MESSAGES_PER_SECOND);
    _paced += std::chrono::microseconds(static_cast<std::int64_t>(pause * 1e6));
    const auto now = std::chrono::steady_clock::now();
    if (_paced < now - std::chrono::milliseconds(50)) _paced = now - std::chrono::milliseconds(50);
    std::this_thread::sleep_until(std::max(_paced, now + std::chrono::microseconds(100)));
  }
  // Frames until `done`, at most `seconds` of the virtual clock (and a real-time limit).
  bool run_until(const std::function<bool()>& done, double seconds,
                 const std::function<void()>& each = {}) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>((20.0 + seconds) * 1000));
    const int frames = static_cast<int>(seconds / FRAME + 0.5);
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      if (each) each();
      round();
    }
    return done();
  }
  void run(double seconds) {
    run_until([] { return false; }, seconds);
  }

  // The player where the server put it, turned by `yaw`.
  void place(const Vector3& at, double yaw) {
    player->set_spawn(
        eng::Transform3D(eng::basis_from_euler({0.0f, static_cast<float>(yaw), 0.0f}), at));
  }

  // The controller's way into a match: online, a place, the spawn there, the match begun.
  Dictionary join(const std::string& name, const std::string& map = "tarven") {
    net->connect_to(url());
    if (!run_until([&] { return net->status() == LobbyNetwork::Status::ONLINE; }, 30.0))
      return Dictionary{{"error", "never online"}};
    eng::Task<Dictionary> request =
        net->request_match(map, name, "urban", Dictionary{{"rifle", "gold_standard"}}, 3);
    if (!run_until([&] { return request.is_done(); }, 60.0))
      return Dictionary{{"error", "no answer to the place request"}};
    const Dictionary reply = request.result();
    if (reply.has("error")) return reply;
    hud->net_mode = true;
    place(reply.get("position").get_vector3(), reply.get("yaw").get_float());
    slots->reset(0);
    match->begin(reply);
    return reply;
  }

  int count_heard(std::string_view id) const {
    int n = 0;
    for (const Heard& h : heard) n += h.id == id ? 1 : 0;
    return n;
  }
  // Those played within `radius` of `near`.
  int count_heard(std::string_view id, const Vector3& near, float radius) const {
    int n = 0;
    for (const Heard& h : heard) n += h.id == id && h.at && glm::distance(*h.at, near) <= radius;
    return n;
  }
  std::vector<NetFighter*> living_fighters() const {
    std::vector<NetFighter*> out;
    for (int s = 0; s < NetProtocol::MAX_FIGHTERS; ++s)
      if (NetFighter* f = match->get_fighter(s); f && !f->is_dead) out.push_back(f);
    return out;
  }

 private:
  template <class Stream>
  static std::string _sound_of(const Stream& stream) {
    for (const SoundBank::Sound& sound : SoundBank::SOUNDS)
      for (const auto& variant : SoundBank::get_variants(sound.id))
        if (variant == stream) return std::string(sound.id);
    return "?";
  }

  std::string _external;
  double _speedup = SPEEDUP;
  std::chrono::steady_clock::time_point _paced = std::chrono::steady_clock::now();
  std::uint64_t _traffic = 0;
};

// Plays the local player in a network battle through mouse events: it turns toward the
// nearest living enemy fighter in sight and fires the rifle in short bursts at its chest.
class NetGunner {
 public:
  explicit NetGunner(NetBattle& battle) : _b(battle) {}

  NetFighter* target = nullptr;  // the fighter aimed at this frame

  void step() {
    Player& p = *_b.player;
    target = p.is_dead ? nullptr : _nearest();
    if (!target) {
      _release();
      return;
    }
    const bool on = _look_at(target->get_global_position() + eng::Vector3(0.0f, 1.25f, 0.0f));
    if (!on) {
      _release();
      return;
    }
    if (_held && ++_burst >= 12) {
      _release();
    } else if (!_held) {
      _b.world.button(eng::MouseButton::Left, true);
      _held = true;
      _burst = 0;
    }
  }
  void stop() { _release(); }

 private:
  void _release() {
    if (_held) _b.world.button(eng::MouseButton::Left, false);
    _held = false;
  }
  bool _look_at(const eng::Vector3& point) {
    Player& p = *_b.player;
    const eng::Vector3 to = point - p.get_eye_position();
    const float yaw = std::atan2(-to.x, -to.z);
    const float pitch = std::atan2(to.y, glm::length(eng::Vector3(to.x, 0.0f, to.z)));
    const float turn = eng::angle_difference(p.get_look_yaw(), yaw);
    const float lift = pitch - p.get_view_pitch();
    _b.world.mouse_motion({-turn / p.mouse_sensitivity, -lift / p.mouse_sensitivity});
    return std::abs(turn) < 0.02f && std::abs(lift) < 0.02f;
  }
  NetFighter* _nearest() const {
    const eng::Vector3 eye = _b.player->get_eye_position();
    const eng::PhysicsSpace* space = eng::get_physics_space(_b.player);
    NetFighter* best = nullptr;
    float best_d = 60.0f;
    for (NetFighter* f : _b.living_fighters()) {
      if (f->team_mate || f->is_protected) continue;
      const eng::Vector3 chest = f->get_global_position() + eng::Vector3(0.0f, 1.25f, 0.0f);
      const float d = glm::distance(chest, eye);
      eng::RayQuery ray{.from = eye, .to = chest, .collision_mask = 1};
      if (d > best_d || (space && space->intersect_ray(ray))) continue;
      best = f;
      best_d = d;
    }
    return best;
  }

  NetBattle& _b;
  bool _held = false;
  int _burst = 0;
};
