// scenes/settings_window: the settings window (root SettingsWindow), in its modal form; the
// lobby sets `embedded` on its instance before adding it. Laid out on the 1280×720 base canvas
// widened to the window's aspect:
//   Dim                 the whole screen, dark (the modal form's backdrop)
//   Layout              the whole screen within margins; the window panel centred in it:
//     Header            "НАСТРОЙКИ" and CloseButton
//     two columns       controls, sound and graphics on the left; the crosshair with its
//                       preview and the touch buttons (TouchButtons) on the right
//     EmbeddedHint      under the columns (the embedded form only)
//   TouchPreviewCard    the touch controls' miniature (TouchPreview), placed by the window
//                       left of TouchButtons while those sliders are used

#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "scenes/scenes.h"
#include "scripts/crosshair.h"
#include "scripts/lobby_theme.h"
#include "scripts/settings_window.h"
#include "scripts/touch_controls.h"

namespace {

using eng::Control;
using eng::Vector2;

// The least width of the panel, not a fixed one: wider content would still push it out. On a
// 1280-wide canvas it leaves (1280 - 940) / 2 = 170 at each side.
constexpr float WINDOW_WIDTH = 940.0f;

// For nodes that only show or arrange things: the parent takes ownership, the mouse is ignored,
// and the typed pointer comes back for further set-up. Sliders, buttons and check boxes go in with
// add_child instead, since they must receive clicks.
template <class T>
T* show(eng::Node* parent, std::unique_ptr<T> node) {
  T* added = parent->add_child(std::move(node));
  added->set_mouse_filter(Control::MouseFilter::IGNORE);
  return added;
}

// A null variation keeps the theme's plain label look. The text may stay empty, as it does for the
// value labels.
eng::Label* label(eng::Node* parent, const char* name, const char* variation,
                  const std::string& text = "") {
  auto* l = show(parent, std::make_unique<eng::Label>(name, text));
  if (variation) l->set_theme_type_variation(variation);
  return l;
}

eng::VBoxContainer* column(eng::Node* parent, const char* name, int separation) {
  auto* c = show(parent, std::make_unique<eng::VBoxContainer>(name));
  c->add_theme_constant_override("separation", separation);
  return c;
}

eng::HBoxContainer* row(eng::Node* parent, const char* name, int separation) {
  auto* r = show(parent, std::make_unique<eng::HBoxContainer>(name));
  r->add_theme_constant_override("separation", separation);
  return r;
}

// A caption with its value text on the right; what the setting is set with goes below.
eng::VBoxContainer* setting(eng::Node* parent, const std::string& base, const char* caption,
                            const char* value) {
  // The names follow from `base`: slider(left, "Sens", ...) makes SensSetting, with SensValue in
  // its Head and SensSlider below. Code that looks the nodes up by name depends on this pattern.
  auto* block = column(parent, (base + "Setting").c_str(), 3);
  auto* head = row(block, "Head", 8);
  // The caption takes the spare width of the row, which pushes the value to the right edge.
  label(head, "Caption", nullptr, caption)->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // Null means a setting without a value text, as for the shadows; its head then holds the caption
  // alone.
  if (value) {
    auto* v = label(head, value, "ValueLabel");
    v->set_horizontal_alignment(eng::HAlign::RIGHT);
  }
  return block;
}

// Sets the step but neither range nor value. Sensitivity moves by 0.05, the field of view and the
// volume by 1, the sizes and opacities by 5.
eng::HSlider* slider(eng::Node* parent, const std::string& base, const char* caption, double step) {
  auto* block = setting(parent, base, caption, (base + "Value").c_str());
  auto* s = block->add_child(std::make_unique<eng::HSlider>(base + "Slider"));
  s->set_step(step);
  s->set_custom_minimum_size(Vector2(0.0f, 20.0f));
  return s;
}

void section_caption(eng::Node* parent, const char* name, const char* text) {
  auto* c = label(parent, name, "CaptionLabel", text);
  // The accent is an override on this label alone; the preview card's caption uses the same
  // variation and keeps the theme's colour.
  c->add_theme_color_override("font_color", LobbyTheme::ACCENT);
}

// Builds the whole tree detached and hands it to the caller. The raw pointers stay valid meanwhile
// because `window` owns every node added. The root's children go in from back to front: Dim,
// Layout, TouchPreviewCard.
std::unique_ptr<eng::Node> build_settings_window() {
  auto window = std::make_unique<SettingsWindow>("SettingsWindow");
  window->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Set on the root so that the variation names used below, such as LobbyPanel and ValueLabel, are
  // looked up in the lobby's theme.
  window->set_theme(LobbyTheme::get());

  // Not added through show: with the mouse ignored, the backdrop would let clicks through to
  // whatever lies behind the window.
  auto* dim = window->add_child(std::make_unique<eng::ColorRect>("Dim", eng::Color(0.0f, 0.0f, 0.02f, 0.62f)));
  dim->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);

  auto* layout = show(window.get(), std::make_unique<eng::MarginContainer>("Layout"));
  layout->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  for (const char* side : {"margin_left", "margin_right"}) layout->add_theme_constant_override(side, 16);
  layout->add_theme_constant_override("margin_top", 40);
  layout->add_theme_constant_override("margin_bottom", 40);

  auto* panel = layout->add_child(std::make_unique<eng::PanelContainer>("Window"));
  panel->set_theme_type_variation("LobbyPanel");
  // Shrinking on both axes keeps the panel at its minimum size in the middle; filling would
  // stretch it over the whole area within the margins. The zero minimum height below leaves the
  // height to the content.
  panel->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  panel->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  panel->set_custom_minimum_size(Vector2(WINDOW_WIDTH, 0.0f));
  auto* content = column(panel, "Content", 12);

  auto* header = row(content, "Header", 8);
  label(header, "Title", "TitleLabel", "НАСТРОЙКИ")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* close = header->add_child(std::make_unique<eng::Button>("CloseButton", "✕"));
  close->set_theme_type_variation("ArrowButton");
  close->set_custom_minimum_size(Vector2(34.0f, 30.0f));
  close->set_tooltip_text("Закрыть (Esc)");
  // Without keyboard focus a clicked button does not go on to catch keys such as Space or Enter.
  // The check boxes and the resolution list are set the same way.
  close->set_focus_mode(Control::FocusMode::NONE);

  auto* columns = row(content, "Columns", 28);
  auto* left = column(columns, "Left", 10);
  // Both columns expand with equal weight, so they share the width evenly unless one needs more:
  // at most (940 - 28) / 2 = 456 each at the minimum width, less the panel's own padding.
  left->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* right = column(columns, "Right", 10);
  right->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  // Left: controls, sound, graphics.
  section_caption(left, "ControlsCaption", "УПРАВЛЕНИЕ");
  slider(left, "Sens", "Чувствительность мыши", 0.05);
  slider(left, "Fov", "Поле зрения", 1.0);
  auto* mobile = setting(left, "Mobile", "Сенсорное управление", "MobileValue");
  // Starts empty, like ShadowButtons and ColorSwatches: the builder makes only the named row that
  // holds the choices.
  row(mobile, "MobileButtons", 6);
  section_caption(left, "SoundCaption", "ЗВУК");
  slider(left, "Volume", "Громкость", 1.0);
  section_caption(left, "GraphicsCaption", "ГРАФИКА");
  auto* shadows = setting(left, "Shadows", "Тени", nullptr);
  row(shadows, "ShadowButtons", 6);
  auto* checks = row(left, "Checks", 16);
  auto* stats = checks->add_child(std::make_unique<eng::CheckBox>("StatsCheck", "Статистика кадра"));
  stats->set_focus_mode(Control::FocusMode::NONE);
  stats->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* fullscreen =
      checks->add_child(std::make_unique<eng::CheckButton>("FullscreenCheck", "Полный экран"));
  fullscreen->set_focus_mode(Control::FocusMode::NONE);
  fullscreen->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* resolution_row = row(left, "ResolutionRow", 10);
  auto* resolution_caption = label(resolution_row, "Caption", nullptr, "Разрешение");
  resolution_caption->set_vertical_alignment(eng::VAlign::CENTER);
  auto* option = resolution_row->add_child(std::make_unique<eng::OptionButton>("ResolutionOption"));
  option->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  option->set_focus_mode(Control::FocusMode::NONE);

  // Right: the crosshair and the touch buttons.
  section_caption(right, "CrosshairCaption", "ПРИЦЕЛ");
  auto* crosshair_row = row(right, "CrosshairRow", 14);
  auto* crosshair_settings = column(crosshair_row, "CrosshairSettings", 10);
  // The sliders take what the preview box leaves, so the box stays near its 96 minimum while this
  // column stretches.
  crosshair_settings->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* colors = setting(crosshair_settings, "Color", "Цвет", "ColorValue");
  row(colors, "ColorSwatches", 6);
  slider(crosshair_settings, "Size", "Размер", 5.0);
  slider(crosshair_settings, "Alpha", "Прозрачность", 5.0);
  auto* preview_box = show(crosshair_row, std::make_unique<eng::PanelContainer>("PreviewBox"));
  preview_box->set_theme_type_variation("LobbyPanel");
  preview_box->set_custom_minimum_size(Vector2(96.0f, 96.0f));
  preview_box->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // A panel container sizes its direct child to fill it, which would override the crosshair's
  // anchors. The plain control in between takes that stretching and leaves the anchors in force.
  auto* preview_area = show(preview_box, std::make_unique<Control>("Area"));
  auto* crosshair = show(preview_area, std::make_unique<Crosshair>("CrosshairPreview"));
  // All four anchors at one half tie the crosshair to the centre of the area whatever its size: in
  // an area of 80 by 80 they meet at (40, 40).
  crosshair->set_anchor(eng::SIDE_LEFT, 0.5f);
  crosshair->set_anchor(eng::SIDE_RIGHT, 0.5f);
  crosshair->set_anchor(eng::SIDE_TOP, 0.5f);
  crosshair->set_anchor(eng::SIDE_BOTTOM, 0.5f);

  section_caption(right, "TouchCaption", "СЕНСОРНЫЕ КНОПКИ");
  // The two sliders have a column of their own so that the window can find them as one block when
  // it places the preview card beside them.
  auto* touch_buttons = column(right, "TouchButtons", 10);
  slider(touch_buttons, "ButtonSize", "Размер кнопок", 5.0);
  slider(touch_buttons, "ButtonAlpha", "Прозрачность кнопок", 5.0);

  // Built in both forms, because `embedded` is set on the finished instance and is not yet known
  // here.
  auto* hint = label(content, "EmbeddedHint", "HintLabel",
                     "Изменения применяются сразу и сохраняются автоматически   ·   Esc — назад");
  hint->set_horizontal_alignment(eng::HAlign::CENTER);

  // The card with the touch controls' miniature: the window places it by itself.
  auto* card = show(window.get(), std::make_unique<eng::PanelContainer>("TouchPreviewCard"));
  card->set_theme_type_variation("LobbyPanel");
  auto card_style = std::make_shared<eng::StyleBoxFlat>();  // opaque: it lies over the settings
  card_style->bg_color = eng::Color(0.05f, 0.055f, 0.075f, 0.98f);
  card_style->set_corner_radius_all(10.0f);
  card_style->set_border_width_all(1.0f);
  card_style->border_color = eng::Color(1.0f, 0.62f, 0.18f, 0.45f);
  card_style->set_content_margin_all(14.0f);
  // Replaces the LobbyPanel background on this card only; other panels keep theirs. With the 14
  // padding on both sides, the 300-wide miniature makes the card at least 328 wide.
  card->add_theme_stylebox_override("panel", card_style);
  auto* card_column = column(card, "Column", 6);
  label(card_column, "Caption", "CaptionLabel", "ТАК ВЫГЛЯДЯТ КНОПКИ");
  auto preview = std::make_unique<TouchControls>("TouchPreview");
  // Set before the node joins the tree, so that it never enters as live controls. show then also
  // makes it ignore the mouse, and the move leaves `preview` empty, so all set-up has to come
  // first.
  preview->preview = true;
  preview->set_custom_minimum_size(Vector2(300.0f, 110.0f));
  show(card_column, std::move(preview));
  return window;
}

}  // namespace

void register_settings_window_scene(eng::SceneRegistry& scenes) {
  // Registers the builder function rather than a built window, so each instance gets its own tree
  // and the lobby's embedded one shares no nodes with the modal one.
  scenes.add("scenes/settings_window", build_settings_window);
}
