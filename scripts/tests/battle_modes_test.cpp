// The enemy spawner and the battle modes in a small world with light stand-in enemies (an
// Enemy with a box, a capsule and a sleeping brain), and the race time and summary texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/battle_mode.h"
#include "scripts/enemy_spawner.h"
#include "scripts/mercenary_ai.h"
#include "scripts/rank_progress.h"
#include "scripts/ranks.h"
#include "scripts/tests/enemy_world.h"

namespace {

using eng::Vector3;

constexpr const char* DUMMY = "tests/dummy_enemy";
constexpr const char* DUMMY_BOSS = "tests/dummy_boss";

std::unique_ptr<eng::Node> make_dummy(bool boss) {
  auto enemy = std::make_unique<Enemy>(boss ? "Boss" : "Dummy");
  auto* model = enemy->add_child(std::make_unique<eng::Node3D>("Model"));
  auto* mesh = model->add_child(std::make_unique<eng::MeshInstance3D>("Mesh"));
  mesh->set_mesh(eng::make_mesh(eng::box_arrays({0.5f, 1.8f, 0.5f})));
  // The box is 1.8 tall and centred on its node, so lifting it by half of that, 0.9, puts its
  // underside at the enemy's origin.
  mesh->set_position({0.0f, 0.9f, 0.0f});
  enemy->add_child(std::make_unique<eng::AnimatableBody3D>("Body"));
  std::unique_ptr<EnemyAI> ai;
  if (boss) {
    auto merc = std::make_unique<MercenaryAI>("AI");
    // The flag belongs to MercenaryAI, so it is set before the pointer is moved into the plain
    // EnemyAI one.
    merc->juggernaut = true;
    ai = std::move(merc);
  } else {
    ai = std::make_unique<EnemyAI>("AI");
  }
  ai->set_process_mode(eng::Node::ProcessMode::DISABLED);  // stand still
  enemy->add_child(std::move(ai));
  return enemy;
}

// A world with a floor, a target that acts as the player, and one marker per given position.
// Marker order matters: an enemy's spawn_point is the index into that list.
class SpawnerWorld : public EnemyWorld {
 public:
  EnemySpawner* spawner = nullptr;
  eng::Node3D* target = nullptr;
  std::vector<eng::Node3D*> markers;
  eng::LogCapture logs;

  // player_at defaults to the origin, so a marker's distance to the player can be read straight
  // from its coordinates in most tests.
  explicit SpawnerWorld(const std::vector<Vector3>& at, const Vector3& player_at = {}) {
    auto& scenes = eng::SceneRegistry::global();
    scenes.add(DUMMY, [] { return make_dummy(false); });
    scenes.add(DUMMY_BOSS, [] { return make_dummy(true); });
    add_box({0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f});
    target = scene->add_child(std::make_unique<eng::Node3D>("Target"));
    target->set_position(player_at);
    auto s = std::make_unique<EnemySpawner>();
    // Set before the spawner enters the tree, so that no battle begins until a test calls start()
    // or spawn_enemy() itself.
    s->auto_start = false;
    s->enemy_scene = scenes.get(DUMMY);
    s->player = target;
    spawner = scene->add_child(std::move(s));
    for (const Vector3& p : at) {
      auto* m = scene->add_child(std::make_unique<eng::Node3D>("Marker"));
      m->set_position(p);
      markers.push_back(m);
    }
    spawner->set_spawn_points(markers);
    // The flag is static and outlives a world. Setting it here also undoes a test that cleared it,
    // so a test that wants it false has to clear it after construction.
    ArenaNavigation::map_ready = true;  // no waiting (no mesh: every marker counts as reachable)
  }
  // The scene goes first, while the markers and the log capture still exist. The registry is
  // global, so the keys are taken out to keep them from reaching later tests.
  ~SpawnerWorld() {
    tree.set_current_scene(nullptr);
    eng::SceneRegistry::global().remove(DUMMY);
    eng::SceneRegistry::global().remove(DUMMY_BOSS);
  }

  // Lists the spawner's Enemy children in child order. Corpses and fading enemies are included
  // until they are queued for deletion; living() is the narrower list.
  std::vector<Enemy*> enemies() const {
    std::vector<Enemy*> out;
    for (eng::Node* c : spawner->get_children())
      if (auto* e = dynamic_cast<Enemy*>(c); e && !e->is_queued_for_deletion()) out.push_back(e);
    return out;
  }
  // The result is a separate vector of pointers, so a caller can kill enemies while looping over
  // it without disturbing the loop.
  std::vector<Enemy*> living() const {
    std::vector<Enemy*> out;
    for (Enemy* e : enemies())
      if (e->is_active()) out.push_back(e);
    return out;
  }
  // Converts seconds to whole frames at 60 per second: 0.65 gives 39. Rounding, not truncation,
  // keeps a product that lands just below a whole number from losing a frame.
  void run(double seconds) { step(static_cast<int>(std::lround(seconds * 60.0))); }
  // The damage is far above the largest health checked here, 2800 for the boss of wave 10, so one
  // hit kills. Tests read counters and signals right after it, without a step.
  static void kill(Enemy* e) { e->take_hit(100000.0f, -1); }
};

// ---- the spawner

TEST(EnemySpawner, FarMarkersComeFirstNearOnesWhenNothingElseAndTheLastDeathLast) {
  {  // the one marker within 12 m of the player is never taken while far ones are free
    SpawnerWorld world({{5, 0, 0}, {20, 0, 0}, {0, 0, 25}});
    // Thirty fixed seeds make the picks repeatable. The final set must be exactly {1, 2}: marker
    // 0, 5 m away, is never picked, and both far ones do turn up.
    std::set<int> used;
    for (int i = 0; i < 30; ++i) {
      world.spawner->get_random().set_seed(std::uint64_t(i + 1));
      Enemy* e = world.spawner->spawn_enemy();
      ASSERT_NE(e, nullptr);
      used.insert(e->spawn_point);
      // The stop and one frame free the marker again, so every round chooses among all three.
      // Otherwise the third round would be left with the near one.
      world.spawner->stop();
      world.step();
    }
    EXPECT_EQ(used, (std::set<int>{1, 2}));
  }
  {  // every free marker near: they are used
    // Both markers lie inside the 12 m radius, at 3 m and 4 m, so distance is a preference and not
    // a ban. The third call returns null because both are occupied.
    SpawnerWorld world({{3, 0, 0}, {0, 0, 4}});
    EXPECT_NE(world.spawner->spawn_enemy(), nullptr);
    EXPECT_NE(world.spawner->spawn_enemy(), nullptr);
    EXPECT_EQ(world.spawner->spawn_enemy(), nullptr) << "no free marker";
  }
  {  // the last death marker only as the only candidate
    SpawnerWorld world({{20, 0, 0}, {0, 0, 25}});
    // With respawning on, a replacement would appear during the three seconds below and occupy a
    // marker that the loop needs free.
    world.spawner->respawn_enabled = false;
    world.spawner->start(1);
    world.step(2);
    ASSERT_EQ(world.enemies().size(), 1u);
    // Copied before the kill, since the enemy is deleted during the wait below.
    const int dead_at = world.enemies()[0]->spawn_point;
    SpawnerWorld::kill(world.enemies()[0]);
    EXPECT_EQ(world.spawner->get_last_death_marker(), dead_at);
    world.run(3.0);  // the corpse is gone and frees its marker
    ASSERT_EQ(world.spawner->get_occupant(dead_at), nullptr);
    // In each round both markers are free. The first spawn must avoid the death marker whatever
    // the seed, and the second then has nothing else to take.
    for (int i = 0; i < 10; ++i) {
      world.spawner->get_random().set_seed(std::uint64_t(100 + i));
      Enemy* e = world.spawner->spawn_enemy();
      EXPECT_NE(e->spawn_point, dead_at);
      Enemy* only = world.spawner->spawn_enemy();
      EXPECT_EQ(only->spawn_point, dead_at) << "the only candidate left";
      // Removed without being killed, so no new death is recorded and dead_at stays the marker to
      // avoid in the next round.
      e->queue_free();
      only->queue_free();
      world.step();
    }
  }
}

TEST(EnemySpawner, StartsStopsAndRestarts) {
  {  // start(0): nothing spawns, started still comes; more than the markers: one per marker
    SpawnerWorld world({{20, 0, 0}, {0, 0, 25}, {-20, 0, 0}});
    int started = 0;
    world.spawner->started.connect(world.scene, [&started] { ++started; });
    world.spawner->start(0);
    world.step(3);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(world.enemies().empty());
    // Ten are asked for but there are three markers, so three enemies appear. The signal count
    // reaches 2 because a restart emits started again.
    world.spawner->restart(10);
    world.step(3);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(world.enemies().size(), 3u);
    EXPECT_EQ(world.spawner->alive_count(), 3);
  }
  {  // a stop while waiting for the navigation creates nothing and starts nothing
    SpawnerWorld world({{20, 0, 0}});
    // Cleared after the constructor, which sets it to true.
    ArenaNavigation::map_ready = false;
    int started = 0, stopped = 0;
    world.spawner->started.connect(world.scene, [&started] { ++started; });
    world.spawner->stopped.connect(world.scene, [&stopped] { ++stopped; });
    world.spawner->start();
    world.run(0.5);
    // is_running turns true as soon as the start is requested, while the started signal waits for
    // the navigation. The two differ during the wait.
    EXPECT_TRUE(world.spawner->is_running);
    world.spawner->stop();
    // Eleven seconds outlast the waiting limit, so a start that was merely delayed and not
    // cancelled by stop() would show up here.
    world.run(11.0);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(world.enemies().empty());
    // Without navigation the start gives up waiting after nav_wait_limit.
    world.spawner->start(1);
    // The two runs bracket the limit: nothing has started at 9.5 s, and at 10.1 s the battle is on
    // even though map_ready is still false.
    world.run(9.5);
    EXPECT_EQ(started, 0);
    world.run(0.6);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(world.enemies().size(), 1u);
  }
  {  // no markers: the warning, nothing runs
    // An empty marker list makes start() refuse at once: is_running is already false on the next
    // line, with no frame in between.
    SpawnerWorld world({});
    world.spawner->start();
    EXPECT_FALSE(world.spawner->is_running);
    EXPECT_TRUE(world.logs.contains(eng::LogLevel::WARNING,
                                    "EnemySpawner: у арены нет точек появления противников."));
  }
}

TEST(EnemySpawner, KillsAreCountedAndReplacedAfterTheDelayThatAPauseHolds) {
  SpawnerWorld world({{20, 0, 0}, {0, 0, 25}});
  std::vector<int> counts;
  std::vector<Enemy*> died;
  // Together the two handlers check signal order. On a kill, counts must grow before died does; if
  // enemy_died came first, the sizes would be 0 and 1.
  world.spawner->kills_changed.connect(world.scene, [&counts](int k) { counts.push_back(k); });
  world.spawner->enemy_died.connect(world.scene, [&](Enemy* e) {
    died.push_back(e);
    EXPECT_EQ(counts.size(), died.size()) << "kills_changed first";
  });
  world.spawner->start(1);
  world.step(2);
  Enemy* first = world.enemies().at(0);
  SpawnerWorld::kill(first);
  EXPECT_EQ(world.spawner->kills, 1);
  EXPECT_EQ(died, std::vector<Enemy*>{first});
  world.tree.set_paused(true);
  // Six seconds is twice the respawn delay, so a timer that ignored the pause would have produced
  // a replacement by now.
  world.run(6.0);
  EXPECT_EQ(world.spawner->alive_count(), 0) << "no replacement while paused";
  world.tree.set_paused(false);
  // Brackets the 3 s delay: none at 2.9 s, one at 3.1 s. None of the paused time counts towards
  // it.
  world.run(2.9);
  EXPECT_EQ(world.spawner->alive_count(), 0);
  world.run(0.2);
  EXPECT_EQ(world.spawner->alive_count(), 1) << "3 s of unpaused time after the kill";
  // The reset also emits kills_changed, with 0. From here counts is one longer than died, so
  // another kill in this test would fail the size check in the handler.
  world.spawner->reset_kills();
  EXPECT_EQ(counts.back(), 0);
  EXPECT_EQ(world.spawner->kills, 0);
}

TEST(EnemySpawner, NewSpawnPointsWhileRunningClearEverythingAtOnce) {
  SpawnerWorld world({{20, 0, 0}, {0, 0, 25}});
  int stopped = 0;
  world.spawner->stopped.connect(world.scene, [&stopped] { ++stopped; });
  world.spawner->start(2);
  world.step(2);
  ASSERT_EQ(world.enemies().size(), 2u);
  // Weak references turn empty when their node is deleted, so the checks below can tell which ones
  // went without touching freed memory.
  std::vector<eng::Weak<eng::Node>> flying;
  // The first four groups must be cleared. "other" is the control at index 4 and has to survive.
  for (const char* group : {"enemy_bolts", "enemy_tracers", "grenades", "explosions", "other"}) {
    auto* n = world.scene->add_child(std::make_unique<eng::Node3D>(group));
    n->add_to_group(group);
    flying.emplace_back(n);
  }
  // The same markers are passed again, so the call itself ends the battle, not a change in the
  // list. The stop is immediate and the nodes are gone a frame later.
  world.spawner->set_spawn_points(world.markers);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(world.spawner->is_running);
  world.step();
  EXPECT_TRUE(world.enemies().empty());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(flying[std::size_t(i)]) << i;
  EXPECT_TRUE(flying[4]) << "other groups stay";
  // Longer than the 3 s respawn delay, so a replacement still pending from before would be seen.
  world.run(4.0);
  EXPECT_TRUE(world.enemies().empty()) << "it does not start again";
}

TEST(EnemySpawner, AStopAfterAVictoryLeavesCorpsesAndFadesTheLiving) {
  SpawnerWorld world({{20, 0, 0}, {0, 0, 25}});
  world.spawner->start(2);
  world.step(2);
  Enemy* dead = world.enemies().at(0);
  Enemy* alive = world.enemies().at(1);
  SpawnerWorld::kill(dead);
  // The living enemy gets the 0.6 s fade. The corpse is left to its own timing, so it must not be
  // marked as vanishing.
  world.spawner->stop(0.6f, /*keep_corpses=*/true);
  EXPECT_FALSE(dead->is_vanishing());
  EXPECT_TRUE(alive->is_vanishing());
  // Both enemies are deleted during the runs below, so from here they are followed through weak
  // references and not the raw pointers.
  const eng::Weak<Enemy> corpse(dead), living(alive);
  world.run(0.65);
  EXPECT_FALSE(living);
  EXPECT_TRUE(corpse) << "the corpse finishes lying and fading by itself";
  world.run(1.0);
  EXPECT_FALSE(corpse);
}

TEST(EnemySpawner, ARelocationWithEveryMarkerTakenNeverLosesItsEnemy) {
  // Two markers and two enemies leave no free place. The replacement therefore has to take the
  // stranded enemy's own marker while that enemy is still fading out.
  SpawnerWorld world({{20, 0, 0}, {0, 0, 25}});
  world.spawner->respawn_enabled = false;
  world.spawner->start(2);
  world.step(2);
  Enemy* stranded = world.enemies().at(0);
  const int marker = stranded->spawn_point;
  world.spawner->relocate(stranded);
  EXPECT_TRUE(stranded->is_vanishing());
  // Read without a step in between: relocate() puts the new occupant in place at once, so the
  // marker is never seen empty.
  Enemy* replacement = world.spawner->get_occupant(marker);
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement, stranded);
  EXPECT_TRUE(replacement->is_active());
  // A blast in the fade still hurts the vanishing enemy.
  const float health = stranded->health;
  EXPECT_EQ(stranded->take_hit(30.0f, -1).result, HitResult::HIT);
  EXPECT_FLOAT_EQ(stranded->health, health - 30.0f);
  const eng::Weak<Enemy> old(stranded);
  world.run(0.6);
  EXPECT_FALSE(old);
  EXPECT_EQ(world.spawner->get_occupant(marker), replacement) << "its leaving frees nothing";
  // The replacement and the enemy that was not moved. The vanished one no longer counts as alive.
  EXPECT_EQ(world.spawner->alive_count(), 2);
  EXPECT_EQ(world.spawner->kills, 0) << "no kill counted";

  // Nothing for a dead enemy or a stopped spawner.
  SpawnerWorld::kill(replacement);
  // A corpse is not moved: the call changes nothing and the body keeps its normal end.
  world.spawner->relocate(replacement);
  EXPECT_FALSE(replacement->is_vanishing());
  Enemy* other = world.living().at(0);
  // No frame runs between this stop and the last check, so the pointer to the other enemy can
  // still be read.
  world.spawner->stop(0.0f, /*keep_corpses=*/true);
  world.spawner->relocate(other);
  EXPECT_FALSE(other->is_vanishing());
}

// ---- the battle modes

class ModeWorld : public SpawnerWorld {
 public:
  BattleMode* mode = nullptr;
  RankProgress* ranks = nullptr;
  // RankProgress and configure() get the same profile, so experience and records land in one
  // object that the tests can read.
  eng::Ref<PlayerProfile> profile = eng::make_ref<PlayerProfile>();
  std::vector<std::string> announced;  // kind: subtitle
  std::vector<Enemy*> bosses;
  int changes = 0, records = 0;

  // Ten markers are more than the eight enemies that the default max_alive allows, so in most
  // tests that cap is the limit and not the space.
  explicit ModeWorld(int markers = 10) : SpawnerWorld(ring(markers)) {
    ranks = scene->add_child(std::make_unique<RankProgress>("Ranks"));
    ranks->profile = profile;
    // The links to the spawner, the ranks and the boss scene are set before the mode enters the
    // tree. The boss scene can be looked up because the base constructor has already registered
    // it.
    auto m = std::make_unique<BattleMode>();
    m->enemies = spawner;
    m->ranks = ranks;
    m->juggernaut_scene = eng::SceneRegistry::global().get(DUMMY_BOSS);
    mode = scene->add_child(std::move(m));
    mode->announced.connect(scene,
                            [this](std::string_view kind, std::string_view, std::string_view title,
                                   std::string_view subtitle, double) {
                              // Stored as "kind: title / subtitle". An empty subtitle still leaves
                              // the separator, hence expected texts such as "stage: ЭТАП 1 ИЗ 5 /
                              // ".
                              announced.push_back(std::string(kind) + ": " + std::string(title) +
                                                  " / " + std::string(subtitle));
                            });
    mode->boss_changed.connect(scene, [this](Enemy* e) { bosses.push_back(e); });
    mode->changed.connect(scene, [this] { ++changes; });
    mode->record_changed.connect(scene, [this] { ++records; });
  }
  // Spreads n markers evenly on a circle of radius 30, beyond the 12 m near zone. One marker gives
  // (30, 0, 0); zero gives an empty list with no division. It is static because it runs before the
  // base class is constructed.
  static std::vector<Vector3> ring(int n) {
    std::vector<Vector3> out;
    for (int i = 0; i < n; ++i) {
      const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(n);
      out.emplace_back(30.0f * std::cos(a), 0.0f, 30.0f * std::sin(a));
    }
    return out;
  }
  // Kills every living enemy until the current wave is cleared.
  void clear_wave() {
    // The step after the kills lets reinforcements arrive, which the next pass kills in turn. The
    // guard ends the loop after 2000 frames, about 33 s, if no break comes.
    for (int guard = 0; guard < 2000 && !mode->in_break; ++guard) {
      for (Enemy* e : living()) kill(e);
      step();
    }
  }
  // Clears waves until wave n has started.
  void reach_wave(int n) {
    // Needs a mode that has begun and is still running, because the loop ends only when the wave
    // number rises. The extra 0.05 s is three frames, enough to pass the end of the break. Does
    // nothing if wave n is already reached.
    while (mode->wave < n) {
      clear_wave();
      run(mode->break_time + 0.05);
    }
  }
  float accuracy_of(const Enemy* e) const { return e->get_node_as<EnemyAI>("AI")->accuracy; }
};

TEST(BattleModeWaves, SizesBossesAccuracyAndBossHealthByWave) {
  ModeWorld world;
  // Raised above any size in the table, so the whole wave stands at once and can be counted. The
  // ten markers are just enough for wave 10.
  world.mode->max_alive = 32;
  world.mode->configure(BattleMode::WAVES, world.profile, "tarven");
  EXPECT_FALSE(world.spawner->respawn_enabled);
  world.mode->begin();
  EXPECT_EQ(world.mode->wave, 0) << "wave 1 waits for the spawner's start";
  world.step(2);
  // Ordinary sizes grow by one a wave, so 4 at wave 1 and 9 at wave 6; boss waves have sizes of
  // their own. Accuracy rises by 0.1 a wave: wave 5 gives 1 + 4 * 0.1 = 1.4.
  const struct {
    int wave, size;
    bool boss;
    float accuracy;
  } table[] = {{1, 4, false, 1.0f},
               {4, 7, false, 1.3f},
               {5, 5, true, 1.4f},
               {6, 9, false, 1.5f},
               {10, 10, true, 1.9f}};
  for (const auto& row : table) {
    world.reach_wave(row.wave);
    ASSERT_EQ(world.mode->wave, row.wave);
    world.run(0.1);
    EXPECT_EQ(world.mode->wave_size, row.size) << row.wave;
    EXPECT_EQ(world.mode->remaining(), row.size) << row.wave;
    Enemy* boss = world.mode->boss.get();
    int escorts = 0;
    for (Enemy* e : world.living()) {
      if (e == boss) continue;
      ++escorts;
      EXPECT_NEAR(world.accuracy_of(e), row.accuracy, 1e-5f) << row.wave;
    }
    // The boss counts towards wave_size, so wave 5 with size 5 is one boss and four escorts.
    EXPECT_EQ(escorts, row.boss ? row.size - 1 : row.size) << row.wave;
    if (row.boss) {
      ASSERT_NE(boss, nullptr) << row.wave;
      EXPECT_FALSE(boss->is_dead);
      EXPECT_FLOAT_EQ(boss->max_health, row.wave == 5 ? 2000.0f : 2800.0f);
      EXPECT_FLOAT_EQ(boss->health, boss->max_health);
      // A boss gets half of the wave's accuracy gain: at wave 5 that is 1 + 0.4 * 0.5 = 1.2 where
      // the escorts have 1.4.
      EXPECT_NEAR(world.accuracy_of(boss), 1.0f + (row.accuracy - 1.0f) * 0.5f, 1e-5f);
      EXPECT_TRUE(world.mode->is_boss_wave(row.wave));
    }
  }
  EXPECT_NEAR(world.accuracy_of(world.mode->boss.get()), 1.45f, 1e-5f) << "the boss of wave 10";
  // The boss falls: its experience and banner, before the escort.
  const std::int64_t xp = world.profile->xp;
  // The escort is still standing, so the wave is not cleared and the difference in experience is
  // the boss award alone.
  SpawnerWorld::kill(world.mode->boss.get());
  EXPECT_EQ(world.profile->xp - xp, Ranks::XP_BOSS);
  EXPECT_EQ(world.announced.back(), "boss_down: ДЖАГГЕРНАУТ УНИЧТОЖЕН / Добейте эскорт");

  ModeWorld never;
  // Zero turns boss waves off. Wave 5 then has the ordinary size of 8 instead of the boss wave's
  // 5.
  never.mode->boss_every = 0;
  never.mode->configure(BattleMode::WAVES, never.profile, "tarven");
  never.mode->begin();
  never.step(2);
  never.reach_wave(5);
  EXPECT_EQ(never.mode->wave_size, 8);
  EXPECT_EQ(never.mode->boss.get(), nullptr);
}

TEST(BattleModeWaves, AtMostMaxAliveAndReinforcementsSpacedAfterKills) {
  ModeWorld world;
  // More than max_alive, so six enemies of this wave have to wait for kills.
  world.mode->wave_base = 14;
  world.mode->configure(BattleMode::WAVES, world.profile, "tarven");
  world.mode->begin();
  world.step(2);
  EXPECT_EQ(world.mode->wave_size, 14);
  EXPECT_EQ(world.spawner->alive_count(), 8) << "max_alive at once";
  world.run(3.0);
  EXPECT_EQ(world.spawner->alive_count(), 8) << "never more than 8 alive";
  SpawnerWorld::kill(world.living().at(0));
  // living() is built anew for each call, so the second at(0) is another enemy. Both die in the
  // same frame, which leaves six alive.
  SpawnerWorld::kill(world.living().at(0));
  // Negative means not seen yet, so each time is recorded once: the return to 7 at about 1.5 s and
  // to 8 at about 1.9 s.
  double first = -1.0, second = -1.0;
  for (int frame = 1; frame <= 180; ++frame) {
    world.step();
    const int alive = world.spawner->alive_count();
    if (first < 0.0 && alive == 7) first = frame / 60.0;
    if (second < 0.0 && alive == 8) second = frame / 60.0;
  }
  EXPECT_NEAR(first, 1.5, 0.05) << "after a kill the next reinforcement waits 1.5 s";
  EXPECT_NEAR(second - first, 0.4, 0.05) << "and they come one per 0.4 s";
  // Eight at the start plus two reinforcements; the remaining four of the fourteen are still held
  // back.
  EXPECT_EQ(world.mode->wave_spawned, 10);
}

TEST(BattleModeWaves, AClearedWaveHealsAnnouncesAndCountsDownTheBreak) {
  // Clearing a wave heals 35 points but not beyond 100: 40 becomes 75, 80 gains just 20, and at
  // 100 the text says that health is full.
  const struct {
    float health;
    const char* subtitle;
  } table[] = {{100.0f, "Здоровье полное"}, {40.0f, "+35 здоровья"}, {80.0f, "+20 здоровья"}};
  for (const auto& row : table) {
    ModeWorld world;
    Player* p = world.spawn_player({0.0f, 0.0f, 0.0f});
    world.mode->player = p;
    world.mode->configure(BattleMode::WAVES, world.profile, "tarven");
    world.mode->begin();
    world.step(2);
    // Set after the wave has started and just before it is cleared, so the heal works from exactly
    // this value.
    p->health = row.health;
    world.clear_wave();
    ASSERT_TRUE(world.mode->in_break);
    EXPECT_EQ(world.announced.back(), std::string("wave_clear: ВОЛНА ПРОЙДЕНА / ") + row.subtitle);
    // The wave award is the whole total, so the four kills themselves added nothing to the profile
    // here.
    EXPECT_EQ(world.profile->xp, Ranks::XP_WAVE);
    // The break: changed at every whole second, held by a pause with the elapsed time.
    const int changes = world.changes;
    world.tree.set_paused(true);
    const double left = world.mode->break_left, elapsed = world.mode->elapsed;
    world.run(2.0);
    EXPECT_EQ(world.mode->break_left, left);
    EXPECT_EQ(world.mode->elapsed, elapsed);
    world.tree.set_paused(false);
    // Brackets the 5 s break: still wave 1 after 4.9 s, wave 2 after 5.05 s. The two paused
    // seconds before it do not count.
    world.run(4.9);
    EXPECT_EQ(world.mode->wave, 1);
    world.run(0.15);
    EXPECT_EQ(world.mode->wave, 2);
    EXPECT_GE(world.changes - changes, 5);
    EXPECT_EQ(world.announced.back(), "wave: ВОЛНА 2 / Противников: 5");
  }
}

TEST(BattleModeWaves, TheWaveRecordIsStoredWhenTheWaveStarts) {
  ModeWorld world;
  // Stored before configure(), which copies the best wave into record_wave_at_start. That copy is
  // what later waves are compared with.
  world.profile->submit_wave("tarven", 2);
  world.mode->configure(BattleMode::WAVES, world.profile, "tarven");
  EXPECT_EQ(world.mode->record_wave_at_start, 2);
  world.mode->begin();
  world.step(2);
  world.reach_wave(2);
  // Reaching wave 2 only equals the stored best, so no record is reported; wave 3 is the first to
  // beat it.
  EXPECT_EQ(world.records, 0);
  world.reach_wave(3);
  EXPECT_EQ(world.records, 1);
  EXPECT_EQ(world.profile->get_best_wave("tarven"), 3);
  world.mode->on_player_died();
  const int wave = world.mode->wave;
  // Killing the rest would normally clear the wave, and 10 s is twice the break, so wave 4 would
  // come if the mode were still running.
  for (Enemy* e : world.living()) SpawnerWorld::kill(e);
  world.run(10.0);
  EXPECT_EQ(world.mode->wave, wave) << "nothing moves after the death";
  const auto summary = world.mode->pause_summary(7);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->record, "Новый рекорд!");
  EXPECT_EQ(summary->caption, "ВОЛНА  ·  УБИЙСТВ 7");
}

TEST(BattleModeWaves, ARelocatedBossWithEveryMarkerTakenComesBackWithFullBossHealth) {
  ModeWorld world(1);
  world.mode->boss_every = 1;  // wave 1 is the boss alone
  world.mode->configure(BattleMode::WAVES, world.profile, "tarven");
  world.mode->begin();
  world.step(2);
  Enemy* boss = world.mode->boss.get();
  ASSERT_NE(boss, nullptr);
  // Damages the boss first, so that a replacement which inherited its health would show 1500 and
  // not 2000.
  boss->take_hit(500.0f, -1);
  world.spawner->relocate(boss);
  // mode->boss already points to the replacement when relocate() returns, and boss_changed has
  // been emitted for it. A pointer taken earlier still names the fading one.
  Enemy* again = world.mode->boss.get();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, boss);
  EXPECT_TRUE(boss->is_vanishing());
  EXPECT_FLOAT_EQ(again->health, 2000.0f);
  EXPECT_EQ(world.bosses.back(), again);
  world.run(1.0);
  const std::int64_t xp = world.profile->xp;
  // The replacement has to count as the boss in full: its death gives the award and the banner and
  // lets the wave end.
  SpawnerWorld::kill(again);
  EXPECT_EQ(world.profile->xp - xp, Ranks::XP_BOSS);
  EXPECT_EQ(world.announced.back().rfind("boss_down", 0), 0u);
  world.run(0.5);
  EXPECT_TRUE(world.mode->in_break) << "the boss wave is cleared";
}

TEST(BattleModeArms, FiveStagesAwardTheirExperienceAndTheBossWinsTheRace) {
  ModeWorld world;
  world.mode->configure(BattleMode::ARMS, world.profile, "tarven");
  EXPECT_TRUE(world.spawner->respawn_enabled);
  world.mode->begin();
  // The stage banner comes from begin() itself, with no frame in between, unlike wave 1, which
  // waits for the spawner.
  EXPECT_EQ(world.announced.back(), "stage: ЭТАП 1 ИЗ 5 / ");
  world.step(2);
  int won = 0;
  double seconds = 0.0;
  bool stored = false;
  world.mode->won.connect(world.scene, [&](double s, bool r) {
    ++won;
    seconds = s;
    stored = r;
  });
  // Shortened from 3 s so that a replacement is ready within each 0.5 s run of the loop.
  world.spawner->respawn_delay = 0.3f;
  for (int kill = 0; kill < 12; ++kill) {
    world.run(0.5);
    ASSERT_FALSE(world.living().empty()) << kill;
    SpawnerWorld::kill(world.living().at(0));
    // Three kills make a stage, and stage counts from 0: the third kill gives 1 and the twelfth
    // gives 4, the final round.
    EXPECT_EQ(world.mode->stage, (kill + 1) / 3) << kill;
  }
  EXPECT_TRUE(world.mode->is_final_stage());
  EXPECT_EQ(world.profile->xp, 4 * Ranks::XP_STAGE);
  Enemy* boss = world.mode->boss.get();
  ASSERT_NE(boss, nullptr);
  EXPECT_FLOAT_EQ(boss->max_health, 1200.0f);
  EXPECT_EQ(world.announced.back(),
            "final: ФИНАЛЬНЫЙ РАУНД / Убейте Джаггернаута  ·  всё оружие снова ваше");
  for (Enemy* e : world.living())
    if (e != boss) {
      SpawnerWorld::kill(e);
      break;
    }
  EXPECT_EQ(world.mode->stage_kills, 0) << "final-round kills count nothing";
  world.run(1.0);
  SpawnerWorld::kill(boss);
  EXPECT_EQ(won, 1);
  EXPECT_TRUE(stored);
  EXPECT_TRUE(world.mode->finished);
  EXPECT_FALSE(world.mode->running);
  EXPECT_DOUBLE_EQ(seconds, world.mode->finish_time);
  EXPECT_DOUBLE_EQ(world.profile->get_best_arms_time("tarven"), seconds);
  EXPECT_EQ(world.records, 1);
  // Written as plain numbers, 80 + 100 + 150 = 330, so a changed award in Ranks shows up here,
  // which the check with XP_STAGE above would not reveal.
  EXPECT_EQ(world.profile->xp, 4 * 20 + 100 + 150);
  EXPECT_EQ(
      world.announced.back(),
      "victory: ПОБЕДА! / Время  " + BattleMode::format_race_time(seconds) + "  ·  Новый рекорд!");
  const double elapsed = world.mode->elapsed;
  world.run(1.0);
  EXPECT_EQ(world.mode->elapsed, elapsed) << "the clock stops at the victory";
}

TEST(BattleModeTexts, RaceTimeIsWellFormedForEveryNumber) {
  // Time is rounded to tenths before it is split, so 59.96 gives 01:00.0 and not 00:60.0. A huge
  // value stops at 2147483647 tenths, the largest 32-bit int: 3579139 * 600 + 247. Negative and
  // non-finite values give zero.
  const struct {
    double seconds;
    const char* text;
  } table[] = {{83.46, "01:23.5"},
               {0.0, "00:00.0"},
               {-12.0, "00:00.0"},
               {59.96, "01:00.0"},
               {3600.0, "60:00.0"},
               {6000.0, "100:00.0"},
               {0.05, "00:00.1"},
               {1e300, "3579139:24.7"},
               {std::numeric_limits<double>::quiet_NaN(), "00:00.0"},
               {std::numeric_limits<double>::infinity(), "00:00.0"},
               {-std::numeric_limits<double>::infinity(), "00:00.0"}};
  for (const auto& row : table)
    EXPECT_EQ(BattleMode::format_race_time(row.seconds), row.text) << row.seconds;
  // The race starts from slot 0 although 2 was passed, while the waves keep the given slot.
  EXPECT_EQ(BattleMode::start_slot(BattleMode::ARMS, 2), 0);
  EXPECT_EQ(BattleMode::start_slot(BattleMode::WAVES, 2), 2);
}

TEST(BattleModeTexts, EverySummary) {
  // This mode is never put in a scene and has no spawner, so the summaries must work from its
  // fields and the profile alone.
  BattleMode mode;
  auto profile = eng::make_ref<PlayerProfile>();
  // configure() has to come before setup(): it loads the records from the profile and would
  // overwrite the values that a row writes.
  const auto result = [&](std::string_view m, auto setup) {
    mode.configure(m, profile, "tarven");
    setup();
    return mode.result_summary(3, 40.0);
  };
  {
    const auto r = result("endless", [] {});
    EXPECT_EQ(r.kicker, "БОЙ ОКОНЧЕН  ·  БЕСКОНЕЧНЫЙ");
    EXPECT_EQ(r.title, "ВЫ ПОГИБЛИ");
    EXPECT_FALSE(r.caption || r.value || r.record || r.victory || r.highlight);
    EXPECT_FALSE(mode.pause_summary(3));
  }
  // Covers the wave above, equal to and below the record. A record of 0 means there is none, so no
  // previous one is named. Wave 0 is shown as 1, and for wave 2 against 5 the shortfall is 3.
  const struct {
    int wave, record;
    const char* value;
    const char* text;
    bool highlight;
  } waves[] = {{5, 3, "5", "Новый рекорд!  Прежний — волна 3", true},
               {2, 0, "2", "Новый рекорд!", true},
               {0, 0, "1", "Новый рекорд!", true},
               {4, 4, "4", "Повторён рекорд — волна 4", false},
               {2, 5, "2", "Рекорд: волна 5  ·  не хватило 3", false}};
  for (const auto& row : waves) {
    const auto r = result("waves", [&] {
      mode.wave = row.wave;
      mode.record_wave_at_start = row.record;
    });
    EXPECT_EQ(r.kicker, "БОЙ ОКОНЧЕН  ·  ВОЛНЫ ШТУРМА");
    EXPECT_EQ(r.caption, "ДОШЛИ ДО ВОЛНЫ");
    EXPECT_EQ(r.value, row.value);
    EXPECT_EQ(r.record, row.text) << row.wave;
    EXPECT_EQ(r.highlight, row.highlight) << row.wave;
    EXPECT_EQ(r.footer, "");
  }
  // A record of 0.0 means no earlier finish. Otherwise 95.2 beats 100.0 and is 5.2 s slower than
  // 90.0. Lost races show the zero-based stage plus one, so stage 1 reads "2 / 5".
  const struct {
    bool won;
    double time, record;
    int stage;
    const char* caption;
    const char* value;
    const char* text;
    bool highlight;
  } arms[] = {
      {true, 95.2, 0.0, 4, "ВРЕМЯ ГОНКИ", "01:35.2", "Новый рекорд!  Первое прохождение", true},
      {true, 95.2, 100.0, 4, "ВРЕМЯ ГОНКИ", "01:35.2", "Новый рекорд!  Прежний — 01:40.0", true},
      {true, 95.2, 90.0, 4, "ВРЕМЯ ГОНКИ", "01:35.2",
       "Лучшее время: 01:30.0  ·  медленнее на 5.2 с", false},
      {false, 0.0, 90.0, 4, "ДОШЛИ ДО ЭТАПА  ·  ФИНАЛЬНЫЙ РАУНД", "5 / 5", "Лучшее время: 01:30.0",
       false},
      {false, 0.0, 0.0, 1, "ДОШЛИ ДО ЭТАПА  ·  ", "2 / 5",
       "Лучшего времени пока нет — пройдите все этапы", false},
  };
  for (const auto& row : arms) {
    const auto r = result("arms", [&] {
      mode.finished = row.won;
      mode.finish_time = row.time;
      mode.record_time_at_start = row.record;
      mode.stage = row.stage;
    });
    EXPECT_EQ(r.caption, row.caption);
    EXPECT_EQ(r.value, row.value);
    EXPECT_EQ(r.record, row.text);
    EXPECT_EQ(r.highlight, row.highlight);
    EXPECT_EQ(r.victory, row.won);
    EXPECT_EQ(r.kicker, row.won ? "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА" : "БОЙ ОКОНЧЕН  ·  ГОНКА ВООРУЖЕНИЙ");
    EXPECT_EQ(r.title, row.won ? "ПОБЕДА!" : "ВЫ ПОГИБЛИ");
    EXPECT_EQ(r.footer, row.won ? "Этапов пройдено — 5 из 5" : "");
  }
  // Pause summaries.
  mode.configure("arms", profile, "tarven");
  mode.stage = 4;
  mode.elapsed = 83.46;
  auto p = mode.pause_summary(0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->caption, "ЭТАП 5 ИЗ 5  ·  ФИНАЛЬНЫЙ РАУНД");
  EXPECT_EQ(p->value, "01:23.5");
  EXPECT_EQ(p->record, "Лучшего времени пока нет");
  profile->submit_arms_time("tarven", 90.0);
  // The record is read at configuration, so the mode must be configured again before the summary
  // shows the time just submitted.
  mode.configure("arms", profile, "tarven");
  EXPECT_EQ(mode.pause_summary(0)->record, "Лучшее время: 01:30.0");
  profile->submit_wave("tarven", 6);
  mode.configure("waves", profile, "tarven");
  mode.wave = 3;
  p = mode.pause_summary(12);
  EXPECT_EQ(p->caption, "ВОЛНА  ·  УБИЙСТВ 12");
  EXPECT_EQ(p->value, "3");
  EXPECT_EQ(p->record, "Рекорд: волна 6");
  EXPECT_FALSE(p->highlight);
  // An unknown mode name falls back to the endless mode.
  mode.configure("no such mode", profile, "tarven");
  EXPECT_EQ(mode.mode, BattleMode::ENDLESS);
}

}  // namespace
