/*
 * Counts frames and sums their times while the layer is enabled, then turns the two totals into a
 * frame rate and a mean frame time. _ready builds the panel with its two labels and keeps weak
 * handles to them, which the later steps check before use. On each refresh control runs from
 * _process to _refresh to _place, because new text can change the panel's size and with it the
 * centred position. set_enabled and set_lobby_layout may come before _ready: they store their
 * state, and _ready applies it once the panel exists.
 */
#include "scripts/stats_overlay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/text.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "scripts/screen_resolution.h"

namespace {

// The parent owns the new label; the returned pointer serves the caller for a weak handle. The
// label ignores the pointer like the containers around it, since one child that caught clicks
// would block what lies below.
eng::Label* add_line(eng::Node* parent, const char* name, const char* text, int size,
                     const eng::Color& color) {
  auto* label = parent->add_child(std::make_unique<eng::Label>(name, text));
  label->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  label->add_theme_font_size_override("font_size", size);
  label->add_theme_color_override("font_color", color);
  label->add_theme_color_override("font_shadow_color", eng::Color(0.0f, 0.0f, 0.0f, 0.6f));
  label->add_theme_constant_override("shadow_offset_x", 0);
  label->add_theme_constant_override("shadow_offset_y", 1);
  return label;
}

}  // namespace

StatsOverlay::StatsOverlay(std::string name) : eng::CanvasLayer(std::move(name)) {}

void StatsOverlay::_ready() {
  auto* panel = add_child(std::make_unique<eng::PanelContainer>("Panel"));
  panel->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  auto style = std::make_shared<eng::StyleBoxFlat>();
  style->bg_color = eng::Color(0.02f, 0.025f, 0.035f, 0.62f);
  style->set_corner_radius_all(6.0f);
  style->content_margin[eng::SIDE_LEFT] = style->content_margin[eng::SIDE_RIGHT] = 10.0f;
  style->content_margin[eng::SIDE_TOP] = 3.0f;
  style->content_margin[eng::SIDE_BOTTOM] = 5.0f;
  panel->add_theme_stylebox_override("panel", style);
  auto* rows = panel->add_child(std::make_unique<eng::VBoxContainer>("Rows"));
  rows->set_mouse_filter(eng::Control::MouseFilter::IGNORE);
  rows->add_theme_constant_override("separation", -2);
  _rate = add_line(rows, "Rate", "— FPS", 16, eng::Color(0.95f, 0.96f, 0.98f));
  _details = add_line(rows, "Details", "", 12, eng::Color(0.76f, 0.8f, 0.86f));
  _panel = panel;
  // Takes up a visibility chosen before the panel existed, so a hidden layer does not count
  // frames.
  set_process(is_visible());
  _place();
}

void StatsOverlay::set_enabled(bool enabled) {
  // Both flags must match before the call is ignored; a repeated request then leaves the running
  // measurement alone.
  if (is_visible() == enabled && is_processing() == enabled) return;
  set_visible(enabled);
  set_process(enabled);
  // A partial count from before the switch would distort the first reading after it.
  _frames = 0;
  _time = 0.0;
  _place();
}

void StatsOverlay::set_lobby_layout(bool in_lobby) {
  _lobby = in_lobby;
  _place();
}

void StatsOverlay::_process(double delta) {
  ++_frames;
  _time += delta;
  // "At or after" the interval, allowing for the rounding of summed frame times (fifteen
  // frames of 1/60 s add up to a hair below 0.25).
  if (_time < std::clamp(update_interval, 0.05, 2.0) - 1e-9) return;
  // The overshoot belongs to the reading: with frames of 0.1 s the third one passes 0.25 s, and 3
  // frames over 0.3 s give 10 FPS.
  const int frames = _frames;
  const double seconds = _time;
  _frames = 0;
  _time = 0.0;
  _refresh(frames, seconds);
}

// Needs at least one frame and a time above zero for its divisions; the lower clamp in _process
// ensures both. 15 frames in 0.25 s give 60 FPS and 16.7 ms.
void StatsOverlay::_refresh(int frames, double seconds) {
  eng::Label* rate_line = _rate.get();
  eng::Label* details_line = _details.get();
  if (rate_line == nullptr || details_line == nullptr) return;
  const double rate = frames / seconds;
  const double frame_ms = seconds / frames * 1000.0;
  rate_line->set_text(
      eng::sprintf("%d FPS  ·  %.1f мс", eng::to_int(rate, eng::Rounding::NEAREST), frame_ms));
  // The colour follows the rate itself: 29.6 reads "30" but is red.
  rate_line->add_theme_color_override("font_color", rate >= good_fps  ? GOOD_COLOR
                                                    : rate >= low_fps ? LOW_COLOR
                                                                      : BAD_COLOR);

  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  const eng::RenderStats stats = viewport ? viewport->get_render_stats() : eng::RenderStats{};
  std::string details = eng::sprintf(
      "Отрисовок %d  ·  Объектов %d  ·  Видеопамять %d МБ", stats.draw_calls, stats.objects,
      eng::to_int<std::int64_t>(static_cast<double>(stats.video_memory) / 1048576.0,
                                eng::Rounding::NEAREST));
  if (ScreenResolution::applied_3d.x > 0)
    details += eng::sprintf("\nКадр 3D %d×%d%s", ScreenResolution::applied_3d.x,
                            ScreenResolution::applied_3d.y,
                            ScreenResolution::applied_stretched ? "  ·  растянут на экран" : "");
  details_line->set_text(std::move(details));
  _place();
}

void StatsOverlay::_place() {
  eng::PanelContainer* panel = _panel.get();
  if (panel == nullptr) return;
  panel->set_size(eng::Vector2(0.0f));  // shrinks to its content
  if (!_lobby) {
    panel->set_position(corner_position);
    return;
  }
  // Without a canvas viewport the area is taken as 1280 × 720. A panel of 201 × 40 then lands at x
  // = round(539.5) = 540 and y = 720 − 64 − 40 = 616.
  const eng::CanvasViewport* ui = eng::CanvasViewport::of(get_tree());
  const eng::Vector2 area = ui ? ui->get_canvas_size() : eng::Vector2(1280.0f, 720.0f);
  const eng::Vector2 size = panel->get_size();
  panel->set_position(
      eng::Vector2(std::round((area.x - size.x) / 2.0f), area.y - lobby_bottom_margin - size.y));
}
