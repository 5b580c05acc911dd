// The arsenal's skin card and its padlock: lock lines, swatch parameters, states, tooltips,
// title colours under a real pointer, the shake, and the padlock's drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <string>
#include <variant>

#include "engine/ui/canvas_shader_loader.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/skin_card.h"
#include "scripts/tests/lobby_ui_fixture.h"
#include "scripts/weapon_skins.h"

namespace {

using eng::Color;
using eng::Vector2;
using lobby_test::UiFixture;
using Type = eng::DrawCommand::Type;

// Returns -100 when the parameter is missing or holds another type than float. No expectation here
// comes near that value, so the comparison fails with a readable number instead of dereferencing
// null or throwing.
float param(const SkinCard& card, const std::string& name) {
  const eng::ShaderParam* p = card.get_swatch_material()->get_shader_parameter(name);
  return p && std::holds_alternative<float>(*p) ? std::get<float>(*p) : -100.0f;
}

Color title_color(const SkinCard& card) {
  return card.get_title()->get_theme_color("font_color");
}

// One row: the skin's inputs from rank to glow, then what the card must show for them. A rank or
// kill count of 0 means that condition does not exist, and with both at 0 the two lock lines are
// empty.
struct SkinCase {
  const char* name;
  int rank;
  int kills;
  bool factory;
  float roughness;
  float accent_edges;
  float accent_parts;
  float glow;
  const char* first;
  const char* second;  // "" = no second line
  float accent;
  float shown_glow;
  float gloss;
};

class SkinCardLines : public UiFixture, public testing::WithParamInterface<SkinCase> {};

// The kills move up to the first line when there is no rank, and take the "или" prefix only when
// they follow one. Either accent amount above zero turns the shader's accent on as a plain 1,
// while the glow passes through unchanged.
TEST_P(SkinCardLines, LockLinesAndSwatchFollowTheSkin) {
  const SkinCase& c = GetParam();
  auto skin = eng::make_ref<WeaponSkin>();
  skin->id = c.factory ? "factory" : "test";
  skin->title = "Проба";
  skin->factory = c.factory;
  skin->unlock_rank = c.rank;
  skin->unlock_kills = c.kills;
  skin->base_roughness = c.roughness;
  skin->accent_edges = c.accent_edges;
  skin->accent_parts = c.accent_parts;
  skin->accent_glow = c.glow;
  skin->pulse_period = 1.5f;
  skin->weave = 0.7f;
  auto* card = add(std::make_unique<SkinCard>());
  card->setup(skin);
  // The swatch gets its size from the layout pass, so the rect_size comparison below needs a frame
  // first.
  frame();

  EXPECT_EQ(card->get_title()->get_text(), "Проба");
  EXPECT_EQ(card->get_lock_label(0)->get_text(), c.first);
  EXPECT_EQ(card->get_lock_label(1)->get_text(), c.second);
  // Wrapped in std::string so that the text is compared; two bare const char* would compare
  // addresses.
  EXPECT_EQ(card->get_lock_label(1)->is_visible(), std::string(c.second) != "");
  EXPECT_FLOAT_EQ(param(*card, "accent"), c.accent);
  EXPECT_FLOAT_EQ(param(*card, "glow"), c.shown_glow);
  // The expected gloss fits 1 - 1.3 * roughness with a floor of 0.1: roughness 0.35 gives 1 -
  // 0.455 = 0.545, and 0.8 would give -0.04, so it stays at 0.1. The factory skin shows a fixed
  // 0.5 whatever its roughness.
  EXPECT_NEAR(param(*card, "gloss"), c.gloss, 1e-5);
  EXPECT_FLOAT_EQ(param(*card, "pulse_period"), 1.5f);
  EXPECT_FLOAT_EQ(param(*card, "weave"), 0.7f);
  // rect_size follows the swatch as it is laid out.
  const eng::ShaderParam* rect = card->get_swatch_material()->get_shader_parameter("rect_size");
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(std::get<Vector2>(*rect), card->get_swatch()->get_size());
  EXPECT_GE(card->get_swatch()->get_size().y, 36.0f);
}

// Each case covers one branch: which lock lines exist, the noun's form after a number (21 takes
// the singular, 25 and 10 do not), the gloss at its floor and ceiling, accent by parts or by
// edges, and the factory skin dropping its accent. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Skins, SkinCardLines,
    testing::Values(
        SkinCase{"RankOnly", 2, 0, false, 0.35f, 0.0f, 0.0f, 0.0f, "Капрал", "", 0, 0, 0.545f},
        SkinCase{"RankOrKills", 2, 25, false, 0.35f, 0.0f, 0.0f, 0.0f, "Капрал", "или 25 убийств",
                 0, 0, 0.545f},
        SkinCase{"KillsOnly", 0, 10, false, 0.2f, 0.0f, 0.0f, 0.0f, "10 убийств", "", 0, 0, 0.74f},
        SkinCase{"TwentyOneKills", 0, 21, false, 0.35f, 0.0f, 0.0f, 0.0f, "21 убийство", "", 0, 0,
                 0.545f},
        SkinCase{"RoughCoat", 0, 0, false, 0.8f, 0.0f, 0.0f, 0.0f, "", "", 0, 0, 0.1f},
        SkinCase{"AccentParts", 0, 0, false, 0.0f, 0.0f, 0.5f, 1.5f, "", "", 1, 1.5f, 1.0f},
        SkinCase{"AccentEdges", 4, 50, false, 0.3f, 0.6f, 0.0f, 2.0f, "Лейтенант", "или 50 убийств",
                 1, 2.0f, 0.61f},
        SkinCase{"FactoryIgnoresItsAccent", 0, 0, true, 0.9f, 1.0f, 1.0f, 3.0f, "", "", 0, 0,
                 0.5f}),
    [](const testing::TestParamInfo<SkinCase>& i) { return std::string(i.param.name); });

TEST_F(UiFixture, ALockedSkinCardIsNeverSelectedAndSaysWhenItOpens) {
  auto skin = eng::make_ref<WeaponSkin>();
  skin->id = "legend";
  skin->title = "Легенда";
  skin->description = "Для лучших";
  skin->unlock_rank = 7;
  auto* card = add(std::make_unique<SkinCard>());
  card->setup(skin);

  // Asks for both states at once: the lock wins, and the card ends neither selected nor pressed.
  card->set_state(/*is_locked=*/true, /*is_selected=*/true);
  frame();
  EXPECT_TRUE(card->is_locked());
  EXPECT_FALSE(card->is_selected());
  EXPECT_FALSE(card->is_pressed());
  EXPECT_TRUE(card->get_lock_overlay()->is_visible());
  EXPECT_FLOAT_EQ(param(*card, "locked"), 1.0f);
  // Ranks count from 0 in the data and from 1 in the text, so unlock_rank 7 reads as the 8th. A
  // blank line parts the lock sentence from the description.
  EXPECT_EQ(card->get_tooltip_text(),
            "Легенда\nДля лучших\n\nЗакрыт. Откроется со 8-го звания («легенда арены»).");

  // The same card must drop every trace of the lock: the overlay, the shader's flag and the last
  // tooltip paragraph.
  card->set_state(/*is_locked=*/false, /*is_selected=*/true);
  EXPECT_TRUE(card->is_selected());
  EXPECT_TRUE(card->is_pressed());
  EXPECT_FALSE(card->get_lock_overlay()->is_visible());
  EXPECT_FLOAT_EQ(param(*card, "locked"), 0.0f);
  EXPECT_EQ(card->get_tooltip_text(), "Легенда\nДля лучших");

  // The catalogue's rank-or-record skin names both ways to open it, all in lower case.
  card->setup(WeaponSkins::get_skin("tactical_carbon"));
  card->set_state(/*is_locked=*/true, /*is_selected=*/false);
  const std::string tip = card->get_tooltip_text();
  // Only the start of the sentence is matched, up to the number 25, so the wording after it can
  // change without failing here.
  EXPECT_NE(tip.find("\n\nЗакрыт. Откроется со 3-го звания («капрал») или при рекорде 25 "),
            std::string::npos)
      << tip;
}

TEST_F(UiFixture, SkinCardTitleColourFollowsItsStateAndThePointer) {
  auto* row = add(std::make_unique<eng::HBoxContainer>("Row"));
  row->set_position(Vector2(100, 100));
  row->set_size(Vector2(400, 90));
  auto* card = add(std::make_unique<SkinCard>(), row);
  auto* other = add(std::make_unique<SkinCard>(), row);
  card->setup(WeaponSkins::get_skin("crimson_pulse"));
  other->setup(WeaponSkins::get_skin("factory"));
  card->set_state(false, false);
  other->set_state(false, false);
  frame();
  // Half of the 400 px row, less any gap, must go to each card; the pointer checks below need two
  // cards with real, separate areas.
  EXPECT_GT(card->get_size().x, 150.0f);  // the two share the row

  struct Case {
    bool locked, selected, hovered;
    Color color;
  };
  // Selection outranks hover, hover outranks the lock's colour, and the lock outranks selection.
  // So a selected card keeps its colour under the pointer, while a locked one still lights up.
  const Case cases[] = {
      {false, false, false, SkinCard::TEXT},        {false, false, true, SkinCard::TEXT_HOVER},
      {false, true, false, SkinCard::TEXT_SELECTED}, {false, true, true, SkinCard::TEXT_SELECTED},
      {true, false, false, SkinCard::TEXT_LOCKED},  {true, false, true, SkinCard::TEXT_HOVER},
      {true, true, false, SkinCard::TEXT_LOCKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locked << c.selected << c.hovered);
    // The pointer goes to the other card rather than nowhere, so a case without hover also tests
    // that this card is really left.
    hover(c.hovered ? static_cast<eng::Control*>(card) : other);
    card->set_state(c.locked, c.selected);
    EXPECT_TRUE(title_color(*card).is_equal_approx(c.color, 1e-4));
    // The highlight depends on the pointer alone, also on a locked or selected card.
    EXPECT_FLOAT_EQ(param(*card, "highlight"), c.hovered ? 1.0f : 0.0f);
  }
  // Moving the pointer away repaints the card without a new state.
  card->set_state(false, false);
  // No set_state comes between these two moves, so only the card's own reaction to the pointer
  // leaving can restore the colour.
  hover(card);
  hover(other);
  EXPECT_TRUE(title_color(*card).is_equal_approx(SkinCard::TEXT, 1e-4));
}

TEST_F(UiFixture, APressAnywhereOnASkinCardReachesIt) {
  auto* card = add(std::make_unique<SkinCard>());
  card->set_position(Vector2(100, 100));
  card->set_size(Vector2(140, 90));
  card->setup(WeaponSkins::get_skin("gold_standard"));
  // A locked card must still emit pressed, and the padlock overlay is now visible in the way of
  // the first click.
  card->set_state(true, false);
  int presses = 0;
  card->pressed.connect([&] { ++presses; });
  frame();
  // Both clicks aim at children of the card, so the test fails if a child keeps the press for
  // itself.
  click(card->get_swatch());  // over the swatch and the padlock
  click(card->get_title());
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(card->has_focus());
}

TEST_F(UiFixture, ASkinCardShakeReturnsToItsPlaceAndARepeatStartsThereAgain) {
  auto* card = add(std::make_unique<SkinCard>());
  card->set_position(Vector2(100, 100));
  card->set_size(Vector2(140, 90));
  card->setup(WeaponSkins::get_skin("factory"));
  frame();
  eng::BoxContainer* content = card->get_content();
  EXPECT_FLOAT_EQ(content->get_position().x, SkinCard::BOX_MARGIN);

  card->shake();
  float lowest = 100.0f, highest = -100.0f;
  // 60 steps of 5 ms cover 0.3 s, which must hold the whole shake, since the content is expected
  // back at its margin right after the loop.
  for (int i = 0; i < 60; ++i) {  // fine steps, to catch each turn of the shake
    tree.step(0.005);
    lowest = std::min(lowest, content->get_position().x);
    highest = std::max(highest, content->get_position().x);
  }
  // Samples can fall just beside a turning point, hence the half pixel of tolerance around the
  // extremes of 8 and 0.
  EXPECT_NEAR(highest, 8.0f, 0.5f);
  EXPECT_NEAR(lowest, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(content->get_position().x, SkinCard::BOX_MARGIN);

  // Two quick shakes: the second starts from the place again, and the content ends there.
  card->shake();
  step(0.05);
  // Proves that the second shake really interrupts the first; without it the next check could pass
  // on a finished shake.
  EXPECT_NE(content->get_position().x, SkinCard::BOX_MARGIN);
  card->shake();
  // Checked before any step: shake() itself puts the content back. Starting from the displaced
  // position instead would let repeated shakes drift the box.
  EXPECT_FLOAT_EQ(content->get_position().x, SkinCard::BOX_MARGIN);
  step(0.5);
  EXPECT_FLOAT_EQ(content->get_position().x, SkinCard::BOX_MARGIN);
  // The width is kept: the shake moves the box, it does not squeeze it.
  EXPECT_FLOAT_EQ(content->get_size().x, card->get_size().x - 2.0f * SkinCard::BOX_MARGIN);
}

TEST_F(UiFixture, ThePadlockIsAShackleOverABodyWithAKeyhole) {
  auto* icon = add(std::make_unique<SkinCard::LockIcon>());
  frame();
  ASSERT_EQ(icon->get_size(), Vector2(9.0f, 11.0f));
  // The drawing is split at 46% of the height: top is 5.06 and body 5.94 of the 11 px.
  const float top = 0.46f * 11.0f, body = 11.0f - top;

  const auto arcs = lobby_test::drawn(*icon, Type::ARC);
  ASSERT_EQ(arcs.size(), 1u);
  // A radius of 2.7 around x = 4.5 runs from 1.8 to 7.2, inside the 9 px width.
  EXPECT_NEAR(arcs[0]->radius, 2.7f, 1e-4);
  EXPECT_NEAR(arcs[0]->center.x, 4.5f, 1e-4);
  EXPECT_NEAR(arcs[0]->center.y, top, 1e-4);
  // With y pointing down, angles grow clockwise on screen, so pi to 2 pi is the upper half circle.
  EXPECT_NEAR(arcs[0]->start_angle, std::numbers::pi_v<float>, 1e-4);  // the left point,
  EXPECT_NEAR(arcs[0]->end_angle, 2.0f * std::numbers::pi_v<float>, 1e-4);  // over the top
  EXPECT_EQ(arcs[0]->point_count, 13);
  EXPECT_FLOAT_EQ(arcs[0]->width, 1.6f);
  EXPECT_TRUE(arcs[0]->antialiased);

  const auto rects = lobby_test::drawn(*icon, Type::RECT);
  ASSERT_EQ(rects.size(), 2u);  // the body, then the keyhole's bar
  EXPECT_NEAR(rects[0]->rect.position.x, 0.0f, 1e-4);
  // The body starts half a pixel below the arc's centre, at 5.56, and is 5.44 high, so it ends
  // exactly at the icon's bottom edge, 11.
  EXPECT_NEAR(rects[0]->rect.position.y, top + 0.5f, 1e-4);
  EXPECT_NEAR(rects[0]->rect.size.x, 9.0f, 1e-4);
  EXPECT_NEAR(rects[0]->rect.size.y, body - 0.5f, 1e-4);
  EXPECT_TRUE(rects[0]->color.is_equal_approx(SkinCard::LockIcon::COLOR, 1e-4));
  EXPECT_TRUE(rects[1]->color.is_equal_approx(SkinCard::LockIcon::KEYHOLE, 1e-4));
  EXPECT_NEAR(rects[1]->rect.size.y, 0.34f * body, 1e-4);
  const auto circles = lobby_test::drawn(*icon, Type::CIRCLE);
  ASSERT_EQ(circles.size(), 1u);
  // The keyhole's round part sits at 5.06 + 0.42 * 5.94, about 7.55, and the bar checked above is
  // about 2.02 high.
  EXPECT_NEAR(circles[0]->center.y, top + 0.42f * body, 1e-4);
  EXPECT_FLOAT_EQ(circles[0]->radius, 1.1f);
}

// The search text is a space, the name and a semicolon, so "accent" is not satisfied by
// "accent_color;". A declaration with anything between name and semicolon, such as a default
// value, would not match.
TEST(SkinSwatchShader, LoadsWithEveryParameterItReads) {
  const auto shader = eng::load_canvas_shader(SkinCard::SWATCH_SHADER);
  ASSERT_NE(shader, nullptr);
  for (const char* name : {"rect_size", "light_color", "dark_color", "trim_color", "accent_color",
                           "accent", "glow", "pulse_period", "weave", "gloss", "locked",
                           "highlight"})
    EXPECT_NE(shader->code.find(std::string(" ") + name + ";"), std::string::npos) << name;
}

}  // namespace
