/*
 * Builds a turnable, fading figure and the geometry by which it holds a weapon. _ready has to run
 * first: it remembers the lights, finds the turntable and builds the model under it, after which
 * setup can hang one holder per weapon on that model. show_loadout picks one of those holders and
 * hands its HoldRecord to the pose, so it needs setup before it. Input moves _yaw_target and
 * _process eases _yaw after it. _set_presence spreads the fade over lights, model, holders and
 * glow, and stops the per-frame work once a hidden figure has faded out.
 */
#include "scripts/lobby_fighter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/display_model.h"
#include "scripts/fighter_outfits.h"
#include "scripts/fighter_pose.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon_skin.h"

namespace {

using eng::Vector3;

// Both long guns share the lobby stance and the right hand's curls.
constexpr Vector3 LONG_GUN_GRIP_POS{-0.1f, 1.04f, 0.17f};
// Need not be a unit vector (this one is about 0.996 long), because make_hold normalises the aim.
constexpr Vector3 LONG_GUN_AIM{0.8f, -0.42f, 0.42f};
// Degrees; make_hold converts to radians.
constexpr float LONG_GUN_ROLL = 12.0f;

const FingerCurls RIGHT_CURLS{{10, 25, 20}, {8, 5, 5}, {80, 85, 50}, {85, 85, 50}, {85, 80, 45}};
const FingerCurls LONG_GUN_LEFT_CURLS{
    {10, 15, 10}, {45, 55, 35}, {50, 60, 40}, {55, 60, 40}, {60, 60, 40}};
const FingerCurls PISTOL_LEFT_CURLS{
    {10, 15, 10}, {60, 65, 40}, {65, 70, 40}, {65, 70, 40}, {65, 65, 40}};

// Both hands of the pistol turn alike.
constexpr Vector3 PISTOL_FINGERS{0.0f, -0.164f, -0.986f};
// At a right angle to PISTOL_FINGERS: -0.164 * 0.986 + 0.986 * 0.164 = 0. Changing one of the two
// vectors means turning the other with it.
constexpr Vector3 PISTOL_THUMB_SIDE{0.0f, 0.986f, -0.164f};

}  // namespace

// The rifle has to stay first, since hold_spec falls back on HOLDS[0]. Grip points are in the
// display model's own units, before the scale k of make_hold, while grip_pos is not scaled. The
// curls are defined above the table because objects in one file are initialised in order of
// definition.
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

// The reference points into the static table, so it stays valid; a caller that wants other values
// copies the spec first. An empty or unknown id ends in the fallback.
const GripSpec& LobbyFighter::hold_spec(std::string_view weapon_id) {
  for (const Hold& h : HOLDS)
    if (h.weapon == weapon_id) return h.spec;
  return HOLDS[0].spec;
}

// Builds an orthonormal basis from the aim, rolls it, then solves for the origin that brings the
// right grip point to grip_pos. The aim must not be zero, because normalising divides by its
// length.
HoldRecord LobbyFighter::make_hold(const GripSpec& spec, float k) {
  HoldRecord hold;
  hold.right = spec.right;
  hold.right.point *= k;
  if (spec.left) {
    hold.left = *spec.left;
    // Just the point is a position on the scaled model; the directions beside it do not depend on
    // scale.
    hold.left->point *= k;
  }
  hold.curl_right = spec.curl_right;
  hold.curl_left = spec.curl_left;

  const Vector3 a = glm::normalize(spec.aim);
  const Vector3 z = -a;
  // Takes away the part of "up" that lies along the aim, leaving the part perpendicular to it. For
  // the pistol, a is about (0.150, -0.752, 0.642), the dot product is -0.752 and u becomes about
  // (0.113, 0.434, 0.483).
  Vector3 u = eng::VECTOR3_UP - a * glm::dot(a, eng::VECTOR3_UP);
  // The test is on the squared length, so 0.0001 means a length of 0.01, an aim within about 0.6
  // degrees of vertical. Normalising so short a vector would give an erratic direction or divide
  // by zero.
  if (glm::dot(u, u) < 0.0001f) u = eng::VECTOR3_BACK;  // aiming straight up or down
  const Vector3 y = glm::normalize(u);
  // y cross z, in this order, gives a right-handed basis; swapped operands would mirror the
  // weapon.
  const Vector3 x = glm::normalize(glm::cross(y, z));
  eng::Basis rotation(x, y, z);
  // Counter-clockwise seen from the tip of the aim.
  rotation =
      eng::basis_from_axis_angle(a, static_cast<float>(eng::deg_to_rad(spec.roll))) * rotation;
  // The holder maps the grip point p to rotation * p + origin, so an origin of grip_pos - rotation
  // * p lands it on grip_pos. This relies on the point having been scaled by k already.
  hold.weapon = eng::Transform3D(rotation, spec.grip_pos - rotation * hold.right.point);
  return hold;
}

// ---- the node

namespace {

constexpr std::string_view TURNTABLE = "Turntable";
constexpr std::string_view GLOW = "Glow";

// A layer outside the range is pulled to its nearest end: 0 becomes 1 and 25 becomes 20.
std::uint32_t display_bit(int layer) { return eng::render_layer_bit(std::clamp(layer, 1, 20)); }

// Searches for "idle" anywhere in the name, ignoring case. "Rifle_Idle" has 10 characters, so
// starts 0 to 6 are tried and the last one matches.
bool names_idle(std::string_view clip) {
  constexpr std::string_view word = "idle";
  if (clip.size() < word.size()) return false;
  for (std::size_t i = 0; i + word.size() <= clip.size(); ++i) {
    bool match = true;
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which
    // non-ASCII names can contain.
    for (std::size_t j = 0; j < word.size() && match; ++j)
      match = std::tolower(static_cast<unsigned char>(clip[i + j])) == word[j];
    if (match) return true;
  }
  return false;
}

// The horizontal part of v, or none when it is shorter than 0.01.
std::optional<Vector3> horizontal(const Vector3& v) {
  const Vector3 flat(v.x, 0.0f, v.z);
  // Happens when a view stands right above the spot. Normalising a zero vector would give NaN, so
  // the caller supplies the fallback direction.
  if (glm::length(flat) < 0.01f) return std::nullopt;
  return glm::normalize(flat);
}

}  // namespace

LobbyFighter::LobbyFighter(std::string name) : eng::Node3D(std::move(name)) {
  // Physics ticks are needed just for the ground snap; place_at turns them on.
  set_physics_process(false);
}

LobbyFighter::~LobbyFighter() = default;

// The lowest bit keeps the figure on the common layer, while the display bit is the one _ready
// limits the rim lights to.
std::uint32_t LobbyFighter::get_layer_mask() const { return 1u | display_bit(display_layer); }

void LobbyFighter::_ready() {
  // The authored energy and shadow setting must be read before _set_presence(0) below dims the
  // lights; read later, the remembered energy would be 0 and the lights could not come back.
  for (eng::Light3D* light : find_children_of_type<eng::Light3D>())
    _lights.push_back({light, light->light_energy, light->shadow_enabled});
  for (const eng::Weak<eng::Light3D>& rim : rim_lights)
    if (eng::Light3D* light = rim.get()) light->light_cull_mask = display_bit(display_layer);
  _glow = dynamic_cast<eng::GeometryInstance3D*>(find_child(GLOW, /*recursive=*/false));
  _turntable = dynamic_cast<eng::Node3D*>(find_child(TURNTABLE, /*recursive=*/false));
  if (!_turntable) eng::log_error("LobbyFighter: нет узла «Turntable», фигура не вращается.");
  _yaw = _yaw_target = default_yaw;
  _build_model();
  // Comes after the model is built so that the model is faded and paused too. As _shown is still
  // false, this also hides the node and stops _process.
  _set_presence(0.0f);
}

void LobbyFighter::_build_model() {
  if (!model_scene) return;
  std::unique_ptr<eng::Node> instance = model_scene->instantiate();
  auto* root = dynamic_cast<eng::Node3D*>(instance.get());
  if (root == nullptr) {
    eng::log_error("LobbyFighter: модель фигуры не построена.");
    return;
  }
  // Ownership passes through the raw pointer to the unique_ptr given to add_child, so no early
  // return may come in between. Where the cast fails above, `instance` still owns the node and
  // frees it.
  instance.release();
  root->set_name("Model");
  eng::Node3D* parent = _turntable ? _turntable.get() : this;
  _model = parent->add_child(std::unique_ptr<eng::Node3D>(root));
  _set_layers(*root);
  // Collected before setup hangs weapon holders under the same model, so set_outfit dresses the
  // body and not the guns.
  for (eng::MeshInstance3D* mesh : root->find_children_of_type<eng::MeshInstance3D>())
    _body_meshes.emplace_back(mesh);

  auto* skeleton = root->find_child_of_type<eng::Skeleton3D>();
  if (skeleton == nullptr) {
    eng::log_warning("LobbyFighter: в модели нет скелета.");
    return;
  }
  auto pose = std::make_unique<FighterPose>("FighterPose");
  pose->model_root = root;
  _pose = skeleton->add_child(std::move(pose));

  auto* player = root->find_child_of_type<eng::AnimationPlayer>();
  if (player == nullptr) return;
  _animation = player;
  // The first clip whose name contains "idle" wins, in the player's list order. It is set to loop,
  // and the pose's base stance is switched off so that the clip provides the body's motion.
  for (const std::string& clip : player->get_animation_list()) {
    if (!names_idle(clip)) continue;
    player->get_animation(clip)->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    player->play(clip);
    _pose->use_base_pose = false;
    return;
  }
  // No idle clip: the pose keeps its own breathing stance.
  player->stop();
}

void LobbyFighter::_set_layers(eng::Node& root) const {
  const std::uint32_t mask = get_layer_mask();
  for (eng::GeometryInstance3D* geometry :
       root.find_children_of_type<eng::GeometryInstance3D>(/*include_self=*/true))
    geometry->layers = mask;
}

// ---- weapons

eng::Node3D* LobbyFighter::get_holder(int index) const {
  if (index < 0 || index >= static_cast<int>(_entries.size())) return nullptr;
  return _entries[static_cast<std::size_t>(index)].holder.get();
}

// The reference points into _entries, so it is good until the next setup. A bad index gets a
// static empty value, which keeps the return by reference valid.
const std::optional<HoldRecord>& LobbyFighter::get_hold(int index) const {
  static const std::optional<HoldRecord> none;
  if (index < 0 || index >= static_cast<int>(_entries.size())) return none;
  return _entries[static_cast<std::size_t>(index)].hold;
}

void LobbyFighter::_free_holders() {
  for (Entry& entry : _entries)
    if (eng::Node3D* holder = entry.holder.get()) holder->free();
  _entries.clear();
}

void LobbyFighter::setup(const std::vector<SlotWeapon*>& weapons) {
  // The pose must not keep a holder that is about to go, and the loadout shown again below
  // must count as new, or its holder would stay hidden.
  if (FighterPose* pose = _pose.get()) {
    pose->weapon = nullptr;
    pose->hold.reset();
  }
  const int shown = std::exchange(_shown_index, -1);
  _free_holders();

  eng::Node3D* model = _model.get();
  for (SlotWeapon* weapon : weapons) {
    Entry entry;
    entry.weapon = weapon;
    // Weak handle that tells Entry::get whether the raw pointer may still be used. A null weapon
    // casts to null, so get() returns null for it as well.
    entry.node = dynamic_cast<eng::Node*>(weapon);
    auto holder = std::make_unique<eng::Node3D>("Holder");
    holder->set_visible(false);
    // Without a model even a gun takes the other branch: an empty holder on the fighter itself and
    // no hold.
    if (model != nullptr && weapon != nullptr && weapon->is_gun()) {
      if (const eng::Node* node = entry.node.get()) holder->set_name("Held" + node->get_name());
      std::unique_ptr<eng::Node3D> display = weapon->create_display_model();
      const float depth = DisplayModel::model_bounds(*display).size.z;
      const std::string id = weapon->get_save_id();
      const auto listed = weapon_lengths.find(id);
      const float length = listed != weapon_lengths.end() ? listed->second : depth;
      // Scale that brings the model's z size to the listed length: a rifle model 1.88 deep shown
      // at 0.94 gets k = 0.5. An unlisted gun uses its own depth, which normally gives 1. The
      // floor prevents division by zero.
      const float k = length / std::max(depth, 0.001f);
      // The scale sits on this inner node and not on the holder, because the hold's grip points
      // already carry k and its weapon transform is a plain rotation and offset.
      auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
      fit->set_scale(Vector3(k));
      fit->add_child(std::move(display));
      _set_layers(*fit);
      entry.hold = make_hold(hold_spec(id), k);
      entry.holder = model->add_child(std::move(holder));
    } else {
      entry.holder = add_child(std::move(holder));
    }
    _entries.push_back(std::move(entry));
  }
  // A holder made while faded carries the fade too.
  _set_presence(_presence);
  // If the new list is shorter and the old index falls outside it, show_loadout ignores the call
  // and _shown_index stays -1.
  if (shown >= 0) show_loadout(shown, _skin);
}

void LobbyFighter::show_loadout(int index, eng::Ref<const WeaponSkin> skin) {
  if (index < 0 || index >= static_cast<int>(_entries.size())) return;
  const Entry& entry = _entries[static_cast<std::size_t>(index)];
  // Calling again with the same index skips the holders and the pose and just applies the skin,
  // which is how a skin change reaches the gun in hand.
  if (index != _shown_index) {
    _shown_index = index;
    for (const Entry& other : _entries)
      if (eng::Node3D* holder = other.holder.get()) holder->set_visible(&other == &entry);
    if (FighterPose* pose = _pose.get()) {
      pose->weapon = entry.hold ? entry.holder : eng::Weak<eng::Node3D>();
      pose->hold = entry.hold;
    }
  }
  // Kept so that setup can dress the rebuilt holder in the same skin.
  _skin = std::move(skin);
  if (SlotWeapon* weapon = entry.get(); weapon && weapon->is_gun())
    weapon->apply_skin(entry.holder.get(), _skin.get());
}

// ---- looks

void LobbyFighter::set_outfit(eng::Ref<const FighterOutfit> outfit) {
  _outfit = std::move(outfit);
  for (const eng::Weak<eng::MeshInstance3D>& mesh : _body_meshes)
    if (eng::MeshInstance3D* instance = mesh.get())
      FighterOutfits::apply_to_mesh(instance, _outfit.get());
}

void LobbyFighter::set_look_target(eng::Node3D* target) {
  if (FighterPose* pose = _pose.get()) pose->look_target = target;
}

// Enabling brings back the authored state: a light that had no shadow in _ready stays without one.
void LobbyFighter::set_shadows_enabled(bool enabled) {
  for (const RememberedLight& remembered : _lights)
    if (eng::Light3D* light = remembered.light.get())
      light->shadow_enabled = enabled && remembered.shadow;
}

// ---- place

void LobbyFighter::place_at(const eng::Node3D* spot, const eng::Node3D* view) {
  if (spot == nullptr) return;
  const Vector3 at = spot->get_global_position();
  // Uses the direction to the view, or the spot's own +z when there is no view. From a spot at (2,
  // 0, 1) to a view at (2, 1.6, 5) the offset is (0, 1.6, 4), which flattens and normalises to (0,
  // 0, 1).
  const Vector3 toward =
      horizontal(view ? view->get_global_position() - at : spot->get_global_basis()[2])
          .value_or(eng::VECTOR3_BACK);
  // The model's front (+z) along `toward`.
  set_global_transform(eng::Transform3D(eng::basis_looking_at(-toward), at));
  reset_physics_interpolation();
  _yaw = _yaw_target = default_yaw;
  _spin = 0.0f;
  // Set here directly because _process, which otherwise turns the table, is off while the figure
  // is hidden.
  if (eng::Node3D* turntable = _turntable.get())
    turntable->set_basis(eng::basis_from_axis_angle(eng::VECTOR3_UP, _yaw));
  _snap_pending = snap_to_ground;
  // Asks for a single physics tick; _physics_process switches itself off again after the snap.
  set_physics_process(_snap_pending);
}

void LobbyFighter::_physics_process(double /*delta*/) {
  if (_snap_pending) _snap_to_ground();
  set_physics_process(false);
}

// Casts a ray from SNAP_ABOVE over the spot to SNAP_BELOW under it: for a spot at height 2, from
// 3.5 down to -1. With no hit the figure stays where it was placed, and as the flag is cleared
// first there is no second try.
void LobbyFighter::_snap_to_ground() {
  _snap_pending = false;
  const eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (space == nullptr) return;
  const Vector3 at = get_global_position();
  const auto hit = space->intersect_ray(
      {.from = at + eng::VECTOR3_UP * SNAP_ABOVE, .to = at - eng::VECTOR3_UP * SNAP_BELOW});
  if (!hit) return;
  set_global_position(hit->position);
  reset_physics_interpolation();
}

// ---- showing

void LobbyFighter::set_shown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  if (shown) {
    // Undoes what _set_presence switched off at the end of the last fade-out; the fade-in itself
    // does not turn these back on.
    set_visible(true);
    set_process(true);
    if (eng::Node3D* model = _model.get()) model->set_process_mode(ProcessMode::INHERIT);
  } else {
    cancel_drag();
  }
  // Two running tweens would both write _presence. The new one starts from the present value, so
  // reversing halfway continues without a jump.
  if (_presence_tween) _presence_tween->kill();
  _presence_tween = create_tween();
  _presence_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::IN_OUT);
  _presence_tween->tween_method(
      this, [this](float v) { _set_presence(v); }, _presence, shown ? 1.0f : 0.0f,
      shown ? show_time : hide_time);
}

void LobbyFighter::_set_presence(float v) {
  // Energy is computed from the remembered value, not from the current one, so repeated calls do
  // not add up. At v = 0.25 a light of energy 2 shines at 0.5 and transparency is 0.75.
  _presence = v;
  for (const RememberedLight& remembered : _lights)
    if (eng::Light3D* light = remembered.light.get()) light->light_energy = remembered.energy * v;
  const float transparency = 1.0f - v;
  const auto fade = [transparency](eng::Node* root) {
    if (root == nullptr) return;
    for (eng::GeometryInstance3D* geometry :
         root->find_children_of_type<eng::GeometryInstance3D>(/*include_self=*/true))
      geometry->transparency = transparency;
  };
  fade(_model.get());
  // Holders without a hold hang on the fighter, outside the model's subtree, so fading the model
  // does not reach them.
  for (const Entry& entry : _entries) fade(entry.holder.get());
  if (eng::GeometryInstance3D* glow = _glow.get()) glow->transparency = transparency;
  // The _shown test keeps a fade-in, which also begins near 0, from switching the figure off
  // again.
  if (v <= 0.001f && !_shown) {
    set_visible(false);
    set_process(false);
    if (eng::Node3D* model = _model.get()) model->set_process_mode(ProcessMode::DISABLED);
  }
}

// ---- turning

bool LobbyFighter::handle_input(const eng::InputEvent& event) {
  if (!_shown) return false;
  if (const auto* touch = event.as<eng::InputEventScreenTouch>()) {
    if (touch->pressed && !touch->canceled) {
      // The first finger owns the turn. Further fingers are reported as used but change nothing,
      // and their release does not match _touch_index.
      if (_touch_index < 0) {
        _touch_index = touch->index;
        _begin_drag();
      }
    } else if (touch->index == _touch_index) {
      _touch_index = -1;
      _end_drag(/*cancelled=*/touch->canceled);
    }
    return true;
  }
  if (const auto* drag = event.as<eng::InputEventScreenDrag>()) {
    // After cancel_drag the index is -1, so a finger still on the screen no longer turns the
    // figure.
    if (drag->index == _touch_index) _turn(drag->relative.x * touch_drag_sensitivity);
    return true;
  }
  // The touch branches have already handled the finger; counting its emulated mouse events too
  // would turn the figure twice.
  if (event.emulated &&
      (event.as<eng::InputEventMouseButton>() || event.as<eng::InputEventMouseMotion>()))
    return true;
  if (const auto* button = event.as<eng::InputEventMouseButton>()) {
    if (button->button_index != eng::MouseButton::Left) return false;
    if (button->pressed)
      _begin_drag();
    else
      _end_drag(/*cancelled=*/false);
    return true;
  }
  if (const auto* motion = event.as<eng::InputEventMouseMotion>()) {
    if (!_dragging) return false;
    _turn(motion->relative.x * drag_sensitivity);
    return true;
  }
  return false;
}

void LobbyFighter::cancel_drag() {
  _touch_index = -1;
  _end_drag(/*cancelled=*/true);
}

void LobbyFighter::_begin_drag() {
  _dragging = true;
  // Clearing _spin makes a grab stop a figure that is still turning from a fling.
  _drag_speed = _drag_accumulator = _spin = 0.0f;
  _idle_time = 0.0;
}

void LobbyFighter::_end_drag(bool cancelled) {
  // A release that follows no drag must not overwrite the running spin.
  if (!_dragging) return;
  _dragging = false;
  _spin = cancelled ? 0.0f : std::clamp(_drag_speed, -FLING_LIMIT, FLING_LIMIT);
  _idle_time = 0.0;
}

void LobbyFighter::_turn(float amount) {
  _yaw_target += amount;
  // Several events can arrive between two frames; _process turns their sum into one speed.
  _drag_accumulator += amount;
}

void LobbyFighter::_process(double delta) {
  const float dt = static_cast<float>(delta);
  if (_dragging) {
    // Smoothed speed for the fling. A move of 10 pixels in 1/60 s is 0.105 rad or 6.3 rad/s, and
    // the first such frame raises the speed from 0 to about 2.2. Frames without movement cut it to
    // 65 percent, so holding still before letting go leaves little fling.
    _drag_speed += (_drag_accumulator / std::max(dt, 0.001f) - _drag_speed) * 0.35f;
    _drag_accumulator = 0.0f;
    _idle_time = 0.0;
  } else {
    // Exponential decay gives the same slowdown at different frame rates. With the default damping
    // a spin of 12 rad/s falls to about 1.3 after one second.
    _spin *= std::exp(-spin_damping * dt);
    _yaw_target += _spin * dt;
    _idle_time += delta;
    if (return_delay > 0.0f && _idle_time > return_delay && std::abs(_spin) < RETURN_SPIN_LIMIT) {
      // The resting angle nearest the present one: never unwinds whole turns.
      const float home = _yaw_target + eng::wrap_angle(default_yaw - _yaw_target);
      // With a target of 13.0 and a default of 0.45, the wrapped difference is about 0.016, so
      // home is 13.016 and not two turns back. The factor 3 covers about 95 percent of the way
      // within return_time.
      _yaw_target +=
          (home - _yaw_target) * (1.0f - std::exp(-3.0f * dt / std::max(return_time, 0.05f)));
    }
  }
  // Dragging, spin and the turn back all act on the target; the drawn angle follows it here, which
  // smooths uneven input.
  _yaw += (_yaw_target - _yaw) * eng::smooth_weight(follow_sharpness, dt);
  if (eng::Node3D* turntable = _turntable.get())
    turntable->set_basis(eng::basis_from_axis_angle(eng::VECTOR3_UP, _yaw));
}
