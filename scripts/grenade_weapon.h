#pragma once
// GrenadeWeapon: the hand grenade among the player's weapons, a Weapon child of the weapon
// slots like the guns. It has no magazine and never fires a ray: a fresh press of "fire"
// starts a long throw and one of "aim" a short throw. A throw runs through fixed phases (the
// left hand pulls the pin while the right presents the grenade, the arm winds up, waits cocked
// while the button is held, swings and lets go, the empty hand drops out of view), then a new
// grenade is drawn or, with none left, the slots go back to the last gun. The count is
// `reserve`. Every frame it poses the first-person hands itself (no clips): the held grenade
// on `holder` through the key poses, the whole view dropping after the swing, the right fingers
// gripping and opening, the left hand hooking the ring and carrying pin and ring away.
//
//   auto* grenade = slots->add_child(std::make_unique<GrenadeWeapon>("Grenade"));
//   grenade->camera = camera;  grenade->view = view;  grenade->arms = arms;
//   grenade->holder = holder;  grenade->left_hand = left_hand;   // the view's parts
//   grenade->explosion_scene = registry.get("scenes/effects/explosion");
//   grenade->thrown.connect(stats, [stats](bool) { stats->count_throw(); });
//
// At the release it launches a Grenade from where the hand is seen on screen (never from
// behind the eye or inside a wall), with the camera's aim raised by the throw's loft, plus a
// share of the player's velocity, scaled down to `max_launch_speed` when that is set. When that
// grenade's fuse ends it calls `explode_at`: the explosion effect (at most `max_explosions`
// kept), the "explosion" sound, the player's camera shake and, when `deal_damage`, damage to
// the group "enemies" by distance to the body and by how much of it three rays from the blast
// see. A player's own grenade never hurts the player. The blast runs in the physics step.
//
// The player is the root of the weapon's scene when that is a character body (velocity,
// excluded from the casts; add_shake when it is a Player). `holder`, `left_hand`, `view` and
// `arms` are required parts of the view; `right_hand` and the poles may be empty. Main thread
// only.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "scripts/grenade.h"
#include "scripts/grenade_throw_state.h"
#include "scripts/weapon.h"

namespace eng {
class CharacterBody3D;
class PhysicsSpace;
class Skeleton3D;
}  // namespace eng

class ArmsIK;

class GrenadeWeapon : public Weapon, public GrenadeThrower {
 public:
  using Phase = GrenadeThrowState::Phase;

  // ---- the throw's timeline, seconds
  static constexpr float PULL_TIME = GrenadeThrowState::PULL_TIME;
  static constexpr float WINDUP_TIME = GrenadeThrowState::WINDUP_TIME;
  static constexpr float RELEASE_AT = GrenadeThrowState::RELEASE_AT;  // into SWING
  static constexpr float SWING_TIME = GrenadeThrowState::SWING_TIME;
  static constexpr float HIDE_TIME = GrenadeThrowState::HIDE_TIME;
  static constexpr float DRAW_TIME = GrenadeThrowState::DRAW_TIME;
  // On the pin clock (seconds since the throw started, across phases).
  static constexpr float HOOK_AT = 0.15f;       // the left finger reaches the ring
  static constexpr float PIN_OUT_AT = 0.25f;    // the pin comes out
  static constexpr float PULL_END = 0.31f;      // the pull is complete
  static constexpr float LEFT_GONE_AT = 0.58f;  // the left hand is gone

  // ---- the hands' pose
  // A key pose of `holder`: an offset in metres and Euler angles in degrees (pitch, yaw,
  // roll), put in front of the holder's rest.
  struct KeyPose {
    eng::Vector3 offset;
    eng::Vector3 degrees;
  };
  static constexpr KeyPose POSE_REST{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  static constexpr KeyPose POSE_PRESENT{{-0.015f, 0.02f, 0.0f}, {0.0f, -15.0f, 6.0f}};
  static constexpr KeyPose POSE_GATHER_LONG{{0.11f, -0.02f, 0.07f}, {10.0f, -35.0f, -6.0f}};
  static constexpr KeyPose POSE_COCK_LONG{{0.15f, 0.12f, 0.13f}, {48.0f, -48.0f, 10.0f}};
  static constexpr KeyPose POSE_RELEASE_LONG{{0.03f, 0.107f, -0.1f}, {65.3f, 78.4f, -116.0f}};
  static constexpr KeyPose POSE_FOLLOW_LONG{{-0.12f, -0.25f, 0.0f}, {-21.4f, 48.3f, 151.8f}};
  static constexpr KeyPose POSE_GATHER_SHORT{{0.06f, -0.03f, 0.05f}, {-6.0f, -10.0f, 14.0f}};
  static constexpr KeyPose POSE_COCK_SHORT{{0.07f, -0.12f, 0.11f}, {14.0f, -6.0f, 24.0f}};
  static constexpr KeyPose POSE_RELEASE_SHORT{{0.0f, 0.012f, -0.05f}, {-37.7f, -15.3f, 6.3f}};
  static constexpr KeyPose POSE_FOLLOW_SHORT{{-0.03f, 0.017f, -0.04f}, {-6.3f, -12.0f, 10.7f}};
  // The view drops and tilts away from this time into SWING.
  static constexpr float DROP_FROM = 0.1f;
  static constexpr float HIDE_DROP = 0.42f;  // metres at full drop
  static constexpr float HIDE_TILT = 30.0f;  // degrees at full drop
  // The left hand while it holds the ring: the back of the hand and the fingers' direction
  // (holder's parent frame), the point of the hand put on the ring (the hand's frame: the crook
  // of the curled index), the pull's length, and where the hand goes afterwards.
  static constexpr eng::Vector3 LEFT_HOOK_BACK{-0.15f, 0.9f, 0.4f};
  static constexpr eng::Vector3 LEFT_HOOK_FINGERS{0.85f, 0.25f, -0.45f};
  static constexpr eng::Vector3 LEFT_HOOK_POINT{-0.044f, 0.101f, -0.028f};
  static constexpr float PULL_DISTANCE = 0.045f;
  static constexpr eng::Vector3 LEFT_END{-0.2f, -0.3f, 0.02f};
  // Right finger bends in degrees about each bone's bending axis: gripping and opened.
  struct FingerCurl {
    std::string_view bone;
    float grip;
    float open;
  };
  static constexpr std::array<FingerCurl, 14> RIGHT_FINGERS{{
      {"Bone_R.005_039", 34, 8},
      {"Bone_R.006_040", 26, 6},
      {"Bone_R.007_041", 20, 4},
      {"Bone_R.009_043", 32, 8},
      {"Bone_R.010_044", 28, 6},
      {"Bone_R.011_045", 24, 4},
      {"Bone_R.013_047", 34, 10},
      {"Bone_R.014_048", 30, 6},
      {"Bone_R.015_049", 26, 4},
      {"Bone_R.017_051", 38, 12},
      {"Bone_R.018_052", 32, 8},
      {"Bone_R.019_053", 28, 6},
      {"Bone_R.021_055", 16, 4},
      {"Bone_R.022_056", 14, 4},
  }};
  // The left finger that hooks the ring.
  struct FingerBend {
    std::string_view bone;
    float degrees;
  };
  static constexpr std::array<FingerBend, 2> LEFT_HOOK_FINGER{{
      {"Bone_L.006_019", 62},
      {"Bone_L.007_020", 48},
  }};

  // ---- Граната в руках
  eng::Weak<eng::Node3D> holder;      // parent of the held grenade; the key poses move it
  eng::Weak<eng::Node3D> right_hand;  // the right hand's target; moves with holder
  eng::Weak<eng::Node3D> left_hand;   // the left hand's target; same parent frame as holder
  eng::Weak<eng::Node3D> right_pole;
  eng::Weak<eng::Node3D> left_pole;
  std::vector<std::string> hidden_arm_meshes{"Object_97", "Object_99"};
  float hand_model_scale = 1.15f;  // 0.5..2
  // ---- Бросок
  float gun_raise_time = 0.4f;      // seconds, 0.1..1, the gun's raise after the last grenade
  float long_speed = 20.0f;         // m/s
  float long_loft_degrees = 13.0f;  // 0..45, above the camera's forward axis
  float short_speed = 9.0f;
  float short_loft_degrees = 8.0f;
  float inherit_velocity = 0.6f;  // 0..1, share of the player's velocity
  float fuse_time = 2.0f;         // seconds
  float grenade_gravity = 12.0f;  // m/s²
  // ---- Взрыв
  float max_damage = 150.0f;        // at or inside full_damage_radius
  float min_damage = 15.0f;         // at blast_radius
  float full_damage_radius = 1.0f;  // metres
  float blast_radius = 7.0f;        // metres: farther takes nothing
  std::uint32_t cover_mask = 1;     // what blocks the exposure rays: the world
  float shake_radius = 26.0f;       // metres: farther cameras do not shake
  eng::Ref<eng::PackedScene> explosion_scene;
  int max_explosions = 6;  // 1..16 alive at once

  // ---- set from outside (the network match)
  std::uint32_t grenade_collision_mask = Grenade::COLLISION_MASK;
  bool deal_damage = true;        // false: blasts show and shake but hurt nobody
  float max_launch_speed = 0.0f;  // m/s; a faster launch is scaled down to it; 0: no cap

  // ---- signals
  eng::Signal<> pin_pulled;                                // once per throw
  eng::Signal<eng::Vector3, eng::Vector3, bool> launched;  // (start, velocity, long_throw)
  eng::Signal<bool> thrown;                                // (long_throw), after launched
  eng::Signal<eng::Vector3, int> exploded;                 // (at, hits) at the end of every blast

  explicit GrenadeWeapon(std::string name = "Grenade");
  ~GrenadeWeapon() override;

  std::optional<GrenadeThrowState> get_throw_state() const override;

  // The blast of one of this weapon's grenades at the world point `at`.
  void explode_at(const eng::Vector3& at) override;

  // ---- the slots' interface and the base's operations
  void set_active(bool value) override;
  void hold_fire() override;
  void restock() override;
  bool can_aim() const override { return false; }
  bool is_gun() const override { return false; }
  bool can_select() const override { return reserve > 0; }
  bool can_holster() const override;
  bool is_out_of_view() const override;
  float get_shot_damage() const override { return max_damage; }
  void set_skin(eng::Ref<const WeaponSkin> value) override;
  void apply_skin(eng::Node* root, const WeaponSkin* value) const override;
  std::unique_ptr<eng::Node3D> create_display_model() const override;

  // ---- the blast's rule, also the server's
  // The distance from a blast to a fighter standing at `feet`: to the nearest point of the body
  // (the segment 0.45..1.55 m above the feet), less 0.45 m, at least 0; that point in `closest`.
  static float body_distance(const eng::Vector3& at, const eng::Vector3& feet,
                             eng::Vector3* closest = nullptr);
  // How much of that fighter three rays from just above the blast see: 0, 0.6, 0.8 or 1.
  static float _exposure(const eng::PhysicsSpace& space, const eng::Vector3& at,
                         const eng::Vector3& feet, std::uint32_t mask);
  // The damage at a distance (body_distance) with an exposure; 0 beyond blast_radius.
  float blast_damage(float distance, float exposure) const;

  // ---- for tests
  Phase get_phase() const { return _phase; }
  double get_phase_time() const { return _t; }
  double get_pin_clock() const { return _seq; }
  bool is_pin_out() const { return _pin_out; }
  bool is_hooked() const { return _hooked; }
  eng::Node3D* get_held_model() const { return _model.get(); }
  ArmsIK* get_ik() const { return _ik.get(); }
  const std::deque<eng::Weak<eng::Node>>& get_explosions() const { return _explosions; }
  // The start and velocity of a throw made now (what the release would launch).
  eng::Vector3 _hand_point() const;
  eng::Vector3 _clear_point(const eng::Vector3& from, const eng::Vector3& to) const;
  eng::Vector3 _launch_velocity(bool long_throw) const;

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _setup_view() override;

 private:
  // A key pose as an offset and a rotation, for blending.
  struct Pose {
    eng::Vector3 offset{0.0f};
    eng::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  void _advance(double delta);
  void _enter(Phase phase);
  bool _button_held() const;
  void _start(bool long_throw);
  void _release();
  void _reset_grenade();
  void _cancel_throw();
  void _return_to_gun();
  void _throw_grenade();
  eng::CharacterBody3D* _player() const;
  eng::PhysicsSpace* _space() const;
  int _damage_enemies(const eng::Vector3& at);
  void _shake(const eng::Vector3& at);

  // ---- the pose
  void _apply_pose();
  static Pose _pose(const KeyPose& k);
  static Pose _blend(const Pose& a, const Pose& b, float w);
  static Pose _arc(const Pose& a, const Pose& m, const Pose& b, float w);
  Pose _right_offset() const;
  std::optional<eng::Transform3D> _view_offset() const;
  float _open_amount() const;
  eng::Transform3D _holder_at(const Pose& pose) const;
  // The held model in holder's parent frame: as it is now, or with holder at a key pose.
  eng::Transform3D _model_transform() const;
  eng::Transform3D _model_transform(const KeyPose& at) const;
  static eng::Basis _hand_basis();
  static eng::Transform3D _hook_transform(const eng::Transform3D& model);
  void _update_left();
  void _hook_ring();
  void _update_fingers();

  Phase _phase = Phase::IDLE;
  double _t = 0.0;
  double _seq = -1.0;
  bool _long = true;
  bool _pin_out = false;
  bool _hooked = false;
  bool _released = false;
  bool _armed = false;
  bool _out_at_release = false;
  eng::Weak<ArmsIK> _ik;
  eng::Weak<eng::Node3D> _model;
  eng::Weak<eng::Node3D> _pin;
  eng::Weak<eng::Node3D> _ring;
  eng::Transform3D _holder_rest;
  eng::Transform3D _view_rest;
  eng::Transform3D _left_start;
  eng::Transform3D _ring_hold;
  eng::Transform3D _pin_hold;
  std::deque<eng::Weak<eng::Node>> _explosions;  // oldest first
};
