#include "scripts/lobby_fighter.h"

namespace {

using eng::Vector3;

// Both long guns share the lobby stance and the right hand's curls.
constexpr Vector3 LONG_GUN_GRIP_POS{-0.1f, 1.04f, 0.17f};
constexpr Vector3 LONG_GUN_AIM{0.8f, -0.42f, 0.42f};
constexpr float LONG_GUN_ROLL = 12.0f;

const FingerCurls RIGHT_CURLS{{10, 25, 20}, {8, 5, 5}, {80, 85, 50}, {85, 85, 50}, {85, 80, 45}};
const FingerCurls LONG_GUN_LEFT_CURLS{
    {10, 15, 10}, {45, 55, 35}, {50, 60, 40}, {55, 60, 40}, {60, 60, 40}};
const FingerCurls PISTOL_LEFT_CURLS{
    {10, 15, 10}, {60, 65, 40}, {65, 70, 40}, {65, 70, 40}, {65, 65, 40}};

// Both hands of the pistol turn alike.
constexpr Vector3 PISTOL_FINGERS{0.0f, -0.164f, -0.986f};
constexpr Vector3 PISTOL_THUMB_SIDE{0.0f, 0.986f, -0.164f};

}  // namespace

const std::array<LobbyFighter::Hold, 3> LobbyFighter::HOLDS{{
    {"rifle",
     {.grip_pos = LONG_GUN_GRIP_POS,
      .aim = LONG_GUN_AIM,
      .roll = LONG_GUN_ROLL,
      .right = {{0.0f, -0.012f, 0.005f}, {0.0f, -0.34f, -0.94f}, {0.0f, 0.94f, -0.34f}, 0.03f},
      .left = HandGrip{{0.0f, 0.125f, -0.44f}, {0.75f, 0.0f, -0.65f}, {0.0f, 0.0f, -1.0f}, 0.035f},
      .curl_right = RIGHT_CURLS,
      .curl_left = LONG_GUN_LEFT_CURLS}},
    {"shotgun",
     {.grip_pos = LONG_GUN_GRIP_POS,
      .aim = LONG_GUN_AIM,
      .roll = LONG_GUN_ROLL,
      .right = {{0.0f, 0.021f, -0.03f}, {0.0f, -0.82f, -0.57f}, {0.0f, 0.57f, -0.82f}, 0.032f},
      .left = HandGrip{{0.0f, 0.045f, -0.34f}, {0.75f, 0.0f, -0.65f}, {0.0f, 0.0f, -1.0f}, 0.035f},
      .curl_right = RIGHT_CURLS,
      .curl_left = LONG_GUN_LEFT_CURLS}},
    {"pistol",
     {.grip_pos = {-0.03f, 1.04f, 0.28f},
      .aim = {0.15f, -0.75f, 0.64f},
      .roll = 0.0f,
      .right = {{0.0f, 0.008f, 0.0f}, PISTOL_FINGERS, PISTOL_THUMB_SIDE, 0.03f},
      .left = HandGrip{{-0.03f, -0.01f, -0.01f}, PISTOL_FINGERS, PISTOL_THUMB_SIDE, 0.03f},
      .curl_right = RIGHT_CURLS,
      .curl_left = PISTOL_LEFT_CURLS}},
}};

const GripSpec& LobbyFighter::hold_spec(std::string_view weapon_id) {
  for (const Hold& h : HOLDS)
    if (h.weapon == weapon_id) return h.spec;
  return HOLDS[0].spec;
}

HoldRecord LobbyFighter::make_hold(const GripSpec& spec, float k) {
  HoldRecord hold;
  hold.right = spec.right;
  hold.right.point *= k;
  if (spec.left) {
    hold.left = *spec.left;
    hold.left->point *= k;
  }
  hold.curl_right = spec.curl_right;
  hold.curl_left = spec.curl_left;

  const Vector3 a = glm::normalize(spec.aim);
  const Vector3 z = -a;
  Vector3 u = eng::VECTOR3_UP - a * glm::dot(a, eng::VECTOR3_UP);
  if (glm::dot(u, u) < 0.0001f) u = eng::VECTOR3_BACK;  // aiming straight up or down
  const Vector3 y = glm::normalize(u);
  const Vector3 x = glm::normalize(glm::cross(y, z));
  eng::Basis rotation(x, y, z);
  // Counter-clockwise seen from the tip of the aim.
  rotation =
      eng::basis_from_axis_angle(a, static_cast<float>(eng::deg_to_rad(spec.roll))) * rotation;
  hold.weapon = eng::Transform3D(rotation, spec.grip_pos - rotation * hold.right.point);
  return hold;
}
