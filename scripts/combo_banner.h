#pragma once
// ComboBanner: the banner of a kill series. From the second kill within the series window it
// shows the series' title upper-cased on a slanted glowing ribbon with a badge of the count
// ("×3"), a burst of sparks, a light sweep and a bar of the window left; three colour tiers,
// more and faster sparks and, from four kills, a shaking, faster pulsing banner. The HUD wires
// it to the kill-series tracker (show_combo on combo, finish on streak_ended) and moves it.
//
//   banner->streak = streak;      // its window bar and its own exit read the tracker
//   banner->show_combo(3);        // "ТРОЙНОЕ УБИЙСТВО" in the second tier
//   banner->finish();             // a 0.3 s exit
//
// Without a tracker the window bar is empty and only finish or clear end the banner. It
// processes frames only while it shows. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

namespace eng {
class Texture2D;
}
class KillStreak;

class ComboBanner : public eng::Control {
 public:
  static constexpr double EXIT_TIME = 0.3;

  eng::Weak<KillStreak> streak;
  std::array<eng::Color, 3> tier_colors{eng::Color(1.0f, 0.62f, 0.18f),
                                        eng::Color(1.0f, 0.38f, 0.12f),
                                        eng::Color(1.0f, 0.14f, 0.32f)};
  int title_size = 46;
  float ribbon_height = 64.0f;
  float ribbon_width = 620.0f;  // the widest ribbon

  struct Spark {
    eng::Vector2 direction{1.0f, 0.0f};
    float speed = 0.0f;   // pixels per second
    float length = 0.0f;  // pixels
    double life = 0.0;    // seconds
  };

  explicit ComboBanner(std::string name = "Combo");

  void show_combo(int new_count);
  // Starts the exit when the banner shows and is not leaving yet.
  void finish();
  void clear();
  // A title is set and the exit has run less than EXIT_TIME.
  bool is_showing() const;

  const std::string& get_title() const { return _title; }
  int get_count() const { return _count; }
  int get_tier() const;
  bool is_leaving() const { return _leaving >= 0.0; }
  double get_age() const { return _age; }
  const std::vector<Spark>& get_sparks() const { return _sparks; }
  eng::RandomNumberGenerator& get_random() { return _rng; }
  // The ribbon's full width for the current texts (before the opening animation).
  float get_full_width() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  float _text_width() const;
  float _badge_width() const;

  std::string _title;  // empty when nothing shows
  int _count = 0;
  double _age = 10.0;
  double _leaving = -1.0;  // seconds of the exit, -1 when not leaving
  std::vector<Spark> _sparks;
  eng::RandomNumberGenerator _rng;
  eng::FontRef _title_font;
  eng::FontRef _badge_font;
  std::shared_ptr<eng::Texture2D> _glow;
};
