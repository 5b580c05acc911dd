/*
 * Plays weapon switching through in a small simulated world and checks it by the order of signals,
 * the phase, and which weapon is active and which view is visible. SlotsWorld builds the scene and
 * logs the signals; each scenario gets a fresh one that has already run a frame with slot 0 in
 * hand. A choice changes the selected slot at once, the old weapon is then lowered, the held slot
 * changes at the bottom, and the new weapon works only when it is fully up. Input takes effect
 * when the world is stepped, while direct calls such as reset act at once.
 */
#include "scripts/weapon_slots.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"
#include "scripts/viewmodel.h"

namespace {

using eng::Key;
using eng::MouseButton;
using Phase = WeaponSlots::Phase;

// Records the unhandled events that reach it, after the slots have seen them.
class Probe : public eng::Node {
 public:
  Probe() : eng::Node("Probe") {}
  int keys = 0;

 protected:
  void _unhandled_input(const eng::InputEvent& event) override {
    // Counts presses only, so that letting go of a key does not count it twice.
    if (const auto* k = event.as<eng::InputEventKey>(); k != nullptr && k->pressed) ++keys;
  }
};

// A camera with the view model, the slots with four weapons (rifle, pistol, shotgun, grenade)
// whose views hang under the view model, and the signals in a log.
class SlotsWorld {
 public:
  // Owns the whole scene. The raw pointers below point into it and are valid only as long as it
  // is.
  PlayerWorld world{nullptr};
  Probe* probe = nullptr;
  Viewmodel* viewmodel = nullptr;
  WeaponSlots* slots = nullptr;
  std::vector<TestWeapon*> weapons;
  std::vector<std::string> log;

  // Takes 0 to 4 weapons, since the name table below has four entries.
  explicit SlotsWorld(int count = 4) {
    probe = world.scene->add_child(std::make_unique<Probe>());  // before the slots: sees after
    auto* camera = world.scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    viewmodel = camera->add_child(std::make_unique<Viewmodel>());
    auto slots_node = std::make_unique<WeaponSlots>();
    // Set before the node joins the scene, and the weapons are added before that too, so the slots
    // find both when they start.
    slots_node->viewmodel = viewmodel;
    const char* names[] = {"Rifle", "Pistol", "Shotgun", "Grenade"};
    for (int i = 0; i < count; ++i) {
      auto* w = slots_node->add_child(std::make_unique<TestWeapon>(names[i], i != 3));
      w->view = viewmodel->add_child(std::make_unique<eng::Node3D>(std::string(names[i]) + "View"));
      weapons.push_back(w);
    }
    slots = world.scene->add_child(std::move(slots_node));
    // The handlers capture this, so a SlotsWorld must stay where it was built. They are connected
    // after the node was added, so the log holds only what comes later.
    slots->slot_selected.connect([this](int i) { log.push_back(eng::sprintf("selected %d", i)); });
    slots->weapon_changed.connect([this](int i) { log.push_back(eng::sprintf("changed %d", i)); });
    slots->slot_refused.connect([this](int i) { log.push_back(eng::sprintf("refused %d", i)); });
    slots->manual_refused.connect([this](int i) { log.push_back(eng::sprintf("manual %d", i)); });
  }

  // Takes the number printed on the key, one more than the slot index: key(2) asks for slot 1. It
  // relies on the digit keys having consecutive codes.
  void key(int number) { world.tap(static_cast<Key>(static_cast<int>(Key::Num1) + number - 1)); }
  void step() { world.step(); }
  void run(double seconds) { world.run(seconds); }
  // Runs until the slots are READY again; the seconds that took.
  double settle(double limit = 2.0) {
    double t = 0.0;
    // The limit keeps a switch that never ends from hanging the test. The time returned is then
    // about the limit, which the duration checks reject.
    while (slots->is_switching() && t < limit) {
      world.step();
      t += PlayerWorld::FRAME;
    }
    return t;
  }
  // Demands that the given weapon is active and that every other one is not. An index of -1
  // therefore means that none is.
  bool only_active(int index) const {
    for (int i = 0; i < static_cast<int>(weapons.size()); ++i)
      if (weapons[i]->active != (i == index)) return false;
    return true;
  }
  bool only_shown(int index) const {
    for (int i = 0; i < static_cast<int>(weapons.size()); ++i)
      if (weapons[i]->view->is_visible() != (i == index)) return false;
    return true;
  }
  // Clears the log at the end, so a scenario sees only the signals that follow the switch to the
  // grenade.
  void hold_grenade() {
    key(4);
    step();
    settle();
    log.clear();
  }
};

using Log = std::vector<std::string>;

// The name becomes part of the test's name, so it has to be unique and made of letters and digits
// only.
struct Scenario {
  const char* name;
  std::function<void(SlotsWorld&)> run;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class SlotsScenario : public ::testing::TestWithParam<Scenario> {};

// The starting state is asserted here once, so a broken setup stops a scenario before it runs and
// the cases need not repeat the check.
TEST_P(SlotsScenario, Runs) {
  SlotsWorld w;
  w.step();
  ASSERT_TRUE(w.only_active(0));
  ASSERT_TRUE(w.only_shown(0));
  GetParam().run(w);
}

const Scenario kScenarios[] = {
    {"ADefaultSwitchTakes022DownAnd03Up",
     [](SlotsWorld& w) {
       w.key(2);
       w.step();
       EXPECT_EQ(w.log, Log{"selected 1"});
       // The two differ for the length of the lowering: selected is what the player asked for,
       // held is what is still in the hand.
       EXPECT_EQ(w.slots->selected, 1);
       EXPECT_EQ(w.slots->held, 0);
       EXPECT_EQ(w.slots->get_phase(), Phase::LOWERING);
       EXPECT_FALSE(w.weapons[0]->active) << "put away at once";
       double t = 0.0;
       while (w.slots->held == 0 && t < 1.0) {
         w.step();
         t += PlayerWorld::FRAME;
       }
       // The tolerance of 0.025 s is one and a half frames at 60 per second, as a phase can end
       // only on a frame.
       EXPECT_NEAR(t, 0.22, 0.025);
       EXPECT_EQ(w.log, (Log{"selected 1", "changed 1"}));
       EXPECT_TRUE(w.only_shown(1));
       EXPECT_FALSE(w.weapons[1]->active) << "not before it is up";
       t = w.settle();
       EXPECT_NEAR(t, 0.3, 0.025);
       EXPECT_TRUE(w.only_active(1));
       EXPECT_EQ(w.viewmodel->get_holster(), 0.0f);
     }},
    {"TheHeldSlotChosenWhileLoweringComesBackUp",
     [](SlotsWorld& w) {
       // After 0.1 s of a 0.22 s lowering the first weapon is still the held one. Choosing it
       // again turns the movement round, so nothing is swapped and no "changed" is logged.
       w.key(2);
       w.run(0.1);
       w.key(1);
       w.step();
       EXPECT_EQ(w.slots->get_phase(), Phase::RAISING);
       w.settle();
       EXPECT_EQ(w.log, (Log{"selected 1", "selected 0"})) << "no swap";
       EXPECT_EQ(w.slots->held, 0);
       EXPECT_TRUE(w.only_active(0));
     }},
    {"AnEmptyGrenadeIsRefusedAndTheWheelSkipsIt",
     [](SlotsWorld& w) {
       w.weapons[3]->selectable = false;
       w.key(4);
       w.step();
       EXPECT_EQ(w.log, Log{"refused 3"});
       EXPECT_EQ(w.slots->selected, 0);
       EXPECT_FALSE(w.slots->is_switching());
       w.world.wheel(MouseButton::WheelUp);  // back from 0: past the grenade to the shotgun
       w.step();
       EXPECT_EQ(w.slots->selected, 2);
       w.settle();
       w.run(0.2);
       w.world.wheel(MouseButton::WheelDown);  // on from 2: past the grenade to the rifle
       w.step();
       EXPECT_EQ(w.slots->selected, 0);
     }},
    {"AChoiceDuringAThrowWaitsAndTheLaterOneWins",
     [](SlotsWorld& w) {
       w.hold_grenade();
       // A weapon that cannot be put away holds the choice back entirely: no signal, and selected
       // stays at 3 until it is released.
       w.weapons[3]->holsterable = false;  // the pin is out
       w.key(1);
       w.run(0.2);
       EXPECT_TRUE(w.log.empty());
       EXPECT_EQ(w.slots->selected, 3);
       // Replaces the waiting choice instead of queuing behind it, so slot 0 never appears in the
       // log.
       w.key(2);
       w.run(0.2);
       EXPECT_TRUE(w.log.empty());
       w.weapons[3]->holsterable = true;  // thrown
       w.step();
       EXPECT_EQ(w.log, Log{"selected 1"});
       w.settle();
       EXPECT_EQ(w.slots->held, 1);
     }},
    {"ChoosingTheSelectedSlotCancelsAWaitingChoice",
     [](SlotsWorld& w) {
       w.hold_grenade();
       w.weapons[3]->holsterable = false;
       w.key(1);
       w.step();
       // Slot 3 is already selected, so this only drops the waiting choice. Once the weapon may be
       // put away, half a second passes without a signal.
       w.key(4);
       w.step();
       w.weapons[3]->holsterable = true;
       w.run(0.5);
       EXPECT_TRUE(w.log.empty());
       EXPECT_EQ(w.slots->held, 3);
       EXPECT_FALSE(w.slots->is_switching());
     }},
    {"ManualLockRefusesOtherSlotsTheGameStillSwitches",
     [](SlotsWorld& w) {
       w.slots->manual_locked = true;
       w.key(2);
       w.step();
       // Slot 0 is the selected one, so asking for it is no change and is not refused. That is why
       // the log holds a single entry.
       w.key(1);
       w.step();
       EXPECT_EQ(w.log, Log{"manual 1"});
       w.slots->force_select(2);
       w.settle();
       EXPECT_EQ(w.log, (Log{"manual 1", "selected 2", "changed 2"}));
     }},
    {"ResetToAGrenadeHoldsSlot0",
     [](SlotsWorld& w) {
       w.key(3);
       w.run(0.1);
       // Comes in the middle of a lowering and takes effect within the call, before any further
       // frame. Slot 3 cannot be the slot to start from, so slot 0 is taken. "changed 0" is sent
       // even though slot 0 never left the hand, so a listener can rely on hearing of each reset.
       w.slots->reset(3);
       EXPECT_EQ(w.log, (Log{"selected 2", "selected 0", "changed 0"}));
       EXPECT_EQ(w.slots->held, 0);
       EXPECT_EQ(w.slots->get_last_gun(), 0);
       EXPECT_FALSE(w.slots->is_switching());
       EXPECT_TRUE(w.only_active(0));
       EXPECT_TRUE(w.only_shown(0));
       // A reset restocks all the weapons, not just the one it puts in the hand.
       for (TestWeapon* weapon : w.weapons) EXPECT_EQ(weapon->restocks, 1);
       w.log.clear();
       w.slots->reset(99);  // clamped to the grenade: slot 0 again
       w.slots->reset(-4);
       EXPECT_EQ(w.log, (Log{"selected 0", "changed 0", "selected 0", "changed 0"}));
     }},
    {"LockTwiceLowersOnceAndIgnoresChoices",
     [](SlotsWorld& w) {
       w.slots->lock();
       w.run(0.2);
       w.slots->lock();
       w.key(2);
       w.run(0.1);
       // One lowering over 0.22 × 1.8 s: 0.3 s in, not yet down.
       EXPECT_NEAR(w.viewmodel->get_holster(), 0.3f / 0.396f, 0.03f);
       EXPECT_TRUE(w.log.empty());
       EXPECT_TRUE(w.only_active(-1));
       // Brings the total to 0.5 s, past the 0.396 s the lowering takes.
       w.run(0.2);
       EXPECT_EQ(w.viewmodel->get_holster(), 1.0f);
     }},
    {"LockThenResetLeavesTheWeaponUpAtOnce",
     [](SlotsWorld& w) {
       w.slots->lock();
       w.run(0.2);
       w.slots->reset(1);
       EXPECT_EQ(w.viewmodel->get_holster(), 0.0f);
       EXPECT_FALSE(w.slots->locked);
       EXPECT_TRUE(w.only_active(1));
       // One more frame shows that nothing of the interrupted lowering goes on moving the weapon
       // after the reset.
       w.step();
       EXPECT_EQ(w.viewmodel->get_holster(), 0.0f);
       EXPECT_FALSE(w.slots->is_switching());
     }},
    {"WheelStepsCloserThanTheCooldownCountOnce",
     [](SlotsWorld& w) {
       w.world.wheel(MouseButton::WheelDown);
       w.run(0.1);
       w.world.wheel(MouseButton::WheelDown);
       w.step();
       // Together with the 0.15 s case below this places the cooldown between 0.1 and 0.15 s.
       EXPECT_EQ(w.slots->selected, 1) << "0.1 s apart: one slot";
       w.settle();
       w.run(0.3);
       w.world.wheel(MouseButton::WheelDown);
       w.run(0.15);
       w.world.wheel(MouseButton::WheelDown);
       w.step();
       EXPECT_EQ(w.slots->selected, 3) << "0.15 s apart: two slots";
     }},
    {"AMissingSlotsKeyIsNotConsumed",
     [](SlotsWorld& w) {
       // With four slots the keys 5 and 9 belong to none, so both go on to the probe behind the
       // slots.
       w.key(5);
       w.key(9);
       w.step();
       EXPECT_EQ(w.probe->keys, 2);
       EXPECT_TRUE(w.log.empty());
       w.key(2);
       w.step();
       EXPECT_EQ(w.probe->keys, 2) << "a slot's key is consumed";
       EXPECT_EQ(w.log, Log{"selected 1"});
     }},
    {"KeysAreIgnoredWhileBattleInputIsNotLive",
     [](SlotsWorld& w) {
       // A visible mouse pointer means that the battle does not have the input, so the key has to
       // pass through untouched.
       w.world.display.mouse_set_mode(eng::MouseMode::Visible);
       w.key(2);
       w.step();
       EXPECT_TRUE(w.log.empty());
       EXPECT_EQ(w.probe->keys, 1);
     }},
    {"AimBlendsInOverTheAimTimeAndRestartsAfterASwap",
     [](SlotsWorld& w) {
       // The button stays down to the end, through the swap as well, so the second blend starts
       // without a new press.
       w.world.button(MouseButton::Right, true);
       w.run(0.1);
       // Half way after 0.1 s means a blend of 0.2 s. The further 0.15 s go past its end and reach
       // exactly 1.
       EXPECT_NEAR(w.slots->aim_amount, 0.5f, 0.03f);
       w.run(0.15);
       EXPECT_EQ(w.slots->aim_amount, 1.0f);
       EXPECT_FLOAT_EQ(w.slots->get_aim_zoom(), 1.25f);
       EXPECT_FLOAT_EQ(w.slots->get_move_speed_scale(), 0.5f);
       EXPECT_TRUE(w.slots->is_aiming());
       EXPECT_EQ(w.viewmodel->get_aim_amount(), 1.0f);
       w.key(3);
       w.step();
       EXPECT_FALSE(w.slots->is_aiming()) << "not while switching";
       w.settle();
       EXPECT_LT(w.slots->aim_amount, 0.1f) << "from 0 again after the swap";
       w.run(0.3);
       EXPECT_EQ(w.slots->aim_amount, 1.0f);
     }},
    {"AHandThatHoldsNothingSwapsWithoutLowering",
     [](SlotsWorld& w) {
       w.hold_grenade();
       w.weapons[3]->out_of_view = true;  // just thrown
       w.key(1);
       w.step();
       // Down at once, so swapped in the same frame and coming up from fully lowered.
       EXPECT_EQ(w.log, (Log{"selected 0", "changed 0"}));
       // The raise begins in the frame of the swap: one frame is 1/60 s of 0.3 s, so the lowering
       // stands at 1 - 0.056 = 0.944.
       EXPECT_NEAR(w.viewmodel->get_holster(), 1.0f - (1.0f / 60.0f) / 0.3f, 1e-4f);
       w.log.clear();
       // The grenade's own way back: no lowering, its raise time.
       w.key(4);
       w.settle();
       w.log.clear();
       // Swaps within the call, with no frame in between, and the second argument sets how long
       // the raise takes.
       w.slots->swap_hidden(0, 0.5);
       EXPECT_EQ(w.log, (Log{"selected 0", "changed 0"}));
       EXPECT_NEAR(w.settle(), 0.5, 0.025);
       EXPECT_TRUE(w.only_active(0));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SlotsScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

TEST(WeaponSlotsTest, WithoutWeaponsEverythingDoesNothing) {
  // Created before the world, so it is already listening when the slots report that they have no
  // weapons.
  eng::LogCapture logs;
  SlotsWorld w(0);
  w.step();
  EXPECT_TRUE(logs.contains(eng::LogLevel::ERROR,
                            "WeaponSlots: нет ни одного оружия (дочерних узлов Weapon)."));
  // Goes through the input and the public calls one after another. None may read a weapon at an
  // index that does not exist, emit a signal or leave the slots locked.
  w.key(1);
  w.world.wheel(MouseButton::WheelDown);
  w.slots->pick(0);
  w.slots->select(0);
  w.slots->force_select(0);
  w.slots->swap_hidden(0);
  w.slots->lock();
  w.slots->reset(0);
  w.slots->hold_fire();
  w.run(0.5);
  EXPECT_TRUE(w.log.empty());
  EXPECT_FALSE(w.slots->locked);
  EXPECT_EQ(w.slots->get_held_weapon(), nullptr);
  // With nothing held both factors are 1, so code that multiplies by them changes nothing.
  EXPECT_EQ(w.slots->get_aim_zoom(), 1.0f);
  EXPECT_EQ(w.slots->get_move_speed_scale(), 1.0f);
  EXPECT_EQ(w.probe->keys, 1) << "nothing consumed";
}

TEST(WeaponSlotsTest, WithoutAViewModelASwitchTakesOneFrame) {
  SlotsWorld w;
  w.slots->viewmodel = nullptr;
  w.step();
  w.slots->pick(1);  // between frames, as the touch cards do
  EXPECT_EQ(w.slots->get_phase(), Phase::LOWERING);
  // The phase is entered at once, but a single frame then carries the switch through lowering,
  // swap and raising, since there is no view to animate.
  w.step();
  EXPECT_EQ(w.log, (Log{"selected 1", "changed 1"}));
  EXPECT_FALSE(w.slots->is_switching());
  EXPECT_TRUE(w.only_active(1));
}

}  // namespace
