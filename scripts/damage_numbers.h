#pragma once
// DamageNumbers: the damage of every confirmed hit, popping up at the hit point in the world,
// drifting up and to one side and fading; larger, orange and glowing for headshots. A control
// of the HUD that keeps one label per number (at most `max_numbers`: a burst of pellets
// replaces the oldest numbers). Numbers follow their points on the screen every frame and hide
// while the point is behind the current 3D camera.
//
//   numbers->spawn(hit_point, 34.6f, /*headshot=*/false);   // "35"
//   numbers->clear();                                         // a new battle
//
// A point or an amount that is not finite spawns nothing (a hit reported by the server may
// carry anything). Main thread only.

#include <cstddef>
#include <deque>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

namespace eng {
class Label;
}

class DamageNumbers : public eng::Control {
 public:
  eng::Color body_color{1.0f, 0.96f, 0.88f};
  eng::Color head_color{1.0f, 0.3f, 0.06f};
  int font_size = 26;
  int head_font_size = 36;
  double lifetime = 0.9;    // seconds
  float rise = 56.0f;       // pixels over a life, on top of a fixed 18
  float spread = 22.0f;     // largest sideways drift, either way
  float fade_part = 0.45f;  // 0.05..1: the end share of a life over which a number fades
  float pop_scale = 0.6f;   // extra scale at birth
  int max_numbers = 32;

  explicit DamageNumbers(std::string name = "DamageNumbers");

  void spawn(const eng::Vector3& point, float amount, bool headshot);
  void clear();

  // Oldest first.
  struct Number {
    eng::Weak<eng::Label> label;
    eng::Vector3 point{0.0f};
    double age = 0.0;
    float drift = 0.0f;  // pixels, drawn from -spread..spread at birth
  };
  const std::deque<Number>& get_numbers() const { return _numbers; }
  eng::RandomNumberGenerator& get_random() { return _rng; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _place(Number& number);
  void _remove_front();

  std::deque<Number> _numbers;
  eng::FontRef _font;
  eng::RandomNumberGenerator _rng;
};
