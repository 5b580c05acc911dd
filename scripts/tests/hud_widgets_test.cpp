// The HUD's widgets on their own: what each draws (read from its recorded drawing), their
// limits and their timing, on a viewport tree with the virtual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/containers.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/label.h"
#include "engine/ui/tests/canvas_raster.h"
#include "scripts/crosshair.h"
#include "scripts/damage_numbers.h"
#include "scripts/health_bar.h"
#include "scripts/rank_icon.h"
#include "scripts/rank_up_banner.h"
#include "scripts/ranks.h"
#include "scripts/screen_resolution.h"
#include "scripts/stats_overlay.h"
#include "scripts/xp_bar.h"
#include "scripts/xp_popups.h"

namespace {

using eng::Color;
using eng::DrawCommand;
using eng::DrawList;
using eng::Rect2;
using eng::Vector2;
using eng::Vector3;
using Type = DrawCommand::Type;

// The step of the virtual clock. The timing checks below are counted in these, so 0.45 s is 27
// steps and 0.25 s is 15.
constexpr double FRAME = 1.0 / 60.0;

// The result points into the list's own commands, in drawing order, so the list has to outlive it.
// That is why tests that read through the pointers keep a badge's list in a local first.
std::vector<const DrawCommand*> of_type(const DrawList& list, Type type) {
  std::vector<const DrawCommand*> out;
  for (const DrawCommand& c : list.commands())
    if (c.type == type) out.push_back(&c);
  return out;
}

// Mixed colours come out of float arithmetic and may differ in their last bits, so an exact
// comparison would fail on equal results.
bool same_color(const Color& a, const Color& b) { return a.is_equal_approx(b, 1e-4); }

// A viewport tree with the interface, the virtual clock and a camera at the origin looking
// along -z.
class WidgetTest : public testing::Test {
 protected:
  void SetUp() override {
    // With base and window the same size, one canvas unit is one pixel, and a point straight ahead
    // of the camera lands on (640, 360), the figure the damage number tests count from.
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    camera = tree.get_root()->add_child(std::make_unique<eng::Camera3D>("Camera"));
    layer = tree.get_root()->add_child(std::make_unique<eng::CanvasLayer>("Hud"));
  }
  // Both values are static and outlive the tree, so a resolution set by one test would still be
  // there in the next and add the 3D line to the overlay's text.
  void TearDown() override {
    ScreenResolution::applied_3d = {0, 0};
    ScreenResolution::applied_stretched = false;
  }

  // Hands the node to the HUD layer, which owns it from then on. The returned pointer is good only
  // while the tree holds the node.
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return layer->add_child(std::move(node));
  }
  // Steps in whole frames, so a span that is not a multiple of FRAME is rounded up. The 1e-9
  // absorbs the error of the repeated additions: without it, a sum that ends a hair under the span
  // would cost one frame too many.
  void run(double seconds) {
    for (double t = 0.0; t < seconds - 1e-9; t += FRAME) tree.step(FRAME);
  }

  // The order of these members matters: ui is built from tree, so tree must be constructed before
  // it and destroyed after it.
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::CanvasViewport ui{tree};
  eng::Camera3D* camera = nullptr;
  eng::CanvasLayer* layer = nullptr;
};

// ---- Crosshair --------------------------------------------------------------------------

class CountingCrosshair : public Crosshair {
 public:
  // Counts real calls of _draw, which is how a test tells a list drawn again from one that
  // update_draw_list returned unchanged.
  int draws = 0;

 protected:
  void _draw(eng::Canvas& canvas) override {
    ++draws;
    Crosshair::_draw(canvas);
  }
};

// Compares the computed bars with what is drawn: the three rectangles must appear as RECT commands
// in the same order as in get_bars. The comparisons are exact because the edges are whole numbers.
TEST(CrosshairTest, BarsAreWholePixelsThatNeverOverlap) {
  struct Case {
    float size_scale;
    Crosshair::Bars bars;
  } cases[] = {
      // Default: x -9..9 and y -1..1; the vertical parts y -9..-1 and 1..9, x -1..1.
      {1.0f, {Rect2(-9, -1, 18, 2), Rect2(-1, -9, 2, 8), Rect2(-1, 1, 2, 8)}},
      // 4.5 rounds up to 5, the thickness to 1: near 0 and far 1, so the part above is 5
      // pixels long and the part below 4.
      {0.5f, {Rect2(-5, 0, 10, 1), Rect2(0, -5, 1, 5), Rect2(0, 1, 1, 4)}},
      {2.0f, {Rect2(-18, -2, 36, 4), Rect2(-2, -18, 4, 16), Rect2(-2, 2, 4, 16)}},
      // The arm never falls below 2 pixels nor the thickness below 1.
      {0.25f, {Rect2(-2, 0, 4, 1), Rect2(0, -2, 1, 2), Rect2(0, 1, 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size_scale);
    Crosshair mark;
    mark.set_size_scale(c.size_scale);
    EXPECT_EQ(mark.get_bars(), c.bars);
    // Checks the pairs 0-1, 0-2 and 1-2. The mark can be translucent, and where two bars
    // overlapped it would be blended twice and look denser. Bars that only share an edge do not
    // count as intersecting: at scale 1 the upper part ends at y -1, where the horizontal bar
    // begins.
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = i + 1; j < 3; ++j) EXPECT_FALSE(c.bars[i].intersects(c.bars[j]));
    const auto rects = of_type(mark.update_draw_list(), Type::RECT);
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rects[i]->rect, c.bars[i]);
  }
}

// The flash works on two things at once: the colour moves linearly to the hit colour, and the
// opacity rises to at least 0.9. The colour checks force alpha to 1 so that they see only the
// first.
TEST(CrosshairTest, AFlashMixesTowardTheHitColourAndLiftsAFaintMark) {
  const Color flash_color(1.0f, 0.16f, 0.1f);
  struct Case {
    const char* id;
    Color hit;
  } cases[] = {
      {"white", flash_color},
      {"green", flash_color},
      {"cyan", flash_color},
      {"red", Color(1, 1, 1)},  // too like the flash colour: it flashes white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Crosshair mark;
    mark.set_color(*Crosshair::find_color(c.id));
    EXPECT_TRUE(same_color(mark.get_hit_color(), c.hit));
    mark.set_flash(1.0f);
    EXPECT_TRUE(same_color(mark.get_draw_color().with_alpha(1.0f), c.hit));
    mark.set_flash(0.5f);
    const Color half = mark.get_color().lerp(c.hit, 0.5f);
    EXPECT_TRUE(same_color(mark.get_draw_color().with_alpha(1.0f), half.with_alpha(1.0f)));
  }
  // The opacity goes from the mark's own value to the larger of that value and 0.9. From 0.3, half
  // a flash gives 0.3 + 0.5 * 0.6 = 0.6. A mark at 0.95 is already above the floor, and the flash
  // must not dim it.
  Crosshair mark;
  mark.set_opacity(0.3f);
  mark.set_flash(1.0f);
  EXPECT_FLOAT_EQ(mark.get_draw_color().a, 0.9f);
  mark.set_flash(0.5f);
  EXPECT_FLOAT_EQ(mark.get_draw_color().a, 0.6f);
  mark.set_opacity(0.95f);
  mark.set_flash(1.0f);
  EXPECT_FLOAT_EQ(mark.get_draw_color().a, 0.95f);
}

TEST(CrosshairTest, AnUnchangedFlashCausesNoRedraw) {
  CountingCrosshair mark;
  mark.update_draw_list();
  EXPECT_EQ(mark.draws, 1);
  for (int i = 0; i < 5; ++i) {
    mark.set_flash(0.0f);
    mark.update_draw_list();
  }
  EXPECT_EQ(mark.draws, 1);
  mark.set_flash(0.4f);
  mark.update_draw_list();
  // Floats near 0.4 are about 3e-8 apart, so this is a different value that still has to count as
  // the same. An exact comparison in set_flash would redraw here and make the count 3.
  mark.set_flash(0.4f + 1e-7f);
  mark.update_draw_list();
  EXPECT_EQ(mark.draws, 2);
  mark.set_opacity(0.5f);
  mark.update_draw_list();
  EXPECT_EQ(mark.draws, 3);
}

// ---- HealthBar --------------------------------------------------------------------------

TEST(HealthBarTest, BackTrailFillThenGapsOverThem) {
  // The three boxes are read by their drawing order: the back, the trail over it, the fill on top.
  // At 0.7 the fill is 0.7 * 200 = 140 pixels wide, and the trail, clamped to 1, covers the whole
  // bar.
  HealthBar bar;
  bar.set_size(Vector2(200, 12));
  bar.set_value(0.7f);
  bar.set_trail(1.4f);  // clamped
  EXPECT_FLOAT_EQ(bar.get_trail(), 1.0f);
  const DrawList& list = bar.update_draw_list();
  const auto boxes = of_type(list, Type::STYLE_BOX);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]->rect, Rect2(0, 0, 200, 12));
  EXPECT_TRUE(same_color(list.style(*boxes[0]).bg_color, bar.get_back_color()));
  EXPECT_EQ(boxes[1]->rect, Rect2(0, 0, 200, 12));
  EXPECT_TRUE(same_color(list.style(*boxes[1]).bg_color, bar.get_trail_color()));
  EXPECT_EQ(boxes[2]->rect.size.x, 140.0f);
  EXPECT_EQ(list.style(*boxes[2]).corner_radius[0], 3.0f);
  const auto gaps = of_type(list, Type::RECT);
  // Ten segments by default have nine gaps between them. Each gap is 2 pixels wide and centred on
  // a boundary, so the first boundary at 20 gives 19..21 and the last at 180 gives 179..181.
  ASSERT_EQ(gaps.size(), 9u);
  EXPECT_EQ(gaps[0]->rect, Rect2(19, 0, 2, 12));
  EXPECT_EQ(gaps[8]->rect, Rect2(179, 0, 2, 12));

  // No trail when it is not above the value; boxes under a pixel are skipped.
  bar.set_value(0.004f);
  // The trail has to come down as well, since it still stands at 1 and would be drawn full width.
  // At 0.004 the fill would be 0.8 pixels wide, under the one-pixel limit, so only the back is
  // left.
  bar.set_trail(0.004f);
  bar.set_segments(3);
  const DrawList& thin = bar.update_draw_list();
  EXPECT_EQ(of_type(thin, Type::STYLE_BOX).size(), 1u);
  const auto three = of_type(thin, Type::RECT);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0]->rect.position.x, 66.0f);  // 200 / 3 = 66.7 rounds to 67, minus 1
}

// ---- RankIcon ---------------------------------------------------------------------------

// Every command of one badge drawn alone.
DrawList badge(int level, float radius, float alpha = 1.0f, float flash = 0.0f) {
  // Calls the static drawing function straight on a fresh list, without a widget, so neither the
  // clamping in set_rank nor the swelling of a flashing icon takes part.
  DrawList list;
  RankIcon::draw_badge(list, level, Vector2(50, 50), radius, alpha, flash);
  return list;
}

// The points of every polygon and line, in order: two badges alike draw alike.
std::vector<Vector2> shape_points(const DrawList& list) {
  // Only the geometry is compared; colours and line widths are left out.
  std::vector<Vector2> out;
  for (const DrawCommand& c : list.commands())
    for (const Vector2& p : list.points(c)) out.push_back(p);
  return out;
}

TEST(RankIconTest, TheWidgetClampsItsRankAndSwellsWhenItFlashes) {
  RankIcon icon;
  icon.set_rank(9);
  EXPECT_EQ(icon.get_rank(), 7);
  icon.set_rank(-2);
  EXPECT_EQ(icon.get_rank(), 0);

  // An uneven size shows that the smaller side decides: the radius is 80 / 2 * 1.12 = 44.8 and the
  // halo 156.8 pixels wide, while its centre stays in the middle of the whole rectangle.
  icon.set_size(Vector2(80, 100));
  icon.set_rank(7);
  icon.set_flash(1.0f);
  const auto halo = of_type(icon.update_draw_list(), Type::TEXTURE_RECT);
  ASSERT_EQ(halo.size(), 1u);
  // 1.12 times half the smaller side; the halo 3.5 radii across, beyond the rect.
  EXPECT_NEAR(halo[0]->rect.size.x, 3.5f * 40.0f * 1.12f, 1e-3f);
  EXPECT_EQ(halo[0]->rect.get_center(), Vector2(40, 50));
}

TEST(RankIconTest, BadgesClampTheirLevelAndDrawNothingWhenTooSmallOrInvisible) {
  // The size limit includes 0.5 itself: a radius of 0.5 draws nothing, 0.6 already draws. An alpha
  // of 0 gives an empty list at any of the usual sizes.
  EXPECT_TRUE(badge(3, 0.5f).empty());
  EXPECT_TRUE(badge(3, 13.0f, 0.0f).empty());
  EXPECT_FALSE(badge(3, 0.6f).empty());
  // Above the ladder: the legend badge; below it (roster ranks from the server): the
  // recruit's, with its bar.
  EXPECT_EQ(shape_points(badge(8, 13.0f)), shape_points(badge(7, 13.0f)));
  EXPECT_EQ(shape_points(badge(-3, 13.0f)), shape_points(badge(0, 13.0f)));
  EXPECT_NE(shape_points(badge(1, 13.0f)), shape_points(badge(0, 13.0f)));

  // Emblem shapes per level (shadows and faces are drawn from the same list).
  const size_t expected[] = {1, 1, 2, 3, 1, 2, 3, 25};
  for (int level = 0; level < 8; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(RankIcon::_insignia(level).size(), expected[level]);
    const DrawList list = badge(level, 13.0f);
    // One polygon is the shield's body, and each emblem shape is drawn twice, as a shadow and as a
    // face. Level 3 with three shapes gives 1 + 2 * 3 = 7, level 7 gives 51. The texture is the
    // halo, which belongs to the top level alone, even without a flash.
    EXPECT_EQ(of_type(list, Type::POLYGON).size(), 1 + 2 * expected[level]);
    EXPECT_EQ(of_type(list, Type::TEXTURE_RECT).size(), level == 7 ? 1u : 0u);
  }
  EXPECT_EQ(RankIcon::_shield().size(), 20u);
  // A ceiling on the heaviest badge, whose 25 emblem shapes are each drawn twice. The sum runs
  // over all commands, so extra points in the outlines count against it too.
  size_t legend_points = 0;
  const DrawList legend = badge(7, 64.0f);
  for (const DrawCommand& c : legend.commands()) legend_points += c.count;
  EXPECT_LT(legend_points, 700u);
}

// Widths scale with the radius until they reach a fixed minimum. At radius 13 the scaled values
// would be 0.975, 0.39 and 0.52, so the floors 1.5, 1 and 1 apply; at 64 they are 4.8, 1.92 and
// 2.56 and are used as they are.
TEST(RankIconTest, LineWidthsNeverFallBelowTheirFloors) {
  struct Case {
    float radius;
    float outline, inner, shine;
  } cases[] = {
      {13.0f, 1.5f, 1.0f, 1.0f},
      {64.0f, 0.075f * 64.0f, 0.03f * 64.0f, 0.04f * 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    const DrawList list = badge(2, c.radius);
    const auto lines = of_type(list, Type::POLYLINE);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(lines[0]->width, c.outline);
    EXPECT_FLOAT_EQ(lines[1]->width, c.inner);
    EXPECT_FLOAT_EQ(lines[2]->width, c.shine);
    EXPECT_TRUE(lines[0]->antialiased);
    // The outlines are closed: the first point again at the end.
    const auto outline = list.points(*lines[0]);
    EXPECT_EQ(outline.front(), outline.back());
  }
}

TEST(RankIconTest, AFlashMixesTheShieldEdgeAndEmblemTowardWhite) {
  const Color main = Ranks::color(4);
  const Color white(1, 1, 1);
  for (float flash : {0.0f, 1.0f}) {
    SCOPED_TRACE(flash);
    const DrawList list = badge(4, 40.0f, 1.0f, flash);
    const auto lines = of_type(list, Type::POLYLINE);
    EXPECT_TRUE(same_color(list.colors(*lines[0])[0], main.lerp(white, 0.6f * flash)));
    const auto polygons = of_type(list, Type::POLYGON);
    // Body, the star's shadow, the star.
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_TRUE(same_color(list.colors(*polygons[2])[0], main.lerp(white, 0.25f + 0.6f * flash)));
    EXPECT_TRUE(same_color(list.colors(*polygons[1])[0], Color(0, 0, 0, 0.45f)));
    // The body is coloured per point, as a vertical gradient over y from -1 to 1. At y -0.95 the
    // share of the lower colour is (-0.95 + 1) / 2 = 0.025. The index 1 relies on the order of the
    // shield's points.
    const Color top = list.colors(*polygons[0])[1];  // (0, -0.95): the shield's top
    EXPECT_TRUE(same_color(top, Color(0.3f, 0.2f, 0.08f)
                                    .lerp(Color(0.1f, 0.06f, 0.03f), 0.025f)
                                    .lerp(white, 0.35f * flash)
                                    .with_alpha(0.94f)));
  }
}

// ---- DamageNumbers ------------------------------------------------------------------------

TEST_F(WidgetTest, DamageNumbersRoundToTheNearestAndKeepAtMostTheirLimit) {
  auto* numbers = add(std::make_unique<DamageNumbers>());
  numbers->set_size(Vector2(1280, 720));
  const Vector3 ahead(0.0f, 0.0f, -5.0f);
  // A half rounds up, so 12.5 shows 13 while 12.4 shows 12. The last argument marks a head hit,
  // which gets the larger font, its own colour and a wider shadow outline.
  numbers->spawn(ahead, 12.5f, false);
  numbers->spawn(ahead, 12.4f, true);
  ASSERT_EQ(numbers->get_numbers().size(), 2u);
  const eng::Label* body = numbers->get_numbers()[0].label.get();
  const eng::Label* head = numbers->get_numbers()[1].label.get();
  EXPECT_EQ(body->get_text(), "13");
  EXPECT_EQ(head->get_text(), "12");
  EXPECT_EQ(body->get_theme_font_size("font_size"), 26);
  EXPECT_EQ(head->get_theme_font_size("font_size"), 36);
  EXPECT_TRUE(same_color(head->get_theme_color("font_color"), Color(1.0f, 0.3f, 0.06f)));
  EXPECT_EQ(head->get_theme_constant("shadow_outline_size"), 18);
  EXPECT_TRUE(same_color(body->get_theme_color("font_color"), Color(1.0f, 0.96f, 0.88f)));
  // Placed at once: centred 18 pixels above the point's place on the screen, born at 1.6 times.
  EXPECT_TRUE(body->is_visible());
  const Vector2 centre = body->get_position() + body->get_size() * 0.5f;
  EXPECT_NEAR(centre.x, 640.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 360.0f - 18.0f, 1e-3f);
  EXPECT_FLOAT_EQ(body->get_scale().x, 1.6f);

  // With the two above this makes exactly 32, the limit, so nothing has been dropped yet and the
  // first number is still at the front.
  for (int i = 0; i < 30; ++i) numbers->spawn(ahead, static_cast<float>(i), false);
  EXPECT_EQ(numbers->get_numbers().size(), 32u);
  const eng::Label* oldest = numbers->get_numbers().front().label.get();
  EXPECT_EQ(oldest, body);
  // The list runs from oldest to newest, so the head shot moves to the front. The entry that body
  // pointed into is gone from the list, and body is not read after this.
  numbers->spawn(ahead, 99.0f, false);  // the 33rd takes the oldest's place at once
  EXPECT_EQ(numbers->get_numbers().size(), 32u);
  EXPECT_EQ(numbers->get_numbers().front().label.get(), head);
  EXPECT_EQ(numbers->get_numbers().back().label.get()->get_text(), "99");

  // Not finite: nothing (the server's numbers may be anything).
  const float nan = std::nanf("");
  // One call has a bad position and the other a bad amount. Either must be refused before a label
  // is made, so the newest number is still 99.
  numbers->spawn(Vector3(nan, 0.0f, -5.0f), 10.0f, false);
  numbers->spawn(ahead, std::numeric_limits<float>::infinity(), false);
  EXPECT_EQ(numbers->get_numbers().back().label.get()->get_text(), "99");
  numbers->clear();
  EXPECT_TRUE(numbers->get_numbers().empty());
}

TEST_F(WidgetTest, DamageNumbersRiseFadeHideBehindTheCameraAndDie) {
  auto* numbers = add(std::make_unique<DamageNumbers>());
  numbers->set_position(Vector2(100, 50));  // its own corner is taken off the screen place
  numbers->set_size(Vector2(1000, 600));
  // Without spread the number stays on its point's column, which lets x be checked after it has
  // moved.
  numbers->spread = 0.0f;
  numbers->spawn(Vector3(0.0f, 0.0f, -5.0f), 30.0f, false);
  const eng::Label* label = numbers->get_numbers()[0].label.get();
  run(0.45);  // half its life: out = 1 - 0.5^3 = 0.875
  // The screen centre less the widget's corner is (540, 310). From there the number sits 18 pixels
  // up and has risen 56 * 0.875 = 49 more, which puts y at 243.
  const Vector2 centre = label->get_position() + label->get_size() * 0.5f;
  EXPECT_NEAR(centre.x, 540.0f, 0.5f);
  EXPECT_NEAR(centre.y, 310.0f - 18.0f - 56.0f * 0.875f, 1.5f);
  EXPECT_FLOAT_EQ(label->get_scale().x, 1.0f);
  EXPECT_NEAR(label->get_modulate().a, 1.0f, 1e-3f);  // full until 55 % of its life
  // Turned away: hidden while it ages; back again when the point is ahead.
  camera->set_rotation(Vector3(0.0f, static_cast<float>(eng::PI), 0.0f));
  run(2 * FRAME);
  EXPECT_FALSE(label->is_visible());
  camera->set_rotation(Vector3(0.0f));
  // The age is now 41 frames, about 0.68 s of a 0.9 s life. That is past 55 % of it, so the label
  // is visible again but already fading. The next 0.25 s takes it to 0.93 s, and the number is
  // removed.
  run(0.2);
  EXPECT_TRUE(label->is_visible());
  EXPECT_LT(label->get_modulate().a, 0.6f);
  run(0.25);
  EXPECT_TRUE(numbers->get_numbers().empty());
}

// ---- XpPopups ---------------------------------------------------------------------------

TEST_F(WidgetTest, SixAwardsLeaveTheFourNewestStackedUpward) {
  // Entries are kept newest first, so index 0 is always the award just added. A plain kill has no
  // caption, since its text alone says enough in the list; other reasons bring a caption, and a
  // headshot also its own colour.
  auto* popups = add(std::make_unique<XpPopups>());
  popups->set_size(Vector2(200, 100));
  popups->add(10, "kill");
  EXPECT_TRUE(popups->get_entries()[0].caption.empty());
  EXPECT_TRUE(same_color(popups->get_entries()[0].color, popups->kill_color));
  popups->add(15, "headshot");
  EXPECT_EQ(popups->get_entries()[0].caption, "ХЕДШОТ");
  EXPECT_TRUE(same_color(popups->get_entries()[0].color, popups->headshot_color));
  // Six awards against a limit of four: the kill and the headshot fall off the end, leaving boss,
  // stage, wave and combo in that order.
  for (const char* reason : {"combo", "wave", "stage", "boss"}) popups->add(20, reason);
  ASSERT_EQ(popups->get_entries().size(), 4u);
  EXPECT_EQ(popups->get_entries()[0].caption, "БОСС");
  EXPECT_EQ(popups->get_entries()[3].caption, "СЕРИЯ");  // the two oldest were dropped
  // Gives the lines time to slide to their places. Lines are 24 pixels apart and go upward, so the
  // fourth settles at -3 * 24 = -72.
  run(1.0);
  EXPECT_NEAR(popups->get_entries()[0].y, 0.0f, 1e-3f);
  EXPECT_NEAR(popups->get_entries()[3].y, -72.0f, 0.1f);

  // What is drawn: the newest line at the origin, its text "+20 XP", its caption 8 pixels
  // beyond its end and a pixel higher.
  popups->clear();
  popups->add(25, "victory");
  const DrawList& list = popups->update_draw_list();
  const auto texts = of_type(list, Type::TEXT);
  // Each text is two commands, the outline first so that the face lies over it. Even indices are
  // therefore outlines and odd ones faces.
  ASSERT_EQ(texts.size(), 4u);  // outline and face of the line and of the caption
  EXPECT_EQ(list.text(*texts[1]), "+25 XP");
  EXPECT_EQ(list.text(*texts[3]), "ПОБЕДА");
  EXPECT_EQ(texts[0]->outline, 6);
  EXPECT_EQ(texts[2]->outline, 5);
  // One frame past the 1.2 s of full display, so the entry is fading but must still be listed. The
  // next 0.4 s ends the fade, and with no entries left the widget stops processing.
  run(1.2 + FRAME);
  EXPECT_EQ(popups->get_entries().size(), 1u);  // fading, still there
  run(0.4);
  EXPECT_TRUE(popups->get_entries().empty());
  EXPECT_FALSE(popups->is_processing());
}

// ---- XpBar ------------------------------------------------------------------------------

TEST(XpBarTest, HeldAndGainedPartsAndTheHead) {
  // The gain box runs from the left edge to the fill and the held box is drawn over it, so the
  // visible gain is the difference. With base 0.25 and fill 0.5 on 300 pixels the boxes are 150
  // and 75 wide. In the third case 0.02 * 300 = 6 is raised to the bar's height of 20, which
  // leaves room for the rounded ends.
  struct Case {
    const char* what;
    float base, fill;
    Vector2 size;
    size_t boxes;      // track, gain, held part
    float gain_width;  // 0: no gain box
    float held_width;  // 0: no held box
    bool held_right_rounded;
    bool head;
  } cases[] = {
      {"all held", 1.0f, 1.0f, {300, 20}, 3, 300, 300, true, false},
      {"held above the fill is cut at the fill", 0.6f, 0.4f, {300, 20}, 3, 120, 120, true, false},
      {"a small gain is never narrower than the bar is high",
       0.0f,
       0.02f,
       {300, 20},
       2,
       20,
       0,
       false,
       true},
      {"a gain beyond the held part", 0.25f, 0.5f, {300, 20}, 3, 150, 75, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XpBar bar;
    bar.set_size(c.size);
    bar.set_base(c.base);
    bar.set_fill(c.fill);
    const DrawList& list = bar.update_draw_list();
    const auto boxes = of_type(list, Type::STYLE_BOX);
    ASSERT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(boxes[0]->rect, Rect2(Vector2(0), c.size));
    EXPECT_EQ(list.style(*boxes[0]).corner_radius[eng::CORNER_TOP_RIGHT], 10.0f);
    if (c.gain_width > 0) {
      EXPECT_FLOAT_EQ(boxes[1]->rect.size.x, c.gain_width);
    }
    if (c.held_width > 0) {
      // The held part is drawn last of the boxes. Its right end is rounded only where it is also
      // the end of the fill; with a gain beyond it the corners are square, so the two parts meet
      // without a notch.
      const eng::StyleBoxFlat& held = list.style(*boxes.back());
      EXPECT_FLOAT_EQ(boxes.back()->rect.size.x, c.held_width);
      EXPECT_TRUE(same_color(held.bg_color, bar.get_base_color()));
      EXPECT_EQ(held.corner_radius[eng::CORNER_TOP_RIGHT], c.held_right_rounded ? 10.0f : 0.0f);
      EXPECT_EQ(held.corner_radius[eng::CORNER_BOTTOM_LEFT], 10.0f);
    }
    // The head is two circles at the end of the fill, drawn only when the gain reaches past the
    // held part.
    EXPECT_EQ(of_type(list, Type::CIRCLE).size(), c.head ? 2u : 0u);
    // Ticks: nine, at tenths of the width.
    const auto rects = of_type(list, Type::RECT);
    int ticks = 0;
    // The width of one pixel tells the ticks from other rectangles the bar may draw.
    for (const DrawCommand* r : rects) ticks += r->rect.size.x == 1.0f;
    EXPECT_EQ(ticks, 9);
  }
}

// ---- RankUpBanner -----------------------------------------------------------------------

TEST_F(WidgetTest, RankUpBannerClampsTheRankAndHoldsItsRibbonWidth) {
  auto* banner = add(std::make_unique<RankUpBanner>());
  banner->set_size(Vector2(900, 200));
  tree.step(FRAME);  // ready: fonts
  banner->show_rank(12);
  EXPECT_EQ(banner->rank, 7);
  banner->show_rank(-3);
  EXPECT_EQ(banner->rank, 0);
  for (int r = 0; r < 8; ++r) {
    banner->show_rank(r);
    EXPECT_GE(banner->get_full_width(), 480.0f) << r;
    EXPECT_LE(banner->get_full_width(), 780.0f) << r;
  }
  EXPECT_TRUE(banner->is_clipping_contents());
  // Two bursts: 18 sparks at once, 26 at the chord.
  ASSERT_EQ(banner->get_sparks().size(), 44u);
  int second = 0;
  double longest = 0.0;
  for (const RankUpBanner::Spark& s : banner->get_sparks()) {
    second += s.delay > 0.0;
    longest = std::max(longest, s.delay + s.life);
    // The spread tells the bursts apart: sparks above 0.5 belong to the second and wait 0.36 s.
    // With a life of at most 0.75 s the last one is gone by 1.11 s.
    EXPECT_NEAR(s.delay, s.spread > 0.5f ? 0.36 : 0.0, 1e-9);
  }
  EXPECT_EQ(second, 26);
  EXPECT_LE(longest, 0.36 + 0.75);
}

TEST_F(WidgetTest, RankUpBannerShowsForHoldAndFadeThenStopsAndClearsAtOnce) {
  auto* banner = add(std::make_unique<RankUpBanner>());
  banner->set_size(Vector2(900, 200));
  tree.step(FRAME);
  // The sparks of the second burst are lines: none before the chord.
  banner->show_rank(3);
  // Brings the drawing up to date on each call and counts its lines, so it shows the banner as of
  // the latest step.
  auto lines_now = [&] {
    const DrawList& list = banner->update_draw_list();
    return of_type(list, Type::POLYLINE).size();
  };
  const size_t edges = 4 + 3;  // the edge lines and the badge's three
  run(0.3);
  EXPECT_EQ(lines_now(), edges + 18);
  // At 0.5 s the second burst is out. The exact number is left open because sparks of the first
  // burst have lives of their own and may already have ended.
  run(0.2);
  EXPECT_GT(lines_now(), edges + 18);
  run(0.7);  // 1.2 s: every spark gone
  EXPECT_EQ(lines_now(), edges);
  // Brings the total to 3.95 s, just short of the 3.6 s hold plus the 0.45 s fade. The end, 4.05
  // s, falls exactly on a frame, so the next run adds one more to be past it whatever the
  // rounding.
  run(3.6 + 0.45 - 1.2 - 0.1);
  EXPECT_TRUE(banner->is_showing());
  run(0.1 + FRAME);
  EXPECT_FALSE(banner->is_showing());
  EXPECT_TRUE(banner->update_draw_list().empty());
  EXPECT_FALSE(banner->is_processing());

  banner->show_rank(5);
  // Between 3.6 and 4.05 s, so clear has a fade to cut short rather than a banner that would have
  // ended by itself.
  run(3.8);  // fading out
  banner->clear();
  EXPECT_FALSE(banner->is_showing());
  EXPECT_TRUE(banner->update_draw_list().empty());
}

// Checks the pixels and not the commands, because the glow and rays may well be recorded beyond
// the rectangle and are only cut off when the clip is applied.
TEST_F(WidgetTest, RankUpBannerDrawsNothingOutsideItsRect) {
  auto* banner = add(std::make_unique<RankUpBanner>());
  banner->set_position(Vector2(340, 260));
  banner->set_size(Vector2(600, 200));  // narrower than its glow and rays at full opening
  tree.step(FRAME);
  banner->show_rank(7);
  run(0.5);
  eng::CanvasFrame frame;
  ui.build_frame(frame);
  eng::test::Raster raster(1280, 720);
  raster.draw(frame);
  int inside = 0, outside = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      // The banner covers x 340..939 and y 260..459, so there is empty screen on all four sides of
      // it. The check on the inside count, 20000 of 120000 pixels, keeps the test from passing on
      // a banner that draws nothing.
      const bool in = x >= 340 && x < 940 && y >= 260 && y < 460;
      (in ? inside : outside) += raster.at(x, y).a > 0.01f;
    }
  EXPECT_GT(inside, 20000);
  EXPECT_EQ(outside, 0);
}

// ---- StatsOverlay -----------------------------------------------------------------------

// A renderer that reports what the test says.
class FixedStatsBackend : public eng::NullRenderingBackend {
 public:
  eng::RenderStats stats;
  // Replaces only the totals; the rest of the null backend stays, so a viewport can be rendered
  // without a graphics device.
  eng::RenderStats get_stats() const override { return stats; }
};

TEST_F(WidgetTest, StatsOverlayAveragesTheRateAndShowsTheRenderersTotals) {
  auto* overlay = tree.get_root()->add_child(std::make_unique<StatsOverlay>());
  EXPECT_TRUE(overlay->is_processing());  // visible as placed
  EXPECT_EQ(overlay->get_rate_label()->get_text(), "— FPS");
  EXPECT_EQ(overlay->get_panel()->get_position(), Vector2(10, 8));
  FixedStatsBackend backend;
  // The memory is 150 MiB plus 600000 bytes, about 150.57 MiB, which must be rounded to 151 and
  // not cut to 150.
  backend.stats = {.draw_calls = 41, .objects = 230, .video_memory = 150 * 1048576 + 600000};
  static_cast<eng::Viewport*>(tree.get_root())->render(backend);

  // 29.6 frames per second: shown as 30, coloured by the rate itself (red).
  const double frame = 1.0 / 29.6;
  // Seven frames make 0.236 s, still under the 0.25 s window. The average of 29.6 is below 30, so
  // the colour is the bad one although the rounded text says 30.
  for (int i = 0; i < 8; ++i) tree.step(frame);  // 0.27 s: the window closes at the 8th frame
  eng::Label* rate = overlay->get_rate_label();
  EXPECT_EQ(rate->get_text(), "30 FPS  ·  33.8 мс");
  EXPECT_TRUE(same_color(rate->get_theme_color("font_color"), StatsOverlay::BAD_COLOR));
  EXPECT_EQ(overlay->get_details_label()->get_text(),
            "Отрисовок 41  ·  Объектов 230  ·  Видеопамять 151 МБ");

  // Exactly 60 and 30 are green and amber; a 3D frame adds its line.
  ScreenResolution::applied_3d = {1600, 900};
  ScreenResolution::applied_stretched = true;
  // The previous window closed on its last frame, so these 15 frames fill a new one of 0.25 s and
  // no slower frame is mixed into the average.
  for (int i = 0; i < 15; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(rate->get_text(), "60 FPS  ·  16.7 мс");
  EXPECT_TRUE(same_color(rate->get_theme_color("font_color"), StatsOverlay::GOOD_COLOR));
  EXPECT_EQ(overlay->get_details_label()->get_text(),
            "Отрисовок 41  ·  Объектов 230  ·  Видеопамять 151 МБ\n"
            "Кадр 3D 1600×900  ·  растянут на экран");
  for (int i = 0; i < 8; ++i) tree.step(1.0 / 30.0);
  EXPECT_TRUE(same_color(rate->get_theme_color("font_color"), StatsOverlay::LOW_COLOR));
}

TEST_F(WidgetTest, StatsOverlayEnablingStartsAFreshWindowOnlyWhenItChanges) {
  auto* overlay = tree.get_root()->add_child(std::make_unique<StatsOverlay>());
  for (int i = 0; i < 10; ++i) tree.step(1.0 / 60.0);
  // If this call restarted the window, the five frames after it would not fill one and the label
  // would still show its placeholder.
  overlay->set_enabled(true);  // already on: the window keeps its ten frames
  for (int i = 0; i < 5; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(overlay->get_rate_label()->get_text(), "60 FPS  ·  16.7 мс");

  overlay->set_enabled(false);
  EXPECT_FALSE(overlay->is_visible());
  EXPECT_FALSE(overlay->is_processing());
  overlay->set_enabled(true);  // a fresh window: the first refresh one interval later
  // A marker the overlay would overwrite: while it is still there after 14 frames, no refresh has
  // happened. The 15th frame completes 0.25 s and replaces it.
  overlay->get_rate_label()->set_text("—");
  for (int i = 0; i < 14; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(overlay->get_rate_label()->get_text(), "—");
  tree.step(1.0 / 60.0);
  EXPECT_EQ(overlay->get_rate_label()->get_text(), "60 FPS  ·  16.7 мс");
}

TEST_F(WidgetTest, StatsOverlayCentresItselfInTheLobbyAsItsTextGrows) {
  auto* overlay = tree.get_root()->add_child(std::make_unique<StatsOverlay>());
  overlay->set_lobby_layout(true);
  eng::PanelContainer* panel = overlay->get_panel();
  // The panel sits in the middle, rounded to a whole pixel, with its bottom edge 64 pixels above
  // the screen's. Both depend on its present size, which is why it is read anew on each call.
  auto expect_centred = [&] {
    const Vector2 size = panel->get_size();
    EXPECT_NEAR(panel->get_position().x, std::round((1280.0f - size.x) / 2.0f), 0.01f);
    EXPECT_NEAR(panel->get_position().y, 720.0f - 64.0f - size.y, 0.01f);
  };
  expect_centred();
  const float narrow = panel->get_size().x;
  // One full window replaces the short placeholder with the rate and the totals. The panel grows
  // with the text, and its position must follow without another call of set_lobby_layout.
  for (int i = 0; i < 15; ++i) tree.step(1.0 / 60.0);
  EXPECT_GT(panel->get_size().x, narrow);
  expect_centred();
  overlay->set_lobby_layout(false);
  EXPECT_EQ(panel->get_position(), Vector2(10, 8));
  // The overlay lies over other controls, and with this filter the mouse passes through to them.
  EXPECT_EQ(panel->get_mouse_filter(), eng::Control::MouseFilter::IGNORE);
}

}  // namespace
