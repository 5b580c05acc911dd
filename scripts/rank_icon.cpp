/*
 * Draws a rank's badge in layers from back to front: a halo for the last rank, the gradient
 * shield, two outlines, the emblem's shadow and face, then a shine. The shape builders return
 * outlines in unit space and _place scales and moves them, so one set of coordinates serves any
 * size. The widget keeps just a rank and a flash and hands them to the static draw_badge, which
 * other items can call without a widget. _insignia picks the emblem for a level and assembles it
 * from the star, chevron, bar and laurel builders.
 */
#include "scripts/rank_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/gradient_texture.h"
#include "scripts/ranks.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr Color WHITE{1.0f, 1.0f, 1.0f};

struct Gradient {
  Color top, bottom;
};
constexpr Gradient LEGEND{{0.42f, 0.09f, 0.07f}, {0.13f, 0.02f, 0.03f}};
constexpr Gradient OFFICER{{0.3f, 0.2f, 0.08f}, {0.1f, 0.06f, 0.03f}};
constexpr Gradient ENLISTED{{0.18f, 0.22f, 0.28f}, {0.06f, 0.08f, 0.11f}};
constexpr Gradient RECRUIT{{0.17f, 0.18f, 0.21f}, {0.07f, 0.08f, 0.1f}};

// Chevron stacks of levels 1..3: spacing, thickness, height.
struct Stack {
  float spacing, thickness, height;
};
// Indexed by level - 1, in units of the badge radius. The first spacing is 0 because a single
// chevron has no neighbour; chevrons get thinner and flatter as the stack grows.
constexpr std::array<Stack, 3> STACKS{
    {{0.0f, 0.17f, 0.32f}, {0.29f, 0.15f, 0.3f}, {0.25f, 0.125f, 0.26f}}};

float radians(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }

// A closed outline: the points and the first one again.
std::vector<Vector2> closed(std::vector<Vector2> points) {
  // front() of an empty vector is undefined, so an empty outline comes back empty.
  if (!points.empty()) points.push_back(points.front());
  return points;
}

}  // namespace

RankIcon::RankIcon(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void RankIcon::set_rank(int value) {
  _rank = std::clamp(value, 0, Ranks::max_rank());
  queue_redraw();
}

void RankIcon::set_flash(float value) {
  _flash = value;
  queue_redraw();
}

// Half the shorter side is the radius, so the badge keeps its proportions in any rect: 40 by 30
// gives 15, or 16.8 at a flash of 1.
void RankIcon::_draw(eng::Canvas& canvas) {
  const Vector2 size = get_size();
  const float radius = std::min(size.x, size.y) * 0.5f;
  draw_badge(canvas, _rank, size * 0.5f, radius * (1.0f + 0.12f * _flash), 1.0f, _flash);
}

// ---- drawing ----------------------------------------------------------------------------

void RankIcon::draw_badge(eng::Canvas& canvas, int level, const Vector2& center, float radius,
                          float alpha, float flash) {
  if (radius <= 0.5f || alpha <= 0.0f) return;
  // Levels come from the server's rosters too: anything outside the ladder draws its end.
  level = std::clamp(level, 0, Ranks::max_rank());
  const Color main = Ranks::color(level);
  const bool legend = Ranks::is_max(level);
  const bool officer = level >= Ranks::FIRST_OFFICER;

  // Drawn first so that it lies behind the shield. The texture is white, so the orange comes from
  // the colour given here; a flash of 1 raises its opacity from 0.55 to 0.9.
  if (legend) {
    const float half = 1.75f * radius;
    canvas.draw_texture_rect(_halo_texture(),
                             eng::Rect2(center - Vector2(half), Vector2(2.0f * half)),
                             Color(1.0f, 0.55f, 0.16f, (0.55f + 0.35f * flash) * alpha));
  }

  // Shield body: the gradient, one colour per vertex.
  const Gradient& g = legend ? LEGEND : officer ? OFFICER : level > 0 ? ENLISTED : RECRUIT;
  const std::vector<Vector2> body = _place(_shield(), center, radius);
  std::vector<Color> colors;
  colors.reserve(body.size());
  for (const Vector2& p : body) {
    // Maps heights of -1..1 radii onto 0..1 of the gradient: the shield's peak at -0.95 gives
    // 0.025, its tip at 0.96 gives 0.98.
    const float k = std::clamp((p.y - center.y) / radius * 0.5f + 0.5f, 0.0f, 1.0f);
    colors.push_back(g.top.lerp(g.bottom, k).lerp(WHITE, 0.35f * flash).with_alpha(0.94f * alpha));
  }
  canvas.draw_polygon(body, colors);

  // Edge: the outline, then a faint inner one.
  const Color edge = main.lerp(WHITE, 0.6f * flash);
  // The minimum keeps the line visible on small badges: a radius of 13 would give 0.975 pixels and
  // is raised to 1.5, while above 20 the width follows the radius.
  canvas.draw_polyline(closed(body), edge.with_alpha(alpha), std::max(1.5f, 0.075f * radius),
                       /*antialiased=*/true);
  canvas.draw_polyline(closed(_place(_shield(), center, 0.8f * radius)),
                       edge.with_alpha(0.3f * alpha), std::max(1.0f, 0.03f * radius),
                       /*antialiased=*/true);

  // Emblem: its shadow a little lower, then the face.
  const std::vector<Shape> emblem = _insignia(level);
  const Vector2 shadow_center = center + Vector2(0.0f, 0.05f * radius);
  // Every shadow goes down before the first face, so no shape's shadow darkens a neighbouring
  // face.
  for (const Shape& s : emblem)
    canvas.draw_colored_polygon(_place(s, shadow_center, radius), Color(0, 0, 0, 0.45f * alpha));
  const Color face = main.lerp(WHITE, 0.25f + 0.6f * flash).with_alpha(alpha);
  for (const Shape& s : emblem) canvas.draw_colored_polygon(_place(s, center, radius), face);

  // Shine along the top.
  const std::array<Vector2, 3> shine{Vector2(-0.62f, -0.74f), Vector2(0.0f, -0.86f),
                                     Vector2(0.62f, -0.74f)};
  canvas.draw_polyline(_place(shine, center, radius),
                       WHITE.with_alpha((0.22f + 0.4f * flash) * alpha),
                       std::max(1.0f, 0.04f * radius), /*antialiased=*/true);
}

const std::shared_ptr<eng::Texture2D>& RankIcon::_halo_texture() {
  static const std::shared_ptr<eng::Texture2D> texture = [] {
    const eng::GradientStop stops[] = {{0.0f, WHITE.with_alpha(0.9f)},
                                       {0.4f, WHITE.with_alpha(0.45f)},
                                       {1.0f, WHITE.with_alpha(0.0f)}};
    return std::static_pointer_cast<eng::Texture2D>(
        eng::make_radial_gradient_texture({128, 128}, stops));
  }();
  return texture;
}

// ---- shapes -----------------------------------------------------------------------------

Vector2 RankIcon::_bezier(const Vector2& a, const Vector2& c, const Vector2& b, float t) {
  // Two rounds of interpolation give a quadratic curve: t = 0 returns a, t = 1 returns b, and c
  // pulls the curve towards itself. With the shield's points, t = 0.5 gives (0.58, 0.5275).
  return eng::lerp(eng::lerp(a, c, t), eng::lerp(c, b, t), t);
}

std::vector<Vector2> RankIcon::_place(std::span<const Vector2> shape, const Vector2& center,
                                      float radius) {
  std::vector<Vector2> out;
  out.reserve(shape.size());
  for (const Vector2& p : shape) out.push_back(p * radius + center);
  return out;
}

RankIcon::Shape RankIcon::_shield() {
  Shape s{{-0.8f, -0.8f}, {0.0f, -0.95f}, {0.8f, -0.8f}, {0.8f, -0.05f}};
  const Vector2 a(0.8f, -0.05f), c(0.76f, 0.6f), b(0.0f, 0.96f);
  // Step 0 is left out because it equals the corner already in the list. The mirrored loop starts
  // at 7 because step 8 is the tip at x = 0, which would otherwise appear twice.
  for (int i = 1; i <= 8; ++i) s.push_back(_bezier(a, c, b, static_cast<float>(i) / 8.0f));
  for (int i = 7; i >= 1; --i) {
    const Vector2 p = _bezier(a, c, b, static_cast<float>(i) / 8.0f);
    s.emplace_back(-p.x, p.y);
  }
  s.emplace_back(-0.8f, -0.05f);
  return s;
}

// The top edge shifts right and the bottom edge left by h / 2, so the ends slant at 45 degrees and
// the bar spans w + h: 0.98 for 0.82 by 0.16.
RankIcon::Shape RankIcon::_bar(const Vector2& c, float w, float h) {
  return {c + Vector2(-w / 2 + h / 2, -h / 2), c + Vector2(w / 2 + h / 2, -h / 2),
          c + Vector2(w / 2 - h / 2, h / 2), c + Vector2(-w / 2 - h / 2, h / 2)};
}

// Points up, since y grows downwards. The inner peak lies 1.15 d below the outer one, so the
// stroke is slightly thicker in the middle. Level 1 (middle 0.04, h 0.32, d 0.17) has its peak at
// -0.205 and the upper corners of its arms at 0.115.
RankIcon::Shape RankIcon::_chevron(float middle, float w, float h, float d) {
  const float y0 = middle - d / 2;
  return {{-w / 2, y0 + h / 2},
          {0.0f, y0 - h / 2},
          {w / 2, y0 + h / 2},
          {w / 2, y0 + h / 2 + d},
          {0.0f, y0 - h / 2 + 1.15f * d},
          {-w / 2, y0 + h / 2 + d}};
}

// Ten points 36 degrees apart alternate between tip and notch. The first is at -90 degrees, which
// is straight up with y down.
RankIcon::Shape RankIcon::_star(const Vector2& c, float outer) {
  Shape s;
  s.reserve(10);
  for (int i = 0; i < 10; ++i) {
    const float a = radians(-90.0f + 36.0f * static_cast<float>(i));
    const float r = i % 2 == 0 ? outer : 0.42f * outer;
    s.push_back(c + Vector2(std::cos(a), std::sin(a)) * r);
  }
  return s;
}

RankIcon::Shape RankIcon::_arc_strip(const Vector2& c, float radius, float from_deg, float to_deg,
                                     float thickness) {
  constexpr int STEPS = 14;
  Shape s;
  s.reserve(2 * (STEPS + 1));
  for (int side = 0; side < 2; ++side) {
    const float r = radius + (side == 0 ? 0.5f : -0.5f) * thickness;
    for (int i = 0; i <= STEPS; ++i) {
      const int k = side == 0 ? i : STEPS - i;  // the inner edge runs back
      const float a = radians(from_deg + (to_deg - from_deg) * static_cast<float>(k) / STEPS);
      s.push_back(c + Vector2(std::cos(a), std::sin(a)) * r);
    }
  }
  return s;
}

// A ten-point ellipse with its long axis along u. Both axes are built from u, so it must have unit
// length or the leaf changes size.
RankIcon::Shape RankIcon::_leaf(const Vector2& c, const Vector2& u, float length, float width) {
  const Vector2 v(-u.y, u.x);
  Shape s;
  s.reserve(10);
  for (int j = 0; j < 10; ++j) {
    const float t = static_cast<float>(eng::TAU) * static_cast<float>(j) / 10.0f;
    s.push_back(c + u * (length / 2 * std::cos(t)) + v * (width / 2 * std::sin(t)));
  }
  return s;
}

// With y down, 90 degrees is the bottom and 180 the left, so the left branch grows from near the
// bottom to the upper left. Its stem, six outer and five inner leaves make 12 shapes, 24 after
// mirroring.
void RankIcon::_laurel(std::vector<Shape>& out) {
  const Vector2 c(0.0f, -0.06f);
  constexpr float R = 0.54f;
  std::vector<Shape> left;
  left.push_back(_arc_strip(c, R, 98.0f, 234.0f, 0.035f));
  for (int i = 0; i <= 5; ++i) {
    const float k = static_cast<float>(i) / 5.0f;
    const float theta = radians(106.0f + (228.0f - 106.0f) * k);
    const Vector2 outward(std::cos(theta), std::sin(theta));
    const Vector2 along(-std::sin(theta), std::cos(theta));
    const Vector2 p = c + outward * R;
    const float L = 0.27f + (0.19f - 0.27f) * k;
    left.push_back(_leaf(p + 0.09f * outward + 0.02f * along,
                         glm::normalize(along + 0.8f * outward), L, 0.46f * L));
    if (i <= 4)
      left.push_back(_leaf(p - 0.07f * outward + 0.05f * along,
                           glm::normalize(along - 0.5f * outward), 0.8f * L, 0.85f * 0.46f * L));
  }
  for (const Shape& s : left) out.push_back(s);
  // Takes copies, because the left branch is mirrored point by point. Negating x is enough since
  // the wreath's centre has x = 0.
  for (Shape s : left) {
    for (Vector2& p : s) p.x = -p.x;
    out.push_back(std::move(s));
  }
}

// Tests run from the top rank down, so the chevron branch sees only levels 1 to 3 and its STACKS
// index stays in range.
std::vector<RankIcon::Shape> RankIcon::_insignia(int level) {
  std::vector<Shape> out;
  if (level >= Ranks::max_rank()) {
    out.push_back(_star({0.0f, -0.1f}, 0.3f));
    _laurel(out);
  } else if (level >= 6) {
    for (const Vector2& c : {Vector2(0.0f, -0.3f), Vector2(-0.3f, 0.16f), Vector2(0.3f, 0.16f)})
      out.push_back(_star(c, 0.24f));
  } else if (level == 5) {
    out.push_back(_star({-0.3f, -0.02f}, 0.27f));
    out.push_back(_star({0.3f, -0.02f}, 0.27f));
  } else if (level == 4) {
    out.push_back(_star({0.0f, -0.02f}, 0.4f));
  } else if (level >= 1) {
    const Stack& st = STACKS[static_cast<size_t>(level - 1)];
    const float width = level == 3 ? 0.92f : 1.0f;
    for (int k = 0; k < level; ++k) {
      // Centres the stack on 0.04: level 3 puts its chevrons at -0.21, 0.04 and 0.29, level 2 at
      // -0.105 and 0.185.
      const float m =
          0.04f + (static_cast<float>(k) - static_cast<float>(level - 1) / 2.0f) * st.spacing;
      out.push_back(_chevron(m, width, st.height, st.thickness));
    }
  } else {
    out.push_back(_bar({0.0f, 0.02f}, 0.82f, 0.16f));
  }
  return out;
}
