// scenes/death_screen: the result screen, a DeathScreen canvas layer (40, over the HUD) laid
// out on the 1280×720 base canvas and fitting its height without scrolling:
//   Backdrop   the whole screen (shaders/result_backdrop.shader), a dull red tint
//   Root       the whole screen in the menus' theme; in its middle the Panel:
//     Kicker, Title "ВЫ ПОГИБЛИ", AccentBar (red)
//     Body: the outcome (KillsCaption "УБИЙСТВА", KillsValue, RecordLabel, FooterGap,
//           TimeLabel) beside the Stats card (DurationLabel; KillsTile, HeadshotTile,
//           AccuracyTile, StreakTile, each Caption, Value, Extra, Note; RankIcon, RankTitle,
//           XpProgress, XpBar, XpGained, XpBreakdown, RankUpLabel "НОВОЕ ЗВАНИЕ!")
//     Buttons: PlayAgainButton "ЕЩЁ РАЗ", LobbyButton "В ЛОББИ"

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "scenes/scenes.h"
#include "scripts/death_screen.h"
#include "scripts/menu_theme.h"
#include "scripts/rank_icon.h"
#include "scripts/xp_bar.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

constexpr const char* BACKDROP_SHADER = "shaders/result_backdrop.shader";
const Color DEFEAT_RED(0.92f, 0.2f, 0.16f);

// The parent owns the node from here on. The raw pointer handed back keeps the concrete type, so a
// builder can go on setting the node up, and it is good only while the parent keeps the node.
template <class T>
T* add(eng::Node* parent, std::unique_ptr<T> node) {
  return parent->add_child(std::move(node));
}

// Size and colour are overrides on the label itself, which win over the theme's. The label ignores
// the mouse, so a press on the text goes to the control under it.
eng::Label* label(eng::Node* parent, const char* name, const char* text, int size,
                  const Color& color = MenuTheme::TEXT) {
  auto* l = add(parent, std::make_unique<eng::Label>(name, text));
  l->add_theme_font_size_override("font_size", size);
  l->add_theme_color_override("font_color", color);
  l->set_mouse_filter(Control::MouseFilter::IGNORE);
  return l;
}

// Swaps the font only when MenuTheme::caps_font returns one; otherwise the label stays on the
// theme's font with its size and colour already set. The text is not converted, so callers pass it
// in capitals.
eng::Label* caps(eng::Node* parent, const char* name, const char* text, int size,
                 const Color& color, float embolden = 0.7f, float spacing = 2.0f) {
  eng::Label* l = label(parent, name, text, size, color);
  if (eng::FontRef font = MenuTheme::caps_font(embolden, spacing))
    l->add_theme_font_override("font", font);
  return l;
}

eng::VBoxContainer* column(eng::Node* parent, const char* name, int separation) {
  auto* c = add(parent, std::make_unique<eng::VBoxContainer>(name));
  c->add_theme_constant_override("separation", separation);
  c->set_mouse_filter(Control::MouseFilter::IGNORE);
  return c;
}

eng::HBoxContainer* row(eng::Node* parent, const char* name, int separation) {
  auto* r = add(parent, std::make_unique<eng::HBoxContainer>(name));
  r->add_theme_constant_override("separation", separation);
  r->set_mouse_filter(Control::MouseFilter::IGNORE);
  return r;
}

// Each call makes a new style box, so altering one card later leaves the others as they are. The
// faint border is common to the tiles and to the card round them.
eng::StyleBoxRef card_style(const Color& fill, float radius, float margin) {
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = fill;
  s->set_corner_radius_all(radius);
  s->set_border_width_all(1.0f);
  s->border_color = Color(1.0f, 1.0f, 1.0f, 0.06f);
  s->set_content_margin_all(margin);
  return s;
}

// A counting tile: its caption over the value with its extra beside it, and a note under them.
void tile(eng::Node* parent, const char* name, const char* caption) {
  // All tiles use the same child names, so a lookup has to go through the tile's own:
  // KillsTile/Column/Line/Value and StreakTile/Column/Line/Value are different labels.
  auto* t = add(parent, std::make_unique<eng::PanelContainer>(name));
  t->add_theme_stylebox_override("panel", card_style(Color(1.0f, 1.0f, 1.0f, 0.04f), 8.0f, 10.0f));
  t->set_custom_minimum_size(Vector2(128.0f, 0.0f));
  t->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* c = column(t, "Column", 2);
  caps(c, "Caption", caption, 11, MenuTheme::DIM_TEXT, 0.5f, 1.5f);
  auto* line = row(c, "Line", 6);
  // Value and Extra both shrink to the bottom of the line, so the size 15 text sits low beside the
  // size 30 one.
  caps(line, "Value", "0", 30, MenuTheme::TEXT, 0.9f, 0.0f)->set_v_size_flags(eng::SIZE_SHRINK_END);
  auto* extra = label(line, "Extra", "", 15, MenuTheme::ACCENT);
  extra->set_v_size_flags(eng::SIZE_SHRINK_END);
  label(c, "Note", "", 12, MenuTheme::DIM_TEXT);
}

void build_stats(eng::Node* body) {
  auto* card = add(body, std::make_unique<eng::PanelContainer>("Stats"));
  card->add_theme_stylebox_override("panel",
                                    card_style(Color(0.0f, 0.0f, 0.0f, 0.28f), 10.0f, 16.0f));
  card->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* c = column(card, "Column", 10);
  label(c, "DurationLabel", "", 14, MenuTheme::DIM_TEXT);
  // Four tiles of at least 128 with three gaps of 8 make 536. The card's margins of 16 bring that
  // to 568, and with the 26 gap and the 250 outcome column the body needs at least 844 of the 1280
  // base width. A fifth tile would add 136.
  auto* tiles = row(c, "Tiles", 8);
  tile(tiles, "KillsTile", "УБИЙСТВА");
  tile(tiles, "HeadshotTile", "В ГОЛОВУ");
  tile(tiles, "AccuracyTile", "ТОЧНОСТЬ");
  tile(tiles, "StreakTile", "ЛУЧШАЯ СЕРИЯ");

  auto* rank = row(c, "Rank", 14);
  auto* icon = add(rank, std::make_unique<RankIcon>());
  icon->set_custom_minimum_size(Vector2(56.0f, 56.0f));
  icon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* progress = column(rank, "Progress", 4);
  progress->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* head = row(progress, "Head", 10);
  caps(head, "RankTitle", "", 17, MenuTheme::TEXT);
  auto* gained = caps(head, "XpGained", "", 15, MenuTheme::ACCENT, 0.6f, 1.0f);
  // The right alignment shows only because the label is stretched over the rest of the row; at its
  // text's own width it would sit straight after the rank title.
  gained->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  gained->set_horizontal_alignment(eng::HAlign::RIGHT);
  auto* bar = add(progress, std::make_unique<XpBar>());
  bar->set_custom_minimum_size(Vector2(300.0f, 10.0f));
  bar->set_mouse_filter(Control::MouseFilter::IGNORE);
  label(progress, "XpProgress", "", 13, MenuTheme::DIM_TEXT);
  label(c, "XpBreakdown", "", 13, MenuTheme::DIM_TEXT);
  auto* up = caps(c, "RankUpLabel", "НОВОЕ ЗВАНИЕ!", 15, MenuTheme::GOLD, 0.8f, 3.0f);
  up->set_horizontal_alignment(eng::HAlign::CENTER);
}

std::unique_ptr<eng::Node> build_death_screen() {
  auto screen = std::make_unique<DeathScreen>();
  screen->set_layer(40);

  auto* backdrop = add(screen.get(), std::make_unique<eng::ColorRect>("Backdrop"));
  backdrop->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Made anew for each screen, so a parameter changed on it later does not reach another
  // instance's backdrop.
  auto material = std::make_shared<eng::CanvasMaterial>(eng::load_canvas_shader(BACKDROP_SHADER));
  material->set_shader_parameter("tint", Color(0.16f, 0.025f, 0.02f));
  material->set_shader_parameter("amount", 0.0f);
  backdrop->set_material(material);
  backdrop->set_mouse_filter(Control::MouseFilter::STOP);  // nothing behind it takes a press

  auto* root = add(screen.get(), std::make_unique<Control>("Root"));
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The theme reaches what lies under Root, where the WindowPanel, KickerLabel and PrimaryButton
  // variations are used; the backdrop, a sibling, stays outside it.
  root->set_theme(MenuTheme::get());
  // Root covers the backdrop, so it must ignore the mouse: presses beside the panel then fall
  // through to the backdrop, which stops them.
  root->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* center = add(root, std::make_unique<eng::CenterContainer>("Center"));
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  center->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* panel = add(center, std::make_unique<eng::PanelContainer>("Panel"));
  panel->set_theme_type_variation("WindowPanel");
  auto* c = column(panel, "Column", 8);

  auto* kicker = add(c, std::make_unique<eng::Label>("Kicker", "БОЙ ОКОНЧЕН"));
  kicker->set_theme_type_variation("KickerLabel");
  kicker->set_mouse_filter(Control::MouseFilter::IGNORE);
  // The accent red moved 15% towards white: (0.92, 0.2, 0.16) becomes about (0.93, 0.32, 0.29).
  caps(c, "Title", "ВЫ ПОГИБЛИ", 46, DEFEAT_RED.lerp(Color(1.0f, 1.0f, 1.0f), 0.15f), 1.1f, 3.0f);
  auto* bar = add(c, std::make_unique<eng::ColorRect>("AccentBar", DEFEAT_RED));
  bar->set_custom_minimum_size(Vector2(72.0f, 4.0f));
  // Keeps the bar 72 wide at the left; filling the column would turn it into a full-width rule.
  bar->set_h_size_flags(eng::SIZE_SHRINK_BEGIN);
  bar->set_mouse_filter(Control::MouseFilter::IGNORE);

  auto* body = row(c, "Body", 26);
  auto* outcome = column(body, "Outcome", 6);
  outcome->set_custom_minimum_size(Vector2(250.0f, 0.0f));
  caps(outcome, "KillsCaption", "УБИЙСТВА", 13, MenuTheme::DIM_TEXT, 0.6f, 2.0f);
  caps(outcome, "KillsValue", "0", 72, MenuTheme::TEXT, 1.1f, 0.0f);
  auto* record = label(outcome, "RecordLabel", "", 15, MenuTheme::TEXT);
  record->set_autowrap(true);
  // A wrapping label does not claim its text's full width, so this minimum gives it a line to
  // break at.
  record->set_custom_minimum_size(Vector2(250.0f, 0.0f));
  // An empty spacer: with the column's separation of 6 on both sides, the time label starts 6 + 10
  // + 6 = 22 below the record.
  auto* gap = add(outcome, std::make_unique<Control>("FooterGap"));
  gap->set_custom_minimum_size(Vector2(0.0f, 10.0f));
  gap->set_mouse_filter(Control::MouseFilter::IGNORE);
  label(outcome, "TimeLabel", "", 14, MenuTheme::DIM_TEXT);
  build_stats(body);

  auto* buttons = row(c, "Buttons", 12);
  buttons->set_alignment(eng::BoxContainer::Alignment::CENTER);
  auto* again = add(buttons, std::make_unique<eng::Button>("PlayAgainButton", "ЕЩЁ РАЗ"));
  again->set_theme_type_variation("PrimaryButton");
  again->set_custom_minimum_size(Vector2(220.0f, 48.0f));
  auto* lobby = add(buttons, std::make_unique<eng::Button>("LobbyButton", "В ЛОББИ"));
  lobby->set_custom_minimum_size(Vector2(220.0f, 48.0f));
  return screen;
}

}  // namespace

void register_death_screen_scene(eng::SceneRegistry& scenes) {
  // Hands over only the builder; the shader is loaded and the nodes are made when the builder
  // runs.
  scenes.add("scenes/death_screen", build_death_screen);
}
