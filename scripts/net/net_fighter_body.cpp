/*
 * Builds one holder per weapon code under the body's model, each with a fitted gun and its scaled
 * hold points, and switches between them. Building fills _held, and _show copies one entry into
 * the pose and the base's weapon fields. The state setters mostly just store what is asked for;
 * _process then moves the holster amount, swaps the weapon when it is fully down and prepares the
 * throw state. The base's _process runs last so that it works with this frame's values.
 */
#include "scripts/net/net_fighter_body.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/anim/scene_copy.h"
#include "scripts/display_model.h"
#include "scripts/grenade_model.h"
#include "scripts/lobby_fighter.h"
#include "scripts/net/net_protocol.h"
#include "scripts/player_body.h"
#include "scripts/player_body_pose.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon_skins.h"

using eng::Vector3;

namespace {

std::string capitalized(std::string_view key) {
  std::string out(key);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// The type is checked before ownership is released, so a node of another type is destroyed with
// the parameter instead of leaking.
std::unique_ptr<eng::Node3D> as_node3d(std::unique_ptr<eng::Node> node) {
  if (!dynamic_cast<eng::Node3D*>(node.get())) return nullptr;
  return std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(node.release()));
}

}  // namespace

NetFighterBody::NetFighterBody(std::string name) : MercenaryBody(std::move(name)) {}

NetFighterBody::~NetFighterBody() = default;

void NetFighterBody::reset_for_tests() { _models.clear(); }

// ---- building

SlotWeapon* NetFighterBody::_template_for(std::string_view key) const {
  // Handles are weak and the list may hold throwables, so nodes that are gone and weapons that are
  // not guns are passed over.
  for (const eng::Weak<eng::Node>& handle : templates) {
    auto* weapon = dynamic_cast<SlotWeapon*>(handle.get());
    if (weapon && weapon->is_gun() && weapon->get_save_id() == key) return weapon;
  }
  return nullptr;
}

// Entries are pushed in code order, which is what makes an index into _held a weapon code. The
// closing _show uses _target because set_weapon may have been called before the holders existed.
void NetFighterBody::_build_rifle() {
  eng::Node3D* model = _model.get();
  if (!model || !_pose.get()) return;
  _held.clear();
  for (int code = 0; code < WEAPON_COUNT; ++code) {
    if (code == NetProtocol::WEAPON_GRENADE) {
      auto holder = std::make_unique<eng::Node3D>("HeldGrenade");
      holder->set_visible(false);
      holder->add_child(GrenadeModel::build());
      Held held;
      held.stance = "grenade";
      held.holder = model->add_child(std::move(holder));
      _held.push_back(std::move(held));
    } else {
      _held.push_back(_build_gun(*model, code));
    }
  }
  _show(_target);
}

NetFighterBody::Held NetFighterBody::_build_gun(eng::Node3D& model, int code) {
  const std::string_view key = NetProtocol::WEAPON_SKIN_KEYS[static_cast<std::size_t>(code)];
  Held held;
  held.stance = std::string(key);
  auto holder = std::make_unique<eng::Node3D>("Held" + capitalized(key));
  holder->set_visible(false);

  SlotWeapon* source = _template_for(key);
  auto cached = _models.find(key);
  // Measuring needs a template and a key not seen before. A body without templates can still use
  // what an earlier body cached, while the rifle fallback below is not stored under the key.
  if (cached == _models.end() && source) {
    std::unique_ptr<eng::Node3D> display = source->create_display_model();
    Model entry;
    // Both measurements come before packing, which takes the display model away.
    entry.bounds = DisplayModel::model_bounds(*display);
    entry.muzzle = PlayerBody::_muzzle_point(*display);
    entry.packed = eng::pack_scene(std::move(display));
    cached = _models.emplace(std::string(key), std::move(entry)).first;
  }
  std::unique_ptr<eng::Node3D> shown;
  eng::AABB bounds;
  Vector3 muzzle(0.0f);
  if (cached != _models.end() && cached->second.packed) {
    shown = as_node3d(cached->second.packed->instantiate());
    bounds = cached->second.bounds;
    muzzle = cached->second.muzzle;
  } else if ((shown = _rifle_model())) {
    bounds = _rifle_bounds;
    muzzle = _rifle_muzzle;
  }
  if (!shown) {
    // No model at all: the place stays, so the holders stay indexed by weapon code.
    held.holder = model.add_child(std::move(holder));
    return held;
  }

  const float length = CARRIED_LENGTHS[static_cast<std::size_t>(code)];
  // A model 1.88 m deep that is carried at 0.94 m gets k = 0.5. The floor of 0.001 avoids a
  // division by zero for empty bounds.
  const float k = length / std::max(bounds.size.z, 0.001f);
  held.fit = k;
  // The scale sits on an inner node and the holder stays unscaled, so the holds, magazine and
  // muzzle points below have to take k themselves.
  auto* fit = holder->add_child(std::make_unique<eng::Node3D>("Fit"));
  fit->set_scale(Vector3(k));
  fit->add_child(std::move(shown));

  const PlayerBody::Stance& stance = PlayerBody::stance_of(key);
  GripSpec base = LobbyFighter::hold_spec(key);
  if (base.left) base.left->point = stance.left;
  held.hip = LobbyFighter::make_hold(PlayerBody::_merge(base, stance.hip), k);
  held.aim = LobbyFighter::make_hold(PlayerBody::_merge(base, stance.ads), k);
  held.magazine = stance.magazine * k;
  held.muzzle = muzzle * k;

  eng::Node3D* placed = model.add_child(std::move(holder));
  held.holder = placed;
  // Skinning goes through the template weapon, so a gun shown without one keeps the look its model
  // came with.
  if (source) {
    const std::string skin = skins.get_string(key, WeaponSkins::FACTORY);
    source->apply_skin(placed, WeaponSkins::get_skin(skin).get());
  }
  return held;
}

// ---- switching

void NetFighterBody::set_weapon(int weapon) {
  // Only the first show is immediate; later changes wait for _process to lower the shown weapon.
  _target = std::clamp(weapon, 0, WEAPON_COUNT - 1);
  if (_shown < 0) _show(_target);
}

void NetFighterBody::set_grenade_phase(int phase, bool long_throw) {
  phase = std::clamp(phase, 0, static_cast<int>(GrenadeThrowState::EMPTY));
  // A repeated phase must not restart the clock, or a swing named by every state would never reach
  // its release time.
  if (phase != _grenade_phase) {
    _grenade_phase = phase;
    _phase_time = 0.0f;
  }
  _long_throw = long_throw;
}

eng::Node3D* NetFighterBody::get_weapon_holder(int code) const {
  if (code < 0 || code >= static_cast<int>(_held.size())) return nullptr;
  return _held[static_cast<std::size_t>(code)].holder.get();
}

float NetFighterBody::get_fit(int code) const {
  if (code < 0 || code >= static_cast<int>(_held.size())) return 1.0f;
  return _held[static_cast<std::size_t>(code)].fit;
}

void NetFighterBody::_reveal_holders(bool every) {
  for (std::size_t i = 0; i < _held.size(); ++i)
    if (eng::Node3D* holder = _held[i].holder.get())
      holder->set_visible(every || static_cast<int>(i) == _shown);
}

void NetFighterBody::_show(int code) {
  PlayerBodyPose* pose = _pose.get();
  // A refusal leaves _shown untouched: before building it stays -1, and after the weapon has
  // dropped the pose keeps its last hold.
  if (code < 0 || code >= static_cast<int>(_held.size()) || !pose || _fall.get_dropped()) return;
  _shown = code;
  _reveal_holders(/*every=*/false);
  const Held& h = _held[static_cast<std::size_t>(code)];
  _holder = h.holder;
  _muzzle = h.muzzle;
  pose->stance = h.stance;
  pose->hip_hold = h.hip;
  pose->aim_hold = h.aim;
  pose->magazine_point = h.magazine;
  // The grenade and guns without a model have no hip hold, so the pose gets no gun to place for
  // them.
  pose->weapon = h.hip ? h.holder.get() : nullptr;
  pose->grenade_node = h.stance == "grenade" ? h.holder.get() : nullptr;
}

// ---- per frame

void NetFighterBody::_process(double delta) {
  if (_pose.get() && !_fall.is_dying() && !_held.empty()) {
    const float dt = static_cast<float>(delta);
    if (_target != _shown) {
      // The amount reaches 1 after 0.16 s, about ten frames at 60 a second; the swap happens there
      // and the amount then falls over 0.2 s. If the target returns to the shown weapon midway,
      // the move reverses from where it stands.
      _holster_amount = std::min(1.0f, _holster_amount + dt / HOLSTER_TIME);
      if (_holster_amount >= 1.0f) _show(_target);
    } else {
      _holster_amount = std::max(0.0f, _holster_amount - dt / DRAW_TIME);
    }
    holster = _holster_amount;

    _phase_time += dt;
    // During the swing the grenade counts as released once the clock reaches RELEASE_AT; the
    // hidden and empty phases count as released at any time.
    const bool released = (_grenade_phase == GrenadeThrowState::SWING &&
                           _phase_time >= GrenadeThrowState::RELEASE_AT) ||
                          _grenade_phase == GrenadeThrowState::HIDDEN ||
                          _grenade_phase == GrenadeThrowState::EMPTY;
    grenade_state =
        GrenadeThrowState{.phase = static_cast<GrenadeThrowState::Phase>(_grenade_phase),
                          .t = _phase_time,
                          .long_throw = _long_throw,
                          .released = released};
  }
  MercenaryBody::_process(delta);
}
