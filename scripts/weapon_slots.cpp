/*
 * Switches the weapon in hand in stages spread over frames. Key and wheel events go through pick
 * to select, which marks the wanted slot and starts the lowering; _process then watches the
 * holster value, calls _swap_to once it reaches 1 and turns the new weapon on once it is back at
 * 0. Meanwhile `selected` is ahead of `held`, and _pending keeps a choice that has to wait for the
 * held weapon. swap_hidden enters at the raise, while reset sets the end state at once. _ready has
 * to collect the slots before any of this works.
 */
#include "scripts/weapon_slots.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "scripts/game_input.h"
#include "scripts/slot_weapon.h"
#include "scripts/viewmodel.h"

namespace {

constexpr float DEFAULT_AIM_TIME = 0.2f;  // seconds, with no weapon in hand

const std::array<std::string, WeaponSlots::MAX_KEYED_SLOTS>& slot_actions() {
  static const std::array<std::string, WeaponSlots::MAX_KEYED_SLOTS> names = [] {
    std::array<std::string, WeaponSlots::MAX_KEYED_SLOTS> all;
    for (int i = 0; i < WeaponSlots::MAX_KEYED_SLOTS; ++i)
      all[i] = eng::sprintf("weapon_%d", i + 1);
    return all;
  }();
  return names;
}

}  // namespace

WeaponSlots::WeaponSlots(std::string name) : eng::Node(std::move(name)) {}

void WeaponSlots::_ready() {
  set_process_priority(PROCESS_PRIORITY);
  weapons.clear();
  for (eng::Node* child : get_children()) {
    if (auto* weapon = dynamic_cast<SlotWeapon*>(child)) weapons.push_back(weapon);
  }
  if (weapons.empty()) {
    eng::log_error("WeaponSlots: нет ни одного оружия (дочерних узлов Weapon).");
    set_process(false);
    set_process_unhandled_input(false);
    return;
  }
  selected = held = 0;
  _show_only(0);
  _activate_only(0);
}

void WeaponSlots::_unhandled_input(const eng::InputEvent& event) {
  if (locked || weapons.empty() || !GameInput::is_live()) return;
  const eng::Input& input = eng::Input::get();
  int index = -1;
  // Slots past the ninth have no key: with 12 weapons only indices 0 to 8 are tested here, and the
  // wheel reaches the rest.
  const int keyed = std::min(static_cast<int>(weapons.size()), MAX_KEYED_SLOTS);
  for (int i = 0; i < keyed && index < 0; ++i) {
    if (input.is_action_pressed(event, slot_actions()[i])) index = i;
  }
  if (index < 0 && _wheel_wait <= 0.0) {
    int direction = 0;
    if (input.is_action_pressed(event, "weapon_next"))
      direction = 1;
    else if (input.is_action_pressed(event, "weapon_prev"))
      direction = -1;
    if (direction != 0) {
      index = _next_selectable(direction);
      _wheel_wait = wheel_cooldown;
    }
  }
  if (index < 0) return;
  // Consumed before pick decides, so the key of a refused slot does not travel on to other
  // handlers.
  get_tree()->set_input_as_handled();
  pick(index);
}

int WeaponSlots::_next_selectable(int direction) const {
  const int count = static_cast<int>(weapons.size());
  // Counting from a waiting choice lets wheel steps add up: with slot 0 selected and 1 pending, a
  // step forward tries 2 first.
  const int start = _pending >= 0 ? _pending : selected;
  for (int k = 1; k < count; ++k) {
    // posmod wraps both ways: from slot 0 of 3 going -1, k = 1 gives 2 and k = 2 gives 1. k =
    // count would be the start itself.
    const int i = eng::posmod(start + direction * k, count);
    if (weapons[i]->can_select()) return i;
  }
  return -1;
}

void WeaponSlots::pick(int index) {
  if (locked || !_in_range(index)) return;
  if (manual_locked) {
    if (index != selected) manual_refused.emit(index);
    return;
  }
  select(index);
}

// Skips only the manual_locked test; select still does nothing while `locked`.
void WeaponSlots::force_select(int index) { select(index); }

void WeaponSlots::select(int index) {
  if (locked || !_in_range(index)) return;
  if (index == selected) {
    // Choosing the slot that is already selected cancels a choice that was waiting.
    _pending = -1;
    return;
  }
  if (!weapons[index]->can_select()) {
    slot_refused.emit(index);
    return;
  }
  SlotWeapon* current = get_held_weapon();
  // While the choice waits, `selected` keeps its value and slot_selected is not emitted.
  if (current != nullptr && !current->can_holster()) {
    _pending = index;  // served once the held weapon can be put away
    return;
  }
  _pending = -1;
  selected = index;
  slot_selected.emit(index);
  // During a switch from 0 to 1 that is still lowering, `held` is 0; choosing 0 again lands here,
  // so weapon_changed is not emitted.
  if (index == held) {
    // Back to the weapon that is going down: it comes up again, no swap.
    if (_phase == Phase::LOWERING) {
      _phase = Phase::RAISING;
      _raise();
    }
    return;
  }
  if (current != nullptr) current->set_active(false);
  _phase = Phase::LOWERING;
  Viewmodel* vm = viewmodel.get();
  if (vm == nullptr) return;
  if (current != nullptr && current->is_out_of_view()) {
    vm->set_holster(1.0f);  // nothing to lower: the swap follows next frame
  } else {
    vm->lower_weapon(lower_time);
  }
}

void WeaponSlots::swap_hidden(int index, double duration) {
  if (locked || !_in_range(index) || index == held) return;
  if (!weapons[index]->can_select()) {
    slot_refused.emit(index);
    return;
  }
  _pending = -1;
  if (SlotWeapon* current = get_held_weapon()) current->set_active(false);
  selected = index;
  slot_selected.emit(index);
  // Unlike select, this path does not ask can_holster. The holster jumps to fully lowered so that
  // the raise starts from there.
  if (Viewmodel* vm = viewmodel.get()) vm->set_holster(1.0f);
  _swap_to(index, duration);
}

void WeaponSlots::_swap_to(int index, double duration) {
  aim_amount = 0.0f;
  _aim_progress = 0.0f;
  held = index;
  if (weapons[index]->is_gun()) _last_gun = index;
  _show_only(index);
  weapon_changed.emit(index);
  // Set before _raise, which without a view model moves on to READY by itself.
  _phase = Phase::RAISING;
  _raise(duration);
}

void WeaponSlots::_raise(double duration) {
  if (Viewmodel* vm = viewmodel.get()) {
    vm->raise_weapon(duration > 0.0 ? duration : raise_time);
    return;
  }
  _phase = Phase::READY;
  if (SlotWeapon* current = get_held_weapon()) current->set_active(true);
}

void WeaponSlots::lock() {
  if (locked || weapons.empty()) return;
  locked = true;
  for (SlotWeapon* weapon : weapons) weapon->set_active(false);
  // _phase is left alone: _process skips the phase steps while locked, so this lowering ends in no
  // swap, and reset puts it back to READY. With the default lower_time it takes 0.22 * 1.8 = 0.396
  // s.
  if (Viewmodel* vm = viewmodel.get()) vm->lower_weapon(lower_time * LOCK_LOWER_FACTOR);
}

void WeaponSlots::reset(int index) {
  if (weapons.empty()) return;
  locked = false;
  index = std::clamp(index, 0, static_cast<int>(weapons.size()) - 1);
  if (!weapons[index]->is_gun()) index = 0;
  for (SlotWeapon* weapon : weapons) weapon->restock();
  selected = held = _last_gun = index;
  _pending = -1;
  _phase = Phase::READY;
  aim_amount = 0.0f;
  _aim_progress = 0.0f;
  _push_aim();
  _show_only(index);
  _activate_only(index);
  if (Viewmodel* vm = viewmodel.get()) vm->reset_holster();
  // Emitted last, when the whole state is settled, and also when the slot is the same as before.
  slot_selected.emit(index);
  weapon_changed.emit(index);
}

void WeaponSlots::hold_fire() {
  for (SlotWeapon* weapon : weapons) weapon->hold_fire();
}

SlotWeapon* WeaponSlots::get_held_weapon() const {
  return _in_range(held) ? weapons[held] : nullptr;
}

bool WeaponSlots::is_aiming() const {
  const SlotWeapon* weapon = get_held_weapon();
  return weapon != nullptr && !locked && _phase == Phase::READY && weapon->can_aim() &&
         GameInput::is_live() && eng::Input::get().is_action_pressed("aim");
}

float WeaponSlots::get_aim_zoom() const {
  const SlotWeapon* weapon = get_held_weapon();
  // An aim_zoom of 2 at half blend gives 1 + (2 - 1) * 0.5 = 1.5; the walking speed is blended the
  // same way.
  return weapon == nullptr ? 1.0f : 1.0f + (weapon->aim_zoom - 1.0f) * aim_amount;
}

float WeaponSlots::get_move_speed_scale() const {
  const SlotWeapon* weapon = get_held_weapon();
  return weapon == nullptr ? 1.0f : 1.0f + (weapon->aim_move_speed - 1.0f) * aim_amount;
}

void WeaponSlots::_process(double delta) {
  _wheel_wait = std::max(_wheel_wait - delta, 0.0);
  if (locked) {
    _update_aim(delta);
    return;
  }
  if (_pending >= 0) {
    const SlotWeapon* current = get_held_weapon();
    if (current == nullptr || current->can_holster()) {
      const int index = _pending;
      // Cleared before the call: select leaves _pending untouched when it refuses a slot, and
      // slot_refused would then be emitted again every frame.
      _pending = -1;
      select(index);
    }
  }
  if (_phase == Phase::LOWERING && _holster_value() >= 1.0f) {
    _swap_to(selected);
  } else if (_phase == Phase::RAISING && _holster_value() <= 0.0f) {
    _phase = Phase::READY;
    if (SlotWeapon* current = get_held_weapon()) current->set_active(true);
  }
  _update_aim(delta);
}

// Without a view model the phase stands in for the holster: LOWERING reads as fully lowered, so
// the next _process swaps, and _raise then sets READY in the same call.
float WeaponSlots::_holster_value() const {
  if (const Viewmodel* vm = viewmodel.get()) return vm->get_holster();
  return _phase == Phase::LOWERING ? 1.0f : 0.0f;
}

void WeaponSlots::_update_aim(double delta) {
  const SlotWeapon* weapon = get_held_weapon();
  const float time = std::max(weapon != nullptr ? weapon->aim_time : DEFAULT_AIM_TIME, 0.01f);
  // Progress is linear and smoothstep bends it: 0.05 s of a 0.2 s aim_time adds 0.25, which
  // becomes a blend of about 0.156. Letting go midway runs back from the progress reached.
  _aim_progress =
      static_cast<float>(eng::move_toward(_aim_progress, is_aiming() ? 1.0f : 0.0f, delta / time));
  aim_amount = static_cast<float>(eng::smoothstep(0.0f, 1.0f, _aim_progress));
  _push_aim();
}

void WeaponSlots::_push_aim() {
  Viewmodel* vm = viewmodel.get();
  const SlotWeapon* weapon = get_held_weapon();
  if (vm != nullptr && weapon != nullptr)
    vm->set_aim(aim_amount, weapon->aim_sight, weapon->get_aim_target());
}

void WeaponSlots::_show_only(int index) {
  for (int i = 0; i < static_cast<int>(weapons.size()); ++i) {
    eng::Node3D* view = weapons[i]->view.get();
    if (view == nullptr) continue;
    view->set_visible(i == index);
    view->set_process_mode(i == index ? eng::Node::ProcessMode::INHERIT
                                      : eng::Node::ProcessMode::DISABLED);
  }
}

void WeaponSlots::_activate_only(int index) {
  // The others go off before the chosen one goes on. `index` is not checked here; both callers
  // rule out an empty list first.
  for (int i = 0; i < static_cast<int>(weapons.size()); ++i) {
    if (i != index) weapons[i]->set_active(false);
  }
  weapons[index]->set_active(true);
}
