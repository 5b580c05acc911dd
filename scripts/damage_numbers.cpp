/*
 * Turns each reported hit into a child label that is tied to a world point and ages until it is
 * removed. Spawning builds the label and queues an entry; _process ages the entries, drops the
 * expired ones and passes the rest to _place, which derives position, scale and alpha from age
 * alone. Entries hold weak references, since the labels belong to the scene tree, so each use
 * checks for null first.
 */
#include "scripts/damage_numbers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/label.h"

DamageNumbers::DamageNumbers(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  _rng.randomize();
}

void DamageNumbers::_ready() {
  if (const eng::FontRef& base = eng::Font::get_default())
    _font = base->with_variation({.embolden = 0.9f, .glyph_spacing = 1.0f});
}

void DamageNumbers::spawn(const eng::Vector3& point, float amount, bool headshot) {
  if (!std::isfinite(amount) || !std::isfinite(point.x) || !std::isfinite(point.y) ||
      !std::isfinite(point.z))
    return;
  auto label = std::make_unique<eng::Label>(
      "Number", eng::sprintf("%d", eng::to_int(amount, eng::Rounding::NEAREST)));
  label->set_mouse_filter(MouseFilter::IGNORE);
  if (_font) label->add_theme_font_override("font", _font);
  label->add_theme_font_size_override("font_size", headshot ? head_font_size : font_size);
  label->add_theme_color_override("font_color", headshot ? head_color : body_color);
  label->add_theme_color_override("font_outline_color", eng::Color(0.05f, 0.02f, 0.0f, 0.9f));
  label->add_theme_constant_override("outline_size", headshot ? 8 : 7);
  if (headshot) {
    // A glow: the shadow drawn as an outline, in place.
    label->add_theme_color_override("font_shadow_color", head_color.with_alpha(0.45f));
    label->add_theme_constant_override("shadow_outline_size", 18);
    label->add_theme_constant_override("shadow_offset_x", 0);
    label->add_theme_constant_override("shadow_offset_y", 0);
  }
  // Hidden until _place has found a camera with the point in front of it, so the label never shows
  // at an unplaced position.
  label->hide();
  eng::Label* added = add_child(std::move(label));
  // _place centres the label by its size, so the size must fit the text and font overrides before
  // the first placement.
  added->set_size(added->get_combined_minimum_size());
  _numbers.push_back({added, point, 0.0, _rng.randf_range(-spread, spread)});
  while (static_cast<int>(_numbers.size()) > std::max(max_numbers, 1)) _remove_front();
  // At least one entry survives the trimming, even with max_numbers at 0, so back() is the new
  // number. Placing it now spares it a wait for the next _process.
  _place(_numbers.back());
}

void DamageNumbers::clear() {
  while (!_numbers.empty()) _remove_front();
}

void DamageNumbers::_remove_front() {
  if (eng::Label* label = _numbers.front().label.get()) label->queue_free();
  _numbers.pop_front();
}

void DamageNumbers::_process(double delta) {
  for (auto it = _numbers.begin(); it != _numbers.end();) {
    it->age += delta;
    if (it->age >= lifetime) {
      if (eng::Label* label = it->label.get()) label->queue_free();
      it = _numbers.erase(it);
    } else {
      _place(*it);
      ++it;
    }
  }
}

void DamageNumbers::_place(Number& n) {
  eng::Label* label = n.label.get();
  if (label == nullptr) return;
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::Camera3D* camera = viewport ? viewport->get_camera_3d() : nullptr;
  if (camera == nullptr || camera->is_position_behind(n.point)) {
    label->hide();
    return;
  }
  const float t = static_cast<float>(n.age / std::max(lifetime, 1e-6));
  // Cubic ease-out: fast at first, then slowing. At half life out is 0.875, so with the default
  // rise the number sits 18 + 49 = 67 pixels above its point.
  const float out = 1.0f - std::pow(1.0f - t, 3.0f);
  const eng::Vector2 screen = camera->unproject_position(n.point) - get_global_position();
  const eng::Vector2 centre = screen + eng::Vector2(n.drift * out, -18.0f - rise * out);
  // The pop lasts the first 12% of the life and shrinks quadratically: with the default pop_scale,
  // 1.6 at birth, 1.15 at 6%, then 1.
  const float young = std::max(1.0f - t / 0.12f, 0.0f);
  const float pop = 1.0f + pop_scale * young * young;
  const eng::Vector2 size = label->get_size();
  label->set_pivot_offset(size * 0.5f);
  label->set_scale(eng::Vector2(pop));
  label->set_position(centre - size * 0.5f);
  eng::Color m = label->get_modulate();
  // With fade_part 0.45 the number is opaque until 55% of its life and half transparent at 77.5%.
  // The inner clamp also keeps the divisor above zero.
  m.a = std::clamp((1.0f - t) / std::clamp(fade_part, 0.05f, 1.0f), 0.0f, 1.0f);
  label->set_modulate(m);
  label->show();
}
