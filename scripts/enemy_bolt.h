#pragma once
// EnemyBolt: the glowing energy ball a robot charges in its hand and throws, the root of
// scenes/effects/enemy_bolt. While held it grows with the charge and the robot moves it to its
// hand; once launched it flies straight at constant speed, hurts only its target (tested
// against the target's collision capsule, whatever layer that is on), bursts on the world
// with sparks, and fizzles out at the end of its lifetime or when the robot drops it.
//
//   auto* bolt = spawner->add_child(scene->instantiate());   // then placed at the hand
//   bolt->set_charge(0.5f);                                  // 0..1 while held
//   bolt->launch(direction, 10.0f, player, robot_chest);     // hurts `player` only
//   bolt->fizzle();                                          // shrinks away, freed
//
// The scene gives "Visual" (scaled with the charge), "Visual/Trail" (shown in flight) and
// "Light" (an omni light). It places itself in world space and joins "enemy_bolts", which the
// battle's stop frees at once. Main thread only.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/tween.h"
#include "engine/physics/physics_space.h"

namespace eng {
class OmniLight3D;
}

class EnemyBolt : public eng::Node3D {
 public:
  static constexpr float MIN_SIZE = 0.12f;  // scale of an uncharged bolt

  float speed = 22.0f;    // m/s
  float lifetime = 3.0f;  // seconds of flight before fizzling
  float radius = 0.14f;   // metres, for the hit test against the target
  std::uint32_t world_mask = 1;
  eng::Ref<eng::PackedScene> impact_scene;  // spawned where it bursts on a wall
  float light_energy = 2.6f;                // of a fully charged bolt

  // ---- state
  float damage = 10.0f;
  eng::Weak<eng::Node3D> target;
  eng::Vector3 origin{0.0f};  // where the damage is reported to come from
  bool is_flying = false;

  explicit EnemyBolt(std::string name = "EnemyBolt");
  ~EnemyBolt() override;

  // Shows the charge (0..1) while held; nothing before entering the tree or once flying.
  void set_charge(float charge);
  void launch(const eng::Vector3& direction, float damage_amount, eng::Node3D* fighter,
              const eng::Vector3& source);
  // Shrinks away and frees itself; nothing once finished.
  void fizzle();
  // Burst or fizzled: it does nothing more.
  bool is_finished() const { return _finished; }
  float get_age() const { return _age; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;

 private:
  // Distance along the step from `from` to `to` at which the ball meets the target's capsule;
  // infinite when it does not.
  float _target_distance(const eng::Vector3& from, const eng::Vector3& to) const;
  void _burst(const eng::Vector3& point, const eng::Vector3& normal, bool sparks);
  void _set_visual_scale(float scale);
  float _visual_scale() const;
  void _set_light(float energy);
  float _light() const;
  void _show_trail(bool shown);

  eng::Weak<eng::Node3D> _visual;
  eng::Weak<eng::Node3D> _trail;
  eng::Weak<eng::OmniLight3D> _omni;
  eng::Vector3 _velocity{0.0f};
  float _age = 0.0f;
  bool _finished = false;
  eng::RayQuery _ray;
  eng::Ref<eng::Tween> _end;
};
