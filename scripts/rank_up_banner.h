#pragma once
// RankUpBanner: the celebration of a new rank in battle. A slanted dark ribbon opens across
// the middle of the control with the rank's badge (RankIcon::draw_badge) on the left in
// turning rays, "НОВОЕ ЗВАНИЕ!" above the rank's title on the right; two bursts of sparks, the
// second and larger at `chord_time` (when the rank-up sound strikes its chord), a second flash
// of glow and badge, a sheen across the ribbon; after `hold_time` it fades out. The control
// clips its drawing (glow, rays, sparks) to its own rect.
//
//   banner->show_rank(4);    // restarts when already showing
//   banner->is_showing();    // until hold_time + fade_time have passed, or clear()
//
// The HUD places it, decides when a rank may show (its series banner and the mode banners
// come first) and clears it. It processes frames only while showing. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

namespace eng {
class Texture2D;
}

class RankUpBanner : public eng::Control {
 public:
  eng::Color color{1.0f, 0.78f, 0.3f};
  double hold_time = 3.6;  // seconds at full strength
  double fade_time = 0.45;
  int title_size = 36;
  int kicker_size = 15;
  float ribbon_height = 72.0f;
  float ribbon_width = 600.0f;  // nominal
  float badge_radius = 36.0f;
  double chord_time = 0.36;  // seconds: the second burst

  struct Spark {
    double delay = 0.0;   // seconds after the start
    float spread = 0.0f;  // 0..1: from the badge (0) to anywhere along the ribbon (1)
    float origin = 0.0f;  // -1..1 along the ribbon
    eng::Vector2 direction{1.0f, 0.0f};
    float speed = 0.0f;   // pixels per second
    float length = 0.0f;  // pixels
    double life = 0.0;    // seconds
  };

  explicit RankUpBanner(std::string name = "RankUp");

  // Clamped to the ladder.
  void show_rank(int new_rank);
  void clear();
  bool is_showing() const { return rank >= 0; }

  int rank = -1;  // the rank shown; -1 when not showing (read only)

  double get_age() const { return _age; }
  const std::vector<Spark>& get_sparks() const { return _sparks; }
  eng::RandomNumberGenerator& get_random() { return _rng; }
  // The ribbon's full width for the current rank's texts (before the opening animation).
  float get_full_width() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _draw(eng::Canvas& canvas) override;

 private:
  float _group_width() const;

  double _age = 10.0;
  std::vector<Spark> _sparks;
  eng::RandomNumberGenerator _rng;
  eng::FontRef _title_font;
  eng::FontRef _kicker_font;
  std::shared_ptr<eng::Texture2D> _glow;
};
