#pragma once
// HealthBar: the segmented bar of the HUD's health card. A rounded back box, a pale trail of
// health just lost, the fill, and thin gaps that cut the bar into blocks. The HUD sets the
// fill colour and the two fractions every frame; every setter redraws.
//
//   auto* bar = column->add_child(std::make_unique<HealthBar>("Bar"));
//   bar->set_value(0.7f);   // 70 % health
//   bar->set_trail(1.0f);   // the lost 30 % shows pale until the trail drains
//
// Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/ui/control.h"

class HealthBar : public eng::Control {
 public:
  explicit HealthBar(std::string name = "HealthBar");

  // Fractions, clamped to 0..1 when set.
  void set_value(float value);
  float get_value() const { return _value; }
  void set_trail(float value);
  float get_trail() const { return _trail; }
  void set_fill_color(const eng::Color& value);
  const eng::Color& get_fill_color() const { return _fill_color; }
  void set_trail_color(const eng::Color& value);
  const eng::Color& get_trail_color() const { return _trail_color; }
  void set_back_color(const eng::Color& value);
  const eng::Color& get_back_color() const { return _back_color; }
  void set_gap_color(const eng::Color& value);
  const eng::Color& get_gap_color() const { return _gap_color; }
  // 1..50 blocks.
  void set_segments(int value);
  int get_segments() const { return _segments; }
  // 0..10 pixels on every corner of the boxes.
  void set_corner_radius(int value);
  int get_corner_radius() const { return _corner_radius; }

 protected:
  void _draw(eng::Canvas& canvas) override;

 private:
  void _box(eng::Canvas& canvas, float width, const eng::Color& color) const;

  float _value = 1.0f;
  float _trail = 1.0f;
  eng::Color _fill_color{1.0f, 0.62f, 0.18f};
  eng::Color _trail_color{1.0f, 0.93f, 0.86f, 0.9f};
  eng::Color _back_color{1.0f, 1.0f, 1.0f, 0.1f};
  eng::Color _gap_color{0.03f, 0.035f, 0.05f, 0.85f};
  int _segments = 10;
  int _corner_radius = 3;
};
