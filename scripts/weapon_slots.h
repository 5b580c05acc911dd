#pragma once
// WeaponSlots: the node "Weapons" of the player scene. Its children that implement SlotWeapon
// are the player's slots, in tree order. It decides which weapon is in hand: it takes slot
// choices from the number keys, the wheel, the touch slot cards and the game, refuses those
// that cannot be served, lowers the held weapon through the view model's holster, swaps,
// raises the new one and only then lets it fire; it waits while a grenade throw cannot be
// interrupted, blends aiming in and out, and can be locked (death, end of a battle) and
// reset for a new life or battle.
//
//   auto* slots = player->add_child(std::make_unique<WeaponSlots>());    // "Weapons"
//   slots->viewmodel = viewmodel;
//   slots->add_child(std::make_unique<Rifle>());   // slot 0; more children, more slots
//   slots->reset(profile.weapon_slot);              // a battle begins
//   slots->weapon_changed.connect(hud, &Hud::_on_weapon_changed);
//
// Its frame runs at priority -1, before the player and the weapons, so that the aim blend,
// the zoom and the walking-speed scale read in a frame are that frame's. The weapons stay its
// children for its life. With no weapon child it logs an error and stays idle: every
// operation then does nothing and emits nothing. Main thread only.

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

class SlotWeapon;
class Viewmodel;

class WeaponSlots : public eng::Node {
 public:
  enum class Phase { READY, LOWERING, RAISING };

  static constexpr int PROCESS_PRIORITY = -1;
  static constexpr int MAX_KEYED_SLOTS = 9;  // "weapon_1".."weapon_9"
  static constexpr float LOCK_LOWER_FACTOR = 1.8f;

  // The view model that lowers and raises the weapons (optional: without it a switch takes
  // one frame and aiming only zooms and slows the walk).
  eng::Weak<Viewmodel> viewmodel;
  double lower_time = 0.22;      // seconds, 0.05..1
  double raise_time = 0.3;       // seconds, 0.05..1
  double wheel_cooldown = 0.12;  // seconds between accepted wheel steps, 0..0.5

  // The slots, collected when the node becomes ready.
  std::vector<SlotWeapon*> weapons;
  int selected = 0;            // the slot chosen last (what the interface marks)
  int held = 0;                // the slot whose weapon is in hand
  float aim_amount = 0.0f;     // the aim blend, 0..1
  bool locked = false;         // no selection, no firing, the aim fades out
  bool manual_locked = false;  // manual choices are refused (the arms race)

  eng::Signal<int> slot_selected;   // a slot became the selected one
  eng::Signal<int> weapon_changed;  // the weapon in hand changed
  eng::Signal<int> slot_refused;    // that slot's weapon cannot be chosen now
  eng::Signal<int> manual_refused;  // a manual choice of another slot while manual_locked

  explicit WeaponSlots(std::string name = "Weapons");

  // A manual choice: refused while manual_locked (unless it is the selected slot).
  void pick(int index);
  // A choice by the game, whatever manual_locked says.
  void force_select(int index);
  // The switch rule: refusals, waiting for the held weapon, lowering, raising.
  void select(int index);
  // A switch without lowering (the held weapon's hand is empty); the new weapon comes up
  // over `duration` seconds (the slots' raise_time when not positive).
  void swap_hidden(int index, double duration = -1.0);
  // Death, a battle's end, the way back to the lobby: every weapon off, lowered slowly.
  void lock();
  // A new life or battle: unlocked, restocked, `index` (a gun; else slot 0) up at once.
  void reset(int index);
  // No weapon fires again until its trigger is released and pressed anew.
  void hold_fire();

  SlotWeapon* get_held_weapon() const;
  int get_last_gun() const { return _last_gun; }
  Phase get_phase() const { return _phase; }
  bool is_switching() const { return _phase != Phase::READY; }
  // Aiming is wanted now: a held weapon that can aim, up, unlocked, "aim" held, input live.
  bool is_aiming() const;
  float get_aim_zoom() const;
  float get_move_speed_scale() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  bool _in_range(int index) const { return index >= 0 && index < static_cast<int>(weapons.size()); }
  // The next slot after the pending (else the selected) one whose weapon can be chosen,
  // going `direction` (+1 / -1) round the list; -1 when there is none.
  int _next_selectable(int direction) const;
  void _swap_to(int index, double duration = -1.0);
  void _raise(double duration = -1.0);
  float _holster_value() const;
  void _update_aim(double delta);
  void _push_aim();
  void _show_only(int index);
  void _activate_only(int index);

  Phase _phase = Phase::READY;
  double _wheel_wait = 0.0;
  int _last_gun = 0;
  int _pending = -1;
  float _aim_progress = 0.0f;
};
