/*
 * Tests clips on their own and an animation player driving a small scene: a two-bone skeleton and
 * a door node. The fixture builds the scene in a SceneTree, adds clips whose values are easy to
 * work out, and advances time in fixed steps. Expected values follow from one rule: the first step
 * after `play` poses the clip's start without advancing, so n steps reach (n - 1) * 0.05 seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"

namespace eng {
namespace {

// Twenty steps make one second of clip time at normal speed.
constexpr double kStep = 0.05;

TEST(AnimationClip, SamplesItsKeys) {
  Animation clip;
  const int p = clip.add_track(Animation::TrackType::POSITION, "Node");
  clip.position_track_insert_key(p, 1.0, {2, 0, 0});
  clip.position_track_insert_key(p, 0.0, {0, 0, 0});  // out of order: kept sorted
  clip.position_track_insert_key(p, 2.0, {2, 4, 0});
  EXPECT_EQ(clip.track_get_key_count(p), 3);
  EXPECT_EQ(clip.track_get_key_time(p, 1), 1.0);

  struct Case {
    double time;
    Vector3 linear;
    Vector3 step;
  };
  // At 1.75 the time is three quarters of the way from (2, 0, 0) to (2, 4, 0), so linear gives y =
  // 3, while step still holds the key at 1.0. Outside the keys both modes hold the nearest end.
  const Case cases[] = {
      {-1.0, {0, 0, 0}, {0, 0, 0}},  // before the first key
      {0.5, {1, 0, 0}, {0, 0, 0}},  {1.0, {2, 0, 0}, {2, 0, 0}},
      {1.75, {2, 3, 0}, {2, 0, 0}}, {9.0, {2, 4, 0}, {2, 4, 0}},  // after the last
  };
  for (const Case& c : cases) {
    clip.track_set_interpolation_type(p, Animation::Interpolation::LINEAR);
    EXPECT_EQ(clip.position_track_interpolate(p, c.time), c.linear) << "linear at " << c.time;
    clip.track_set_interpolation_type(p, Animation::Interpolation::STEP);
    EXPECT_EQ(clip.position_track_interpolate(p, c.time), c.step) << "step at " << c.time;
  }

  const int r = clip.add_track(Animation::TrackType::ROTATION, "Node");
  clip.rotation_track_insert_key(r, 0.0, Quaternion());
  clip.rotation_track_insert_key(r, 1.0, quat_from_axis_angle({0, 1, 0}, 1.2f));
  const Quaternion half = clip.rotation_track_interpolate(r, 0.5);
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared:
  // 1 means equal. Half of the 1.2 radian turn is 0.6.
  EXPECT_NEAR(std::abs(glm::dot(half, quat_from_axis_angle({0, 1, 0}, 0.6f))), 1.0f, 1e-6f)
      << "slerped";
  clip.position_track_insert_key(p, 1.0, {5, 5, 5});
  EXPECT_EQ(clip.track_get_key_count(p), 3) << "a key at the time of another replaces it";
  // Both tracks of this clip have the path "Node", so the type has to take part in the search.
  EXPECT_EQ(clip.find_track("Node", Animation::TrackType::ROTATION), r);
  EXPECT_EQ(clip.find_track("Node", Animation::TrackType::SCALE), -1);
}

class PlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree owns the model; the fixture's raw pointers only borrow its nodes.
    tree_.set_current_scene(std::make_unique<Node3D>("Model"));
    Node* model = tree_.get_current_scene();
    skel_ = model->add_child(std::make_unique<Skeleton3D>());
    skel_->add_bone("Hips");
    // Hips is bone 0 and Arm is bone 1, the index that arm_x and the pose checks use.
    skel_->add_bone("Arm", 0, Transform3D({0, 1, 0}));
    door_ = model->add_child(std::make_unique<Node3D>("Door"));
    player_ = model->add_child(std::make_unique<AnimationPlayer>());
    player_->animation_finished.connect(
        [this](const std::string& name) { finished_.push_back(name); });
  }

  // The arm's x goes from `from` to `to` over `length`; the door turns about y.
  Ref<Animation> add_clip(const std::string& name, double length, float from, float to,
                          Animation::LoopMode loop = Animation::LoopMode::NONE) {
    auto clip = make_ref<Animation>();
    clip->set_length(length);
    clip->set_loop_mode(loop);
    // The path is a node name, a colon and a bone name; "Skeleton3D" is the default name the
    // skeleton was made with.
    const int t = clip->add_track(Animation::TrackType::POSITION, "Skeleton3D:Arm");
    // y stays at 1, the arm's rest height, so only x tells how far the clip has got.
    clip->position_track_insert_key(t, 0.0, {from, 1, 0});
    clip->position_track_insert_key(t, length, {to, 1, 0});
    const int d = clip->add_track(Animation::TrackType::ROTATION, "Door");
    // `from` and `to` serve twice: as the arm's x and as the door's yaw in radians. One expected
    // number can thus check both a bone track and a node track.
    clip->rotation_track_insert_key(d, 0.0, quat_from_axis_angle({0, 1, 0}, from));
    clip->rotation_track_insert_key(d, length, quat_from_axis_angle({0, 1, 0}, to));
    player_->add_animation(name, clip);
    return clip;
  }
  // Reads the final pose, the one that skinning sees.
  float arm_x() const { return skel_->get_bone_pose_position(1).x; }
  float door_yaw() const { return get_euler(door_->get_quaternion()).y; }
  void steps(int n) {
    for (int i = 0; i < n; ++i) tree_.step(kStep);
  }

  SceneTree tree_;
  Skeleton3D* skel_ = nullptr;
  Node3D* door_ = nullptr;
  AnimationPlayer* player_ = nullptr;
  std::vector<std::string> finished_;
};

TEST_F(PlayerFixture, ClipsKeepTheirOrder) {
  add_clip("Idle", 1, 0, 1);
  add_clip("Shot", 1, 0, 1);
  add_clip("Idle", 2, 0, 1);  // replaced in place
  // Adding "Idle" again swaps the clip but keeps its place in the list, ahead of "Shot".
  EXPECT_EQ(player_->get_animation_list(), (std::vector<std::string>{"Idle", "Shot"}));
  EXPECT_EQ(player_->get_animation("Idle")->get_length(), 2.0);
  EXPECT_FALSE(player_->get_animation("Reload"));
  // Made before the call so that it catches the error logged for the unknown clip.
  LogCapture logs;
  player_->play("Reload");
  EXPECT_FALSE(player_->is_playing());
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);
}

TEST_F(PlayerFixture, PlaysBonesAndNodes) {
  add_clip("Swing", 1.0, 0.0f, 1.0f);
  player_->play("Swing");
  tree_.step(kStep);  // the starting frame poses the start
  EXPECT_EQ(player_->get_current_animation(), "Swing");
  EXPECT_EQ(player_->get_current_animation_position(), 0.0);
  EXPECT_FLOAT_EQ(arm_x(), 0.0f);
  steps(5);
  // Five steps after the starting frame are 0.25 s, and the clip runs from 0 to 1 in one second,
  // so x and yaw are 0.25 as well.
  EXPECT_DOUBLE_EQ(player_->get_current_animation_position(), 0.25);
  EXPECT_NEAR(arm_x(), 0.25f, 1e-5f);
  EXPECT_NEAR(door_yaw(), 0.25f, 1e-5f);
  // The player writes outside the modifier pass, so the value must also be in the animated pose
  // that later frames start from.
  EXPECT_NEAR(skel_->get_bone_animated_pose(1).position.x, 0.25f, 1e-5f) << "a lasting pose";
}

// Halfway through a cross-fade the pose is halfway between the pose it started from and
// the new clip's pose at that moment.
TEST_F(PlayerFixture, CrossFadeBlendsAtItsMidpoint) {
  add_clip("Idle", 1.0, 2.0f, 2.0f, Animation::LoopMode::LINEAR);
  // Two seconds from 0 to 1, so x is half the clip time: 0.1 s gives 0.05.
  add_clip("Reload", 2.0, 0.0f, 1.0f);
  player_->play("Idle");
  steps(3);
  ASSERT_FLOAT_EQ(arm_x(), 2.0f);
  player_->play("Reload", 0.2);
  tree_.step(kStep);
  EXPECT_NEAR(arm_x(), 2.0f, 1e-6f) << "the fade starts from the current pose";
  steps(2);  // 0.1 s of 0.2: the clip is at 0.1 s, x = 0.05
  // The old pose at 2 and the new clip at 0.05 count equally at the midpoint, which gives 1.025.
  EXPECT_NEAR(arm_x(), (2.0f + 0.05f) / 2.0f, 1e-5f);
  EXPECT_NEAR(door_yaw(), (2.0f + 0.05f) / 2.0f, 1e-4f) << "rotations slerp";
  steps(2);
  // Four steps past the starting frame are 0.2 s, the full fade, so nothing of the old 2.0 is left
  // and x is 0.1.
  EXPECT_NEAR(arm_x(), 0.1f, 1e-5f) << "the fade is over: the clip alone";
  steps(4);
  EXPECT_NEAR(arm_x(), 0.2f, 1e-5f);
}

TEST_F(PlayerFixture, FinishedFiresOnceForAOneShotAndNeverForALoop) {
  struct Case {
    Animation::LoopMode loop;
    std::vector<std::string> finished;
  };
  const Case cases[] = {
      {Animation::LoopMode::NONE, {"Shot"}},
      {Animation::LoopMode::LINEAR, {}},
      {Animation::LoopMode::PINGPONG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.loop));
    finished_.clear();
    // Replaces the clip of the previous case under the same name.
    add_clip("Shot", 0.2, 0.0f, 1.0f, c.loop);
    // The looping cases are still playing when the next one begins, and `play` on a clip that is
    // already playing would just go on.
    player_->stop();
    player_->play("Shot");
    // Twenty steps cover 0.95 s, more than four lengths of the 0.2 s clip, so a repeated signal
    // would show up in the list.
    steps(20);
    EXPECT_EQ(finished_, c.finished);
    EXPECT_EQ(player_->is_playing(), c.loop != Animation::LoopMode::NONE);
  }
  // The one-shot stays posed at its end.
  add_clip("Shot", 0.2, 0.0f, 1.0f);
  player_->stop();
  player_->play("Shot");
  steps(10);
  EXPECT_FLOAT_EQ(arm_x(), 1.0f);
  // At the end the current name is cleared, while the assigned name and the end position remain.
  EXPECT_EQ(player_->get_current_animation(), "");
  EXPECT_EQ(player_->get_assigned_animation(), "Shot");
  EXPECT_DOUBLE_EQ(player_->get_current_animation_position(), 0.2);
}

TEST_F(PlayerFixture, FinishedHandlerMayStartTheNextClip) {
  add_clip("Shot", 0.1, 0.0f, 1.0f);
  add_clip("Idle", 1.0, 3.0f, 3.0f, Animation::LoopMode::LINEAR);
  // A second listener beside the fixture's own; it calls `play` from inside the signal, while the
  // player is still reporting the end of "Shot".
  player_->animation_finished.connect([this](const std::string& name) {
    if (name == "Shot") player_->play("Idle", 0.1);
  });
  player_->play("Shot");
  // The start, 0.05 and 0.1: the third step reaches the end of the clip and runs the handler.
  steps(3);
  EXPECT_EQ(player_->get_current_animation(), "Idle");
  // Enough steps to complete the 0.1 s fade, so the arm is at Idle's constant 3. Idle loops and
  // adds no name of its own to the list.
  steps(4);
  EXPECT_FLOAT_EQ(arm_x(), 3.0f);
  EXPECT_EQ(finished_, std::vector<std::string>{"Shot"});
}

TEST_F(PlayerFixture, PlayingAgainAndSeeking) {
  add_clip("Shot", 1.0, 0.0f, 1.0f);
  player_->play("Shot");
  steps(5);
  player_->play("Shot");  // already playing: it goes on
  tree_.step(kStep);
  // Five steps had reached 0.2. Going on gives 0.25, where a restart would have given 0.
  EXPECT_DOUBLE_EQ(player_->get_current_animation_position(), 0.25);

  player_->seek(0.0, true);  // back to the start, posed at once
  EXPECT_FLOAT_EQ(arm_x(), 0.0f);
  // A seek holds its position for one step, as `play` does; time moves again with the step after.
  tree_.step(kStep);
  EXPECT_EQ(player_->get_current_animation_position(), 0.0);
  tree_.step(kStep);
  EXPECT_DOUBLE_EQ(player_->get_current_animation_position(), 0.05);

  player_->seek(0.5);  // posed in the frame's animation step
  // Without the second argument the seek leaves the pose alone, so the arm still shows 0.05 until
  // the next step.
  EXPECT_NEAR(arm_x(), 0.05f, 1e-6f);
  tree_.step(kStep);
  EXPECT_NEAR(arm_x(), 0.5f, 1e-6f);

  steps(20);  // finished
  player_->play("Shot");
  EXPECT_EQ(player_->get_current_animation_position(), 0.0) << "a finished clip starts again";
  player_->stop();
  EXPECT_FALSE(player_->is_playing());
  EXPECT_EQ(player_->get_current_animation_position(), 0.0);
}

TEST_F(PlayerFixture, SpeedScalesAndReverses) {
  add_clip("Walk", 1.0, 0.0f, 1.0f);
  player_->speed_scale = 2.0;
  player_->play("Walk");
  steps(3);
  // Two advancing steps of 0.05 s at double speed make 0.2.
  EXPECT_DOUBLE_EQ(player_->get_current_animation_position(), 0.2);
  player_->stop();
  player_->speed_scale = 1.0;
  player_->play("Walk", -1.0, -1.0);  // backward from the end
  // One starting step and 21 backward ones, one more than the second needs: repeated subtraction
  // of 0.05 may stop just short of zero after twenty.
  steps(22);                          // twenty steps and rounding
  EXPECT_EQ(finished_, std::vector<std::string>{"Walk"});
  EXPECT_FLOAT_EQ(arm_x(), 0.0f);
}

TEST_F(PlayerFixture, PingPongComesBack) {
  add_clip("Sway", 0.2, 0.0f, 1.0f, Animation::LoopMode::PINGPONG);
  player_->play("Sway");
  // The 0.2 s clip runs to its end and then 0.1 s back, so the position is 0.1 and x is 0.5. Two
  // more steps bring it back to the start.
  steps(1 + 6);  // 0.3 s: 0.1 s on the way back
  EXPECT_NEAR(player_->get_current_animation_position(), 0.1, 1e-9);
  EXPECT_NEAR(arm_x(), 0.5f, 1e-5f);
  steps(2);
  EXPECT_NEAR(player_->get_current_animation_position(), 0.0, 1e-9);
}

TEST_F(PlayerFixture, FreezesWithItsProcessingAndThePause) {
  add_clip("Idle", 1.0, 0.0f, 1.0f, Animation::LoopMode::LINEAR);
  player_->play("Idle");
  steps(3);
  // Compared exactly below, since a frozen player must not advance at all.
  const double at = player_->get_current_animation_position();
  player_->set_process(false);
  steps(3);
  EXPECT_EQ(player_->get_current_animation_position(), at);
  player_->set_process(true);
  tree_.set_paused(true);
  steps(3);
  EXPECT_EQ(player_->get_current_animation_position(), at);
  tree_.set_paused(false);
  tree_.step(kStep);
  EXPECT_GT(player_->get_current_animation_position(), at);
}

TEST_F(PlayerFixture, TracksWithoutTargetsAreSkipped) {
  auto clip = make_ref<Animation>();
  // Neither the bone "Tail" nor the node "Nowhere" exists in the scene; the door's track in the
  // same clip must still play.
  clip->position_track_insert_key(
      clip->add_track(Animation::TrackType::POSITION, "Skeleton3D:Tail"), 0, {1, 1, 1});
  clip->position_track_insert_key(clip->add_track(Animation::TrackType::POSITION, "Nowhere"), 0,
                                  {1, 1, 1});
  const int ok = clip->add_track(Animation::TrackType::POSITION, "Door");
  clip->position_track_insert_key(ok, 0, {0, 0, 4});
  player_->add_animation("Odd", clip);
  player_->play("Odd");
  tree_.step(kStep);
  EXPECT_EQ(door_->get_position(), Vector3(0, 0, 4));
  // The door was already animated in the step before, so the player has to cope with a target that
  // disappears after it was found.
  door_->free();  // the target goes away mid-clip
  tree_.step(kStep);
  EXPECT_TRUE(player_->is_playing());
}

}  // namespace
}  // namespace eng
