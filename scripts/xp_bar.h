#pragma once
// XpBar: progress within a rank in two parts, the part held before the battle and the part
// just gained, with a glowing head at the end of the gain. The result screen animates it.
// Every setter redraws; the three fractions are clamped to 0..1.
//
//   bar->set_base(Ranks::progress(summary.xp_start));
//   bar->set_fill(Ranks::progress(summary.xp_end));
//
// Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/ui/control.h"

class XpBar : public eng::Control {
 public:
  explicit XpBar(std::string name = "XpBar");

  void set_base(float value);  // progress held before
  float get_base() const { return _base; }
  void set_fill(float value);  // progress now
  float get_fill() const { return _fill; }
  void set_glow(float value);  // strength of the head's glow
  float get_glow() const { return _glow; }
  void set_track_color(const eng::Color& value);
  void set_base_color(const eng::Color& value);
  void set_gain_color(const eng::Color& value);
  void set_head_color(const eng::Color& value);
  const eng::Color& get_track_color() const { return _track_color; }
  const eng::Color& get_base_color() const { return _base_color; }
  const eng::Color& get_gain_color() const { return _gain_color; }
  const eng::Color& get_head_color() const { return _head_color; }

 protected:
  void _draw(eng::Canvas& canvas) override;

 private:
  float _base = 0.0f;
  float _fill = 0.0f;
  float _glow = 1.0f;
  eng::Color _track_color{1.0f, 1.0f, 1.0f, 0.08f};
  eng::Color _base_color{0.62f, 0.36f, 0.11f};
  eng::Color _gain_color{1.0f, 0.62f, 0.18f};
  eng::Color _head_color{1.0f, 0.86f, 0.58f};
};
