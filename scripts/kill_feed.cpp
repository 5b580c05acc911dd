/*
 * Builds kill rows from UI nodes and animates them purely from their ages. Adding a kill assembles
 * a panel, puts its record at the front of the deque, marks surplus rows as leaving and lays the
 * stack out once. The frame step then ages the rows, drops finished ones and runs the same layout
 * pass, and it switches itself off when the deque is empty. Each record shares its style object
 * with its panel, so the layout recolours a row by writing to that style.
 */
#include "scripts/kill_feed.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/scene3d/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scripts/weapon.h"

namespace {

using eng::Color;
using eng::Vector2;

constexpr Color ROW_BACKGROUND{0.03f, 0.035f, 0.05f, 0.72f};

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

float polar_x(float degrees) { return std::cos(static_cast<float>(eng::deg_to_rad(degrees))); }
float polar_y(float degrees) { return std::sin(static_cast<float>(eng::deg_to_rad(degrees))); }

}  // namespace

// ---- the marks ----------------------------------------------------------------------------

HeadshotMark::HeadshotMark(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void HeadshotMark::_draw(eng::Canvas& canvas) {
  const Vector2 c = get_size() * 0.5f;
  const float r = 0.34f * std::min(get_size().x, get_size().y);
  // The 1.6 floor keeps small marks legible. A 22 px mark gives r = 7.48 and 0.22r = 1.65, just
  // above it.
  const float w = std::max(0.22f * r, 1.6f);
  const auto reticle = [&](const Color& colour, float width) {
    canvas.draw_arc(c, r, 0.0f, static_cast<float>(eng::TAU), 33, colour, width,
                    /*antialiased=*/true);
    for (float a : {0.0f, 90.0f, 180.0f, 270.0f}) {
      const Vector2 d(polar_x(a), polar_y(a));
      // Each tick crosses the ring and leaves the middle open for the dot. Its outer end, 1.45 ×
      // 0.34 = 0.493 of the shorter side, stays just inside the control.
      canvas.draw_line(c + d * (0.45f * r), c + d * (1.45f * r), colour, width,
                       /*antialiased=*/true);
    }
  };
  // The dark pass must come first: being 2 px wider, it leaves a 1 px rim on both sides of the
  // coloured strokes.
  reticle(Color(0.0f, 0.0f, 0.0f, 0.55f), w + 2.0f);
  reticle(color, w);
  canvas.draw_circle(c, 0.75f * w, color, /*filled=*/true, -1.0f, /*antialiased=*/true);
}

ExplosionMark::ExplosionMark(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void ExplosionMark::_draw(eng::Canvas& canvas) {
  static constexpr std::array<float, 10> RAYS{1.0f,  0.78f, 0.95f, 0.7f,  1.0f,
                                              0.82f, 0.9f,  0.74f, 0.98f, 0.8f};
  const Vector2 c = get_size() * 0.5f;
  const float r = 0.48f * std::min(get_size().x, get_size().y);
  const auto star = [&](float R, float q, const Color& colour) {
    std::array<Vector2, 20> points;
    for (int i = 0; i < 10; ++i) {
      const float a = -90.0f + 36.0f * static_cast<float>(i);
      // Tips and notches alternate every 18 degrees, starting straight up because canvas y grows
      // downward. The notch factor q has to stay below the shortest ray, 0.7, or that tip would
      // turn into a dent.
      points[2 * i] = c + Vector2(polar_x(a), polar_y(a)) * (R * RAYS[i]);
      points[2 * i + 1] = c + Vector2(polar_x(a + 18.0f), polar_y(a + 18.0f)) * (R * q);
    }
    canvas.draw_colored_polygon(points, colour);
  };
  // Painted back to front: a dark star 1.5 px larger as the outline, the coloured star, then a
  // pale core.
  star(r + 1.5f, 0.56f, Color(0.0f, 0.0f, 0.0f, 0.55f));
  star(r, 0.56f, color);
  star(0.55f * r, 0.62f, Color(1.0f, 0.92f, 0.6f));
}

// ---- the feed -----------------------------------------------------------------------------

KillFeed::KillFeed(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(false);
}

void KillFeed::_ready() {
  if (const eng::FontRef& base = eng::Font::get_default())
    _font = base->with_variation({.embolden = 0.7f, .glyph_spacing = 1.0f});
}

// Children line up in the order they are added, so the call order in add_kill sets the reading
// order. The parent owns the label; without a default font the theme's font stays.
eng::Control* KillFeed::_label(eng::Node* parent, const char* name, std::string_view text,
                               const Color& color) const {
  auto* label = parent->add_child(std::make_unique<eng::Label>(name, std::string(text)));
  label->set_mouse_filter(MouseFilter::IGNORE);
  if (_font) label->add_theme_font_override("font", _font);
  label->add_theme_font_size_override("font_size", 17);
  label->add_theme_color_override("font_color", color);
  label->add_theme_color_override("font_outline_color", Color(0.0f, 0.0f, 0.0f, 0.7f));
  label->add_theme_constant_override("outline_size", 4);
  label->set_vertical_alignment(eng::VAlign::CENTER);
  label->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  return label;
}

eng::PanelContainer* KillFeed::add_kill(std::string_view killer, const Weapon* weapon,
                                        bool headshot, std::string_view victim,
                                        const Color& killer_tint, const Color& victim_tint,
                                        int involvement) {
  // Any negative involvement counts as offline, and such a row falls through to the accent frame
  // below.
  const bool network = involvement >= 0;
  const Color frame = involvement == INVOLVED_VICTIM ? death_color
                      : involvement == INVOLVED_NONE ? neutral_color
                                                     : accent;
  // A fresh style per row is required, since the layout pass rewrites its colours every frame and
  // a shared one would make all rows flash together.
  auto style = std::make_shared<eng::StyleBoxFlat>();
  style->bg_color = ROW_BACKGROUND;
  style->set_corner_radius_all(6.0f);
  style->set_border_width_all(1.0f);
  style->border_width[eng::SIDE_LEFT] = 3.0f;
  style->border_color = frame.with_alpha(0.85f);
  style->content_margin[eng::SIDE_LEFT] = style->content_margin[eng::SIDE_RIGHT] = 12.0f;
  style->content_margin[eng::SIDE_TOP] = 5.0f;
  style->content_margin[eng::SIDE_BOTTOM] = 6.0f;
  style->shadow_color = Color(0.0f, 0.0f, 0.0f, 0.35f);
  style->shadow_size = 6.0f;

  auto* panel = add_child(std::make_unique<eng::PanelContainer>("Kill"));
  panel->set_mouse_filter(MouseFilter::IGNORE);
  panel->add_theme_stylebox_override("panel", style);
  auto* line = panel->add_child(std::make_unique<eng::HBoxContainer>("Line"));
  line->set_mouse_filter(MouseFilter::IGNORE);
  line->add_theme_constant_override("separation", 10);

  // A network row with an empty killer gets no killer label at all, whereas an offline row always
  // has one.
  if (!network || !killer.empty())
    _label(line, "Killer", killer, killer_tint.r < 0.0f ? player_color : killer_tint);

  auto* icon = line->add_child(std::make_unique<eng::TextureRect>("Weapon"));
  icon->set_mouse_filter(MouseFilter::IGNORE);
  icon->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  icon->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  icon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  float aspect = 3.3f;
  if (weapon != nullptr) {
    icon->set_tooltip_text(weapon->weapon_name);
    if (const eng::Ref<eng::Texture2D>& texture = weapon->icon) {
      icon->set_texture(texture);
      const Vector2 size(static_cast<float>(texture->get_width()),
                         static_cast<float>(texture->get_height()));
      // The icon's width follows the texture within limits: 256×40 gives 6.4, cut to 4.0, so 88 px
      // at a height of 22. A square, tall or zero-height texture ends at 1.2.
      aspect = size.y > 0.0f ? std::max(size.x / size.y, 1.0f) : 1.0f;
      aspect = std::clamp(aspect, 1.2f, 4.0f);
    }
  }
  icon->set_custom_minimum_size(Vector2(icon_height * aspect, icon_height));

  if (headshot) {
    auto* mark = line->add_child(std::make_unique<HeadshotMark>());
    mark->color = headshot_color;
    mark->set_custom_minimum_size(Vector2(icon_height));
    mark->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  if (weapon != nullptr && !weapon->is_gun()) {
    auto* mark = line->add_child(std::make_unique<ExplosionMark>());
    mark->color = explosion_color;
    mark->set_custom_minimum_size(Vector2(1.1f * icon_height));
    mark->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  _label(line, "Victim", victim.empty() ? std::string_view(victim_name) : victim,
         victim_tint.r < 0.0f ? victim_color : victim_tint);
  panel->set_size(Vector2(0.0f));  // fits its content

  Row row;
  row.panel = panel;
  row.style = style;
  row.life = network ? net_entry_time : entry_time;
  row.color = frame;
  row.glow = involvement == INVOLVED_NONE ? 0.35f : 1.0f;
  row.alpha = involvement == INVOLVED_NONE ? 0.45f : 0.85f;
  row.keep = involvement == INVOLVED_KILLER || involvement == INVOLVED_VICTIM ? 0.3f : 0.0f;
  row.y = 0.0f;  // the newest takes the top place at once
  _rows.push_front(std::move(row));

  // Rows beyond the limit start fading at once.
  int staying = 0;
  // Counts from the newest down and skips rows already leaving, so with a limit of 5 a sixth
  // staying row pushes out only the oldest.
  for (Row& r : _rows) {
    if (r.leaving) continue;
    if (++staying > std::clamp(max_entries, 1, 10)) {
      r.leaving = true;
      // Jumps to the start of the fade, e.g. 2.6 - 0.35 = 2.25 s, so the row still fades smoothly.
      // The max keeps a row already past that point from going back.
      r.age = std::max(r.age, r.life - fade_time);
    }
  }
  // Positions the new row and sets its starting alpha now, without waiting for the next frame
  // step.
  _layout(0.0);
  set_process(true);
  return panel;
}

void KillFeed::clear() {
  for (Row& r : _rows)
    if (eng::PanelContainer* p = r.panel.get()) p->queue_free();
  _rows.clear();
  set_process(false);
}

void KillFeed::_process(double delta) {
  // Rows of different lives mix (network and offline): any row may end, not only the oldest.
  for (auto it = _rows.begin(); it != _rows.end();) {
    it->age += delta;
    if (it->age >= it->life) {
      if (eng::PanelContainer* p = it->panel.get()) p->queue_free();
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
  _layout(delta);
  if (_rows.empty()) set_process(false);
}

void KillFeed::_layout(double delta) {
  float offset = 0.0f;
  const float follow = static_cast<float>(eng::smooth_weight(14.0, delta));
  for (Row& r : _rows) {
    eng::PanelContainer* panel = r.panel.get();
    // A row whose panel is already gone takes no space, but its record stays until its life runs
    // out.
    if (panel == nullptr) continue;
    const float appear = clamp01(r.age / 0.2);
    const float slide = (1.0f - eng::ease_out(appear, 0.35f)) * 60.0f;
    // Stays at 1 until the last fade_time seconds; with 0.35, a row 0.175 s from its end is at
    // 0.5. The tiny minimum avoids dividing by zero.
    const float fade = clamp01((r.life - r.age) / std::max(fade_time, 1e-6));
    eng::Color m = panel->get_modulate();
    m.a = eng::ease_out(appear, 0.5f) * fade;
    panel->set_modulate(m);
    const float flash = (1.0f - clamp01(r.age / 0.45)) * r.glow;
    // The flash tints the background until it sinks below keep. With glow 1 and keep 0.3 that
    // happens at 0.225 s, where 0.6 × 0.5 = 0.3, and the lasting tint takes over.
    r.style->bg_color =
        ROW_BACKGROUND.lerp(Color(r.color.r * 0.45f, r.color.g * 0.3f, r.color.b * 0.2f, 0.85f),
                            std::max(0.6f * flash, r.keep));
    r.style->border_color =
        r.color.with_alpha(r.alpha).lerp(Color(1.0f, 0.95f, 0.85f), 0.7f * flash);
    panel->queue_redraw();
    // Eases towards the target, so older rows glide down when a new one arrives on top.
    r.y += (offset - r.y) * follow;
    const Vector2 size = panel->get_size();
    panel->set_position(Vector2(-size.x + slide, r.y));
    // A fading row gives up its space gradually, down to 35 %: a 34 px row with 6 px spacing
    // shrinks from 40 to 14. The rows below have less left to close when it is erased.
    offset += (size.y + spacing) * (0.35f + 0.65f * fade);
  }
}
