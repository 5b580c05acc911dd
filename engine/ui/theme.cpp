/*
 * Builds the engine's fallback look and answers type variation lookups. Theme::get_default runs
 * make_default once and hands the same object to every caller; the two helpers, flat and frame,
 * make the style boxes that make_default stores. Each entry is filed under its type and name
 * together, so types share nothing implicitly: Panel and PanelContainer each get their own box
 * even though the values are equal.
 */
#include "engine/ui/theme.h"

namespace eng {

namespace {

// margin_h goes to the left and the right, margin_v to the top and the bottom, so 8 and 4 take 16
// units of width and 8 of height in total. The box has no border set here; callers that want one
// add it to the returned box.
StyleBoxRef flat(Color bg, float radius, float margin_h, float margin_v) {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = bg;
  s->set_corner_radius_all(radius);
  s->content_margin[SIDE_LEFT] = s->content_margin[SIDE_RIGHT] = margin_h;
  s->content_margin[SIDE_TOP] = s->content_margin[SIDE_BOTTOM] = margin_v;
  return s;
}

StyleBoxRef frame(Color border, float width, float radius) {
  auto s = std::make_shared<StyleBoxFlat>();
  // Only the border is drawn, so a focus frame can lie over another box without covering it.
  s->draw_center = false;
  s->border_color = border;
  s->set_border_width_all(width);
  s->set_corner_radius_all(radius);
  return s;
}

std::shared_ptr<Theme> make_default() {
  auto t = std::make_shared<Theme>();
  t->default_font = Font::get_default();
  t->default_font_size = 16;
  // dim is the text colour at half alpha, used for disabled and separator text.
  const Color text(0.88f, 0.88f, 0.88f), dim(0.88f, 0.88f, 0.88f, 0.5f), accent(1.0f, 0.62f, 0.18f);

  t->set_color("font_color", "Label", Color(1, 1, 1));
  t->set_color("font_outline_color", "Label", Color(0, 0, 0));
  // Alpha 0 makes the label shadow invisible by default; the offsets below matter once a theme or
  // control gives it a visible colour.
  t->set_color("font_shadow_color", "Label", Color(0, 0, 0, 0));
  t->set_constant("shadow_offset_x", "Label", 1);
  t->set_constant("shadow_offset_y", "Label", 1);
  t->set_constant("outline_size", "Label", 0);
  t->set_constant("shadow_outline_size", "Label", 1);
  t->set_constant("line_spacing", "Label", 3);

  t->set_stylebox("normal", "Button", flat(Color(0.1f, 0.1f, 0.12f, 0.8f), 3, 8, 4));
  t->set_stylebox("hover", "Button", flat(Color(0.16f, 0.16f, 0.19f, 0.9f), 3, 8, 4));
  t->set_stylebox("pressed", "Button", flat(Color(0.05f, 0.05f, 0.06f, 0.9f), 3, 8, 4));
  t->set_stylebox("disabled", "Button", flat(Color(0.1f, 0.1f, 0.12f, 0.4f), 3, 8, 4));
  t->set_stylebox("focus", "Button", frame(Color(1, 1, 1, 0.75f), 2, 3));
  t->set_color("font_color", "Button", text);
  t->set_color("font_hover_color", "Button", Color(1, 1, 1));
  t->set_color("font_pressed_color", "Button", Color(1, 1, 1));
  t->set_color("font_hover_pressed_color", "Button", Color(1, 1, 1));
  t->set_color("font_focus_color", "Button", Color(1, 1, 1));
  t->set_color("font_disabled_color", "Button", dim);
  t->set_color("check_color", "Button", accent);
  t->set_color("check_off_color", "Button", Color(1, 1, 1, 0.35f));
  t->set_constant("h_separation", "Button", 6);

  t->set_stylebox("panel", "Panel", flat(Color(0.1f, 0.1f, 0.12f, 0.9f), 0, 0, 0));
  t->set_stylebox("panel", "PanelContainer", flat(Color(0.1f, 0.1f, 0.12f, 0.9f), 0, 0, 0));
  t->set_stylebox("panel", "PopupList", flat(Color(0.08f, 0.08f, 0.1f, 0.97f), 4, 4, 4));
  t->set_stylebox("hover", "PopupList", flat(Color(1, 1, 1, 0.1f), 3, 0, 0));
  t->set_color("font_color", "PopupList", text);
  t->set_color("font_separator_color", "PopupList", dim);
  t->set_color("font_selected_color", "PopupList", accent);
  t->set_constant("v_separation", "PopupList", 6);

  t->set_constant("separation", "BoxContainer", 4);

  // flat has no border parameters, so a lambda called on the spot adds a border one unit wide
  // before the box is stored.
  t->set_stylebox("normal", "LineEdit", [] {
    auto s = flat(Color(0.06f, 0.06f, 0.08f, 0.9f), 3, 8, 5);
    s->set_border_width_all(1);
    s->border_color = Color(1, 1, 1, 0.15f);
    return s;
  }());
  t->set_stylebox("focus", "LineEdit", frame(accent, 1, 3));
  t->set_color("font_color", "LineEdit", text);
  t->set_color("font_placeholder_color", "LineEdit", Color(0.88f, 0.88f, 0.88f, 0.4f));
  t->set_color("caret_color", "LineEdit", Color(1, 1, 1));
  t->set_constant("minimum_character_width", "LineEdit", 4);

  t->set_stylebox("slider", "HSlider", flat(Color(1, 1, 1, 0.15f), 2, 0, 2));
  t->set_stylebox("grabber_area", "HSlider", flat(accent, 2, 0, 2));
  t->set_color("grabber_color", "HSlider", Color(1, 1, 1));
  t->set_constant("grabber_radius", "HSlider", 8);

  t->set_stylebox("background", "ProgressBar", flat(Color(1, 1, 1, 0.12f), 2, 0, 0));
  t->set_stylebox("fill", "ProgressBar", flat(accent, 2, 0, 0));
  t->set_color("font_color", "ProgressBar", text);

  t->set_stylebox("panel", "TooltipPanel", [] {
    auto s = flat(Color(0.06f, 0.07f, 0.09f, 0.96f), 4, 10, 7);
    s->set_border_width_all(1);
    s->border_color = Color(1, 1, 1, 0.14f);
    return s;
  }());
  t->set_color("font_color", "TooltipLabel", Color(0.92f, 0.93f, 0.95f));
  t->set_font_size("font_size", "TooltipLabel", 14);
  t->set_constant("line_spacing", "TooltipLabel", 2);
  return t;
}

}  // namespace

const std::shared_ptr<Theme>& Theme::get_default() {
  // Built on the first call, and C++ guarantees that concurrent first calls build it once. The
  // pointer is const but the theme it points to is not, so a change made through it reaches every
  // user.
  static const std::shared_ptr<Theme> theme = make_default();
  return theme;
}

// Resolves one step only and returns an empty string for a type without a base. The default theme
// registers no variations itself.
std::string Theme::get_type_variation_base(std::string_view variation) const {
  auto it = variations_.find(variation);
  return it == variations_.end() ? std::string() : it->second;
}

}  // namespace eng
