#pragma once
// RankIcon: the drawn badge of one rank of the ladder (Ranks): a shield with a vertical
// gradient, an outline in the rank's colour, a shine line and the rank's emblem (a slanted
// bar, one to three chevrons, one to three stars, or a star in a laurel wreath), with a halo
// behind the last rank. No image: every shape comes from fixed unit coordinates scaled by one
// radius, so a badge is sharp from the scoreboard's 13-pixel rows to the rank-up banner.
//
//   auto* icon = panel->add_child(std::make_unique<RankIcon>());
//   icon->set_rank(profile.get_rank());   // clamped to 0..7
//   icon->set_flash(1.0f);                // animate down to 0 to mark a new rank
//   RankIcon::draw_badge(canvas, 3, {40, 40}, 13.0f);   // inside any item's own drawing
//
// The widget redraws only when `rank` or `flash` is set; a flashing badge swells by up to 12 %
// beyond its rect. The halo texture is made on the first legend badge and kept for the run.
// Main thread only.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/control.h"

namespace eng {
class Canvas;
class Texture2D;
}  // namespace eng

class RankIcon : public eng::Control {
 public:
  // A closed outline in unit space: origin at the badge centre, y down, 1 = the radius.
  using Shape = std::vector<eng::Vector2>;

  explicit RankIcon(std::string name = "RankIcon");

  // Clamped to 0..Ranks::max_rank().
  void set_rank(int value);
  int get_rank() const { return _rank; }
  // 0..1 brightening.
  void set_flash(float value);
  float get_flash() const { return _flash; }

  // One badge on `canvas` during that canvas's own drawing. The level is clamped to the ladder
  // (above the last rank: the legend badge; below 0: the recruit's); nothing is drawn for a
  // radius of 0.5 or less or an alpha of 0 or less. `alpha` multiplies every opacity, `flash`
  // brightens.
  static void draw_badge(eng::Canvas& canvas, int level, const eng::Vector2& center, float radius,
                         float alpha = 1.0f, float flash = 0.0f);

  // The unit shapes, for tests and callers that measure.
  static Shape _shield();
  static std::vector<Shape> _insignia(int level);

 protected:
  void _draw(eng::Canvas& canvas) override;

 private:
  static eng::Vector2 _bezier(const eng::Vector2& a, const eng::Vector2& c, const eng::Vector2& b,
                              float t);
  // Unit points into canvas points about a centre.
  static std::vector<eng::Vector2> _place(std::span<const eng::Vector2> shape,
                                          const eng::Vector2& center, float radius);
  static Shape _bar(const eng::Vector2& c, float w, float h);
  static Shape _chevron(float middle, float w, float h, float d);
  static Shape _star(const eng::Vector2& c, float outer);
  static void _laurel(std::vector<Shape>& out);
  static Shape _arc_strip(const eng::Vector2& c, float radius, float from_deg, float to_deg,
                          float thickness);
  static Shape _leaf(const eng::Vector2& c, const eng::Vector2& u, float length, float width);
  static const std::shared_ptr<eng::Texture2D>& _halo_texture();

  int _rank = 0;
  float _flash = 0.0f;
};
