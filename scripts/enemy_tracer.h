#pragma once
// EnemyTracer: one visible bullet fired at the player, built in code. A bright head with a
// glowing ribbon behind it flies at constant speed, tested by a ray each physics step; it
// hurts its target when it reaches it, throws sparks on the world, whizzes once where it
// passes closest to the target's ears, then stops and lets its tail catch up before it frees
// itself. Mercenaries fire one per shot; the network's remote fighters fire harmless ones.
//
//   auto* tracer = spawner->add_child(std::make_unique<EnemyTracer>());
//   tracer->speed = 75.0f;  tracer->damage = 4.0f;  tracer->max_distance = 80.0f;
//   tracer->launch(muzzle, direction, player, {mercenary_body});
//
// A launch from a non-finite point, along a zero or non-finite direction, or with a speed or
// a flight distance that is not positive and finite frees the tracer at once: it would never
// reach its end. The tracer joins "enemy_tracers", which the battle's stop frees. The quad
// and both materials are made once and shared. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/physics/physics_space.h"

namespace eng {
class CollisionObject3D;
class Mesh;
class MeshInstance3D;
class ShaderMaterial;
}  // namespace eng

class EnemyTracer : public eng::Node3D {
 public:
  static constexpr const char* SPARKS = "scenes/effects/impact_sparks";
  static constexpr const char* SHADER = "shaders/enemy_tracer.shader";

  float speed = 75.0f;               // m/s of the head, and of the tail catching up
  float damage = 4.0f;               // 0: only seen
  float max_distance = 160.0f;       // metres of flight before it stops in the air
  float trail_length = 2.6f;         // metres of the longest ribbon
  float whiz_radius = 2.2f;          // metres from the target's ears
  std::uint32_t collision_mask = 3;  // the world and the fighters' bodies

  explicit EnemyTracer(std::string name = "EnemyTracer");
  ~EnemyTracer() override;

  // Starts the flight; `target` may be null (it hurts nobody and never whizzes); `exclude`
  // holds the firing fighter's own body. A bad launch frees the tracer (see above).
  void launch(const eng::Vector3& from, const eng::Vector3& direction, eng::Node3D* target,
              const std::vector<eng::CollisionObject3D*>& exclude = {});

  // ---- for tests
  bool is_launched() const { return _launched; }
  bool is_stopped() const { return _stopped; }
  bool has_whizzed() const { return _whizzed; }
  const eng::Vector3& get_head_position() const { return _head_position; }
  float get_travelled() const { return _travelled; }
  // The ribbon's length now.
  float get_tail_distance() const;
  eng::MeshInstance3D* get_ribbon() const { return _ribbon.get(); }
  eng::MeshInstance3D* get_head() const { return _head.get(); }

 protected:
  void _physics_process(double delta) override;

 private:
  void _handle_hit(const eng::RayHit& hit);
  void _stop_at(const eng::Vector3& point);
  void _whiz_test(const eng::Vector3& from, const eng::Vector3& step);
  void _update_visuals();

  eng::Weak<eng::MeshInstance3D> _ribbon;
  eng::Weak<eng::MeshInstance3D> _head;
  eng::Weak<eng::Node3D> _target;
  eng::Vector3 _origin{0.0f};
  eng::Vector3 _head_position{0.0f};
  eng::Vector3 _direction{0.0f, 0.0f, -1.0f};
  float _travelled = 0.0f;
  bool _launched = false;
  bool _stopped = false;
  bool _whizzed = false;
  eng::RayQuery _ray;
};
