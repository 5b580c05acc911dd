// The arsenal section on its own: the characteristic texts and bars, selection by clicks and
// number keys with the real weapons and the real weapon stand, the grenade's rows, skins
// refused and taken (saved, worn by the battle weapon and the stand's model), the status
// line, Escape, the drag area and the touch hints.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/range.h"
#include "engine/ui/texture_rect.h"
#include "scenes/lobby.h"
#include "scenes/scenes.h"
#include "scripts/arsenal_panel.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/grenade_weapon.h"
#include "scripts/player_profile.h"
#include "scripts/skin_card.h"
#include "scripts/tests/lobby_ui_fixture.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/weapon.h"
#include "scripts/weapon_skins.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Color;
using eng::Vector2;

// ---- texts and bars, from plain weapons

struct GunCase {
  const char* name;
  int pellets;
  float damage;
  // Shots per minute, as the expected texts show.
  float rate;
  int magazine;
  int reserve;
  bool automatic;
  // With several pellets the text gives the count, the damage of one and their sum: 8 × 12 is up
  // to 96. With one pellet it gives the damage and the doubled value for a head hit.
  const char* damage_text;
  const char* rate_text;
  const char* magazine_text;
  const char* mode_text;
  // Fractions of a full bar. The expected values fit full marks of 60 damage, 900 shots per minute
  // and 40 rounds, capped at 1: 35 / 60 is 0.583, 200 / 900 is 0.222 and 21 / 40 is 0.525, while a
  // total damage of 96 simply fills the bar.
  float damage_bar, rate_bar, magazine_bar;
};

class GunTexts : public testing::TestWithParam<GunCase> {};

TEST_P(GunTexts, DescribeAGun) {
  const GunCase& c = GetParam();
  // Neither the weapon nor the panel is in a tree here. `describe` has to work from the weapon's
  // fields alone, without `setup` or `open`.
  Weapon gun("Gun");
  gun.pellets = c.pellets;
  gun.damage = c.damage;
  gun.fire_rate = c.rate;
  gun.magazine_size = c.magazine;
  gun.reserve_start = c.reserve;
  gun.automatic = c.automatic;
  ArsenalPanel panel;
  const ArsenalPanel::Rows rows = panel.describe(gun);
  EXPECT_EQ(rows.values[0], c.damage_text);
  EXPECT_EQ(rows.values[1], c.rate_text);
  EXPECT_EQ(rows.values[2], c.magazine_text);
  EXPECT_EQ(rows.values[3], c.mode_text);
  // The expected fractions are written to three digits, so the tolerance only has to absorb that
  // rounding.
  EXPECT_NEAR(rows.bars[0], c.damage_bar, 0.005f);
  EXPECT_NEAR(rows.bars[1], c.rate_bar, 0.005f);
  EXPECT_NEAR(rows.bars[2], c.magazine_bar, 0.005f);
}

// The magazine sizes cover the Russian plural forms: 1 and 21 take «патрон», 2 takes «патрона», 5
// and 30 take «патронов», and so does 112, whose ending 12 overrides the 2. The 54.6 damage shows
// the order of rounding: it prints as 55, but the head hit is 109, doubled before rounding and not
// 110. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Guns, GunTexts,
    testing::Values(
        GunCase{"Shotgun", 8, 12.0f, 200.0f, 2, 24, false, "8 × 12  ·  до 96 в упор",
                "200 выстр./мин", "2 патрона  ·  запас 24", "Одиночный", 1.0f, 0.222f, 0.05f},
        GunCase{"Rifle", 1, 35.0f, 600.0f, 30, 90, true, "35  ·  в голову 70", "600 выстр./мин",
                "30 патронов  ·  запас 90", "Автоматический", 0.583f, 0.667f, 0.75f},
        GunCase{"OneRound", 1, 100.0f, 30.0f, 1, 10, false, "100  ·  в голову 200",
                "30 выстр./мин", "1 патрон  ·  запас 10", "Одиночный", 1.0f, 0.033f, 0.025f},
        GunCase{"FiveRounds", 1, 54.6f, 1200.4f, 5, 0, false, "55  ·  в голову 109",
                "1200 выстр./мин", "5 патронов  ·  запас 0", "Одиночный", 0.91f, 1.0f, 0.125f},
        GunCase{"TwentyOne", 1, 20.0f, 750.0f, 21, 63, true, "20  ·  в голову 40",
                "750 выстр./мин", "21 патрон  ·  запас 63", "Автоматический", 0.333f, 0.833f,
                0.525f},
        GunCase{"BigMagazine", 1, 20.0f, 750.0f, 112, 0, true, "20  ·  в голову 40",
                "750 выстр./мин", "112 патронов  ·  запас 0", "Автоматический", 0.333f, 0.833f,
                1.0f}),
    [](const testing::TestParamInfo<GunCase>& i) { return std::string(i.param.name); });

// The same four rows carry other meanings for a grenade: blast, fuse, supply and ways to throw.
// The fuse bar is full at 4 seconds, so 2 gives 0.5 and 2.5 gives 0.625, and the supply bar is the
// starting count over the maximum, 2 / 4.
TEST(ArsenalTexts, TheGrenadeHasItsOwnRows) {
  GrenadeWeapon grenade("Grenade");
  grenade.max_damage = 150.0f;
  grenade.blast_radius = 7.0f;
  grenade.fuse_time = 2.0f;
  grenade.reserve_start = 2;
  grenade.reserve_max = 4;
  ArsenalPanel panel;
  ArsenalPanel::Rows rows = panel.describe(grenade);
  EXPECT_EQ(rows.values[0], "до 150 в центре  ·  радиус 7 м");
  EXPECT_EQ(rows.values[1], "2 с после броска");
  EXPECT_EQ(rows.values[2], "2 в начале боя  ·  до 4");
  EXPECT_EQ(rows.values[3], "ЛКМ — дальний  ·  ПКМ — короткий");
  EXPECT_FLOAT_EQ(rows.bars[0], 1.0f);
  EXPECT_FLOAT_EQ(rows.bars[1], 0.5f);
  EXPECT_FLOAT_EQ(rows.bars[2], 0.5f);

  // The decimal appears only when it is needed, "2.5" against "2" above, whereas the radius of 6.6
  // is rounded to a whole 7.
  grenade.fuse_time = 2.5f;
  grenade.reserve_max = 0;  // no room at all: the bar is full, not a division by zero
  grenade.blast_radius = 6.6f;
  rows = panel.describe(grenade);
  EXPECT_EQ(rows.values[0], "до 150 в центре  ·  радиус 7 м");
  EXPECT_EQ(rows.values[1], "2.5 с после броска");
  EXPECT_FLOAT_EQ(rows.bars[1], 0.625f);
  EXPECT_FLOAT_EQ(rows.bars[2], 1.0f);
}

// ---- the section with the real weapons and stand

class ArsenalTest : public lobby_test::UiFixture {
 protected:
  // Input map, game input and skins are global state, so they are put back to a known start before
  // each test. The scenes must be registered before the stand can be instantiated, and the stand
  // must exist before `set_up` hands it to the panel.
  void SetUp() override {
    UiFixture::SetUp();
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    GameInput::reset_for_tests();
    WeaponSkins::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    std::unique_ptr<eng::Node> stand_node =
        eng::SceneRegistry::global().instantiate("scenes/weapon_stand");
    // The tree takes ownership of the stand, and the member is only a borrowed pointer.
    stand = static_cast<WeaponStand*>(tree.get_root()->add_child(std::move(stand_node)));
    panel = add(build_arsenal_panel());
    // The signals are recorded in order, repeats included, so tests can check both what was
    // emitted and that nothing more was. They are connected before `set_up`, which is how a signal
    // sent during setup is seen as well.
    panel->selection_changed.connect([this](int i) { selections.push_back(i); });
    panel->skin_changed.connect(
        [this](int i, const eng::Ref<const WeaponSkin>& s) { skins.emplace_back(i, s->id); });
    panel->closed.connect([this] { ++closes; });
    profile = eng::make_ref<PlayerProfile>();
  }
  // The touch test changes a static flag, and resetting here keeps it from reaching the tests that
  // follow, even if an expectation failed on the way.
  void TearDown() override { GameInput::reset_for_tests(); }

  // The profile is filled in before `setup`, which already picks the selection from it. Anything
  // else a test wants in the profile, such as a saved skin, has to be set before this call too.
  void set_up(int slot, int xp = 0) {
    profile->weapon_slot = slot;
    profile->xp = xp;
    panel->setup(profile, loadout.list(), 2.0f, stand);
    panel->show();
    panel->open();
    panel->present();
    frame();
  }
  // What the profile file holds now.
  PlayerProfile saved() const {
    // A new profile is read from disk instead of looking at `profile`, so a change that was made
    // in memory but never saved does not count.
    PlayerProfile p;
    p.load_from_disk();
    return p;
  }
  std::string text(const char* name) const {
    auto* l = dynamic_cast<eng::Label*>(panel->find_child(name));
    return l ? l->get_text() : "<none>";
  }
  double bar(const char* name) const {
    // The name has to belong to a progress bar inside the panel, since the cast result is used
    // directly.
    return dynamic_cast<eng::ProgressBar*>(panel->find_child(name))->get_value();
  }
  bool shown(const char* name) const {
    // Asks for visibility in the tree, so a control also counts as hidden when one of its parents
    // is.
    return dynamic_cast<eng::Control*>(panel->find_child(name))->is_visible_in_tree();
  }
  // The skin material names of the stand's model of a weapon (those of its painted surfaces).
  std::vector<std::string> stand_looks(int index) const {
    // Only override materials are gathered and empty surfaces are skipped, so a model without any
    // gives an empty list.
    std::vector<std::string> names;
    for (auto* mesh : stand->get_holder(index)->find_children_of_type<eng::MeshInstance3D>())
      for (int s = 0; s < mesh->get_surface_override_material_count(); ++s)
        if (eng::Ref<eng::Material> m = mesh->get_surface_override_material(s))
          names.push_back(m->resource_name);
    return names;
  }
  // Looks for a part of the name, because the material's name may hold more than the skin's title.
  static bool any_contains(const std::vector<std::string>& names, const std::string& part) {
    for (const std::string& n : names)
      if (n.find(part) != std::string::npos) return true;
    return false;
  }

  eng::FakeOS os;
  // Declared after `os`, to which it refers. Members are destroyed in reverse order, so the
  // override ends before the fake does.
  eng::OSOverride use_os{os};
  lobby_test::LobbyLoadout loadout;
  eng::Ref<PlayerProfile> profile;
  WeaponStand* stand = nullptr;
  ArsenalPanel* panel = nullptr;
  std::vector<int> selections;
  std::vector<std::pair<int, std::string>> skins;
  int closes = 0;
};

TEST_F(ArsenalTest, OpensOnTheChosenGunWithItsCharacteristics) {
  set_up(2);
  // Three guns and the grenade. Indices start at 0 while the captions and number keys start at 1,
  // so index 2 is shown as slot 3.
  ASSERT_EQ(panel->get_slot_count(), 4);
  ASSERT_EQ(panel->get_card_count(), WeaponSkins::count());
  EXPECT_EQ(panel->get_selected(), 2);
  EXPECT_EQ(stand->get_selected(), 2);
  EXPECT_TRUE(stand->is_shown());
  EXPECT_TRUE(panel->get_slot_button(2)->is_pressed());
  EXPECT_FALSE(panel->get_slot_button(0)->is_pressed());
  EXPECT_EQ(text("SlotCaption"), "СЛОТ 3  ·  " + eng::to_upper(loadout.shotgun->weapon_class));
  EXPECT_EQ(text("WeaponName"), eng::to_upper(loadout.shotgun->weapon_name));
  EXPECT_EQ(text("DamageCaption"), "Урон");
  EXPECT_EQ(text("RateCaption"), "Скорострельность");
  EXPECT_EQ(text("DamageValue"), panel->describe(*loadout.shotgun).values[0]);
  EXPECT_EQ(text("Equipped"), "ВЫБРАНО");
  EXPECT_TRUE(shown("Skins"));
  // Opening sets the bars at once.
  EXPECT_NEAR(bar("DamageBar"), panel->describe(*loadout.shotgun).bars[0], 1e-5);
  EXPECT_EQ(panel->get_selected_name(), loadout.shotgun->weapon_name);
  // The slot buttons: icon, name in capitals, number, tooltip with the key.
  eng::Button* slot = panel->get_slot_button(0);
  EXPECT_EQ(slot->get_tooltip_text(), loadout.rifle->weapon_name + " — клавиша 1");
  EXPECT_EQ(slot->find_child_of_type<eng::TextureRect>()->get_texture(), loadout.rifle->icon);
  // Setting up moved the selection to the chosen gun; opening on it again is no new choice.
  EXPECT_EQ(selections, std::vector<int>{2});
}

TEST_F(ArsenalTest, ClicksAndNumberKeysChooseTheGunButNeverTheGrenade) {
  set_up(0);
  click(panel->get_slot_button(1));
  // Starting on slot 0 sends no signal from `set_up`, so the click's own signal is the first in
  // the list.
  EXPECT_EQ(selections, std::vector<int>{1});
  EXPECT_EQ(profile->weapon_slot, 1);
  EXPECT_EQ(saved().weapon_slot, 1);  // saved at once
  EXPECT_EQ(stand->get_selected(), 1);
  EXPECT_EQ(text("WeaponName"), eng::to_upper(loadout.pistol->weapon_name));
  // The bars move over 0.35 s, cubic, easing out.
  const float pistol_damage = panel->describe(*loadout.pistol).bars[0];
  const float rifle_damage = panel->describe(*loadout.rifle).bars[0];
  // At 0.1 of 0.35 s a cubic ease-out has covered 1 - (1 - 0.286)^3, about 64% of the way. The bar
  // must be off both its old and its new value, which rules out a jump as well as a late start.
  step(0.1);
  EXPECT_GT(std::abs(bar("DamageBar") - rifle_damage), 0.01);
  EXPECT_GT(std::abs(bar("DamageBar") - pistol_damage), 0.001);
  // Brings the total to 0.4 s, past the end of the movement, so the bar has to rest exactly on the
  // new value.
  step(0.3);
  EXPECT_NEAR(bar("DamageBar"), pistol_damage, 1e-5);

  key(eng::Key::Num3);
  EXPECT_EQ(panel->get_selected(), 2);
  EXPECT_EQ(profile->weapon_slot, 2);
  EXPECT_EQ(selections, (std::vector<int>{1, 2}));

  // The grenade: its own rows, no skins, always carried; the chosen gun stays.
  key(eng::Key::Num4);
  EXPECT_EQ(panel->get_selected(), 3);
  // Selected row and chosen gun part ways here: the panel shows index 3, but the profile, in
  // memory and on disk, stays on 2.
  EXPECT_EQ(profile->weapon_slot, 2);
  EXPECT_EQ(saved().weapon_slot, 2);
  EXPECT_EQ(text("DamageCaption"), "Урон");
  EXPECT_EQ(text("RateCaption"), "Запал");
  EXPECT_EQ(text("ModeCaption"), "Бросок");
  EXPECT_EQ(text("Equipped"), "ВСЕГДА С СОБОЙ");
  EXPECT_FALSE(shown("Skins"));
  EXPECT_FALSE(shown("SkinsSeparator"));
  // The name comes from the chosen gun and not from the row on show, hence the shotgun while the
  // grenade is selected.
  EXPECT_EQ(panel->get_selected_name(), loadout.shotgun->weapon_name);

  // A number without a weapon does nothing; the already chosen slot answers again without a
  // new swing of the stand.
  key(eng::Key::Num9);
  EXPECT_EQ(panel->get_selected(), 3);
  // Gives the stand time to finish bringing the grenade in. Otherwise the check on `get_appear`
  // could not tell a restarted swing from one still under way.
  step(1.0);
  click(panel->get_slot_button(3));
  // The second 3 is the repeated click, which is reported again. The 9 key, with no weapon behind
  // it, left no entry.
  EXPECT_EQ(selections, (std::vector<int>{1, 2, 3, 3}));
  EXPECT_FLOAT_EQ(stand->get_appear(), 1.0f);

  // Reopening shows the chosen gun again.
  panel->close(ArsenalPanel::CloseMode::SILENT);
  panel->open();
  EXPECT_EQ(panel->get_selected(), 2);
  EXPECT_TRUE(shown("Skins"));
}

TEST_F(ArsenalTest, ALockedSkinIsRefusedAndAnOpenOneIsSavedAndWorn) {
  set_up(0, /*xp=*/300);  // rank 2: the carbon skin is open, the pulse and gold ones are not
  // Cards follow the order of the skins: 0 is the factory one, 1 the carbon, 2 the pulse.
  SkinCard* carbon = panel->get_card(1);
  SkinCard* pulse = panel->get_card(2);
  ASSERT_EQ(carbon->get_skin()->id, "tactical_carbon");
  EXPECT_TRUE(panel->get_card(0)->is_selected());
  EXPECT_FALSE(carbon->is_locked());
  EXPECT_TRUE(pulse->is_locked());
  EXPECT_EQ(text("SkinStatus"), "Заводской");

  click(pulse);
  // A refusal must leave no trace: no signal, nothing in the profile, nothing on disk, and the
  // card's button does not stay pressed.
  EXPECT_TRUE(skins.empty());
  EXPECT_EQ(profile->get_weapon_skin("rifle"), "factory");
  EXPECT_EQ(saved().get_weapon_skin("rifle"), "factory");
  EXPECT_FALSE(pulse->is_pressed());
  // The flash is already fading during the frames the click takes, so the colour is compared
  // loosely here and strictly once it has settled.
  EXPECT_TRUE(dynamic_cast<eng::Label*>(panel->find_child("SkinStatus"))
                  ->get_theme_color("font_color")
                  .is_equal_approx(ArsenalPanel::STATUS_FLASH, 0.05f));
  // Hovering it names it as shut, in the plain colour.
  step(0.6);
  // The pointer still rests on the card after the click, so no further move is needed for the
  // hover text.
  EXPECT_EQ(text("SkinStatus"), "Багровый импульс  ·  закрыт");
  EXPECT_TRUE(dynamic_cast<eng::Label*>(panel->find_child("SkinStatus"))
                  ->get_theme_color("font_color")
                  .is_equal_approx(ArsenalPanel::SLOT_TEXT, 1e-3));

  click(carbon);
  ASSERT_EQ(skins.size(), 1u);
  EXPECT_EQ(skins[0], std::make_pair(0, std::string("tactical_carbon")));
  EXPECT_EQ(saved().get_weapon_skin("rifle"), "tactical_carbon");
  // The battle weapon must hold the very skin object of the card, so the choice reaches the weapon
  // at once and not only the profile and the stand.
  EXPECT_EQ(loadout.rifle->skin, carbon->get_skin());
  EXPECT_TRUE(any_contains(stand_looks(0), "Тактический карбон"));
  EXPECT_TRUE(carbon->is_selected());
  EXPECT_EQ(text("SkinStatus"), "Тактический карбон");

  // The skin in force again: nothing saved, nothing emitted.
  click(carbon);
  EXPECT_EQ(skins.size(), 1u);
  // Each gun keeps its own skin.
  key(eng::Key::Num2);
  // Moving to the pistol selects the factory card again, while the rifle keeps its carbon skin:
  // cards show the skin of the gun on show.
  EXPECT_TRUE(panel->get_card(0)->is_selected());
  EXPECT_EQ(panel->get_skin(1)->id, "factory");
  EXPECT_EQ(panel->get_skin(0)->id, "tactical_carbon");
}

TEST_F(ArsenalTest, ASavedSkinThatIsLockedIsWornAsTheFactoryOne) {
  // Set before `set_up`, whose default of no experience leaves this skin locked by the time the
  // panel reads it.
  profile->set_weapon_skin("pistol", "gold_standard");
  set_up(1);
  EXPECT_EQ(panel->get_skin(1)->id, "factory");
  EXPECT_TRUE(panel->get_card(0)->is_selected());
  EXPECT_FALSE(panel->get_card(3)->is_selected());
  EXPECT_EQ(loadout.pistol->skin, WeaponSkins::get_skin("factory"));
  // Falling back to the factory skin affects only what is worn. The saved choice is kept, so
  // merely opening the panel does not overwrite it.
  EXPECT_EQ(profile->get_weapon_skin("pistol"), "gold_standard");
  EXPECT_FALSE(any_contains(stand_looks(1), "Золотой"));

  // A slot saved beyond the list is clamped to the last weapon; the grenade is no choice, so
  // the saved slot stays as it was.
  profile->weapon_slot = 9;
  panel->open();
  EXPECT_EQ(panel->get_selected(), 3);
  // Slot 9 matches no gun, so the name is empty even though the clamped selection shows a real
  // row.
  EXPECT_EQ(panel->get_selected_name(), "");
}

TEST_F(ArsenalTest, EscapeClosesAndKeysDoNothingWhileClosed) {
  set_up(0);
  key(eng::Key::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(panel->is_open());
  EXPECT_FALSE(stand->is_shown());
  // A number key would switch to the second gun if the closed panel still listened. The second
  // Escape likewise must not report another close.
  key(eng::Key::Num2);
  EXPECT_EQ(panel->get_selected(), 0);
  key(eng::Key::Escape);
  EXPECT_EQ(closes, 1);
  // Presenting a closed panel must not bring the stand back into view.
  panel->present();
  EXPECT_FALSE(stand->is_shown());
  // A silent close tells nobody.
  panel->open();
  panel->close(ArsenalPanel::CloseMode::SILENT);
  EXPECT_EQ(closes, 1);
}

TEST_F(ArsenalTest, TheDragAreaTurnsTheStandAndLeavesTextFields) {
  set_up(0);
  auto* field = add(std::make_unique<eng::LineEdit>("Field"));
  field->set_position(Vector2(900, 20));
  field->set_size(Vector2(200, 30));
  frame();
  // Focus is taken on purpose, so that the press on the drag area has something to release.
  field->grab_focus();
  ASSERT_TRUE(field->has_focus());
  auto* drag = dynamic_cast<eng::Control*>(panel->find_child("DragArea"));
  const Vector2 from = drag->get_global_rect().get_center();
  const float yaw = stand->get_yaw_target();
  // The pointer is moved over the area before the press, and each event pushed afterwards is
  // followed by a step so that its effect can be checked by itself.
  move_to(from);
  tree.push_input(std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, true, from));
  tree.step(lobby_test::FRAME);
  EXPECT_FALSE(field->has_focus());
  EXPECT_TRUE(stand->is_dragging());
  tree.push_input(std::make_shared<eng::InputEventMouseMotion>(from + Vector2(60, 0), Vector2(60, 0)));
  tree.step(lobby_test::FRAME);
  EXPECT_EQ(drag->get_default_cursor_shape(), eng::CursorShape::Move);
  // The target angle is compared, not the drawn one, so any smoothing of the turn plays no part.
  // The 60 pixels are the event's relative motion.
  EXPECT_NEAR(stand->get_yaw_target() - yaw, 60.0f * stand->drag_sensitivity, 0.01);
  tree.push_input(
      std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, false, from + Vector2(60, 0)));
  tree.step(lobby_test::FRAME);
  EXPECT_FALSE(stand->is_dragging());
  // Motion after the release puts the ordinary cursor back, which shows that the drag has ended
  // for the area as well as for the stand.
  tree.push_input(std::make_shared<eng::InputEventMouseMotion>(from, Vector2(-60, 0)));
  tree.step(lobby_test::FRAME);
  EXPECT_EQ(drag->get_default_cursor_shape(), eng::CursorShape::Arrow);
}

TEST_F(ArsenalTest, TheTouchInterfaceSwapsTheHints) {
  set_up(0);
  // The mouse hint is read from the panel rather than written out, so the test checks that the
  // same text returns after the switch back.
  const std::string mouse_hint = text("DragHint");
  EXPECT_TRUE(shown("Keys"));
  GameInput::touch_ui = true;
  // Setting the flag tells nobody, so the signal is sent by hand. The flag is set first, so that
  // listeners reading it see the new value.
  GameInput::events.changed.emit(true);
  EXPECT_EQ(text("DragHint"), ArsenalPanel::TOUCH_DRAG_HINT);
  EXPECT_FALSE(shown("Keys"));
  GameInput::touch_ui = false;
  GameInput::events.changed.emit(false);
  EXPECT_EQ(text("DragHint"), mouse_hint);
  EXPECT_TRUE(shown("Keys"));
}

TEST_F(ArsenalTest, WithoutAProfileOrWeaponsItDoesNotOpen) {
  // `setup` has not been called yet, so there is neither a profile nor a list of weapons to open
  // with.
  panel->open();
  EXPECT_FALSE(panel->is_open());
  // Now there is a profile but an empty list. Opening is still refused, and the getters must
  // answer with an empty name and the factory skin instead of indexing into nothing.
  panel->setup(profile, {}, 2.0f, stand);
  panel->open();
  EXPECT_FALSE(panel->is_open());
  EXPECT_EQ(panel->get_selected_name(), "");
  EXPECT_EQ(panel->get_skin(0)->id, "factory");
}

}  // namespace
