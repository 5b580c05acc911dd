#pragma once
// Crosshair: the aiming mark at the centre of the battle screen, a plus of two bars drawn in
// whole pixels in the player's colour, size and opacity, flashing toward a hit colour when a
// hit is confirmed. The same control previews the settings window's choice. Its colour table
// is CrosshairColors' (the profile's vocabulary): Crosshair::COLORS, Crosshair::COLOR_NAMES.
//
//   auto* mark = hud->add_child(std::make_unique<Crosshair>());   // origin at the centre
//   mark->set_color(profile.get_crosshair_color());
//   mark->set_flash(0.5f);   // every frame; an unchanged value costs nothing
//
// The control draws about its own origin (the scene puts the origin at the screen's centre);
// the HUD scales and fades the whole control on top of this. Every setter redraws, except a
// flash approximately equal to the current one. Main thread only.

#include <array>
#include <string>

#include "engine/core/math.h"
#include "engine/ui/control.h"
#include "scripts/crosshair_colors.h"

class Crosshair : public eng::Control, public CrosshairColors {
 public:
  // One bar of the mark, in the control's pixels.
  using Bars = std::array<eng::Rect2, 3>;  // horizontal bar, upper and lower part

  explicit Crosshair(std::string name = "Crosshair");

  void set_color(const eng::Color& value);
  const eng::Color& get_color() const { return _color; }
  // 0.25..4: the scale of arm length and thickness.
  void set_size_scale(float value);
  float get_size_scale() const { return _size_scale; }
  // 0..1: the alpha when not flashing.
  void set_opacity(float value);
  float get_opacity() const { return _opacity; }
  void set_flash_color(const eng::Color& value);
  const eng::Color& get_flash_color() const { return _flash_color; }
  // Pixels from the centre to a bar's end, and bar thickness, at scale 1.
  void set_arm_length(float value);
  float get_arm_length() const { return _arm_length; }
  void set_thickness(float value);
  float get_thickness() const { return _thickness; }
  // 0..1: how far the mark shows the hit colour.
  void set_flash(float value);
  float get_flash() const { return _flash; }

  // What the mark draws now: the three bars and their colour.
  Bars get_bars() const;
  eng::Color get_draw_color() const;
  // flash_color, or white when `color` is within 0.4 of it (a red mark flashes white).
  eng::Color get_hit_color() const;

 protected:
  void _draw(eng::Canvas& canvas) override;

 private:
  eng::Color _color{1.0f, 1.0f, 1.0f};
  float _size_scale = 1.0f;
  float _opacity = 0.85f;
  eng::Color _flash_color{1.0f, 0.16f, 0.1f};
  float _arm_length = 9.0f;
  float _thickness = 2.0f;
  float _flash = 0.0f;
};
