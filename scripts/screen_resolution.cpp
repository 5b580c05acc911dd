/*
 * Turns a chosen screen resolution into viewport settings, and parses, names and lists such
 * resolutions. The choice reaches the window through the ScreenWindow interface, which
 * ViewportScreenWindow implements by passing values straight to a viewport.
 * ScreenResolution::apply first assumes plain native settings, then either lowers just the 3D
 * scale or stretches a picture of another shape over the screen. It leaves the resulting 3D size
 * and the stretch flag in applied_3d and applied_stretched.
 */
#include "scripts/screen_resolution.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/core/project_settings.h"
#include "engine/core/text.h"
#include "engine/scene3d/viewport.h"
#include "scripts/game_input.h"

namespace {

// Both aspect tolerances are relative: 1 percent for treating two shapes as equal, 3 percent for
// giving a size a familiar name.
constexpr double kSameAspectTolerance = 0.01;
constexpr double kAspectNameTolerance = 0.03;
constexpr float kScaleTolerance = 1e-6f;
constexpr float kMinScale3d = 0.25f;

// Needs a height other than zero; callers rule that out for the sizes they are given.
double ratio(eng::Vector2i size) {
  return static_cast<double>(size.x) / static_cast<double>(size.y);
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

eng::Vector2i scaled(eng::Vector2i size, float scale) {
  return {rounded(size.x * static_cast<double>(scale)),
          rounded(size.y * static_cast<double>(scale))};
}

// Capped at 1, so a choice above the frame does not render 3D larger than the frame: 720 on 1080
// gives 0.667, 1440 on 1080 gives 1. Very low choices stop at a quarter.
float scale_3d_for(int resolution_height, int frame_height) {
  return std::clamp(static_cast<float>(resolution_height) / static_cast<float>(frame_height),
                    kMinScale3d, 1.0f);
}

}  // namespace

// The two enumerations name the same values in the same order.
using ViewportMode = eng::Viewport::ContentScaleMode;
using ViewportAspect = eng::Viewport::ContentScaleAspect;
// The accessors below convert by plain casts, so a reordered value would silently select another
// mode; these checks stop the build instead. A value added to both enumerations needs its own
// check.
static_assert(static_cast<int>(ScreenWindow::ScaleMode::DISABLED) ==
              static_cast<int>(ViewportMode::Disabled));
static_assert(static_cast<int>(ScreenWindow::ScaleMode::CANVAS_ITEMS) ==
              static_cast<int>(ViewportMode::CanvasItems));
static_assert(static_cast<int>(ScreenWindow::ScaleMode::VIEWPORT) ==
              static_cast<int>(ViewportMode::Viewport));
static_assert(static_cast<int>(ScreenWindow::ScaleAspect::IGNORE) ==
              static_cast<int>(ViewportAspect::Ignore));
static_assert(static_cast<int>(ScreenWindow::ScaleAspect::KEEP) ==
              static_cast<int>(ViewportAspect::Keep));
static_assert(static_cast<int>(ScreenWindow::ScaleAspect::KEEP_WIDTH) ==
              static_cast<int>(ViewportAspect::KeepWidth));
static_assert(static_cast<int>(ScreenWindow::ScaleAspect::KEEP_HEIGHT) ==
              static_cast<int>(ViewportAspect::KeepHeight));
static_assert(static_cast<int>(ScreenWindow::ScaleAspect::EXPAND) ==
              static_cast<int>(ViewportAspect::Expand));

eng::Vector2i ViewportScreenWindow::get_size() const { return viewport_.size; }

// Comes from the project settings, not from the content scale size that apply overwrites, so
// applying twice does not build on the first result.
eng::Vector2i ViewportScreenWindow::get_base_size() const {
  return eng::ProjectSettings::get().window_base_size();
}

ScreenWindow::ScaleMode ViewportScreenWindow::get_content_scale_mode() const {
  return static_cast<ScaleMode>(viewport_.content_scale_mode);
}

void ViewportScreenWindow::set_content_scale_mode(ScaleMode mode) {
  viewport_.content_scale_mode = static_cast<ViewportMode>(mode);
}

ScreenWindow::ScaleAspect ViewportScreenWindow::get_content_scale_aspect() const {
  return static_cast<ScaleAspect>(viewport_.content_scale_aspect);
}

void ViewportScreenWindow::set_content_scale_aspect(ScaleAspect aspect) {
  viewport_.content_scale_aspect = static_cast<ViewportAspect>(aspect);
}

eng::Vector2i ViewportScreenWindow::get_content_scale_size() const {
  return viewport_.content_scale_size;
}

void ViewportScreenWindow::set_content_scale_size(eng::Vector2i size) {
  viewport_.content_scale_size = size;
}

float ViewportScreenWindow::get_scaling_3d_scale() const { return viewport_.scaling_3d_scale; }

void ViewportScreenWindow::set_scaling_3d_scale(float scale) { viewport_.scaling_3d_scale = scale; }

bool ScreenResolution::is_supported() { return !GameInput::is_mobile_platform(); }

// Returns {0, 0} for anything it cannot accept. " 1920×1080 " becomes "1920x1080" and then {1920,
// 1080}; a capital X works through the lowercasing.
eng::Vector2i ScreenResolution::parse(std::string_view text) {
  constexpr std::string_view kTimes = "×";
  const std::string lowered = eng::to_lower(eng::trim(text));
  std::string clean;
  // The multiplication sign takes more than one byte in UTF-8, so it is matched as a prefix and
  // skipped whole, while other bytes are copied one at a time.
  for (std::size_t i = 0; i < lowered.size();) {
    if (std::string_view(lowered).substr(i).starts_with(kTimes)) {
      clean += 'x';
      i += kTimes.size();
    } else {
      clean += lowered[i++];
    }
  }
  const std::vector<std::string> parts = eng::split(clean, "x");
  if (parts.size() != 2) return {0, 0};
  const auto width = eng::parse_int(parts[0]);
  const auto height = eng::parse_int(parts[1]);
  if (!width || !height) return {0, 0};
  // The limits themselves are accepted. The test comes before the casts to int, so an oversized
  // number is turned down rather than narrowed.
  if (*width < MIN_SIZE.x || *height < MIN_SIZE.y || *width > MAX_SIZE.x || *height > MAX_SIZE.y)
    return {0, 0};
  return {static_cast<int>(*width), static_cast<int>(*height)};
}

// Writes a plain x, which parse reads back; {0, 0} becomes empty text.
std::string ScreenResolution::to_text(eng::Vector2i size) {
  if (size == eng::Vector2i(0, 0)) return {};
  return eng::sprintf("%dx%d", size.x, size.y);
}

// The first entry of ASPECTS within tolerance wins, so their order matters where two lie close
// together.
std::string ScreenResolution::aspect_name(eng::Vector2i size) {
  if (size.x <= 0 || size.y <= 0) return {};
  const double r = ratio(size);
  for (const eng::Vector2i& a : ASPECTS) {
    if (std::abs(ratio(a) - r) <= r * kAspectNameTolerance) return eng::sprintf("%d:%d", a.x, a.y);
  }
  // Reached when no listed shape is near: 1000 by 300 has the divisor 100 and gives 10:3. Both
  // sides are positive here, so the divisor is at least 1.
  const int d = std::gcd(size.x, size.y);
  return eng::sprintf("%d:%d", size.x / d, size.y / d);
}

std::string ScreenResolution::label(eng::Vector2i size) {
  return eng::sprintf("%d×%d · %s", size.x, size.y, aspect_name(size));
}

std::vector<eng::Vector2i> ScreenResolution::choices_for(eng::Vector2i screen) {
  std::vector<eng::Vector2i> fitting;
  for (const eng::Vector2i& c : CHOICES) {
    // A screen width of zero or less means the size is unknown, and every choice is offered.
    // Otherwise both sides must fit, and the list may come out empty.
    if (screen.x <= 0 || (c.x <= screen.x && c.y <= screen.y)) fitting.push_back(c);
  }
  return fitting;
}

// Extends one side of the base to reach the aspect and keeps the other, so the interface does not
// get less room than it was designed for. From 1280 by 720, an aspect of 4:3 gives 1280 by 960 and
// 21:9 gives 1680 by 720.
eng::Vector2i ScreenResolution::layout_for(double aspect, eng::Vector2i base) {
  // Nothing sensible to build on; the base itself keeps callers away from a division by zero.
  if (!(aspect > 0.0) || !std::isfinite(aspect) || base.x <= 0 || base.y <= 0) return base;
  if (aspect >= ratio(base)) return {rounded(base.y * aspect), base.y};
  return {base.x, rounded(base.x / aspect)};
}

void ScreenResolution::apply(ScreenWindow& window, eng::Vector2i resolution) {
  using Mode = ScreenWindow::ScaleMode;
  using Aspect = ScreenWindow::ScaleAspect;

  const eng::Vector2i base = window.get_base_size();
  const eng::Vector2i screen = window.get_size();

  // These defaults serve for {0, 0}, unusable sizes and unsupported platforms, and they also undo
  // what an earlier call had set.
  Mode mode = Mode::CANVAS_ITEMS;
  Aspect aspect = Aspect::EXPAND;
  eng::Vector2i content = base;
  float scale = 1.0f;
  bool stretched = false;
  eng::Vector2i frame = screen;

  if (resolution != eng::Vector2i(0, 0) && screen.x > 0 && screen.y > 0 && resolution.x > 0 &&
      resolution.y > 0 && is_supported()) {
    const double target = ratio(resolution);
    // Same shape as the screen: the interface stays at native sharpness and only 3D is scaled.
    // 1280 by 720 on 1920 by 1080 gives 0.667 and a 1280 by 720 frame.
    if (std::abs(target / ratio(screen) - 1.0) < kSameAspectTolerance) {
      scale = scale_3d_for(resolution.y, screen.y);
      frame = scaled(screen, scale);
    } else {
      const eng::Vector2i layout = layout_for(target, base);
      // The content must not be smaller than the layout, or the interface would not fit. With a
      // 1280 by 720 base, 1024 by 768 keeps the 1280 by 960 layout and renders 3D at 0.8, which is
      // 1024 by 768 again; 1600 by 1200 is used as it is, at scale 1.
      content = resolution.y >= layout.y ? resolution : layout;
      mode = Mode::VIEWPORT;
      // The content has a different shape from the screen, so it is stretched to fill it instead
      // of being kept in proportion.
      aspect = Aspect::IGNORE;
      scale = scale_3d_for(resolution.y, content.y);
      frame = scaled(content, scale);
      stretched = true;
    }
  }

  // Each setting is written only when it differs, so repeating the same choice leaves the window
  // untouched.
  if (window.get_content_scale_mode() != mode) window.set_content_scale_mode(mode);
  if (window.get_content_scale_aspect() != aspect) window.set_content_scale_aspect(aspect);
  if (window.get_content_scale_size() != content) window.set_content_scale_size(content);
  if (std::abs(window.get_scaling_3d_scale() - scale) > kScaleTolerance)
    window.set_scaling_3d_scale(scale);

  applied_3d = frame;
  applied_stretched = stretched;
}

// Clears just the record of the last apply; the window keeps its settings.
void ScreenResolution::reset_for_tests() {
  applied_3d = {0, 0};
  applied_stretched = false;
}
