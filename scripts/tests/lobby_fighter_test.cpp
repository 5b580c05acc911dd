/*
 * Checks the arithmetic behind the gun holds without a scene or a world. hold_spec() looks up a
 * GripSpec by weapon id, and make_hold() turns such a spec and a fit factor into the HoldRecord
 * that places the gun. The lookup returns references into the shared HOLDS table, so tests that
 * change a spec work on a copy. The table test pins some literal values, while the parameterized
 * test recomputes axes, roll and grip points from whatever the table holds.
 */
#include "scripts/lobby_fighter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using eng::Vector3;

constexpr float kTolerance = 1e-5f;

// Each component is compared by itself, so a failure shows which axis is off; the text names the
// check.
void expect_near(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kTolerance) << what;
  EXPECT_NEAR(got.y, want.y, kTolerance) << what;
  EXPECT_NEAR(got.z, want.z, kTolerance) << what;
}

TEST(LobbyFighterHolds, TableHoldsTheThreeGunsInOrder) {
  ASSERT_EQ(LobbyFighter::HOLDS.size(), 3u);
  EXPECT_EQ(LobbyFighter::HOLDS[0].weapon, "rifle");
  EXPECT_EQ(LobbyFighter::HOLDS[1].weapon, "shotgun");
  EXPECT_EQ(LobbyFighter::HOLDS[2].weapon, "pistol");

  const GripSpec& shotgun = LobbyFighter::hold_spec("shotgun");
  EXPECT_EQ(shotgun.right.point, Vector3(0.0f, 0.021f, -0.03f));
  EXPECT_FLOAT_EQ(shotgun.right.depth, 0.032f);
  ASSERT_TRUE(shotgun.left);
  EXPECT_EQ(shotgun.left->point, Vector3(0.0f, 0.045f, -0.34f));
  const GripSpec& pistol = LobbyFighter::hold_spec("pistol");
  EXPECT_FLOAT_EQ(pistol.roll, 0.0f);
  // find() returns a pointer that is null when the finger has no entry, so it is asserted before
  // being dereferenced.
  ASSERT_TRUE(pistol.curl_left.find(FingerCurls::INDEX));
  EXPECT_EQ(*pistol.curl_left.find(FingerCurls::INDEX), Vector3(60, 65, 40));
  ASSERT_TRUE(pistol.curl_right.find(FingerCurls::PINKY));
  EXPECT_EQ(*pistol.curl_right.find(FingerCurls::PINKY), Vector3(85, 80, 45));
  // Any other gun (the grenade, an unknown id) is held like the rifle.
  EXPECT_EQ(&LobbyFighter::hold_spec("grenade"), &LobbyFighter::HOLDS[0].spec);
  // Comparing addresses shows that the fallback returns the table's own entry and not an equal
  // copy.
  EXPECT_EQ(&LobbyFighter::hold_spec(""), &LobbyFighter::HOLDS[0].spec);
}

struct HoldCase {
  // Index into HOLDS: 0 rifle, 1 shotgun, 2 pistol.
  int entry;
  float k;
};

class MakeHold : public testing::TestWithParam<HoldCase> {};

TEST_P(MakeHold, PlacesTheWeaponOnTheAimWithTheRightGripOnItsPoint) {
  const LobbyFighter::Hold& entry = LobbyFighter::HOLDS[static_cast<size_t>(GetParam().entry)];
  const GripSpec& spec = entry.spec;
  const float k = GetParam().k;
  const HoldRecord hold = LobbyFighter::make_hold(spec, k);
  SCOPED_TRACE(std::string(entry.weapon) + " k=" + std::to_string(k));

  const eng::Basis& r = hold.weapon.basis;
  const Vector3 x = r[0], y = r[1], z = r[2];
  // Unit axes are required for k = 2 as well: the factor must never end up in the weapon's basis.
  for (const Vector3& axis : {x, y, z}) EXPECT_NEAR(glm::length(axis), 1.0f, kTolerance);
  EXPECT_NEAR(glm::dot(x, y), 0.0f, kTolerance);
  EXPECT_NEAR(glm::dot(y, z), 0.0f, kTolerance);
  EXPECT_NEAR(glm::dot(z, x), 0.0f, kTolerance);
  // Perpendicular unit axes could still form a mirrored frame; the cross product rules that out.
  expect_near(glm::cross(x, y), z, "right-handed");

  const Vector3 aim = glm::normalize(spec.aim);
  expect_near(-z, aim, "-z along the aim");

  // +y is the model's up with its part along the aim removed, then turned by the roll
  // counter-clockwise seen from the aim's tip.
  const Vector3 up = glm::normalize(eng::VECTOR3_UP - aim * glm::dot(aim, eng::VECTOR3_UP));
  // For a roll of 12 degrees the cross product's part along the aim is sin 12 and the dot product
  // cos 12, so atan2 returns the angle with its sign.
  const float roll = std::atan2(glm::dot(glm::cross(up, y), aim), glm::dot(up, y));
  EXPECT_NEAR(eng::rad_to_deg(roll), spec.roll, 1e-3);
  EXPECT_NEAR(spec.roll, entry.weapon == "pistol" ? 0.0f : 12.0f, 0.0f);

  expect_near(hold.right.point, spec.right.point * k, "right point scaled");
  // The grip point is scaled but grip_pos is not, so the origin has to shift with k to keep the
  // hand in place.
  expect_near(hold.weapon.xform(hold.right.point), spec.grip_pos, "right grip on grip_pos");
  ASSERT_TRUE(hold.left);
  expect_near(hold.left->point, spec.left->point * k, "left point scaled");
  EXPECT_EQ(hold.right.fingers, spec.right.fingers);
  EXPECT_EQ(hold.right.thumb_side, spec.right.thumb_side);
  EXPECT_EQ(hold.left->depth, spec.left->depth);  // depth is the pose's to scale
  EXPECT_EQ(hold.curl_right, spec.curl_right);
  EXPECT_EQ(hold.curl_left, spec.curl_left);
  EXPECT_FALSE(hold.curl);

  // The fit factor moves the grip points, never the rotation.
  const HoldRecord unit = LobbyFighter::make_hold(spec, 1.0f);
  for (int c = 0; c < 3; ++c) expect_near(r[c], unit.weapon.basis[c], "same rotation");
}

INSTANTIATE_TEST_SUITE_P(EveryGunAndFit, MakeHold,
                         testing::Values(HoldCase{0, 0.75f}, HoldCase{0, 1.0f}, HoldCase{0, 2.0f},
                                         HoldCase{1, 0.75f}, HoldCase{1, 1.0f}, HoldCase{1, 2.0f},
                                         HoldCase{2, 0.75f}, HoldCase{2, 1.0f}, HoldCase{2, 2.0f}));

TEST(LobbyFighterHolds, StraightUpAimTakesPlusZAsItsUp) {
  GripSpec spec = LobbyFighter::hold_spec("pistol");
  // Removing the part along the aim from the model's up leaves a zero vector here, which cannot be
  // normalized, so +z takes its place.
  spec.aim = {0.0f, 1.0f, 0.0f};
  spec.roll = 0.0f;
  const HoldRecord hold = LobbyFighter::make_hold(spec, 1.0f);
  expect_near(hold.weapon.basis[0], {1.0f, 0.0f, 0.0f}, "x");
  expect_near(hold.weapon.basis[1], {0.0f, 0.0f, 1.0f}, "y");
  expect_near(hold.weapon.basis[2], {0.0f, -1.0f, 0.0f}, "z");
  // Any length of aim works, straight down too.
  spec.aim = {0.0f, -3.0f, 0.0f};
  const HoldRecord down = LobbyFighter::make_hold(spec, 1.0f);
  expect_near(down.weapon.basis[1], {0.0f, 0.0f, 1.0f}, "y down");
  expect_near(down.weapon.basis[2], {0.0f, 1.0f, 0.0f}, "z down");
}

TEST(LobbyFighterHolds, BareSpecGivesNoLeftHandNoRollAndNoCurls) {
  GripSpec spec;
  spec.grip_pos = {0.2f, 1.1f, 0.3f};
  spec.aim = {0.0f, 0.0f, 2.0f};
  spec.right = {{0.0f, 0.01f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
  const HoldRecord hold = LobbyFighter::make_hold(spec, 2.0f);
  EXPECT_FALSE(hold.left);
  EXPECT_TRUE(hold.curl_right.empty());
  EXPECT_TRUE(hold.curl_left.empty());
  EXPECT_FLOAT_EQ(hold.right.depth, 0.03f);  // the default when a grip gives none
  // Unrolled: +y stays the model's up, which is already perpendicular to this aim.
  expect_near(hold.weapon.basis[1], eng::VECTOR3_UP, "up");
  expect_near(hold.weapon.basis[2], {0.0f, 0.0f, -1.0f}, "z against the aim");
  // The grip point becomes 0.01 * 2 = 0.02 above the origin, so the origin lies that much below
  // grip_pos, at (0.2, 1.08, 0.3).
  expect_near(hold.weapon.origin, spec.grip_pos - Vector3(0.0f, 0.02f, 0.0f), "origin");
}

TEST(LobbyFighterHolds, ChangingACopyLeavesTheTableAsItWas) {
  const GripSpec before = LobbyFighter::hold_spec("rifle");
  const HoldRecord first = LobbyFighter::make_hold(LobbyFighter::hold_spec("rifle"), 0.75f);

  // A body's stance laid over a deep copy, left grip point included.
  GripSpec copy = LobbyFighter::hold_spec("rifle");
  copy.grip_pos = {0.1f, 1.3f, 0.4f};
  copy.aim = {0.0f, 0.0f, 1.0f};
  copy.roll = 0.0f;
  // The left grip is an optional held by value, so writing through the copy cannot reach the
  // table.
  copy.left->point = {0.0f, 0.1f, -0.3f};
  copy.curl_right.set(FingerCurls::INDEX, {30, 30, 30});
  copy.curl_left.erase(FingerCurls::THUMB);
  const HoldRecord body = LobbyFighter::make_hold(copy, 0.75f);
  // Shows that the changes took effect; otherwise an unchanged table would prove nothing.
  EXPECT_NE(body.weapon, first.weapon);

  const GripSpec& after = LobbyFighter::hold_spec("rifle");
  EXPECT_EQ(after, before);
  EXPECT_EQ(after.grip_pos, Vector3(-0.1f, 1.04f, 0.17f));
  EXPECT_EQ(after.left->point, Vector3(0.0f, 0.125f, -0.44f));
  ASSERT_TRUE(after.curl_left.find(FingerCurls::THUMB));
  EXPECT_EQ(*after.curl_right.find(FingerCurls::INDEX), Vector3(8, 5, 5));
  // A second body built afterwards gets the table's own hold.
  EXPECT_EQ(LobbyFighter::make_hold(LobbyFighter::hold_spec("rifle"), 0.75f), first);
}

}  // namespace
