#pragma once
// Grenade: one hand grenade in flight or on the ground. A small sphere moved by its own
// integration in the fixed physics step (it is no physics body): gravity, sphere casts against
// the world, bounces with restitution and friction, rolling and sliding on the floor, lying flat
// and coming to rest. Its model tumbles in the air and rolls on the ground, a red dot and a small
// light on the fuse blink faster and faster, a smoke trail follows it and bounces are heard. When
// its fuse ends it asks its thrower to explode at its position and disappears.
//
//   auto g = std::make_unique<Grenade>();        // "Grenade"
//   g->thrower = weapon;  g->velocity = v;  g->fuse = 2.0f;  g->exclude = {player};
//   Grenade* flying = scene_root->add_child(std::move(g));
//   flying->launch(start, hand_orientation);     // places it, spins it, starts its trail
//
// The contract for subclasses and other creators (the server's grenade relies on it):
// - construction sets up the sphere and its query; a subclass's constructor may set `visual`
//   false and its own `collision_mask`: both, with `exclude`, are read on entering the scene,
//   later changes are not seen;
// - the physics space is the grenade's own world's (each server match room has its own);
// - `_physics_process` is complete in itself and may be called directly with any time step to
//   run the flight ahead;
// - `_explode` is the one hook at the fuse end: it sets `_exploded`, reports the explosion and
//   frees the grenade. An override reports elsewhere and must also set `_exploded` and free it;
// - `is_exploded()` and `fuse` may be read.
// A grenade joins the group "grenades"; below a height of -60 m it is freed without exploding.
// A thrower that is gone (or is no GrenadeThrower) makes the grenade simply disappear at the
// fuse end. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/physics/physics_space.h"
#include "scripts/grenade_trail.h"

namespace eng {
class CollisionObject3D;
class MeshInstance3D;
class OmniLight3D;
class Shader;
class ShaderMaterial;
class SphereShape3D;
}  // namespace eng

// Whoever threw a grenade: asked for the blast when its fuse ends.
class GrenadeThrower {
 public:
  virtual void explode_at(const eng::Vector3& at) = 0;

 protected:
  ~GrenadeThrower() = default;
};

class Grenade : public eng::Node3D, public SmokeSource {
 public:
  static constexpr float RADIUS = 0.032f;                      // the collision sphere, metres
  static constexpr std::uint32_t COLLISION_MASK = 3;           // the world and the enemies' bodies
  static constexpr eng::Vector3 FUSE_TIP{0.0f, 0.074f, 0.0f};  // in the model's frame
  static constexpr float LOST_HEIGHT = -60.0f;                 // freed below this, metres

  // ---- set by the creator before the grenade enters the scene
  eng::Weak<eng::Node> thrower;  // a GrenadeThrower, asked to explode at the fuse end
  eng::Vector3 velocity{0.0f};   // m/s
  float fuse = 2.0f;             // seconds left until the explosion
  float gravity = 12.0f;         // m/s² downward
  std::vector<eng::Weak<eng::CollisionObject3D>> exclude;  // bodies the casts ignore
  std::uint32_t collision_mask = COLLISION_MASK;
  bool visual = true;  // false: no model, fuse dot, light, blink, trail or bounce sound

  // ---- tuning
  float restitution = 0.42f;        // normal speed kept in a bounce off the world
  float enemy_restitution = 0.25f;  // the same off an enemy body
  float impact_friction = 0.32f;    // tangential speed lost per unit of normal impact speed
  float soft_landing = 1.2f;        // m/s: slower floor impacts do not bounce
  float rolling_drag = 3.2f;        // m/s², across the long axis
  float sliding_drag = 9.0f;        // m/s², along the long axis
  float sound_impact = 0.9f;        // m/s, the slowest impact that is heard
  float blink_start = 3.0f;         // Hz at launch
  float blink_end = 10.0f;          // Hz at the fuse end

  explicit Grenade(std::string name = "Grenade");
  ~Grenade() override;

  // Places the grenade at `start` with the model turned by `orientation`, gives it its tumble
  // and, when visual, starts its trail beside it.
  void launch(const eng::Vector3& start, const eng::Basis& orientation = eng::Basis(1.0f));

  // The fuse tip on the model as drawn this frame.
  eng::Vector3 get_smoke_point() const override;

  bool is_exploded() const { return _exploded; }
  bool is_resting() const { return _resting; }
  float get_lying() const { return _lying; }
  const eng::Vector3& get_spin() const { return _spin; }
  const eng::Basis& get_orientation() const { return _orientation; }
  eng::Node3D* get_model() const { return _model.get(); }
  eng::MeshInstance3D* get_fuse_dot() const { return _dot.get(); }
  eng::OmniLight3D* get_fuse_light() const { return _light.get(); }
  eng::RandomNumberGenerator& get_random() { return _rng; }
  // The fuse dot's material, built once per run and shared by every grenade.
  static eng::Ref<eng::ShaderMaterial> fuse_dot_material();

  // One fixed step of the flight, the rest and the fuse.
  void _physics_process(double delta) override;

 protected:
  void _ready() override;
  void _process(double delta) override;

  // The fuse's end: sets `_exploded`, asks the thrower for the blast and frees the grenade.
  virtual void _explode();

  bool _exploded = false;

 private:
  struct Contact {
    eng::Vector3 normal;
    bool enemy = false;
  };

  void _update_blink(double delta);
  eng::Vector3 _move(eng::Vector3 p, float delta);
  std::optional<Contact> _contact(const eng::Vector3& p, const eng::Vector3& motion);
  void _bounce(const eng::Vector3& normal, bool enemy, const eng::Vector3& at);
  void _roll(float delta);
  bool _free_below();
  void _update_model();
  eng::Vector3 _random_unit_box();

  std::shared_ptr<eng::SphereShape3D> _sphere;
  eng::ShapeQuery _query;
  eng::Weak<eng::Node3D> _model;
  eng::Weak<eng::MeshInstance3D> _dot;
  eng::Weak<eng::OmniLight3D> _light;
  eng::Weak<GrenadeTrail> _trail;
  eng::RandomNumberGenerator _rng;
  eng::Basis _orientation{1.0f};
  eng::Vector3 _spin{0.0f};  // rad/s about its direction
  eng::Vector3 _floor_normal{0.0f, 1.0f, 0.0f};
  float _floor_time = 0.0f;
  float _lying = 0.0f;  // 0..1
  bool _resting = false;
  float _sound_wait = 0.0f;
  float _total_fuse = 2.0f;
  double _age = 0.0;
  double _blink_phase = 0.0;
};
