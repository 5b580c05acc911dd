/*
 * Checks curves, gradients, the particle emitter and how effects reach a render frame, all without
 * a graphics device. The emitter tests share a fixture that advances a seeded emitter outside any
 * scene tree by whole simulation steps, then inspect its particles directly or the instance data
 * it gathers for a camera. The last test instead builds a small scene in a tree and reads the
 * frame its viewport produces. Expected values are mostly worked out by hand from the settings,
 * with tolerances for rounding and for motion made in steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/curve.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/label_3d.h"
#include "engine/scene3d/particles_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/sprite_3d.h"
#include "engine/scene3d/viewport.h"

namespace eng {
namespace {

// Matches the fixture's fixed rate of 60, so one advance by this much makes one simulation step.
constexpr double kStep = 1.0 / 60.0;

TEST(CurveTest, SamplesBetweenPointsAndHoldsTheEnds) {
  Curve scale;
  scale.max_value = 2.0f;
  scale.add_point(1.0f, 1.6f);  // out of order on purpose
  scale.add_point(0.0f, 0.5f);
  scale.add_point(0.25f, 1.0f);
  struct Case {
    float at, expected;
  };
  // The points are (0, 0.5), (0.25, 1.0) and (1, 1.6). At 0.125, half way along the first stretch,
  // the value is 0.75; at 0.625, half way along the second, it is 1.3. Positions -1 and 3 lie
  // outside and take the end values.
  for (const Case& c : {Case{-1.0f, 0.5f}, Case{0.0f, 0.5f}, Case{0.125f, 0.75f}, Case{0.25f, 1.0f},
                        Case{0.625f, 1.3f}, Case{1.0f, 1.6f}, Case{3.0f, 1.6f}})
    EXPECT_NEAR(scale.sample(c.at), c.expected, 1e-5f) << "at " << c.at;
  // The points are unchanged, so this shows that the limit applies when sampling: the stored 1.6
  // now comes out as 1.0.
  scale.max_value = 1.0f;
  EXPECT_FLOAT_EQ(scale.sample(1.0f), 1.0f) << "samples stay within the curve's range";
  // A curve without points is neutral as a factor and gives 1; the empty gradient below likewise
  // gives opaque white.
  EXPECT_FLOAT_EQ(Curve().sample(0.3f), 1.0f);

  Gradient ramp;
  ramp.add_point(0.0f, Color(5.0f, 4.2f, 2.6f, 1.0f));
  ramp.add_point(0.5f, Color(1.0f, 0.2f, 0.0f, 0.5f));
  // A quarter lies half way between the two points: red is (5 + 1) / 2 = 3 and alpha (1 + 0.5) / 2
  // = 0.75.
  const Color mid = ramp.sample(0.25f);
  EXPECT_NEAR(mid.r, 3.0f, 1e-5f) << "colours above 1 survive";
  EXPECT_NEAR(mid.a, 0.75f, 1e-5f);
  EXPECT_EQ(ramp.sample(0.9f), Color(1.0f, 0.2f, 0.0f, 0.5f));
  EXPECT_EQ(Gradient().sample(0.5f), Color(1, 1, 1, 1));
}

/// An emitter out of any tree, seeded, whose particles stay where they are born unless a
/// test gives them speed.
class EmitterFixture : public testing::Test {
 protected:
  EmitterFixture() {
    // The process material is shared with the emitter, so a test changes the emitter's behaviour
    // by writing to `process_`.
    process_ = std::make_shared<ParticleProcessMaterial>();
    process_->gravity = Vector3(0.0f);
    emitter_.process_material = process_;
    emitter_.fixed_fps = 60;
    // A fixed seed makes the random draws repeat from run to run, so the range checks below do not
    // fail by chance.
    emitter_.random_generator().set_seed(1234);
    emitter_.finished.connect([this] { ++finished_; });
  }

  void run(double seconds) {
    // Rounds rather than truncates: 0.4 seconds is meant to be 24 steps, and a quotient just below
    // 24 would otherwise lose one.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kStep)); i < n; ++i)
      emitter_.advance(kStep);
  }

  std::vector<const Particles3D::Particle*> live() const {
    // The pointers lead into the emitter's own storage, so tests call this again after stepping
    // instead of keeping the list.
    std::vector<const Particles3D::Particle*> out;
    for (const Particles3D::Particle& p : emitter_.get_particles())
      if (p.active) out.push_back(&p);
    return out;
  }

  Ref<ParticleProcessMaterial> process_;
  Particles3D emitter_;
  int finished_ = 0;
};

// Follows a burst through its whole life and a second start. The calls to run() add up: 1 step,
// then 24 more, reach about 0.42 seconds, still inside the 0.5 second lifetime; another 12 reach
// about 0.62, past it.
TEST_F(EmitterFixture, OneShotBurstEmitsOnceThenEndsAndRestarts) {
  emitter_.amount = 20;
  emitter_.lifetime = 0.5;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  // Set on purpose although the burst must still come out whole in the first step: randomness may
  // not delay particles at full explosiveness.
  emitter_.randomness = 0.3f;
  run(kStep);
  EXPECT_EQ(emitter_.get_live_count(), 20) << "an explosive burst is out after the first step";
  run(0.4);
  EXPECT_EQ(emitter_.get_live_count(), 20);
  EXPECT_EQ(finished_, 0);
  run(0.2);
  EXPECT_EQ(emitter_.get_live_count(), 0);
  EXPECT_FALSE(emitter_.is_emitting()) << "a one-shot stops after its cycle";
  EXPECT_EQ(finished_, 1);
  // Runs for twice the lifetime, long enough for an unwanted second cycle or a repeated signal to
  // show.
  run(1.0);
  EXPECT_EQ(emitter_.get_live_count(), 0) << "and emits nothing more";
  EXPECT_EQ(finished_, 1) << "finished is said once";

  emitter_.set_emitting(true);
  run(kStep);
  EXPECT_EQ(emitter_.get_live_count(), 20) << "emitting again starts a new burst";
  run(1.0);
  EXPECT_EQ(finished_, 2);
}

// With 30 slots over one second, a particle is born about every second step. Half a cycle thus
// gives about 15, and the tolerance of 1 covers a birth or death that falls right on the boundary.
TEST_F(EmitterFixture, ContinuousEmitterSpreadsItsSlotsOverTheLifetime) {
  emitter_.amount = 30;
  emitter_.lifetime = 1.0;
  run(0.5);
  EXPECT_NEAR(emitter_.get_live_count(), 15, 1) << "half the slots after half a cycle";
  run(2.0);
  EXPECT_EQ(emitter_.get_live_count(), 30) << "every slot is refilled each cycle";
  // Stopping ends births but kills nothing: half a second later the older half has expired, and
  // after 1.1 seconds in total even the youngest is past its one second lifetime.
  emitter_.set_emitting(false);
  run(0.5);
  EXPECT_NEAR(emitter_.get_live_count(), 15, 1) << "stopping lets the live ones finish";
  run(0.6);
  EXPECT_EQ(emitter_.get_live_count(), 0);
  EXPECT_EQ(finished_, 0) << "only a one-shot says finished";
}

// A randomness of 0.55 lets a lifetime fall to 1 - 0.55 = 0.45 of the full second but not rise
// above it. The checks on the shortest and longest make sure the 64 particles really spread over
// that range and do not cluster.
TEST_F(EmitterFixture, LifetimesFollowTheirRandomnessAndEndOnTime) {
  emitter_.amount = 64;
  emitter_.lifetime = 1.0;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  process_->lifetime_randomness = 0.55f;
  run(kStep);
  float shortest = 2.0f, longest = 0.0f;
  for (const Particles3D::Particle* p : live()) {
    EXPECT_GE(p->lifetime, 0.45f - 1e-5f);
    EXPECT_LE(p->lifetime, 1.0f);
    shortest = std::min(shortest, p->lifetime);
    longest = std::max(longest, p->lifetime);
  }
  EXPECT_LT(shortest, 0.55f);
  EXPECT_GT(longest, 0.9f);
  // Each dies in the step its age reaches its lifetime.
  int previous = emitter_.get_live_count();
  // 70 steps are about 1.17 seconds, more than the longest possible lifetime, so nothing may be
  // left at the end. As a one-shot has no further births, the live count may not rise from step to
  // step.
  for (int i = 0; i < 70; ++i) {
    run(kStep);
    for (const Particles3D::Particle* p : live()) EXPECT_LT(p->age, p->lifetime);
    EXPECT_LE(emitter_.get_live_count(), previous);
    previous = emitter_.get_live_count();
  }
  EXPECT_EQ(previous, 0);
}

// Particles are born at rest in this fixture, so after one step they are still at their birth
// places and the ring's shape can be measured from them.
TEST_F(EmitterFixture, RingEmissionStaysWithinItsRadiiAndHeight) {
  emitter_.amount = 300;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  process_->emission_shape = ParticleProcessMaterial::EmissionShape::Ring;
  process_->emission_ring_axis = Vector3(0, 1, 0);
  process_->emission_ring_radius = 0.5f;
  process_->emission_ring_inner_radius = 0.2f;
  process_->emission_ring_height = 0.1f;
  // Turned and moved on purpose, so that a shape emitted without the node's transform would fail
  // the checks.
  const Transform3D placed(basis_from_euler(Vector3(0.3f, 1.1f, -0.4f)),
                           Vector3(3.0f, 1.0f, -2.0f));
  emitter_.set_transform(placed);
  run(kStep);
  ASSERT_EQ(emitter_.get_live_count(), 300);
  float nearest = 1.0f, farthest = 0.0f;
  for (const Particles3D::Particle* p : live()) {
    // Particle positions are in world space here. The inverse brings them back into the emitter's
    // space, where the ring's axis is y and the radius lies in the xz plane.
    const Vector3 local = placed.affine_inverse().xform(p->position);
    const float radius = std::hypot(local.x, local.z);
    EXPECT_GE(radius, 0.2f - 1e-4f);
    EXPECT_LE(radius, 0.5f + 1e-4f);
    // The height of 0.1 is centred on the node, which leaves 0.05 to either side.
    EXPECT_LE(std::abs(local.y), 0.05f + 1e-4f);
    nearest = std::min(nearest, radius);
    farthest = std::max(farthest, radius);
  }
  // The bounds alone would also pass if the particles sat on one circle, so some of the 300 must
  // come close to both edges.
  EXPECT_LT(nearest, 0.23f) << "the whole ring is used";
  EXPECT_GT(farthest, 0.47f);
}

TEST_F(EmitterFixture, DirectionsStayInTheirSpreadAndRadialSpeedPointsOutward) {
  emitter_.amount = 200;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  process_->emission_shape = ParticleProcessMaterial::EmissionShape::Sphere;
  process_->emission_sphere_radius = 0.35f;
  process_->direction = Vector3(0, 1, 0);
  process_->spread = 20.0f;
  process_->initial_velocity_min = 2.5f;
  process_->initial_velocity_max = 7.5f;
  run(kStep);
  for (const Particles3D::Particle* p : live()) {
    // The first step already moves the particles, so the sphere's 0.35 grows by at most 7.5 / 60 =
    // 0.125, to 0.475 metres.
    EXPECT_LE(glm::length(p->position), 0.35f + 7.5f * kStep + 1e-4f);
    const float speed = glm::length(p->velocity);
    EXPECT_GE(speed, 2.5f - 1e-4f);
    EXPECT_LE(speed, 7.5f + 1e-4f);
    // The spread is the largest angle away from the direction, not the width of the whole cone.
    EXPECT_LE(rad_to_deg(angle_between(p->velocity, Vector3(0, 1, 0))), 20.0f + 1e-3f);
  }

  // The dust ring: a slow drift up plus a fast push away from the centre.
  emitter_.restart();
  // Changing the shape after restart() is still in time, because the burst is born in the step
  // that follows.
  process_->emission_shape = ParticleProcessMaterial::EmissionShape::Ring;
  process_->emission_ring_axis = Vector3(0, 1, 0);
  process_->emission_ring_radius = 0.5f;
  process_->emission_ring_inner_radius = 0.2f;
  process_->emission_ring_height = 0.0f;
  process_->initial_velocity_min = 0.3f;
  process_->initial_velocity_max = 1.0f;
  process_->radial_velocity_min = 5.0f;
  process_->radial_velocity_max = 9.0f;
  run(kStep);
  for (const Particles3D::Particle* p : live()) {
    // The ring lies in the xz plane, so y is left out. Its inner radius of 0.2 keeps the positions
    // off the centre, where there would be no direction to normalize.
    const Vector2 out = glm::normalize(Vector2(p->position.x, p->position.z));
    const float outward = glm::dot(Vector2(p->velocity.x, p->velocity.z), out);
    // The drift of at most 1 m/s can point inward or outward, so the radial range of 5 to 9 widens
    // to 4 to 10.
    EXPECT_GE(outward, 5.0f - 1.0f - 1e-3f);
    EXPECT_LE(outward, 9.0f + 1.0f + 1e-3f);
  }
}

TEST_F(EmitterFixture, GravityAndDampingShapeTheMotion) {
  emitter_.amount = 1;
  emitter_.lifetime = 2.0;
  emitter_.one_shot = true;
  process_->direction = Vector3(1, 0, 0);
  process_->spread = 0.0f;
  process_->initial_velocity_min = process_->initial_velocity_max = 5.0f;
  process_->damping_min = process_->damping_max = 10.0f;
  // Runs longer than the half second needed to stop, which also shows that damping does not push
  // the particle backwards afterwards.
  run(0.6);
  ASSERT_EQ(live().size(), 1u);
  EXPECT_NEAR(glm::length(live()[0]->velocity), 0.0f, 1e-5f)
      << "damping of 10 stops 5 m/s in half a second";
  // Speed falls evenly from 5 to 0 within 0.5 seconds, so the distance is 5 × 0.5 / 2 = 1.25
  // metres. The wide tolerance allows for motion summed in steps.
  EXPECT_NEAR(live()[0]->position.x, 5.0f * 0.5f / 2.0f, 0.1f);

  emitter_.restart();
  process_->damping_min = process_->damping_max = 0.0f;
  process_->gravity = Vector3(0, -12, 0);
  run(0.5);
  // An acceleration of -12 over 30 steps of 1/60 second gives -6, which holds to this tolerance
  // only if the step of birth counts too. The sideways speed stays at 5 now that damping is off.
  EXPECT_NEAR(live()[0]->velocity.y, -6.0f, 1e-3f);
  EXPECT_NEAR(live()[0]->velocity.x, 5.0f, 1e-4f);
}

TEST_F(EmitterFixture, TurbulenceBendsPathsAndSeedsRepeatThem) {
  auto paths = [this](bool turbulent, uint64_t seed) {
    // Seeding comes before restart(), so the new burst draws its random values from the start of
    // the sequence.
    emitter_.random_generator().set_seed(seed);
    process_->turbulence_enabled = turbulent;
    process_->turbulence_noise_strength = 1.2f;
    process_->turbulence_noise_scale = 2.5f;
    process_->turbulence_influence_min = 0.05f;
    process_->turbulence_influence_max = 0.15f;
    emitter_.restart();
    run(1.0);
    std::vector<Vector3> out;
    for (const Particles3D::Particle* p : live()) out.push_back(p->position);
    return out;
  };
  emitter_.amount = 28;
  emitter_.lifetime = 2.2;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  process_->direction = Vector3(0, 1, 0);
  process_->spread = 75.0f;
  process_->initial_velocity_min = 2.0f;
  process_->initial_velocity_max = 6.0f;
  // The three runs share seed 77. The first differs from the others in turbulence alone, while the
  // second and third have identical settings and must agree exactly.
  const std::vector<Vector3> straight = paths(false, 77), bent = paths(true, 77),
                             again = paths(true, 77);
  // One second is well inside the 2.2 second lifetime, so no particle has died and equal indices
  // refer to the same particle in each run.
  ASSERT_EQ(straight.size(), 28u);
  ASSERT_EQ(bent.size(), 28u);
  float moved = 0.0f;
  for (size_t i = 0; i < straight.size(); ++i) {
    moved = std::max(moved, glm::length(bent[i] - straight[i]));
    EXPECT_EQ(bent[i], again[i]) << "the same seed gives the same particles";
  }
  // Looks at the largest shift only, since turbulence need not move every particle noticeably.
  EXPECT_GT(moved, 0.05f) << "turbulence moves particles off their straight paths";
}

TEST_F(EmitterFixture, StepsAtItsFixedRate) {
  emitter_.amount = 60;
  emitter_.lifetime = 1.0;
  // Time carries over between calls: twice 1/240 makes 1/120, which is too short for a step, and
  // the further 1/120 below completes 1/60.
  emitter_.advance(1.0 / 240.0);
  emitter_.advance(1.0 / 240.0);
  EXPECT_EQ(emitter_.get_live_count(), 0) << "no step before a sixtieth of a second has passed";
  emitter_.advance(1.0 / 120.0);
  // With 60 slots over one second, a single step brings out one particle. Its age is the full
  // step, not the length of the last advance.
  EXPECT_EQ(emitter_.get_live_count(), 1);
  EXPECT_NEAR(live()[0]->age, kStep, 1e-6f);
}

/// Gathers the emitter with a camera at `eye` looking at the origin.
RenderFrame gather_from(const Particles3D& emitter, const Vector3& eye) {
  // Gathers without a viewport or a tree; only the camera's transform is set and the other frame
  // fields keep their defaults.
  RenderFrame frame;
  frame.camera.transform = Transform3D().translated(eye).looking_at(Vector3(0.0f));
  emitter.gather(frame);
  return frame;
}

Vector3 row_axis(const MeshInstanceData& d, int axis) {
  // The instance data holds the rows of a 3×4 matrix, so an axis is a column read across them. The
  // fourth component of the rows holds the position.
  return {d.rows[0][axis], d.rows[1][axis], d.rows[2][axis]};
}

// Checks the matrices of streak-like quads whose y axis must follow the velocity while the face
// turns toward the camera. The wide spread of 110 degrees provides many different velocities.
TEST_F(EmitterFixture, VelocityAlignedStripsTurnAboutTheirVelocityToFaceTheCamera) {
  emitter_.amount = 40;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  emitter_.transform_align = Particles3D::TransformAlign::ZBillboardYToVelocity;
  emitter_.draw_pass_1 = make_mesh(quad_arrays({0.035f, 0.34f}));
  process_->direction = Vector3(0, 1, 0);
  process_->spread = 110.0f;
  process_->initial_velocity_min = 7.0f;
  process_->initial_velocity_max = 21.0f;
  process_->scale_min = 0.6f;
  process_->scale_max = 1.3f;
  run(kStep);
  const Vector3 eye(4.0f, 2.0f, 6.0f);
  const RenderFrame frame = gather_from(emitter_, eye);
  ASSERT_EQ(frame.instances.size(), 1u);
  const RenderInstance& inst = frame.instances[0];
  ASSERT_EQ(inst.instance_data.size(), 40u);
  // No draw order is chosen here, and the checks rely on the instance data having the same order
  // as the live particles.
  const auto particles = live();
  for (size_t i = 0; i < particles.size(); ++i) {
    const MeshInstanceData& d = inst.instance_data[i];
    const Vector3 x = row_axis(d, 0), y = row_axis(d, 1), z = row_axis(d, 2);
    const Vector3 at(d.rows[0].w, d.rows[1].w, d.rows[2].w);
    EXPECT_NEAR(glm::length(at - particles[i]->position), 0.0f, 1e-5f);
    // The y axis is a unit direction times the particle's scale, so its length gives the scale
    // back.
    const float scale = glm::length(y);
    EXPECT_GE(scale, 0.6f - 1e-4f);
    EXPECT_NEAR(glm::dot(glm::normalize(y), glm::normalize(particles[i]->velocity)), 1.0f, 1e-4f)
        << "the strip's length follows its velocity";
    EXPECT_NEAR(glm::dot(y, z), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(x, z), 0.0f, 1e-4f);
    // Its face (z) is as close to the camera direction as turning about y allows.
    const Vector3 to_eye = glm::normalize(eye - at);
    // Takes the part along y out of the direction to the eye and normalizes the rest. With y = (0,
    // 1, 0) and an eye direction of (0.6, 0.8, 0), (0.6, 0, 0) remains and the best facing is (1,
    // 0, 0).
    const Vector3 best =
        glm::normalize(to_eye - glm::normalize(y) * glm::dot(glm::normalize(y), to_eye));
    EXPECT_NEAR(glm::dot(glm::normalize(z), best), 1.0f, 1e-4f);
    // A negative value would mean a mirrored quad, whose winding is reversed.
    EXPECT_GT(glm::dot(glm::cross(x, y), z), 0.0f) << "a right-handed frame";
  }
}

// Stops the burst at half life, where ramp and curve have easily computed values, and checks what
// reaches the instance data. The lifetime is 2 seconds and the run lasts 1.
TEST_F(EmitterFixture, DrawnColourScaleAndOrderFollowTheSettings) {
  emitter_.amount = 20;
  emitter_.lifetime = 2.0;
  emitter_.one_shot = true;
  emitter_.explosiveness = 1.0f;
  emitter_.draw_pass_1 = make_mesh(quad_arrays());
  emitter_.draw_order = Particles3D::DrawOrder::ViewDepth;
  process_->emission_shape = ParticleProcessMaterial::EmissionShape::Sphere;
  process_->emission_sphere_radius = 3.0f;
  process_->angle_min = -180.0f;
  process_->angle_max = 180.0f;
  process_->angular_velocity_min = process_->angular_velocity_max = 20.0f;
  process_->color = Color(1.0f, 0.5f, 1.0f, 1.0f);
  auto ramp = std::make_shared<Gradient>();
  ramp->add_point(0.0f, Color(5.0f, 4.0f, 2.0f, 1.0f));
  ramp->add_point(1.0f, Color(1.0f, 0.0f, 0.0f, 0.0f));
  process_->color_ramp = ramp;
  auto curve = std::make_shared<Curve>();
  curve->max_value = 2.0f;
  curve->add_point(0.0f, 0.5f);
  curve->add_point(1.0f, 1.5f);
  process_->scale_curve = curve;
  run(1.0);  // half of each particle's life

  const Vector3 eye(0.0f, 1.0f, 12.0f);
  const RenderFrame frame = gather_from(emitter_, eye);
  ASSERT_EQ(frame.instances.size(), 1u);
  const auto& data = frame.instances[0].instance_data;
  ASSERT_EQ(data.size(), 20u);
  // The camera looks along its negative z axis, so the dot product with this vector is the depth
  // in front of it.
  const Vector3 forward = -frame.camera.transform.basis[2];
  // Starts above any depth in this scene, so the first instance passes the order check.
  float previous = 1e9f;
  for (const MeshInstanceData& d : data) {
    const Vector3 at(d.rows[0].w, d.rows[1].w, d.rows[2].w);
    const float depth = glm::dot(at - eye, forward);
    EXPECT_LE(depth, previous + 1e-5f) << "farthest first";
    previous = depth;
    // This component carries the fraction of life spent: 1.0 of 2.0 seconds.
    EXPECT_NEAR(d.custom.y, 0.5f, 1e-3f);
    // The ramp's middle is (3, 2, 1, 0.5). Multiplied by the base colour (1, 0.5, 1, 1) it gives
    // red 3, green 1 and alpha 0.5.
    EXPECT_NEAR(d.color.r, 3.0f, 1e-2f) << "half way along the ramp, HDR kept";
    EXPECT_NEAR(d.color.g, 1.0f, 1e-2f) << "times the base colour";
    EXPECT_NEAR(d.color.a, 0.5f, 1e-2f);
  }
  for (const Particles3D::Particle* p : live()) {
    // Sorting by depth has changed the order, so each particle is matched to its instance by
    // position and not by index.
    const auto it = std::find_if(data.begin(), data.end(), [p](const MeshInstanceData& d) {
      return glm::length(Vector3(d.rows[0].w, d.rows[1].w, d.rows[2].w) - p->position) < 1e-5f;
    });
    ASSERT_NE(it, data.end());
    // The curve runs from 0.5 to 1.5 and is 1.0 at half life, which leaves the particle's own
    // scale as the expected length.
    EXPECT_NEAR(glm::length(row_axis(*it, 0)), p->scale * 1.0f, 1e-3f)
        << "scale × curve at half life";
    // The angle is handed over in radians: the starting angle plus 20 degrees for each second of
    // age.
    EXPECT_NEAR(it->custom.x, deg_to_rad(p->angle + 20.0f * p->age), 1e-4f);
  }
}

// Puts one effect of each kind into a tree and checks which list of the frame it lands in, then
// how range fading and hiding change that.
TEST(EffectGatherTest, ViewportFrameHoldsEffectsThatShow) {
  SceneTree tree(std::make_unique<Viewport>());
  auto* viewport = static_cast<Viewport*>(tree.get_root());
  auto* camera = viewport->add_child(std::make_unique<Camera3D>("Camera"));
  camera->set_position({0, 0, 10});
  // Drops the interpolation history after the move, so the first frame is seen from z = 10 and not
  // from a blend with the old position.
  camera->reset_physics_interpolation();

  auto* sparks = viewport->add_child(std::make_unique<Particles3D>("Sparks"));
  sparks->draw_pass_1 = make_mesh(quad_arrays());
  sparks->amount = 4;
  sparks->explosiveness = 1.0f;
  sparks->fixed_fps = 60;
  auto* decal = viewport->add_child(std::make_unique<Decal>("Hole"));
  auto image = std::make_shared<Image>(4, 4, Image::Format::RGBA8);
  decal->texture_albedo = ImageTexture::create_from_image(image);
  decal->cull_mask = render_layer_bit(1);
  auto* tag = viewport->add_child(std::make_unique<Label3D>("NameTag"));
  tag->text = "Сокол";
  // The label is moved further down without a tree step in between. With interpolation off, its
  // new place counts in the next frame built.
  tag->set_physics_interpolation_mode(Node3D::InterpolationMode::OFF);
  tag->visibility_range_end = 48.0f;
  tag->visibility_range_end_margin = 6.0f;
  tag->visibility_range_fade_mode = GeometryInstance3D::VisibilityRangeFade::Self;
  auto* sprite = viewport->add_child(std::make_unique<Sprite3D>("Sprite"));
  sprite->texture = decal->texture_albedo;
  sprite->pixel_size = 0.25f;
  // A single step is enough for the particles, since full explosiveness emits all four in it.
  tree.step(kStep);

  RenderFrame frame;
  ASSERT_TRUE(viewport->build_frame(frame));
  EXPECT_EQ(sparks->get_live_count(), 4);
  // Decals and labels have lists of their own, so only two instances remain, in the order in which
  // their nodes were added.
  ASSERT_EQ(frame.instances.size(), 2u) << "the particles and the sprite";
  EXPECT_EQ(frame.instances[0].instance_data.size(), 4u);
  EXPECT_EQ(frame.instances[1].mesh, sprite->get_mesh().get());
  EXPECT_NEAR(frame.instances[1].mesh->get_aabb().size.x, 1.0f, 1e-5f) << "4 pixels × 0.25 m";
  ASSERT_EQ(frame.decals.size(), 1u);
  EXPECT_EQ(frame.decals[0].cull_mask, render_layer_bit(1));
  ASSERT_EQ(frame.labels.size(), 1u);
  EXPECT_EQ(frame.labels[0].text, "Сокол");
  EXPECT_FLOAT_EQ(frame.labels[0].alpha, 1.0f);

  // The label fades through its range's margin and is gone beyond it.
  struct Case {
    float distance;
    bool shown;
    float alpha;
  };
  // The margin of 6 reaches to both sides of 48, so the fade runs from 42 to 54 and alpha is (54 -
  // distance) / 12: 0.5 at 48 and 1/12 at 53. At 55 the label is left out altogether.
  for (const Case& c : {Case{30.0f, true, 1.0f}, Case{48.0f, true, 0.5f},
                        Case{53.0f, true, 1.0f / 12.0f}, Case{55.0f, false, 0.0f}}) {
    // The camera stands at z = 10 and looks toward negative z, so this puts the label exactly the
    // wanted distance in front of it.
    tag->set_position({0, 0, 10.0f - c.distance});
    // The same frame object is filled again and again, so the count below also shows that old
    // labels do not pile up.
    ASSERT_TRUE(viewport->build_frame(frame));
    ASSERT_EQ(frame.labels.size(), c.shown ? 1u : 0u) << c.distance;
    if (c.shown) {
      EXPECT_NEAR(frame.labels[0].alpha, c.alpha, 1e-4f) << c.distance;
    }
  }

  sprite->hide();
  decal->hide();
  sparks->hide();
  // No tree step is made after hiding: visibility must be read while the frame is built.
  ASSERT_TRUE(viewport->build_frame(frame));
  EXPECT_TRUE(frame.instances.empty());
  EXPECT_TRUE(frame.decals.empty());
}

}  // namespace
}  // namespace eng
