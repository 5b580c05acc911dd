// Explosions' particles simulated and batched for drawing, frame by frame: each explosion is
// five one-shot emitters (fire, sparks, embers, smoke, dust: 160 particles) set up as a
// grenade blast's layers are, re-fired every half second so the counts stay near their
// peak. One iteration is one frame: the emitters' fixed steps, then gathering the frame.

#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/particles_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/viewport.h"

namespace eng {
namespace {

// Holds the values in which the layers differ; make_layer() supplies those they share. The rows of
// kLayers fill it by position, so adding or moving a field means changing each row in the same
// way.
struct Layer {
  ParticleProcessMaterial::EmissionShape shape;
  // The radius serves as both sphere and ring radius. Inner and height go to the ring settings
  // only and are 0 in the sphere rows.
  float radius, inner, height;
  float spread, speed_min, speed_max, radial_min, radial_max;
  Vector3 gravity;
  float damping_min, damping_max, spin;
  float scale_min, scale_max;
  float lifetime_randomness;
  int amount;
  double lifetime;
  float explosiveness;
  // These choose turbulence, drawing order by view depth, and quads stretched along their velocity
  // axis instead of unaligned ones.
  bool turbulence, by_depth, strips;
};

// The amounts are 26 + 64 + 28 + 20 + 22, which gives the 160 particles of one explosion.
constexpr Layer kLayers[] = {
    // fire, sparks, embers, smoke, dust
    {ParticleProcessMaterial::EmissionShape::Sphere,
     0.35f,
     0,
     0,
     180,
     2.5f,
     7.5f,
     0,
     0,
     {0, 1.5f, 0},
     7,
     11,
     90,
     0.8f,
     1.5f,
     0.0f,
     26,
     0.75,
     1.0f,
     false,
     false,
     false},
    {ParticleProcessMaterial::EmissionShape::Sphere,
     0.15f,
     0,
     0,
     110,
     7,
     21,
     0,
     0,
     {0, -12, 0},
     0.6f,
     2.0f,
     0,
     0.6f,
     1.3f,
     0.55f,
     64,
     1.0,
     1.0f,
     false,
     false,
     true},
    {ParticleProcessMaterial::EmissionShape::Sphere,
     0.4f,
     0,
     0,
     75,
     2,
     6,
     0,
     0,
     {0, -5, 0},
     0.8f,
     1.6f,
     0,
     0.5f,
     1.0f,
     0.5f,
     28,
     2.2,
     0.9f,
     true,
     false,
     false},
    {ParticleProcessMaterial::EmissionShape::Sphere,
     0.6f,
     0,
     0,
     65,
     0.8f,
     3.0f,
     0,
     0,
     {0, 0.5f, 0},
     1.2f,
     2.0f,
     20,
     1.0f,
     1.6f,
     0.35f,
     20,
     3.6,
     0.85f,
     false,
     true,
     false},
    {ParticleProcessMaterial::EmissionShape::Ring,
     0.5f,
     0.2f,
     0.1f,
     20,
     0.3f,
     1.0f,
     5,
     9,
     {0, 0.2f, 0},
     5,
     8,
     0,
     0.7f,
     1.2f,
     0.3f,
     22,
     1.7,
     1.0f,
     false,
     false,
     false},
};

// Each call makes its own material, curve and gradient, so emitters share nothing but the quad
// mesh. The caller owns the returned node until it hands it to the tree.
std::unique_ptr<Particles3D> make_layer(const Layer& l, const Ref<Mesh>& quad) {
  auto p = std::make_unique<Particles3D>();
  auto m = std::make_shared<ParticleProcessMaterial>();
  m->emission_shape = l.shape;
  m->emission_sphere_radius = l.radius;
  m->emission_ring_axis = Vector3(0, 1, 0);
  m->emission_ring_radius = l.radius;
  m->emission_ring_inner_radius = l.inner;
  m->emission_ring_height = l.height;
  m->direction = Vector3(0, 1, 0);
  m->spread = l.spread;
  m->initial_velocity_min = l.speed_min;
  m->initial_velocity_max = l.speed_max;
  m->radial_velocity_min = l.radial_min;
  m->radial_velocity_max = l.radial_max;
  m->gravity = l.gravity;
  m->damping_min = l.damping_min;
  m->damping_max = l.damping_max;
  m->angle_min = -180.0f;
  m->angle_max = 180.0f;
  // The range is mirrored so that particles turn either way: a spin of 90 gives -90 to 90, and 0
  // gives no turning.
  m->angular_velocity_min = -l.spin;
  m->angular_velocity_max = l.spin;
  m->scale_min = l.scale_min;
  m->scale_max = l.scale_max;
  m->lifetime_randomness = l.lifetime_randomness;
  auto curve = std::make_shared<Curve>();
  // Curve::sample() clamps to max_value, which is 1 by default; without this line the growth to
  // 1.6 at the end of life would stop at 1.
  curve->max_value = 2.0f;
  curve->add_point(0.0f, 0.5f);
  curve->add_point(0.25f, 1.0f);
  curve->add_point(1.0f, 1.6f);
  m->scale_curve = curve;
  auto ramp = std::make_shared<Gradient>();
  // The early stops exceed 1, so young particles glow, and alpha reaches 0 at the last stop, so
  // old ones fade out instead of vanishing abruptly.
  ramp->add_point(0.0f, Color(5.0f, 4.2f, 2.6f, 1.0f));
  ramp->add_point(0.12f, Color(4.0f, 1.9f, 0.6f, 1.0f));
  ramp->add_point(0.35f, Color(1.6f, 0.45f, 0.12f, 0.85f));
  ramp->add_point(0.7f, Color(0.12f, 0.1f, 0.09f, 0.5f));
  ramp->add_point(1.0f, Color(0.05f, 0.05f, 0.05f, 0.0f));
  m->color_ramp = ramp;
  m->turbulence_enabled = l.turbulence;
  // The turbulence values are set for all layers, though only the ember row switches turbulence
  // on.
  m->turbulence_noise_strength = 1.2f;
  m->turbulence_noise_scale = 2.5f;
  m->turbulence_influence_min = 0.05f;
  m->turbulence_influence_max = 0.15f;
  p->process_material = m;
  p->amount = l.amount;
  p->lifetime = l.lifetime;
  // A one-shot emitter needs restart() to fire again, which the benchmark loop calls.
  p->one_shot = true;
  p->explosiveness = l.explosiveness;
  p->randomness = 0.3f;
  // Matches the 1/60 s by which the benchmark advances the tree in each iteration.
  p->fixed_fps = 60;
  p->visibility_aabb = AABB(Vector3(-12, -6, -12), Vector3(24, 18, 24));
  p->cast_shadow = ShadowCasting::Off;
  p->draw_order = l.by_depth ? Particles3D::DrawOrder::ViewDepth : Particles3D::DrawOrder::Index;
  p->transform_align = l.strips ? Particles3D::TransformAlign::ZBillboardYToVelocity
                                : Particles3D::TransformAlign::Disabled;
  p->draw_pass_1 = quad;
  return p;
}

// The argument is the number of explosions. Nodes are created once before timing; the loop then
// only restarts, steps and gathers them.
void BM_ExplosionParticlesFrame(benchmark::State& state) {
  SceneTree tree(std::make_unique<Viewport>());
  auto* viewport = static_cast<Viewport*>(tree.get_root());
  viewport->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 4, 25});
  const Ref<Mesh> quad = make_mesh(quad_arrays());
  // Non-owning pointers: the nodes belong to the tree, which outlives this list's use.
  std::vector<Particles3D*> emitters;
  for (int e = 0; e < state.range(0); ++e) {
    auto* blast = viewport->add_child(std::make_unique<Node3D>("Explosion" + std::to_string(e)));
    // Five blasts to a row, 6 units apart and centred on x = 0: e = 7 is column 2, row 1, at (0,
    // 0, -6).
    blast->set_position(
        {static_cast<float>(e % 5) * 6.0f - 12.0f, 0.0f, static_cast<float>(e / 5) * -6.0f});
    for (const Layer& l : kLayers) emitters.push_back(blast->add_child(make_layer(l, quad)));
  }
  RenderFrame frame;
  int64_t frames = 0, live = 0;
  for (auto _ : state) {
    // Frame 0 passes the test, so the emitters fire before the first step; after that 30 steps of
    // 1/60 s make the half second. The timer is paused to keep the restarts out of the result.
    if (frames % 30 == 0) {
      state.PauseTiming();
      for (Particles3D* p : emitters) p->restart();
      state.ResumeTiming();
    }
    tree.step(1.0 / 60.0);
    viewport->build_frame(frame);
    benchmark::DoNotOptimize(frame.instances.data());
    // An emitter's particles arrive batched in instance_data, so the particle count is the sum of
    // those sizes, not the number of instances.
    for (const RenderInstance& inst : frame.instances)
      live += static_cast<int64_t>(inst.instance_data.size());
    ++frames;
  }
  // The mean per frame over the whole run; max() avoids dividing by zero if no iteration ran.
  state.counters["live particles"] =
      static_cast<double>(live) / static_cast<double>(std::max<int64_t>(frames, 1));
}
// 10 explosions make 50 emitters with up to 1,600 particles, 16 make 80 with up to 2,560.
BENCHMARK(BM_ExplosionParticlesFrame)->Arg(10)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
