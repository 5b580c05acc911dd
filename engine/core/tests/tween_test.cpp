/*
 * Checks the easing curves as plain functions, then drives tweens and timers by hand. Time passes
 * only through tree.step, so a test picks its deltas and then compares the animated values, or the
 * Journal that callbacks write to, with figures worked out beforehand. The fixture supplies a
 * tree, a node in it and the values that tweens read and write through lambdas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

namespace eng {
namespace {

using Journal = std::vector<std::string>;
using Trans = Tween::Trans;
using Ease = Tween::Ease;

TEST(TweenEase, ValuesAtTheEndsAndTheBranchPoint) {
  const Trans all[] = {Trans::LINEAR, Trans::SINE, Trans::QUAD, Trans::CUBIC, Trans::BACK};
  for (Trans t : all) {
    for (Ease e : {Ease::IN, Ease::OUT, Ease::IN_OUT}) {
      EXPECT_NEAR(tween_ease(t, e, 0.0), 0.0, 1e-12) << int(t) << " " << int(e);
      EXPECT_NEAR(tween_ease(t, e, 1.0), 1.0, 1e-12) << int(t) << " " << int(e);
    }
    // In-out meets itself at the half, at one half, from both sides.
    EXPECT_NEAR(tween_ease(t, Ease::IN_OUT, 0.5), 0.5, 1e-12) << int(t);
    // A gap between the two halves would show here. The points are 2e-7 apart, so the slope of a
    // continuous curve adds far less than the 1e-5 allowed.
    EXPECT_NEAR(tween_ease(t, Ease::IN_OUT, 0.5 - 1e-7), tween_ease(t, Ease::IN_OUT, 0.5 + 1e-7),
                1e-5)
        << int(t);
  }
  // Worked by hand: quad in-out at 0.25 is 2 * 0.25^2 = 0.125, cubic out at 0.5 is 1 - 0.5^3 =
  // 0.875, cubic in-out at 0.75 is 1 - 4 * 0.25^3 = 0.9375, and back in at 0.5 is about -0.088.
  const struct {
    Trans trans;
    Ease ease;
    double t, expected;
  } cases[] = {
      {Trans::LINEAR, Ease::IN, 0.3, 0.3},
      {Trans::QUAD, Ease::IN, 0.5, 0.25},
      {Trans::QUAD, Ease::OUT, 0.5, 0.75},
      {Trans::QUAD, Ease::IN_OUT, 0.25, 0.125},
      {Trans::CUBIC, Ease::OUT, 0.5, 0.875},
      {Trans::CUBIC, Ease::IN_OUT, 0.75, 0.9375},
      {Trans::SINE, Ease::OUT, 0.5, std::sin(PI / 4.0)},
      {Trans::SINE, Ease::IN, 0.5, 1.0 - std::cos(PI / 4.0)},
      {Trans::SINE, Ease::IN_OUT, 0.25, 0.5 * (1.0 - std::cos(PI / 4.0))},
      {Trans::BACK, Ease::IN, 0.5, 0.125 * (2.70158 - 1.70158 * 2.0)},  // dips below 0
      {Trans::BACK, Ease::OUT, 0.5, 1.0 - 0.125 * (2.70158 - 1.70158 * 2.0)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(tween_ease(c.trans, c.ease, c.t), c.expected, 1e-9)
        << int(c.trans) << " " << int(c.ease) << " " << c.t;
  // Back out overshoots 1 before settling.
  EXPECT_GT(tween_ease(Trans::BACK, Ease::OUT, 0.8), 1.0);
}

struct TweenFixture : ::testing::Test {
  Journal j;
  SceneTree tree;
  // The tree owns the node; this pointer only borrows it. tree must stay declared above node,
  // since members are initialised in declaration order and this initialiser uses it.
  Node* node = tree.get_root()->add_child(std::make_unique<Node>("Panel"));
  float alpha = 1.0f;
  Vector3 scale{1.0f};

  // Returns the new track so that a test can go on to set its curve, start value or relative mode.
  auto& fade(Tween& t, float to, double seconds) {
    return t.tween_property(
        node, [this] { return alpha; }, [this](float a) { alpha = a; }, to, seconds);
  }
};

using TweenTest = TweenFixture;

TEST_F(TweenTest, SequenceCallbackAndFinished) {
  Ref<Tween> t = node->create_tween();
  fade(*t, 0.0f, 0.5);
  t->tween_callback(node, [this] { j.push_back("hidden"); });
  t->finished.connect([this] { j.push_back("finished"); });
  tree.step(0.25);
  EXPECT_FLOAT_EQ(alpha, 0.5f);
  EXPECT_TRUE(t->is_running());
  // This step completes the 0.5 s fade, and both the callback and finished follow within it, in
  // that order.
  tree.step(0.25);
  EXPECT_FLOAT_EQ(alpha, 0.0f);
  EXPECT_EQ(j, (Journal{"hidden", "finished"}));
  EXPECT_FALSE(t->is_running());
}

TEST_F(TweenTest, ParallelStepsDelaysAndLeftOverTime) {
  Ref<Tween> t = node->create_tween();
  t->set_parallel();
  fade(*t, 0.0f, 0.5);
  t->tween_property(
       node, [this] { return scale; }, [this](const Vector3& s) { scale = s; }, Vector3(3.0f), 1.0)
      .set_delay(0.5);
  // chain() places the callback after the whole parallel group. The group lasts as long as its
  // longest track, 0.5 + 1.0 = 1.5 s, so the fade ending at 0.5 s does not release it.
  t->chain().tween_callback(node, [this] { j.push_back("after both"); });
  tree.step(0.5);
  EXPECT_FLOAT_EQ(alpha, 0.0f);
  EXPECT_FLOAT_EQ(scale.x, 1.0f);  // still in its delay
  // At 1.0 s the scale is half way through its own second: 1 + (3 - 1) * 0.5 = 2.
  tree.step(0.5);
  EXPECT_FLOAT_EQ(scale.y, 2.0f);
  EXPECT_TRUE(j.empty());
  tree.step(0.75);  // the step ends half way through this frame: the callback runs in it
  EXPECT_FLOAT_EQ(scale.z, 3.0f);
  EXPECT_EQ(j, (Journal{"after both"}));
}

TEST_F(TweenTest, StartValuesFromAndRelative) {
  // In seconds, the first fade covers 0 to 1, the interval 1 to 1.5, the relative fade 1.5 to 2.5
  // and the last fade 2.5 to 3.5. The steps below land on 0.5, 1.25, 1.75, 2.25 and 2.75.
  Ref<Tween> t = node->create_tween();
  alpha = 0.2f;
  fade(*t, 1.0f, 1.0).set_trans(Trans::LINEAR);
  t->tween_interval(0.5);
  fade(*t, 0.5f, 1.0).as_relative();  // +0.5 from where the first track left it
  fade(*t, 0.0f, 1.0).from(1.0f);
  // Half way from 0.2 to 1.0 is 0.6.
  tree.step(0.5);
  EXPECT_FLOAT_EQ(alpha, 0.6f);
  tree.step(0.75);  // 0.25 s into the interval
  alpha = 1.25f;    // changed by someone else before the relative track begins
  // The first 0.25 s uses up the interval and the rest enters the relative track: 1.25 + 0.5 *
  // 0.25 = 1.375.
  tree.step(0.5);
  EXPECT_FLOAT_EQ(alpha, 1.375f);  // started from the value found when its step began
  tree.step(0.5);
  EXPECT_FLOAT_EQ(alpha, 1.625f);
  // The relative track ends after 0.25 s and the remaining 0.25 s goes to the last one: 1 - 0.25 =
  // 0.75.
  tree.step(0.5);
  EXPECT_FLOAT_EQ(alpha, 0.75f);  // the last track runs from its own start value
}

TEST_F(TweenTest, PropertyThroughMemberFunctions) {
  auto* box = node->add_child(std::make_unique<Node3D>("Box"));
  Ref<Tween> t = box->create_tween();
  // The getter and setter are called on box itself, so no lambdas are needed. Half way from scale
  // 1 to 2 is 1.5.
  t->tween_property(box, &Node3D::get_scale, &Node3D::set_scale, Vector3(2.0f), 1.0);
  tree.step(0.5);
  EXPECT_FLOAT_EQ(box->get_scale().y, 1.5f);
}

TEST_F(TweenTest, ColoursBlendPerChannelAndRotationsSlerp) {
  Ref<Tween> t = node->create_tween();
  t->set_parallel();
  Color colour;
  Quaternion turn;
  t->tween_method(
      node, [&](const Color& c) { colour = c; }, Color(1, 0, 0, 1), Color(0, 0, 1, 0), 1.0);
  const Quaternion quarter = quat_from_axis_angle(VECTOR3_UP, float(PI / 2));
  t->tween_method(
      node, [&](const Quaternion& q) { turn = q; }, Quaternion(), quarter, 1.0);
  tree.step(0.5);
  EXPECT_TRUE(colour.is_equal_approx(Color(0.5f, 0, 0.5f, 0.5f)));
  EXPECT_NEAR(get_euler(turn).y, float(PI / 4), 1e-5f);  // half the angle, not a shortened lerp
  // Blending the components without normalising would give a length of cos(PI / 8), about 0.92.
  EXPECT_NEAR(glm::length(turn), 1.0f, 1e-5f);
}

TEST_F(TweenTest, MethodTrackAndCurve) {
  Ref<Tween> t = node->create_tween();
  std::vector<float> seen;
  t->tween_method(
       node, [&](float w) { seen.push_back(w); }, 0.0f, 1.0f, 1.0)
      .set_trans(Trans::QUAD)
      .set_ease(Ease::IN);
  // The weight is the square of the elapsed fraction: 0.25^2 = 0.0625 up to 1. These values are
  // exact in binary, so the vectors can be compared with ==. Four steps give four calls, so the
  // start value 0 is not delivered separately.
  for (int i = 0; i < 4; ++i) tree.step(0.25);
  EXPECT_EQ(seen, (std::vector<float>{0.0625f, 0.25f, 0.5625f, 1.0f}));
}

TEST_F(TweenTest, KillStopsWithoutFinished) {
  Ref<Tween> t = node->create_tween();
  fade(*t, 0.0f, 1.0);
  t->finished.connect([this] { j.push_back("finished"); });
  tree.step(0.5);
  t->kill();
  EXPECT_FALSE(t->is_running());
  // Long enough to finish the fade if it were still running; alpha stays where the kill left it.
  tree.step(1.0);
  EXPECT_FLOAT_EQ(alpha, 0.5f);
  EXPECT_TRUE(j.empty());
}

TEST_F(TweenTest, PauseModes) {
  const struct {
    Tween::PauseMode mode;
    Node::ProcessMode node_mode;
    bool moves_while_paused;
  } cases[] = {
      {Tween::PauseMode::BOUND, Node::ProcessMode::INHERIT, false},
      {Tween::PauseMode::BOUND, Node::ProcessMode::ALWAYS, true},  // the pause menu's fades
      {Tween::PauseMode::STOP, Node::ProcessMode::ALWAYS, false},
      {Tween::PauseMode::PROCESS, Node::ProcessMode::DISABLED,
       true},  // a vanish of a switched-off enemy
  };
  for (const auto& c : cases) {
    alpha = 1.0f;
    node->set_process_mode(c.node_mode);
    Ref<Tween> t = node->create_tween();
    t->set_pause_mode(c.mode);
    fade(*t, 0.0f, 1.0);
    // Paused after the tween exists, so both modes decide whether it moves: BOUND follows the
    // node's process mode, STOP halts even for an ALWAYS node, and PROCESS runs even for a
    // DISABLED one.
    tree.set_paused(true);
    tree.step(0.5);
    EXPECT_EQ(alpha < 1.0f, c.moves_while_paused) << int(c.mode) << " " << int(c.node_mode);
    tree.set_paused(false);
    // Without this the tween would still be live in the next case and would move alpha there too.
    t->kill();
  }
}

TEST_F(TweenTest, DiesWithItsNodeAndSkipsDeadTargets) {
  Ref<Tween> t = node->create_tween();
  fade(*t, 0.0f, 1.0);
  t->finished.connect([this] { j.push_back("finished"); });
  node->free();
  tree.step(0.5);
  EXPECT_FALSE(t->is_running());
  EXPECT_FLOAT_EQ(alpha, 1.0f);
  EXPECT_TRUE(j.empty());

  auto target = std::make_unique<Node>("Target");
  // Created from the tree, this tween is not tied to a node, so losing the target ends one track
  // and not the tween. The 1 s track is skipped at once, which is why a 0.1 s step already reaches
  // the callback.
  Ref<Tween> u = tree.create_tween();
  u->tween_property(
      target.get(), [this] { return alpha; }, [this](float a) { alpha = a; }, 0.0f, 1.0);
  u->tween_callback(nullptr, [this] { j.push_back("done"); });
  // The target never entered the tree, so resetting the owner destroys it directly.
  target.reset();
  tree.step(0.1);
  EXPECT_FLOAT_EQ(alpha, 1.0f);
  EXPECT_EQ(j, (Journal{"done"}));
}

TEST(SceneTreeTimerTest, PausedWithTheTreeOrNot) {
  SceneTree tree;
  Journal j;
  tree.create_timer(0.5)->timeout.connect([&] { j.push_back("pausable"); });
  // The false argument lets this timer run on while the tree is paused.
  tree.create_timer(0.5, false)->timeout.connect([&] { j.push_back("always"); });
  tree.set_paused(true);
  tree.step(0.5);
  EXPECT_EQ(j, (Journal{"always"}));
  tree.step(0.5);
  EXPECT_EQ(j, (Journal{"always"}));
  tree.set_paused(false);
  // Paused steps did not count, so the first timer still needs its full 0.5 s from here.
  tree.step(0.25);
  EXPECT_EQ(j, (Journal{"always"}));
  tree.step(0.25);
  EXPECT_EQ(j, (Journal{"always", "pausable"}));
}

TEST(TimerNode, OneShotRepeatRestartAndPause) {
  Journal j;
  SceneTree tree;
  auto* save = tree.get_root()->add_child(std::make_unique<Timer>("Save"));
  save->one_shot = true;
  save->timeout.connect([&] { j.push_back("save"); });
  save->start(0.5);
  tree.step(0.25);
  save->start(0.5);  // restarted: counts from the start again
  // 0.5 s since the first start but 0.25 s since the second, so nothing fires yet.
  tree.step(0.25);
  EXPECT_TRUE(j.empty());
  tree.step(0.25);
  EXPECT_EQ(j, (Journal{"save"}));
  EXPECT_TRUE(save->is_stopped());
  tree.step(1.0);
  EXPECT_EQ(j.size(), 1u);

  auto beat_owned = std::make_unique<Timer>("Beat");
  // wait_time and autostart have to be set before add_child, because entering the tree is what
  // starts the timer.
  beat_owned->wait_time = 0.25;
  beat_owned->autostart = true;
  auto* beat = tree.get_root()->add_child(std::move(beat_owned));
  beat->timeout.connect([&] { j.push_back("beat"); });
  // autostart: it starts on entering the tree; it follows the tree's pause through its mode.
  j.clear();
  tree.step(0.25);
  tree.step(0.25);
  tree.set_paused(true);
  tree.step(0.25);
  EXPECT_EQ(j, (Journal{"beat", "beat"}));
  beat->set_process_mode(Node::ProcessMode::ALWAYS);
  // The tree is still paused; the third beat comes from the ALWAYS mode alone.
  tree.step(0.25);
  EXPECT_EQ(j.size(), 3u);
  beat->stop();
  tree.step(0.25);
  EXPECT_EQ(j.size(), 3u);
  EXPECT_DOUBLE_EQ(beat->get_time_left(), 0.0);
}

}  // namespace
}  // namespace eng
