// PlayerBodyPose on the generated fighter: the gait and its planted feet, the torso and head,
// the weapon's kick, reload, holster and pitch, the grenade throw's hands, the flinch and the
// death poses.

#include "scripts/player_body_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scripts/lobby_fighter.h"
#include "scripts/tests/body_fixture.h"
#include "scripts/tests/body_pose_access.h"

namespace {

using Access = PlayerBodyPoseTestAccess;
using body_test::Fighter;
using body_test::kDeg;
using body_test::kFrame;
using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

// A fighter holding a gun with the lobby's grips, fitted to its body length.
struct Armed {
  explicit Armed(const std::string& id = "rifle") {
    const std::string file = "models/weapons/" + id + "_display.glb";
    const float length = id == "rifle" ? 0.94f : (id == "pistol" ? 0.27f : 0.62f);
    holder = f.hold_gun(file, length, &k);
    PlayerBodyPose& p = f.pose();
    p.stance = id;
    // The player body's hip stance over the lobby's grips.
    GripSpec spec = LobbyFighter::hold_spec(id);
    spec.grip_pos = {-0.13f, 1.2f, 0.36f};
    spec.aim = {0.04f, -0.05f, 1.0f};
    spec.roll = 0.0f;
    spec.left->point = {0.0f, 0.1f, -0.3f};
    p.hip_hold = LobbyFighter::make_hold(spec, k);
    p.weapon = holder;
    p.magazine_point = Vector3(0.0f, -0.1f, -0.15f) * k;
  }
  // The muzzle's direction and the right grip point, model frame.
  Vector3 barrel() const { return -glm::normalize(holder->get_transform().basis[2]); }
  Vector3 grip() const { return holder->get_transform().xform(f.pose().hip_hold->right.point); }

  Fighter<PlayerBodyPose> f;
  eng::Node3D* holder = nullptr;
  float k = 1.0f;
};

// ---- gait

TEST(PlayerBodyPoseGait, WeightsCadenceDutyAndStrideFollowTheSpeed) {
  struct Case {
    float speed;
    float run, cadence, duty, half;
  };
  for (const Case& c :
       {Case{1.0f, 0.0f, 1.0f, 0.6f, 0.3f}, Case{6.0f, 1.0f, 1.55f, 0.36f, 0.36f}}) {
    Fighter<PlayerBodyPose> f;
    f.pose().velocity = {0.0f, 0.0f, c.speed};
    f.step(12);  // 0.2 s: the gait weight is full
    EXPECT_NEAR(Access::move(f.pose()), 1.0f, 1e-4f) << c.speed;
    f.step(300);
    EXPECT_NEAR(Access::run(f.pose()), c.run, 0.01f) << c.speed;
    EXPECT_NEAR(Access::cadence(f.pose()), c.cadence, 0.01f) << c.speed;
    EXPECT_NEAR(Access::duty(f.pose()), c.duty, 0.005f) << c.speed;
    EXPECT_NEAR(Access::half(f.pose()), c.half, 0.005f) << c.speed;
    // The phase advances by the cadence.
    const float before = Access::phase(f.pose());
    f.step(6);
    EXPECT_NEAR(eng::fposmod(Access::phase(f.pose()) - before, 1.0f), 0.1f * c.cadence, 0.002f);
  }
}

TEST(PlayerBodyPoseGait, ASlowDriftTurnsWithoutStepping) {
  Fighter<PlayerBodyPose> f;
  f.pose().velocity = {0.25f, 0.0f, 0.0f};
  f.step(60);
  EXPECT_EQ(Access::move(f.pose()), 0.0f);
  EXPECT_GT(Access::dir(f.pose()).x, 0.99f);
}

// Walking straight back keeps the hips facing forward; walking left turns them 40.5 degrees.
TEST(PlayerBodyPoseGait, HipsTurnTowardTheTravel) {
  struct Case {
    Vector3 velocity;
    float yaw_deg;
  };
  for (const Case& c :
       {Case{{0, 0, -1.5f}, 0.0f}, Case{{1.5f, 0, 0}, 40.5f}, Case{{0, 0, 1.5f}, 0.0f}}) {
    Fighter<PlayerBodyPose> f;
    f.pose().stance = "";
    f.pose().velocity = c.velocity;
    f.step(240);
    EXPECT_NEAR(Access::hips_yaw(f.pose()) / kDeg, c.yaw_deg, 0.3f);
  }
}

// The planted foot stays put in the world while the body walks over it.
TEST(PlayerBodyPoseGait, AWalkingFootStaysPlanted) {
  Fighter<PlayerBodyPose> f;
  const float speed = 1.0f;
  f.pose().velocity = {0.0f, 0.0f, speed};
  auto walk = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      f.stage().set_position(f.stage().get_position() + Vector3(0.0f, 0.0f, speed * float(kFrame)));
      f.step();
    }
  };
  walk(180);
  // Over the flat part of each ground phase (heel down, toes down) the ankle keeps its place.
  float worst = 0.0f;
  int phases = 0;
  std::vector<Vector3> flat;
  for (int i = 0; i < 240; ++i) {
    walk(1);
    const float s = Access::phase(f.pose()) / Access::duty(f.pose());
    if (s > 0.15f && s < 0.65f) {
      flat.push_back(f.in_world("LeftFoot").origin);
    } else if (!flat.empty()) {
      for (const Vector3& p : flat) worst = std::max(worst, glm::length(p - flat.front()));
      flat.clear();
      ++phases;
    }
  }
  EXPECT_GE(phases, 3);
  EXPECT_LT(worst, 0.01f);
}

// Running, the stride is capped at 0.36 half: the foot sweeps back 0.72 in a ground phase while
// the body runs on, so it slips by the rest (about 0.67 at 6 units per second).
TEST(PlayerBodyPoseGait, ARunningFootSlipsByWhatTheCappedStrideCannotCover) {
  Fighter<PlayerBodyPose> f;
  const float speed = 6.0f;
  f.pose().velocity = {0.0f, 0.0f, speed};
  std::vector<float> z;
  for (int i = 0; i < 600; ++i) {
    f.stage().set_position(f.stage().get_position() + Vector3(0.0f, 0.0f, speed * float(kFrame)));
    f.step();
    if (i < 360) continue;
    const float q = Access::phase(f.pose());
    if (q < Access::duty(f.pose())) {
      z.push_back(f.in_world("LeftFoot").origin.z);
    } else if (z.size() > 3) {
      const float ground_time = Access::duty(f.pose()) / Access::cadence(f.pose());
      const float slip =
          (z.back() - z.front()) * ground_time / (float(z.size() - 1) * float(kFrame));
      EXPECT_NEAR(slip, (speed - 2.0f * 0.36f / ground_time) * ground_time, 0.05f);
      z.clear();
    } else {
      z.clear();
    }
  }
}

TEST(PlayerBodyPoseGait, FeetTuckUpInTheAirAndComeDownOnLanding) {
  Fighter<PlayerBodyPose> f;
  f.step();
  const float foot0 = f.in_model("LeftFoot").origin.y;
  f.pose().on_floor = false;
  f.step(8);  // 0.12 s and a frame
  EXPECT_NEAR(Access::air(f.pose()), 1.0f, 1e-4f);
  EXPECT_GT(f.in_model("LeftFoot").origin.y, foot0 + 0.15f);
  f.pose().on_floor = true;
  f.step(5);  // 0.08 s
  EXPECT_NEAR(Access::air(f.pose()), 0.0f, 1e-4f);
  EXPECT_NEAR(f.in_model("LeftFoot").origin.y, foot0, 0.01f);
}

// ---- torso, head, crouch and slide

TEST(PlayerBodyPoseTorso, AFullCrouchLowersBendsAndSpreads) {
  Fighter<PlayerBodyPose> standing, crouched;
  standing.pose().stance = crouched.pose().stance = "";
  crouched.pose().crouch = 1.0f;
  crouched.pose().head_height = 1.1f;
  standing.step(60);
  crouched.step(60);
  // The height fit brings the head down to the limit.
  EXPECT_NEAR(crouched.in_model("Head").origin.y, 1.1f, 0.01f);
  // The feet part: 0.19 either side; the left 0.13 ahead, the right 0.17 back.
  const Vector3 left = crouched.in_model("LeftFoot").origin;
  const Vector3 right = crouched.in_model("RightFoot").origin;
  EXPECT_NEAR(left.x, 0.19f, 0.02f);
  EXPECT_NEAR(right.x, -0.19f, 0.02f);
  EXPECT_GT(left.z - right.z, 0.14f + 0.2f);
  // The right heel comes up onto the toes: the foot is pitched and its ankle raised.
  EXPECT_GT(right.y, left.y + 0.05f);
  // The chest leans forward.
  const Vector3 up = crouched.in_model("Spine2").basis[1];
  EXPECT_GT(up.z, std::sin(15.0f * kDeg));
  EXPECT_NEAR(standing.in_model("Head").origin.y, 1.515f - 0.025f, 0.03f);  // head_height 10
}

TEST(PlayerBodyPoseTorso, AFullSlideLeansBackAndStretchesTheLeadingLeg) {
  Fighter<PlayerBodyPose> f;
  f.pose().stance = "";
  f.pose().slide = 1.0f;
  f.pose().slide_dir = {0.0f, 0.0f, 1.0f};
  f.step(120);
  EXPECT_NEAR(PlayerBodyPoseTestAccess::hips_yaw(f.pose()), 0.0f, 1e-3f);
  const Vector3 hip = f.in_model("LeftUpLeg").origin;
  const Vector3 foot = f.in_model("LeftFoot").origin;
  // Out of the leg's reach: stretched toward its goal 0.74 ahead, 0.1 high.
  const Vector3 knee = f.in_model("LeftLeg").origin;
  EXPECT_GT(glm::dot(glm::normalize(knee - hip), glm::normalize(foot - knee)), 0.999f);
  EXPECT_GT(foot.z - hip.z, 0.5f);
  EXPECT_LT(foot.y, 0.2f);
  // The torso leans back.
  EXPECT_LT(f.in_model("Spine2").basis[1].z, -std::sin(10.0f * kDeg));
}

TEST(PlayerBodyPoseTorso, AimingEightyDegreesUp) {
  Armed level, up;
  up.f.pose().aim_pitch = 80.0f * kDeg;
  level.f.step(30);
  up.f.step(30);
  // The weapon pitches by its 75 degree limit: a turn about the model's +X.
  const eng::Quaternion pitch = eng::quat_from_basis(
      up.holder->get_transform().basis * glm::inverse(level.holder->get_transform().basis));
  EXPECT_NEAR(glm::angle(pitch) / kDeg, 75.0f, 0.5f);
  EXPECT_GT(std::abs(glm::axis(pitch).x), 0.999f);
  EXPECT_GT(up.barrel().y, level.barrel().y);
  // The chest follows 55 degrees times its 0.7 share.
  const Basis chest =
      up.f.in_model("Spine2").basis * glm::inverse(level.f.in_model("Spine2").basis);
  EXPECT_NEAR(eng::angle_between(chest * Vector3(0, 1, 0), Vector3(0, 1, 0)) / kDeg, 55.0f * 0.7f,
              1.0f);
  // The face looks 70 degrees up.
  const Vector3 face =
      up.f.in_model("Head").basis * glm::inverse(level.f.in_model("Head").basis) * Vector3(0, 0, 1);
  EXPECT_NEAR(std::asin(face.y) / kDeg, 70.0f, 1.0f);
}

// ---- the weapon

TEST(PlayerBodyPoseWeapon, AShotKicksTheMuzzleUpAndBackForAFifthOfASecond) {
  struct Case {
    double after;  // seconds since the shot
    float share;   // of the full kick
  };
  Armed still;
  still.f.step(10);
  Armed shot;
  shot.f.step(10);
  shot.f.pose().kick();
  double t = 0.0;
  for (const Case& c : {Case{0.0005, 1.0f}, Case{0.07, 0.685f}, Case{0.14, 0.0f}}) {
    const double step = c.after - t;
    shot.f.step(1, step);
    still.f.step(1, step);
    t = c.after;
    EXPECT_NEAR(body_test::degrees_between(still.barrel(), shot.barrel()), 4.0f * c.share, 0.05f)
        << c.after;
    EXPECT_NEAR(glm::length(shot.grip() - still.grip()), 0.035f * c.share, 0.001f) << c.after;
  }
}

TEST(PlayerBodyPoseWeapon, AFullHolsterDipsTheMuzzleAndLowersTheGun) {
  Armed up, down;
  down.f.pose().holster = 1.0f;
  up.f.step(10);
  down.f.step(10);
  EXPECT_NEAR(body_test::degrees_between(up.barrel(), down.barrel()), 50.0f, 0.1f);
  EXPECT_LT(down.barrel().y, up.barrel().y);
  const Vector3 moved = down.grip() - up.grip();
  EXPECT_TRUE(eng::is_equal_approx(moved, Vector3(0.0f, -0.16f, -0.06f), 1e-3)) << moved.y;
}

TEST(PlayerBodyPoseWeapon, AReloadTakesTheLeftHandToTheMagazineAndBack) {
  Armed idle, reloading;
  idle.f.step(10);
  reloading.f.step(10);
  reloading.f.pose().reloading = true;
  idle.f.pose().reloading = false;
  // 0.25 s in: the blend is full, the weapon dipped 12 degrees and rolled 25.
  idle.f.step(15);
  reloading.f.step(15);
  const Basis turn =
      glm::inverse(idle.holder->get_transform().basis) * reloading.holder->get_transform().basis;
  const Vector3 barrel = turn * Vector3(0, 0, -1);
  EXPECT_NEAR(std::asin(-barrel.y) / kDeg, 12.0f, 0.5f);  // muzzle down
  const Vector3 top = turn * Vector3(0, 1, 0);
  EXPECT_NEAR(std::abs(std::atan2(top.x, top.y)) / kDeg, 25.0f, 1.0f);

  // The left palm holds the magazine point, its fingers 60 % of the way to a fist.
  EXPECT_LT(
      Access::hold_error(reloading.f.pose(), reloading.f.skeleton(), false,
                         *reloading.f.pose().hip_hold->left, reloading.f.pose().magazine_point,
                         reloading.holder->get_transform()),
      0.01f);
  const float lobby = 50.0f, fist = 60.0f;  // the middle finger's first joint
  EXPECT_NEAR(Access::knuckle_bend(reloading.f.pose(), reloading.f.skeleton(), "LeftHandMiddle1"),
              eng::lerp(lobby, fist, 0.6f), 1.0f);
  // It leaves 0.2 down, 0.06 left and 0.08 back by 0.45 of the 1.4 s cycle, and is back by 0.85.
  const Vector3 on = reloading.f.in_model("LeftHand").origin;
  reloading.f.step(23);  // 0.63 s into the reload
  const Vector3 away = reloading.f.in_model("LeftHand").origin;
  EXPECT_NEAR(away.y - on.y, -0.2f, 0.02f);
  EXPECT_NEAR(away.x - on.x, 0.06f, 0.02f);
  EXPECT_NEAR(away.z - on.z, -0.08f, 0.02f);
  reloading.f.step(34);  // 1.2 s
  EXPECT_LT(glm::length(reloading.f.in_model("LeftHand").origin - on), 0.01f);
}

// ---- the grenade's hands

TEST(PlayerBodyPoseGrenade, EveryThrowPhasePutsTheHandsWhereItsPoseSays) {
  using G = GrenadeThrowState;
  using P = PlayerBodyPose;
  struct Case {
    const char* name;
    G state;
    P::GrenadeHands want;
    bool holding;
  };
  auto mix = [](const P::GrenadeHands& a, const P::GrenadeHands& b, float w) {
    return P::GrenadeHands{eng::lerp(a.right, b.right, w), eng::lerp(a.left, b.left, w),
                           eng::lerp(a.yaw, b.yaw, w)};
  };
  const float half_swing = static_cast<float>(eng::smoothstep(G::RELEASE_AT, G::SWING_TIME, 0.2f));
  const Case cases[] = {
      {"idle", {G::IDLE, 3.0f, true, false}, P::G_READY, true},
      {"pull, halfway", {G::PULL, 0.17f, true, false}, mix(P::G_READY, P::G_PULLED, 0.5f), true},
      {"windup done", {G::WINDUP, 0.3f, true, false}, P::G_COCK_LONG, true},
      {"cocked long", {G::COCKED, 1.0f, true, false}, P::G_COCK_LONG, true},
      {"cocked short", {G::COCKED, 1.0f, false, false}, P::G_COCK_SHORT, true},
      {"swing before release",
       {G::SWING, 0.05f, true, false},
       mix(P::G_COCK_LONG, P::G_RELEASE_LONG, 0.05f / G::RELEASE_AT),
       true},
      {"swing after release",
       {G::SWING, 0.2f, true, true},
       mix(P::G_RELEASE_LONG, P::G_FOLLOW_LONG, half_swing),
       false},
      {"swing after a short release",
       {G::SWING, 0.2f, false, true},
       mix(P::G_RELEASE_SHORT, P::G_FOLLOW_SHORT, half_swing),
       false},
      {"hidden", {G::HIDDEN, 0.4f, true, true}, P::G_LOW, false},
      {"draw done", {G::DRAW, 0.5f, true, false}, P::G_READY, true},
      {"empty", {G::EMPTY, 0.0f, true, true}, P::G_LOW, false},
      {"unknown phase", {static_cast<G::Phase>(9), 0.0f, true, false}, P::G_READY, true},
  };
  for (const Case& c : cases) {
    Fighter<PlayerBodyPose> f;
    auto* grenade = f.model().add_child(std::make_unique<eng::Node3D>("HeldGrenade"));
    f.pose().stance = "grenade";
    f.pose().grenade_node = grenade;
    f.pose().grenade_state = c.state;
    f.step(3);
    for (bool right : {true, false}) {
      const Vector3 want = eng::basis_from_axis_angle({0, 1, 0}, c.want.yaw * kDeg) *
                           (right ? c.want.right : c.want.left);
      const Transform3D hand = f.in_model(right ? "RightHand" : "LeftHand");
      const Vector3 shoulder = f.in_model(right ? "RightArm" : "LeftArm").origin;
      const float off = glm::length(hand.origin - want);
      // On the spot, or short of it on the straight line from the shoulder.
      if (off > 0.01f) {
        EXPECT_GT(glm::dot(glm::normalize(hand.origin - shoulder), glm::normalize(want - shoulder)),
                  0.995f)
            << c.name << (right ? " right" : " left");
      }
    }
    EXPECT_EQ(grenade->is_visible(), c.holding) << c.name;
    if (c.holding) {
      // The grenade sits in the right palm, a little off its centre.
      EXPECT_LT(glm::length(grenade->get_transform().origin - f.in_model("RightHand").origin),
                0.15f)
          << c.name;
    }
  }
}

TEST(PlayerBodyPoseGrenade, TheThrowPitchesWithHalfTheAim) {
  Fighter<PlayerBodyPose> level, up;
  for (auto* f : {&level, &up}) {
    f->pose().stance = "grenade";
    f->pose().grenade_state = {GrenadeThrowState::IDLE, 0.0f, true, false};
  }
  up.pose().aim_pitch = 80.0f * kDeg;
  level.step(3);
  up.step(3);
  // Both right hands reach G_READY turned about the chest: 40 degrees apart around it.
  const Vector3 a = level.in_model("RightHand").origin;
  const Vector3 b = up.in_model("RightHand").origin;
  const Vector3 chest0(0.0f, 1.30f + 0.08f, 0.0f);
  const Vector3 ra(0.0f, a.y - chest0.y, a.z - chest0.z), rb(0.0f, b.y - chest0.y, b.z - chest0.z);
  EXPECT_NEAR(eng::angle_between(ra, rb) / kDeg, 40.0f, 1.5f);
  EXPECT_GT(b.y, a.y);
}

// ---- reactions

TEST(PlayerBodyPoseReactions, AHitBendsTheTorsoTheWayItTravels) {
  struct Case {
    const char* name;
    Vector3 direction;
    float lean_z_sign;  // of the chest's up axis: + forward, - backward
  };
  for (const Case& c :
       {Case{"shot from in front", {0, 0, -1}, -1.0f}, Case{"shot from behind", {0, 0, 1}, 1.0f},
        Case{"straight down", {0, -1, 0}, 1.0f}}) {
    Fighter<PlayerBodyPose> calm, hit;
    for (auto* f : {&calm, &hit}) f->pose().stance = "";
    calm.step(10);
    hit.step(10);
    hit.pose().flinch(c.direction, 2.0f);
    EXPECT_NEAR(Access::kick(hit.pose()), 0.7f, 1e-6f);
    calm.step(4, 0.07 / 4);
    hit.step(4, 0.07 / 4);
    const Vector3 up = hit.in_model("Spine2").basis[1] - calm.in_model("Spine2").basis[1];
    EXPECT_GT(up.z * c.lean_z_sign, std::sin(5.0f * kDeg)) << c.name;
    calm.step(20, 0.3 / 20);
    hit.step(20, 0.3 / 20);
    const Vector3 after = hit.in_model("Spine2").basis[1] - calm.in_model("Spine2").basis[1];
    EXPECT_LT(glm::length(after), 1e-4f) << c.name;  // gone after 0.36 s
  }
}

TEST(PlayerBodyPoseDeath, ACrumplingDeathSinksSlumpsAndLetsTheArmsHang) {
  Armed alive, dead;
  alive.f.step(10);
  dead.f.step(10);
  dead.f.pose().death_fall = 0.0f;
  dead.f.pose().death_time = 0.0f;
  const float hips0 = alive.f.in_model("Hips").origin.y;
  for (int i = 0; i < 66; ++i) {  // 1.1 s
    dead.f.pose().death_time += static_cast<float>(kFrame);
    dead.f.step();
    alive.f.step();
  }
  EXPECT_NEAR(hips0 - dead.f.in_model("Hips").origin.y, 0.5f, 0.02f);
  // The chest slumps 30 degrees forward.
  const Vector3 up = dead.f.in_model("Spine2").basis[1];
  const Vector3 up_alive = alive.f.in_model("Spine2").basis[1];
  EXPECT_NEAR(eng::angle_between(up, up_alive) / kDeg, 30.0f, 3.0f);
  // The hands hang low in front.
  for (const char* hand : {"LeftHand", "RightHand"}) {
    const Vector3 h = dead.f.in_model(hand).origin;
    EXPECT_NEAR(h.y, 0.55f, 0.02f) << hand;
    EXPECT_NEAR(h.z, 0.3f, 0.02f) << hand;
  }
}

TEST(PlayerBodyPoseDeath, ALyingBodyHasItsFeetWhereItsFallLaysThem) {
  struct Case {
    const char* name;
    float fall;
    Vector3 left, right;  // y < 0: the foot's base height
  };
  for (const Case& c : {Case{"backward", -1.0f, {0.24f, -1.0f, -0.12f}, {-0.2f, -1.0f, -0.16f}},
                        Case{"forward", 1.0f, {0.19f, -1.0f, 0.16f}, {-0.19f, -1.0f, 0.21f}},
                        Case{"crumpling", 0.0f, {0.2f, 0.09f, 0.56f}, {-0.2f, 0.09f, 0.5f}}}) {
    Fighter<PlayerBodyPose> f;
    f.step();
    const float foot0 = f.in_model("LeftFoot").origin.y;
    f.pose().death_fall = c.fall;
    f.pose().death_time = 2.0f;
    f.pose().death_lie = 1.0f;
    f.step(3);
    for (bool left : {true, false}) {
      Vector3 want = left ? c.left : c.right;
      if (want.y < 0.0f) want.y = foot0 + (c.fall > 0.5f ? 0.02f : 0.0f);
      const Vector3 foot = f.in_model(left ? "LeftFoot" : "RightFoot").origin;
      const Vector3 hip = f.in_model(left ? "LeftUpLeg" : "RightUpLeg").origin;
      if (glm::length(foot - want) > 0.01f) {
        EXPECT_GT(glm::dot(glm::normalize(foot - hip), glm::normalize(want - hip)), 0.995f)
            << c.name << (left ? " left" : " right");
      }
    }
  }
}

}  // namespace

namespace {

// Unlike the fighter pose's arm, which puts the hand on the grip whatever the reach, the body
// pose's arm stops at the end of its chain.
TEST(PlayerBodyPoseArms, AGripOutOfReachLeavesTheHandShort) {
  Armed far;
  HoldRecord hold = *far.f.pose().hip_hold;
  hold.weapon.origin += Vector3(0.0f, 0.0f, 0.8f);
  far.f.pose().hip_hold = hold;
  far.f.step(3);
  const HandGrip& grip = hold.right;
  const eng::Skeleton3D& sk = far.f.skeleton();
  EXPECT_GT(
      Access::hold_error(far.f.pose(), sk, true, grip, grip.point, far.holder->get_transform()),
      0.1f);
  // Stretched toward it.
  const Vector3 a = far.f.in_model("RightArm").origin, e = far.f.in_model("RightForeArm").origin,
                w = far.f.in_model("RightHand").origin;
  EXPECT_GT(glm::dot(glm::normalize(e - a), glm::normalize(w - e)), 0.99f);
}

}  // namespace
