/*
 * Shows the title of a kill series on a slanted ribbon with sparks, a count badge and a bar for
 * the time left. show_combo starts the animation, _process advances it, and _draw derives the
 * whole picture from two clocks, _age and _leaving. _leaving is negative while the banner stays
 * and counts up from zero once it is on its way out. An empty _title means nothing is shown, and
 * processing is then switched off.
 */
#include "scripts/combo_banner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gradient_texture.h"
#include "engine/ui/style_box.h"
#include "scripts/kill_streak.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr Color WHITE{1.0f, 1.0f, 1.0f};
// Half the ribbon's slant: upper corners move this far right and lower ones as far left, so an end
// leans by 32 in all.
constexpr float SKEW = 16.0f;
constexpr int BADGE_SIZE = 24;

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Only the midpoint has the full colour; both ends are clear, and the line fades between them.
void faded_line(eng::Canvas& canvas, float x0, float x1, float y, float width, const Color& color) {
  const std::array<Vector2, 3> points{Vector2(x0, y), Vector2((x0 + x1) * 0.5f, y), Vector2(x1, y)};
  const std::array<Color, 3> colors{color.with_alpha(0.0f), color, color.with_alpha(0.0f)};
  canvas.draw_polyline_colors(points, colors, width, /*antialiased=*/true);
}

}  // namespace

ComboBanner::ComboBanner(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(false);
  _rng.randomize();
}

void ComboBanner::_ready() {
  // Without a default font both fonts stay null: the width helpers then return 0 and _draw leaves
  // early.
  if (const eng::FontRef& base = eng::Font::get_default()) {
    _title_font = base->with_variation({.embolden = 1.1f, .glyph_spacing = 4.0f});
    _badge_font = base->with_variation({.embolden = 1.0f, .glyph_spacing = 1.0f});
  }
  // The glow is white, so that the tint given when drawing it decides its colour.
  const eng::GradientStop stops[] = {
      {0.0f, WHITE}, {0.45f, WHITE.with_alpha(0.35f)}, {1.0f, WHITE.with_alpha(0.0f)}};
  _glow = eng::make_radial_gradient_texture({128, 64}, stops);
}

// A count of 2 or less gives tier 0, 3 gives tier 1, and large counts stay at the last colour.
// tier_colors must hold at least one entry, or the clamp's bounds would cross.
int ComboBanner::get_tier() const {
  return std::clamp(_count - 2, 0, static_cast<int>(tier_colors.size()) - 1);
}

bool ComboBanner::is_showing() const {
  return !_title.empty() && (_leaving < 0.0 || _leaving < EXIT_TIME);
}

// Restarts everything, even in the middle of an exit. If the count has no title, processing is
// turned off and the redraw leaves the banner blank.
void ComboBanner::show_combo(int new_count) {
  _count = new_count;
  _title = std::string(KillStreak::title_for(new_count));
  _age = 0.0;
  _leaving = -1.0;
  _sparks.clear();
  const int tier = get_tier();
  for (int i = 0; i < 14 + 6 * tier; ++i) {
    const float theta = _rng.randf_range(0.0f, static_cast<float>(eng::TAU));
    Spark s;
    // Stretching the circle before normalizing gathers the sparks toward the horizontal: an angle
    // of 45 degrees comes out at about 18. Sine and cosine are never both zero, so the vector
    // always has a length.
    s.direction = glm::normalize(Vector2(1.7f * std::cos(theta), 0.55f * std::sin(theta)));
    s.speed = _rng.randf_range(260.0f, 520.0f) * (1.0f + 0.2f * static_cast<float>(tier));
    s.length = _rng.randf_range(10.0f, 26.0f);
    s.life = _rng.randf_range(0.35f, 0.6f);
    _sparks.push_back(s);
  }
  set_process(!_title.empty());
  queue_redraw();
}

void ComboBanner::finish() {
  // A banner already leaving is left alone, so repeated calls do not restart its exit.
  if (is_showing() && _leaving < 0.0) _leaving = 0.0;
}

void ComboBanner::clear() {
  _title.clear();
  _count = 0;
  _age = 10.0;
  _leaving = -1.0;
  _sparks.clear();
  set_process(false);
  queue_redraw();
}

void ComboBanner::_process(double delta) {
  if (_title.empty()) {
    set_process(false);
    return;
  }
  _age += delta;
  if (_leaving >= 0.0) {
    _leaving += delta;
    if (_leaving >= EXIT_TIME) {
      clear();
      return;
    }
  } else {
    const KillStreak* tracker = streak.get();
    // Even if the series has already lapsed, the banner stays for 0.6 s. With no tracker it stays
    // until finish or clear is called.
    if (tracker != nullptr && tracker->streak < 2 && _age > 0.6) _leaving = 0.0;
  }
  queue_redraw();
}

float ComboBanner::_text_width() const {
  return _title_font ? _title_font->get_string_width(eng::to_upper(_title), title_size) : 0.0f;
}

float ComboBanner::_badge_width() const {
  return _badge_font ? _badge_font->get_string_width(eng::sprintf("×%d", _count), BADGE_SIZE)
                     : 0.0f;
}

float ComboBanner::get_full_width() const {
  // The badge's room is counted on both sides, which keeps the title centred. A title of 200 and a
  // badge of 30 ask for 200 + 2 * 120 = 440, then held between 70 and 100 percent of ribbon_width.
  return eng::clamp(_text_width() + 2.0f * (_badge_width() + 90.0f), 0.7f * ribbon_width,
                    ribbon_width);
}

void ComboBanner::_draw(eng::Canvas& canvas) {
  // Leaves before the transform is set, so no early return can skip the reset at the end.
  if (_title.empty() || !_title_font || !_badge_font) return;
  const float t = static_cast<float>(_age);
  const int tier = get_tier();
  const Color tint = tier_colors[static_cast<size_t>(tier)];
  const float out = _leaving >= 0.0 ? clamp01(_leaving / EXIT_TIME) : 0.0f;
  const float alpha = clamp01(t / 0.1) * (1.0f - out);
  // A damped swing: the scale starts at 1.5, dips to about 0.9 near 0.18 s and settles at 1.
  const float pop = 1.0f + 0.5f * std::exp(-9.0f * t) * std::cos(17.0f * t);
  Vector2 centre(get_size().x / 2.0f,
                 ribbon_height / 2.0f + 6.0f - 14.0f * eng::ease_out(out, 0.6f));
  // From tier 2 up the banner shakes, by up to 6.8 on each axis at first, fading to a lasting
  // tremor of 0.8.
  if (tier >= 2)
    centre +=
        Vector2(std::sin(71.0f * t), std::cos(53.0f * t)) * (6.0f * std::exp(-6.0f * t) + 0.8f);
  // From here on coordinates are relative to the ribbon's centre, and the pop scales everything
  // together.
  canvas.set_transform(centre, 0.0f, Vector2(pop * (1.0f - 0.06f * out)));

  const std::string text = eng::to_upper(_title);
  const std::string badge = eng::sprintf("×%d", _count);
  const float text_width = _text_width();
  const float badge_width = _badge_width();
  const float full = get_full_width();
  const float open = eng::ease_out(t / 0.28f, 0.25f);
  // The ribbon opens from 35 percent of its width; the glow, edge lines, sparks and sheen follow
  // hw and widen with it.
  const float hw = full / 2.0f * (0.35f + 0.65f * open);
  const float hh = ribbon_height / 2.0f;
  const float pulse = 0.5f + 0.5f * std::sin(t * (tier >= 2 ? 9.0f : 5.0f));

  // Glow.
  const float g =
      (0.35f + 0.25f * pulse * (tier >= 2 ? 1.0f : 0.4f) + 0.5f * std::exp(-5.0f * t)) * alpha;
  canvas.draw_texture_rect(_glow, eng::Rect2(-1.15f * hw, -2.1f * hh, 2.3f * hw, 4.2f * hh),
                           tint.with_alpha(0.55f * g));

  // Ribbon: three quads, clear at their outer corners.
  const Color top(tint.r * 0.28f, tint.g * 0.12f, tint.b * 0.1f, 0.86f * alpha);
  const Color bottom(0.04f, 0.02f, 0.03f, 0.82f * alpha);
  const Color none = bottom.with_alpha(0.0f);
  const Vector2 bl(-hw - SKEW, hh), tl(-hw + SKEW, -hh), til(-0.35f * hw + SKEW, -hh),
      tir(0.35f * hw + SKEW, -hh), tr(hw + SKEW, -hh), br(hw - SKEW, hh),
      bir(0.35f * hw - SKEW, hh), bil(-0.35f * hw - SKEW, hh);
  canvas.draw_polygon(std::array{bl, tl, til, bil}, std::array{none, none, top, bottom});
  canvas.draw_polygon(std::array{bil, til, tir, bir}, std::array{bottom, top, top, bottom});
  canvas.draw_polygon(std::array{bir, tir, tr, br}, std::array{bottom, top, none, none});

  // Edge lines.
  faded_line(canvas, -hw + SKEW, hw + SKEW, -hh - 2.0f, 2.5f, tint.with_alpha(0.95f * alpha));
  faded_line(canvas, -hw - SKEW, hw - SKEW, hh + 2.0f, 2.5f, tint.with_alpha(0.95f * alpha));

  // Sparks.
  const Color spark = tint.lerp(WHITE, 0.5f);
  for (const Spark& s : _sparks) {
    // The share of the spark's life used up. Speed 400 and life 0.5 at 0.25 s give k = 0.5 and a
    // distance of 400 * 0.25 * 0.75 = 75 past the starting offset, with half the streak left.
    // Spent sparks are skipped and stay in the list until the next show_combo or clear.
    const float k = static_cast<float>(_age / s.life);
    if (k >= 1.0f) continue;
    const Vector2 head = s.direction * (0.15f * hw + s.speed * t * (1.0f - 0.5f * k));
    const Vector2 tail = head - s.direction * s.length * (1.0f - k);
    canvas.draw_line(tail, head, spark.with_alpha((1.0f - k) * alpha), 2.0f, /*antialiased=*/true);
  }

  // Title: a glow of four copies, an outline, the face.
  const Vector2 at(-text_width / 2.0f, 0.36f * static_cast<float>(title_size));
  const Color glow_text = tint.with_alpha((0.35f + 0.25f * pulse) * alpha);
  for (const Vector2& offset : {Vector2(0, 3), Vector2(-2, 0), Vector2(2, 0), Vector2(0, -2)})
    canvas.draw_string(_title_font, at + offset, text, eng::HAlign::LEFT, -1.0f, title_size,
                       glow_text);
  canvas.draw_string_outline(_title_font, at, text, eng::HAlign::LEFT, -1.0f, title_size, 8,
                             Color(0.08f, 0.02f, 0.02f, 0.9f * alpha));
  const Color face =
      Color(1.0f, 0.97f, 0.92f).lerp(tint.lerp(WHITE, 0.55f), 0.35f * (1.0f - std::exp(-7.0f * t)));
  canvas.draw_string(_title_font, at, text, eng::HAlign::LEFT, -1.0f, title_size,
                     face.with_alpha(alpha));

  // Sheen.
  const float sweep = clamp01((t - 0.12) / 0.45);
  if (sweep > 0.0f && sweep < 1.0f) {
    const float x = -hw + sweep * 2.0f * hw;
    canvas.draw_colored_polygon(
        std::array{Vector2(x - 4.0f, -hh), Vector2(x + 48.0f, -hh), Vector2(x + 4.0f, hh),
                   Vector2(x - 48.0f, hh)},
        WHITE.with_alpha(0.28f * alpha * std::sin(static_cast<float>(eng::PI) * sweep)));
  }

  // The count's badge pops in at 0.1 s.
  const float bp = t > 0.1f ? 1.0f + 0.6f * std::exp(-10.0f * (t - 0.1f)) : 1.0f;
  eng::StyleBoxFlat box;
  box.bg_color = tint.with_alpha(alpha);
  box.set_corner_radius_all(6.0f);
  canvas.draw_style_box(box, eng::Rect2(text_width / 2.0f + 18.0f, -17.0f * bp,
                                        (badge_width + 20.0f) * bp, 34.0f * bp));
  canvas.draw_string(_badge_font, Vector2(text_width / 2.0f + 18.0f + 10.0f * bp, 8.5f * bp), badge,
                     eng::HAlign::LEFT, -1.0f, static_cast<int>(std::floor(BADGE_SIZE * bp)),
                     Color(0.1f, 0.03f, 0.02f, alpha));

  // The series window left, shrinking toward the middle.
  const KillStreak* tracker = streak.get();
  // Without a tracker the fraction is 0, and only the dark track is drawn.
  const float frac = tracker ? static_cast<float>(tracker->get_time_fraction()) : 0.0f;
  const float w = 0.42f * full * open;
  canvas.draw_rect(eng::Rect2(-w / 2.0f, hh + 12.0f, w, 4.0f),
                   Color(0.0f, 0.0f, 0.0f, 0.45f * alpha));
  if (frac > 0.0f)
    canvas.draw_rect(eng::Rect2(-w * frac / 2.0f, hh + 12.0f, w * frac, 4.0f),
                     tint.lerp(WHITE, 0.25f).with_alpha(0.9f * alpha));
  canvas.reset_transform();
}
