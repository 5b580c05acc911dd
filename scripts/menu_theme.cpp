/*
 * Builds the menus' shared theme once and hands out the same reference afterwards. Small helpers
 * make style boxes, and buttons() fills in a whole button type from a few colours, so a variation
 * such as PrimaryButton is one call plus its exceptions. The order matters where a later set_color
 * replaces what buttons() has just written.
 */
#include "scripts/menu_theme.h"

#include <memory>

#include "engine/ui/style_box.h"
#include "scripts/lobby_theme.h"

namespace {

using eng::Color;

eng::StyleBoxRef box(const Color& fill, float radius, float margin_x, float margin_y) {
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = fill;
  s->set_corner_radius_all(radius);
  s->content_margin[eng::SIDE_LEFT] = s->content_margin[eng::SIDE_RIGHT] = margin_x;
  s->content_margin[eng::SIDE_TOP] = s->content_margin[eng::SIDE_BOTTOM] = margin_y;
  return s;
}

// box() makes a new style box on each call, so adding the border here, or a shadow in build(),
// changes no other style.
eng::StyleBoxRef bordered(const Color& fill, const Color& border, float width, float radius,
                          float margin_x, float margin_y) {
  eng::StyleBoxRef s = box(fill, radius, margin_x, margin_y);
  s->set_border_width_all(width);
  s->border_color = border;
  return s;
}

void buttons(eng::Theme& t, std::string_view type, const Color& fill, const Color& text,
             const Color& hover_fill, const Color& pressed_fill) {
  const Color edge(1.0f, 1.0f, 1.0f, 0.1f);
  t.set_stylebox("normal", type, bordered(fill, edge, 1.0f, 8.0f, 22.0f, 11.0f));
  t.set_stylebox(
      "hover", type,
      bordered(hover_fill, MenuTheme::ACCENT.with_alpha(0.7f), 1.0f, 8.0f, 22.0f, 11.0f));
  t.set_stylebox("pressed", type,
                 bordered(pressed_fill, MenuTheme::ACCENT, 1.0f, 8.0f, 22.0f, 11.0f));
  // The disabled fill keeps the button's colour at 40 percent of its own opacity: 0.92 becomes
  // about 0.37.
  t.set_stylebox("disabled", type,
                 bordered(fill.with_alpha(fill.a * 0.4f), edge, 1.0f, 8.0f, 22.0f, 11.0f));
  // The focus style is a bare ring: the fill is transparent and the centre is not drawn, so the
  // box of the button's current state stays visible.
  auto focus = bordered(Color(0.0f, 0.0f, 0.0f, 0.0f), MenuTheme::ACCENT, 2.0f, 8.0f, 0.0f, 0.0f);
  focus->draw_center = false;
  t.set_stylebox("focus", type, focus);
  t.set_color("font_color", type, text);
  t.set_color("font_hover_color", type, Color(1.0f, 1.0f, 1.0f));
  t.set_color("font_pressed_color", type, Color(1.0f, 1.0f, 1.0f));
  t.set_color("font_hover_pressed_color", type, Color(1.0f, 1.0f, 1.0f));
  t.set_color("font_focus_color", type, Color(1.0f, 1.0f, 1.0f));
  t.set_color("font_disabled_color", type, Color(1.0f, 1.0f, 1.0f, 0.35f));
  t.set_font_size("font_size", type, 17);
  // Without an interface font caps_font returns null, and the type's font is then left unset.
  if (eng::FontRef caps = MenuTheme::caps_font(0.5f, 1.5f)) t.set_font("font", type, caps);
}

eng::ThemeRef build() {
  auto t = std::make_shared<eng::Theme>();
  t->default_font = eng::Font::get_default();
  t->default_font_size = MenuTheme::FONT_SIZE;

  t->set_color("font_color", "Label", MenuTheme::TEXT);
  t->set_color("font_outline_color", "Label", Color(0.0f, 0.0f, 0.0f, 0.8f));

  t->set_type_variation("WindowPanel", "PanelContainer");
  auto panel = bordered(Color(0.035f, 0.04f, 0.055f, 0.94f), Color(1.0f, 1.0f, 1.0f, 0.07f), 1.0f,
                        14.0f, 30.0f, 24.0f);
  panel->shadow_color = Color(0.0f, 0.0f, 0.0f, 0.55f);
  panel->shadow_size = 28.0f;
  t->set_stylebox("panel", "WindowPanel", panel);

  // A variation takes what it does not set itself from its base type, so this label still gets the
  // outline colour of Label.
  t->set_type_variation("KickerLabel", "Label");
  t->set_color("font_color", "KickerLabel", MenuTheme::ACCENT);
  t->set_font_size("font_size", "KickerLabel", 14);
  if (eng::FontRef caps = MenuTheme::caps_font(0.6f, 3.0f))
    t->set_font("font", "KickerLabel", caps);

  buttons(*t, "Button", Color(0.09f, 0.1f, 0.13f, 0.92f), MenuTheme::TEXT,
          Color(0.14f, 0.15f, 0.19f, 0.96f), MenuTheme::ACCENT_DARK);
  t->set_type_variation("PrimaryButton", "Button");
  buttons(*t, "PrimaryButton", MenuTheme::ACCENT.with_alpha(0.92f), Color(0.1f, 0.05f, 0.0f),
          MenuTheme::ACCENT.lerp(Color(1.0f, 0.9f, 0.7f), 0.3f), MenuTheme::ACCENT_DARK);
  // Must follow buttons(), which has just set white for these two states; the bright fill needs
  // dark text. The pressed state keeps white on its darker fill.
  t->set_color("font_hover_color", "PrimaryButton", Color(0.1f, 0.05f, 0.0f));
  t->set_color("font_focus_color", "PrimaryButton", Color(0.1f, 0.05f, 0.0f));
  // The slot, swatch and segment buttons and the tooltip, shared with the lobby's widgets.
  LobbyTheme::add_menu_styles(*t);
  return t;
}

}  // namespace

// Built on the first call, then shared: a change made to the returned theme would show in each
// menu that uses it.
const eng::ThemeRef& MenuTheme::get() {
  static const eng::ThemeRef theme = build();
  return theme;
}

// Makes a variation of the default font, so the base font itself stays as it is. Callers must be
// ready for null.
eng::FontRef MenuTheme::caps_font(float embolden, float spacing) {
  const eng::FontRef& base = eng::Font::get_default();
  return base ? base->with_variation({.embolden = embolden, .glyph_spacing = spacing}) : nullptr;
}
