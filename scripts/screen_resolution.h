#pragma once
// ScreenResolution: the render-resolution choices, their text form ("1600x900", "" for the
// native resolution) and their application to the window as content scaling and 3D render
// scale. Class-level only; applied_3d and applied_stretched describe the last apply().
//
// The interface is always laid out at the base size and drawn at the window's resolution. A
// chosen resolution of the window's aspect only lowers the 3D render scale; one of another
// aspect renders the whole picture at that aspect and stretches it over the window.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

// The window properties apply() reads and writes (ViewportScreenWindow below; tests record the
// writes). The enumerations mirror the viewport's content scaling.
class ScreenWindow {
 public:
  enum class ScaleMode { DISABLED, CANVAS_ITEMS, VIEWPORT };
  enum class ScaleAspect { IGNORE, KEEP, KEEP_WIDTH, KEEP_HEIGHT, EXPAND };

  virtual ~ScreenWindow() = default;

  // The window's present size in pixels.
  virtual eng::Vector2i get_size() const = 0;
  // The size the interface is designed for (the project's base window size).
  virtual eng::Vector2i get_base_size() const = 0;

  virtual ScaleMode get_content_scale_mode() const = 0;
  virtual void set_content_scale_mode(ScaleMode mode) = 0;
  virtual ScaleAspect get_content_scale_aspect() const = 0;
  virtual void set_content_scale_aspect(ScaleAspect aspect) = 0;
  virtual eng::Vector2i get_content_scale_size() const = 0;
  virtual void set_content_scale_size(eng::Vector2i size) = 0;
  virtual float get_scaling_3d_scale() const = 0;
  virtual void set_scaling_3d_scale(float scale) = 0;
};

namespace eng {
class Viewport;
}

// The main viewport as the window apply() works on: its window size and content scaling; the
// base size is the project's (1280x720 unless the project sets another).
class ViewportScreenWindow final : public ScreenWindow {
 public:
  explicit ViewportScreenWindow(eng::Viewport& viewport) : viewport_(viewport) {}

  eng::Vector2i get_size() const override;
  eng::Vector2i get_base_size() const override;
  ScaleMode get_content_scale_mode() const override;
  void set_content_scale_mode(ScaleMode mode) override;
  ScaleAspect get_content_scale_aspect() const override;
  void set_content_scale_aspect(ScaleAspect aspect) override;
  eng::Vector2i get_content_scale_size() const override;
  void set_content_scale_size(eng::Vector2i size) override;
  float get_scaling_3d_scale() const override;
  void set_scaling_3d_scale(float scale) override;

 private:
  eng::Viewport& viewport_;
};

class ScreenResolution {
 public:
  static constexpr std::array<eng::Vector2i, 16> CHOICES{{
      {3840, 2160},
      {2560, 1440},
      {1920, 1080},
      {1600, 900},
      {1366, 768},
      {1280, 720},
      {2560, 1600},
      {1920, 1200},
      {1680, 1050},
      {1440, 900},
      {1280, 800},
      {1440, 1080},
      {1280, 960},
      {1024, 768},
      {800, 600},
      {1280, 1024},
  }};
  // The accepted range of a stored resolution, per component.
  static constexpr eng::Vector2i MIN_SIZE{640, 480};
  static constexpr eng::Vector2i MAX_SIZE{7680, 4320};
  static constexpr std::array<eng::Vector2i, 6> ASPECTS{{
      {16, 9},
      {16, 10},
      {4, 3},
      {5, 4},
      {21, 9},
      {3, 2},
  }};

  // The 3D frame of the last apply() ((0, 0) before any), and whether it was stretched.
  static inline eng::Vector2i applied_3d{0, 0};
  static inline bool applied_stretched = false;

  // False on phones, tablets and mobile browsers: there apply() always uses the native size.
  static bool is_supported();
  // "1920x1080", "1920X1080" and "1920×1080" with blanks around; (0, 0) for anything else
  // or a size outside MIN_SIZE..MAX_SIZE.
  static eng::Vector2i parse(std::string_view text);
  // "" for (0, 0), else "%dx%d".
  static std::string to_text(eng::Vector2i size);
  // The first of ASPECTS within 3 % of the size's ratio, else the reduced ratio ("1:1");
  // "" for a size that is not positive.
  static std::string aspect_name(eng::Vector2i size);
  // "1600×900 · 16:9".
  static std::string label(eng::Vector2i size);
  // The CHOICES that fit the screen, in order; all of them for a screen width of 0 or less.
  static std::vector<eng::Vector2i> choices_for(eng::Vector2i screen);
  // The content size of an aspect built on the base: the base height widened, or the base
  // width heightened.
  static eng::Vector2i layout_for(double aspect, eng::Vector2i base);
  // Sets the window's content scaling and 3D render scale for a resolution ((0, 0): native).
  // Only properties that differ are written, so repeated calls change nothing.
  static void apply(ScreenWindow& window, eng::Vector2i resolution);

  static void reset_for_tests();
};
