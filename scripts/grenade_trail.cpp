/*
 * Keeps a short history of smoke points in four parallel arrays and redraws it as one triangle
 * strip. _ready builds the material and mesh and drops the first point; after that _process ages
 * and moves the points, asks the source where it is, adds a point when one is due and hands over
 * to _build. The source's present position joins the strip for the current frame without being
 * stored. The arrays must grow, shrink and keep their order together, since one index serves all
 * four.
 */
#include "scripts/grenade_trail.h"

#include <algorithm>
#include <cmath>

#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/immediate_mesh.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/viewport.h"

namespace {

using eng::Vector3;

// The ribbon's opacity: the vertex alpha, a soft edge across it and puffs along its path.
constexpr const char* TRAIL_SHADER = R"(
render_mode unshaded, blend_mix, depth_draw_never, cull_disabled, shadows_disabled;
uniform vec4 tint : source_color = vec4(0.88, 0.88, 0.86, 1.0);
void fragment() {
  float across = 1.0 - abs(2.0 * UV.x - 1.0);
  float edge = across * across * (3.0 - 2.0 * across);
  float puffs = 0.78 + 0.22 * sin(21.0 * UV.y + 2.2 * sin(6.3 * UV.y));
  ALBEDO = tint.rgb;
  ALPHA = COLOR.a * edge * puffs;
}
)";

constexpr float HEAD_GAP = 0.002f;  // metres: a head this close to the newest point is left out
constexpr float NEWEST_BEHIND_HEAD = 0.6f;  // opacity of the newest point when the head follows it
constexpr float TINY_SIDE = 1e-10f;

}  // namespace

GrenadeTrail::GrenadeTrail(std::string name) : eng::MeshInstance3D(std::move(name)) {
  _rng.randomize();
}

GrenadeTrail::~GrenadeTrail() = default;

eng::Ref<eng::Shader> GrenadeTrail::shader() {
  static const eng::Ref<eng::Shader> made = eng::make_ref<eng::Shader>(TRAIL_SHADER);
  return made;
}

void GrenadeTrail::_ready() {
  // Points are stored and written as world coordinates, so the node must ignore its parent's
  // transform and keep the identity.
  set_as_top_level(true);
  set_global_transform(eng::Transform3D());
  set_physics_interpolation_mode(InterpolationMode::OFF);
  cast_shadow = eng::ShadowCasting::Off;
  add_to_group("grenades");
  _material = eng::make_ref<eng::ShaderMaterial>();
  _material->shader = shader();
  _material->set_shader_parameter("tint", color);
  _mesh = eng::make_ref<eng::ImmediateMesh>();
  set_mesh(_mesh);
  // With no live source nothing is stored here, and the first _process then frees the trail.
  if (const SmokeSource* s = _live_source()) _add_point(s->get_smoke_point());
}

const SmokeSource* GrenadeTrail::_live_source() const {
  const eng::Node* node = source.get();
  if (node == nullptr || !node->is_inside_tree() || node->is_queued_for_deletion()) return nullptr;
  return dynamic_cast<const SmokeSource*>(node);
}

void GrenadeTrail::_process(double delta) {
  const float dt = static_cast<float>(delta);
  // Compacts in place: kept never passes i, so no unread entry is overwritten and the order
  // survives.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < _positions.size(); ++i) {
    const float age = _ages[i] + dt;
    if (age >= life) continue;
    _positions[kept] = _positions[i] + _velocities[i] * dt;
    _ages[kept] = age;
    _velocities[kept] = _velocities[i];
    _paths[kept] = _paths[i];
    ++kept;
  }
  _positions.resize(kept);
  _ages.resize(kept);
  _velocities.resize(kept);
  _paths.resize(kept);

  Vector3 head{0.0f};
  const SmokeSource* s = _live_source();
  if (s != nullptr) {
    head = s->get_smoke_point();
    _smolder -= dt;
    // At most one point is added per frame, so a source covering 0.25 m in a frame leaves a gap of
    // that size, not of 0.04 m. The distance is taken to the newest point after its drift.
    if (_positions.empty() || glm::distance(head, _positions.back()) >= spacing || _smolder <= 0.0f)
      _add_point(head);
  } else if (_positions.empty()) {
    _mesh->clear_surfaces();
    set_process(false);
    queue_free();
    return;
  }
  _build(s != nullptr ? &head : nullptr);
}

void GrenadeTrail::_add_point(const Vector3& at) {
  // A point keeps the path length it was added at, so the fade-in and the puffs stay attached to
  // it while it drifts.
  if (!_positions.empty()) _path_length += glm::distance(_positions.back(), at);
  const Vector3 velocity = Vector3(_rng.randf_range(-1.0f, 1.0f), _rng.randf_range(-0.3f, 0.3f),
                                   _rng.randf_range(-1.0f, 1.0f)) *
                               drift +
                           eng::VECTOR3_UP * (rise_speed * _rng.randf_range(0.7f, 1.2f));
  _positions.push_back(at);
  _ages.push_back(0.0f);
  _velocities.push_back(velocity);
  _paths.push_back(_path_length);
  _smolder = smolder_interval;
  const std::size_t most = static_cast<std::size_t>(std::clamp(max_points, MIN_POINTS, MAX_POINTS));
  if (_positions.size() > most) {
    const auto extra = static_cast<std::ptrdiff_t>(_positions.size() - most);
    _positions.erase(_positions.begin(), _positions.begin() + extra);
    _ages.erase(_ages.begin(), _ages.begin() + extra);
    _velocities.erase(_velocities.begin(), _velocities.begin() + extra);
    _paths.erase(_paths.begin(), _paths.begin() + extra);
  }
}

void GrenadeTrail::_build(const Vector3* head) {
  _mesh->clear_surfaces();
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::Camera3D* camera = viewport ? viewport->get_camera_3d() : nullptr;
  const std::size_t stored = _positions.size();
  // A head almost on the newest point would add a segment with next to no direction, so it is
  // dropped.
  const bool with_head =
      head != nullptr && (stored == 0 || glm::distance(*head, _positions.back()) > HEAD_GAP);
  const std::size_t count = stored + (with_head ? 1 : 0);
  if (camera == nullptr || count < 2) return;
  const Vector3 eye = camera->get_global_position();
  auto position = [&](std::size_t i) { return i < stored ? _positions[i] : *head; };

  _mesh->surface_begin(eng::PrimitiveType::TriangleStrip, _material);
  Vector3 side{0.0f};
  bool has_side = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Vector3 p = position(i);
    // Runs from the previous point to the next; at both ends the missing neighbour is replaced by
    // the point itself.
    const Vector3 tangent = position(std::min(i + 1, count - 1)) - position(i > 0 ? i - 1 : 0);
    const Vector3 across = glm::cross(tangent, eye - p);
    // Where the path runs straight at the eye the cross product vanishes and cannot be normalized,
    // so the last side is kept, or up at the start.
    if (glm::dot(across, across) > TINY_SIDE) {
      side = glm::normalize(across);
      has_side = true;
    } else if (!has_side) {
      side = eng::VECTOR3_UP;
      has_side = true;
    }
    // These values stand for the head: zero alpha, so the ribbon fades out toward the source.
    float k = 0.0f, s = _path_length, alpha = 0.0f;
    if (i < stored) {
      k = std::clamp(_ages[i] / life, 0.0f, 1.0f);
      s = _paths[i];
      // With the defaults, a point aged 0.425 s has k = 0.5; past the fade-in its alpha is 0.45 *
      // 0.33 = 0.15 and its full width about 0.058 m.
      alpha = opacity * std::pow(1.0f - k, 1.6f) * eng::smoothstep(0.0f, fade_in_distance, s);
      if (with_head && i + 1 == stored) alpha *= NEWEST_BEHIND_HEAD;
    }
    const float half_width = (start_width + (end_width - start_width) * std::sqrt(k)) / 2.0f;
    _mesh->surface_set_color(eng::Color(1.0f, 1.0f, 1.0f, alpha));
    _mesh->surface_set_uv({0.0f, s});
    _mesh->surface_add_vertex(p - side * half_width);
    _mesh->surface_set_uv({1.0f, s});
    _mesh->surface_add_vertex(p + side * half_width);
  }
  _mesh->surface_end();
}
