#pragma once
// Particle emitters simulated on the CPU at a fixed rate and drawn as one instanced mesh.
//
//   auto sparks = std::make_unique<Particles3D>("Sparks");
//   sparks->amount = 64;
//   sparks->lifetime = 1.0;
//   sparks->one_shot = true;
//   sparks->explosiveness = 1.0f;
//   sparks->process_material = make_shared<ParticleProcessMaterial>();  // shape, speeds, colours
//   sparks->draw_pass_1 = strip_mesh;  // its surface material says how particles look
//
// Each of the `amount` particle slots is emitted once per cycle of `lifetime` seconds, at its
// own moment: slot i at lifetime × (1 − explosiveness) × (i + randomness × u) / amount, so an
// explosiveness of 1 emits them all at once. A one-shot emitter runs one cycle, then stops
// emitting and says `finished` when its last particle has died. Particles live in world space:
// moving the emitter moves where new ones appear, not the ones already out.
//
// The simulation advances in the frame step (`_process`, so it pauses with the node) in fixed
// steps of 1 / fixed_fps; subclasses that override _process call this one. advance() runs it
// directly (tests, catching up).

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "engine/scene3d/curve.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

/// How particles are emitted and move. Angles in degrees, speeds in metres per second.
class ParticleProcessMaterial : public Resource {
 public:
  enum class EmissionShape { Point, Sphere, Ring };

  EmissionShape emission_shape = EmissionShape::Point;
  float emission_sphere_radius = 1.0f;  // uniform within the ball
  // A flat ring (annulus) around the axis through the emitter, uniform over its area, with
  // a height along the axis centred on the emitter.
  Vector3 emission_ring_axis{0.0f, 0.0f, 1.0f};
  float emission_ring_radius = 1.0f;
  float emission_ring_inner_radius = 0.0f;
  float emission_ring_height = 1.0f;

  /// Initial direction in the emitter's frame, spread uniformly over a cone of `spread`
  /// degrees around it (180: every direction).
  Vector3 direction{1.0f, 0.0f, 0.0f};
  float spread = 45.0f;
  float initial_velocity_min = 0.0f, initial_velocity_max = 0.0f;
  /// Extra initial speed outward, away from the emitter's origin through the emission point.
  float radial_velocity_min = 0.0f, radial_velocity_max = 0.0f;
  Vector3 gravity{0.0f, -9.8f, 0.0f};  // world space
  /// Speed lost per second, drawn per particle.
  float damping_min = 0.0f, damping_max = 0.0f;

  /// Rotation about the view axis (particle billboards) at birth, and its rate per second.
  float angle_min = 0.0f, angle_max = 0.0f;
  float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;

  float scale_min = 1.0f, scale_max = 1.0f;
  Ref<Curve> scale_curve;  // over the particle's life, multiplies its scale
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  Ref<Gradient> color_ramp;  // over the particle's life, multiplies `color`; may exceed 1
  /// Share of the emitter's lifetime a particle may lose: each lives lifetime × (1 − r × u).
  float lifetime_randomness = 0.0f;

  /// Turbulence bends the motion along a smooth noise field: with the particle's influence
  /// drawn from min..max, each step moves it with mix(velocity, field × speed × strength,
  /// influence). The field's features are about `turbulence_noise_scale` metres across.
  bool turbulence_enabled = false;
  float turbulence_noise_strength = 1.0f;
  float turbulence_noise_scale = 9.0f;
  float turbulence_influence_min = 0.1f, turbulence_influence_max = 0.1f;
};

class Particles3D : public GeometryInstance3D {
 public:
  enum class DrawOrder { Index, ViewDepth };  // ViewDepth: farthest first
  enum class TransformAlign {
    Disabled,
    /// Each particle's y axis follows its velocity and it turns about that axis to face the
    /// camera (velocity-aligned strips).
    ZBillboardYToVelocity,
  };

  struct Particle {
    Vector3 position{0.0f};  // world
    Vector3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
    float angle = 0.0f;  // degrees at birth
    float angular_velocity = 0.0f;
    float scale = 1.0f;
    float damping = 0.0f;
    float turbulence_influence = 0.0f;
    bool active = false;
  };

  explicit Particles3D(std::string name = "Particles3D");

  int amount = 8;
  double lifetime = 1.0;
  bool one_shot = false;
  float explosiveness = 0.0f;
  float randomness = 0.0f;
  int fixed_fps = 30;  // 0: one step per frame of the frame's length
  /// Culling box in the emitter's frame; particles are not tracked to fit it.
  AABB visibility_aabb{Vector3(-4.0f), Vector3(8.0f)};
  DrawOrder draw_order = DrawOrder::Index;
  TransformAlign transform_align = TransformAlign::Disabled;
  Ref<ParticleProcessMaterial> process_material;  // null: the defaults
  /// The mesh drawn for every particle; its surface materials decide billboarding and blending.
  Ref<Mesh> draw_pass_1;

  /// A one-shot emitter's last particle has died.
  Signal<> finished;

  /// Starting emission (again) begins a new cycle; stopping lets the live particles finish.
  void set_emitting(bool emitting);
  bool is_emitting() const { return emitting_; }
  /// Drops every particle and starts a new cycle.
  void restart();
  /// Runs the simulation for `delta` seconds (at most one second's worth of steps at once).
  void advance(double delta);

  /// The generator drawn from; own by default (seeded from the global one), or `rng` when
  /// given (null returns to the own one).
  void set_random_generator(RandomNumberGenerator* rng) { external_rng_ = rng; }
  RandomNumberGenerator& random_generator() { return external_rng_ ? *external_rng_ : rng_; }

  int get_live_count() const { return live_; }
  /// Every slot, live or not.
  std::span<const Particle> get_particles() const { return particles_; }

  AABB get_aabb() const override { return visibility_aabb; }
  void gather(RenderFrame& frame) const override;
  void _process(double delta) override;

 private:
  void step(float dt);
  void begin_cycle();
  void spawn(Particle& p, const ParticleProcessMaterial& m, const Transform3D& emitter);
  Vector3 noise_direction(const Vector3& p, float frequency) const;

  bool emitting_ = true;
  bool cycle_emits_ = true;  // the current cycle still emits (false once a one-shot's ended)
  bool finished_sent_ = true;
  int live_ = 0;
  double accumulator_ = 0.0;
  double cycle_time_ = 0.0;
  std::vector<Particle> particles_;
  std::vector<float> emit_at_;  // per slot, seconds into the current cycle
  RandomNumberGenerator rng_;
  RandomNumberGenerator* external_rng_ = nullptr;
  SimplexNoise noise_;

  // Filled when gathered: the frame's instanced copies point here.
  mutable std::vector<MeshInstanceData> draw_;
  mutable std::vector<std::pair<float, uint32_t>> order_;
};

}  // namespace eng
