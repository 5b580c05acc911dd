// The network overlay: its notices, the death panel's texts and countdown, and the
// scoreboard's rules (when it is open, how its rows sort, its heading, clock and place).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/control.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_protocol.h"
#include "scripts/tests/player_world.h"

namespace {

using eng::Dictionary;
using eng::Vector2;

// The overlay over a screen of `size`, in a tree whose input is the game's (the mouse captured).
struct FeedWorld {
  // Declared before `ui`, which is built on its tree. Members are destroyed in reverse order, so
  // the canvas viewport goes before the tree it refers to.
  PlayerWorld world{nullptr};
  eng::CanvasViewport ui{world.tree};
  NetFeed* feed = nullptr;

  explicit FeedWorld(Vector2 size = {1280.0f, 720.0f}) {
    const eng::Vector2i pixels(static_cast<int>(size.x), static_cast<int>(size.y));
    // The root gets its size before the overlay is added, so the overlay's first step already runs
    // on the screen under test.
    static_cast<eng::Viewport*>(world.tree.get_root())->size = pixels;
    // Beside the 3D world, as the main scene's interface is: no canvas lives below 3D nodes.
    eng::Node* interface = world.tree.get_root()->add_child(std::make_unique<eng::Node>("Ui"));
    auto* layer = interface->add_child(std::make_unique<eng::CanvasLayer>("Overlay"));
    feed = layer->add_child(std::make_unique<NetFeed>());
    world.step();
  }
  // This body runs before the members are destroyed, so the `Ui` branch is freed while both the
  // tree and the canvas viewport still exist. The overlay goes with its branch, and `feed` must
  // not be used after that.
  ~FeedWorld() {
    world.tree.set_current_scene(nullptr);
    if (eng::Node* ui_node = world.tree.get_root()->get_node("Ui")) ui_node->free();
  }
};

// The name and the rank are the same in every row, so neither can decide an order the sorting test
// expects.
Dictionary entry(int team, int kills, int deaths, int xp, bool human = false) {
  return Dictionary{{"name", "x"},      {"human", human}, {"team", team}, {"kills", kills},
                    {"deaths", deaths}, {"rank", 1},      {"xp", xp}};
}

// Seconds are rounded up before they are split into minutes, so 59.0001 becomes 60 and carries
// over to "1:00", and 61.2 becomes 62, "1:02". The result is also bounded: 1e300 stops at
// 2147483647 s, the largest 32-bit int, which is 35791394 full minutes and 7 s. NaN and negative
// infinity read as zero.
TEST(NetFeed, ClockTextRoundsUpAndNeverGoesBelowZero) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{0.0, "0:00"}, Case{-5.0, "0:00"}, Case{0.2, "0:01"},
                        Case{61.2, "1:02"}, Case{600.0, "10:00"}, Case{59.0001, "1:00"},
                        Case{NAN, "0:00"}, Case{-INFINITY, "0:00"}, Case{1e300, "35791394:07"}})
    EXPECT_EQ(NetFeed::clock_text(c.seconds), c.text) << c.seconds;
}

TEST(NetFeed, RowsSortByTeamOwnFirstThenKillsDeathsExperienceAndSlot) {
  FeedWorld w;
  eng::Array list{
      entry(0, 5, 2, 100),  // 0
      entry(0, 5, 1, 100),  // 1: fewer deaths than 0
      entry(0, 5, 1, 250),  // 2: more experience than 1
      entry(0, 7, 9, 0),    // 3: most kills of team 0
      entry(0, 5, 1, 250),  // 4: ties 2 all through: the lower slot first
      entry(1, 1, 0, 0),    // 5
      entry(1, 6, 3, 0),    // 6
      entry(1, 3, 2, 0),    // 7
      Dictionary{},         // 8: nothing known, team by its slot
      entry(1, 0, 0, 10),   // 9
  };
  // Slots are positions in this list, and the expected orders below are written in them. The empty
  // row 8 counts as zero kills, deaths and experience, so it comes last in team 1, after row 9,
  // which has 10 experience.
  w.feed->begin("Тарвен", 6, list);
  struct Case {
    int team;
    std::vector<int> order;
  };
  // Each team is sorted by itself and the own one goes on top. With -1 no team is known and the
  // two are mixed: row 6 with its 6 kills then lands between row 3 with 7 and the four rows with
  // 5.
  for (const Case& c :
       {Case{1, {6, 7, 5, 9, 8, 3, 2, 4, 1, 0}}, Case{0, {3, 2, 4, 1, 0, 6, 7, 5, 9, 8}},
        Case{-1, {3, 6, 2, 4, 1, 0, 7, 5, 9, 8}}}) {
    w.feed->my_team = c.team;
    std::vector<int> slots;
    for (const NetFeed::Row& r : w.feed->scoreboard_rows()) slots.push_back(r.slot);
    EXPECT_EQ(slots, c.order) << "own team " << c.team;
  }
  // Pings are looked up by slot and not by place on the board: slot 1 reads 80, wherever its row
  // was sorted to. `dead` is keyed by slot too, and a slot absent from it counts as living.
  w.feed->pings = {40, 80};
  w.feed->dead = {{1, true}};
  const std::vector<NetFeed::Row> rows = w.feed->scoreboard_rows();
  // The result of the search is dereferenced unchecked, so this may be asked only for slots 0 to
  // 9, which the orders above have found on the board. The row is returned as a copy.
  const auto row = [&](int slot) {
    return *std::find_if(rows.begin(), rows.end(),
                         [slot](const auto& r) { return r.slot == slot; });
  };
  EXPECT_EQ(row(1).ping, 80);
  EXPECT_EQ(row(2).ping, -1) << "past the table: unknown";
  EXPECT_TRUE(row(1).dead);
  EXPECT_FALSE(row(0).dead);
  EXPECT_EQ(row(8).team, 1);
  EXPECT_EQ(row(8).name, "");
}

// The top is half of the space left over, but at least 104. On a 1080 px screen (1080 - 564) / 2 =
// 258 stands; on 720 px (720 - 536) / 2 = 92 is raised to 104, and on 400 px the negative -82 is
// too. The two widths tried, 1280 and 960, both leave room for the full 800 px.
TEST(NetFeed, TheBoardIsCentredButItsTopNeverRisesAbove104Pixels) {
  struct Case {
    Vector2 screen;
    int team;
    float top;
    float height;
  };
  // Ten rows: 74 + 26 + 10 × 36 + 36 + 2 × 34 with a team, 10 × 40 and no headers without.
  for (const Case& c :
       {Case{{1280, 400}, 0, 104.0f, 564.0f}, Case{{1280, 1080}, 0, 258.0f, 564.0f},
        Case{{1280, 720}, -1, 104.0f, 536.0f}, Case{{960, 1200}, -1, 332.0f, 536.0f}}) {
    FeedWorld w(c.screen);
    w.feed->begin("Склады", 0, eng::Array(10, Dictionary{}));
    w.feed->my_team = c.team;
    // The match and the team are set after the constructor's step and nothing steps again, so the
    // layout is run by hand before the rectangle is read.
    w.ui.update_layout(/*force=*/true);
    const eng::Rect2 board = w.feed->scoreboard_rect();
    EXPECT_EQ(board.position.y, c.top) << c.screen.y;
    EXPECT_EQ(board.size.y, c.height) << c.screen.y;
    EXPECT_EQ(board.size.x, std::min(800.0f, c.screen.x - 40.0f));
    EXPECT_EQ(board.position.x, std::round((c.screen.x - board.size.x) / 2.0f));
  }
}

TEST(NetFeed, TheScoreboardOpensWithTheKeyTheToggleAndTheMatchEnd) {
  FeedWorld w;
  EXPECT_FALSE(w.feed->is_scoreboard_open()) << "hidden before a match";
  // The key goes down before the match begins and stays down, so `begin` alone opens the board,
  // with neither a new press nor a step in between.
  w.world.hold(eng::Key::Tab);
  w.world.step();
  EXPECT_FALSE(w.feed->is_scoreboard_open()) << "still hidden";
  w.feed->begin("Тарвен", 2, eng::Array(10, Dictionary{}), "TRV-7K2M");
  EXPECT_TRUE(w.feed->is_scoreboard_open()) << "Tab held with the mouse captured";
  w.world.run(0.2);
  EXPECT_EQ(w.feed->get_scoreboard_opacity(), 1.0f) << "faded in over 0.12 s";
  // Only the mouse mode changes here, with no step, so the open state has to follow the current
  // mode at once.
  w.world.display.mouse_set_mode(eng::MouseMode::Visible);
  EXPECT_FALSE(w.feed->is_scoreboard_open()) << "the key counts only in the battle";
  w.world.display.mouse_set_mode(eng::MouseMode::Captured);
  w.world.release(eng::Key::Tab);
  w.world.step();
  EXPECT_FALSE(w.feed->is_scoreboard_open());
  // 0.06 s is half of the 0.12 s fade, so the board is caught on its way out. The bounds are wide
  // because time moves in whole frames.
  w.world.run(0.06);
  EXPECT_GT(w.feed->get_scoreboard_opacity(), 0.3f);
  EXPECT_LT(w.feed->get_scoreboard_opacity(), 0.7f);

  w.feed->show_scoreboard = true;
  EXPECT_TRUE(w.feed->is_scoreboard_open()) << "the touch toggle";
  w.feed->show_scoreboard = false;
  w.feed->show_match_end();
  EXPECT_TRUE(w.feed->is_scoreboard_open()) << "the match has ended";
  w.feed->hide_match_end();
  EXPECT_FALSE(w.feed->is_scoreboard_open());
  w.feed->show_scoreboard = true;
  // `clear` drops the toggle and the own team, and sets the opacity to 0 at once instead of fading
  // it out.
  w.feed->clear();
  EXPECT_FALSE(w.feed->show_scoreboard);
  EXPECT_FALSE(w.feed->is_scoreboard_open());
  EXPECT_EQ(w.feed->get_scoreboard_opacity(), 0.0f);
  EXPECT_EQ(w.feed->my_team, -1);
}

// The clock needs a known team in the heading and rounds up as `clock_text` does: 599.2 s left
// reads 10:00. In the verdict the score is indexed by team, so {41, 60} seen from team 1 is "60 :
// 41". A winner of -1 is a draw, the own team a victory, the other a defeat.
TEST(NetFeed, TheHeadingTellsTheClockThenTheVerdictWithTheOwnScoreFirst) {
  FeedWorld w;
  w.feed->begin("Тарвен", 6, eng::Array(10, Dictionary{}));
  EXPECT_EQ(w.feed->scoreboard_heading(), "Таблица матча") << "no team known";
  w.feed->my_team = 1;
  w.feed->match_left = 599.2;
  EXPECT_EQ(w.feed->scoreboard_heading(), "Таблица матча  ·  10:00");
  struct Case {
    int winner;
    const char* heading;
  };
  w.feed->show_match_end();
  for (const Case& c : {Case{-1, "Ничья  ·  60 : 41"}, Case{1, "Победа  ·  60 : 41"},
                        Case{0, "Поражение  ·  60 : 41"}}) {
    w.feed->match_info =
        Dictionary{{"phase", 1}, {"score", eng::Array{41, 60}}, {"winner", c.winner}};
    EXPECT_EQ(w.feed->scoreboard_heading(), c.heading);
  }
  // Only team 0 has a score here, so the own team 1 reads as 0 and still stands first. The phase
  // is absent too, and the verdict is told without it.
  w.feed->match_info = Dictionary{{"score", eng::Array{7}}, {"winner", 0}};
  EXPECT_EQ(w.feed->scoreboard_heading(), "Поражение  ·  0 : 7") << "a missing score is 0";
}

TEST(NetFeed, NoticesKeepTheNewestFourInTheirKindsColourAndLiveTheirTime) {
  FeedWorld w;
  w.feed->begin("Тарвен", 0, {});
  w.feed->add_notice("первый", "join");
  w.feed->add_notice("второй", "leave");
  w.feed->add_notice("третий", "что-то");
  w.feed->add_notice("четвёртый", "join");
  w.feed->add_notice("пятый", "leave");
  // This is a reference to the overlay's own list, newest first, so the later checks see notices
  // come and go without asking for it again.
  const auto& notices = w.feed->get_notices();
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices.front().text, "пятый");
  EXPECT_EQ(notices.back().text, "второй") << "the oldest went at once";
  EXPECT_EQ(notices[0].color, w.feed->leave_color);
  EXPECT_EQ(notices[1].color, w.feed->join_color);
  EXPECT_EQ(notices[2].color, w.feed->accent) << "an unknown kind";
  // The waits add up to 5.6 s for the older notices, just past their 5.5 s, while the sixth is
  // only 2.6 s old and stays. Another 3.0 s brings it to 5.6 s as well.
  w.world.run(3.0);
  w.feed->add_notice("шестой", "join");
  w.world.run(2.6);
  ASSERT_EQ(notices.size(), 1u) << "5.5 s each";
  EXPECT_EQ(notices.front().text, "шестой");
  w.world.run(3.0);
  EXPECT_TRUE(notices.empty());
}

TEST(NetFeed, TheDeathPanelCountsThreeTwoOneAndNeverShowsZero) {
  FeedWorld w;
  w.feed->begin("Тарвен", 0, {});
  w.feed->show_death({.killer = "[БОТ] Гром", .weapon = 0}, NetProtocol::RESPAWN_TIME);
  // A text is recorded only when it differs from the one before, so the list holds the changes and
  // not the 240 frames. A "0" shown for even a single frame would appear in it.
  std::vector<std::string> seen;
  for (int i = 0; i < 60 * 4; ++i) {
    const std::string text = w.feed->countdown_text();
    if (seen.empty() || seen.back() != text) seen.push_back(text);
    w.world.step();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Возрождение через 3", "Возрождение через 2",
                                            "Возрождение через 1", "Возрождение…"}));
  EXPECT_TRUE(w.feed->is_death_shown()) << "it waits at 0 for the server's respawn";
  EXPECT_EQ(w.feed->get_respawn_left(), 0.0);
  w.feed->show_match_end();
  EXPECT_FALSE(w.feed->is_death_shown()) << "the match end hides it at once";
}

TEST(NetFeed, TheDeathPanelNamesTheKillerOrTheCauseAndTheKillersHealth) {
  FeedWorld w;
  w.feed->begin("Тарвен", 0, {});
  struct Case {
    NetFeed::DeathRecord record;
    const char* title;
    const char* health;  // "" when the panel has no health line
  };
  // The health is rounded up, so 37.2 shows 38, and it is capped at 100. Zero and NaN both read as
  // a killer who died too. Without a killer's name the title tells the cause: the own grenade if
  // `self` is set, otherwise just the death.
  const Case cases[] = {
      {{.killer = "Синий", .killer_health = 37.2},
       "Вас ликвидировал Синий",
       "Здоровье противника: 38 HP"},
      {{.killer = "Синий", .killer_health = 0.0}, "Вас ликвидировал Синий", "Противник тоже погиб"},
      {{.killer = "Синий", .killer_health = 500.0},
       "Вас ликвидировал Синий",
       "Здоровье противника: 100 HP"},
      {{.killer = "Синий", .killer_health = NAN}, "Вас ликвидировал Синий", "Противник тоже погиб"},
      {{.killer = "", .self = true}, "Вы подорвались на своей гранате", ""},
      {{.killer = "", .killer_health = -1.0}, "Вы погибли", ""},
  };
  for (const Case& c : cases) {
    // The panel is not hidden between the cases, so each record has to replace the one before it
    // completely.
    w.feed->show_death(c.record, 3.0);
    EXPECT_EQ(w.feed->death_title(), c.title);
    if (*c.health) {
      EXPECT_EQ(w.feed->killer_health_text(), c.health) << c.title;
    }
    w.world.step();
  }
  w.feed->hide_death();
  EXPECT_FALSE(w.feed->is_death_shown());
}

}  // namespace
