/*
 * Builds a toggle button that previews one weapon skin as a shader-drawn swatch with a title and a
 * padlock overlay. The constructor creates the node tree, and _ready derives bolder fonts from the
 * theme. setup fills in the skin's colours and texts, and set_state then records locked and
 * selected; it should follow setup, because the tooltip is built only when a skin is present. Both
 * end in _refresh, as do the hover signals, so everything that depends on state is decided in one
 * place.
 */
#include "scripts/skin_card.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "engine/core/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Color;
using eng::Control;
using eng::Vector2;

// The padlock's label style: small near-white text with a soft shadow below.
void style_lock_label(eng::Label& label) {
  // Labels let the mouse through, so hovering and clicking reach the card beneath them.
  label.set_mouse_filter(Control::MouseFilter::IGNORE);
  label.set_horizontal_alignment(eng::HAlign::CENTER);
  label.add_theme_font_size_override("font_size", 10);
  label.add_theme_color_override("font_color", SkinCard::LOCK_TEXT);
  label.add_theme_color_override("font_shadow_color", Color(0, 0, 0, 0.7f));
  label.add_theme_constant_override("shadow_offset_x", 0);
  label.add_theme_constant_override("shadow_offset_y", 1);
  label.add_theme_constant_override("shadow_outline_size", 0);
  label.add_theme_constant_override("line_spacing", -2);
}

}  // namespace

// ---- LockIcon -------------------------------------------------------------------------------

SkinCard::LockIcon::LockIcon(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(SIZE);
}

// Positions scale with the control's size, while line widths and the keyhole's radius stay fixed.
// For a 10 by 12 box the shackle's centre is at (5, 5.52) with radius 3, and the keyhole sits at y
// = 5.52 + 0.42 * 6.48, about 8.24.
void SkinCard::LockIcon::_draw(eng::Canvas& canvas) {
  const float w = get_size().x, h = get_size().y;
  const float top = 0.46f * h;
  const float r = 0.3f * w;
  const Vector2 centre(w * 0.5f, top);
  constexpr float pi = std::numbers::pi_v<float>;
  // The shackle: the upper half circle, left over the top to the right, with short legs.
  canvas.draw_arc(centre, r, pi, 2.0f * pi, 13, COLOR, 1.6f, /*antialiased=*/true);
  // The legs reach 1 below the arc's ends and the body starts at 0.5, so they overlap and no gap
  // shows between them.
  for (const float x : {centre.x - r, centre.x + r})
    canvas.draw_line(Vector2(x, top), Vector2(x, top + 1.0f), COLOR, 1.6f);
  canvas.draw_rect(eng::Rect2(0.0f, top + 0.5f, w, h - top - 0.5f), COLOR);
  const float body = h - top;
  const Vector2 hole(w * 0.5f, top + 0.42f * body);
  canvas.draw_circle(hole, 1.1f, KEYHOLE);
  canvas.draw_rect(eng::Rect2(w * 0.5f - 0.5f, hole.y, 1.0f, 0.34f * body), KEYHOLE);
}

// ---- SkinCard -------------------------------------------------------------------------------

SkinCard::SkinCard(std::string name) : Button(std::move(name)) {
  set_toggle_mode(true);
  set_theme_type_variation("SlotButton");
  set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // No minimum width: together with the expand flag, cards in a row share the space available.
  set_custom_minimum_size(Vector2(0.0f, 80.0f));
  set_default_cursor_shape(eng::CursorShape::PointingHand);
  set_focus_mode(FocusMode::NONE);

  auto* content = add_child(std::make_unique<eng::VBoxContainer>("Content"));
  content->set_mouse_filter(MouseFilter::IGNORE);
  content->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  content->set_offset(eng::SIDE_LEFT, BOX_MARGIN);
  content->set_offset(eng::SIDE_TOP, 6.0f);
  content->set_offset(eng::SIDE_RIGHT, -BOX_MARGIN);
  content->set_offset(eng::SIDE_BOTTOM, -5.0f);
  content->add_theme_constant_override("separation", 4);
  _content = content;

  auto* swatch = content->add_child(std::make_unique<eng::ColorRect>("Swatch"));
  swatch->set_mouse_filter(MouseFilter::IGNORE);
  swatch->set_custom_minimum_size(Vector2(0.0f, 36.0f));
  // Each card creates its own material, so parameters set for one skin do not show on another
  // card.
  _material = std::make_shared<eng::CanvasMaterial>(eng::load_canvas_shader(SWATCH_SHADER));
  swatch->set_material(_material);
  // The shader is told the swatch's size explicitly, so each layout change must pass it on. The
  // handler goes through the weak member, which makes it harmless if the swatch is gone.
  swatch->resized.connect(this, [this] {
    if (eng::ColorRect* s = _swatch.get()) _material->set_shader_parameter("rect_size", s->get_size());
  });
  _swatch = swatch;

  // A child of the swatch that fills it, so the padlock and its text are centred over the preview
  // and not over the title.
  auto* lock = swatch->add_child(std::make_unique<eng::VBoxContainer>("Lock"));
  lock->set_mouse_filter(MouseFilter::IGNORE);
  lock->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  lock->set_alignment(eng::BoxContainer::Alignment::CENTER);
  lock->add_theme_constant_override("separation", 0);
  _lock = lock;
  auto* row = lock->add_child(std::make_unique<eng::HBoxContainer>("Row"));
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->set_alignment(eng::BoxContainer::Alignment::CENTER);
  row->add_theme_constant_override("separation", 4);
  auto* icon = row->add_child(std::make_unique<LockIcon>());
  icon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The first label goes beside the icon in the row, the second on its own line below.
  for (int i = 0; i < 2; ++i) {
    Control* parent = i == 0 ? static_cast<Control*>(row) : lock;
    auto* label = parent->add_child(std::make_unique<eng::Label>(i == 0 ? "First" : "Second"));
    style_lock_label(*label);
    _lock_labels[i] = label;
  }

  auto* title = content->add_child(std::make_unique<eng::Label>("Title"));
  title->set_mouse_filter(MouseFilter::IGNORE);
  title->set_horizontal_alignment(eng::HAlign::CENTER);
  title->set_vertical_alignment(eng::VAlign::CENTER);
  title->set_autowrap(true);
  title->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  title->add_theme_font_size_override("font_size", 12);
  title->add_theme_constant_override("line_spacing", -3);
  _title = title;

  mouse_entered.connect(this, [this] { _refresh(); });
  mouse_exited.connect(this, [this] { _refresh(); });
}

// Derives each variation from the font the theme supplies, so a theme change of typeface carries
// over; a label for which no font is found keeps its default look.
void SkinCard::_ready() {
  if (eng::Label* title = _title.get())
    if (eng::FontRef base = title->get_theme_font("font"))
      title->add_theme_font_override("font", base->with_variation({.embolden = 0.45f}));
  for (const auto& weak : _lock_labels)
    if (eng::Label* label = weak.get())
      if (eng::FontRef base = label->get_theme_font("font"))
        label->add_theme_font_override(
            "font",
            base->with_variation({.embolden = 0.3f, .glyph_spacing = -1.0f, .space_spacing = 2.0f}));
}

// Returns null for an index other than 0 or 1, and also when the label no longer exists.
eng::Label* SkinCard::get_lock_label(int index) const {
  return index >= 0 && index < 2 ? _lock_labels[index].get() : nullptr;
}

// Passing null clears the skin but leaves the last look on screen, and _refresh then does nothing
// until another skin is set.
void SkinCard::setup(eng::Ref<const WeaponSkin> skin) {
  _skin = std::move(skin);
  if (!_skin) return;
  if (eng::Label* title = _title.get()) title->set_text(_skin->title);
  // Factory skins never show an accent, even with accent values set; other skins need accented
  // edges or parts above zero. The glow below is forced to 0 without an accent.
  const bool accent = _skin->id != WeaponSkins::FACTORY && !_skin->factory &&
                      (_skin->accent_edges > 0.0f || _skin->accent_parts > 0.0f);
  const bool factory = _skin->factory || _skin->id == WeaponSkins::FACTORY;
  _material->set_shader_parameter("light_color", _skin->swatch_light);
  _material->set_shader_parameter("dark_color", _skin->swatch_dark);
  _material->set_shader_parameter("trim_color", _skin->swatch_trim);
  _material->set_shader_parameter("accent_color", _skin->accent_color);
  _material->set_shader_parameter("accent", accent ? 1.0f : 0.0f);
  _material->set_shader_parameter("glow", accent ? _skin->accent_glow : 0.0f);
  _material->set_shader_parameter("pulse_period", _skin->pulse_period);
  _material->set_shader_parameter("weave", _skin->weave);
  // Rougher skins look duller: roughness 0.4 gives 1 - 0.52 = 0.48, while 0.8 gives -0.04 and is
  // clamped to 0.1. Factory skins use a fixed 0.5.
  _material->set_shader_parameter(
      "gloss", factory ? 0.5f : std::clamp(1.0f - 1.3f * _skin->base_roughness, 0.1f, 1.0f));
  if (eng::ColorRect* swatch = _swatch.get())
    _material->set_shader_parameter("rect_size", swatch->get_size());

  // Only the first two lines have a label. Hiding the second when unused removes its space from
  // the box, so the icon row stays centred by itself.
  const std::vector<std::string> lines = WeaponSkins::unlock_lines(*_skin);
  if (eng::Label* first = _lock_labels[0].get()) first->set_text(lines.empty() ? "" : lines[0]);
  if (eng::Label* second = _lock_labels[1].get()) {
    second->set_text(lines.size() > 1 ? lines[1] : "");
    second->set_visible(lines.size() > 1);
  }
  _refresh();
}

void SkinCard::set_state(bool is_locked, bool is_selected) {
  _locked = is_locked;
  // Locked wins over selected, so a locked card can never appear chosen.
  _selected = is_selected && !is_locked;
  // A click has already flipped the toggle by itself, so the pressed look is set back to the real
  // selection here. Doing it without a signal keeps listeners from taking the update for another
  // click.
  set_pressed_no_signal(_selected);
  if (_skin) {
    std::string tip = eng::sprintf("%s\n%s", _skin->title, _skin->description);
    if (_locked)
      tip += eng::sprintf("\n\nЗакрыт. Откроется %s.", eng::to_lower(WeaponSkins::unlock_text(*_skin)));
    set_tooltip_text(std::move(tip));
  }
  _refresh();
}

// Moves only the content box, so the card keeps its place in the layout. The swings shrink from 4
// to 2 and the last step returns to the margin.
void SkinCard::shake() {
  eng::BoxContainer* content = _content.get();
  if (content == nullptr) return;
  // An interrupted shake may stop off centre, so the old tween is killed and x reset before a new
  // one starts; y is kept.
  if (_shake) _shake->kill();
  content->set_position(Vector2(BOX_MARGIN, content->get_position().y));
  _shake = create_tween();
  for (const float dx : {4.0f, -4.0f, 3.0f, -2.0f, 0.0f})
    _shake->tween_property(
        content,
        [weak = _content] {
          eng::BoxContainer* box = weak.get();
          return box ? box->get_position().x : BOX_MARGIN;
        },
        [weak = _content](float x) {
          if (eng::BoxContainer* box = weak.get())
            box->set_position(Vector2(x, box->get_position().y));
        },
        BOX_MARGIN + dx, SHAKE_STEP);
}

void SkinCard::_refresh() {
  if (!_skin) return;
  const bool hover = is_hovered();
  if (Control* lock = _lock.get()) lock->set_visible(_locked);
  _material->set_shader_parameter("locked", _locked ? 1.0f : 0.0f);
  _material->set_shader_parameter("highlight", hover ? 1.0f : 0.0f);
  // Selected outranks hover, and hover outranks locked: a locked card under the pointer uses the
  // hover colour, while a selected one ignores the pointer.
  Color color = hover ? TEXT_HOVER : TEXT;
  if (_selected)
    color = TEXT_SELECTED;
  else if (_locked)
    color = hover ? TEXT_HOVER : TEXT_LOCKED;
  if (eng::Label* title = _title.get()) title->add_theme_color_override("font_color", color);
  if (eng::ColorRect* swatch = _swatch.get()) swatch->queue_redraw();
}
