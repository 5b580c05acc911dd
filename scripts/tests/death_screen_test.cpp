// The result screen: scenes/death_screen in a paused tree with the canvas viewport, its buttons
// pressed by mouse clicks and the Enter key scripted on the fake display, on the virtual clock.

#include "scripts/death_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/menu_theme.h"
#include "scripts/rank_icon.h"
#include "scripts/ranks.h"
#include "scripts/xp_bar.h"

namespace {

using eng::Color;
using eng::Vector2;

// Every test builds the result scene afresh, opens it with made-up match numbers, steps the tree
// by fixed frames and reads labels, colours and animation values back from the named nodes. Clicks
// and keys go into the fake display and take effect in the next step, and the two request signals
// end in plain counters. Time passes just when a test steps, so the expected values below are sums
// of delays and durations in 1/60 s frames. The input singletons and the scene registry outlive a
// test, so setup resets the input before it makes the screen.
constexpr double FRAME = 1.0 / 60.0;

// Fields not set here keep the Summary's own defaults; a test fills in further ones before it
// opens the screen.
MatchStats::Summary stats_of(int kills, double seconds) {
  MatchStats::Summary s;
  s.kills = kills;
  s.seconds = seconds;
  return s;
}

// Member order matters: the platform input and the viewport are built on the tree and the display,
// so they are declared after them and destroyed before them. The log capture comes first and
// therefore outlives the rest.
class ResultScreen : public testing::Test {
 public:
  // The scene must be registered before it can be instantiated by its path. The pause comes before
  // the first step, so no test ever steps the screen in a running tree.
  void SetUp() override {
    eng::InputMap::get() = eng::InputMap::make_default();
    eng::Input::get().reset();
    register_death_screen_scene(eng::SceneRegistry::global());
    auto* scene = tree.set_current_scene(std::make_unique<eng::Node>("Scene"));
    screen = static_cast<DeathScreen*>(
        scene->add_child(eng::SceneRegistry::global().instantiate("scenes/death_screen")));
    screen->play_again_requested.connect([this] { ++again; });
    screen->lobby_requested.connect([this] { ++lobby; });
    tree.set_paused(true);  // as the game does under the result screen
    step();
  }
  // An error logged during the test fails it even when its own expectations hold. This runs before
  // the members are destroyed, so errors from their destruction are not looked at.
  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
  }
  void step() { tree.step(FRAME); }
  // Rounds to the nearest whole frame, so that a quotient just below an integer does not lose one:
  // 0.15 s is 9 frames, 0.08 s is 4.8 and becomes 5.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) step();
  }
  // Null when the name is missing or the node is of another type. The helpers below dereference
  // the result at once, so a renamed node crashes the test rather than failing an expectation.
  template <class T = eng::Label>
  T* node(const char* name) const {
    return dynamic_cast<T*>(screen->find_child(name));
  }
  std::string text(const char* name) const { return node(name)->get_text(); }
  // Part names such as "Note" and "Value" repeat under several tiles, so the tile is found first
  // and the part is searched for inside it.
  std::string tile(const char* tile, const char* part) const {
    return dynamic_cast<eng::Label*>(screen->find_child(tile)->find_child(part))->get_text();
  }
  Color color(const char* name) const { return node(name)->get_theme_color("font_color"); }
  // The layout is brought up to date first, because opening shows and hides controls and a stale
  // rectangle would put the click beside the button. Press and release are both scripted before
  // the one step.
  void click(const char* button) {
    ui.update_layout();
    const Vector2 at = node<eng::Control>(button)->get_global_rect().get_center();
    display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, at));
    display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, at));
    step();
  }
  void key(eng::Key k) {
    display.script_input(eng::InputEventKey(k, true));
    display.script_input(eng::InputEventKey(k, false));
    step();
  }

  eng::LogCapture logs;
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  // Borrowed: the node belongs to the tree.
  DeathScreen* screen = nullptr;
  int again = 0;
  int lobby = 0;
};

TEST_F(ResultScreen, StartsHiddenWithTheSceneDefeatLook) {
  EXPECT_FALSE(screen->is_visible());
  EXPECT_FALSE(screen->is_open());
  EXPECT_EQ(text("Title"), "ВЫ ПОГИБЛИ");
  EXPECT_EQ(text("KillsCaption"), "УБИЙСТВА");
  EXPECT_FALSE(node<eng::ColorRect>("Backdrop")->is_visible()) << "an amount of 0 draws nothing";
  EXPECT_EQ(node<eng::Button>("PlayAgainButton")->get_text(), "ЕЩЁ РАЗ");
}

// The endless fight's record line against the record held at the start.
TEST_F(ResultScreen, TheEndlessRecordLine) {
  // Read before the first open, while the label still has the scene's colour. The plain cases
  // follow the accented ones on the same screen, so they also prove that the accent is taken off
  // again.
  const Color scene = color("RecordLabel");
  // Beating the record needs strictly more kills. A former record of 0 is not mentioned, and 0
  // against 0 counts as falling short by 0 and not as a repeat. Otherwise the line gives the gap:
  // 9 − 4 = 5.
  struct Case {
    int kills, record;
    const char* line;
    bool accent;
  } cases[] = {
      {12, 9, "Новый личный рекорд!  Прежний — 9", true},
      {12, 0, "Новый личный рекорд!", true},
      {9, 9, "Повторён личный рекорд — 9", false},
      {0, 0, "Личный рекорд: 0  ·  не хватило 0", false},
      {4, 9, "Личный рекорд: 9  ·  не хватило 5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    screen->open(c.kills, c.record, 95.0, "Тарвен");
    EXPECT_EQ(text("KillsValue"), std::to_string(c.kills));
    EXPECT_EQ(text("RecordLabel"), c.line);
    EXPECT_EQ(color("RecordLabel"), c.accent ? screen->accent_color : scene);
  }
  EXPECT_EQ(text("Kicker"), "БОЙ ОКОНЧЕН  ·  ТАРВЕН");
  screen->open(3, 1, 95.0);
  EXPECT_EQ(text("Kicker"), "БОЙ ОКОНЧЕН");
}

TEST_F(ResultScreen, WithoutStatisticsTheTimeStandsInTheFooterAndTheCardHides) {
  // Part seconds are cut off, not rounded: 95.7 s reads 1:35.
  screen->open(3, 1, 95.7);
  EXPECT_EQ(text("TimeLabel"), "Время в бою — 1:35");
  EXPECT_TRUE(node("TimeLabel")->is_visible());
  EXPECT_TRUE(node<eng::Control>("FooterGap")->is_visible());
  EXPECT_FALSE(node<eng::Control>("Stats")->is_visible());
  // With a summary the time moves to the statistics card, and the footer label and its gap go.
  screen->open(3, 1, 95.7, "", stats_of(3, 95.7));
  EXPECT_FALSE(node("TimeLabel")->is_visible());
  EXPECT_FALSE(node<eng::Control>("FooterGap")->is_visible());
  EXPECT_TRUE(node<eng::Control>("Stats")->is_visible());
  EXPECT_EQ(text("DurationLabel"), "Время в бою — 1:35");
  EXPECT_FALSE(node<eng::Control>("KillsTile")->is_visible()) << "the kills are the main number";
}

TEST_F(ResultScreen, TileNotesAndTheExperienceBreakdown) {
  // The rate is kills × 60 / seconds with a decimal comma: 7 × 60 / 95 = 4.42, shown as 4,4. At
  // 19.5 s the note gives the duration instead, at 20 s already the rate. A best streak of 1 is no
  // streak, and the breakdown leaves out sources worth 0, with a hint when nothing is left.
  struct Case {
    int kills;
    double seconds;
    int best_streak;
    int xp_kills, xp_combo, xp_mode;
    const char* kills_note;
    const char* streak_value;
    const char* streak_note;
    const char* breakdown;
  } cases[] = {
      {7, 95.0, 1, 70, 0, 0, "4,4 в минуту", "—", "серий не было", "Убийства +70"},
      {3, 19.5, 5, 30, 40, 25, "за 0:19", "×5", "Безумие",
       "Убийства +30  ·  Серии +40  ·  Режим +25"},
      {0, 20.0, 2, 0, 0, 25, "0,0 в минуту", "×2", "Двойное убийство", "Режим +25"},
      {0, 0.0, 0, 0, 0, 0, "за 0:00", "—", "серий не было",
       "Опыт даётся за убийства, серии и задачи режима"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kills_note);
    MatchStats::Summary s = stats_of(c.kills, c.seconds);
    s.best_streak = c.best_streak;
    s.xp_kills = c.xp_kills;
    s.xp_combo = c.xp_combo;
    s.xp_mode = c.xp_mode;
    s.hits = 5;
    s.shots = 13;
    // Unlike open(), a mode's result does not make the kills the main number, so their tile stays.
    screen->open_result(BattleMode::ResultSummary{}, "", s);
    EXPECT_TRUE(node<eng::Control>("KillsTile")->is_visible());
    EXPECT_EQ(tile("KillsTile", "Note"), c.kills_note);
    EXPECT_EQ(tile("HeadshotTile", "Note"), "от всех убийств");
    EXPECT_EQ(tile("AccuracyTile", "Note"), "5 из 13 в цель");
    EXPECT_EQ(tile("StreakTile", "Value"), c.streak_value);
    EXPECT_EQ(tile("StreakTile", "Note"), c.streak_note);
    EXPECT_EQ(text("XpBreakdown"), c.breakdown);
  }
}

TEST_F(ResultScreen, TheTilesCountUpAfterTheirDelay) {
  MatchStats::Summary s = stats_of(7, 95.0);
  s.headshots = 3;
  s.headshot_ratio = 3.0 / 7.0;
  s.hits = 38;
  s.shots = 100;
  s.accuracy = 0.38;
  screen->open_result(BattleMode::ResultSummary{}, "", s);
  EXPECT_EQ(tile("KillsTile", "Value"), "0");
  EXPECT_EQ(tile("AccuracyTile", "Value"), "0%");
  run(0.15);
  EXPECT_FLOAT_EQ(screen->get_count_progress(), 0.0f) << "still waiting";
  // 0.5 s in all, of which 0.2 s is the delay: 1 − 0.625³ ≈ 0.756. The tolerance of 0.03 covers
  // about one frame at this point of the curve.
  run(0.35);  // 0.3 s into the 0.8 s count, cubic ease-out
  const float t = screen->get_count_progress();
  EXPECT_NEAR(t, 1.0f - std::pow(1.0f - 0.3f / 0.8f, 3.0f), 0.03f);
  // Uses the progress just read and not the ideal one, so a frame's difference cannot upset the
  // rounding; near 0.756 it is 5.29, shown as 5.
  EXPECT_EQ(tile("KillsTile", "Value"), std::to_string(static_cast<int>(std::lround(7 * t))));
  // 1.1 s in all, past the end at 0.2 + 0.8 s.
  run(0.6);
  EXPECT_FLOAT_EQ(screen->get_count_progress(), 1.0f);
  EXPECT_EQ(tile("KillsTile", "Value"), "7");
  EXPECT_EQ(tile("HeadshotTile", "Value"), "3");
  EXPECT_EQ(tile("HeadshotTile", "Extra"), "43%");
  EXPECT_EQ(tile("AccuracyTile", "Value"), "38%");
}

// 90 to 320 XP passes two ranks: 1.1 + 2 × 0.5 s of fill, the badge flashing at each.
TEST_F(ResultScreen, ExperienceAcrossTwoRanksFillsLongerAndFlashesTwice) {
  MatchStats::Summary s = stats_of(10, 120.0);
  s.xp_start = 90;
  s.xp_end = 320;
  s.xp_gained = 230;
  s.xp_kills = 230;
  EXPECT_DOUBLE_EQ(screen->xp_fill_duration(s), 2.1);
  auto* bar = node<XpBar>("XpBar");
  auto* badge = node<RankIcon>("RankIcon");
  screen->open(10, 4, 120.0, "", s);
  EXPECT_EQ(text("RankTitle"), "НОВОБРАНЕЦ");
  EXPECT_EQ(text("XpGained"), "+0 XP");
  EXPECT_EQ(text("XpProgress"), "90 / 100 XP  ·  до «Рядовой» — 10");
  // The base is the part of the rank held before the match: 90 of 100.
  EXPECT_FLOAT_EQ(bar->get_base(), 0.9f);
  EXPECT_FLOAT_EQ(node<eng::Label>("RankUpLabel")->get_modulate().a, 0.0f);

  int flashes = 0;
  float last_flash = 0.0f;
  double filled_at = -1.0;
  bool base_zero_after_first = true;
  // Sampled after each frame, since a flash fades again and a look at the end would miss it. The
  // 3.4 s cover the 0.5 s wait, the 2.1 s fill and the 0.5 s glow.
  for (double t = 0.0; t < 3.4; t += FRAME) {
    step();
    // Counts upward crossings of 0.95, so a flash that stays bright for several frames counts
    // once.
    if (badge->get_flash() > 0.95f && last_flash < 0.95f) ++flashes;
    last_flash = badge->get_flash();
    // Past the first rank-up the bar shows a rank entered during this match, so nothing in it was
    // held before.
    if (screen->get_shown_rank() >= 1 && bar->get_base() != 0.0f) base_zero_after_first = false;
    // t is the time before the step, hence the added frame.
    if (filled_at < 0.0 && screen->get_xp_progress() >= 1.0f) filled_at = t + FRAME;
  }
  EXPECT_EQ(flashes, 2);
  EXPECT_TRUE(base_zero_after_first);
  EXPECT_NEAR(filled_at, 0.5 + 2.1, 0.03);
  EXPECT_EQ(screen->get_shown_rank(), 2);
  EXPECT_EQ(text("RankTitle"), "КАПРАЛ");
  EXPECT_EQ(color("RankTitle"), Ranks::color(2));
  EXPECT_EQ(text("XpGained"), "+230 XP");
  EXPECT_EQ(text("XpProgress"), "320 / 600 XP  ·  до «Сержант» — 280");
  EXPECT_NEAR(bar->get_fill(), Ranks::progress(320), 1e-6f);
  EXPECT_FLOAT_EQ(node<eng::Label>("RankUpLabel")->get_modulate().a, 1.0f);
  EXPECT_NEAR(bar->get_glow(), 0.0f, 1e-6f) << "the glow ran out 0.5 s after the fill";
}

TEST_F(ResultScreen, WithoutExperienceTheRankBlockStandsAtItsStartAndNeverGlows) {
  MatchStats::Summary s = stats_of(2, 40.0);
  s.xp_start = s.xp_end = 4000;
  auto* bar = node<XpBar>("XpBar");
  // A marker value: if the screen wrote any other glow to the bar, even 0, the check after the run
  // would see it.
  bar->set_glow(0.3f);
  screen->open(2, 4, 40.0, "", s);
  run(3.0);
  EXPECT_FLOAT_EQ(screen->get_xp_progress(), 0.0f);
  EXPECT_FLOAT_EQ(bar->get_glow(), 0.3f);
  EXPECT_EQ(text("RankTitle"), "ЛЕГЕНДА АРЕНЫ");
  EXPECT_EQ(text("XpProgress"), "4000 XP  ·  высшее звание");
  EXPECT_FLOAT_EQ(bar->get_base(), 0.0f) << "the last rank has no base";
  EXPECT_FLOAT_EQ(bar->get_fill(), 1.0f);
  EXPECT_FLOAT_EQ(node<RankIcon>("RankIcon")->get_flash(), 0.0f);
}

TEST_F(ResultScreen, TheVictoryLookAndAHighlightedDefeat) {
  BattleMode::ResultSummary won;
  won.kicker = "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА";
  won.title = "ПОБЕДА!";
  won.victory = true;
  won.caption = "ВРЕМЯ ГОНКИ";
  won.value = "01:23.5";
  won.record = "Новый рекорд!  Первое прохождение";
  won.highlight = true;
  won.footer = "Этапов пройдено — 5 из 5";
  // The defeat colours are taken before the victory repaints them; the defeat opened afterwards on
  // the same screen must bring them back.
  const Color defeat_title = color("Title");
  const Color defeat_bar = node<eng::ColorRect>("AccentBar")->get_color();
  screen->open_result(won, "Склад");
  EXPECT_EQ(text("Kicker"), "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА  ·  СКЛАД");
  EXPECT_EQ(text("Title"), "ПОБЕДА!");
  EXPECT_EQ(text("KillsCaption"), "ВРЕМЯ ГОНКИ");
  EXPECT_EQ(text("KillsValue"), "01:23.5");
  EXPECT_EQ(color("Title"), screen->victory_color);
  EXPECT_EQ(color("RecordLabel"), screen->victory_color);
  EXPECT_EQ(node<eng::ColorRect>("AccentBar")->get_color(), screen->victory_color);
  const auto* tint = node<eng::ColorRect>("Backdrop")->get_material()->get_shader_parameter("tint");
  // A missing parameter gives null, so the test stops here instead of dereferencing it.
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(std::get<Color>(*tint), screen->victory_tint);
  EXPECT_EQ(text("TimeLabel"), "Этапов пройдено — 5 из 5");
  EXPECT_TRUE(node("TimeLabel")->is_visible());

  BattleMode::ResultSummary lost;
  lost.kicker = "БОЙ ОКОНЧЕН  ·  ВОЛНЫ ШТУРМА";
  lost.title = "ВЫ ПОГИБЛИ";
  lost.caption = "ДОШЛИ ДО ВОЛНЫ";
  lost.value = "6";
  lost.record = "Новый рекорд!  Прежний — волна 4";
  lost.highlight = true;
  screen->open_result(lost);
  EXPECT_EQ(color("Title"), defeat_title);
  EXPECT_EQ(node<eng::ColorRect>("AccentBar")->get_color(), defeat_bar);
  EXPECT_EQ(color("RecordLabel"), screen->accent_color);
  EXPECT_FALSE(node("TimeLabel")->is_visible()) << "an empty footer hides";
  lost.highlight = false;
  // With no caption of its own the summary gets the scene's, not the one left from the previous
  // opening.
  lost.caption.reset();
  screen->open_result(lost);
  EXPECT_NE(color("RecordLabel"), screen->accent_color);
  EXPECT_EQ(text("KillsCaption"), "УБИЙСТВА") << "the scene's caption by default";
}

TEST_F(ResultScreen, ButtonsByMouseAndEnterWhilePausedAndNothingWhileClosing) {
  screen->open(5, 9, 60.0);
  EXPECT_TRUE(screen->is_visible());
  run(0.4);
  EXPECT_NEAR(screen->get_opacity(), 1.0f, 1e-5f) << "faded in while the tree is paused";
  EXPECT_NEAR(screen->get_backdrop_amount(), 1.0f, 1e-5f);
  EXPECT_NEAR(node<eng::Control>("Panel")->get_scale().x, 1.0f, 1e-4f);
  EXPECT_TRUE(node<eng::Control>("PlayAgainButton")->has_focus());
  // Enter comes before the first click, while the focus is still where opening put it. A request
  // does not close the screen, so the later presses still count.
  key(eng::Key::Enter);
  EXPECT_EQ(again, 1);
  click("LobbyButton");
  EXPECT_EQ(lobby, 1);
  click("PlayAgainButton");
  EXPECT_EQ(again, 2);

  screen->close();
  EXPECT_FALSE(screen->is_open());
  // The click and the key take one frame each, so both fall early in the fade.
  click("PlayAgainButton");
  key(eng::Key::Enter);
  EXPECT_EQ(again, 2) << "a press during the closing fade asks nothing";
  EXPECT_TRUE(screen->is_visible());
  run(0.2);
  EXPECT_FALSE(screen->is_visible());
  EXPECT_FALSE(node<eng::ColorRect>("Backdrop")->is_visible());
}

TEST_F(ResultScreen, OpeningAgainMidCloseFadesBackInFromWhereItWas) {
  screen->open(5, 9, 60.0);
  run(0.5);
  screen->close();
  // Five frames, enough to be partly faded; the bounds below make sure that the reopening really
  // interrupts a close.
  run(0.08);
  const float mid = screen->get_opacity();
  EXPECT_GT(mid, 0.05f);
  EXPECT_LT(mid, 0.95f);
  screen->open(6, 9, 61.0);
  step();
  EXPECT_GE(screen->get_opacity(), mid - 1e-4f) << "not from 0: it was still showing";
  // Runs well past the moment at which the first close would have hidden the screen.
  run(0.5);
  EXPECT_TRUE(screen->is_visible()) << "the interrupted close never hides it";
  EXPECT_NEAR(screen->get_opacity(), 1.0f, 1e-5f);
  EXPECT_EQ(text("KillsValue"), "6");
}

// Whole seconds, cut off, with no hours: 725 = 12 × 60 + 5, and an hour reads 60:00. Negative time
// and NaN give 0:00; converting NaN to an integer is undefined in C++, so it must be caught before
// that.
TEST_F(ResultScreen, FormatTime) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{725.0, "12:05"}, {0.0, "0:00"},     {59.99, "0:59"},
               {-3.0, "0:00"},   {3600.5, "60:00"}, {NAN, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(DeathScreen::format_time(c.seconds), c.text) << c.seconds;
}

}  // namespace
