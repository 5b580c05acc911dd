#pragma once
// PlayerBodyPose: the whole procedural body of a fighter without animation clips (the
// player's full body, the mercenaries, the remote fighters): walking and running legs with
// planted feet, a swaying and leaning torso, a head that looks where the fighter aims, arms
// that carry the weapon with its kick, reload, holster and slide motions, the hands of a
// grenade throw, the flinch of a hit and the death poses.
//
//   auto pose = std::make_unique<PlayerBodyPose>();
//   pose->model_root = model;
//   skeleton->add_child(std::move(pose));
//   // every frame, before the pose pass (model frame, model units):
//   pose->velocity = to_model * velocity / scale;
//   pose->on_floor = grounded;  pose->aim_pitch = pitch;  pose->crouch = crouch; ...
//   // when another weapon is shown:
//   pose->stance = "rifle";  pose->hip_hold = hip;  pose->aim_hold = aimed;
//   pose->weapon = holder;   pose->magazine_point = magazine;
//   pose->kick();                              // a shot
//
// Every frame starts from the base pose of FighterPose (the inherited `hold`,
// `use_base_pose` and `look_target` are not read). The owner topples the whole model on death
// and reports how far it lies in `death_lie`; the pose shapes the limbs within it. Frames and
// failure handling are FighterPose's. Main thread only.

#include <array>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "scripts/fighter_pose.h"
#include "scripts/grenade_throw_state.h"
#include "scripts/weapon_hold.h"

class PlayerBodyPose : public FighterPose {
 public:
  // Curl sets in degrees.
  static const FingerCurls CURL_FIST;
  static const FingerCurls CURL_RELAXED;

  // Hand positions of the grenade throw (model frame), turned by `yaw` degrees about +Y.
  struct GrenadeHands {
    eng::Vector3 right{0.0f};
    eng::Vector3 left{0.0f};
    float yaw = 0.0f;
  };
  static constexpr GrenadeHands G_READY{{-0.17f, 1.14f, 0.3f}, {0.02f, 1.1f, 0.29f}, -8.0f};
  static constexpr GrenadeHands G_PULLED{{-0.17f, 1.15f, 0.3f}, {0.24f, 1.18f, 0.28f}, -10.0f};
  static constexpr GrenadeHands G_COCK_LONG{{-0.3f, 1.6f, -0.14f}, {0.12f, 1.4f, 0.42f}, -32.0f};
  static constexpr GrenadeHands G_RELEASE_LONG{{-0.12f, 1.6f, 0.36f}, {0.22f, 1.2f, 0.2f}, 12.0f};
  static constexpr GrenadeHands G_FOLLOW_LONG{{0.06f, 1.02f, 0.4f}, {0.26f, 1.02f, 0.02f}, 24.0f};
  static constexpr GrenadeHands G_COCK_SHORT{{-0.3f, 0.9f, -0.12f}, {0.2f, 1.15f, 0.3f}, -24.0f};
  static constexpr GrenadeHands G_RELEASE_SHORT{{-0.13f, 1.06f, 0.44f}, {0.22f, 1.1f, 0.24f}, 6.0f};
  static constexpr GrenadeHands G_FOLLOW_SHORT{
      {-0.08f, 1.24f, 0.48f}, {0.24f, 1.05f, 0.15f}, 12.0f};
  static constexpr GrenadeHands G_LOW{{-0.24f, 0.96f, 0.1f}, {0.24f, 0.96f, 0.1f}, -6.0f};

  // ---- inputs (model frame, model units; written by the owner every frame)
  eng::Vector3 velocity{0.0f};  // the vertical part is ignored
  bool on_floor = true;
  float crouch = 0.0f;                       // 0..1
  float slide = 0.0f;                        // 0..1
  eng::Vector3 slide_dir{0.0f, 0.0f, 1.0f};  // the vertical part is ignored
  float aim_pitch = 0.0f;                    // radians, up positive
  float aim = 0.0f;                          // 0 at the hip .. 1 aimed
  float head_height = 10.0f;                 // the highest the head bone may stand
  float holster = 0.0f;                      // 0..1, lowered for a weapon switch
  bool reloading = false;
  // Whenever the shown weapon changes: "rifle", "shotgun", "pistol" (any other non-empty
  // text is a gun too), "grenade", or empty for no weapon.
  std::string stance = "rifle";
  std::optional<HoldRecord> hip_hold;   // none: no gun
  std::optional<HoldRecord> aim_hold;   // only its `weapon` placement is read
  eng::Vector3 magazine_point{0.0f};    // in the weapon holder's own space
  eng::Weak<eng::Node3D> grenade_node;  // the hand grenade model, a direct child of model_root
  GrenadeThrowState grenade_state;      // read in the grenade stance
  // Death: below 0 alive; from 0 the seconds since death.
  float death_time = -1.0f;
  // Below -0.5 the body topples backward, above 0.5 forward, otherwise it crumples.
  float death_fall = -1.0f;
  float death_lie = 0.0f;  // 0..1, how far a toppling body lies on the ground
  bool weapon_dropped = false;

  // Шаг и бег
  float walk_cadence = 1.0f;  // gait cycles per second
  float run_cadence = 1.55f;
  float crouch_cadence = 1.15f;
  float walk_lift = 0.08f;
  float run_lift = 0.2f;
  float idle_drop = 0.025f;
  float walk_drop = 0.04f;
  float run_drop = 0.08f;
  float walk_bob = 0.022f;
  float run_bob = 0.03f;
  float walk_sway = 0.024f;
  float walk_lean = 3.0f;  // degrees
  float run_lean = 10.0f;
  // Присед и подкат (degrees)
  float crouch_lean = 32.0f;
  float slide_lean = 30.0f;
  // Прицеливание
  float chest_follow = 0.7f;  // 0..1
  float chest_pitch_limit = 55.0f;
  float weapon_pitch_limit = 75.0f;
  // Отдача и перезарядка
  float kick_back = 0.035f;
  float kick_degrees = 4.0f;
  float reload_roll = 25.0f;
  float reload_tilt = 12.0f;
  float reload_cycle = 1.4f;  // seconds
  float holster_degrees = 50.0f;
  float slide_roll = 12.0f;
  // Попадание
  float flinch_degrees = 13.0f;
  float flinch_head_degrees = 14.0f;
  float flinch_time = 0.36f;  // seconds

  explicit PlayerBodyPose(std::string name = "PlayerBodyPose");

  // A respawn: the gait, the weights, the kick, the reload blend, the reach drop and the
  // flinch back to rest, the aim alive again, the hips at the stance's standing yaw. The
  // owner also sets death_time -1, death_lie 0 and weapon_dropped false.
  void reset_motion();
  // A shot: the full recoil kick.
  void kick();
  // A hit travelling along `direction` (model frame; only its horizontal part counts).
  void flinch(const eng::Vector3& direction, float strength = 1.0f);

 protected:
  void _process_modification(double delta) override;

 private:
  friend struct PlayerBodyPoseTestAccess;  // the suite reads the gait state

  struct StanceYaws {
    float blade = 0.0f;  // standing yaw of the hips, radians
    float chest = 0.0f;  // yaw of the chest
  };
  struct HandAim {
    std::optional<eng::Transform3D> target;  // skeleton space
    float naturalness = 1.0f;
    FingerCurls curl;
  };

  void _setup_body();
  StanceYaws _stance_yaws() const;
  float _travel_yaw() const;
  void _update_state(double delta);
  void _pose_torso(eng::Skeleton3D& skeleton);
  void _pose_head(eng::Skeleton3D& skeleton);
  void _fit_height(eng::Skeleton3D& skeleton);
  void _pose_legs(eng::Skeleton3D& skeleton, double delta);
  void _pose_arms(eng::Skeleton3D& skeleton);
  eng::Transform3D _weapon_transform(eng::Skeleton3D& skeleton) const;
  std::optional<eng::Transform3D> _reload_hand(const eng::Transform3D& W) const;
  GrenadeHands _grenade_pose(bool* holding) const;
  eng::Vector3 _limp_target(Side side) const;
  void _arm_to(eng::Skeleton3D& skeleton, Side side, const eng::Transform3D& target,
               float naturalness) const;
  void _place_grenade(eng::Skeleton3D& skeleton, bool holding);
  float _flinch_amount() const;
  void _death_torso(eng::Skeleton3D& skeleton);
  float _death_drop() const;
  float _death_head_pitch() const;
  eng::Vector3 _lying_foot(Side side) const;
  eng::Vector3 _slide_foot(eng::Skeleton3D& skeleton, Side side) const;
  static FingerCurls _mix_curl(const FingerCurls& a, const FingerCurls& b, float w);

  // Bone utilities in the model frame.
  void _turn(eng::Skeleton3D& skeleton, int bone, const eng::Vector3& axis, float angle) const;
  eng::Basis _rot_sk(const eng::Basis& model_rotation) const;
  eng::Basis _model_rotation(eng::Skeleton3D& skeleton, int bone) const;
  eng::Vector3 _model_position(eng::Skeleton3D& skeleton, int bone) const;
  void _shift_hips(eng::Skeleton3D& skeleton, const eng::Vector3& offset) const;
  bool _dead() const { return death_time >= 0.0f; }
  int _fall_kind() const { return death_fall < -0.5f ? -1 : (death_fall > 0.5f ? 1 : 0); }

  bool _body_ready = false;
  float _phase = 0.0f;
  float _speed = 0.0f;
  eng::Vector3 _dir{0.0f, 0.0f, 1.0f};
  float _move = 0.0f;
  float _run = 0.0f;
  float _air = 0.0f;
  float _duty = 0.6f;
  float _half = 0.0f;
  float _hips_yaw = 0.0f;
  float _reach_drop = 0.0f;
  float _kick = 0.0f;
  float _reload = 0.0f;
  float _reload_t = 0.0f;
  float _alive_aim = 1.0f;
  float _flinch_t = 10.0f;
  eng::Vector3 _flinch_dir{0.0f, 0.0f, 1.0f};
  float _flinch_power = 0.0f;
  float _flinch_twist = 0.0f;

  eng::Transform3D _m2s;   // model frame → skeleton space
  eng::Basis _mrot{1.0f};  // the placement's rotation
  eng::Vector3 _chest0{0.0f};
  std::array<float, 2> _leg_len{};
  std::array<eng::Basis, 2> _foot_basis{};
  std::vector<eng::Basis> _bind_bases;  // base-pose rotation of every bone
  std::array<int, 2> _toes{-1, -1};
};
