// The pistol and the shotgun as the player scene builds them (their models, the arms rig, the
// shells), driven by the mouse and keys on the fixture arena: slides, hammers, triggers,
// barrels, shells, timelines, cancels and restocks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/arms_ik.h"
#include "scripts/pistol_weapon.h"
#include "scripts/shotgun_weapon.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/weapon_world.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;

// The player scene with its own guns, on the fixture arena, with the held gun's reload steps
// timed from the moment the reload began.
struct Guns {
  PlayerWorld world;
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  std::vector<std::string> steps;
  std::vector<double> step_times;
  double clock = 0.0;  // seconds since start()
  double reloaded_at = -1.0;

  explicit Guns(int slot) {
    world.scene_guns = true;
    player = world.spawn({0, 0, 6});
    slots = world.slots();
    for (SlotWeapon* w : slots->weapons) {
      auto* weapon = dynamic_cast<Weapon*>(w);
      weapon->reload_step.connect([this](std::string_view s) {
        steps.emplace_back(s);
        step_times.push_back(clock);
      });
      weapon->reloaded.connect([this] { reloaded_at = clock; });
      weapon->get_random().set_seed(3);
    }
    slots->reset(slot);
    world.step();
  }
  template <class W>
  W* gun(int slot) const {
    return dynamic_cast<W*>(slots->weapons[static_cast<size_t>(slot)]);
  }
  void start() {
    clock = 0.0;
    steps.clear();
    step_times.clear();
    reloaded_at = -1.0;
  }
  void run(double seconds) {
    const int n = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < n; ++i) {
      clock += PlayerWorld::FRAME;
      world.step();
    }
  }
  void click() {
    world.button(MouseButton::Left, true);
    world.button(MouseButton::Left, false);
    run(1.0 / 60.0);
  }
  void press_reload() {
    start();
    world.tap(Key::R);
    run(1.0 / 60.0);
  }
};

eng::Node3D* part(eng::Node* model, const char* name) {
  return dynamic_cast<eng::Node3D*>(model->find_child(name));
}

// ---- the scene

TEST(GunScene, ThePlayerCarriesTheThreeGunsWithTheirViewsAndRigs) {
  Guns g(0);
  ASSERT_EQ(g.slots->weapons.size(), 4u) << "the three guns, then the grenade";
  EXPECT_FALSE(g.slots->weapons[3]->is_gun());
  const char* names[] = {"Rifle", "Pistol", "Shotgun"};
  const char* ids[] = {"rifle", "pistol", "shotgun"};
  const char* prefixes[] = {"ak", "deagle", "shotgun"};
  const char* titles[] = {"АК-74М", "Desert Eagle", "Обрез"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    auto* w = g.gun<Weapon>(i);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->get_name(), names[i]);
    EXPECT_EQ(w->get_save_id(), ids[i]);
    EXPECT_EQ(w->sound_prefix, prefixes[i]);
    EXPECT_EQ(w->weapon_name, titles[i]);
    EXPECT_EQ(w->view->get_parent()->get_name(), "ViewModel");
    EXPECT_EQ(w->view->get_name(), std::string(names[i]) + "View");
    EXPECT_EQ(w->arms->get_name(), "Arms");
    EXPECT_NE(w->icon, nullptr);
    EXPECT_NE(w->bullet_hole_scene, nullptr);
    EXPECT_NE(w->impact_scene, nullptr);
    EXPECT_NE(w->display_scene, nullptr);
    ASSERT_NE(w->aim_sight.get(), nullptr);
    EXPECT_EQ(w->aim_sight->get_name(), "Sight");
    ASSERT_NE(w->get_arms_ik(), nullptr);
    EXPECT_EQ(w->get_arms_ik()->get_name(), "ArmsIK");
    EXPECT_NE(w->get_animation_player(), nullptr);
    EXPECT_EQ(w->get_animation_player()->get_current_animation(), "Rig|AK_Idle");
    const eng::Node3D* flash = w->muzzle->get_node_as<eng::Node3D>("Flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_NE(w->muzzle->get_node_as<eng::OmniLight3D>("Light"), nullptr);
    // The display model keeps every mesh of its file: nothing in it is an arm.
    const std::unique_ptr<eng::Node3D> display = w->create_display_model();
    const std::unique_ptr<eng::Node> file = w->display_scene->instantiate();
    EXPECT_EQ(display->find_children_of_type<eng::MeshInstance3D>().size(),
              file->find_children_of_type<eng::MeshInstance3D>().size());
    EXPECT_FALSE(display->find_children_of_type<eng::MeshInstance3D>().empty());
  }
  // The rifle's muzzle rides the rifle bone; the pistol's and the shotgun's their models.
  EXPECT_EQ(g.gun<Weapon>(0)->muzzle->get_parent()->get_name(), "MuzzleAttachment");
  EXPECT_EQ(g.gun<Weapon>(1)->muzzle->get_parent()->get_name(), "Muzzle");
  EXPECT_EQ(g.gun<Weapon>(2)->muzzle->get_parent()->get_name(), "Barrels");
  // The rifle's arms are drawn in by the clips alone; the others' hands ride their targets.
  EXPECT_EQ(g.gun<Weapon>(0)->get_arms_ik()->right_target.get(), nullptr);
  EXPECT_EQ(g.gun<Weapon>(1)->get_arms_ik()->right_target.get(),
            g.gun<PistolWeapon>(1)->right_hand.get());
  EXPECT_NE(g.gun<PistolWeapon>(1)->left_hand.get(), nullptr);
  // The arms model's own rifle is hidden under the pistol and the shotgun.
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(part(g.gun<Weapon>(i)->arms.get(), "Object_97")->is_visible());
    EXPECT_FALSE(part(g.gun<Weapon>(i)->arms.get(), "Object_99")->is_visible());
  }
  EXPECT_TRUE(part(g.gun<Weapon>(0)->arms.get(), "Object_97")->is_visible());
  // The aim weight follows the slots' aim blend.
  g.world.button(MouseButton::Right, true);
  g.run(0.5);
  EXPECT_GT(g.slots->aim_amount, 0.99f);
  EXPECT_NEAR(g.gun<Weapon>(0)->get_arms_ik()->aim_weight, g.slots->aim_amount, 1e-6f);
}

// ---- the pistol

TEST(PistolView, TheLastCartridgeLocksTheSlideAndTheEmptyReloadReleasesIt) {
  Guns g(1);
  auto* p = g.gun<PistolWeapon>(1);
  eng::Node3D* slide = part(p->pistol.get(), "Slide");
  eng::Node3D* magazine = part(p->pistol.get(), "Magazine");
  const Vector3 slide_rest = slide->get_position();
  p->ammo = 1;
  g.click();
  EXPECT_EQ(p->ammo, 0);
  EXPECT_TRUE(p->is_slide_locked());
  g.run(0.3);
  EXPECT_FLOAT_EQ(p->get_slide_offset(), 1.0f);
  EXPECT_NEAR(slide->get_position().z - slide_rest.z, 0.034f, 1e-5f);

  g.press_reload();
  ASSERT_TRUE(p->is_reloading);
  std::vector<bool> shown;
  for (const double at : {0.5, 0.6, 0.7, 0.9}) {
    g.run(at - g.clock);
    shown.push_back(magazine->is_visible());
  }
  // The old magazine falls out of sight by about 0.54 s; the new one shows once in the hand.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true}));
  g.run(1.3);
  EXPECT_EQ(g.steps, (std::vector<std::string>{"mag_out", "mag_in", "slide"}));
  const double expected[] = {0.2, 1.16, 1.48};
  for (size_t i = 0; i < g.step_times.size(); ++i) EXPECT_NEAR(g.step_times[i], expected[i], 0.02);
  EXPECT_NEAR(g.reloaded_at, 1.9, 0.02);
  EXPECT_FALSE(p->is_slide_locked());
  EXPECT_EQ(p->ammo, 7);
  EXPECT_NEAR(slide->get_position().z, slide_rest.z, 1e-4f);

  // With cartridges left: 1.6 s and no slide.
  p->ammo = 3;
  g.press_reload();
  g.run(2.0);
  EXPECT_EQ(g.steps, (std::vector<std::string>{"mag_out", "mag_in"}));
  EXPECT_NEAR(g.reloaded_at, 1.6, 0.02);
}

// The mend: the slide release sets the slide's clock back to "fully back"; the trigger keeps
// its own time since the shot and stays released.
TEST(PistolView, TheSlideReleaseLeavesTheTriggerAtRest) {
  Guns g(1);
  auto* p = g.gun<PistolWeapon>(1);
  eng::Node3D* trigger = part(p->pistol.get(), "Trigger");
  eng::Node3D* hammer = part(p->pistol.get(), "Hammer");
  const Vector3 trigger_rest = trigger->get_rotation(), hammer_rest = hammer->get_rotation();
  p->ammo = 1;
  g.click();
  // Pulled at the shot; the hammer, fallen, is pushed back by the slide and stays cocked on it.
  EXPECT_NEAR(trigger->get_rotation().x - trigger_rest.x, -eng::deg_to_rad(16.0f), 1e-3f);
  g.run(0.3);
  EXPECT_NEAR(trigger->get_rotation().x, trigger_rest.x, 1e-5f);
  EXPECT_NEAR(hammer->get_rotation().x - hammer_rest.x, eng::deg_to_rad(6.6f), 1e-4f);
  g.press_reload();
  float worst = 0.0f;
  while (g.clock < 1.7) {
    g.run(1.0 / 60.0);
    if (g.clock > 1.5)
      worst = std::max(worst, std::abs(trigger->get_rotation().x - trigger_rest.x));
  }
  EXPECT_LT(worst, 1e-5f);
  g.run(0.3);
  EXPECT_NEAR(hammer->get_rotation().x, hammer_rest.x, 1e-4f);
}

TEST(PistolView, ASwitchDuringAReloadCancelsItAndTheGunGlidesHome) {
  Guns g(1);
  auto* p = g.gun<PistolWeapon>(1);
  eng::Node3D* model = p->pistol.get();
  const eng::Transform3D rest = model->get_transform();
  const Vector3 hand_rest = p->left_hand->get_position();
  p->ammo = 1;
  g.click();
  g.run(1.0);
  g.press_reload();
  g.run(0.6);
  ASSERT_EQ(g.steps, std::vector<std::string>{"mag_out"});
  EXPECT_GT(glm::length(model->get_transform().origin - rest.origin), 0.02f);
  g.world.tap(Key::Num1);  // to the rifle
  g.run(1.0 / 60.0);
  EXPECT_FALSE(p->is_reloading);
  g.run(0.25);
  EXPECT_TRUE(model->get_transform().is_equal_approx(rest, 1e-4));
  EXPECT_TRUE(eng::is_equal_approx(p->left_hand->get_position(), hand_rest, 1e-4));
  g.run(2.0);
  EXPECT_EQ(g.steps, std::vector<std::string>{"mag_out"});
  EXPECT_EQ(p->ammo, 0);
  EXPECT_TRUE(p->is_slide_locked());
  // Back to the pistol: the next reload is an empty one again.
  g.world.tap(Key::Num2);
  g.run(1.0);
  g.press_reload();
  g.run(2.2);
  EXPECT_EQ(g.steps, (std::vector<std::string>{"mag_out", "mag_in", "slide"}));
  EXPECT_EQ(p->ammo, 7);
}

TEST(PistolView, AFrameOfNoTimeChangesNothingAndAimingKicksLess) {
  Guns g(1);
  auto* p = g.gun<PistolWeapon>(1);
  g.click();
  g.run(2.0 / 60.0);
  const eng::Transform3D pose = p->pistol->get_transform();
  const float kick = p->get_kick();
  const Vector3 slide = part(p->pistol.get(), "Slide")->get_position();
  g.world.step(0.0);
  EXPECT_EQ(p->pistol->get_transform(), pose);
  EXPECT_EQ(p->get_kick(), kick);
  EXPECT_EQ(part(p->pistol.get(), "Slide")->get_position(), slide);

  // The first frame's kick of a hip shot and of an aimed one.
  g.run(1.0);
  g.click();
  const float hip = p->get_kick();
  g.world.button(MouseButton::Right, true);
  g.run(1.0);
  ASSERT_GT(g.slots->aim_amount, 0.99f);
  g.click();
  const float aimed = p->get_kick();
  EXPECT_NEAR(aimed / hip, p->aim_recoil, 0.01f);
}

// ---- the shotgun

TEST(ShotgunView, TheBarrelsFireRightThenLeftEachFromItsMuzzleAndTrigger) {
  Guns g(2);
  auto* s = g.gun<ShotgunWeapon>(2);
  eng::Node* model = s->shotgun.get();
  eng::Node3D* barrels = part(model, "Barrels");
  eng::Node3D* front = part(model, "TriggerFront");
  eng::Node3D* rear = part(model, "TriggerRear");
  const float front_rest = front->get_rotation().x, rear_rest = rear->get_rotation().x;
  auto* flash = s->muzzle->get_node_as<eng::Node3D>("Flash");
  const char* muzzles[] = {"Muzzle_R", "Muzzle_L"};
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    g.click();
    EXPECT_EQ(s->get_last_fired(), shot);
    EXPECT_FALSE(s->is_loaded(shot));
    EXPECT_TRUE(flash->is_visible());
    EXPECT_TRUE(eng::is_equal_approx(
        flash->get_global_position(),
        barrels->get_node_as<eng::Node3D>(muzzles[shot])->get_global_position(), 1e-5));
    const float pulled = (shot == 0 ? front : rear)->get_rotation().x;
    const float other = (shot == 0 ? rear : front)->get_rotation().x;
    EXPECT_LT(pulled - (shot == 0 ? front_rest : rear_rest), eng::deg_to_rad(-15.0f));
    EXPECT_NEAR(other, shot == 0 ? rear_rest : front_rest, 1e-5f);
    g.run(0.5);
  }
  EXPECT_EQ(s->ammo, 0);
}

TEST(ShotgunView, AReloadEjectsTheFiredCasesAndLoadsWhatTheReserveAllows) {
  struct Case {
    int shots, reserve;
    bool loaded_left;
    std::vector<bool> flying;  // the spent shells in the air at 0.4 s
    int ammo_after;
  };
  const Case cases[] = {{1, 24, true, {true, false}, 2}, {2, 1, false, {true, true}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(eng::sprintf("%d shots, reserve %d", c.shots, c.reserve));
    Guns g(2);
    auto* s = g.gun<ShotgunWeapon>(2);
    for (int i = 0; i < c.shots; ++i) {
      g.click();
      g.run(0.5);
    }
    s->reserve = c.reserve;
    g.press_reload();
    g.run(0.25);
    EXPECT_FALSE(s->get_spent_shell(0)->is_visible());
    EXPECT_TRUE(s->get_shell(0)->is_visible());  // the fired case, still in its chamber
    const Vector3 case_at = s->get_shell(0)->get_position();
    g.run(0.15);  // 0.4 s: the cases are out
    for (int barrel = 0; barrel < 2; ++barrel)
      EXPECT_EQ(s->get_spent_shell(barrel)->is_visible(), c.flying[barrel]) << barrel;
    const Vector3 flying = s->get_spent_shell(0)->get_position();
    EXPECT_GT(flying.y - case_at.y, 0.02f);  // thrown up and back
    EXPECT_GT(flying.z - case_at.z, 0.02f);
    // A barrel that is not being reloaded shows no shell while the reload runs.
    EXPECT_EQ(s->get_shell(1)->is_visible(), c.shots == 1);
    g.run(0.6);  // 1.0 s: the new shells are in the hand
    EXPECT_TRUE(s->get_shell(0)->is_visible());
    EXPECT_EQ(s->get_shell(1)->is_visible(), c.shots == 1);
    g.run(1.2);
    EXPECT_EQ(g.steps, (std::vector<std::string>{"open", "eject", "insert", "close"}));
    EXPECT_NEAR(g.reloaded_at, 1.9, 0.02);
    EXPECT_EQ(s->ammo, c.ammo_after);
    EXPECT_TRUE(s->is_loaded(0));
    EXPECT_EQ(s->is_loaded(1), c.loaded_left);
    EXPECT_FALSE(s->get_spent_shell(0)->is_visible());  // gone after 0.7 s
    EXPECT_TRUE(s->get_shell(0)->is_visible());
    EXPECT_TRUE(s->get_shell(1)->is_visible());  // outside reloads both always show
  }
}

TEST(ShotgunView, ALongerReloadStretchesTheWholeTimeline) {
  Guns g(2);
  auto* s = g.gun<ShotgunWeapon>(2);
  s->reload_time = 3.8f;
  g.click();
  g.run(0.5);
  g.press_reload();
  float before_bump = 0.0f;
  while (g.clock < 3.14) g.run(1.0 / 60.0);
  before_bump = std::abs(s->get_kick());
  g.run(0.1);
  EXPECT_LT(before_bump, 1e-3f);
  EXPECT_GT(std::abs(s->get_kick()), 5e-3f);  // the closing bump at 3.16 s
  g.run(1.0);
  const double expected[] = {0.08, 0.6, 2.4, 3.12};
  ASSERT_EQ(g.step_times.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(g.step_times[i], expected[i], 0.02) << g.steps[i];
  EXPECT_NEAR(g.reloaded_at, 3.8, 0.02);
}

TEST(ShotgunView, ASwitchDuringAReloadLeavesTheFiredBarrelsEmptyAndGlidesHome) {
  Guns g(2);
  auto* s = g.gun<ShotgunWeapon>(2);
  eng::Node3D* model = s->shotgun.get();
  eng::Node3D* barrels = part(model, "Barrels");
  eng::Node3D* lever = part(model, "Lever");
  const eng::Transform3D rest = model->get_transform(), barrels_rest = barrels->get_transform();
  const Vector3 lever_rest = lever->get_rotation();
  g.click();
  g.run(0.5);
  const eng::Transform3D hand_rest = s->left_hand->get_transform();
  g.press_reload();
  g.run(0.8);
  EXPECT_GT(s->get_open_amount(), 0.9f);
  g.world.tap(Key::Num1);
  g.run(1.0 / 60.0);
  EXPECT_FALSE(s->is_reloading);
  g.run(0.25);
  EXPECT_TRUE(model->get_transform().is_equal_approx(rest, 1e-4));
  EXPECT_TRUE(barrels->get_transform().is_equal_approx(barrels_rest, 1e-4));
  EXPECT_TRUE(eng::is_equal_approx(lever->get_rotation(), lever_rest, 1e-4));
  EXPECT_TRUE(s->left_hand->get_transform().is_equal_approx(hand_rest, 1e-4));
  g.run(2.0);
  EXPECT_EQ(g.steps, (std::vector<std::string>{"open", "eject"}));
  EXPECT_FALSE(s->is_loaded(0));
  EXPECT_TRUE(s->is_loaded(1));
  EXPECT_EQ(s->ammo, 1);
}

// The mend: the barrels loaded at the end follow the cartridges the reload took, so a pickup
// during the reload loads a barrel instead of leaving its live shell to be thrown out later.
TEST(ShotgunView, AReservePickedUpDuringTheReloadLoadsBothBarrels) {
  Guns g(2);
  auto* s = g.gun<ShotgunWeapon>(2);
  for (int i = 0; i < 2; ++i) {
    g.click();
    g.run(0.5);
  }
  s->reserve = 1;
  g.press_reload();
  g.run(0.8);
  EXPECT_EQ(s->add_reserve(10), 10);
  g.run(1.3);
  EXPECT_EQ(s->ammo, 2);
  EXPECT_TRUE(s->is_loaded(0));
  EXPECT_TRUE(s->is_loaded(1));
  // One shot later only the right barrel is fired, and a reload throws out only its case.
  g.click();
  g.run(0.5);
  g.press_reload();
  g.run(0.45);
  EXPECT_TRUE(s->get_spent_shell(0)->is_visible());
  EXPECT_FALSE(s->get_spent_shell(1)->is_visible());
}

// The mend: without "Barrels" the timeline never runs, so a reload completes at once instead of
// blocking the trigger for good, and a shot leaves the muzzle where it is.
TEST(ShotgunView, WithoutBarrelsAReloadCompletesAtOnceAndTheGunKeepsFiring) {
  WeaponWorld w;
  auto* gun = w.add_weapon<Shooting<ShotgunWeapon>>("Shotgun", [&](ShotgunWeapon& s) {
    s.magazine_size = 2;
    auto* model = s.view->add_child(std::make_unique<eng::Node3D>("Shotgun"));
    s.shotgun = model;
    auto* muzzle = s.view->add_child(std::make_unique<eng::Node3D>("Muzzle"));
    muzzle->set_position({0.1f, -0.1f, -0.7f});
    s.muzzle = muzzle;
  });
  EXPECT_TRUE(w.logs.contains(eng::LogLevel::ERROR, "ShotgunWeapon: в модели нет узла Barrels."));
  const Vector3 at = gun->muzzle->get_position();
  gun->_shoot();
  gun->_shoot();
  EXPECT_EQ(gun->muzzle->get_position(), at);
  gun->reload();
  EXPECT_FALSE(gun->is_reloading);
  EXPECT_EQ(gun->ammo, 2);
  w.step(30);
  w.fire(true);
  w.fire(false);
  w.step(2);
  EXPECT_EQ(gun->ammo, 1);
}

TEST(ShotgunView, RestockLoadsBothBarrelsAndClearsTheShells) {
  Guns g(2);
  auto* s = g.gun<ShotgunWeapon>(2);
  g.click();
  g.run(0.5);
  g.press_reload();
  g.run(0.5);
  ASSERT_TRUE(s->get_spent_shell(0)->is_visible());
  s->restock();
  g.run(1.0 / 60.0);
  EXPECT_TRUE(s->is_loaded(0));
  EXPECT_TRUE(s->is_loaded(1));
  EXPECT_FALSE(s->is_reloading);
  EXPECT_FALSE(s->get_spent_shell(0)->is_visible());
  EXPECT_TRUE(s->get_shell(0)->is_visible());
  EXPECT_EQ(s->ammo, 2);
  EXPECT_EQ(s->reserve, s->reserve_start);
}

}  // namespace
