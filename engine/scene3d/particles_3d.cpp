/*
 * Moves a fixed pool of particle slots through emission, motion and death, then turns the live
 * ones into instance data for drawing. Time enters through advance(), which cuts it into calls of
 * step(). There, slots whose moment in emit_at_ has come go through spawn(), and the active ones
 * are then moved and aged. begin_cycle() writes the schedule that step() reads, and live_ has to
 * match the number of active slots, because both gather() and the finished signal rely on it.
 * gather() changes only its two scratch buffers, so drawing has no effect on the simulation.
 */
#include "engine/scene3d/particles_3d.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

const ParticleProcessMaterial& default_process() {
  static const ParticleProcessMaterial defaults;
  return defaults;
}

/// Any unit vector perpendicular to the unit vector `n`.
Vector3 perpendicular(const Vector3& n) {
  // The cross product shrinks to nothing when the guide is nearly parallel to n, so a vector close
  // to the x axis takes y as its guide.
  const Vector3 guide = std::abs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  return glm::normalize(glm::cross(n, guide));
}

/// A direction uniform over the cap of `spread_degrees` around the unit vector `axis`.
Vector3 direction_in_cone(RandomNumberGenerator& rng, const Vector3& axis, float spread_degrees) {
  const float spread = deg_to_rad(std::clamp(spread_degrees, 0.0f, 180.0f));
  // The area of a spherical cap grows with 1 − cos, so drawing the cosine evenly gives even
  // coverage, where drawing the angle would crowd the axis. A spread of 60 draws cosines between 1
  // and 0.5; a spread of 0 returns the axis itself.
  const float cos_theta = 1.0f - rng.randf() * (1.0f - std::cos(spread));
  const float sin_theta = std::sqrt(std::max(0.0f, 1.0f - cos_theta * cos_theta));
  const float phi = rng.randf() * static_cast<float>(TAU);
  const Vector3 u = perpendicular(axis), v = glm::cross(axis, u);
  return axis * cos_theta + (u * std::cos(phi) + v * std::sin(phi)) * sin_theta;
}

Vector3 emission_point(RandomNumberGenerator& rng, const ParticleProcessMaterial& m) {
  switch (m.emission_shape) {
    case ParticleProcessMaterial::EmissionShape::Point:
      return Vector3(0.0f);
    case ParticleProcessMaterial::EmissionShape::Sphere: {
      const Vector3 d = direction_in_cone(rng, Vector3(0, 1, 0), 180.0f);
      // Volume grows with the cube of the radius, hence the cube root: a draw of 0.5 lands at 0.79
      // of the radius, with half the ball's volume inside it.
      return d * (m.emission_sphere_radius * std::cbrt(rng.randf()));
    }
    case ParticleProcessMaterial::EmissionShape::Ring: {
      const Vector3 axis = safe_normalized(m.emission_ring_axis, Vector3(0, 0, 1));
      const Vector3 u = perpendicular(axis), v = glm::cross(axis, u);
      const float outer = std::max(m.emission_ring_radius, 0.0f);
      // Keeping inner within 0..outer keeps the value under the square root below from going
      // negative.
      const float inner = std::clamp(m.emission_ring_inner_radius, 0.0f, outer);
      // Uniform over the annulus' area.
      const float r = std::sqrt(inner * inner + rng.randf() * (outer * outer - inner * inner));
      const float phi = rng.randf() * static_cast<float>(TAU);
      const float h = (rng.randf() - 0.5f) * m.emission_ring_height;
      return (u * std::cos(phi) + v * std::sin(phi)) * r + axis * h;
    }
  }
  return Vector3(0.0f);
}

}  // namespace

Particles3D::Particles3D(std::string name)
    : GeometryInstance3D(std::move(name), Kind::Effect),
      rng_(global_rng().randi()),
      noise_(global_rng().randi()) {}

// Setting the current state again does nothing, so a running cycle is not restarted this way;
// restart() does that.
void Particles3D::set_emitting(bool emitting) {
  if (emitting == emitting_) return;
  emitting_ = emitting;
  if (emitting) {
    cycle_time_ = 0.0;
    begin_cycle();
  } else {
    cycle_emits_ = false;
  }
}

void Particles3D::restart() {
  // begin_cycle() keeps existing particles when the slot count is unchanged, so they have to be
  // cleared here.
  for (Particle& p : particles_) p.active = false;
  live_ = 0;
  accumulator_ = 0.0;
  cycle_time_ = 0.0;
  emitting_ = true;
  // Reseeding from the generator in use makes the turbulence follow a supplied generator too, not
  // just the seed taken at construction.
  noise_.set_seed(random_generator().randi());
  begin_cycle();
}

// Leaves cycle_time_ alone; callers that want the cycle to start at zero set it themselves. With
// amount 4, lifetime 2, explosiveness 0.5 and no randomness, the window is 1 s and the slots come
// up at 0, 0.25, 0.5 and 0.75 s.
void Particles3D::begin_cycle() {
  const size_t n = static_cast<size_t>(std::max(amount, 0));
  // Particles from the previous cycle live on unless the slot count changed, which lets a
  // continuous emitter overlap its cycles.
  if (particles_.size() != n) {
    particles_.assign(n, Particle{});
    live_ = 0;
  }
  emit_at_.resize(n);
  const double window = std::max(lifetime, 0.0) * std::clamp(1.0f - explosiveness, 0.0f, 1.0f);
  const float jitter = std::clamp(randomness, 0.0f, 1.0f);
  RandomNumberGenerator& rng = random_generator();
  for (size_t i = 0; i < n; ++i) {
    const double slot = (static_cast<double>(i) + jitter * rng.randf()) / static_cast<double>(n);
    emit_at_[i] = static_cast<float>(window * slot);
  }
  cycle_emits_ = true;
  finished_sent_ = false;
}

void Particles3D::_process(double delta) { advance(delta); }

void Particles3D::advance(double delta) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(delta > 0.0)) return;
  if (fixed_fps <= 0) {
    step(static_cast<float>(std::min(delta, 1.0)));
    return;
  }
  const double dt = 1.0 / fixed_fps;
  // The cap drops the excess after a long stall instead of running a burst of steps. Time short of
  // a full step is carried over: at 30 steps per second, a delta of 0.04 runs one step and keeps
  // about 0.0067.
  accumulator_ = std::min(accumulator_ + delta, 1.0 + dt);
  while (accumulator_ >= dt) {
    accumulator_ -= dt;
    step(static_cast<float>(dt));
  }
}

// Sets every field of the slot, so nothing leaks from its previous particle. It also counts the
// particle as live; a caller reusing an active slot must first take the old one off live_.
void Particles3D::spawn(Particle& p, const ParticleProcessMaterial& m, const Transform3D& emitter) {
  RandomNumberGenerator& rng = random_generator();
  const Vector3 local = emission_point(rng, m);
  p.position = emitter.xform(local);
  const Vector3 axis = safe_normalized(m.direction, Vector3(1, 0, 0));
  const Vector3 dir = direction_in_cone(rng, axis, m.spread);
  Vector3 velocity = dir * rng.randf_range(m.initial_velocity_min, m.initial_velocity_max);
  const float radial = rng.randf_range(m.radial_velocity_min, m.radial_velocity_max);
  // An emission point at the origin has no outward direction, and normalizing it would divide by
  // zero, so the Point shape gets no radial speed.
  if (radial != 0.0f && glm::dot(local, local) > 1e-12f) velocity += glm::normalize(local) * radial;
  // Only the basis applies to a velocity; the emitter's scale therefore changes speeds as well as
  // positions.
  p.velocity = emitter.basis * velocity;
  p.lifetime = static_cast<float>(lifetime) *
               (1.0f - std::clamp(m.lifetime_randomness, 0.0f, 1.0f) * rng.randf());
  p.age = 0.0f;
  p.angle = rng.randf_range(m.angle_min, m.angle_max);
  p.angular_velocity = rng.randf_range(m.angular_velocity_min, m.angular_velocity_max);
  p.scale = rng.randf_range(m.scale_min, m.scale_max);
  p.damping = rng.randf_range(m.damping_min, m.damping_max);
  p.turbulence_influence = rng.randf_range(m.turbulence_influence_min, m.turbulence_influence_max);
  p.active = true;
  ++live_;
}

Vector3 Particles3D::noise_direction(const Vector3& p, float f) const {
  // Three planes of 2D noise, offset so the components do not follow each other.
  const Vector3 q = p * f;
  const Vector3 n(noise_.get_noise_2d(q.y, q.z + 71.3), noise_.get_noise_2d(q.z + 19.7, q.x),
                  noise_.get_noise_2d(q.x + 43.1, q.y + 5.9));
  return safe_normalized(n, Vector3(0, 1, 0));
}

void Particles3D::step(float dt) {
  // Also gives a new emitter its first schedule, since the constructor leaves particles_ empty.
  if (particles_.size() != static_cast<size_t>(std::max(amount, 0))) begin_cycle();
  const ParticleProcessMaterial& m = process_material ? *process_material : default_process();
  // A length of zero would keep the loop below from ever using up its time.
  const double length = std::max(lifetime, 1e-3);

  // Emission over [cycle_time, cycle_time + dt), across a cycle's end when there is one.
  double from = cycle_time_, to = cycle_time_ + dt;
  const Transform3D emitter = get_global_transform();
  // With length 1, cycle_time_ 0.98 and dt 0.04, the first pass emits moments in [0.98, 1); the
  // second emits those in [0, 0.02) from a newly drawn schedule. The half-open ranges keep a
  // moment on a boundary from firing twice.
  while (true) {
    const double end = std::min(to, length);
    if (emitting_ && cycle_emits_)
      for (size_t i = 0; i < particles_.size(); ++i)
        if (emit_at_[i] >= from && emit_at_[i] < end) {
          // With randomness, a slot can come up earlier in this cycle than in the last, while its
          // particle is still alive.
          if (particles_[i].active) --live_;
          spawn(particles_[i], m, emitter);
        }
    if (to < length) break;
    // The cycle ended: a one-shot stops here, a continuous emitter goes round again.
    to -= length;
    from = 0.0;
    if (one_shot) {
      emitting_ = false;
      cycle_emits_ = false;
      to = 0.0;
      break;
    }
    if (emitting_) begin_cycle();
  }
  cycle_time_ = to;

  const float frequency = 1.0f / std::max(m.turbulence_noise_scale, 1e-3f);
  for (Particle& p : particles_) {
    if (!p.active) continue;
    p.velocity += m.gravity * dt;
    if (p.damping > 0.0f) {
      const float speed = glm::length(p.velocity);
      // Takes off speed without turning the particle: speed 5, damping 2 and a step of 0.5 s scale
      // the velocity by 0.8. The floor at zero stops strong damping from reversing it.
      if (speed > 0.0f) p.velocity *= std::max(speed - p.damping * dt, 0.0f) / speed;
    }
    // Turbulence bends only this step's displacement. The stored velocity stays free of it, so the
    // effect does not build up, and strips aligned to velocity ignore it.
    Vector3 motion = p.velocity;
    if (m.turbulence_enabled && p.turbulence_influence > 0.0f) {
      const float speed = glm::length(p.velocity);
      const Vector3 field =
          noise_direction(p.position, frequency) * (speed * m.turbulence_noise_strength);
      motion = glm::mix(p.velocity, field, std::clamp(p.turbulence_influence, 0.0f, 1.0f));
    }
    p.position += motion * dt;
    p.age += dt;
    if (p.age >= p.lifetime) {
      p.active = false;
      --live_;
    }
  }
  if (!emitting_ && one_shot && live_ == 0 && !finished_sent_) {
    // Set before emitting, so that a handler calling restart() has the flag cleared by
    // begin_cycle() and it stays cleared.
    finished_sent_ = true;
    finished.emit();
  }
}

void Particles3D::gather(RenderFrame& frame) const {
  // Instance data left empty would read as an ordinary single mesh, so an emitter without live
  // particles must add nothing.
  if (!draw_pass_1 || live_ == 0) return;
  RenderInstance inst;
  const Vector3 eye = frame.camera.transform.origin;
  if (!fill_render_instance(inst, get_drawn_transform(), visibility_aabb, eye)) return;
  inst.transform = Transform3D();  // particles are in world space
  inst.mesh = draw_pass_1.get();

  const ParticleProcessMaterial& m = process_material ? *process_material : default_process();
  const Vector3 forward = -frame.camera.transform.basis[2];
  order_.clear();
  for (uint32_t i = 0; i < particles_.size(); ++i)
    if (particles_[i].active)
      order_.emplace_back(glm::dot(particles_[i].position - eye, forward), i);
  if (draw_order == DrawOrder::ViewDepth)
    std::sort(order_.begin(), order_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });

  draw_.resize(order_.size());
  for (size_t k = 0; k < order_.size(); ++k) {
    const Particle& p = particles_[order_[k].second];
    const float phase = std::clamp(p.age / std::max(p.lifetime, 1e-6f), 0.0f, 1.0f);
    const float s = p.scale * (m.scale_curve ? m.scale_curve->sample(phase) : 1.0f);
    Vector3 x(s, 0, 0), y(0, s, 0), z(0, 0, s);
    if (transform_align == TransformAlign::ZBillboardYToVelocity) {
      const Vector3 along = safe_normalized(p.velocity, Vector3(0, 1, 0));
      const Vector3 to_eye = eye - p.position;
      // Removing the part of to_eye that lies along the velocity leaves the facing closest to the
      // camera that is still perpendicular to the strip. Looking straight down the velocity leaves
      // almost nothing, so any perpendicular serves.
      Vector3 facing = to_eye - along * glm::dot(along, to_eye);
      facing = glm::dot(facing, facing) > 1e-12f ? glm::normalize(facing) : perpendicular(along);
      y = along * s;
      z = facing * s;
      x = glm::cross(along, facing) * s;
    }
    MeshInstanceData& d = draw_[k];
    d.rows[0] = Vector4(x.x, y.x, z.x, p.position.x);
    d.rows[1] = Vector4(x.y, y.y, z.y, p.position.y);
    d.rows[2] = Vector4(x.z, y.z, z.z, p.position.z);
    d.color = m.color_ramp ? m.color * m.color_ramp->sample(phase) : m.color;
    // The angle is worked out from age rather than accumulated: 30 degrees at birth and 90 per
    // second give 75 degrees after half a second, passed on as 1.31 radians.
    d.custom = Vector4(deg_to_rad(p.angle + p.angular_velocity * p.age), phase, 0.0f, 0.0f);
  }
  // This is a view into draw_, not a copy; gathering this node again overwrites it, so the frame
  // has to be drawn first.
  inst.instance_data = draw_;
  frame.instances.push_back(inst);
}

}  // namespace eng
