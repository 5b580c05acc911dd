// Server bots on both real arenas, loaded and baked as the server does, on the virtual clock:
// roaming along paths without ever leaving the mesh, strafes that turn at an edge or a wall,
// the stuck check, fleeing a grenade in sight (and not one behind a wall or with a long fuse),
// a target on a roof that no walk reaches, the guns' fighting distances and a target's death.
// No player is seated, so the room never steps its bots: each test thinks for the bots it
// stands up, after every room step.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh.h"
#include "engine/nav/navigation_region_3d.h"
#include "scenes/scenes.h"
#include "scripts/net/net_bot.h"
#include "scripts/net/net_grenade.h"
#include "scripts/net/net_nav_islands.h"
#include "scripts/net/net_pawn.h"
#include "scripts/net/net_room.h"

namespace {

using eng::Vector3;
using Mode = NetBot::Mode;
using Slot = NetRoom::Slot;

constexpr double STEP = 1.0 / 60.0;
constexpr float EYE = 1.62f;
constexpr float CHEST = 1.25f;

Vector3 flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }
float flat_distance(const Vector3& a, const Vector3& b) { return glm::length(flat(a - b)); }
double yaw_toward(const Vector3& from, const Vector3& to) {
  return std::atan2(-(to.x - from.x), -(to.z - from.z));
}

// One room on a real arena, baked, with every fighter dead until a test stands it up.
struct ArenaBots {
  eng::LogCapture quiet;
  eng::SceneTree tree;
  NetRoom* room = nullptr;
  eng::RandomNumberGenerator search;  // for finding places on the map

  explicit ArenaBots(const NetProtocol::Room& map, std::uint64_t seed = 5) {
    register_scenes(eng::SceneRegistry::global());  // and the bots, from the server scene
    auto made = std::make_unique<NetRoom>();
    made->rng.set_seed(seed);
    made->code = std::string(map.code_prefix) + "-2345";
    made->setup(std::string(map.id), std::string(map.scene));
    room = tree.get_root()->add_child(std::move(made));
    search.set_seed(seed + 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!room->nav_ready && std::chrono::steady_clock::now() < end) {
      tree.step(STEP);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(room->nav_ready);
    for (Slot& s : room->slots) {
      s.alive = false;
      s.pawn->set_alive(false);
      s.respawn_at = 1e9;
    }
  }
  ~ArenaBots() { NetRoom::reset_for_tests(); }

  Slot& slot(int index) { return room->slots[static_cast<std::size_t>(index)]; }
  NetBot& bot(int index) { return static_cast<NetBot&>(*slot(index).bot); }
  eng::NavigationMap& nav() const { return *room->get_nav_map(); }

  // Brings a fighter to life at `feet`, facing `yaw`, out of harm's way; a bot starts afresh.
  NetBot& stand(int index, const Vector3& feet, double yaw = 0.0) {
    Slot& s = slot(index);
    s.alive = true;
    s.health = NetProtocol::MAX_HEALTH;
    s.pawn->set_alive(true);
    s.pawn->set_global_position(feet);
    s.protected_until = 1e9;
    s.yaw = yaw;
    NetBot& brain = bot(index);
    brain.reset();
    return brain;
  }
  // Room steps, each followed by one step of the given bots' thinking.
  void run(std::initializer_list<NetBot*> bots, int steps,
           const std::function<void()>& after_each = {}) {
    for (int i = 0; i < steps; ++i) {
      tree.step(STEP);
      for (NetBot* b : bots) b->think(STEP);
      if (after_each) after_each();
    }
  }

  bool clear(const Vector3& from, const Vector3& to) const {
    return !eng::get_physics_space(room)->intersect_ray(
        {.from = from, .to = to, .collision_mask = 1});
  }
  // A pawn standing at `feet` is seen from an eye at `eye_feet`, head or chest.
  bool sees(const Vector3& eye_feet, const Vector3& feet) const {
    const Vector3 eye = eye_feet + Vector3(0.0f, EYE, 0.0f);
    return clear(eye, feet + Vector3(0.0f, 1.66f, 0.0f)) ||
           clear(eye, feet + Vector3(0.0f, CHEST, 0.0f));
  }
  Vector3 random_point() { return nav().get_random_point(1, search); }
  // The mesh point straight below or above `p` within 0.1 m horizontally and 0.3 m in height.
  std::optional<Vector3> on_mesh(const Vector3& p) const {
    const Vector3 c = room->closest_point(p);
    if (flat_distance(c, p) > 0.1f || std::abs(c.y - p.y) > 0.3f) return std::nullopt;
    return c;
  }
  static Vector3 direction(int i, int of) {
    const double a = eng::TAU * i / of;
    return {static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a))};
  }
  // Two places `distance` apart on one floor, in sight of each other and one walk apart.
  std::optional<std::pair<Vector3, Vector3>> open_pair(float distance) {
    const Vector3 hub = room->closest_point(room->spawns.front().origin);
    for (int tries = 0; tries < 400; ++tries) {
      const Vector3 p = random_point();
      if (!room->reachable(p, hub)) continue;
      for (int i = 0; i < 16; ++i) {
        const std::optional<Vector3> q = on_mesh(p + direction(i, 16) * distance);
        if (q && room->reachable(p, *q) && sees(p, *q) && sees(*q, p)) return {{p, *q}};
      }
    }
    return std::nullopt;
  }
  // The centres of the mesh faces on pieces that the player start's piece does not reach:
  // roofs.
  std::vector<Vector3> roof_points() const {
    const auto* region = room->get_node_as<eng::NavigationRegion3D>("Navigation");
    const eng::NavigationMesh& mesh = *region->get_navigation_mesh();
    const int hub = room->islands->island_at(room->closest_point(room->spawns[0].origin));
    std::vector<Vector3> roofs;
    for (int f = 0; f < mesh.get_polygon_count(); ++f) {
      if (room->islands->face_island(f) == hub) continue;
      Vector3 centre(0.0f);
      for (const int v : mesh.get_polygon(f))
        centre += mesh.get_vertices()[static_cast<std::size_t>(v)];
      centre /= static_cast<float>(mesh.get_polygon(f).size());
      if (room->islands->island_at(centre) != hub) roofs.push_back(centre);
    }
    return roofs;
  }
};

class NetBotOnArena : public testing::TestWithParam<NetProtocol::Room> {};

TEST_P(NetBotOnArena, RoamingBotsFollowPathsFromGoalToGoalAndNeverLeaveTheMesh) {
  ArenaBots w(GetParam());
  std::vector<NetBot*> bots;
  for (const int i : {1, 2, 3}) {  // teammates: nobody to fight
    const Vector3 at = w.room->bot_spawns[static_cast<std::size_t>(i)].origin;
    bots.push_back(&w.stand(i, at));
  }
  struct Track {
    std::optional<Vector3> goal;
    int goals = 0;
    double walked = 0.0;
    float off_mesh = 0.0f;
    float longest_step = 0.0f;
  };
  std::array<Track, 3> tracks{};
  std::array<Vector3, 3> last{};
  for (std::size_t k = 0; k < 3; ++k) last[k] = bots[k]->move.stuck_origin;
  w.run({bots[0], bots[1], bots[2]}, 60 * 60, [&] {
    for (std::size_t k = 0; k < 3; ++k) {
      const NetBot& b = *bots[k];
      const Vector3 at = w.slot(b.slot_index()).pawn->get_global_position();
      Track& t = tracks[k];
      t.off_mesh = std::max(t.off_mesh, glm::distance(w.room->closest_point(at), at));
      t.longest_step = std::max(t.longest_step, glm::distance(at, last[k]));
      t.walked += glm::distance(at, last[k]);
      last[k] = at;
      if (b.move.goal && (!t.goal || glm::distance(*b.move.goal, *t.goal) > 0.01f)) {
        ++t.goals;
        t.goal = b.move.goal;
      }
      ASSERT_EQ(b.mode(), Mode::ROAM);
    }
  });
  for (const Track& t : tracks) {
    EXPECT_LT(t.off_mesh, 0.05f) << "on the mesh at every step";
    EXPECT_LE(t.longest_step, NetBot::SLIDE_SPEED * STEP + 1e-3) << "no leaps";
    EXPECT_GE(t.goals, 4) << "goal after goal";
    EXPECT_GT(t.walked, 0.6 * 0.85 * 4.2 * 60.0) << "running most of the minute";
  }
}

TEST_P(NetBotOnArena, AStrafeIntoAnEdgeOrAWallTurnsAroundInsteadOfMoving) {
  ArenaBots w(GetParam());
  // Places a hair from the mesh's edge, sideways to an enemy 9 m ahead in sight: one where a
  // wall stands beyond the edge, one where the floor ends (a drop or a step) with nothing in
  // the way.
  enum Beyond { WALL, OPEN };
  struct Edge {
    Vector3 at, right, enemy;
  };
  std::array<std::optional<Edge>, 2> edges;
  for (int tries = 0; tries < 4000 && !(edges[WALL] && edges[OPEN]); ++tries) {
    const Vector3 p = w.random_point();
    for (int i = 0; i < 8; ++i) {
      const Vector3 right = ArenaBots::direction(i, 8);
      const Vector3 forward(right.z, 0.0f, -right.x);  // `right` is to the right of it
      std::optional<Vector3> inside;
      for (float s = 0.0f; s < 4.0f; s += 0.01f) {
        const Vector3 q = p + right * s;
        const Vector3 c = w.room->closest_point(q);
        if (flat_distance(c, q) > 0.002f || std::abs(c.y - q.y) > 0.2f) break;
        inside = c;
      }
      if (!inside || flat_distance(*inside, p) < 0.5f) continue;
      // An edge across the way: the mesh gives almost nothing of a step beyond it.
      const Vector3 beyond = *inside + right * 0.04f;
      if (glm::dot(flat(w.room->closest_point(beyond) - *inside), right) > 0.005f) continue;
      const Vector3 chest = *inside + Vector3(0.0f, 1.0f, 0.0f);
      const Beyond kind = !w.clear(chest, chest + right * 0.7f)  ? WALL
                          : w.clear(chest, chest + right * 1.5f) ? OPEN
                                                                 : WALL;
      if (edges[kind]) continue;
      const std::optional<Vector3> enemy = w.on_mesh(*inside + forward * 9.0f);
      if (enemy && w.sees(*inside, *enemy) && w.sees(*enemy, *inside))
        edges[kind] = Edge{*inside, right, *enemy};
    }
  }
  for (const Beyond kind : {WALL, OPEN}) {
    const char* what = kind == WALL ? "a wall" : "an open edge";
    ASSERT_TRUE(edges[kind]) << what << " with an enemy in sight";
    const Edge& edge = *edges[kind];
    w.slot(0).primary = NetProtocol::WEAPON_RIFLE;
    NetBot& bot = w.stand(0, edge.at, yaw_toward(edge.at, edge.enemy));
    w.stand(5, edge.enemy);
    bot.sight.look_left = 0.0;
    bot.move.strafe_dir = 1;
    bot.move.strafe_left = 5.0;
    w.run({&bot}, 1);
    ASSERT_EQ(bot.mode(), Mode::FIGHT) << what;
    EXPECT_LT(flat_distance(w.slot(0).pawn->get_global_position(), edge.at), 1e-4f)
        << what << ": it stays";
    EXPECT_EQ(bot.move.strafe_dir, -1) << what << ": and turns around";
    EXPECT_GE(bot.move.strafe_left, 0.4) << what;
    EXPECT_LE(bot.move.strafe_left, 1.0) << what;
    // The other way is open: it moves off the edge.
    w.run({&bot}, 10);
    EXPECT_GT(glm::dot(w.slot(0).pawn->get_global_position() - edge.at, -edge.right), 0.1f) << what;
    w.slot(5).alive = false;
    w.slot(5).pawn->set_alive(false);
  }
}

TEST_P(NetBotOnArena, ABotHeldInPlaceTakesANewGoalAndASearchingOneDropsItsTarget) {
  ArenaBots w(GetParam());
  const Vector3 at = w.room->bot_spawns[2].origin;
  // Roaming: held where it stands, it keeps its goal until the check after 1.5 s.
  {
    NetBot& bot = w.stand(1, at);
    w.run({&bot}, 1);
    ASSERT_TRUE(bot.move.goal);
    const Vector3 first = *bot.move.goal;
    ASSERT_GT(flat_distance(first, at), 5.0f) << "a goal some way off";
    int changed_at = -1;
    for (int i = 1; i < 120 && changed_at < 0; ++i) {
      w.slot(1).pawn->set_global_position(at);
      w.run({&bot}, 1);
      if (glm::distance(*bot.move.goal, first) > 0.01f) changed_at = i;
    }
    w.slot(1).pawn->set_global_position(at);
    EXPECT_NEAR(changed_at * STEP, 1.5, 2 * STEP) << "a new goal at the check";
    EXPECT_EQ(bot.mode(), Mode::ROAM);
  }
  // Searching: hit by an enemy it cannot see, held, it gives the target up at the check.
  std::optional<Vector3> hidden;
  for (int tries = 0; tries < 400 && !hidden; ++tries) {
    const Vector3 p = w.random_point();
    if (flat_distance(p, at) > 10.0f && flat_distance(p, at) < 40.0f && !w.sees(at, p) &&
        w.room->reachable(at, p))
      hidden = p;
  }
  ASSERT_TRUE(hidden);
  w.slot(1).alive = false;
  w.slot(1).pawn->set_alive(false);
  NetBot& bot = w.stand(2, at);
  w.stand(6, *hidden);
  bot.on_hit(6);
  ASSERT_EQ(bot.mode(), Mode::SEARCH);
  int dropped_at = -1;
  for (int i = 1; i < 120 && dropped_at < 0; ++i) {
    w.slot(2).pawn->set_global_position(at);
    w.run({&bot}, 1);
    ASSERT_FALSE(bot.sight.target_visible) << "the attacker stays out of sight";
    if (bot.target() < 0) dropped_at = i;
  }
  EXPECT_NEAR(dropped_at * STEP, 1.5, 2 * STEP) << "dropped at the check, not after 5 s";
  EXPECT_EQ(bot.mode(), Mode::ROAM);
  EXPECT_TRUE(bot.move.goal);
}

TEST_P(NetBotOnArena, AGrenadeNearInSightIsFledMostTimesAndNotOneBehindAWallOrWithALongFuse) {
  ArenaBots w(GetParam());
  // A place with open ground 8 m one way and a grenade spot 5 m the other way, in sight.
  struct Flight {
    Vector3 at, grenade, away;
  };
  std::optional<Flight> open;
  for (int tries = 0; tries < 400 && !open; ++tries) {
    const Vector3 p = w.random_point();
    for (int i = 0; i < 8 && !open; ++i) {
      const Vector3 d = ArenaBots::direction(i, 8);
      const std::optional<Vector3> far = w.on_mesh(p + d * 8.0f);
      const std::optional<Vector3> g = w.on_mesh(p - d * 5.0f);
      if (far && g && w.clear(*g + Vector3(0.0f, 0.25f, 0.0f), p + Vector3(0.0f, CHEST, 0.0f)))
        open = Flight{p, *g, d};
    }
  }
  ASSERT_TRUE(open);
  std::optional<Flight> walled;
  for (int tries = 0; tries < 2000 && !walled; ++tries) {
    const Vector3 p = w.random_point();
    for (int i = 0; i < 16 && !walled; ++i) {
      const Vector3 d = ArenaBots::direction(i, 16);
      const std::optional<Vector3> g = w.on_mesh(p - d * 5.0f);
      if (g && !w.clear(*g + Vector3(0.0f, 0.25f, 0.0f), p + Vector3(0.0f, CHEST, 0.0f)) &&
          w.room->reachable(p, *g))
        walled = Flight{p, *g, d};
    }
  }
  ASSERT_TRUE(walled) << "a grenade spot 5 m away behind a wall";

  // A grenade lying at `spot` with `fuse` seconds left; `trials` fresh bots at `at` look once.
  const auto flights = [&](const Flight& f, float fuse, int trials) {
    NetGrenade* g = w.room->throw_grenade(0, f.grenade + Vector3(0.0f, 0.05f, 0.0f), Vector3(0.0f));
    w.run({}, 20);  // it settles
    g->fuse = fuse;
    int fled = 0;
    for (int t = 0; t < trials; ++t) {
      NetBot& bot = w.stand(0, f.at);
      bot.think(STEP);
      if (!bot.is_fleeing()) continue;
      ++fled;
      const Vector3 at = w.slot(0).pawn->get_global_position();
      const Vector3 run = flat(bot.move.flee_point - at);
      EXPECT_NEAR(glm::length(run), 8.0f, 0.5f) << "8 m away";
      EXPECT_GT(glm::dot(glm::normalize(run), glm::normalize(flat(at - g->get_global_position()))),
                0.95f)
          << "away from the grenade";
      EXPECT_NEAR(bot.move.flee_until - w.room->time, fuse + 0.4, 1e-6) << "for the fuse + 0.4 s";
    }
    g->queue_free();
    w.run({}, 1);
    return fled;
  };
  const int in_sight = flights(*open, 1.5f, 60);
  EXPECT_GE(in_sight, 40) << "about four in five";
  EXPECT_LE(in_sight, 56);
  EXPECT_EQ(flights(*open, 1.8f, 20), 0) << "a long fuse";
  EXPECT_EQ(flights(*walled, 1.5f, 20), 0) << "behind a wall";

  // A flight runs off and ends when the fuse and 0.4 s are over.
  NetGrenade* g = w.room->throw_grenade(0, open->grenade + Vector3(0.0f, 0.05f, 0.0f), {});
  w.run({}, 20);
  g->fuse = 1.5f;
  NetBot* fleeing = nullptr;
  for (int t = 0; t < 10 && !fleeing; ++t) {
    NetBot& bot = w.stand(0, open->at);
    bot.think(STEP);
    if (bot.is_fleeing()) fleeing = &bot;
  }
  ASSERT_TRUE(fleeing);
  const Vector3 lies = g->get_global_position();
  w.run({fleeing}, 80);  // 1.33 s: before the blast
  EXPECT_TRUE(fleeing->is_fleeing());
  EXPECT_GT(flat_distance(w.slot(0).pawn->get_global_position(), lies), 8.0f) << "ran off";
  w.run({fleeing}, 40);
  EXPECT_FALSE(fleeing->is_fleeing()) << "over after 1.9 s";
}

TEST_P(NetBotOnArena, ATargetOnARoofNoWalkReachesIsFoughtFromWhereTheBotStands) {
  ArenaBots w(GetParam());
  // A shotgun bot fights from 10 m and chases beyond: from here it would chase a target it
  // could walk to. The roof is in sight crouched or standing, and a step to either side.
  const Vector3 hub = w.room->closest_point(w.room->spawns[0].origin);
  const std::vector<Vector3> roofs = w.roof_points();
  ASSERT_FALSE(roofs.empty());
  const auto in_plain_sight = [&](const Vector3& p, const Vector3& q) {
    const Vector3 side = glm::normalize(Vector3(q.z - p.z, 0.0f, p.x - q.x));
    for (const float step : {-1.0f, 0.0f, 1.0f})
      for (const float eye : {1.1f, EYE})
        if (!w.clear(p + side * step + Vector3(0.0f, eye, 0.0f), q + Vector3(0.0f, CHEST, 0.0f)))
          return false;
    return true;
  };
  std::optional<Vector3> below, roof;
  for (int tries = 0; tries < 20000 && !below; ++tries) {
    const Vector3 p = w.random_point();
    const Vector3 r = roofs[static_cast<std::size_t>(tries) % roofs.size()];
    const float d = glm::distance(p, r);
    if (d > 12.0f && d < 30.0f && w.room->reachable(p, hub) && in_plain_sight(p, r)) {
      below = p;
      roof = r;
    }
  }
  ASSERT_TRUE(below) << "a place on the ground in sight of a roof, beyond fighting distance";
  w.slot(0).primary = NetProtocol::WEAPON_SHOTGUN;
  NetBot& bot = w.stand(0, *below, yaw_toward(*below, *roof));
  w.stand(5, *roof);
  bot.sight.look_left = 0.0;
  // Fought for as long as it is in sight (out of sight, a search finds no way up and the
  // bot gives up).
  int shots = 0, fought = 0;
  int ammo = bot.firing.ammo;
  const float away = flat_distance(*below, *roof);
  float nearest = away;
  w.run({&bot}, 4 * 60, [&] {
    if (bot.target() != 5 || !bot.sight.target_visible) return;
    ++fought;
    EXPECT_EQ(bot.mode(), Mode::FIGHT) << "fought, not chased";
    EXPECT_FALSE(bot.sight.target_reachable);
    EXPECT_TRUE(bot.move.path.empty()) << "no path toward it";
    shots += bot.firing.ammo < ammo;
    ammo = bot.firing.ammo;
    nearest = std::min(nearest, flat_distance(w.slot(0).pawn->get_global_position(), *roof));
  });
  EXPECT_GT(fought, 60) << "a second at least in sight";
  EXPECT_GT(shots, 1) << "it fires";
  EXPECT_GT(nearest, away - 1.5f) << "strafing where it stands, not closing in";
}

TEST_P(NetBotOnArena, EachGunFightsFromItsOwnDistanceAndATargetsDeathEndsTheFight) {
  struct RangeCase {
    int gun;
    double engage_setting;  // the room's bot_engage_distance
    float distance;
    Mode mode;
  };
  const RangeCase cases[] = {
      {NetProtocol::WEAPON_SHOTGUN, 24.0, 9.0f, Mode::FIGHT},
      {NetProtocol::WEAPON_SHOTGUN, 24.0, 11.5f, Mode::CHASE},
      {NetProtocol::WEAPON_PISTOL, 24.0, 19.0f, Mode::FIGHT},
      {NetProtocol::WEAPON_PISTOL, 24.0, 21.5f, Mode::CHASE},
      {NetProtocol::WEAPON_RIFLE, 24.0, 23.0f, Mode::FIGHT},
      {NetProtocol::WEAPON_RIFLE, 24.0, 25.5f, Mode::CHASE},
      {NetProtocol::WEAPON_RIFLE, 15.0, 14.0f, Mode::FIGHT},
      {NetProtocol::WEAPON_RIFLE, 15.0, 16.5f, Mode::CHASE},
      {NetProtocol::WEAPON_SHOTGUN, 8.0, 9.0f, Mode::FIGHT},  // the setting bounds rifles only
  };
  ArenaBots w(GetParam());
  for (const RangeCase& c : cases) {
    const auto pair = w.open_pair(c.distance);
    ASSERT_TRUE(pair) << c.distance << " m in the open";
    const auto [at, enemy] = *pair;
    w.room->bot_engage_distance = c.engage_setting;
    w.slot(0).primary = c.gun;
    NetBot& bot = w.stand(0, at, yaw_toward(at, enemy));
    w.stand(5, enemy);
    bot.sight.look_left = 0.0;
    w.run({&bot}, 1);
    ASSERT_EQ(bot.target(), 5) << c.distance;
    EXPECT_EQ(bot.mode(), c.mode) << "gun " << c.gun << " at " << glm::distance(at, enemy);
    // The target dies: the bot roams on the same step.
    w.slot(5).protected_until = 0.0;
    w.room->damage(5, -1, 500.0, false, 0, Vector3(0.0f));
    ASSERT_FALSE(w.slot(5).alive);
    EXPECT_EQ(bot.target(), -1);
    EXPECT_EQ(bot.mode(), Mode::ROAM);
    w.run({&bot}, 1);
    EXPECT_TRUE(bot.move.goal) << "and walks to a roam point";
    w.slot(0).alive = false;
    w.slot(0).pawn->set_alive(false);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, NetBotOnArena, testing::ValuesIn(NetProtocol::ROOMS),
                         [](const testing::TestParamInfo<NetProtocol::Room>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
