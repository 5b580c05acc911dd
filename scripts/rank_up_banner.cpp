/*
 * Plays a timed banner for a new rank: a ribbon, a badge with rays, sparks and two lines of text.
 * show_rank sets the rank, restarts the clock, creates the sparks and turns processing on;
 * _process advances the clock and switches everything off after the hold and the fade. _draw
 * changes no state and works out each position and opacity from the clock and the stored sparks.
 * It needs the fonts that _ready makes.
 */
#include "scripts/rank_up_banner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gradient_texture.h"
#include "scripts/rank_icon.h"
#include "scripts/ranks.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr Color WHITE{1.0f, 1.0f, 1.0f};
constexpr std::string_view KICKER = "НОВОЕ ЗВАНИЕ!";
constexpr float GAP = 24.0f;
// Half the ribbon's lean: its top edge moves 18 pixels right and its bottom edge 18 left, so the
// ends lean by 36 in all.
constexpr float SLANT = 18.0f;

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// A line whose colour runs from transparent at both ends to `color` in the middle.
void faded_line(eng::Canvas& canvas, float x0, float x1, float y, float width, const Color& color) {
  const std::array<Vector2, 3> points{Vector2(x0, y), Vector2((x0 + x1) * 0.5f, y), Vector2(x1, y)};
  const std::array<Color, 3> colors{color.with_alpha(0.0f), color, color.with_alpha(0.0f)};
  canvas.draw_polyline_colors(points, colors, width, /*antialiased=*/true);
}

}  // namespace

RankUpBanner::RankUpBanner(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_clip_contents(true);
  set_process(false);
  _rng.randomize();
}

void RankUpBanner::_ready() {
  // Without a default font both fonts stay unset; _draw then draws nothing and _group_width counts
  // only the badge and the gap.
  if (const eng::FontRef& base = eng::Font::get_default()) {
    _title_font = base->with_variation({.embolden = 1.1f, .glyph_spacing = 3.0f});
    _kicker_font = base->with_variation({.embolden = 0.7f, .glyph_spacing = 5.0f});
  }
  const eng::GradientStop stops[] = {
      {0.0f, WHITE}, {0.45f, WHITE.with_alpha(0.35f)}, {1.0f, WHITE.with_alpha(0.0f)}};
  _glow = eng::make_radial_gradient_texture({128, 64}, stops);
}

// A call while a banner is running starts over: the clock returns to 0 and the old sparks are
// dropped.
void RankUpBanner::show_rank(int new_rank) {
  rank = std::clamp(new_rank, 0, Ranks::max_rank());
  _age = 0.0;
  _sparks.clear();
  const auto burst = [this](int count, double delay, float spread, float speed_lo, float speed_hi) {
    for (int i = 0; i < count; ++i) {
      Spark s;
      s.delay = delay;
      s.spread = spread;
      const float a = _rng.randf_range(0.0f, static_cast<float>(eng::TAU));
      // Squeezing y before normalizing turns most sparks towards the horizontal while keeping unit
      // length, so speed alone sets the pace: an angle of 45 degrees becomes about 12.
      s.direction = glm::normalize(Vector2(std::cos(a), 0.22f * std::sin(a)));
      s.speed = _rng.randf_range(speed_lo, speed_hi);
      s.origin = _rng.randf_range(-1.0f, 1.0f);
      s.length = _rng.randf_range(10.0f, 26.0f);
      s.life = _rng.randf_range(0.4f, 0.75f);
      _sparks.push_back(s);
    }
  };
  burst(18, 0.0, 0.35f, 260.0f, 480.0f);
  burst(26, chord_time, 1.0f, 320.0f, 620.0f);
  set_process(true);
  queue_redraw();
}

void RankUpBanner::clear() {
  rank = -1;
  _age = 10.0;
  _sparks.clear();
  set_process(false);
  queue_redraw();
}

void RankUpBanner::_process(double delta) {
  if (!is_showing()) {
    set_process(false);
    return;
  }
  _age += delta;
  // The redraw after this block also runs on the ending frame, so the last step of the fade does
  // not stay on screen.
  if (_age >= hold_time + fade_time) {
    rank = -1;
    _sparks.clear();
    set_process(false);
  }
  queue_redraw();
}

// The wider of the two lines counts. The title is upper-cased as in _draw, so the measured width
// matches the drawn text, and a negative rank returns before a title is looked up.
float RankUpBanner::_group_width() const {
  if (!_title_font || !_kicker_font || rank < 0) return 2.0f * badge_radius + GAP;
  const std::string title = eng::to_upper(Ranks::title(rank));
  const float texts = std::max(_kicker_font->get_string_width(KICKER, kicker_size),
                               _title_font->get_string_width(title, title_size));
  return 2.0f * badge_radius + GAP + texts;
}

// With a ribbon_width of 600, a group of 400 gives 570; one of 200 is raised from 370 to 480, and
// one of 700 is cut from 870 to 780.
float RankUpBanner::get_full_width() const {
  return eng::clamp(_group_width() + 170.0f, 0.8f * ribbon_width, 1.3f * ribbon_width);
}

void RankUpBanner::_draw(eng::Canvas& canvas) {
  if (!is_showing() || !_title_font || !_kicker_font) return;
  const double t = _age;
  const float tf = static_cast<float>(t);
  // The lower bound on the divisor keeps a fade_time of 0 from dividing by zero.
  const float out = clamp01((t - hold_time) / std::max(fade_time, 1e-6));
  const float alpha = clamp01(t / 0.1) * (1.0f - out);
  // A damped swing: 1.18 at the start, about 0.97 near 0.21 s, then settling at 1.
  const float pop = 1.0f + 0.18f * std::exp(-8.0f * tf) * std::cos(15.0f * tf);
  // Moves the origin to the control's centre, so all coordinates below are relative to it, and
  // shrinks the banner by 5 % during the fade.
  canvas.set_transform(get_size() * 0.5f, 0.0f, Vector2(pop * (1.0f - 0.05f * out)));

  const std::string title = eng::to_upper(Ranks::title(rank));
  const float group = _group_width();
  const float full = get_full_width();
  // Opens fast and slows down: the ribbon starts at 30 % of its width and reaches about 96 % after
  // 0.15 s, halfway through.
  const float opening = 1.0f - std::pow(1.0f - clamp01(t / 0.3), 4.0f);
  const float hw = full / 2.0f * (0.3f + 0.7f * opening);
  const float hh = ribbon_height / 2.0f;
  const float s = SLANT;
  const float pulse = 0.5f + 0.5f * std::sin(4.0f * tf);
  // Zero until chord_time, then up within 0.05 s and decaying; half a second after the chord about
  // 0.14 is left. It drives the second flash of the glow, the rays and the badge.
  const float chord = clamp01((t - chord_time) / 0.05) *
                      static_cast<float>(std::exp(-4.0 * std::max(t - chord_time, 0.0)));

  // Glow behind everything.
  const float glow = 0.5f * (0.35f + 0.15f * pulse + 0.5f * std::exp(-4.0f * tf) + 0.45f * chord);
  canvas.draw_texture_rect(_glow, eng::Rect2(-1.2f * hw, -1.4f * hh, 2.4f * hw, 2.8f * hh),
                           color.with_alpha(glow * alpha));

  // The ribbon in three pieces, fading out at its ends.
  const Color dark(0.05f, 0.035f, 0.02f, 0.86f * alpha);
  const Color tinted(0.3f * color.r, 0.2f * color.g, 0.08f * color.b, 0.9f * alpha);
  const Color none = dark.with_alpha(0.0f);
  // Neighbouring pieces share their corners and the colours at them, so the joins at 35 % of the
  // half width show no step.
  const Vector2 bl(-hw - s, hh), tl(-hw + s, -hh), til(-0.35f * hw + s, -hh),
      tir(0.35f * hw + s, -hh), tr(hw + s, -hh), br(hw - s, hh), bir(0.35f * hw - s, hh),
      bil(-0.35f * hw - s, hh);
  canvas.draw_polygon(std::array{bl, tl, til, bil}, std::array{none, none, tinted, dark});
  canvas.draw_polygon(std::array{bil, til, tir, bir}, std::array{dark, tinted, tinted, dark});
  canvas.draw_polygon(std::array{bir, tir, tr, br}, std::array{dark, tinted, none, none});

  // Edge lines above and below, slanted with their edges.
  const Color edge = color.with_alpha(0.95f * alpha);
  const Color faint = color.with_alpha(0.45f * 0.95f * alpha);
  faded_line(canvas, -hw + s, hw + s, -hh - 2.0f, 2.5f, edge);
  faded_line(canvas, -0.75f * hw + s, 0.75f * hw + s, -hh - 7.0f, 1.5f, faint);
  faded_line(canvas, -hw - s, hw - s, hh + 2.0f, 2.5f, edge);
  faded_line(canvas, -0.75f * hw - s, 0.75f * hw - s, hh + 7.0f, 1.5f, faint);

  // Centres badge, gap and texts as one group: a group of 400 with a badge_radius of 40 puts the
  // badge at -160 and the texts from -96 to 200.
  const Vector2 c(-group / 2.0f + badge_radius, 0.0f);
  const float x = c.x + badge_radius + GAP;

  // Rays turning about the badge.
  const float strength = clamp01(t / 0.35) * alpha;
  // Twelve triangles of three points. Their bases sit at 0.75 of the badge radius, where the badge
  // is drawn over them later; the phase of 1.7 per ray keeps the tips from pulsing together.
  std::array<Vector2, 36> ray_points;
  std::array<Color, 36> ray_colors;
  for (int i = 0; i < 12; ++i) {
    const float theta = 0.5f * tf + static_cast<float>(i) * static_cast<float>(eng::PI / 6.0);
    const float tip =
        badge_radius * (1.3f + 0.08f * std::sin(2.5f * tf + 1.7f * i) + 0.12f * chord);
    const auto at = [&](float angle, float r) {
      return c + Vector2(std::cos(angle), std::sin(angle)) * r;
    };
    ray_points[3 * i] = at(theta - 0.09f, 0.75f * badge_radius);
    ray_points[3 * i + 1] = at(theta + 0.09f, 0.75f * badge_radius);
    ray_points[3 * i + 2] = at(theta, tip);
    ray_colors[3 * i] = ray_colors[3 * i + 1] = color.with_alpha(0.42f * strength);
    ray_colors[3 * i + 2] = color.with_alpha(0.0f);
  }
  canvas.draw_triangles(ray_points, ray_colors);

  // Sparks: the first burst from the badge, the second from anywhere along the ribbon.
  const Color spark_color = color.lerp(WHITE, 0.55f);
  for (const Spark& sp : _sparks) {
    const double st = t - sp.delay;
    // Sparks stay in the list until the banner ends, so those not yet born or already burnt out
    // are skipped here. This also keeps k within 0..1.
    if (st < 0.0 || st >= sp.life) continue;
    const float k = static_cast<float>(st / sp.life);
    const Vector2 start = eng::lerp(c, Vector2(sp.origin * 0.8f * hw, 0.0f), sp.spread);
    // The factor 1 - 0.5 k brakes a spark to a stop at the end of its life: at speed 400 and life
    // 0.5 it covers 75 pixels by half time and nears 100 at the end.
    const Vector2 head =
        start + sp.direction *
                    (0.5f * badge_radius + sp.speed * static_cast<float>(st) * (1.0f - 0.5f * k));
    const Vector2 tail = head - sp.direction * sp.length * (1.0f - k);
    canvas.draw_line(tail, head, spark_color.with_alpha((1.0f - k) * alpha), 2.0f,
                     /*antialiased=*/true);
  }

  // The badge drops in with a bounce and flashes at the start and at the chord.
  const float flash = std::max(std::exp(-5.0f * tf), chord);
  RankIcon::draw_badge(canvas, rank, c,
                       badge_radius * (1.0f + 0.22f * std::exp(-7.0f * tf) * std::cos(12.0f * tf)),
                       alpha, flash);

  // Texts slide in from the right.
  const float text_in = 1.0f - std::pow(1.0f - clamp01((t - 0.08) / 0.25), 2.5f);
  // The kicker starts 26 pixels to the right and the title 41.6, so the title travels faster and
  // both arrive together at 0.33 s.
  const float slide = 26.0f * (1.0f - text_in);
  const float ta = alpha * text_in;
  const Vector2 kicker_at(x + slide, -hh + 23.0f);
  canvas.draw_string_outline(_kicker_font, kicker_at, KICKER, eng::HAlign::LEFT, -1.0f, kicker_size,
                             5, Color(0.08f, 0.04f, 0.0f, 0.85f * ta));
  canvas.draw_string(_kicker_font, kicker_at, KICKER, eng::HAlign::LEFT, -1.0f, kicker_size,
                     color.lerp(WHITE, 0.15f).with_alpha(ta));
  const Vector2 title_at(x + 1.6f * slide, hh - 8.0f);
  const Color glow_text = color.with_alpha((0.3f + 0.2f * pulse) * ta);
  // Four shifted, faint copies form a glow. They come before the outline, and the outline before
  // the face, or they would cover the letters.
  for (const Vector2& offset : {Vector2(0, 3), Vector2(-2, 0), Vector2(2, 0), Vector2(0, -2)})
    canvas.draw_string(_title_font, title_at + offset, title, eng::HAlign::LEFT, -1.0f, title_size,
                       glow_text);
  canvas.draw_string_outline(_title_font, title_at, title, eng::HAlign::LEFT, -1.0f, title_size, 8,
                             Color(0.1f, 0.05f, 0.0f, 0.9f * ta));
  const Color face = Color(1.0f, 0.98f, 0.92f).lerp(color.lerp(WHITE, 0.5f), 0.3f * (1.0f - flash));
  canvas.draw_string(_title_font, title_at, title, eng::HAlign::LEFT, -1.0f, title_size,
                     face.with_alpha(ta));

  // A sheen crossing the ribbon from the chord on.
  const float sweep = clamp01((t - chord_time) / 0.55);
  if (sweep > 0.0f && sweep < 1.0f) {
    const float sx = -hw + 2.0f * hw * sweep;
    canvas.draw_colored_polygon(
        std::array{Vector2(sx - 8.0f, -hh), Vector2(sx + 52.0f, -hh), Vector2(sx + 8.0f, hh),
                   Vector2(sx - 52.0f, hh)},
        Color(1.0f, 0.96f, 0.85f, 0.3f * alpha * std::sin(static_cast<float>(eng::PI) * sweep)));
  }
  // Undoes the centring and scaling, so later drawing on this canvas does not inherit them.
  canvas.reset_transform();
}
