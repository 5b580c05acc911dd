#pragma once
// A weapon for the slots' and the player's tests: every answer is a field the test sets, and
// every call the slots make is counted.

#include <string>

#include "engine/core/node.h"
#include "scripts/slot_weapon.h"

class TestWeapon : public eng::Node, public SlotWeapon {
 public:
  explicit TestWeapon(std::string name, bool gun = true) : eng::Node(std::move(name)), gun(gun) {}

  bool gun = true;
  bool selectable = true;
  bool holsterable = true;
  bool out_of_view = false;
  bool aimable = true;  // while active
  eng::Transform3D aim_target{eng::Basis(1.0f), eng::Vector3(0.0f, 0.0f, -0.5f)};

  bool active = false;
  int restocks = 0;
  int holds = 0;

  void set_active(bool value) override { active = value; }
  bool can_select() const override { return selectable; }
  bool can_holster() const override { return holsterable; }
  bool is_out_of_view() const override { return out_of_view; }
  bool is_gun() const override { return gun; }
  bool can_aim() const override { return gun && active && aimable; }
  void restock() override { ++restocks; }
  void hold_fire() override { ++holds; }
  eng::Transform3D get_aim_target() const override { return aim_target; }
};
