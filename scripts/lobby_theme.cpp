/*
 * Assembles a complete theme from flat boxes, colours and font variations on the first call of
 * get(), then hands out the same shared object, so an edit through one holder shows for all.
 * make() fills the base types first, then the variations built on them; box() supplies the
 * styleboxes, while button_styles() and label_style() tie a variation to its base type.
 * add_menu_styles() writes only into the theme it is given, which lets it serve both the theme
 * under construction and one owned by a menu.
 */
#include "scripts/lobby_theme.h"

#include <memory>

#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace {

using eng::Color;
using eng::StyleBoxRef;

// The horizontal margin goes to the left and right sides, the vertical one to the top and bottom:
// box(accent, 8, 24, 12) keeps 24 at each side and 12 above and below, with corners of 8. The
// border defaults to a transparent colour of width 0, so callers name it only where they want a
// frame.
StyleBoxRef box(Color bg, float radius, float margin_h, float margin_v, Color border = Color(0, 0, 0, 0),
                float border_width = 0.0f) {
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = bg;
  s->set_corner_radius_all(radius);
  s->content_margin[eng::SIDE_LEFT] = s->content_margin[eng::SIDE_RIGHT] = margin_h;
  s->content_margin[eng::SIDE_TOP] = s->content_margin[eng::SIDE_BOTTOM] = margin_v;
  s->border_color = border;
  s->set_border_width_all(border_width);
  // A fill with alpha 0 switches the centre off and leaves just the border. The focus boxes depend
  // on this to be a bare frame; a fill of alpha 0.02 still counts as a centre.
  s->draw_center = bg.a > 0.0f;
  return s;
}

// The five boxes share one type, so arguments in the wrong order compile without a complaint: keep
// normal, hover, pressed, hover_pressed, disabled. Callers give all five the same margins, which
// keeps the text from shifting when the state changes.
void button_styles(eng::Theme& t, const char* type, StyleBoxRef normal, StyleBoxRef hover,
                   StyleBoxRef pressed, StyleBoxRef hover_pressed, StyleBoxRef disabled) {
  t.set_type_variation(type, "Button");
  t.set_stylebox("normal", type, std::move(normal));
  t.set_stylebox("hover", type, std::move(hover));
  t.set_stylebox("pressed", type, std::move(pressed));
  t.set_stylebox("hover_pressed", type, std::move(hover_pressed));
  t.set_stylebox("disabled", type, std::move(disabled));
  // Focus is not a parameter: each variation gets the same half-opaque white frame with corners of
  // 6, whatever radius its other boxes have.
  t.set_stylebox("focus", type, box(Color(0, 0, 0, 0), 6, 0, 0, Color(1, 1, 1, 0.5f), 1));
}

void label_style(eng::Theme& t, const char* type, int size, Color color, const eng::FontRef& font) {
  t.set_type_variation(type, "Label");
  t.set_font_size("font_size", type, size);
  t.set_color("font_color", type, color);
  // A null font writes no entry, so the variation is left to the theme's more general font.
  // HintLabel uses this to stay in the plain weight.
  if (font) t.set_font("font", type, font);
}

eng::ThemeRef make() {
  auto t = std::make_shared<eng::Theme>();
  const eng::FontRef base = eng::Font::get_default();
  t->default_font = base;
  t->default_font_size = 15;
  const Color accent = LobbyTheme::ACCENT;
  // The variations are made from the default font; if there is none, all three stay null instead
  // of being made through a null reference.
  const eng::FontRef bold = base ? base->with_variation({.embolden = 0.8f}) : nullptr;
  const eng::FontRef caps = base ? base->with_variation({.embolden = 0.6f, .glyph_spacing = 2.0f})
                                 : nullptr;
  const eng::FontRef headline =
      base ? base->with_variation({.embolden = 1.2f, .glyph_spacing = 2.0f}) : nullptr;

  // Text.
  t->set_color("font_color", "Label", LobbyTheme::TEXT);
  // With offsets of 0 and 1 and no outline, the shadow falls one unit straight down, which helps
  // light text stand out from a bright background.
  t->set_color("font_shadow_color", "Label", Color(0, 0, 0, 0.45f));
  t->set_constant("shadow_offset_x", "Label", 0);
  t->set_constant("shadow_offset_y", "Label", 1);
  t->set_constant("shadow_outline_size", "Label", 0);
  t->set_constant("line_spacing", "Label", 1);
  label_style(*t, "CaptionLabel", 11, Color(0.6f, 0.64f, 0.7f), caps);
  label_style(*t, "TitleLabel", 17, Color(0.96f, 0.97f, 0.98f), bold);
  label_style(*t, "HeadlineLabel", 30, Color(0.98f, 0.98f, 0.99f), headline);
  label_style(*t, "ValueLabel", 14, Color(0.93f, 0.94f, 0.96f), bold);
  label_style(*t, "HintLabel", 12, LobbyTheme::TEXT_DIM, nullptr);

  // Panels.
  t->set_type_variation("LobbyPanel", "PanelContainer");
  t->set_stylebox("panel", "LobbyPanel",
                  box(LobbyTheme::PANEL, 10, 16, 14, Color(1, 1, 1, 0.07f), 1));
  // A plain PanelContainer gets an empty box without margins, so it can be used for layout without
  // showing or padding anything; the visible card is the LobbyPanel variation.
  t->set_stylebox("panel", "PanelContainer", box(Color(0, 0, 0, 0), 0, 0, 0));

  // Buttons.
  t->set_color("font_color", "Button", LobbyTheme::TEXT);
  t->set_color("font_hover_color", "Button", Color(1, 1, 1));
  t->set_color("font_pressed_color", "Button", accent);
  // Lighter than the accent, so that a button that is held or switched on still reacts to the
  // mouse.
  t->set_color("font_hover_pressed_color", "Button", Color(1.0f, 0.72f, 0.36f));
  t->set_color("font_focus_color", "Button", LobbyTheme::TEXT);
  t->set_color("font_disabled_color", "Button", Color(0.62f, 0.64f, 0.68f, 0.7f));
  // Margins of 12 and 7 are repeated in the hover, pressed and disabled boxes below; change them
  // together or the button's content moves between states.
  t->set_stylebox("normal", "Button", box(Color(0.11f, 0.12f, 0.15f, 0.88f), 6, 12, 7));
  t->set_stylebox("hover", "Button", box(Color(0.17f, 0.18f, 0.22f, 0.94f), 6, 12, 7));
  t->set_stylebox("pressed", "Button", box(Color(0.07f, 0.08f, 0.1f, 0.94f), 6, 12, 7, accent, 1));
  t->set_stylebox("disabled", "Button", box(Color(0.1f, 0.1f, 0.12f, 0.55f), 6, 12, 7));
  t->set_stylebox("focus", "Button", box(Color(0, 0, 0, 0), 6, 0, 0, Color(1, 1, 1, 0.4f), 1));
  t->set_font("font", "Button", bold);
  t->set_font_size("font_size", "Button", 14);
  t->set_color("check_color", "Button", accent);

  // Idle and disabled tabs have no background, only text. The two pressed fills repeat the red,
  // green and blue of ACCENT by hand with alpha 0.16 and 0.22, so a new accent has to be entered
  // here too.
  button_styles(*t, "TabButton", box(Color(0, 0, 0, 0), 6, 16, 8),
                box(Color(1, 1, 1, 0.07f), 6, 16, 8),
                box(Color(1.0f, 0.62f, 0.18f, 0.16f), 6, 16, 8, accent, 1),
                box(Color(1.0f, 0.62f, 0.18f, 0.22f), 6, 16, 8, accent, 1),
                box(Color(0, 0, 0, 0), 6, 16, 8));
  t->set_font("font", "TabButton", caps);
  t->set_font_size("font_size", "TabButton", 13);

  button_styles(*t, "PlayButton", box(accent, 8, 24, 12),
                box(Color(1.0f, 0.7f, 0.3f), 8, 24, 12), box(Color(0.9f, 0.52f, 0.12f), 8, 24, 12),
                box(Color(0.9f, 0.52f, 0.12f), 8, 24, 12),
                box(Color(0.32f, 0.3f, 0.28f, 0.85f), 8, 24, 12));
  t->set_font("font", "PlayButton", headline);
  t->set_font_size("font_size", "PlayButton", 20);
  // The fill is bright orange, so the five enabled states need dark text. A state left out would
  // take its colour from Button, where pressed text is the accent itself and would nearly vanish
  // on this fill.
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color",
                        "font_hover_pressed_color", "font_focus_color"})
    t->set_color(c, "PlayButton", Color(0.09f, 0.07f, 0.05f));
  t->set_color("font_disabled_color", "PlayButton", Color(0.8f, 0.78f, 0.74f, 0.8f));

  // One white at different opacities: 0.06 at rest, 0.16 under the mouse, 0.24 while pressed and
  // 0.02 when disabled.
  button_styles(*t, "ArrowButton", box(Color(1, 1, 1, 0.06f), 16, 8, 2),
                box(Color(1, 1, 1, 0.16f), 16, 8, 2), box(Color(1, 1, 1, 0.24f), 16, 8, 2),
                box(Color(1, 1, 1, 0.24f), 16, 8, 2), box(Color(1, 1, 1, 0.02f), 16, 8, 2));
  t->set_font_size("font_size", "ArrowButton", 16);

  // Fields, bars, sliders.
  t->set_stylebox("normal", "LineEdit",
                  box(Color(0.03f, 0.035f, 0.05f, 0.85f), 6, 10, 7, Color(1, 1, 1, 0.12f), 1));
  t->set_stylebox("focus", "LineEdit", box(Color(0, 0, 0, 0), 6, 0, 0, accent, 1));
  t->set_color("font_color", "LineEdit", Color(0.96f, 0.97f, 0.98f));
  t->set_font_size("font_size", "LineEdit", 15);
  t->set_stylebox("background", "ProgressBar", box(Color(1, 1, 1, 0.1f), 3, 0, 0));
  t->set_stylebox("fill", "ProgressBar", box(accent, 3, 0, 0));
  // The track and its filled part share the radius and the vertical margin of 2, so that they
  // cover the same height; change both together.
  t->set_stylebox("slider", "HSlider", box(Color(1, 1, 1, 0.14f), 2, 0, 2));
  t->set_stylebox("grabber_area", "HSlider", box(accent, 2, 0, 2));
  t->set_color("grabber_color", "HSlider", Color(1, 1, 1));
  t->set_constant("grabber_radius", "HSlider", 8);

  // Adds the shared widget styles to the same theme, so lobby code needs no second call.
  LobbyTheme::add_menu_styles(*t);
  return t;
}

}  // namespace

const eng::ThemeRef& LobbyTheme::get() {
  // A local static is built at the first call, not at program start, so make() asks for the
  // default font only then.
  static const eng::ThemeRef theme = make();
  return theme;
}

// Replaces entries of the same names in the given theme and leaves the rest alone. It sets no font
// and no plain Button entry, so whatever a variation does not define here is up to the host theme.
void LobbyTheme::add_menu_styles(eng::Theme& t) {
  const Color accent = ACCENT;
  const Color border(1, 1, 1, 0.09f);
  // Slot buttons: dark tiles; the selected one glows orange at its edge.
  button_styles(t, "SlotButton", box(Color(0.08f, 0.09f, 0.115f, 0.9f), 7, 4, 4, border, 1),
                box(Color(0.13f, 0.14f, 0.175f, 0.94f), 7, 4, 4, Color(1, 1, 1, 0.22f), 1),
                box(Color(0.2f, 0.13f, 0.06f, 0.94f), 7, 4, 4, accent, 2),
                box(Color(0.25f, 0.16f, 0.07f, 0.96f), 7, 4, 4, Color(1.0f, 0.72f, 0.36f), 2),
                box(Color(0.08f, 0.09f, 0.1f, 0.5f), 7, 4, 4, border, 1));
  // Swatch buttons: a frame around the colour; the chosen one framed in orange.
  button_styles(t, "SwatchButton", box(Color(1, 1, 1, 0.04f), 6, 0, 0, Color(1, 1, 1, 0.14f), 2),
                box(Color(1, 1, 1, 0.08f), 6, 0, 0, Color(1, 1, 1, 0.45f), 2),
                box(Color(1, 1, 1, 0.06f), 6, 0, 0, accent, 2),
                box(Color(1, 1, 1, 0.1f), 6, 0, 0, Color(1.0f, 0.74f, 0.4f), 2),
                box(Color(1, 1, 1, 0.02f), 6, 0, 0, Color(1, 1, 1, 0.06f), 2));
  // Segment buttons: one choice of a row; the chosen one filled orange with dark text.
  button_styles(t, "SegmentButton", box(Color(0.1f, 0.11f, 0.14f, 0.9f), 5, 10, 6, border, 1),
                box(Color(0.16f, 0.17f, 0.21f, 0.95f), 5, 10, 6, Color(1, 1, 1, 0.2f), 1),
                box(Color(1.0f, 0.62f, 0.18f, 0.92f), 5, 10, 6),
                box(Color(1.0f, 0.7f, 0.3f, 0.96f), 5, 10, 6),
                box(Color(0.1f, 0.1f, 0.12f, 0.5f), 5, 10, 6));
  t.set_font_size("font_size", "SegmentButton", 13);
  t.set_color("font_color", "SegmentButton", Color(0.84f, 0.86f, 0.9f));
  t.set_color("font_hover_color", "SegmentButton", Color(1, 1, 1));
  // Both pressed states need their own dark colour: the orange text that this theme's Button uses
  // for them would be lost on the orange fill.
  t.set_color("font_pressed_color", "SegmentButton", Color(0.1f, 0.07f, 0.04f));
  t.set_color("font_hover_pressed_color", "SegmentButton", Color(0.1f, 0.07f, 0.04f));
  // Tooltips: a dark card with an orange hairline.
  t.set_stylebox("panel", "TooltipPanel",
                 box(Color(0.04f, 0.045f, 0.06f, 0.97f), 6, 11, 8, Color(1.0f, 0.62f, 0.18f, 0.4f), 1));
  t.set_color("font_color", "TooltipLabel", Color(0.92f, 0.93f, 0.95f));
  t.set_font_size("font_size", "TooltipLabel", 13);
  t.set_constant("line_spacing", "TooltipLabel", 2);
}
