#pragma once
// An offline battle as the game holds one: a real arena with its navigation baked, the real
// player scene with its guns and grenade, the battle trackers, the sound node on the null
// device, the enemy spawner, the loot spawner and the battle mode. The test plays the game
// controller's part through their public calls (configure, the markers, begin, the death, a
// profile save on every record), and a Gunner plays the player through mouse and key events.
//
//   BattleFixture battle("tarven");
//   battle.start(BattleMode::WAVES);
//   Gunner gunner(battle);
//   battle.world.run_until([&] { gunner.step(); return battle.mode->wave >= 2; }, 120.0);

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/audio/sound_bank.h"
#include "scripts/battle_mode.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/grenade_weapon.h"
#include "scripts/kill_streak.h"
#include "scripts/loot_spawner.h"
#include "scripts/match_stats.h"
#include "scripts/mercenary_ai.h"
#include "scripts/pickup.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/shotgun_weapon.h"
#include "scripts/tests/player_world.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

class BattleFixture {
 public:
  eng::AudioServer server;
  eng::NullAudioDevice* device = nullptr;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  PlayerWorld world{nullptr};
  Arena* arena = nullptr;
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  MatchStats* stats = nullptr;
  EnemySpawner* spawner = nullptr;
  LootSpawner* loot = nullptr;
  BattleMode* mode = nullptr;
  GameAudio* audio = nullptr;
  eng::Ref<PlayerProfile> profile = eng::make_ref<PlayerProfile>();
  int saves = 0;

  explicit BattleFixture(const std::string& arena_id = "tarven", float player_health = 4000.0f) {
    auto null = std::make_unique<eng::NullAudioDevice>();
    device = null.get();
    server.set_device(std::move(null));
    SoundBank::warm_up();
    SoundBank::wait();
    world.scene_guns = true;
    MercenaryAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
    auto& scenes = eng::SceneRegistry::global();
    register_scenes(scenes);
    profile->load_from_disk();

    arena = static_cast<Arena*>(
        world.scene->add_child(scenes.instantiate("scenes/arenas/" + arena_id)));
    arena->set_active(true);
    auto* navigation = world.scene->add_child(std::make_unique<ArenaNavigation>("Navigation"));
    navigation->build_for(arena->get_map());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ArenaNavigation::map_ready && std::chrono::steady_clock::now() < deadline) {
      world.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    const eng::Transform3D start = arena->get_player_start();
    player = world.spawn(start.origin, eng::get_euler(start.basis).y, [&](Player& p) {
      p.max_health = player_health;  // enough to fight through the battle
      p.look_smoothing = 0.0f;       // the view is where the mouse put it: the aim is exact
    });
    slots = player->weapons.get();
    slots->reset(0);

    auto s = std::make_unique<KillStreak>();
    s->slots = slots;
    streak = world.scene->add_child(std::move(s));
    auto r = std::make_unique<RankProgress>();
    r->streak = streak;
    r->profile = profile;
    ranks = world.scene->add_child(std::move(r));
    auto m = std::make_unique<MatchStats>();
    m->slots = slots;
    m->streak = streak;
    m->ranks = ranks;
    stats = world.scene->add_child(std::move(m));

    auto sp = std::make_unique<EnemySpawner>();
    sp->enemy_scene = scenes.get("scenes/enemies/robot");
    sp->mercenary_scene = scenes.get("scenes/enemies/mercenary");
    sp->player = player;
    sp->auto_start = false;
    spawner = world.scene->add_child(std::move(sp));
    spawner->set_spawn_points(arena->get_enemy_spawn_points());
    spawner->enemy_sight_range = arena->enemy_sight_range;

    auto l = std::make_unique<LootSpawner>();
    l->health_scene = scenes.get("scenes/pickups/health");
    l->ammo_scene = scenes.get("scenes/pickups/ammo");
    l->enemies = spawner;
    l->player = player;
    l->slots = slots;
    loot = world.scene->add_child(std::move(l));

    auto bm = std::make_unique<BattleMode>();
    bm->enemies = spawner;
    bm->player = player;
    bm->slots = slots;
    bm->ranks = ranks;
    bm->juggernaut_scene = scenes.get("scenes/enemies/juggernaut");
    mode = world.scene->add_child(std::move(bm));

    auto a = std::make_unique<GameAudio>();
    a->player = player;
    a->slots = slots;
    a->enemies = spawner;
    a->loot = loot;
    audio = world.scene->add_child(std::move(a));

    // The game controller's part.
    player->died.connect(mode, [this] { mode->on_player_died(); });
    mode->record_changed.connect(mode, [this] {
      profile->save_to_disk();
      ++saves;
    });
    world.step();
  }
  ~BattleFixture() {
    world.tree.set_current_scene(nullptr);
    MercenaryAI::reset_for_tests();
    ArenaNavigation::reset_for_tests();
    GameAudio::reset_for_tests();
  }
  BattleFixture(const BattleFixture&) = delete;
  BattleFixture& operator=(const BattleFixture&) = delete;

  // A battle as the game controller begins one.
  void start(std::string_view mode_id, std::string_view kind = EnemySpawner::MERCS) {
    spawner->set_enemy_kind(kind);
    spawner->reset_kills();
    mode->configure(mode_id, profile, arena->arena_id);
    slots->reset(BattleMode::start_slot(mode_id, 0));
    mode->begin();
  }

  // One frame, listening: the sounds that the sound node started in it are added to `heard`,
  // then the frame's audio is mixed (the game mixes on the audio thread).
  void step() {
    world.step();
    if (!listening) return;
    for (eng::Node* node : audio->get_children()) {
      const eng::AudioStream* stream = nullptr;
      if (auto* v = dynamic_cast<eng::AudioStreamPlayer*>(node);
          v && v->is_playing() && v->get_playback_position() == 0.0)
        stream = v->get_stream().get();
      if (auto* v = dynamic_cast<eng::AudioStreamPlayer3D*>(node);
          v && v->is_playing() && v->get_playback_position() == 0.0)
        stream = v->get_stream().get();
      if (stream) heard.push_back(_sound_id(stream));
    }
    device->render(eng::kAudioMixRate / 60);
  }
  int heard_count(std::string_view id) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), id));
  }
  std::vector<std::string> heard;
  bool listening = true;

  std::vector<Enemy*> living() const {
    std::vector<Enemy*> out;
    for (eng::Node* child : spawner->get_children())
      if (auto* e = dynamic_cast<Enemy*>(child); e && e->is_active()) out.push_back(e);
    return out;
  }

 private:
  static std::string _sound_id(const eng::AudioStream* stream) {
    for (const SoundBank::Sound& sound : SoundBank::SOUNDS)
      for (const auto& variant : SoundBank::get_variants(sound.id))
        if (variant.get() == stream) return std::string(sound.id);
    return "?";
  }
};

// Plays the player: every frame it finds the nearest enemy in sight and, when the weapon in
// hand reaches it, turns to it by mouse motion and fires as a player would (the rifle held, the
// pistol and shotgun clicked, grenades thrown long to land at the enemy's feet); an enemy out
// of sight or reach is walked to along the arena's navigation with W held and the view turned
// down the path. It reloads with R, takes another gun by its number key when the one in hand is
// dry (where the battle lets it choose) and, with every gun dry, walks to the nearest ammunition.
class Gunner {
 public:
  explicit Gunner(BattleFixture& battle) : _b(battle) {}

  int shots_pressed = 0;

  void step() {
    _b.step();
    Player& p = *_b.player;
    if (p.is_dead) {
      _release();
      _walk(false);
      return;
    }
    SlotWeapon* held = _b.slots->get_held_weapon();
    auto* gun = dynamic_cast<Weapon*>(held);
    if (_held && held != _held_with) _release();  // a weapon taken up wants a fresh press
    if (gun && held->is_gun() && gun->ammo == 0 && gun->reserve == 0 && _switch_to_loaded()) {
      _release();
      return;
    }
    if (gun && held->is_gun() && gun->ammo == 0 && !gun->is_reloading && gun->reserve > 0) {
      _release();
      _b.world.tap(eng::Key::R);
      return;
    }
    if (gun && gun->is_reloading) _release();

    // A grenade wants the enemy's feet in sight, where it is to land.
    const float reach = _reach(held);
    Enemy* target = _nearest(reach, held && !held->is_gun() ? 0.3f : 1.25f);
    if (!target || !held || _all_dry()) {
      _release();
      _go_to(_next_goal());
      return;
    }
    _walk(false);
    if (gun && gun->is_reloading) {
      _look_at(_chest(target), 0.0f);
      return;
    }
    const eng::Vector3 eye = p.get_eye_position();
    const eng::Vector3 to = _chest(target) - eye;
    const float distance = glm::length(eng::Vector3(to.x, 0.0f, to.z));
    float lift = std::atan2(to.y, distance);
    if (!held->is_gun()) {
      // The long throw's lob leaves at the view's pitch plus its loft: the low arc that lands
      // at the enemy's feet, or no throw when they are out of its reach.
      const auto* grenade = static_cast<const GrenadeWeapon*>(gun);
      const float v2 = grenade->long_speed * grenade->long_speed;
      const float g = grenade->grenade_gravity;
      const float dy = target->get_global_position().y - eye.y;
      const float root = v2 * v2 - g * (g * distance * distance + 2.0f * dy * v2);
      if (root < 0.0f || distance < 0.1f) {
        _release();
        _look_at(_chest(target), 0.0f);
        return;
      }
      lift = std::atan((v2 - std::sqrt(root)) / (g * distance)) -
             eng::deg_to_rad(grenade->long_loft_degrees);
    }
    const bool on_target = _look_at(_chest(target), lift);
    if (!on_target) {
      if (!gun || gun->automatic) _release();
      return;
    }
    if (!held->is_gun()) {
      _click();  // each click a throw; the weapon waits for the hand by itself
      return;
    }
    if (gun->automatic) {
      // Bursts: the button goes up now and then, as a weapon that was restocked or taken up
      // again under a held button waits for a fresh press.
      if (_held && ++_burst_frames >= BURST_FRAMES) {
        _release();
      } else if (!_held) {
        _press();
        ++shots_pressed;
      }
    } else {
      _click();
      ++shots_pressed;
    }
  }

  // One frame walking toward `goal` along the navigation, firing nothing.
  void walk_step(const eng::Vector3& goal) {
    _b.step();
    _release();
    _go_to(goal);
  }
  void stop_walking() { _walk(false); }

  // Frames until `done` or `seconds` of battle; whether it held.
  bool play_until(const std::function<bool()>& done, double seconds) {
    const int frames = static_cast<int>(seconds * 60.0);
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }

 private:
  static eng::Vector3 _chest(const eng::Node3D* n) {
    return n->get_global_position() + eng::Vector3(0.0f, 1.25f, 0.0f);
  }
  // How far the weapon in hand is worth firing.
  static float _reach(const SlotWeapon* held) {
    if (!held) return 0.0f;
    if (!held->is_gun()) return 15.0f;
    if (dynamic_cast<const ShotgunWeapon*>(held)) return 8.0f;
    return 45.0f;
  }
  void _release() {
    if (_held) _b.world.button(eng::MouseButton::Left, false);
    _held = false;
  }
  void _press() {
    _b.world.button(eng::MouseButton::Left, true);
    _held = true;
    _burst_frames = 0;
    _held_with = _b.slots->get_held_weapon();
  }
  void _click() {
    if (_held) {
      _release();
    } else {
      _press();
    }
  }
  void _walk(bool on) {
    if (on == _walking) return;
    _walking = on;
    if (on) {
      _b.world.hold(eng::Key::W);
    } else {
      _b.world.release(eng::Key::W);
    }
  }
  // Turns the view toward `point` with the view's pitch at `pitch`; whether it is there.
  bool _look_at(const eng::Vector3& point, float pitch) {
    Player& p = *_b.player;
    const eng::Vector3 to = point - p.get_eye_position();
    const float turn = eng::angle_difference(p.get_look_yaw(), std::atan2(-to.x, -to.z));
    const float lift = pitch - p.get_view_pitch();
    _b.world.mouse_motion({-turn / p.mouse_sensitivity, -lift / p.mouse_sensitivity});
    return std::abs(turn) < 0.03f && std::abs(lift) < 0.03f;
  }
  bool _all_dry() const {
    for (SlotWeapon* w : _b.slots->weapons) {
      const auto* gun = dynamic_cast<const Weapon*>(w);
      if (gun && gun->is_gun() && gun->ammo + gun->reserve > 0) return false;
    }
    return true;
  }
  // The number key of the first gun with cartridges, where the battle lets the player choose.
  bool _switch_to_loaded() {
    if (_b.slots->manual_locked || _b.slots->is_switching()) return false;
    static constexpr eng::Key KEYS[] = {eng::Key::Num1, eng::Key::Num2, eng::Key::Num3};
    for (std::size_t i = 0; i < std::size(KEYS) && i < _b.slots->weapons.size(); ++i) {
      const auto* gun = dynamic_cast<const Weapon*>(_b.slots->weapons[i]);
      if (gun && gun->is_gun() && gun->ammo + gun->reserve > 0) {
        _b.world.tap(KEYS[i]);
        return true;
      }
    }
    return false;
  }
  // The nearest living enemy that the weapon reaches and whose point `height` above the feet
  // the eye sees.
  Enemy* _nearest(float reach, float height) const {
    const Player& p = *_b.player;
    const eng::Vector3 eye = p.get_eye_position();
    Enemy* best = nullptr;
    float best_d = reach;
    for (Enemy* e : _b.living()) {
      const eng::Vector3 seen = e->get_global_position() + eng::Vector3(0.0f, height, 0.0f);
      const float d = glm::length(_chest(e) - eye);
      if (d > best_d || !_clear(eye, seen)) continue;
      best = e;
      best_d = d;
    }
    return best;
  }
  bool _clear(const eng::Vector3& from, const eng::Vector3& to) const {
    const eng::PhysicsSpace* space = eng::get_physics_space(_b.player);
    eng::RayQuery ray{.from = from, .to = to, .collision_mask = 1};
    return !space || !space->intersect_ray(ray);
  }
  // Where to walk: the nearest ammunition with every gun dry, else the nearest enemy.
  std::optional<eng::Vector3> _next_goal() const {
    const eng::Vector3 at = _b.player->get_global_position();
    std::optional<eng::Vector3> best;
    float best_d = 1e9f;
    const auto consider = [&](const eng::Vector3& point) {
      const float d = glm::length(point - at);
      if (d < best_d) {
        best = point;
        best_d = d;
      }
    };
    if (_all_dry()) {
      for (Pickup* pickup : _b.loot->get_pickups())
        if (pickup->kind == Pickup::Kind::AMMO) consider(pickup->get_global_position());
      if (best) return best;
    }
    for (Enemy* e : _b.living()) consider(e->get_global_position());
    return best;
  }
  // Walks along the navigation toward `goal`.
  void _go_to(const std::optional<eng::Vector3>& goal) {
    eng::NavigationMap* map = eng::get_navigation_map(_b.player);
    if (!goal || !map) {
      _walk(false);
      return;
    }
    const eng::Vector3 at = _b.player->get_global_position();
    const std::vector<eng::Vector3> path =
        map->get_path(map->get_closest_point(at), map->get_closest_point(*goal));
    eng::Vector3 next = *goal;
    for (const eng::Vector3& corner : path) {
      const eng::Vector3 flat(corner.x - at.x, 0.0f, corner.z - at.z);
      if (glm::length(flat) > 0.6f) {
        next = corner;
        break;
      }
    }
    _look_at(next + eng::Vector3(0.0f, _b.player->get_eye_position().y - at.y, 0.0f), 0.0f);
    _walk(true);
  }

  BattleFixture& _b;
  static constexpr int BURST_FRAMES = 30;
  bool _held = false;
  int _burst_frames = 0;
  const SlotWeapon* _held_with = nullptr;  // the weapon in hand when the button went down
  bool _walking = false;
};
