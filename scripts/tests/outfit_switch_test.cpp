// The outfit chips and the home panel's outfit switch: swatch parameters, states, tooltips,
// the unlock flash and the shake; locks by the shown rank, flashes as that rank passes, the
// texts, and picks and hovering through real clicks and pointer motion.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/fighter_outfits.h"
#include "scripts/outfit_chip.h"
#include "scripts/outfit_switch.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"
#include "scripts/tests/lobby_ui_fixture.h"

namespace {

using eng::Color;
using eng::Vector2;
using lobby_test::UiFixture;

// Puts outfit chips and a hand-built switch plate into a UI tree, then drives them with XP, ranks,
// clicks and pointer moves. Results are read from the swatch shader's parameters, the label texts
// and colours, the profile and the emitted picks. Two values matter in the plate tests: the
// profile's XP, which decides how much is still missing, and the shown rank, which decides what is
// locked. A plate must be in the tree and given a profile before ranks have any effect. Flashes,
// shakes and colour fades are followed by stepping time by hand.
template <class T>
T param(const OutfitChip& chip, const std::string& name) {
  const eng::ShaderParam* p = chip.get_swatch_material()->get_shader_parameter(name);
  // A missing parameter, or one of another type, reads as T{}. A zero therefore means something
  // only once the same name has been seen non-zero, as "highlight" and "flash" are below.
  return p && std::holds_alternative<T>(*p) ? std::get<T>(*p) : T{};
}

TEST_F(UiFixture, AnOutfitChipPaintsItsSwatchAndSaysWhichRankOpensIt) {
  auto outfit = eng::make_ref<FighterOutfit>();
  outfit->id = "test";
  outfit->title = "Проба";
  outfit->description = "Четыре пятна";
  outfit->unlock_rank = 2;
  outfit->swatch_base = Color(0.3f, 0.4f, 0.2f);
  // Four spots are given on purpose. The red fourth one must be dropped, which leaves the third as
  // "spot_c".
  outfit->swatch_spots = {Color(0.1f, 0.1f, 0.1f), Color(0.5f, 0.5f, 0.3f), Color(0.7f, 0.6f, 0.4f),
                          Color(1, 0, 0)};
  // The alpha of 0.6 is not transparency here: it comes back as the separate "accent" strength.
  outfit->swatch_accent = Color(1.0f, 0.2f, 0.1f, 0.6f);
  outfit->swatch_style = FighterOutfitLayer::STRIPES;
  auto* chip = add(std::make_unique<OutfitChip>());
  chip->set_position(Vector2(100, 100));
  chip->set_size(Vector2(90, 60));
  // The second argument varies the pattern between chips: 3 gives a seed of 3 * 1.7 = 5.1.
  chip->setup(outfit, 3);
  frame();

  EXPECT_EQ(param<int>(*chip, "spot_count"), 3);  // at most three spots
  EXPECT_EQ(param<Color>(*chip, "spot_c"), Color(0.7f, 0.6f, 0.4f));
  EXPECT_EQ(param<int>(*chip, "style"), 2);
  EXPECT_FLOAT_EQ(param<float>(*chip, "accent"), 0.6f);
  EXPECT_FLOAT_EQ(param<float>(*chip, "seed"), 3 * 1.7f);
  EXPECT_EQ(param<Vector2>(*chip, "rect_size"), Vector2(82, 52));  // 4 px in on every side
  EXPECT_EQ(chip->get_rank_label()->get_text(), "Капрал");

  // Locked wins over selected, so a chip asked to be both shows neither selection nor a pressed
  // button.
  chip->set_state(/*is_locked=*/true, /*is_selected=*/true);
  EXPECT_FALSE(chip->is_selected());
  EXPECT_FALSE(chip->is_pressed());
  EXPECT_TRUE(chip->get_lock_overlay()->is_visible());
  EXPECT_FLOAT_EQ(param<float>(*chip, "locked"), 1.0f);
  EXPECT_EQ(chip->get_tooltip_text(),
            "Проба\nЧетыре пятна\n\nЗакрыта. Откроется со звания «Капрал».");
  chip->set_state(/*is_locked=*/false, /*is_selected=*/true);
  EXPECT_TRUE(chip->is_pressed());
  EXPECT_FALSE(chip->get_lock_overlay()->is_visible());
  EXPECT_EQ(chip->get_tooltip_text(), "Проба\nЧетыре пятна");

  hover(chip);
  EXPECT_FLOAT_EQ(param<float>(*chip, "highlight"), 1.0f);
  // The chip covers 100 to 190 by 100 to 160, so this point is well outside it and the highlight
  // must go.
  move_to(Vector2(600, 600));
  EXPECT_FLOAT_EQ(param<float>(*chip, "highlight"), 0.0f);
}

TEST_F(UiFixture, AnOutfitChipFlashFallsOffAndItsShakeEndsInPlace) {
  auto* chip = add(std::make_unique<OutfitChip>());
  chip->set_position(Vector2(100, 100));
  chip->set_size(Vector2(90, 60));
  chip->setup(FighterOutfits::ALL[1], 1);
  frame();

  chip->flash();
  EXPECT_FLOAT_EQ(param<float>(*chip, "flash"), 1.0f);
  step(0.45);  // halfway: sine, easing out
  // The fade takes 0.9 s in all. Halfway, the value is 1 - sin(45°), about 0.29, where a linear
  // fade would still be at 0.5.
  EXPECT_NEAR(chip->get_flash(), 1.0f - std::sin(0.5 * std::numbers::pi / 2.0), 0.03);
  // Called while the first fade is still running: the new one has to take over from 1 rather than
  // compete with the old one.
  chip->flash();  // a new flash starts over
  EXPECT_FLOAT_EQ(chip->get_flash(), 1.0f);
  step(1.0);
  EXPECT_FLOAT_EQ(param<float>(*chip, "flash"), 0.0f);

  eng::ColorRect* swatch = chip->get_swatch();
  chip->shake();
  float highest = 0.0f;
  // Sixty steps of 5 ms cover 0.3 s. The steps are short so that the peak of the swing is not
  // jumped over.
  for (int i = 0; i < 60; ++i) {
    tree.step(0.005);
    highest = std::max(highest, swatch->get_position().x);
  }
  // The swatch rests at the 4 px margin, so a peak of 8 is a swing of about 4 px to the right.
  EXPECT_NEAR(highest, 8.0f, 0.5f);
  EXPECT_FLOAT_EQ(swatch->get_position().x, OutfitChip::MARGIN);
}

// A plate as the lobby scene builds it: the count, the row of chips, the name and the line.
class OutfitSwitchTest : public UiFixture {
 protected:
  // The labels are kept as raw pointers while the plate is being built. They stay valid after the
  // move because the tree then owns the same nodes. The node names matter, as the plate looks its
  // parts up when it enters.
  void SetUp() override {
    UiFixture::SetUp();
    profile = eng::make_ref<PlayerProfile>();
    auto built = std::make_unique<OutfitSwitch>();
    built->set_position(Vector2(40, 300));
    built->set_size(Vector2(420, 160));
    auto* column = built->add_child(std::make_unique<eng::VBoxContainer>("Column"));
    count = column->add_child(std::make_unique<eng::Label>("OutfitCount"));
    column->add_child(std::make_unique<eng::HBoxContainer>("OutfitChips"));
    name = column->add_child(std::make_unique<eng::Label>("OutfitName"));
    line = column->add_child(std::make_unique<eng::Label>("OutfitLine"));
    // The text test expects this same colour for an open outfit, so the two values have to change
    // together.
    line->add_theme_color_override("font_color", Color(0.8f, 0.82f, 0.86f));
    plate = add(std::move(built));
    frame();  // the plate finds its parts as it enters
    // Every emitted pick is logged by id, so a test can also show that a click emitted nothing.
    plate->outfit_selected.connect([this](const eng::Ref<const FighterOutfit>& o) {
      picked.push_back(o->id);
    });
  }
  // Sets the XP before setup, because setup takes the starting shown rank from the profile.
  void set_up_at(int xp) {
    profile->xp = xp;
    plate->setup(profile);
    frame();
  }
  // Lists, in chip order, the chips whose flash is above one half. With the 0.9 s sine fade that
  // lasts 0.3 s, so only flashes that have just started count.
  std::vector<std::string> flashing() const {
    std::vector<std::string> out;
    for (int i = 0; i < plate->get_chip_count(); ++i)
      if (plate->get_chip(i)->get_flash() > 0.5f) out.push_back(plate->get_chip(i)->get_outfit()->id);
    return out;
  }
  Color line_color() const { return line->get_theme_color("font_color"); }

  eng::Ref<PlayerProfile> profile;
  OutfitSwitch* plate = nullptr;
  eng::Label* count = nullptr;
  eng::Label* name = nullptr;
  eng::Label* line = nullptr;
  std::vector<std::string> picked;
};

TEST_F(OutfitSwitchTest, LocksFollowTheShownRankAndChipsFlashAsItPassesThem) {
  set_up_at(300);  // rank 2: the field and urban outfits are open
  ASSERT_EQ(plate->get_chip_count(), 4);
  EXPECT_EQ(plate->get_shown_rank(), 2);
  EXPECT_EQ(count->get_text(), "2 / 4");
  EXPECT_EQ(count->get_tooltip_text(),
            "Открыто форм: 2 из 4. Новые открываются с ростом звания.");

  // The lobby shows an older, lower value: nothing flashes, urban closes again.
  plate->set_rank(0);
  EXPECT_TRUE(flashing().empty());
  EXPECT_TRUE(plate->get_chip(1)->is_locked());
  EXPECT_EQ(count->get_text(), "1 / 4");
  hover(plate->get_chip(1));
  EXPECT_EQ(line->get_text(), "Откроется со звания «Капрал»");  // the profile has the XP

  // Rank 1 opens no outfit, so rising to it must not flash anything.
  plate->set_rank(1);
  EXPECT_TRUE(flashing().empty());
  plate->set_rank(2);  // the bar passes 300 XP
  EXPECT_EQ(flashing(), std::vector<std::string>{"urban"});
  EXPECT_FALSE(plate->get_chip(1)->is_locked());

  // From the rank after setup up to 6 at once: every chip in between flashes.
  step(1.0);
  set_up_at(0);
  plate->set_rank(6);
  EXPECT_EQ(flashing(), (std::vector<std::string>{"urban", "desert", "phantom"}));
  step(1.0);
  // Going down closes desert and phantom again without a flash. Only a rising rank makes chips
  // flash.
  plate->set_rank(3);
  EXPECT_TRUE(flashing().empty());
  EXPECT_EQ(count->get_text(), "2 / 4");
}

TEST_F(OutfitSwitchTest, TheTextNamesTheOutfitAndWhatAClosedOneStillNeeds) {
  // At 250 XP the missing amounts below are 300 - 250 = 50, 1000 - 250 = 750 and 2500 - 250 =
  // 2250.
  set_up_at(250);  // rank 1
  EXPECT_EQ(name->get_text(), "ПОЛЕВАЯ ФОРМА");
  EXPECT_EQ(line->get_text(), "Лесной камуфляж и оливковое снаряжение.");
  EXPECT_TRUE(line_color().is_equal_approx(Color(0.8f, 0.82f, 0.86f), 1e-4));

  struct Case {
    int chip;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {1, "ГОРОДСКАЯ", "Откроется со звания «Капрал» — ещё 50 XP"},
      {2, "ПУСТЫННАЯ", "Откроется со звания «Лейтенант» — ещё 750 XP"},
      {3, "ФАНТОМ", "Откроется со звания «Майор» — ещё 2250 XP"},
  };
  for (const Case& c : cases) {
    hover(plate->get_chip(c.chip));
    EXPECT_EQ(plate->get_hovered(), c.chip);
    EXPECT_EQ(name->get_text(), c.name);
    EXPECT_EQ(line->get_text(), c.line);
    EXPECT_TRUE(line_color().is_equal_approx(OutfitSwitch::TEXT_LOCKED, 1e-4));
  }
  // Off the plate nothing is hovered, and the text goes back from the last chip to the outfit
  // being worn.
  move_to(Vector2(1000, 650));
  EXPECT_EQ(plate->get_hovered(), -1);
  EXPECT_EQ(name->get_text(), "ПОЛЕВАЯ ФОРМА");
}

TEST_F(OutfitSwitchTest, ALockedChipRefusesAndAnOpenOneBecomesTheOutfit) {
  set_up_at(300);
  OutfitChip* desert = plate->get_chip(2);
  OutfitChip* urban = plate->get_chip(1);

  click(desert);
  EXPECT_EQ(profile->outfit_id, "field");
  EXPECT_TRUE(picked.empty());
  // The click must not leave the refused chip looking chosen.
  EXPECT_FALSE(desert->is_pressed());
  // The tolerance is wide because the warning colour may already have begun to fade by the time
  // the click has been processed.
  EXPECT_TRUE(line_color().is_equal_approx(OutfitSwitch::FLASH_LINE, 0.05f));
  EXPECT_TRUE(name->get_theme_color("font_color").is_equal_approx(OutfitSwitch::FLASH_NAME, 0.05f));
  // Only that chip shakes.
  float moved = 0.0f, others = 0.0f;
  for (int i = 0; i < 10; ++i) {
    tree.step(0.01);
    // Measured as a distance from the resting margin, so a swing to either side counts.
    moved = std::max(moved, std::abs(desert->get_swatch()->get_position().x - OutfitChip::MARGIN));
    others = std::max(others, std::abs(urban->get_swatch()->get_position().x - OutfitChip::MARGIN));
  }
  EXPECT_GT(moved, 2.0f);
  EXPECT_EQ(others, 0.0f);
  step(0.6);
  // The pointer is still on the desert chip, so the text settles on the locked colour rather than
  // the ordinary one.
  EXPECT_TRUE(line_color().is_equal_approx(OutfitSwitch::TEXT_LOCKED, 1e-3));
  EXPECT_EQ(line->get_text(), "Откроется со звания «Лейтенант» — ещё 700 XP");

  // The chip of the outfit in force emits nothing; an open other one is picked.
  click(plate->get_chip(0));
  EXPECT_TRUE(picked.empty());
  // Clicking the chip that is already pressed must not release it, or no outfit would appear
  // chosen.
  EXPECT_TRUE(plate->get_chip(0)->is_pressed());
  click(urban);
  EXPECT_EQ(picked, std::vector<std::string>{"urban"});
  EXPECT_EQ(profile->outfit_id, "urban");
  EXPECT_TRUE(urban->is_pressed());
  EXPECT_FALSE(plate->get_chip(0)->is_pressed());
  EXPECT_EQ(plate->get_outfit()->id, "urban");

  // The saved outfit locked again at a lower shown rank: the first one is worn, the id kept.
  plate->set_rank(0);
  EXPECT_EQ(plate->get_outfit()->id, "field");
  EXPECT_EQ(profile->outfit_id, "urban");
  EXPECT_TRUE(plate->get_chip(0)->is_pressed());
}

TEST_F(UiFixture, AnOutfitSwitchWithoutAProfileDoesNothing) {
  auto* plate = add(std::make_unique<OutfitSwitch>());
  frame();
  // With no profile the rank is not taken over: the shown rank stays at -1, and the first outfit
  // stands in as the one worn.
  plate->set_rank(3);
  plate->refresh();
  EXPECT_EQ(plate->get_shown_rank(), -1);
  EXPECT_EQ(plate->get_outfit(), FighterOutfits::ALL.front());
  // A null outfit counts as locked.
  EXPECT_FALSE(plate->is_unlocked(nullptr));
}

}  // namespace
