/*
 * Builds a blast from a light, a flash, particle layers and an expanding sphere, adds a ring, dust
 * and a scorch mark when ground lies close below, then plays it out and frees it. _ready looks for
 * the ground first, since later building steps and the lifetime depend on the answer. _process
 * advances one clock, and _update derives the look of the remaining parts from that clock alone;
 * the particles run by themselves once started. Particle materials and the noise texture are
 * shared between blasts through a cache, while materials that _update changes belong to one blast.
 */
#include "scripts/explosion.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/curve.h"
#include "engine/scene3d/decal.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/particles_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/texture.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace {

using eng::Color;
using eng::Ref;
using eng::Vector3;
using Billboard = eng::StandardMaterialSettings::BillboardMode;
using Shape = eng::ParticleProcessMaterial::EmissionShape;

// The lift lets a blast that sits exactly on the floor, or slightly under it, still find that
// floor.
constexpr float GROUND_RAY_LIFT = 0.2f;  // metres above the blast the ground ray starts
constexpr float GROUND_MIN_UP = 0.5f;    // a ground normal's least y: 60° of slope
// Has to outlast the longest particle layer, the smoke with its 3.6 s lifetime, and leaves some
// margin for puffs emitted late.
constexpr double AIR_LIFETIME = 4.5;     // seconds
constexpr double GROUND_LINGER = 0.5;    // seconds after the scorch has faded
constexpr float FLICKER_RATE = 90.0f;    // radians per second
constexpr float FLASH_TIME = 0.2f;       // seconds
constexpr float FLASH_GROWTH_TIME = 0.1f;
constexpr Color FLASH_COLOUR{7.0f, 5.0f, 3.2f};
constexpr float SCORCH_EMISSION = 2.5f;
// The scorch's glow falls as exp(-1.1 t): from 2.5 at the start to about 0.83 after one second,
// halving roughly every 0.63 s.
constexpr float SCORCH_COOLING = 1.1f;  // 1/s
constexpr int NOISE_SIZE = 128;
constexpr double NOISE_FREQUENCY = 0.04;
constexpr int PARTICLE_FPS = 60;

// Materials in here are used by several blasts at once, so they must not be changed after they are
// built. The entries stay until reset_for_tests drops them.
struct Cache {
  std::unordered_map<std::string, Ref<eng::Material>> materials;
  Ref<eng::Texture2D> noise;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The parts of every additive material; `billboard` and `vertex_colour` vary.
void make_additive(eng::StandardMaterial3D& m, const Ref<eng::Texture2D>& texture,
                   Billboard billboard, bool vertex_colour, const Color& colour) {
  m.transparency = eng::StandardMaterialSettings::Transparency::Alpha;
  m.blend_mode = eng::StandardMaterialSettings::BlendMode::Add;
  m.shading_mode = eng::StandardMaterialSettings::ShadingMode::Unshaded;
  m.cull_mode = eng::StandardMaterialSettings::CullMode::Disabled;
  m.billboard_mode = billboard;
  m.vertex_color_use_as_albedo = vertex_colour;
  m.albedo_color = colour;
  m.albedo_texture = texture;
  m.receive_shadows = false;
  m.proximity_fade_enabled = true;
  m.proximity_fade_distance = 0.4f;
}

// Returns the shared additive material for this texture, billboard mode and vertex-colour flag,
// building it on first use. The colour is not part of the key: the first caller's colour stays, so
// a second look that differs in colour alone needs a key of its own. A null texture counts as id
// 0.
Ref<eng::Material> additive(const Ref<eng::Texture2D>& texture, Billboard billboard,
                            bool vertex_colour, const Color& colour) {
  const std::string key = eng::sprintf("add_%d_%d_%d", texture ? texture->get_instance_id() : 0,
                                       static_cast<int>(billboard), vertex_colour ? 1 : 0);
  Ref<eng::Material>& slot = cache().materials[key];
  if (!slot) {
    auto m = eng::make_ref<eng::StandardMaterial3D>();
    make_additive(*m, texture, billboard, vertex_colour, colour);
    slot = m;
  }
  return slot;
}

// "fire" (unshaded), "smoke" and "dust" (lit per vertex): blended particle sprites.
Ref<eng::Material> blended(const std::string& key, const Ref<eng::Texture2D>& texture) {
  // The key alone picks the entry, so the texture matters on the first call for that key and is
  // ignored afterwards. Smoke and dust use the same texture but have separate keys and therefore
  // separate materials.
  Ref<eng::Material>& slot = cache().materials[key];
  if (!slot) {
    auto m = eng::make_ref<eng::StandardMaterial3D>();
    m->transparency = eng::StandardMaterialSettings::Transparency::Alpha;
    m->billboard_mode = Billboard::Particles;
    m->vertex_color_use_as_albedo = true;
    m->albedo_texture = texture;
    m->cull_mode = eng::StandardMaterialSettings::CullMode::Disabled;
    m->proximity_fade_enabled = true;
    m->proximity_fade_distance = 0.6f;
    // Fire gives off its own light and ignores the scene's; smoke and dust take the scene's light,
    // at the cheaper per-vertex rate.
    if (key == "fire") {
      m->shading_mode = eng::StandardMaterialSettings::ShadingMode::Unshaded;
    } else {
      m->shading_mode = eng::StandardMaterialSettings::ShadingMode::PerVertex;
      m->roughness = 1.0f;
      m->metallic_specular = 0.0f;
      m->receive_shadows = false;
    }
    slot = m;
  }
  return slot;
}

Ref<eng::Curve> curve(std::initializer_list<std::pair<float, float>> points) {
  auto c = eng::make_ref<eng::Curve>();
  // The scale curves used here rise above 1, up to 1.8 for the smoke, so the range has to reach
  // higher than 1.
  c->max_value = 2.0f;
  for (const auto& [offset, value] : points) c->add_point(offset, value);
  return c;
}

Ref<eng::Gradient> ramp(std::initializer_list<std::pair<float, Color>> stops) {
  auto g = eng::make_ref<eng::Gradient>();
  for (const auto& [offset, colour] : stops) g->add_point(offset, colour);
  return g;
}

// One particle layer of the blast: the table's row.
struct Layer {
  const char* name;
  Shape shape;
  float radius;  // sphere radius, or the ring's outer radius
  float spread;
  float speed_min, speed_max;
  float radial_min = 0.0f, radial_max = 0.0f;
  Vector3 gravity;
  float damping_min, damping_max;
  float angle = 0.0f;  // start angle ±, degrees
  float spin = 0.0f;   // angular velocity ±, degrees per second
  float scale_min, scale_max;
  Ref<eng::Curve> scale_curve;
  float lifetime_randomness;
  int amount;
  double lifetime;
  float explosiveness;
  float lift;  // metres above the centre (along the ground normal for the dust)
  Ref<eng::Gradient> colours;
};

// Turns a table row into a one-shot particle system, hands it to the parent and starts it. The
// row's lift is not read here: the caller must have worked it into `place`, which is relative to
// the parent. The returned pointer is not owned; callers use it for settings that the table has no
// column for. Each call makes its own process material, so such changes stay within one layer.
eng::Particles3D* add_layer(eng::Node3D& parent, const Layer& l, Ref<eng::Mesh> sprite,
                            const eng::Transform3D& place) {
  auto p = std::make_unique<eng::Particles3D>(l.name);
  auto m = eng::make_ref<eng::ParticleProcessMaterial>();
  m->emission_shape = l.shape;
  m->emission_sphere_radius = l.radius;
  // The ring lies flat in the layer's own space. A layer placed with the ground's basis therefore
  // spreads along a slope, not through it.
  if (l.shape == Shape::Ring) {
    m->emission_ring_axis = eng::VECTOR3_UP;
    m->emission_ring_radius = l.radius;
    m->emission_ring_inner_radius = 0.2f;
    m->emission_ring_height = 0.1f;
  }
  m->direction = eng::VECTOR3_UP;
  m->spread = l.spread;
  m->initial_velocity_min = l.speed_min;
  m->initial_velocity_max = l.speed_max;
  m->radial_velocity_min = l.radial_min;
  m->radial_velocity_max = l.radial_max;
  m->gravity = l.gravity;
  m->damping_min = l.damping_min;
  m->damping_max = l.damping_max;
  // The table holds one number for a symmetric range: 180 gives any starting angle, and 0, the
  // default, leaves the sprites unturned.
  m->angle_min = -l.angle;
  m->angle_max = l.angle;
  m->angular_velocity_min = -l.spin;
  m->angular_velocity_max = l.spin;
  m->scale_min = l.scale_min;
  m->scale_max = l.scale_max;
  m->scale_curve = l.scale_curve;
  m->color_ramp = l.colours;
  m->lifetime_randomness = l.lifetime_randomness;
  p->process_material = m;
  p->amount = l.amount;
  p->lifetime = l.lifetime;
  p->one_shot = true;
  p->explosiveness = l.explosiveness;
  p->randomness = 0.3f;
  p->fixed_fps = PARTICLE_FPS;
  p->cast_shadow = eng::ShadowCasting::Off;
  // A fixed culling box: 12 m to each side, 6 m below and 12 m above the layer's origin.
  p->visibility_aabb = eng::AABB(Vector3(-12.0f, -6.0f, -12.0f), Vector3(24.0f, 18.0f, 24.0f));
  p->draw_pass_1 = std::move(sprite);
  p->set_transform(place);
  auto* added = parent.add_child(std::move(p));
  // Emission starts after the node is fully set up and inside the parent, so the burst takes place
  // at the final transform.
  added->set_emitting(true);
  return added;
}

Ref<eng::Mesh> sprite(float width, float height, Ref<eng::Material> material) {
  return eng::make_mesh(eng::quad_arrays({width, height}), std::move(material));
}

Ref<eng::Texture2D> make_noise() {
  auto image = eng::make_ref<eng::Image>(NOISE_SIZE, NOISE_SIZE, eng::Image::Format::L8);
  // Seeded from the global generator, so the pattern differs with its state. Building the texture
  // also draws one number from that generator, which shifts later draws in a run that must be
  // repeatable.
  const eng::SimplexNoise noise(eng::global_rng().randi(), NOISE_FREQUENCY);
  for (int y = 0; y < NOISE_SIZE; ++y)
    for (int x = 0; x < NOISE_SIZE; ++x) {
      // Maps noise from -1..1 to a grey of 0..1, so -0.4 becomes 0.3. The seamless variant makes
      // opposite edges match, which the repeat setting below relies on to tile without a visible
      // seam.
      const float v = 0.5f + 0.5f * noise.get_seamless_noise_2d(x, y, NOISE_SIZE, NOISE_SIZE);
      image->set_pixel(x, y, Color(v, v, v));
    }
  auto texture = eng::ImageTexture::create_from_image(std::move(image));
  texture->repeat = true;
  return texture;
}

}  // namespace

Explosion::Explosion(std::string name) : eng::Node3D(std::move(name)) {}

Explosion::~Explosion() = default;

// Looks up without building: the result is null until a blast has asked for that key. The search
// avoids operator[], which would leave an empty entry behind.
Ref<eng::Material> Explosion::cached_material(std::string_view key) {
  const auto& materials = cache().materials;
  const auto it = materials.find(std::string(key));
  return it == materials.end() ? nullptr : it->second;
}

// Built on first request and then shared. Within this code the request comes from the ring, so
// blasts in the air never cause it.
Ref<eng::Texture2D> Explosion::noise_texture() {
  Ref<eng::Texture2D>& noise = cache().noise;
  if (!noise) noise = make_noise();
  return noise;
}

// Drops the cache's references; a blast still playing holds its own and keeps its look, while the
// next one builds new materials.
void Explosion::reset_for_tests() {
  cache().materials.clear();
  cache().noise.reset();
}

// ---- entering the scene

void Explosion::_ready() {
  add_to_group("explosions");
  // Must come before the building steps: it sets _on_ground and the point and normal that the
  // ground layers are placed by.
  _find_ground();
  _build_light();
  _build_flash();
  _build_particles();
  _build_wave();
  if (_on_ground) _build_ground_layers();
  // On the ground the scorch mark decides how long the node lives; in the air there is no scorch,
  // so a fixed time takes over.
  _lifetime = _on_ground ? scorch_hold + scorch_fade + GROUND_LINGER : AIR_LIFETIME;
  // Applies the state at time zero, so the first frame doesn't show parts as built, for example
  // the flash at its unscaled 1 m.
  _update();
}

// Leaves _on_ground as it was when there is no physics space, no hit or too steep a surface, and
// the blast then plays as one in the air. It needs the node's global position, so it runs once the
// node is in the scene.
void Explosion::_find_ground() {
  eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (space == nullptr) return;
  const Vector3 at = get_global_position();
  const std::optional<eng::RayHit> hit =
      space->intersect_ray({.from = at + Vector3(0.0f, GROUND_RAY_LIFT, 0.0f),
                            .to = at - Vector3(0.0f, GROUND_DISTANCE, 0.0f),
                            .collision_mask = 1});
  if (!hit) return;
  Vector3 n = eng::safe_normalized(hit->normal, eng::VECTOR3_UP);
  // A normal that points down is turned over, so the slope test and the layers work with the upper
  // side.
  if (n.y < 0.0f) n = -n;
  // A 64° slope has a y of about 0.44 and is refused, while a 45° one with 0.71 is accepted.
  if (n.y < GROUND_MIN_UP) return;
  _on_ground = true;
  _ground_point = hit->position;
  _ground_normal = n;
}

// Takes a frame given in world space, raised by `lift` along the ground normal, and converts it to
// the blast's own space. Children placed with it lie on the ground even when the blast node itself
// is rotated.
eng::Transform3D Explosion::_on_ground_frame(const eng::Basis& basis, float lift) const {
  const eng::Transform3D world(basis, _ground_point + _ground_normal * lift);
  return get_global_transform().affine_inverse() * world;
}

namespace {

// The ground's basis with n as its up axis.
eng::Basis ground_basis(const Vector3& n) {
  // Removes from the world's x axis its part along n, which leaves a vector lying in the ground
  // plane.
  Vector3 x = Vector3(1.0f, 0.0f, 0.0f) - n * n.x;
  // Near zero length the direction would be unreliable, hence the fallback. Normals from
  // _find_ground don't get there: with y at least 0.5, x is at most 0.87 and the length at least
  // 0.5.
  x = glm::length(x) > 0.1f ? glm::normalize(x) : Vector3(0.0f, 0.0f, -1.0f);
  // On flat ground, with n = (0, 1, 0), this gives z = (0, 0, 1) and so the identity basis.
  return eng::Basis(x, n, glm::normalize(glm::cross(x, n)));
}

}  // namespace

void Explosion::_build_light() {
  auto light = std::make_unique<eng::OmniLight3D>("Light");
  // Energy and range are starting values; _update overwrites both from the same fields while the
  // light lives.
  light->light_color = light_color;
  light->light_energy = light_energy;
  light->omni_range = light_range;
  light->omni_attenuation = 1.4f;
  light->shadow_enabled = true;
  light->light_specular = 0.6f;
  light->set_position({0.0f, 0.5f, 0.0f});
  _light = add_child(std::move(light));
}

void Explosion::_build_flash() {
  // Made for this blast alone, not taken from the cache, because _update fades its colour; a
  // shared one would dim every other flash as well.
  _flash_material = eng::make_ref<eng::StandardMaterial3D>();
  make_additive(*_flash_material, glow_texture, Billboard::Enabled, /*vertex_colour=*/false,
                FLASH_COLOUR);
  // A billboard drops its node's scale by default, and the flash grows through set_scale, so
  // without this the growth would not show.
  _flash_material->billboard_keep_scale = true;
  auto flash = std::make_unique<eng::MeshInstance3D>("Flash");
  flash->set_mesh(eng::make_mesh(eng::quad_arrays({1.0f, 1.0f}), _flash_material));
  flash->cast_shadow = eng::ShadowCasting::Off;
  flash->set_position({0.0f, 0.25f, 0.0f});
  _flash = add_child(std::move(flash));
}

void Explosion::_build_particles() {
  const Vector3 up = eng::VECTOR3_UP;
  // Upward gravity makes the fireballs rise. Their size is quad times random scale times curve:
  // from 1.5 * 0.8 * 0.5 = 0.6 m at the smallest start to 1.5 * 1.5 * 1.6 = 3.6 m at the largest
  // end. The colours begin well above 1 for a bright glow and end as dark, fading soot.
  const Layer fire{.name = "Fire",
                   .shape = Shape::Sphere,
                   .radius = 0.35f,
                   .spread = 180.0f,
                   .speed_min = 2.5f,
                   .speed_max = 7.5f,
                   .gravity = {0.0f, 1.5f, 0.0f},
                   .damping_min = 7.0f,
                   .damping_max = 11.0f,
                   .angle = 180.0f,
                   .spin = 90.0f,
                   .scale_min = 0.8f,
                   .scale_max = 1.5f,
                   .scale_curve = curve({{0.0f, 0.5f}, {0.25f, 1.0f}, {1.0f, 1.6f}}),
                   .lifetime_randomness = 0.0f,
                   .amount = 26,
                   .lifetime = 0.75,
                   .explosiveness = 1.0f,
                   .lift = 0.2f,
                   .colours = ramp({{0.0f, {5.0f, 4.2f, 2.6f, 1.0f}},
                                    {0.12f, {4.0f, 1.9f, 0.6f, 1.0f}},
                                    {0.35f, {1.6f, 0.45f, 0.12f, 0.85f}},
                                    {0.7f, {0.12f, 0.1f, 0.09f, 0.5f}},
                                    {1.0f, {0.05f, 0.05f, 0.05f, 0.0f}}})};
  add_layer(*this, fire, sprite(1.5f, 1.5f, blended("fire", fire_texture)),
            eng::Transform3D(up * fire.lift));

  // The ramp ends in black with full alpha: in additive blending black adds nothing, so the sparks
  // still vanish. Embers fade out the same way.
  const Layer sparks{.name = "Sparks",
                     .shape = Shape::Sphere,
                     .radius = 0.15f,
                     .spread = 110.0f,
                     .speed_min = 7.0f,
                     .speed_max = 21.0f,
                     .gravity = {0.0f, -12.0f, 0.0f},
                     .damping_min = 0.6f,
                     .damping_max = 2.0f,
                     .scale_min = 0.6f,
                     .scale_max = 1.3f,
                     .scale_curve = curve({{0.0f, 1.0f}, {1.0f, 0.2f}}),
                     .lifetime_randomness = 0.55f,
                     .amount = 64,
                     .lifetime = 1.0,
                     .explosiveness = 1.0f,
                     .lift = 0.15f,
                     .colours = ramp({{0.0f, {1.0f, 0.95f, 0.8f, 1.0f}},
                                      {0.25f, {1.0f, 0.65f, 0.25f, 1.0f}},
                                      {0.7f, {0.9f, 0.25f, 0.05f, 1.0f}},
                                      {1.0f, {0.0f, 0.0f, 0.0f, 1.0f}}})};
  eng::Particles3D* strips =
      add_layer(*this, sparks,
                sprite(0.035f, 0.34f,
                       additive(spark_texture, Billboard::Disabled, /*vertex_colour=*/true,
                                Color(5.0f, 3.6f, 2.2f))),
                eng::Transform3D(up * sparks.lift));
  // Turns each strip's long side, 0.34 m, along its flight and its face towards the camera. The
  // material's own billboard mode is disabled for this layer so that it doesn't override that.
  strips->transform_align = eng::Particles3D::TransformAlign::ZBillboardYToVelocity;

  const Layer embers{.name = "Embers",
                     .shape = Shape::Sphere,
                     .radius = 0.4f,
                     .spread = 75.0f,
                     .speed_min = 2.0f,
                     .speed_max = 6.0f,
                     .gravity = {0.0f, -5.0f, 0.0f},
                     .damping_min = 0.8f,
                     .damping_max = 1.6f,
                     .scale_min = 0.5f,
                     .scale_max = 1.0f,
                     .lifetime_randomness = 0.5f,
                     .amount = 28,
                     .lifetime = 2.2,
                     .explosiveness = 0.9f,
                     .lift = 0.3f,
                     .colours = ramp({{0.0f, {1.0f, 0.7f, 0.35f, 1.0f}},
                                      {0.6f, {0.9f, 0.3f, 0.06f, 1.0f}},
                                      {1.0f, {0.0f, 0.0f, 0.0f, 1.0f}}})};
  eng::Particles3D* glowing =
      add_layer(*this, embers,
                sprite(0.07f, 0.07f,
                       additive(glow_texture, Billboard::Particles, /*vertex_colour=*/true,
                                Color(4.0f, 2.6f, 1.4f))),
                eng::Transform3D(up * embers.lift));
  // Safe to change per layer, as add_layer gave the embers a process material of their own; the
  // other layers get no turbulence.
  auto& turbulent = *glowing->process_material;
  turbulent.turbulence_enabled = true;
  turbulent.turbulence_noise_strength = 1.2f;
  turbulent.turbulence_noise_scale = 2.5f;
  turbulent.turbulence_influence_min = 0.05f;
  turbulent.turbulence_influence_max = 0.15f;

  // Alpha starts at 0 and peaks at 5% of a puff's life, about 0.18 s for a full 3.6 s one, so the
  // smoke doesn't cover the fire's first moment.
  const Layer smoke{.name = "Smoke",
                    .shape = Shape::Sphere,
                    .radius = 0.6f,
                    .spread = 65.0f,
                    .speed_min = 0.8f,
                    .speed_max = 3.0f,
                    .gravity = {0.0f, 0.5f, 0.0f},
                    .damping_min = 1.2f,
                    .damping_max = 2.0f,
                    .angle = 180.0f,
                    .spin = 20.0f,
                    .scale_min = 1.0f,
                    .scale_max = 1.6f,
                    .scale_curve = curve({{0.0f, 0.5f}, {0.3f, 1.0f}, {1.0f, 1.8f}}),
                    .lifetime_randomness = 0.35f,
                    .amount = 20,
                    .lifetime = 3.6,
                    .explosiveness = 0.85f,
                    .lift = 0.5f,
                    .colours = ramp({{0.0f, {0.5f, 0.36f, 0.25f, 0.0f}},
                                     {0.05f, {0.2f, 0.18f, 0.16f, 0.9f}},
                                     {0.3f, {0.17f, 0.16f, 0.15f, 0.75f}},
                                     {0.7f, {0.22f, 0.21f, 0.2f, 0.4f}},
                                     {1.0f, {0.25f, 0.24f, 0.23f, 0.0f}}})};
  eng::Particles3D* puffs =
      add_layer(*this, smoke, sprite(2.6f, 2.6f, blended("smoke", smoke_texture)),
                eng::Transform3D(up * smoke.lift));
  // Blended puffs overlap heavily and look wrong unless the far ones are drawn first. Additive
  // sparks and embers come out the same in any order.
  puffs->draw_order = eng::Particles3D::DrawOrder::ViewDepth;
}

void Explosion::_build_wave() {
  // Without a shader there is no wave; _wave stays empty and _update passes over it.
  if (!wave_shader) return;
  _wave_material = eng::make_ref<eng::ShaderMaterial>();
  _wave_material->shader = wave_shader;
  _wave_material->render_priority = -8;
  auto wave = std::make_unique<eng::MeshInstance3D>("Wave");
  // A radius of 1 m makes the node's scale equal to the wave's radius in metres, which _update
  // relies on.
  wave->set_mesh(eng::make_mesh(eng::sphere_arrays(1.0f, 2.0f, 32, 16), _wave_material));
  wave->cast_shadow = eng::ShadowCasting::Off;
  wave->set_position({0.0f, 0.2f, 0.0f});
  _wave = add_child(std::move(wave));
}

void Explosion::_build_ground_layers() {
  const eng::Basis basis = ground_basis(_ground_normal);
  if (ring_shader) {
    _ring_material = eng::make_ref<eng::ShaderMaterial>();
    _ring_material->shader = ring_shader;
    _ring_material->set_shader_parameter("noise_tex", noise_texture());
    auto ring = std::make_unique<eng::MeshInstance3D>("Ring");
    ring->set_mesh(eng::make_mesh(eng::plane_arrays({2.0f, 2.0f}), _ring_material));
    ring->cast_shadow = eng::ShadowCasting::Off;
    // The plane reaches 1 m from its centre, so scaling the basis by ring_radius makes it reach
    // that many metres. The 0.03 m lift keeps it from flickering against the floor.
    ring->set_transform(_on_ground_frame(basis * ring_radius, 0.03f));
    _ring = add_child(std::move(ring));
  }

  // Radial speed of 5 to 9 m/s drives the dust outwards along the ground, while the upward speed
  // stays at 1 m/s or less. This layer is built for every blast on the ground, with or without a
  // ring or a scorch.
  const Layer dust{.name = "Dust",
                   .shape = Shape::Ring,
                   .radius = 0.5f,
                   .spread = 20.0f,
                   .speed_min = 0.3f,
                   .speed_max = 1.0f,
                   .radial_min = 5.0f,
                   .radial_max = 9.0f,
                   .gravity = {0.0f, 0.2f, 0.0f},
                   .damping_min = 5.0f,
                   .damping_max = 8.0f,
                   .angle = 180.0f,
                   .scale_min = 0.7f,
                   .scale_max = 1.2f,
                   .scale_curve = curve({{0.0f, 0.4f}, {1.0f, 1.6f}}),
                   .lifetime_randomness = 0.3f,
                   .amount = 22,
                   .lifetime = 1.7,
                   .explosiveness = 1.0f,
                   .lift = 0.25f,
                   .colours = ramp({{0.0f, {0.5f, 0.45f, 0.38f, 0.0f}},
                                    {0.1f, {0.5f, 0.45f, 0.38f, 0.55f}},
                                    {0.5f, {0.45f, 0.42f, 0.37f, 0.3f}},
                                    {1.0f, {0.42f, 0.4f, 0.36f, 0.0f}}})};
  add_layer(*this, dust, sprite(1.4f, 1.4f, blended("dust", smoke_texture)),
            _on_ground_frame(basis, dust.lift));

  if (scorch_texture) {
    auto scorch = std::make_unique<eng::Decal>("Scorch");
    scorch->texture_albedo = scorch_texture;
    scorch->texture_emission = embers_texture;
    scorch->emission_energy = SCORCH_EMISSION;
    // The box is 1 m deep and centred 0.3 m above the ground, so it covers from 0.8 m above to 0.2
    // m below and still catches small bumps and dips.
    scorch->size = Vector3(scorch_size, 1.0f, scorch_size);
    scorch->normal_fade = 0.4f;
    scorch->upper_fade = 0.2f;
    scorch->lower_fade = 0.4f;
    scorch->cull_mask = eng::render_layer_bit(1);
    const float turn = eng::global_rng().randf() * static_cast<float>(eng::TAU);
    // The random turn is about the ground normal and applied after the ground basis, so the mark
    // stays flat and repeated blasts don't look alike.
    scorch->set_transform(
        _on_ground_frame(eng::basis_from_axis_angle(_ground_normal, turn) * basis, 0.3f));
    _scorch = add_child(std::move(scorch));
  }
}

// ---- the timeline

void Explosion::_process(double delta) {
  _t += delta;
  _update();
  if (_t >= _lifetime) {
    // Freeing is deferred, so processing is switched off to keep a later call from queuing the
    // node again.
    set_process(false);
    queue_free();
  }
}

// Computes each part's look from the total time, not from the previous frame, so uneven frame
// times don't add up to drift. A light, flash, wave or ring that has finished is freed and its
// handle reset, which skips its block from then on.
void Explosion::_update() {
  const float t = static_cast<float>(_t);
  if (eng::OmniLight3D* light = _light.get()) {
    // A light_time of zero gives k = 0 and removes the light on the first update. Halfway through,
    // k = 0.5 leaves a quarter of the energy, less up to 20% of flicker, and 87.5% of the range.
    const float k = light_time > 0.0f ? std::clamp(1.0f - t / light_time, 0.0f, 1.0f) : 0.0f;
    if (k <= 0.0f) {
      light->queue_free();
      _light.reset();
    } else {
      light->light_energy = light_energy * k * k * (0.9f + 0.1f * std::sin(FLICKER_RATE * t));
      light->omni_range = light_range * (0.75f + 0.25f * k);
    }
  }
  if (eng::MeshInstance3D* flash = _flash.get()) {
    const float grown = std::clamp(t / FLASH_GROWTH_TIME, 0.0f, 1.0f);
    // Fast growth that eases off: at 0.05 s grown is 0.5 and q is 0.875, so the flash already has
    // about 92% of flash_size, while its alpha is 0.75 squared, about 0.56.
    const float q = 1.0f - std::pow(1.0f - grown, 3.0f);
    const float a = std::clamp(1.0f - t / FLASH_TIME, 0.0f, 1.0f);
    if (a <= 0.0f) {
      flash->queue_free();
      _flash.reset();
    } else {
      flash->set_scale(Vector3(flash_size * (0.35f + 0.65f * q)));
      _flash_material->albedo_color = FLASH_COLOUR.with_alpha(a * a);
    }
  }
  if (eng::MeshInstance3D* wave = _wave.get()) {
    const float p = wave_time > 0.0f ? std::clamp(t / wave_time, 0.0f, 1.0f) : 1.0f;
    if (p >= 1.0f) {
      wave->queue_free();
      _wave.reset();
    } else {
      // Grows from 0.4 m to wave_radius and slows on the way: at half time it has covered about
      // 82% of the growth, with the fade down to 0.25.
      wave->set_scale(Vector3(eng::lerp(0.4f, wave_radius, 1.0f - std::pow(1.0f - p, 2.5f))));
      _wave_material->set_shader_parameter("fade", (1.0f - p) * (1.0f - p));
    }
  }
  if (eng::MeshInstance3D* ring = _ring.get()) {
    const float p = ring_time > 0.0f ? std::clamp(t / ring_time, 0.0f, 1.0f) : 1.0f;
    if (p >= 1.0f) {
      ring->queue_free();
      _ring.reset();
    } else {
      // The exponent makes the ring run ahead of time: at p = 0.5 progress is about 0.78, while
      // the fade is a plain 0.5.
      _ring_material->set_shader_parameter("progress", 1.0f - std::pow(1.0f - p, 2.2f));
      _ring_material->set_shader_parameter("fade", 1.0f - p);
    }
  }
  if (eng::Decal* scorch = _scorch.get()) {
    scorch->emission_energy = SCORCH_EMISSION * std::exp(-SCORCH_COOLING * t);
    // With no fade time the mark switches off at scorch_hold, which also avoids dividing by zero.
    // Otherwise alpha falls in a straight line. The decal isn't freed here; it stays invisible
    // until the whole node goes.
    const float faded = scorch_fade > 0.0f ? std::clamp((t - scorch_hold) / scorch_fade, 0.0f, 1.0f)
                                           : (t >= scorch_hold ? 1.0f : 0.0f);
    scorch->modulate.a = 1.0f - faded;
  }
}
