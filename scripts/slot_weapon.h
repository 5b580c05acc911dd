#pragma once
// SlotWeapon: a weapon as the weapon slots and the player use it. The slots ("Weapons") hold
// their weapons as direct children and take every child that implements this as one slot, in
// tree order; a weapon reads the slots' aim_amount through its parent.
//
//   class Weapon : public eng::Node, public SlotWeapon { ... };
//   slots->add_child(std::make_unique<Weapon>("Rifle"));
//
// The aim settings and the nodes are the weapon's own settings, set by its scene. The nodes
// belong to the weapon's first-person model under the view model; any of them may be unset.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "scripts/grenade_throw_state.h"

class WeaponSkin;

class SlotWeapon {
 public:
  float aim_time = 0.2f;        // seconds from hip to full aim
  float aim_zoom = 1.25f;       // camera zoom at full aim
  float aim_move_speed = 0.5f;  // walking-speed factor at full aim
  // The sight that aiming brings before the eye (placed by the view model).
  eng::Weak<eng::Node3D> aim_sight;
  // The first-person model root; the slots show only the held weapon's.
  eng::Weak<eng::Node3D> view;
  // The first-person arms model inside `view`, dressed by the fighter outfits.
  eng::Weak<eng::Node3D> arms;

  // An inactive weapon neither fires nor reloads.
  virtual void set_active(bool active) = 0;
  // Whether the slot may be chosen now (a grenade: only with grenades left).
  virtual bool can_select() const = 0;
  // Whether the weapon may be put away now (a grenade: not in the middle of a throw).
  virtual bool can_holster() const = 0;
  // The hand holds nothing to lower (a grenade just thrown): the switch skips the lowering.
  virtual bool is_out_of_view() const = 0;
  virtual bool is_gun() const = 0;
  // Aiming is possible now (a gun: active and not reloading; a grenade: never).
  virtual bool can_aim() const = 0;
  // Full ammunition, as at the start of a battle.
  virtual void restock() = 0;
  // No shot until the trigger is released and pressed anew.
  virtual void hold_fire() = 0;
  // Where the view model puts `aim_sight` at full aim, in the camera's frame.
  virtual eng::Transform3D get_aim_target() const = 0;

  // ---- what the bodies show of the weapon
  // The skin on the first-person model; the bodies paint their copies with it. Null: the
  // weapon's factory look.
  eng::Ref<const WeaponSkin> skin;
  // A reload is under way.
  bool is_reloading = false;
  // After every shot, once that shot's hits have been reported.
  eng::Signal<> fired;

  // "rifle", "pistol", "shotgun" for the guns (also the skin keys); the grenade's is its own.
  virtual std::string get_save_id() const = 0;
  // A new meshes-only copy of the weapon for third-person and lobby views, its barrel along
  // its own -z; the caller owns it. It works on a weapon that never entered the scene.
  virtual std::unique_ptr<eng::Node3D> create_display_model() const = 0;
  // Paints any model built from this weapon with a skin (null: the factory look).
  virtual void apply_skin(eng::Node* root, const WeaponSkin* value) const = 0;
  // Where a throw stands, for a grenade weapon; none for every other weapon.
  virtual std::optional<GrenadeThrowState> get_throw_state() const { return std::nullopt; }

 protected:
  ~SlotWeapon() = default;
};
