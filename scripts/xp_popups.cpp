/*
 * Keeps a queue of short-lived text lines, newest at the front, and animates them by age. Adding a
 * line switches frame processing on; each frame ages the lines, slides them toward the place their
 * index gives, drops the expired ones and switches processing off once the queue is empty. Drawing
 * derives fade, scale and colour from the age alone, so it changes no state.
 */
#include "scripts/xp_popups.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/ui/canvas.h"

XpPopups::XpPopups(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(false);
}

void XpPopups::_ready() {
  // Without a default font both members stay null and drawing returns early.
  if (const eng::FontRef& base = eng::Font::get_default()) {
    _font = base->with_variation({.embolden = 0.9f, .glyph_spacing = 1.0f});
    _caption_font = base->with_variation({.embolden = 0.6f, .glyph_spacing = 3.0f});
  }
}

void XpPopups::add(int amount, std::string_view reason) {
  // An unlisted reason keeps this empty caption and kill_color. Captions are views of string
  // literals, so they never dangle when the caller's reason goes away.
  Entry e{eng::sprintf("+%d XP", amount), {}, kill_color};
  if (reason == "headshot") {
    e.caption = "ХЕДШОТ";
    e.color = headshot_color;
  } else if (reason == "combo") {
    e.caption = "СЕРИЯ";
    e.color = combo_color;
  } else if (reason == "wave") {
    e.caption = "ВОЛНА";
    e.color = combo_color;
  } else if (reason == "stage") {
    e.caption = "ЭТАП";
    e.color = combo_color;
  } else if (reason == "boss") {
    e.caption = "БОСС";
    e.color = headshot_color;
  } else if (reason == "victory") {
    e.caption = "ПОБЕДА";
    e.color = combo_color;
  }
  _entries.push_front(std::move(e));
  while (static_cast<int>(_entries.size()) > std::clamp(max_entries, 1, 8)) _entries.pop_back();
  set_process(true);
  queue_redraw();
}

void XpPopups::clear() {
  _entries.clear();
  set_process(false);
  queue_redraw();
}

void XpPopups::_process(double delta) {
  const float follow = static_cast<float>(eng::smooth_weight(16.0, delta));
  for (size_t i = 0; i < _entries.size(); ++i) {
    Entry& e = _entries[i];
    e.age += delta;
    // Index 2 at spacing 24 heads for y = -48, covering a share of the remaining distance each
    // frame.
    e.y += (-static_cast<float>(i) * spacing - e.y) * follow;
  }
  std::erase_if(_entries, [this](const Entry& e) { return e.age >= life; });
  if (_entries.empty()) set_process(false);
  // Also needed after the last line expires, to wipe it from the screen.
  queue_redraw();
}

void XpPopups::_draw(eng::Canvas& canvas) {
  if (!_font) return;
  const eng::Vector2 origin = get_size() * 0.5f + offset;
  for (const Entry& e : _entries) {
    const float t = static_cast<float>(e.age);
    const float lf = static_cast<float>(life);
    // Fading fills the last 0.4 s: with life 1.6 it starts at 1.2 and is 0.5 at 1.4.
    const float fade = std::clamp((t - (lf - 0.4f)) / 0.4f, 0.0f, 1.0f);
    const float a = std::clamp(t / 0.06f, 0.0f, 1.0f) * (1.0f - fade);
    // Starts at 1.4 times the size and is near 1.12 after 0.1 s.
    const float pop = 1.0f + 0.4f * std::exp(-12.0f * t);
    // Text is drawn at the local origin, so it scales about its baseline's start while fading
    // lifts it 10 pixels.
    canvas.set_transform(origin + eng::Vector2(0.0f, e.y - 10.0f * fade), 0.0f, eng::Vector2(pop));
    canvas.draw_string_outline(_font, {}, e.text, eng::HAlign::LEFT, -1.0f, font_size, 6,
                               eng::Color(0, 0, 0, 0.7f * a));
    const eng::Color face = e.color.lerp(eng::Color(1, 1, 1), 0.6f * std::exp(-8.0f * t));
    canvas.draw_string(_font, {}, e.text, eng::HAlign::LEFT, -1.0f, font_size, face.with_alpha(a));
    if (!e.caption.empty() && _caption_font) {
      const eng::Vector2 at(_font->get_string_width(e.text, font_size) + 8.0f, -1.0f);
      canvas.draw_string_outline(_caption_font, at, e.caption, eng::HAlign::LEFT, -1.0f,
                                 caption_size, 5, eng::Color(0, 0, 0, 0.65f * a));
      canvas.draw_string(_caption_font, at, e.caption, eng::HAlign::LEFT, -1.0f, caption_size,
                         e.color.with_alpha(0.9f * a));
    }
  }
  canvas.reset_transform();
}
