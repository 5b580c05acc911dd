/*
 * Draws a toggle button as a shader-painted swatch and keeps the shader parameters and padlock
 * overlay in step with the chip's state. The constructor builds the child nodes and wires resizing
 * and hovering, setup hands over an outfit and its colours, and set_state stores the lock and
 * selection flags. These paths meet in _refresh, which turns the flags and the hover into
 * visibility and shader values and does nothing until there is an outfit. The shake and the flash
 * run beside it on tweens of their own, one moving the swatch, the other driving the "flash"
 * parameter.
 */
#include "scripts/outfit_chip.h"

#include <algorithm>

#include "engine/core/text.h"
#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/ranks.h"
#include "scripts/skin_card.h"

namespace {
using eng::Color;
using eng::Vector2;
}  // namespace

OutfitChip::OutfitChip(std::string name) : Button(std::move(name)) {
  set_toggle_mode(true);
  set_theme_type_variation("SlotButton");
  set_h_size_flags(eng::SIZE_EXPAND_FILL);
  set_custom_minimum_size(Vector2(0.0f, 48.0f));
  set_default_cursor_shape(eng::CursorShape::PointingHand);
  set_focus_mode(FocusMode::NONE);

  auto* swatch = add_child(std::make_unique<eng::ColorRect>("Swatch"));
  swatch->set_mouse_filter(MouseFilter::IGNORE);
  swatch->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  // Offsets count from the chip's edges, hence the negative right and bottom ones: a 100 by 48 px
  // chip gets a 92 by 40 px swatch.
  swatch->set_offset(eng::SIDE_LEFT, MARGIN);
  swatch->set_offset(eng::SIDE_TOP, MARGIN);
  swatch->set_offset(eng::SIDE_RIGHT, -MARGIN);
  swatch->set_offset(eng::SIDE_BOTTOM, -MARGIN);
  // Each chip creates its own material, so its colours, lock and flash don't show on its
  // neighbours. It must exist before the resize handler below, which uses it unchecked.
  _material = std::make_shared<eng::CanvasMaterial>(eng::load_canvas_shader(SWATCH_SHADER));
  _material->set_shader_parameter("flash", 0.0f);
  swatch->set_material(_material);
  // A resize that comes before _swatch is assigned is skipped; setup sends the size again.
  swatch->resized.connect(this, [this] {
    if (eng::ColorRect* s = _swatch.get()) _material->set_shader_parameter("rect_size", s->get_size());
  });
  _swatch = swatch;

  auto* lock = swatch->add_child(std::make_unique<eng::VBoxContainer>("Lock"));
  lock->set_mouse_filter(MouseFilter::IGNORE);
  lock->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  lock->set_alignment(eng::BoxContainer::Alignment::CENTER);
  lock->add_theme_constant_override("separation", 2);
  _lock = lock;
  auto* icon = lock->add_child(std::make_unique<SkinCard::LockIcon>());
  icon->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* rank = lock->add_child(std::make_unique<eng::Label>("Rank"));
  rank->set_mouse_filter(MouseFilter::IGNORE);
  rank->set_horizontal_alignment(eng::HAlign::CENTER);
  rank->add_theme_font_size_override("font_size", 10);
  rank->add_theme_color_override("font_color", RANK_TEXT);
  rank->add_theme_color_override("font_shadow_color", Color(0, 0, 0, 0.7f));
  rank->add_theme_constant_override("shadow_offset_x", 0);
  rank->add_theme_constant_override("shadow_offset_y", 1);
  rank->add_theme_constant_override("shadow_outline_size", 0);
  _rank = rank;

  mouse_entered.connect(this, [this] { _refresh(); });
  mouse_exited.connect(this, [this] { _refresh(); });
}

void OutfitChip::_ready() {
  // The rank font is the theme's own, slightly emboldened and set tighter. Without a theme font
  // the label stays as it is.
  if (eng::Label* rank = _rank.get())
    if (eng::FontRef base = rank->get_theme_font("font"))
      rank->add_theme_font_override("font",
                                    base->with_variation({.embolden = 0.3f, .glyph_spacing = -1.0f}));
}

void OutfitChip::setup(eng::Ref<const FighterOutfit> outfit, int index) {
  _outfit = std::move(outfit);
  if (!_outfit) return;
  const auto& spots = _outfit->swatch_spots;
  // The shader has three named spot parameters, so further spots are dropped. With one spot,
  // spot_count is 1, spot_a is written and the other two keep their earlier values.
  const int count = std::min<int>(static_cast<int>(spots.size()), 3);
  _material->set_shader_parameter("base_color", _outfit->swatch_base);
  _material->set_shader_parameter("spot_count", count);
  const char* names[3] = {"spot_a", "spot_b", "spot_c"};
  for (int i = 0; i < count; ++i)
    _material->set_shader_parameter(names[i], spots[static_cast<size_t>(i)]);
  _material->set_shader_parameter("style", static_cast<int>(_outfit->swatch_style));
  _material->set_shader_parameter("accent", _outfit->swatch_accent.a);
  _material->set_shader_parameter("accent_color", _outfit->swatch_accent);
  // Spreads the seeds by index: chips 0, 1 and 2 get 0, 1.7 and 3.4.
  _material->set_shader_parameter("seed", static_cast<float>(index) * 1.7f);
  if (eng::ColorRect* swatch = _swatch.get())
    _material->set_shader_parameter("rect_size", swatch->get_size());
  if (eng::Label* rank = _rank.get()) rank->set_text(std::string(Ranks::title(_outfit->unlock_rank)));
  _refresh();
}

void OutfitChip::set_state(bool is_locked, bool is_selected) {
  _locked = is_locked;
  _selected = is_selected && !is_locked;
  // A click flips a toggle button by itself, so the pressed state is written back on each call,
  // even when neither flag has changed.
  set_pressed_no_signal(_selected);
  if (_outfit) {
    std::string tip = eng::sprintf("%s\n%s", _outfit->title, _outfit->description);
    if (_locked)
      tip += eng::sprintf("\n\nЗакрыта. Откроется со звания «%s».",
                          Ranks::title(_outfit->unlock_rank));
    set_tooltip_text(std::move(tip));
  }
  _refresh();
}

void OutfitChip::shake() {
  eng::ColorRect* swatch = _swatch.get();
  if (swatch == nullptr) return;
  if (_shake) _shake->kill();
  // A killed shake can leave the swatch off its place, so x goes back to the margin first; y is
  // left alone.
  swatch->set_position(Vector2(MARGIN, swatch->get_position().y));
  _shake = create_tween();
  // With the 4 px margin, x runs through 8, 0, 7, 2 and back to 4, five steps of 0.045 s or 0.225
  // s in all.
  for (const float dx : {4.0f, -4.0f, 3.0f, -2.0f, 0.0f})
    _shake->tween_property(
        swatch,
        [weak = _swatch] {
          eng::ColorRect* s = weak.get();
          return s ? s->get_position().x : MARGIN;
        },
        [weak = _swatch](float x) {
          if (eng::ColorRect* s = weak.get()) s->set_position(Vector2(x, s->get_position().y));
        },
        MARGIN + dx, SHAKE_STEP);
}

void OutfitChip::flash() {
  if (_flash) _flash->kill();
  // Full strength shows at once, without waiting for the tween's first step. Easing out drops it
  // quickly at first: halfway through, about 0.29 is left.
  _set_flash(1.0f);
  _flash = create_tween();
  _flash->tween_method(this, [this](float v) { _set_flash(v); }, 1.0f, 0.0f, FLASH_TIME)
      .set_trans(eng::Tween::Trans::SINE)
      .set_ease(eng::Tween::Ease::OUT);
}

void OutfitChip::_set_flash(float value) {
  _flash_value = value;
  _material->set_shader_parameter("flash", value);
}

void OutfitChip::_refresh() {
  if (!_outfit) return;
  if (eng::Control* lock = _lock.get()) lock->set_visible(_locked);
  _material->set_shader_parameter("locked", _locked ? 1.0f : 0.0f);
  // The highlight follows the pointer on locked chips too.
  _material->set_shader_parameter("highlight", is_hovered() ? 1.0f : 0.0f);
}
