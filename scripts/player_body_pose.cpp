/*
 * Builds a humanoid's pose from scratch each frame out of movement, aim, weapon, slide and death
 * inputs. _process_modification puts the skeleton back in its base pose, advances the smoothed
 * state in _update_state, then poses torso, height, legs and arms. That order matters: the legs
 * are solved from wherever the hips ended up, and the weapon and hands hang off the finished
 * chest. Targets are laid out in the model's frame (x to the left, y up, z forward) and carried
 * into skeleton space through _m2s. The weights kept between frames blend one action into another,
 * and death_time drives the dying motions that replace them.
 */
#include "scripts/player_body_pose.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/random.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float kPi = static_cast<float>(eng::PI);
constexpr Vector3 X_AXIS{1.0f, 0.0f, 0.0f};
constexpr Vector3 Y_AXIS{0.0f, 1.0f, 0.0f};
constexpr Vector3 Z_AXIS{0.0f, 0.0f, 1.0f};

float rad(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }
float lerpf(float a, float b, float w) { return a + (b - a) * w; }
float smooth(float a, float b, float x) { return static_cast<float>(eng::smoothstep(a, b, x)); }
// Moves at a constant rate and lands exactly on the target, so weights driven by it really reach 0
// and 1; the lerpf smoothing used elsewhere only closes in on its goal.
float toward(float value, float target, float step) {
  return static_cast<float>(eng::move_toward(value, target, step));
}
// Keeps the fractional part, so 1.3 becomes 0.3 and -0.2 becomes 0.8.
float wrap01(float x) { return x - std::floor(x); }
Basis turn(const Vector3& axis, float angle) { return eng::basis_from_axis_angle(axis, angle); }
Vector3 flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }

}  // namespace

// Closed hand for a held grenade, and mixed in at up to 60 % on the left hand during a reload.
// CURL_RELAXED is what both hands fall back to when nothing else sets their fingers.
const FingerCurls PlayerBodyPose::CURL_FIST{
    {25, 30, 25}, {55, 65, 40}, {60, 70, 40}, {60, 70, 40}, {60, 65, 40}};
const FingerCurls PlayerBodyPose::CURL_RELAXED{
    {8, 10, 8}, {14, 18, 10}, {18, 22, 12}, {22, 24, 12}, {24, 24, 12}};

PlayerBodyPose::PlayerBodyPose(std::string name) : FighterPose(std::move(name)) {}

// Drops the motion carried over from earlier frames. The hips start at the stance's own yaw, so
// they need not swing round to it on the first frame.
void PlayerBodyPose::reset_motion() {
  _phase = 0.0f;
  _speed = 0.0f;
  _move = _run = _air = 0.0f;
  _kick = 0.0f;
  _reload = 0.0f;
  _reach_drop = 0.0f;
  // Seconds since the last hit: a value beyond flinch_time makes _flinch_amount return 0.
  _flinch_t = 10.0f;
  _alive_aim = 1.0f;
  _hips_yaw = _stance_yaws().blade;
}

// A full kick that _update_state runs down to 0 in 0.14 s. Firing again before that restarts it
// rather than adding to it.
void PlayerBodyPose::kick() { _kick = 1.0f; }

// Only the horizontal part of the direction counts; a nearly vertical one falls back to the
// model's forward axis, which avoids normalizing a zero vector.
void PlayerBodyPose::flinch(const Vector3& direction, float strength) {
  const Vector3 h = flat(direction);
  _flinch_dir = glm::length(h) > 0.01f ? glm::normalize(h) : Z_AXIS;
  _flinch_power = std::clamp(strength, 0.0f, 1.6f);
  // A random sideways twist in -1..1, drawn once per hit so that it stays the same while the
  // flinch plays.
  _flinch_twist = eng::global_rng().randf_range(-1.0f, 1.0f);
  _flinch_t = 0.0f;
  // A hit also jolts the weapon: strength 0.5 gives a kick of at least 0.35. The max keeps a
  // stronger kick that is still running.
  _kick = std::max(_kick, 0.7f * std::min(strength, 1.0f));
}

// ---- set-up

void PlayerBodyPose::_setup_body() {
  // Constants of the rig, measured once after _prepare has succeeded. _m2s takes model points to
  // skeleton space with scale and offset; _mrot is the rotation alone.
  _m2s = _skeleton_in_model.affine_inverse();
  _mrot = eng::orthonormalized(_skeleton_in_model.basis);
  // The chest in the base pose, in the model's frame. Weapon holds and grenade poses are laid out
  // around this point and later moved or pitched relative to it.
  _chest0 = _skeleton_in_model.xform(_bind_global(_bone(SPINE2)).origin);
  for (Side side : {LEFT, RIGHT}) {
    const Vector3 hip =
        _skeleton_in_model.xform(_bind_global(_bone(_side_leg(side, LEFT_UP_LEG))).origin);
    const Vector3 knee =
        _skeleton_in_model.xform(_bind_global(_bone(_side_leg(side, LEFT_LEG))).origin);
    const Vector3 ankle =
        _skeleton_in_model.xform(_bind_global(_bone(_side_leg(side, LEFT_FOOT))).origin);
    // Thigh plus shin, in model units, for the reach test in _pose_legs.
    _leg_len[side] = glm::length(knee - hip) + glm::length(ankle - knee);
    _foot_basis[side] = _bind_global(_bone(_side_leg(side, LEFT_FOOT))).basis;
    const auto toe = _ids.find(std::string(SIDE_WORDS[side]) + "ToeBase");
    // Toe bones are optional: -1 marks a missing one and _pose_legs then leaves the toes alone.
    _toes[side] = toe == _ids.end() ? -1 : toe->second;
  }
  // Scale is stripped so that the transpose in _model_rotation is a true inverse.
  _bind_bases.resize(_base_global.size());
  for (std::size_t b = 0; b < _base_global.size(); ++b)
    _bind_bases[b] = eng::orthonormalized(_base_global[b].basis);
  _body_ready = true;
}

// Yaws of the hips (blade) and of the chest. A negative yaw brings the left side forward. An
// unlisted stance returns the struct's defaults.
PlayerBodyPose::StanceYaws PlayerBodyPose::_stance_yaws() const {
  if (stance == "rifle" || stance == "shotgun") return {rad(-20.0f), rad(-9.0f)};
  if (stance == "pistol") return {rad(-8.0f), rad(-2.0f)};
  if (stance == "grenade") return {rad(-12.0f), 0.0f};
  return {};
}

// How far the hips turn toward the direction of travel. Walking straight to the left (90 degrees)
// gives 40.5. Walking back and left (135 degrees) is folded to -45 and gives -20.25, so the body
// backs up instead of turning round.
float PlayerBodyPose::_travel_yaw() const {
  float a = std::atan2(_dir.x, _dir.z);
  if (std::abs(a) > 0.5f * kPi) a += a > 0.0f ? -kPi : kPi;  // backward: hips stay forward
  return 0.45f * a;
}

// ---- bone utilities

void PlayerBodyPose::_turn(eng::Skeleton3D& skeleton, int bone, const Vector3& axis,
                           float angle) const {
  // The negated comparison also rejects a NaN angle, which "angle < 1e-6" would let through into
  // the skeleton.
  if (bone < 0 || !(std::abs(angle) >= 1e-6f)) return;
  _rotate_global(skeleton, bone, _axis_to_skeleton(axis), angle);
}

// Re-expresses a rotation about model axes in skeleton axes. The transpose serves as the inverse
// because _mrot is orthonormal.
Basis PlayerBodyPose::_rot_sk(const Basis& model_rotation) const {
  return glm::transpose(_mrot) * model_rotation * _mrot;
}

// How far a bone has turned from its bind pose, about the model's axes. It is the identity at the
// bind pose, so the result does not depend on how the rig orients the bone itself.
Basis PlayerBodyPose::_model_rotation(eng::Skeleton3D& skeleton, int bone) const {
  const Basis now = eng::orthonormalized(skeleton.get_bone_global_pose(bone).basis);
  return _mrot * (now * glm::transpose(_bind_bases[bone])) * glm::transpose(_mrot);
}

Vector3 PlayerBodyPose::_model_position(eng::Skeleton3D& skeleton, int bone) const {
  return _skeleton_in_model.xform(skeleton.get_bone_global_pose(bone).origin);
}

// The offset is a direction in the model's frame, so only the basis of _m2s applies to it. The
// rest of the body moves along with the hips.
void PlayerBodyPose::_shift_hips(eng::Skeleton3D& skeleton, const Vector3& offset) const {
  Transform3D hips = skeleton.get_bone_global_pose(_bone(HIPS));
  hips.origin += _m2s.basis * offset;
  skeleton.set_bone_global_pose(_bone(HIPS), hips);
}

// ---- per frame

void PlayerBodyPose::_process_modification(double delta) {
  eng::Skeleton3D* skeleton = get_skeleton();
  if (!skeleton) return;
  if (!_prepared && !_prepare(*skeleton)) return;
  if (!_body_ready) _setup_body();
  _time += delta;
  // The steps below turn bones relative to where they stand; without this return to the base pose
  // those turns would pile up from frame to frame.
  for (int b = 0; b < static_cast<int>(_base_local.size()); ++b)
    skeleton->set_bone_pose(b, _base_local[b]);
  _update_state(delta);
  _pose_torso(*skeleton);
  _fit_height(*skeleton);
  _pose_legs(*skeleton, delta);
  _pose_arms(*skeleton);
}

void PlayerBodyPose::_update_state(double delta) {
  const float dt = static_cast<float>(delta);
  const bool alive = !_dead();
  const Vector3 h = flat(velocity);
  // A dead body counts as standing still, so the gait fades out whatever velocity still says.
  const float spd = alive ? glm::length(h) : 0.0f;
  const float w = static_cast<float>(eng::smooth_weight(10.0, delta));
  _speed = lerpf(_speed, spd, w);
  // Below 0.2 the last direction is kept, so stopping does not swing the hips round.
  if (spd > 0.2f) {
    const Vector3 d = eng::lerp(_dir, h / spd, static_cast<float>(eng::smooth_weight(14.0, delta)));
    // Blending two opposite directions can pass close to zero length; then the new direction is
    // taken at once instead of normalizing a near-zero vector.
    _dir = glm::length(d) > 0.05f ? glm::normalize(d) : h / spd;
  }
  const bool moving = alive && on_floor && spd > 0.3f && slide < 0.5f;
  _move = toward(_move, moving ? 1.0f : 0.0f, dt / 0.2f);
  // 0 up to a speed of 2 and 1 from 5 upward: 3.5 is half walk, half run. Crouching scales it
  // down, so a full crouch has no run in it.
  _run = lerpf(_run, std::clamp((_speed - 2.0f) / 3.0f, 0.0f, 1.0f) * (1.0f - crouch), w);
  const bool airborne = alive && !on_floor && slide < 0.5f;
  // Leaves the ground in 0.12 s and lands faster, in 0.08 s.
  _air = airborne ? toward(_air, 1.0f, dt / 0.12f) : toward(_air, 0.0f, dt / 0.08f);
  const float cadence = lerpf(lerpf(walk_cadence, run_cadence, _run), crouch_cadence, crouch);
  // The cycle advances only while some gait is blended in, and freezes where it is otherwise.
  if (_move > 0.0f) _phase = wrap01(_phase + dt * cadence);
  // Share of the cycle a foot spends on the ground. Above 0.5 the two contacts overlap, as in
  // walking; at 0.36 there are moments with both feet in the air, as in running.
  _duty = lerpf(0.6f, 0.36f, _run);
  // Half the ground covered while a foot is planted, so that the foot keeps pace with the floor.
  // Speed 1.2, duty 0.6 and cadence 1.5 give 0.24. The cap limits the stride to what the legs can
  // take: 0.3 walking, 0.36 running, 0.22 crouched.
  _half = std::min(_speed * _duty / std::max(cadence, 0.1f) / 2.0f,
                   lerpf(lerpf(0.3f, 0.36f, _run), 0.22f, crouch));

  const StanceYaws yaws = _stance_yaws();
  // Standing takes the stance's yaw, moving takes the travel yaw, and a slide then pulls toward
  // its own direction, held within 60 degrees of forward.
  float goal = lerpf(yaws.blade, _travel_yaw(), _move);
  if (slide > 0.0f) {
    const Vector3 sd = flat(slide_dir);
    const float slide_yaw =
        glm::length(sd) < 0.1f ? 0.0f : std::clamp(std::atan2(sd.x, sd.z), rad(-60.0f), rad(60.0f));
    goal = lerpf(goal, slide_yaw, slide);
  }
  _hips_yaw = lerpf(_hips_yaw, goal, static_cast<float>(eng::smooth_weight(8.0, delta)));

  _kick = toward(_kick, 0.0f, dt / 0.14f);
  _reload = toward(_reload, reloading && alive ? 1.0f : 0.0f, dt / 0.22f);
  // Times the hand's trips to the magazine. It restarts at 0 when reloading ends, while _reload is
  // still fading the pose out.
  _reload_t = reloading ? _reload_t + dt : 0.0f;
  // Fades to 0 within 0.35 s of death and takes the aim out of chest, head, weapon and grenade
  // arms. Being alive restores it at once.
  _alive_aim = alive ? 1.0f : std::max(0.0f, _alive_aim - dt / 0.35f);
  _flinch_t += dt;
}

void PlayerBodyPose::_pose_torso(eng::Skeleton3D& skeleton) {
  // The phase is the left foot's, so mid is the middle of the left foot's time on the ground; the
  // right foot's comes half a cycle later.
  const float g = _move, p = _phase, mid = _duty / 2.0f;
  Vector3 o(0.0f);
  // The hips rise and fall twice per cycle, once for each foot. Walking is highest over the
  // planted foot, running lowest there, hence the opposite signs.
  o.y = -lerpf(idle_drop, lerpf(walk_drop, run_drop, _run), g) +
        lerpf(walk_bob, -run_bob, _run) * g * std::cos(2.0f * kPi * 2.0f * (p - mid));
  const Vector3 side = glm::cross(Y_AXIS, _dir);
  // One sway per cycle, toward whichever foot carries the weight. With travel straight ahead, side
  // points left.
  o += side * (walk_sway * (1.0f - 0.6f * _run) * g * std::cos(2.0f * kPi * (p - mid)));
  const float sway = std::sin(2.0f * kPi * static_cast<float>(_time) / std::max(sway_period, 0.1f));
  // The idle weight shift fades out with any of moving, crouching or sliding.
  const float still = (1.0f - g) * (1.0f - crouch) * (1.0f - slide);
  o.x -= (stance_shift + stance_sway * sway) * still * 0.6f;
  if (_dead()) o.y -= _death_drop();

  // How well the hips face along the travel, either way round. The pelvis swing is made for steps
  // along the hips, so it weakens when stepping sideways.
  const float f = std::abs(glm::dot(_dir, Vector3(std::sin(_hips_yaw), 0.0f, std::cos(_hips_yaw))));
  // At phase 0 the left foot lands in front and the negative yaw carries the left hip forward with
  // it.
  const float osc = -lerpf(rad(6.0f), rad(9.0f), _run) * std::cos(2.0f * kPi * p) * g * f;
  const float y = _hips_yaw + osc;
  // The hips take 45 % of the crouch lean and 35 % of the slide's backward lean; the spine's bend
  // below takes the remaining 55 % and 65 %.
  const float t = 0.45f * crouch_lean * crouch * (1.0f - slide) - 0.35f * slide_lean * slide;

  Transform3D hips = skeleton.get_bone_global_pose(_bone(HIPS));
  hips.origin += _m2s.basis * o;
  hips.basis = _rot_sk(turn(X_AXIS, rad(t)) * turn(Y_AXIS, y)) * hips.basis;
  skeleton.set_bone_global_pose(_bone(HIPS), hips);

  _breathe(skeleton);

  // Takes back the hips' yaw and swing over three spine bones, so the chest ends at the stance's
  // yaw whatever the legs do. A standing rifle stance has hips at -20 and chest at -9, which
  // leaves 11 degrees, about 3.7 per bone.
  const float torso_yaw = _stance_yaws().chest - y;
  const Vector3 lean_axis = glm::length(side) > 0.1f ? glm::normalize(side) : X_AXIS;
  const float lean = lerpf(walk_lean, run_lean, _run) * g * (1.0f - 0.5f * crouch);
  const float bend = 0.55f * crouch_lean * crouch * (1.0f - slide) - 0.65f * slide_lean * slide;
  const float limit = rad(chest_pitch_limit);
  // The chest takes a share of the aim pitch, larger when aiming down the sights and smaller in a
  // slide.
  const float c = std::clamp(aim_pitch, -limit, limit) *
                  std::clamp(chest_follow + 0.25f * aim - 0.35f * slide, 0.0f, 1.0f) * _alive_aim;
  struct Share {
    Bone bone;
    float bend, lean, pitch;
  };
  // Each column of shares adds up to 1, so a change to one bone's share must be balanced by the
  // others.
  for (const Share& s : {Share{SPINE, 0.5f, 0.6f, 0.25f}, Share{SPINE1, 0.3f, 0.4f, 0.3f},
                         Share{SPINE2, 0.2f, 0.0f, 0.45f}}) {
    _turn(skeleton, _bone(s.bone), Y_AXIS, torso_yaw / 3.0f);
    _turn(skeleton, _bone(s.bone), lean_axis, rad(lean * s.lean));
    // A positive turn about X bends forward, so looking up is subtracted.
    _turn(skeleton, _bone(s.bone), X_AXIS, rad(bend * s.bend) - c * s.pitch);
  }

  const float fl = _flinch_amount();
  // Turning about this axis tips the upper body along the hit direction.
  Vector3 flinch_axis = eng::safe_normalized(glm::cross(Y_AXIS, _flinch_dir));
  if (fl > 0.0f && flinch_axis != eng::VECTOR3_ZERO) {
    const float b = rad(flinch_degrees) * fl;
    _turn(skeleton, _bone(SPINE), flinch_axis, 0.3f * b);
    _turn(skeleton, _bone(SPINE1), flinch_axis, 0.35f * b);
    _turn(skeleton, _bone(SPINE2), flinch_axis, 0.35f * b);
    _turn(skeleton, _bone(SPINE1), Y_AXIS, rad(9.0f) * fl * _flinch_twist);
  }
  if (_dead()) _death_torso(skeleton);

  _pose_head(skeleton);

  // Comes after _pose_head because that step cancels the tilt of the chest; the same turn applied
  // earlier would be levelled out again.
  if (fl > 0.0f && flinch_axis != eng::VECTOR3_ZERO) {
    _turn(skeleton, _bone(NECK), flinch_axis, rad(flinch_head_degrees) * fl * 0.4f);
    _turn(skeleton, _bone(HEAD), flinch_axis, rad(flinch_head_degrees) * fl * 0.6f);
  }
}

// Aims the head independently of the chest by subtracting the chest's own tilt and yaw. With the
// chest tilted 20 degrees forward and the look 30 up, pitch is -50: neck -20, head -30. It
// therefore has to run after the last change to the spine.
void PlayerBodyPose::_pose_head(eng::Skeleton3D& skeleton) {
  const Basis Q = _model_rotation(skeleton, _bone(SPINE2));
  const Vector3 up = Q * Y_AXIS;
  const Vector3 forward = Q * Z_AXIS;
  const float chest_tilt = std::atan2(up.z, up.y);
  const float chest_yaw = std::atan2(forward.x, forward.z);
  const float look = std::clamp(aim_pitch, rad(-70.0f), rad(70.0f)) * _alive_aim;
  float pitch = std::clamp(-look - chest_tilt, rad(-75.0f), rad(75.0f));
  const float yaw = -chest_yaw * _alive_aim;
  // As the aim fades after death, the head passes from its look to the pitch of the fall.
  if (_dead()) pitch = lerpf(pitch, _death_head_pitch(), 1.0f - _alive_aim);
  _turn(skeleton, _bone(NECK), Y_AXIS, yaw * 0.4f);
  _turn(skeleton, _bone(NECK), X_AXIS, pitch * 0.4f);
  _turn(skeleton, _bone(HEAD), Y_AXIS, yaw * 0.6f);
  _turn(skeleton, _bone(HEAD), X_AXIS, pitch * 0.6f);
  if (_dead()) _turn(skeleton, _bone(HEAD), Z_AXIS, rad(18.0f) * smooth(0.3f, 1.1f, death_time));
}

// Lowers the hips until the head bone is no higher than head_height, by 0.85 at most, and never
// raises them. The foot goals do not move with the hips, so the legs solved afterwards bend to
// make up the difference.
void PlayerBodyPose::_fit_height(eng::Skeleton3D& skeleton) {
  if (_dead()) return;
  const float head = _model_position(skeleton, _bone(HEAD)).y;
  if (head > head_height) _shift_hips(skeleton, {0.0f, -std::min(head - head_height, 0.85f), 0.0f});
}

// Works out both foot goals first, then lowers the hips so the legs can reach them, and only then
// solves the legs. The hips carry both legs, so they cannot move once the first leg is solved.
void PlayerBodyPose::_pose_legs(eng::Skeleton3D& skeleton, double delta) {
  const Basis H = turn(Y_AXIS, _hips_yaw);
  const Vector3 d = glm::transpose(H) * _dir;
  // The sideways step is capped at 0.13, less than the 0.15 each foot stands from the middle, so
  // strafing feet do not cross.
  const Vector3 stride = H * Vector3(d.x * std::min(_half, 0.13f), 0.0f, d.z * _half);
  const float lift_height = lerpf(walk_lift, run_lift, _run) * (1.0f - 0.4f * crouch);

  std::array<Vector3, 2> goals{};
  std::array<float, 2> pitches{}, toe_bends{};
  for (Side side : {LEFT, RIGHT}) {
    const float sgn = side == LEFT ? 1.0f : -1.0f;
    const Vector3 foot0 = _skeleton_in_model.xform(_feet[side].origin);
    // The feet are staggered while standing, left ahead and right behind; walking removes the
    // stagger so both strides are centred alike.
    Vector3 base =
        H * Vector3(sgn * lerpf(0.15f, 0.19f, crouch), foot0.y, sgn * 0.07f * (1.0f - _move));
    base.z += side == LEFT ? 0.13f * crouch : -0.17f * crouch;
    // The right foot runs half a cycle behind. At phase 0.3 and duty 0.6 the left is halfway
    // through its contact while the right, at 0.8, is halfway through its swing.
    const float q = wrap01(side == LEFT ? _phase : _phase + 0.5f);
    const float heel = lerpf(rad(22.0f), rad(32.0f), _run);
    const float toe = rad(-12.0f);
    float along = 0.0f, lift = 0.0f, pitch = 0.0f, toe_bend = 0.0f;
    const bool grounded = q < _duty;
    if (grounded) {
      const float s = q / _duty;
      // Linear on purpose: a planted foot must travel back at constant speed to match the floor,
      // while the swing below may ease in and out.
      along = 1.0f - 2.0f * s;
      // Positive pitch points the toes down. The foot lands at -12 degrees on its heel, lies flat,
      // then lifts the heel at the end. Both ends match the pitches of the swing, so the angle
      // does not jump.
      pitch = s < 0.15f ? lerpf(toe, 0.0f, s / 0.15f)
                        : (s > 0.65f ? heel * smooth(0.65f, 1.0f, s) : 0.0f);
      toe_bend = std::max(pitch, 0.0f);
    } else {
      const float u = (q - _duty) / (1.0f - _duty);
      along = -1.0f + 2.0f * smooth(0.0f, 1.0f, u);
      // The exponent moves the top of the lift early, to about 42 % of the swing.
      lift = std::sin(kPi * std::pow(u, 0.8f));
      pitch = lerpf(heel, toe, smooth(0.1f, 0.9f, u));
    }
    const float rise =
        lift * lift_height + (grounded ? 0.15f * std::sin(std::max(pitch, 0.0f)) : 0.0f);
    Vector3 goal = base + (stride * along + Y_AXIS * rise) * _move;
    pitch *= _move;
    toe_bend *= _move;
    // Crouched and still, the right foot rests on its toes with the heel raised; the pose fades as
    // walking starts.
    if (side == RIGHT) {
      const float k = crouch * (1.0f - _move);
      pitch = lerpf(pitch, rad(40.0f), k);
      toe_bend = lerpf(toe_bend, rad(40.0f), k);
      goal.y += 0.07f * k;
    }
    // In the air both feet are drawn up unevenly, the left higher and ahead.
    goal += (side == LEFT ? Vector3(0.0f, 0.2f, 0.08f) : Vector3(0.0f, 0.12f, -0.04f)) * _air;
    pitch = lerpf(pitch, rad(25.0f), _air);
    if (slide > 0.0f) {
      goal = eng::lerp(goal, _slide_foot(skeleton, side), slide);
      pitch = lerpf(pitch, side == LEFT ? rad(-20.0f) : rad(10.0f), slide);
      toe_bend *= 1.0f - slide;
    }
    // Applied last, so that at death_lie 1 the lying position overrides gait, jump and slide.
    if (_dead()) goal = eng::lerp(goal, _lying_foot(side), death_lie);
    goals[side] = goal;
    pitches[side] = pitch;
    toe_bends[side] = toe_bend;
  }

  float need = 0.0f;
  if (!_dead()) {
    for (Side side : {LEFT, RIGHT}) {
      const Vector3 hip = _model_position(skeleton, _bone(_side_leg(side, LEFT_UP_LEG)));
      // Slightly short of the full leg, which keeps the knee from locking straight.
      const float reach = 0.985f * _leg_len[side];
      const float r = glm::length(flat(goals[side] - hip));
      // With the foot r away horizontally, the leg spans at most sqrt(reach² - r²) vertically. For
      // reach 0.85 and r 0.4 that is 0.75; a hip 0.82 above its goal must come down 0.07. A goal
      // out of reach sideways is skipped, as the root would not exist.
      if (r < reach)
        need = std::max(need, (hip.y - goals[side].y) - std::sqrt(reach * reach - r * r));
    }
  }
  need = std::clamp(need, 0.0f, 0.25f);
  // Goes down at once, since a foot would miss its goal otherwise, but comes back up smoothly so
  // the body does not pop.
  _reach_drop =
      std::max(need, lerpf(_reach_drop, need, static_cast<float>(eng::smooth_weight(12.0, delta))));
  if (_reach_drop > 0.0f) _shift_hips(skeleton, {0.0f, -_reach_drop, 0.0f});

  for (Side side : {LEFT, RIGHT}) {
    const Vector3 outward(side == LEFT ? 1.0f : -1.0f, 0.0f, 0.0f);
    // The direction the knee bends toward: ahead of the hips and a little outward, wider in a
    // crouch.
    Vector3 pole = H * (Z_AXIS + outward * lerpf(0.15f, 0.4f, crouch));
    if (side == RIGHT && slide > 0.0f)
      pole = eng::lerp(
          pole, 0.8f * outward + Vector3(0.0f, -0.5f, 0.0f) + Vector3(0.0f, 0.0f, 0.3f), slide);
    const int foot = _bone(_side_leg(side, LEFT_FOOT));
    _two_bone(skeleton, _bone(_side_leg(side, LEFT_UP_LEG)), _bone(_side_leg(side, LEFT_LEG)), foot,
              _m2s.xform(goals[side]), pole);
    float foot_yaw = _hips_yaw + (side == LEFT ? rad(8.0f) : rad(-10.0f));
    if (slide > 0.0f)
      foot_yaw = lerpf(foot_yaw, _hips_yaw + (side == LEFT ? 0.0f : rad(-50.0f)), slide);
    const Vector3 lateral = turn(Y_AXIS, foot_yaw) * X_AXIS;
    const Basis rotation = turn(lateral, pitches[side]) * turn(Y_AXIS, foot_yaw);
    Transform3D pose = skeleton.get_bone_global_pose(foot);
    // Set from the bind pose rather than from the shin, so the angle to the ground is the planned
    // one however the leg is bent.
    pose.basis = _rot_sk(rotation) * _foot_basis[side];
    skeleton.set_bone_global_pose(foot, pose);
    // Bends the toes back by most of the foot's pitch, leaving them nearly flat while the heel is
    // up.
    if (_toes[side] >= 0 && toe_bends[side] > 0.001f)
      _turn(skeleton, _toes[side], lateral, -0.85f * toe_bends[side]);
  }
}

// The left leg stretches out ahead along the slide and the right one stays tucked near its hip.
// Heights are fixed above the model's origin, not taken from the hips.
Vector3 PlayerBodyPose::_slide_foot(eng::Skeleton3D& skeleton, Side side) const {
  const Vector3 h = flat(slide_dir);
  const Vector3 sd = glm::length(h) > 0.1f ? glm::normalize(h) : Z_AXIS;
  const Vector3 hip = _model_position(skeleton, _bone(_side_leg(side, LEFT_UP_LEG)));
  const Vector3 across = glm::cross(Y_AXIS, sd);
  Vector3 foot =
      side == LEFT ? hip + 0.74f * sd + 0.04f * across : hip + 0.05f * sd - 0.2f * across;
  foot.y = side == LEFT ? 0.1f : 0.08f;
  return foot;
}

// ---- arms

void PlayerBodyPose::_pose_arms(eng::Skeleton3D& skeleton) {
  // Weight of the hanging arms: 0 holds the target, 1 lets go. Death raises it between 0.18 and
  // 0.6 s.
  float limp = _dead() ? smooth(0.18f, 0.6f, death_time) : 0.0f;
  std::array<HandAim, 2> hands;
  hands[LEFT].curl = hands[RIGHT].curl = CURL_RELAXED;
  eng::Node3D* holder = weapon.get();
  bool holding_grenade = false;
  if (!stance.empty() && stance != "grenade" && holder && !weapon_dropped && hip_hold) {
    // The weapon is placed first and the hands are fitted to it, so its kick, tilt and pitch reach
    // the arms by themselves. The holder takes the model's frame, the hands need skeleton space.
    const Transform3D M = _weapon_transform(skeleton);
    holder->set_transform(M);
    const Transform3D W = _m2s * M;
    hands[RIGHT].target = _hand_target(RIGHT, hip_hold->right, W);
    // 0 makes the hand keep the grip's orientation; 1 would let it follow the forearm.
    hands[RIGHT].naturalness = 0.0f;
    if (hip_hold->left) {
      hands[LEFT].target = _hand_target(LEFT, *hip_hold->left, W);
      if (hands[LEFT].target && _reload > 0.0f)
        if (const std::optional<Transform3D> mag = _reload_hand(W))
          hands[LEFT].target = hands[LEFT].target->interpolate_with(*mag, _reload);
      hands[LEFT].naturalness = 0.0f;
    }
    // A hand's own curl wins, then the curl shared by both hands, then the relaxed one.
    auto curl_of = [&](const FingerCurls& own) -> FingerCurls {
      if (!own.empty()) return own;
      if (hip_hold->curl && !hip_hold->curl->empty()) return *hip_hold->curl;
      return CURL_RELAXED;
    };
    hands[RIGHT].curl = curl_of(hip_hold->curl_right);
    hands[LEFT].curl = curl_of(hip_hold->curl_left);
    if (_reload > 0.0f) hands[LEFT].curl = _mix_curl(hands[LEFT].curl, CURL_FIST, 0.6f * _reload);
  } else if (stance == "grenade" && !weapon_dropped) {
    const GrenadeHands g = _grenade_pose(&holding_grenade);
    hands[RIGHT].target = Transform3D(Basis(1.0f), _m2s.xform(g.right));
    hands[LEFT].target = Transform3D(Basis(1.0f), _m2s.xform(g.left));
    hands[RIGHT].curl = holding_grenade ? CURL_FIST : CURL_RELAXED;
  } else {
    // Nothing to hold: the arms hang at once.
    limp = 1.0f;
  }

  for (Side side : {RIGHT, LEFT}) {
    HandAim& hand = hands[side];
    const Vector3 limp_at = _m2s.xform(_limp_target(side));
    Transform3D target(Basis(1.0f), limp_at);
    float naturalness = 1.0f;
    if (hand.target) {
      target = Transform3D(hand.target->basis, eng::lerp(hand.target->origin, limp_at, limp));
      naturalness = lerpf(hand.naturalness, 1.0f, limp);
    }
    _arm_to(skeleton, side, target, naturalness);
    _curl_fingers(skeleton, side, _mix_curl(hand.curl, CURL_RELAXED, limp));
  }
  // Needs the right hand's final pose, so it follows the arm loop.
  if (stance == "grenade") _place_grenade(skeleton, holding_grenade);
}

// A finger absent from either side counts as zero curl. At weight 0 the first set is returned
// unchanged, gaps included.
FingerCurls PlayerBodyPose::_mix_curl(const FingerCurls& a, const FingerCurls& b, float w) {
  if (w <= 0.0f) return a;
  FingerCurls out;
  for (int f = 0; f < 5; ++f) {
    const auto finger = static_cast<FingerCurls::Finger>(f);
    const Vector3 from = a.find(finger) ? *a.find(finger) : Vector3(0.0f);
    const Vector3 to = b.find(finger) ? *b.find(finger) : Vector3(0.0f);
    out.set(finger, eng::lerp(from, to, w));
  }
  return out;
}

// Blends the hip and aim holds, carries the result with the chest and pitches it, then adds kick,
// reload, slide and holster motion. Needs hip_hold; without aim_hold the weapon stays in the hip
// hold.
Transform3D PlayerBodyPose::_weapon_transform(eng::Skeleton3D& skeleton) const {
  Transform3D w = hip_hold->weapon;
  if (aim_hold && aim > 0.0f) w = w.interpolate_with(aim_hold->weapon, aim);
  const float limit = rad(weapon_pitch_limit);
  const float p = std::clamp(aim_pitch, -limit, limit) * _alive_aim;
  const Vector3 lift(0.0f, 0.08f, 0.0f);
  const Vector3 chest = _model_position(skeleton, _bone(SPINE2));
  // The hold was laid out for the base-pose chest: follow the chest, pitch about a point
  // just above it.
  w = Transform3D(turn(X_AXIS, -p), chest + lift) * Transform3D(Basis(1.0f), -(_chest0 + lift)) * w;

  // Makes the linear decay of _kick linger near its top before dropping: half the kick still gives
  // about 0.69.
  const float k = 1.0f - std::pow(1.0f - _kick, 1.0f / 0.6f);
  const float r = smooth(0.0f, 1.0f, _reload);
  const float h = smooth(0.0f, 1.0f, holster);
  const float a = kick_degrees * k - reload_tilt * r - holster_degrees * h;
  const float b = -(reload_roll * r + slide_roll * slide);
  const Vector3 grip = hip_hold->right.point;
  // Read from right to left: move the grip to the origin, turn, push back, return. The weapon
  // turns about the right hand's grip point, so the hand moves little while the barrel swings.
  w = w * Transform3D(Basis(1.0f), grip) *
      Transform3D(turn(X_AXIS, rad(a)) * turn(Z_AXIS, rad(b)), Vector3(0.0f, 0.0f, kick_back * k)) *
      Transform3D(Basis(1.0f), -grip);
  w.origin += Vector3(0.0f, -0.16f, -0.06f) * h;
  return w;
}

// The left hand's grip moved to the magazine, with an orientation of its own. Needs
// hip_hold->left, which the caller has checked.
std::optional<Transform3D> PlayerBodyPose::_reload_hand(const Transform3D& W) const {
  HandGrip grip = *hip_hold->left;
  grip.point = magazine_point;
  grip.fingers = {0.0f, -0.3f, -0.95f};
  grip.thumb_side = {-0.3f, 0.0f, -1.0f};
  std::optional<Transform3D> target = _hand_target(LEFT, grip, W);
  if (!target) return std::nullopt;
  const float c = wrap01(_reload_t / std::max(reload_cycle, 0.1f));
  // In each cycle the hand stays until 0.2, is fully away from 0.45 to 0.6 and is back by 0.85.
  // Cycles repeat for as long as the reload lasts.
  const float away = smooth(0.2f, 0.45f, c) * (1.0f - smooth(0.6f, 0.85f, c));
  target->origin += _m2s.basis * (Vector3(0.06f, -0.2f, -0.08f) * away);
  return target;
}

PlayerBodyPose::GrenadeHands PlayerBodyPose::_grenade_pose(bool* holding) const {
  auto mix = [](const GrenadeHands& a, const GrenadeHands& b, float w) {
    return GrenadeHands{eng::lerp(a.right, b.right, w), eng::lerp(a.left, b.left, w),
                        lerpf(a.yaw, b.yaw, w)};
  };
  using G = GrenadeThrowState;
  const float t = grenade_state.t;
  const bool long_throw = grenade_state.long_throw;
  const GrenadeHands& cock = long_throw ? G_COCK_LONG : G_COCK_SHORT;
  const GrenadeHands& release = long_throw ? G_RELEASE_LONG : G_RELEASE_SHORT;
  const GrenadeHands& follow = long_throw ? G_FOLLOW_LONG : G_FOLLOW_SHORT;
  GrenadeHands pose = G_READY;
  // Each phase starts from the pose the one before it ended in; changing a pose on one side only
  // would make the hands jump.
  switch (grenade_state.phase) {
    case G::PULL:
      pose = mix(G_READY, G_PULLED, smooth(0.0f, G::PULL_TIME, t));
      break;
    case G::WINDUP:
      pose = mix(G_PULLED, cock, smooth(0.0f, G::WINDUP_TIME, t));
      break;
    case G::COCKED:
      pose = cock;
      break;
    case G::SWING:
      pose = t < G::RELEASE_AT ? mix(cock, release, t / G::RELEASE_AT)
                               : mix(release, follow, smooth(G::RELEASE_AT, G::SWING_TIME, t));
      break;
    case G::HIDDEN:
      // Hands are down by 70 % of HIDE_TIME, ahead of the draw that starts from the same low pose.
      pose = mix(follow, G_LOW, smooth(0.0f, 0.7f * G::HIDE_TIME, t));
      break;
    case G::DRAW:
      pose = mix(G_LOW, G_READY, smooth(0.0f, G::DRAW_TIME, t));
      break;
    case G::EMPTY:
      pose = G_LOW;
      break;
    default:
      break;
  }
  if (holster > 0.0f) pose = mix(pose, G_LOW, smooth(0.0f, 1.0f, holster));
  *holding = grenade_state.phase != G::HIDDEN && grenade_state.phase != G::EMPTY &&
             !grenade_state.released;
  // The hand points are swung by the pose's yaw, then pitched about a point just above the
  // base-pose chest by half the aim: looking 40 degrees up raises the arms by 20.
  const Basis yaw = turn(Y_AXIS, rad(pose.yaw));
  const Transform3D pitch = Transform3D(turn(X_AXIS, -0.5f * aim_pitch * _alive_aim),
                                        _chest0 + Vector3(0.0f, 0.08f, 0.0f)) *
                            Transform3D(Basis(1.0f), -(_chest0 + Vector3(0.0f, 0.08f, 0.0f)));
  pose.right = pitch.xform(yaw * pose.right);
  pose.left = pitch.xform(yaw * pose.left);
  return pose;
}

// Where a hand goes when it holds nothing, in the model's frame: beside the thighs while alive,
// otherwise a spread that depends on the fall.
Vector3 PlayerBodyPose::_limp_target(Side side) const {
  const float sgn = side == LEFT ? 1.0f : -1.0f;
  if (!_dead()) return {0.27f * sgn, 0.92f, 0.04f};
  switch (_fall_kind()) {
    case -1:
      return {0.52f * sgn, 1.28f, -0.08f + (side == LEFT ? 0.1f : 0.0f)};
    case 1:
      return {0.32f * sgn, 1.0f, 0.42f + (side == RIGHT ? 0.08f : 0.0f)};
    default:
      return {0.3f * sgn, 0.55f, 0.3f};
  }
}

// Solves the arm to the wrist position, then blends the hand between the target's orientation and
// the one it would have by simply following the forearm.
void PlayerBodyPose::_arm_to(eng::Skeleton3D& skeleton, Side side, const Transform3D& target,
                             float naturalness) const {
  const Vector3 outward(side == LEFT ? 1.0f : -1.0f, 0.0f, 0.0f);
  const int forearm = _bone(_side_bone(side, LEFT_FOREARM));
  const int hand = _bone(_side_bone(side, LEFT_HAND));
  // The elbow points outward, down and slightly back.
  _two_bone(skeleton, _bone(_side_bone(side, LEFT_ARM)), forearm, hand, target.origin,
            0.55f * outward + Vector3(0.0f, -0.8f, 0.0f) + Vector3(0.0f, 0.0f, -0.35f));
  const Basis free =
      eng::orthonormalized(skeleton.get_bone_global_pose(forearm).basis * _base_local[hand].basis);
  Basis rotation = free;
  if (naturalness < 0.999f)
    rotation = eng::basis_slerp(eng::orthonormalized(target.basis), free,
                                std::clamp(naturalness, 0.0f, 1.0f));
  const Vector3 elbow = skeleton.get_bone_global_pose(forearm).origin;
  const Vector3 wrist = skeleton.get_bone_global_pose(hand).origin;
  const Vector3 axis = eng::safe_normalized(wrist - elbow);
  // Half of the hand's twist goes into the forearm, so the skin does not wring at the wrist. This
  // turns the hand too, which is why its rotation is written last.
  if (axis != eng::VECTOR3_ZERO)
    _rotate_global(skeleton, forearm, axis, 0.5f * _twist_about(free, rotation, axis));
  skeleton.set_bone_global_pose(hand,
                                Transform3D(rotation, skeleton.get_bone_global_pose(hand).origin));
}

void PlayerBodyPose::_place_grenade(eng::Skeleton3D& skeleton, bool holding) {
  eng::Node3D* grenade = grenade_node.get();
  if (!grenade) return;
  const HandFrame& frame = _hand_frames[RIGHT];
  // Hidden rather than left behind in the air when thrown, dropped or without a usable hand frame.
  if (!holding || weapon_dropped || !frame.usable) {
    grenade->set_visible(false);
    return;
  }
  grenade->set_visible(true);
  const Transform3D hand = skeleton.get_bone_global_pose(_bone(RIGHT_HAND));
  const Basis rotation = eng::orthonormalized(hand.basis);
  const Vector3 palm = hand.xform(frame.palm);
  const Vector3 n = eng::safe_normalized(rotation * frame.N);
  // Skeleton units per model unit, so the 0.035 gap off the palm is the same size on a scaled rig.
  const float scale = glm::length(_m2s.basis[0]);
  const Vector3 centre = palm + n * (0.035f * scale);
  const Basis in_hand = rotation * Basis(frame.F, frame.S, glm::cross(frame.F, frame.S));
  grenade->set_transform(Transform3D(eng::orthonormalized(_skeleton_in_model.basis * in_hand),
                                     _skeleton_in_model.xform(centre)));
}

// ---- reactions

float PlayerBodyPose::_flinch_amount() const {
  if (_flinch_t >= flinch_time) return 0.0f;
  if (_flinch_t < 0.07f) return smooth(0.0f, 1.0f, _flinch_t / 0.07f) * _flinch_power;
  return (1.0f - smooth(0.07f, flinch_time, _flinch_t)) * _flinch_power;
}

// Fall kind 0 sinks by 0.5 and stays down. Other kinds only dip and recover within 1.05 s: halfway
// through, 0.2 * 1 * 0.85 = 0.17.
float PlayerBodyPose::_death_drop() const {
  if (_fall_kind() == 0) return 0.5f * smooth(0.0f, 0.9f, death_time);
  const float tau = std::clamp(death_time / 1.05f, 0.0f, 1.0f);
  return 0.2f * std::sin(kPi * tau) * (1.0f - 0.3f * tau);
}

// Fall kind 0 folds the spine forward by 30 degrees in total and keeps it. The others bend
// briefly, most at 0.45 s and none after 0.9 s, and keep a slight sideways lean.
void PlayerBodyPose::_death_torso(eng::Skeleton3D& skeleton) {
  const float k = smooth(0.0f, 0.45f, death_time);
  const int kind = _fall_kind();
  if (kind == 0) {
    _turn(skeleton, _bone(SPINE1), X_AXIS, rad(18.0f) * k);
    _turn(skeleton, _bone(SPINE2), X_AXIS, rad(12.0f) * k);
    return;
  }
  const float bend = rad(14.0f) * std::sin(kPi * std::clamp(death_time / 0.9f, 0.0f, 1.0f));
  _turn(skeleton, _bone(SPINE1), X_AXIS, kind < 0 ? bend : 0.6f * bend);
  _turn(skeleton, _bone(SPINE), Z_AXIS, rad(6.0f) * k);
}

// Positive bends the head forward. _pose_head blends this in as the aim fades, so the first value
// is not reached abruptly.
float PlayerBodyPose::_death_head_pitch() const {
  switch (_fall_kind()) {
    case -1:
      return lerpf(rad(28.0f), rad(-12.0f), smooth(0.5f, 1.2f, death_time));
    case 1:
      return lerpf(rad(-25.0f), rad(-40.0f), smooth(0.5f, 1.2f, death_time));
    default:
      return rad(38.0f);
  }
}

// Foot goals for a body on the ground, in the model's frame, blended in by death_lie. Small
// differences between left and right keep the legs from lying in mirror image.
Vector3 PlayerBodyPose::_lying_foot(Side side) const {
  const float sgn = side == LEFT ? 1.0f : -1.0f;
  const Vector3 foot0 = _skeleton_in_model.xform(_feet[side].origin);
  switch (_fall_kind()) {
    case -1:
      return {0.2f * sgn, foot0.y, -0.16f + (side == LEFT ? 0.04f : 0.0f)};
    case 1:
      return {0.19f * sgn, foot0.y + 0.02f, 0.16f + (side == RIGHT ? 0.05f : 0.0f)};
    default:
      return {0.2f * sgn, 0.09f, 0.5f + (side == LEFT ? 0.06f : 0.0f)};
  }
}
