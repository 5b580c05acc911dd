// The battle trackers: the kill series, the experience awards and the match statistics,
// fed by real weapons firing at test targets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "scripts/kill_streak.h"
#include "scripts/match_stats.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/tests/weapon_world.h"
#include "scripts/weapon_slots.h"

namespace {

using eng::Vector3;

// The three trackers as the main scene wires them, over slots holding a rifle and a shotgun,
// with their signals in one log. Frames of 0.1 s keep the clock on tenths.
struct Trackers {
  static constexpr double FRAME = 0.1;

  WeaponWorld w;
  // The scene under `w` owns the slots, guns and trackers once they are moved in, so these raw
  // pointers stay valid only as long as `w` does.
  WeaponSlots* slots = nullptr;
  ShootingWeapon* rifle = nullptr;
  ShootingWeapon* shotgun = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  MatchStats* stats = nullptr;
  eng::Ref<PlayerProfile> profile = eng::make_ref<PlayerProfile>();
  std::vector<std::string> log;

  // The log connects after the trackers are already in the scene, and the expected lines of the
  // tests rest on that order: an award is logged ahead of the kill that earned it. Moving the
  // connections up would reorder the log.
  explicit Trackers(std::int64_t xp = 0, bool with_profile = true) {
    profile->xp = xp;
    auto s = std::make_unique<WeaponSlots>();
    slots = s.get();
    auto* arms_parent = w.camera;
    for (const char* name : {"Rifle", "Shotgun"}) {
      auto gun = std::make_unique<ShootingWeapon>(name);
      gun->camera = w.camera;
      // A fixed seed makes the pellet spread the same on each run, so tests can rely on where the
      // pellets land.
      gun->get_random().set_seed(5);
      auto* view = arms_parent->add_child(std::make_unique<eng::Node3D>(std::string(name) + "V"));
      gun->view = view;
      gun->arms = view->add_child(make_clip_arms(rifle_clips()));
      (std::string(name) == "Rifle" ? rifle : shotgun) = s->add_child(std::move(gun));
    }
    shotgun->pellets = 3;
    shotgun->spread_degrees = 12.0f;
    w.world.scene->add_child(std::move(s));
    slots->reset(0);

    auto k = std::make_unique<KillStreak>();
    k->slots = slots;
    streak = w.world.scene->add_child(std::move(k));
    auto r = std::make_unique<RankProgress>();
    r->streak = streak;
    // Left unset, the profile exercises the path where awards have nowhere to go.
    if (with_profile) r->profile = profile;
    ranks = w.world.scene->add_child(std::move(r));
    auto m = std::make_unique<MatchStats>();
    m->slots = slots;
    m->streak = streak;
    m->ranks = ranks;
    stats = w.world.scene->add_child(std::move(m));

    // A kill may come without a weapon; it is logged with "-" in place of the name.
    streak->kill.connect([this](Weapon* weapon, bool head, int n) {
      log.push_back(eng::sprintf("kill %s %s %d", weapon ? weapon->get_name() : std::string("-"),
                                 head ? "head" : "body", n));
    });
    streak->combo.connect([this](int n) { log.push_back(eng::sprintf("combo %d", n)); });
    streak->streak_ended.connect([this](int n) { log.push_back(eng::sprintf("ended %d", n)); });
    ranks->xp_gained.connect([this](int amount, std::string_view reason, std::int64_t total) {
      log.push_back(eng::sprintf("xp %d %s %d", amount, std::string(reason), total));
    });
    ranks->rank_up.connect([this](int rank) { log.push_back(eng::sprintf("rank_up %d", rank)); });
  }

  void run(double seconds) {
    // Adding a half rounds to the nearest frame. A plain cast would lose one whenever the division
    // lands just below a whole number, as 0.3 / 0.1 does; here run(3.9) steps 39 frames.
    const int n = static_cast<int>(seconds / FRAME + 0.5);
    for (int i = 0; i < n; ++i) w.world.step(FRAME);
  }
  void clear() { log.clear(); }
};

// ---- kill series

TEST(KillStreak, KillsWithinTheWindowMakeOneSeriesThatEndsAfterAFullWindow) {
  Trackers t;
  // The window is 4 s and restarts in full at each kill: the kills fall at 0, 3.9 and 7.8 s, so
  // the third joins although it is far more than one window after the first.
  t.streak->register_kill(t.rifle, false);
  t.run(3.9);
  t.streak->register_kill(t.rifle, true);
  t.run(3.9);
  t.streak->register_kill(t.shotgun, false);
  EXPECT_EQ(t.streak->streak, 3);
  EXPECT_NEAR(t.streak->get_time_left(), 4.0, 1e-9);
  EXPECT_NEAR(t.streak->get_time_fraction(), 1.0, 1e-9);
  t.run(3.9);
  EXPECT_EQ(t.streak->streak, 3);
  // 0.1 s of the 4 s is left, and 0.1 / 4 = 0.025.
  EXPECT_NEAR(t.streak->get_time_fraction(), 0.025, 1e-6);
  t.run(0.1);  // the whole window has passed
  EXPECT_EQ(t.streak->streak, 0);
  // The best series outlives the series itself; only the count and the timer return to zero.
  EXPECT_EQ(t.streak->best_streak, 3);
  EXPECT_EQ(t.streak->get_time_left(), 0.0);
  const std::vector<std::string> series{"kill Rifle body 1",   "kill Rifle head 2", "combo 2",
                                        "kill Shotgun body 3", "combo 3",           "ended 3"};
  std::vector<std::string> seen;
  // Awards share the log, so lines starting with "xp" or "rank" are dropped. rfind with position 0
  // matches at the start of the line only.
  for (const std::string& line : t.log)
    if (line.rfind("xp", 0) != 0 && line.rfind("rank", 0) != 0) seen.push_back(line);
  EXPECT_EQ(seen, series);
}

// The window's far edge is exclusive: a kill at 3.9 s extends the series, one at exactly 4.0 s
// does not.
TEST(KillStreak, AKillFourSecondsOnStartsANewSeries) {
  Trackers t;
  t.streak->register_kill(t.rifle, false);
  t.run(4.0);
  t.streak->register_kill(t.rifle, false);
  EXPECT_EQ(t.streak->streak, 1);
  EXPECT_EQ(t.streak->best_streak, 1);
}

TEST(KillStreak, APausedSceneFreezesTheWindow) {
  Trackers t;
  t.streak->register_kill(t.rifle, false);
  t.w.world.tree.set_paused(true);
  // A hundred frames, two and a half windows long, pass while paused, yet the next kill still
  // counts as the second.
  t.run(10.0);
  t.w.world.tree.set_paused(false);
  EXPECT_EQ(t.streak->streak, 1);
  t.streak->register_kill(t.rifle, false);
  EXPECT_EQ(t.streak->streak, 2);
}

TEST(KillStreak, ResetEndsARunningSeriesAndOnlyThat) {
  Trackers t;
  // With no series running there is nothing to end, so no signal is expected.
  t.streak->reset();
  EXPECT_TRUE(t.log.empty());
  t.streak->register_kill(t.rifle, false);
  t.streak->register_kill(t.rifle, false);
  t.clear();
  t.streak->reset();
  EXPECT_EQ(t.log, std::vector<std::string>{"ended 2"});
  // Unlike a series that runs out, a reset wipes the best series as well.
  EXPECT_EQ(t.streak->best_streak, 0);
  t.streak->register_kill(t.rifle, false);
  EXPECT_EQ(t.streak->streak, 1);  // the old series' last kill is forgotten too
}

TEST(KillStreak, Titles) {
  // Both 4 and 6 give the same title, so the last title is not tied to a count of exactly 4.
  const std::pair<int, std::string_view> cases[] = {
      {0, ""},        {1, ""},       {2, "Двойное убийство"}, {3, "Тройное убийство"},
      {4, "Безумие"}, {6, "Безумие"}};
  for (const auto& [count, title] : cases) EXPECT_EQ(KillStreak::title_for(count), title) << count;
}

// The fraction is the time left over the window, so a zero window must yield 0.0 and not a
// division by zero.
TEST(KillStreak, AWindowOfZeroHasNoFraction) {
  Trackers t;
  t.streak->window = 0.0;
  t.streak->register_kill(t.rifle, false);
  EXPECT_EQ(t.streak->get_time_fraction(), 0.0);
}

// ---- experience awards

TEST(RankProgress, AHeadshotThatExtendsASeriesGivesTheKillAwardThenTheSeriesAward) {
  Trackers t(290);
  // This kill only opens the series. Its 10 points are undone below, so that the headshot alone
  // carries the total over the rank's threshold: 290 + 15 = 305, then 305 + 20 = 325.
  t.streak->register_kill(t.rifle, false);
  t.profile->xp = 290;  // as if that first kill had been earlier
  t.ranks->reset();
  t.clear();
  t.streak->register_kill(t.rifle, true);
  // The rank tracker hears `kill` and `combo` before the log does.
  const std::vector<std::string> expected{"xp 15 headshot 305", "rank_up 2", "kill Rifle head 2",
                                          "xp 20 combo 325", "combo 2"};
  EXPECT_EQ(t.log, expected);
  // 15 + 20; the first kill's 10 is gone because the reset cleared the battle's sum.
  EXPECT_EQ(t.ranks->battle_xp, 35);
}

// An award that crosses several thresholds gives one rank_up with the final rank. Zero and
// negative amounts leave no trace, neither a log line nor `changed`.
TEST(RankProgress, AnAwardAnnouncesOnlyTheRankItReaches) {
  struct Case {
    std::int64_t xp;
    int amount;
    const char* reason;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {950, 150, "victory", {"xp 150 victory 1100", "rank_up 4"}},
      {3990, 100, "boss", {"xp 100 boss 4090", "rank_up 7"}},
      {4090, 100, "boss", {"xp 100 boss 4190"}},
      {0, 310, "wave", {"xp 310 wave 310", "rank_up 2"}},  // two thresholds at once
      {100, 0, "wave", {}},
      {100, -5, "wave", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(eng::sprintf("%d + %d", static_cast<int>(c.xp), c.amount));
    // Fresh trackers for each case, so neither rank nor log carries over.
    Trackers t(c.xp);
    int changed = 0;
    t.ranks->changed.connect([&] { ++changed; });
    t.ranks->award(c.amount, c.reason);
    EXPECT_EQ(t.log, c.expected);
    // An empty expectation marks an ignored award; any other must raise `changed` exactly once,
    // even when it also raises the rank.
    EXPECT_EQ(changed, c.expected.empty() ? 0 : 1);
  }
}

// The series does not depend on the profile, so the kill is still announced; only the awards
// disappear.
TEST(RankProgress, WithoutAProfileAwardsAreIgnored) {
  Trackers t(0, /*with_profile=*/false);
  int changed = 0;
  t.ranks->changed.connect([&] { ++changed; });
  t.streak->register_kill(t.rifle, true);
  t.ranks->award(100, "wave");
  EXPECT_EQ(t.log, std::vector<std::string>{"kill Rifle head 1"});
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(t.ranks->battle_xp, 0);
}

// ---- match statistics

TEST(MatchStats, AShotCountsOneHitHoweverManyTargetsItStruck) {
  Trackers t;
  // A target in each quadrant round the shotgun's line: its four pellets fall one in each.
  t.shotgun->pellets = 4;
  for (int i = 0; i < 4; ++i) {
    // The corners run (+,+), (-,+), (-,-), (+,-). Each 1.2 wide box is centred 0.61 off the axis
    // and so spans 0.01 to 1.21, leaving a 0.02 gap in the middle through which the rifle's shot
    // passes.
    const Vector3 corner((i == 0 || i == 3) ? 1.0f : -1.0f, i < 2 ? 1.0f : -1.0f, 0.0f);
    t.w.add_target(eng::sprintf("T%d", i), WeaponWorld::EYE + Vector3(0, 0, -5) + corner * 0.61f,
                   {1.2f, 1.2f, 0.1f});
  }
  int hits = 0;
  t.shotgun->hit_confirmed.connect([&](bool, bool, float, const Vector3&) { ++hits; });
  t.shotgun->_shoot();
  // The signal comes once per target struck, so the statistics must fold these four into a single
  // hit.
  EXPECT_EQ(hits, 4);
  EXPECT_EQ(t.stats->shots, 1);
  EXPECT_EQ(t.stats->hits, 1);
  t.rifle->_shoot();  // between the targets: nothing
  EXPECT_EQ(t.stats->shots, 2);
  EXPECT_EQ(t.stats->hits, 1);
  EXPECT_DOUBLE_EQ(t.stats->get_accuracy(), 0.5);
  t.stats->count_throw();  // a grenade into an empty room
  t.stats->count_blast(0);
  EXPECT_EQ(t.stats->shots, 3);
  EXPECT_EQ(t.stats->hits, 1);
  t.stats->count_throw();
  // A blast that reached two targets adds one hit, not two, just as a shot does.
  t.stats->count_blast(2);
  EXPECT_EQ(t.stats->hits, 2);
}

TEST(MatchStats, KillsComeFromTheSeriesAndXpIsSortedByReason) {
  Trackers t(300);
  auto* target = t.w.add_target("T", WeaponWorld::EYE + Vector3(0, 0, -5), {1, 0.6f, 0.1f}, true);
  // Low enough for a single rifle shot to kill, so the first kill arrives through the real hit
  // path.
  target->health = 30;
  t.rifle->_shoot();                         // a body kill: "kill" 10
  // Registered directly, without firing: this is why the summary shows two kills but one shot.
  t.streak->register_kill(t.shotgun, true);  // "headshot" 15, "combo" 20
  t.ranks->award(40, "wave");
  // The caller's count of 1 is below the two kills tracked, so the tracked number wins; further
  // down, 7 beats it. The larger is used either way.
  const MatchStats::Summary s = t.stats->summary(1, 62.5);
  EXPECT_EQ(s.kills, 2);
  EXPECT_EQ(s.headshots, 1);
  EXPECT_DOUBLE_EQ(s.headshot_ratio, 0.5);
  EXPECT_EQ(s.shots, 1);
  EXPECT_EQ(s.hits, 1);
  EXPECT_DOUBLE_EQ(s.accuracy, 1.0);
  EXPECT_EQ(s.best_streak, 2);
  EXPECT_DOUBLE_EQ(s.seconds, 62.5);
  // 10 + 15 + 20 + 40 = 85, taking the total from 300 to 385. Kill and headshot awards share one
  // bucket (25), the combo has its own (20), and "wave" falls under the mode (40).
  EXPECT_EQ(s.xp_gained, 85);
  EXPECT_EQ(s.xp_start, 300);
  EXPECT_EQ(s.xp_end, 385);
  EXPECT_EQ(s.xp_kills, 25);
  EXPECT_EQ(s.xp_combo, 20);
  EXPECT_EQ(s.xp_mode, 40);
  EXPECT_EQ(t.stats->summary(7, 0).kills, 7);  // the caller's larger count

  t.stats->reset();
  const MatchStats::Summary z = t.stats->summary(0, 0);
  EXPECT_EQ(z.kills + z.headshots + z.shots + z.hits + z.xp_kills + z.xp_combo + z.xp_mode, 0);
  // With no shots and no kills the ratios must be 0, not the NaN of 0 / 0.
  EXPECT_EQ(z.accuracy, 0.0);
  EXPECT_EQ(z.headshot_ratio, 0.0);
}

// Slots, streak and ranks all stay null here. The kills then come from the caller's count alone,
// and the experience fields stay at zero.
TEST(MatchStats, WithoutCollaboratorsTheSummaryHasZeros) {
  WeaponWorld w;
  auto* stats = w.world.scene->add_child(std::make_unique<MatchStats>());
  const MatchStats::Summary s = stats->summary(5, 10.0);
  EXPECT_EQ(s.kills, 5);
  EXPECT_EQ(s.best_streak, 0);
  EXPECT_EQ(s.xp_gained, 0);
  EXPECT_EQ(s.xp_start, 0);
  EXPECT_EQ(s.xp_end, 0);
}

}  // namespace
