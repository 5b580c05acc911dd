// scenes/lobby: the lobby's interface layer over the 3D lobby, laid out on the 1280×720 base
// canvas widened to the window's aspect (a phone's 2340×1080 gives 1560×720).
//   ArsenalPanel   the arsenal section: the plate on the right (x from the right edge −480),
//                  from the sections' top to the bottom margin; DragArea over the rest,
//                  DragHint under the stand

#include "scenes/lobby.h"

#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "scenes/scenes.h"
#include "scripts/arsenal_panel.h"
#include "scripts/lobby_theme.h"

namespace {

using eng::Control;
using eng::LayoutPreset;
using eng::Vector2;

constexpr float PLATE_WIDTH = 464.0f;
constexpr float MARGIN = 16.0f;

template <class T>
T* add(eng::Node* parent, std::unique_ptr<T> node) {
  return parent->add_child(std::move(node));
}

// Interface pieces that only show: they let the pointer through to what lies under them.
template <class T>
T* show(eng::Node* parent, std::unique_ptr<T> node) {
  T* added = parent->add_child(std::move(node));
  added->set_mouse_filter(Control::MouseFilter::IGNORE);
  return added;
}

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

// A hairline across its container.
eng::ColorRect* separator(eng::Node* parent, const char* name) {
  auto* line = show(parent, std::make_unique<eng::ColorRect>(name, eng::Color(1, 1, 1, 0.08f)));
  line->set_custom_minimum_size(Vector2(0.0f, 1.0f));
  return line;
}

// Anchored to one side of the screen: `anchor_left`/`anchor_right` in fractions of the
// width, the offsets from them, and the sections' vertical band.
void band(Control* c, float anchor_left, float left, float anchor_right, float right) {
  c->set_anchor(eng::SIDE_LEFT, anchor_left);
  c->set_anchor(eng::SIDE_RIGHT, anchor_right);
  c->set_anchor(eng::SIDE_TOP, 0.0f);
  c->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  c->set_offset(eng::SIDE_LEFT, left);
  c->set_offset(eng::SIDE_RIGHT, right);
  c->set_offset(eng::SIDE_TOP, LOBBY_SECTION_TOP);
  c->set_offset(eng::SIDE_BOTTOM, -LOBBY_SECTION_BOTTOM);
}

// One characteristic: the caption on the left, the value text and (for three rows) a bar.
void stat_row(eng::Node* parent, const char* caption, const char* value, const char* bar) {
  auto* r = row(parent, (std::string(caption) + "Row").c_str(), 12);
  auto* c = label(r, caption, "CaptionLabel");
  c->set_custom_minimum_size(Vector2(150.0f, 0.0f));
  c->set_vertical_alignment(eng::VAlign::CENTER);
  auto* right = column(r, "Column", 4);
  right->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  label(right, value, "ValueLabel");
  if (bar) {
    auto* b = show(right, std::make_unique<eng::ProgressBar>(bar));
    b->set_custom_minimum_size(Vector2(0.0f, 5.0f));
  }
}

}  // namespace

std::unique_ptr<ArsenalPanel> build_arsenal_panel() {
  auto panel = std::make_unique<ArsenalPanel>();
  panel->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);

  // The drag area: everything left of the plate, where the stand floats.
  auto* drag = add(panel.get(), std::make_unique<Control>("DragArea"));
  band(drag, 0.0f, 0.0f, 1.0f, -PLATE_WIDTH - 2.0f * MARGIN);
  auto* hint = label(drag, "DragHint", "HintLabel",
                     "Перетащите мышью — повернуть   ·   колесо — приблизить");
  hint->set_horizontal_alignment(eng::HAlign::CENTER);
  hint->set_autowrap(true);
  hint->set_anchor(eng::SIDE_TOP, 1.0f);
  hint->set_anchor(eng::SIDE_RIGHT, 1.0f);
  hint->set_anchor(eng::SIDE_BOTTOM, 1.0f);
  hint->set_offset(eng::SIDE_LEFT, 24.0f);
  hint->set_offset(eng::SIDE_RIGHT, -24.0f);
  hint->set_offset(eng::SIDE_TOP, -40.0f);
  hint->set_offset(eng::SIDE_BOTTOM, -8.0f);
  hint->set_vertical_alignment(eng::VAlign::BOTTOM);

  auto* plate = show(panel.get(), std::make_unique<eng::PanelContainer>("Plate"));
  plate->set_theme_type_variation("LobbyPanel");
  plate->set_mouse_filter(Control::MouseFilter::STOP);
  band(plate, 1.0f, -PLATE_WIDTH - MARGIN, 1.0f, -MARGIN);
  auto* content = column(plate, "Content", 8);

  auto* header = row(content, "Header", 8);
  label(header, "Title", "TitleLabel", "АРСЕНАЛ")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* keys = label(header, "Keys", "HintLabel", "1–4 — оружие   ·   Esc — назад");
  keys->set_vertical_alignment(eng::VAlign::CENTER);
  row(content, "SlotButtons", 6);

  auto* title_row = row(content, "WeaponTitle", 8);
  auto* titles = column(title_row, "Names", 0);
  titles->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* caption = label(titles, "SlotCaption", "CaptionLabel");
  caption->add_theme_color_override("font_color", LobbyTheme::ACCENT);
  auto* name = label(titles, "WeaponName", "HeadlineLabel");
  name->add_theme_font_size_override("font_size", 24);
  name->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  auto* equipped = label(title_row, "Equipped", "CaptionLabel");
  equipped->set_v_size_flags(eng::SIZE_SHRINK_END);
  equipped->add_theme_color_override("font_color", eng::Color(0.55f, 0.86f, 0.5f));
  auto* description = label(content, "Description", "HintLabel");
  description->set_autowrap(true);
  description->set_custom_minimum_size(Vector2(0.0f, 32.0f));

  auto* stats = column(content, "Stats", 7);
  stat_row(stats, "DamageCaption", "DamageValue", "DamageBar");
  stat_row(stats, "RateCaption", "RateValue", "RateBar");
  stat_row(stats, "MagazineCaption", "MagazineValue", "MagazineBar");
  stat_row(stats, "ModeCaption", "ModeValue", nullptr);

  separator(content, "SkinsSeparator");
  auto* skins = column(content, "Skins", 6);
  auto* skins_header = row(skins, "Header", 8);
  label(skins_header, "Caption", "CaptionLabel", "РАСКРАСКА")->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* status = label(skins_header, "SkinStatus", "ValueLabel");
  status->set_horizontal_alignment(eng::HAlign::RIGHT);
  status->set_text_overrun_behavior(eng::Label::Overrun::ELLIPSIS);
  status->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  row(skins, "SkinButtons", 6);
  return panel;
}
