#pragma once
// Pickup: one dropped health or ammunition item. It pops out of the killed enemy in an arc,
// hovers, bobs and spins above the floor, notices the player inside a short cylinder around its
// hover point, flies into the player when collected, blinks before its lifetime ends and then
// shrinks away. The loot spawner creates it, decides what reaching it gives, and answers with
// collect() or refuse().
//
//   auto* p = loot->add_child(instantiate<Pickup>("scenes/pickups/health"));
//   p->player = player;
//   p->drop(enemy_chest, landing);        // pop from there to the floor below `landing`
//   p->reached.connect(loot, &LootSpawner::_on_reached);
//
// The scene gives "Body" (the spinning model, all of whose geometry fades) and, optionally,
// "Halo" (geometry that glows and scales), "Ground" (kept on the floor below) and "Light" (an
// omni light). A pickup placed by hand settles at the end of its first frame straight into the
// hover. It frees itself after collecting or vanishing. Main thread only.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {
class GeometryInstance3D;
class OmniLight3D;
}  // namespace eng

class Pickup : public eng::Node3D {
 public:
  enum class Kind { HEALTH = 0, AMMO = 1 };
  enum class Phase { POP, HOVER, COLLECT, VANISH };
  static constexpr float PLAYER_HEIGHT = 1.8f;  // metres

  Kind kind = Kind::HEALTH;
  float amount = 25.0f;  // health restored by a health pickup
  // Парение
  float hover_height = 0.45f;  // metres above the floor
  float bob_height = 0.06f;
  float bob_frequency = 0.8f;  // Hz
  float spin_speed = 95.0f;    // degrees per second
  std::uint32_t floor_mask = 1;
  // Подбор
  float pickup_radius = 1.5f;   // 0.3..2.0 m, horizontal reach of the player
  float vertical_reach = 0.6f;  // 0..1 m
  float leave_margin = 0.5f;    // m that re-arm the pickup
  float recheck_interval = 0.3f;
  float collect_time = 0.16f;
  float collect_pull = 0.3f;  // 0..1 of the way to the player
  // Время жизни
  float lifetime = 20.0f;  // seconds from creation
  float blink_time = 5.0f;
  // Свечение
  float glow_pulse_frequency = 1.1f;  // Hz

  // ---- public state
  eng::Weak<eng::Node3D> player;  // set by the loot spawner
  bool refusal_noted = false;     // the loot spawner marks the first refusal

  // The player entered the cylinder, or stays in it while refused (every recheck_interval).
  eng::Signal<Pickup*> reached;

  explicit Pickup(std::string name = "Pickup");
  ~Pickup() override;

  // Starts the pop from `from` to the hover point above the floor below `near`.
  void drop(const eng::Vector3& from, const eng::Vector3& near);
  bool is_collectable() const { return _phase == Phase::HOVER; }
  bool is_leaving() const { return _phase == Phase::COLLECT || _phase == Phase::VANISH; }
  void collect();
  void refuse();
  void vanish();

  // ---- for tests and the radar
  Phase get_phase() const { return _phase; }
  float get_age() const { return _age; }
  const eng::Vector3& get_hover_point() const { return _hover; }
  float get_pop_duration() const { return _pop_time; }
  float get_arc_height() const { return _arc; }
  float get_floor_height() const { return _floor; }
  bool is_refused() const { return _refused; }
  bool is_inside() const { return _inside; }
  // The transparency of the body's first geometry (0 opaque) and the light's energy now.
  float get_body_transparency() const;
  float get_light_energy() const;
  // Whether the player's feet lie within `radius` of the hover point (and within reach).
  bool player_within(float radius) const;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _settle_in_place();
  void _check_player(float dt);
  void _visuals(float alpha, float glow);
  void _find_parts();
  eng::Vector3 _player_centre() const;

  Phase _phase = Phase::POP;
  float _age = 0.0f;
  float _time = 0.0f;
  eng::Vector3 _start{0.0f};
  eng::Vector3 _hover{0.0f};
  float _pop_time = 0.5f;
  float _arc = 0.6f;
  float _spin = 0.0f;
  float _bob_phase = 0.0f;
  float _pulse = 0.0f;
  float _blink = 0.0f;  // the blink's phase, 0..1
  bool _inside = false;
  bool _refused = false;
  float _recheck = 0.0f;
  eng::Vector3 _collect_start{0.0f};
  float _collect_scale = 1.0f;
  bool _dropped = false;
  float _floor = 0.0f;
  // The scene's parts, found once.
  bool _parts_found = false;
  eng::Weak<eng::Node3D> _body;
  eng::Weak<eng::Node3D> _halo;
  eng::Weak<eng::Node3D> _ground;
  eng::Weak<eng::OmniLight3D> _light;
  std::vector<eng::Weak<eng::GeometryInstance3D>> _body_geometry;
  std::vector<eng::Weak<eng::GeometryInstance3D>> _halo_geometry;
  std::vector<eng::Weak<eng::GeometryInstance3D>> _ground_geometry;
  float _light_energy = 1.0f;
  eng::Vector3 _halo_scale{1.0f};
  float _body_scale = 1.0f;
};
