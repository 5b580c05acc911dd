#pragma once
// FighterPose: the procedural pose of a humanoid fighter, a skeleton modifier. It takes a
// skeleton with Mixamo bone names, builds a neutral base pose from the skins' bind poses, lets
// the fighter breathe and stand on planted feet, turns the head toward a look target, carries
// the held weapon on the chest and closes both hands on the weapon's grips with curled fingers.
//
//   auto pose = std::make_unique<FighterPose>();
//   pose->model_root = model;                  // the fighter model; `weapon` is its child
//   skeleton->add_child(std::move(pose));      // prepares itself at a later pose pass
//   pose->weapon = holder;                     // whenever another weapon is shown
//   pose->hold = LobbyFighter::make_hold(LobbyFighter::hold_spec("rifle"), fit);
//
// The model frame is the model root's space: +Y up, the fighter faces +Z, +X is its left side,
// lengths in the model's own units. Skeleton space is where the skeleton's bones live; the
// skeleton's placement in the model may scale and turn it. Inputs are plain fields that the
// owner writes in its own frame update, before the skeleton's pose pass; what the pose writes
// lasts for that frame only. A skeleton without one of the required bones logs each missing
// bone once and is never posed; a hand without usable finger bones logs once and is left off
// the weapon. The bodies that extend this class (PlayerBodyPose) reuse the protected part.
// Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "scripts/weapon_hold.h"

class FighterPose : public eng::SkeletonModifier3D {
 public:
  // The required bones, by short name.
  static constexpr std::array<std::string_view, 20> BONES{
      "Hips",          "Spine",        "Spine1",       "Spine2",      "Neck",
      "Head",          "LeftShoulder", "LeftArm",      "LeftForeArm", "LeftHand",
      "RightShoulder", "RightArm",     "RightForeArm", "RightHand",   "LeftUpLeg",
      "LeftLeg",       "LeftFoot",     "RightUpLeg",   "RightLeg",    "RightFoot"};
  // The finger words; a joint's bone is side + "Hand" + word + 1..4 (4: the finger's end).
  static constexpr std::array<std::string_view, 5> FINGERS{"Thumb", "Index", "Middle", "Ring",
                                                           "Pinky"};

  // ---- inputs, written by the owner
  eng::Weak<eng::Node3D> model_root;  // the model; its meshes carry the skins
  eng::Weak<eng::Node3D> weapon;      // a direct child of model_root, placed every frame
  std::optional<HoldRecord> hold;     // none: no weapon and no arms are posed
  // True: each frame starts from the base pose and adds breathing and stance; false: an
  // animation drives the body and only the head look and the hold are added.
  bool use_base_pose = true;
  eng::Weak<eng::Node3D> look_target;

  // Дыхание
  float breath_period = 4.2f;  // seconds (at least 0.1)
  float breath_chest_degrees = 1.6f;
  float breath_shoulder_degrees = 2.2f;
  float sway_degrees = 1.1f;
  float sway_period = 7.3f;  // seconds (at least 0.1)
  // Стойка (model units)
  float stance_drop = 0.03f;
  float stance_shift = 0.035f;  // toward the fighter's right
  float stance_sway = 0.008f;
  // Голова
  float look_weight = 0.45f;         // 0..1
  float look_limit_degrees = 28.0f;  // yaw; the pitch limit is half of it

  explicit FighterPose(std::string name = "FighterPose");

  bool is_ready() const { return _prepared; }
  // The skeleton's placement in the model frame, taken once at preparation.
  const eng::Transform3D& skeleton_in_model() const { return _skeleton_in_model; }

  // The short form of a bone name: one leading "mixamorig:", "mixamorig_" or "mixamorig" and
  // one trailing "_<digits>" removed. A view into `bone_name`.
  static std::string_view _short_name(std::string_view bone_name);

 protected:
  // Indices into BONES.
  enum Bone : int {
    HIPS,
    SPINE,
    SPINE1,
    SPINE2,
    NECK,
    HEAD,
    LEFT_SHOULDER,
    LEFT_ARM,
    LEFT_FOREARM,
    LEFT_HAND,
    RIGHT_SHOULDER,
    RIGHT_ARM,
    RIGHT_FOREARM,
    RIGHT_HAND,
    LEFT_UP_LEG,
    LEFT_LEG,
    LEFT_FOOT,
    RIGHT_UP_LEG,
    RIGHT_LEG,
    RIGHT_FOOT,
    BONE_COUNT
  };
  enum Side : int { LEFT = 0, RIGHT = 1 };
  static constexpr std::array<std::string_view, 2> SIDE_WORDS{"Left", "Right"};

  // The hand in its own bone space in the base pose.
  struct HandFrame {
    eng::Vector3 F{0.0f};     // wrist toward the middle finger's first knuckle (unit)
    eng::Vector3 S{0.0f};     // across the hand, little finger toward index finger (unit)
    eng::Vector3 N{0.0f};     // palm normal, on the side the fingers bend to (unit)
    eng::Vector3 palm{0.0f};  // palm centre
    bool usable = false;      // the finger bones gave a frame; else the hand is never posed
  };

  void _process_modification(double delta) override;

  // Preparation, tried until it succeeds; false while the model is missing or a required
  // bone is.
  bool _prepare(eng::Skeleton3D& skeleton);
  // A bone's skeleton-space transform in the base pose.
  const eng::Transform3D& _bind_global(int bone) const { return _base_global[bone]; }
  int _bone(Bone b) const { return _bones[b]; }
  static Bone _side_bone(Side side, Bone left_bone) {
    return side == LEFT ? left_bone
                        : static_cast<Bone>(left_bone + (RIGHT_SHOULDER - LEFT_SHOULDER));
  }
  static Bone _side_leg(Side side, Bone left_bone) {
    return side == LEFT ? left_bone : static_cast<Bone>(left_bone + (RIGHT_UP_LEG - LEFT_UP_LEG));
  }

  // Breathing and the slow sway of the spine and shoulders.
  void _breathe(eng::Skeleton3D& skeleton);
  // Pre-multiplies the bone's skeleton-space rotation by a turn about a unit skeleton-space
  // axis; the origin stays. Angles below 1e-6 are ignored.
  static void _rotate_global(eng::Skeleton3D& skeleton, int bone, const eng::Vector3& axis,
                             float angle);
  // Bends upper-lower-tip so that the tip reaches `goal` (skeleton space), the middle joint on
  // the side of `pole` (a model-frame direction). A goal at the root or not finite, or a
  // segment shorter than 1e-4, leaves the chain as it is; an unreachable goal stretches it.
  void _two_bone(eng::Skeleton3D& skeleton, int upper, int lower, int tip, const eng::Vector3& goal,
                 const eng::Vector3& pole) const;
  // Where a hand goes to hold `grip` on a weapon placed at W (skeleton space); none when the
  // hand has no usable frame or the grip's directions give no hand rotation.
  std::optional<eng::Transform3D> _hand_target(Side side, const HandGrip& grip,
                                               const eng::Transform3D& W) const;
  // The signed angle about `axis` from a's first axis to b's, both projected onto the plane
  // normal to axis; 0 when either projection nearly vanishes.
  static float _twist_about(const eng::Basis& a, const eng::Basis& b, const eng::Vector3& axis);
  // Bends the side's finger joints by the curl set (degrees), knuckle outward.
  void _curl_fingers(eng::Skeleton3D& skeleton, Side side, const FingerCurls& curl) const;
  // A model-frame direction in skeleton space, unit length.
  eng::Vector3 _axis_to_skeleton(const eng::Vector3& model_axis) const;

  // Prepared state.
  std::unordered_map<std::string, int> _ids;  // short name → first bone with it
  std::array<int, BONE_COUNT> _bones{};
  std::vector<eng::Transform3D> _base_local;
  std::vector<eng::Transform3D> _base_global;
  std::vector<bool> _valid_bind;
  eng::Transform3D _skeleton_in_model;
  eng::Basis _model_to_skeleton_basis{1.0f};  // the placement's basis inverted
  std::array<HandFrame, 2> _hand_frames;
  std::array<eng::Transform3D, 2> _feet;
  // [side][finger][joint 1..4 as 0..3]: bone indices, -1 when missing.
  std::array<std::array<std::array<int, 4>, 5>, 2> _finger_bones{};
  double _time = 0.0;
  bool _prepared = false;

 private:
  void _cache_bind_pose(eng::Skeleton3D& skeleton, const eng::Node3D& root);
  HandFrame _hand_frame(Side side);
  void _stand(eng::Skeleton3D& skeleton);
  void _look_at_camera(eng::Skeleton3D& skeleton, double delta);
  void _attach_weapon();
  void _solve_arm(eng::Skeleton3D& skeleton, Side side, const eng::Transform3D& target) const;
  // Logs the sentence once per text for this node (a spam guard for per-frame retries).
  void _warn_once(std::string text);

  std::optional<HoldRecord> _attached;  // the hold the weapon offset was built for
  eng::Transform3D _weapon_in_chest;
  eng::Vector2 _look{0.0f};  // smoothed (yaw, pitch), radians
  std::vector<std::string> _warned;
};
