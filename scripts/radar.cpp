/*
 * Draws a round radar that turns with the player: whatever lies ahead is at the top, and north
 * moves around the rim. _process advances a clock and asks for a redraw while the radar is
 * visible; _draw then paints everything anew, from the disc up to the rim, so later parts cover
 * earlier ones. World positions pass through to_radar, which gives pixels from the centre, and
 * edge_fade decides how much of a dot is left near the rim. The clock drives the sweep angle, and
 * ping turns that angle into the glow of the enemies it has just passed. Angles run clockwise from
 * up throughout, so bearings are taken with atan2(x, -y).
 */
#include "scripts/radar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/loot_spawner.h"
#include "scripts/pickup.h"
#include "scripts/player.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr float TAU_F = static_cast<float>(eng::TAU);

// A direction on the radar: clockwise from up, y down.
Vector2 heading(float angle) { return Vector2(std::sin(angle), -std::cos(angle)); }

// Floor rather than truncation, so negative turns wrap forward: -0.25 becomes 0.75. ping depends
// on this for bearings ahead of the sweep.
float fraction_of(double x) { return static_cast<float>(x - std::floor(x)); }

}  // namespace

Radar::Radar(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void Radar::_ready() {
  // Without a default font _compass_font stays empty, and _draw leaves out the letter but keeps
  // the ticks.
  if (const eng::FontRef& base = eng::Font::get_default())
    _compass_font = base->with_variation({.embolden = 0.6f});
  visibility_changed.connect(this, [this] { queue_redraw(); });
}

void Radar::_process(double delta) {
  // A hidden radar stops its clock too, so the sweep goes on from where it was when the radar is
  // shown again.
  if (!is_visible_in_tree()) return;
  _clock += delta;
  queue_redraw();
}

float Radar::get_radius() const {
  // The 2 pixels leave room for the outer half of the 4 pixel rim. A 160 by 120 control gives 58;
  // a result of 8 or less becomes 0, which _draw takes as nothing to draw.
  const float r = std::min(get_size().x, get_size().y) / 2.0f - 2.0f;
  return r > 8.0f ? r : 0.0f;
}

float Radar::_look_yaw() const {
  const Player* p = player.get();
  return p ? p->get_look_yaw() : 0.0f;
}

eng::Vector3 Radar::_origin() const {
  const Player* p = player.get();
  return p ? p->get_global_transform_interpolated().origin : eng::Vector3(0.0f);
}

// Rotates the horizontal offset by the look yaw and scales it so that range_meters falls on the
// rim; height is ignored. With radius 80 and range 40, a point 10 m toward -z at yaw 0 lands at
// (0, -20), straight up. Points beyond the range come out beyond the rim, and edge_fade has to
// drop them.
Vector2 Radar::to_radar(const eng::Vector3& world) const {
  const eng::Vector3 d = world - _origin();
  const float psi = _look_yaw();
  const float c = std::cos(psi), s = std::sin(psi);
  return Vector2(d.x * c - d.z * s, d.x * s + d.z * c) *
         (get_radius() / std::max(range_meters, 1.0f));
}

float Radar::edge_fade(float distance, float dot) const {
  // The limit keeps the whole dot inside the rim. For radius 80 and a dot of 3 it is 75: full
  // strength up to 63, half at 69, gone at 75.
  const float limit = get_radius() - dot - 2.0f;
  return 1.0f - static_cast<float>(eng::smoothstep(limit - 12.0f, limit, distance));
}

float Radar::get_sweep_angle() const {
  if (sweep_period <= 0.0) return 0.0f;
  return TAU_F * fraction_of(_clock / sweep_period);
}

float Radar::ping(float bearing) const {
  if (sweep_period <= 0.0) return 0.0f;
  // Seconds since the sweep last crossed this bearing. With a period of 2 s and the sweep a
  // quarter turn past it, that is 0.5 s and a glow of about 0.33; a bearing just ahead of the
  // sweep has waited almost the whole period and is down to about 0.01.
  const float since =
      fraction_of((get_sweep_angle() - bearing) / TAU_F) * static_cast<float>(sweep_period);
  return std::exp(-since / 0.45f);
}

void Radar::_draw(eng::Canvas& canvas) {
  const float R = get_radius();
  if (R <= 0.0f) return;
  const Vector2 c = get_size() * 0.5f;

  // 1. The disc, the range rings and the cross.
  {
    std::vector<Vector2> points;
    std::vector<Color> colors;
    points.reserve(3 * DISC_SEGMENTS);
    colors.reserve(3 * DISC_SEGMENTS);
    for (int i = 0; i < DISC_SEGMENTS; ++i) {
      const float a0 = TAU_F * static_cast<float>(i) / DISC_SEGMENTS;
      const float a1 = TAU_F * static_cast<float>(i + 1) / DISC_SEGMENTS;
      // One triangle per segment, with the centre colour at the middle corner, so the disc shades
      // smoothly outward.
      points.insert(points.end(), {c, c + heading(a0) * R, c + heading(a1) * R});
      colors.insert(colors.end(), {background_center, background_edge, background_edge});
    }
    canvas.draw_triangles(points, colors);
  }
  const int rings = std::clamp(range_rings, 0, 4);
  // Dividing by rings + 1 leaves the outermost place to the rim: three rings stand at a quarter,
  // half and three quarters of the radius.
  for (int i = 0; i < rings; ++i)
    canvas.draw_arc(c, R * static_cast<float>(i + 1) / static_cast<float>(rings + 1), 0.0f, TAU_F,
                    DISC_SEGMENTS + 1, accent.with_alpha(0.2f), 1.0f, /*antialiased=*/true);
  for (int i = 0; i < 4; ++i) {
    const Vector2 d = heading(static_cast<float>(i) * TAU_F / 4.0f);
    // The lines start 9 pixels out, just clear of the arrow, whose tip reaches 8.
    canvas.draw_line(c + d * 9.0f, c + d * (R - 3.0f), accent.with_alpha(0.13f), 1.0f);
  }

  // 2. The field of view.
  float half = static_cast<float>(eng::deg_to_rad(50.0));
  if (const eng::Viewport* viewport = eng::Viewport::find_for(this)) {
    if (const eng::Camera3D* camera = viewport->get_camera_3d()) {
      const Vector2 area = viewport->get_visible_rect_size();
      const float aspect = area.y > 0.0f ? area.x / area.y : 1.0f;
      // The camera's fov is taken as vertical, while the wedge needs the horizontal half. At 75
      // degrees and 16:9 this is atan(0.767 * 1.778), about 53.8 degrees. The 50 degrees above
      // remain when there is no viewport or camera.
      half = std::atan(std::tan(static_cast<float>(eng::deg_to_rad(camera->fov)) / 2.0f) * aspect);
    }
  }
  {
    constexpr int SLICES = 16;
    std::array<Vector2, 3 * SLICES> points;
    std::array<Color, 3 * SLICES> colors;
    for (int i = 0; i < SLICES; ++i) {
      const float a0 = -half + 2.0f * half * static_cast<float>(i) / SLICES;
      const float a1 = -half + 2.0f * half * static_cast<float>(i + 1) / SLICES;
      points[3 * i] = c;
      points[3 * i + 1] = c + heading(a0) * (0.96f * R);
      points[3 * i + 2] = c + heading(a1) * (0.96f * R);
      colors[3 * i] = accent.with_alpha(0.2f);
      colors[3 * i + 1] = colors[3 * i + 2] = accent.with_alpha(0.0f);
    }
    canvas.draw_triangles(points, colors);
  }

  // 3. The sweep and its fading trail.
  const float sweep = get_sweep_angle();
  if (sweep_period > 0.0) {
    constexpr int SLICES = 14;
    const float trail = static_cast<float>(eng::deg_to_rad(sweep_trail_degrees));
    std::array<Vector2, 3 * SLICES> points;
    std::array<Color, 3 * SLICES> colors;
    for (int j = 0; j < SLICES; ++j) {
      const float k0 = static_cast<float>(j) / SLICES, k1 = static_cast<float>(j + 1) / SLICES;
      points[3 * j] = c;
      // The trail lies at smaller angles because the sweep runs clockwise. Its alpha falls with
      // the square of the distance behind, from 0.26 to 0.065 halfway and 0 at the end.
      points[3 * j + 1] = c + heading(sweep - trail * k0) * R;
      points[3 * j + 2] = c + heading(sweep - trail * k1) * R;
      colors[3 * j] = accent.with_alpha(0.0f);
      colors[3 * j + 1] = accent.with_alpha(0.26f * (1.0f - k0) * (1.0f - k0));
      colors[3 * j + 2] = accent.with_alpha(0.26f * (1.0f - k1) * (1.0f - k1));
    }
    canvas.draw_triangles(points, colors);
    canvas.draw_line(c, c + heading(sweep) * (R - 1.0f), accent.with_alpha(0.55f), 1.5f,
                     /*antialiased=*/true);
  }

  // 4. The compass: north is the world's -z.
  const Vector2 north = to_radar(_origin() + eng::Vector3(0.0f, 0.0f, -1.0f));
  const float b = std::atan2(north.x, -north.y);
  for (int i = 0; i < 8; ++i) {
    const Vector2 d = heading(b + static_cast<float>(i) * TAU_F / 8.0f);
    // North gets the longest tick, the other three main directions 6 pixels and the diagonals 4.
    const float length = i == 0 ? 9.0f : i % 2 == 0 ? 6.0f : 4.0f;
    canvas.draw_line(c + d * (R - length), c + d * (R - 1.0f),
                     accent.with_alpha(i == 0 ? 0.95f : 0.5f), i == 0 ? 2.0f : 1.5f);
  }
  if (_compass_font) {
    const Vector2 size = _compass_font->get_string_size("С", 12);
    const Vector2 at = c + heading(b) * (R - 18.0f) - Vector2(size.x / 2.0f, -0.32f * size.y);
    canvas.draw_string_outline(_compass_font, at, "С", eng::HAlign::LEFT, -1.0f, 12, 4,
                               Color(0.0f, 0.0f, 0.0f, 0.7f));
    canvas.draw_string(_compass_font, at, "С", eng::HAlign::LEFT, -1.0f, 12, accent);
  }

  // 5. The pickups on the ground: health green, ammunition yellow.
  if (const LootSpawner* drops = loot.get()) {
    const float r = pickup_dot;
    for (const Pickup* pickup : drops->get_pickups()) {
      const Vector2 p = to_radar(pickup->get_global_transform_interpolated().origin);
      const float fade = edge_fade(glm::length(p), r);
      if (fade <= 0.0f) continue;
      // A slightly larger dark disc goes down first and serves as the dot's outline; it fades
      // together with the dot.
      canvas.draw_circle(c + p, r + 1.2f, Color(0.0f, 0.0f, 0.0f, 0.6f * fade), /*filled=*/true,
                         -1.0f, /*antialiased=*/true);
      canvas.draw_circle(
          c + p, r,
          (pickup->kind == Pickup::Kind::HEALTH ? health_color : ammo_color).with_alpha(fade),
          /*filled=*/true, -1.0f, /*antialiased=*/true);
    }
  }

  // 6. The enemies: the spawner's children, alive and not being removed.
  if (const EnemySpawner* spawner = enemies.get()) {
    for (int i = 0; i < spawner->get_child_count(); ++i) {
      // The spawner may have children of other types, which the cast turns into null and the test
      // below skips.
      const auto* enemy = dynamic_cast<const Enemy*>(spawner->get_child(i));
      if (enemy == nullptr || !enemy->is_active()) continue;
      const Vector2 p = to_radar(enemy->get_global_transform_interpolated().origin);
      const float r = enemy_dot;
      const float fade = edge_fade(glm::length(p), r);
      if (fade <= 0.0f) continue;
      // The glow only adds to a dot that is shown anyway: the halo grows from 2 to 3.1 dot radii
      // and its alpha from 0.16 to 0.46 as the sweep passes, before edge_fade is applied.
      const float glow = ping(std::atan2(p.x, -p.y));
      const Vector2 at = c + p;
      canvas.draw_circle(at, r * (2.0f + 1.1f * glow),
                         enemy_color.with_alpha((0.16f + 0.3f * glow) * fade),
                         /*filled=*/true, -1.0f, /*antialiased=*/true);
      canvas.draw_circle(at, r + 1.4f, Color(0.12f, 0.0f, 0.0f, 0.85f * fade), /*filled=*/true,
                         -1.0f, /*antialiased=*/true);
      canvas.draw_circle(at, r,
                         enemy_color.lerp(Color(1.0f, 0.55f, 0.45f), 0.35f * glow).with_alpha(fade),
                         /*filled=*/true, -1.0f, /*antialiased=*/true);
      canvas.draw_circle(at + Vector2(-0.3f * r), 0.38f * r,
                         Color(1.0f, 0.78f, 0.72f, 0.75f * fade),
                         /*filled=*/true, -1.0f, /*antialiased=*/true);
    }
  }

  // 7. The player's arrow, always pointing up.
  const std::array<Vector2, 4> arrow{c + Vector2(0.0f, -8.0f), c + Vector2(6.0f, 6.5f),
                                     c + Vector2(0.0f, 3.0f), c + Vector2(-6.0f, 6.5f)};
  // The first corner is repeated to close the line.
  const std::array<Vector2, 5> outline{arrow[0], arrow[1], arrow[2], arrow[3], arrow[0]};
  canvas.draw_polyline(outline, Color(0.0f, 0.0f, 0.0f, 0.7f), 3.0f, /*antialiased=*/true);
  canvas.draw_colored_polygon(arrow, accent);
  canvas.draw_polyline(outline, accent.lightened(0.35f), 1.0f, /*antialiased=*/true);

  // 8. The rim.
  canvas.draw_arc(c, R, 0.0f, TAU_F, RIM_SEGMENTS + 1, Color(0.0f, 0.0f, 0.0f, 0.45f), 4.0f,
                  /*antialiased=*/true);
  // Half as wide as the dark arc beneath it, so a dark pixel shows on either side. The rim comes
  // last to cover the ends of the sweep and the edge of the disc.
  canvas.draw_arc(c, R, 0.0f, TAU_F, RIM_SEGMENTS + 1, accent.with_alpha(0.9f), 2.0f,
                  /*antialiased=*/true);
}
