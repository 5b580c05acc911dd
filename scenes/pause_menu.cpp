// scenes/pause_menu: the pause menu, a PauseMenu canvas layer (40, over the HUD) laid out on the
// 1280×720 base canvas:
//   Backdrop   the whole screen (shaders/pause_backdrop.shader)
//   Root       the whole screen in the menus' theme
//     Center   holding the Panel: Kicker, KillsCaption "УБИЙСТВА", KillsValue, RecordLabel,
//              ResumeButton "ПРОДОЛЖИТЬ", SettingsButton "НАСТРОЙКИ", RestartButton
//              "НАЧАТЬ ЗАНОВО", InviteButton "ПРИГЛАСИТЬ ДРУГА", ExitButton "В ЛОББИ", InviteHint
//     SettingsWindow  the modal settings window (scenes/settings_window), over the panel, which
//                     the menu hides while the window is open

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/menu_theme.h"
#include "scripts/pause_menu.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

constexpr const char* BACKDROP_SHADER = "shaders/pause_backdrop.shader";

// Hands the node to its parent and returns a raw pointer of the node's own type, so the caller can
// go on setting up a node the tree already owns.
template <class T>
T* add(eng::Node* parent, std::unique_ptr<T> node) {
  return parent->add_child(std::move(node));
}

// Size and colour are overrides on the label itself, so they hold whatever the inherited theme
// says. Ignoring the mouse keeps the text from taking presses.
eng::Label* label(eng::Node* parent, const char* name, const char* text, int size,
                  const Color& color) {
  auto* l = add(parent, std::make_unique<eng::Label>(name, text));
  l->add_theme_font_size_override("font_size", size);
  l->add_theme_color_override("font_color", color);
  l->set_horizontal_alignment(eng::HAlign::CENTER);
  l->set_mouse_filter(Control::MouseFilter::IGNORE);
  return l;
}

// The minimum of 320 by 46 is a floor: a longer caption or a wider column can still widen the
// button. InviteHint uses the same 320 width.
eng::Button* button(eng::Node* parent, const char* name, const char* text) {
  auto* b = add(parent, std::make_unique<eng::Button>(name, text));
  b->set_custom_minimum_size(Vector2(320.0f, 46.0f));
  return b;
}

std::unique_ptr<eng::Node> build_pause_menu() {
  auto menu = std::make_unique<PauseMenu>();
  menu->set_layer(40);

  auto* backdrop = add(menu.get(), std::make_unique<eng::ColorRect>("Backdrop"));
  backdrop->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Each build makes its own material, so changing "amount" in one menu leaves any other menu's
  // backdrop alone.
  auto material = std::make_shared<eng::CanvasMaterial>(eng::load_canvas_shader(BACKDROP_SHADER));
  material->set_shader_parameter("amount", 0.0f);
  backdrop->set_material(material);
  backdrop->set_mouse_filter(Control::MouseFilter::STOP);  // the battle behind takes no press

  auto* root = add(menu.get(), std::make_unique<Control>("Root"));
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The theme sits on Root, so it covers the panel and the settings window; Backdrop is Root's
  // sibling and stays outside it.
  root->set_theme(MenuTheme::get());
  // Root covers the whole screen above Backdrop, so it must let the mouse through; the backdrop is
  // the one that stops presses beside the panel.
  root->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* center = add(root, std::make_unique<eng::CenterContainer>("Center"));
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  center->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* panel = add(center, std::make_unique<eng::PanelContainer>("Panel"));
  panel->set_theme_type_variation("WindowPanel");
  auto* column = add(panel, std::make_unique<eng::VBoxContainer>("Column"));
  column->add_theme_constant_override("separation", 10);
  column->set_mouse_filter(Control::MouseFilter::IGNORE);

  auto* kicker = add(column, std::make_unique<eng::Label>("Kicker", "БОЙ ПРИОСТАНОВЛЕН"));
  kicker->set_theme_type_variation("KickerLabel");
  kicker->set_horizontal_alignment(eng::HAlign::CENTER);
  kicker->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* caption = label(column, "KillsCaption", "УБИЙСТВА", 13, MenuTheme::DIM_TEXT);
  // Without a caps font the override is skipped and the label keeps the theme's font; KillsValue
  // below does the same.
  if (eng::FontRef caps = MenuTheme::caps_font(0.6f, 2.0f))
    caption->add_theme_font_override("font", caps);
  auto* value = label(column, "KillsValue", "0", 60, MenuTheme::TEXT);
  if (eng::FontRef caps = MenuTheme::caps_font(1.1f, 0.0f))
    value->add_theme_font_override("font", caps);
  label(column, "RecordLabel", "", 15, MenuTheme::TEXT);
  // An empty spacer: with the column's separation of 10 on either side, the buttons start 10 + 6 +
  // 10 = 26 below RecordLabel instead of 10.
  auto* gap = add(column, std::make_unique<Control>("Gap"));
  gap->set_custom_minimum_size(Vector2(0.0f, 6.0f));
  gap->set_mouse_filter(Control::MouseFilter::IGNORE);

  button(column, "ResumeButton", "ПРОДОЛЖИТЬ")->set_theme_type_variation("PrimaryButton");
  button(column, "SettingsButton", "НАСТРОЙКИ");
  button(column, "RestartButton", "НАЧАТЬ ЗАНОВО");
  button(column, "InviteButton", "ПРИГЛАСИТЬ ДРУГА");
  button(column, "ExitButton", "В ЛОББИ");
  auto* hint = label(column, "InviteHint", "", 13, MenuTheme::DIM_TEXT);
  // A wrapping label needs a width to wrap at, hence the fixed minimum of 320; the zero height
  // lets it grow with its lines.
  hint->set_autowrap(true);
  hint->set_custom_minimum_size(Vector2(320.0f, 0.0f));
  // The window is looked up when a menu is built, not when the scene is registered, so the two
  // scenes may be registered in either order. If none comes back, the menu is built without it.
  // Being added after Center puts it over the panel.
  if (std::unique_ptr<eng::Node> settings =
          eng::SceneRegistry::global().instantiate("scenes/settings_window"))
    root->add_child(std::move(settings));
  return menu;
}

}  // namespace

void register_pause_menu_scene(eng::SceneRegistry& scenes) {
  scenes.add("scenes/pause_menu", build_pause_menu);
}
