// Navigation agents: following a path over the fixture arena, the finished and reachable
// flags, when the path is found again, and avoidance between agents (head-on in a corridor,
// switched off, in two worlds, the speed limit, agents dropped on one spot).
#include "engine/nav/tests/nav_test_util.h"
#include "engine/nav/tests/walker.h"

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/tests/fixture_arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace eng {
namespace {

using nav_test::bake_node;
using nav_test::FRAME;
using nav_test::MapScene;
using nav_test::Walker;

float flat_distance(const Vector3& a, const Vector3& b) {
  return glm::length(Vector2(a.x - b.x, a.z - b.z));
}

void add_box(Node* body, const Vector3& centre, const Vector3& size) {
  auto* shape = body->add_child(std::make_unique<CollisionShape3D>("Box"));
  shape->set_shape(make_ref<BoxShape3D>(size));
  shape->set_position(centre);
}

// A floor `length` along x and `width` along z with its top at y = 0, and walls along both
// long sides when `walled` (the walkable strip is then `width` less the agents' radius twice).
Ref<NavigationMesh> floor_mesh(float length, float width, bool walled = false,
                               const std::function<void(Node*)>& extra = nullptr) {
  StaticBody3D body("Floor");
  add_box(&body, {0, -0.5f, 0}, {length, 1, width});
  if (walled) {
    for (float side : {-1.0f, 1.0f})
      add_box(&body, {0, 1.5f, side * (width / 2 + 0.25f)}, {length, 3, 0.5f});
  }
  if (extra) extra(&body);
  return bake_node(body);
}

// Steps the tree until `done` or `seconds` have passed; the number of steps taken.
int run(SceneTree& tree, double seconds, const std::function<bool()>& done,
        const std::function<void()>& each_step = nullptr) {
  const int steps = static_cast<int>(seconds / FRAME);
  for (int i = 0; i < steps; ++i) {
    tree.step(FRAME);
    if (each_step) each_step();
    if (done()) return i + 1;
  }
  return steps;
}

// ---- path following over the fixture arena --------------------------------------------------

class AgentOnArena : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::unique_ptr<StaticBody3D> arena = fixture::make_arena_node();
    NavigationMesh settings;
    settings.geometry_collision_mask = 1;
    mesh_ = new Ref<NavigationMesh>(bake_node(*arena, settings));
  }
  static void TearDownTestSuite() { delete mesh_; }

  AgentOnArena() : scene_(*mesh_) {}

  Walker* add_walker(const Vector3& start) {
    return scene_.tree.get_root()->add_child(std::make_unique<Walker>("Walker", start));
  }

  static Ref<NavigationMesh>* mesh_;
  MapScene scene_;
};

Ref<NavigationMesh>* AgentOnArena::mesh_ = nullptr;

TEST_F(AgentOnArena, WalksAroundTheWall) {
  // The wall's face is x = -6 from z = 10 to z = -30; the target is just behind it.
  const Vector3 target{-3, 0, 0};
  Walker* walker = add_walker({-9, 0, 0});
  walker->walk_to(target);
  Vector3 last = walker->get_position();
  float walked = 0;
  run(
      scene_.tree, 40, [&] { return walker->agent->is_navigation_finished(); },
      [&] {
        const Vector3 p = walker->get_position();
        if ((last.x - fixture::WALL_X) * (p.x - fixture::WALL_X) < 0) {
          EXPECT_LT(p.z, -30.3f) << "through the wall at " << p.x << " " << p.z;
        }
        walked += flat_distance(last, p);
        last = p;
      });
  EXPECT_TRUE(walker->agent->is_navigation_finished());
  EXPECT_TRUE(walker->agent->is_target_reachable());
  EXPECT_LT(flat_distance(walker->get_position(), target),
            walker->agent->target_desired_distance + 0.1f);
  EXPECT_GT(walked, 55);  // the way round, not a slide along the wall
  EXPECT_LT(walked, 75);
}

TEST_F(AgentOnArena, FinishedAndReachable) {
  struct Case {
    const char* what;
    Vector3 from, target;
    bool reachable;
  };
  const Case cases[] = {
      {"up the 0.3 m step", {0, 0, 0}, {0, 0.3f, -4}, true},
      {"up the 40° slope", {18, 0, 0}, {18, fixture::slope_height(40, -7.5f), -7.5f}, true},
      {"onto the 0.6 m ledge", {12, 0, 0}, {12, 0.6f, -4}, false},
      {"under the low ceiling", {30, 0, 0}, {30, 0, -4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walker* walker = add_walker(c.from);
    NavigationAgent3D& agent = *walker->agent;
    EXPECT_TRUE(agent.is_navigation_finished()) << "no target yet";
    EXPECT_FALSE(agent.is_target_reachable()) << "no target yet";
    walker->walk_to(c.target);
    EXPECT_FALSE(agent.is_navigation_finished());
    EXPECT_EQ(agent.is_target_reachable(), c.reachable) << "known from the path at once";
    const int steps = run(scene_.tree, 10, [&] { return agent.is_navigation_finished(); });
    EXPECT_TRUE(agent.is_navigation_finished()) << "after " << steps << " steps";
    EXPECT_EQ(agent.is_target_reachable(), c.reachable);
    const float off = glm::distance(walker->get_position(), c.target);
    if (c.reachable) {
      EXPECT_LT(off, agent.target_desired_distance + 0.2f);
    } else {
      EXPECT_GT(off, agent.target_desired_distance);
      EXPECT_LT(walker->get_position().y, 0.2f) << "stays on the floor";
    }
    // Standing at the end, the flags hold while nothing changes.
    scene_.tree.step(FRAME);
    EXPECT_TRUE(agent.is_navigation_finished());
    EXPECT_EQ(agent.get_next_path_position(), agent.get_next_path_position());
    walker->free();
  }
}

// ---- when the path is found again -----------------------------------------------------------

TEST(AgentPath, FoundAgainWhenTheMapTheTargetOrThePlaceChanges) {
  // A 20 m floor, and the same floor with a wall across its middle from z = -4 to z = 4.
  const Ref<NavigationMesh> open = floor_mesh(20, 20);
  const Ref<NavigationMesh> walled = floor_mesh(20, 20, false, [](Node* body) {
    add_box(body, {0, 1.5f, 0}, {0.5f, 3, 8});
  });
  MapScene scene(open);
  auto* walker =
      scene.tree.get_root()->add_child(std::make_unique<Walker>("Walker", Vector3(-5, 0, 0)));
  NavigationAgent3D& agent = *walker->agent;
  walker->set_physics_process(false);  // stands still; the test moves it
  agent.set_target_position({5, 0, 0});
  EXPECT_LT(glm::distance(agent.get_next_path_position(), {5, 0, 0}), 0.1f) << "straight over";

  // A corner at an end of the wall, on the side `side` (0: either).
  float side = 0;
  auto around_the_wall = [&] {
    const Vector3 next = agent.get_next_path_position();
    return std::abs(next.x) < 1.2f && std::abs(next.z) > 4.2f && std::abs(next.z) < 5.2f &&
           next.z * side >= 0;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool needs_step;  // the change reaches the agent only once the map has integrated it
    std::function<bool()> expected;
  };
  const Change changes[] = {
      {"the map takes the walled mesh", [&] { scene.region->set_navigation_mesh(walled); }, true,
       around_the_wall},
      // Pushed toward the other end of the wall, from where a new path would go round it.
      {"a push short of path_max_distance keeps the path",
       [&] {
         side = agent.get_next_path_position().z > 0 ? 1.0f : -1.0f;
         walker->set_position({-2, 0, -3 * side});
       },
       false, around_the_wall},
      {"straying far finds a new one",
       [&] {
         walker->set_position({5, 0, -8});
       },
       false,
       [&] {
         return glm::distance(agent.get_next_path_position(), {5, 0, 0}) < 0.1f;
       }},
      {"a new target",
       [&] {
         side = 0;
         agent.set_target_position({-5, 0, 0});
       },
       false, around_the_wall},
      {"other navigation layers: no region, no path", [&] { agent.navigation_layers = 2; }, false,
       [&] {
         return agent.get_next_path_position() == walker->get_position() &&
                agent.is_navigation_finished() && !agent.is_target_reachable();
       }},
      {"back on layer 1", [&] { agent.navigation_layers = 1; }, false, around_the_wall},
      {"the map takes the open mesh back", [&] { scene.region->set_navigation_mesh(open); }, true,
       [&] {
         return glm::distance(agent.get_next_path_position(), {-5, 0, 0}) < 0.1f;
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const bool before = c.expected();
    c.apply();
    if (c.needs_step) {
      EXPECT_EQ(c.expected(), before) << "before the map's next step";
      scene.tree.step(FRAME);
    }
    EXPECT_TRUE(c.expected());
  }
}

// ---- avoidance --------------------------------------------------------------------------------

// Two walkers heading for each other's start along x.
struct HeadOn {
  HeadOn(const Ref<NavigationMesh>& mesh, float offset, bool avoid_a = true, bool avoid_b = true)
      : scene(mesh) {
    a = scene.tree.get_root()->add_child(std::make_unique<Walker>("A", Vector3(-10, 0, 0)));
    b = scene.tree.get_root()->add_child(std::make_unique<Walker>("B", Vector3(10, 0, offset)));
    a->agent->avoidance_enabled = avoid_a;
    b->agent->avoidance_enabled = avoid_b;
    a->walk_to({10, 0, offset});
    b->walk_to({-10, 0, 0});
  }
  bool arrived() const {
    return a->agent->is_navigation_finished() && b->agent->is_navigation_finished();
  }
  MapScene scene;
  Walker* a = nullptr;
  Walker* b = nullptr;
};

class Corridor : public testing::Test {
 protected:
  // 30 m long, 4 m between the walls: 3.1 m to walk in, room for two agents of 0.45 m.
  static void SetUpTestSuite() { mesh_ = new Ref<NavigationMesh>(floor_mesh(30, 4, true)); }
  static void TearDownTestSuite() { delete mesh_; }
  static Ref<NavigationMesh>* mesh_;
};

Ref<NavigationMesh>* Corridor::mesh_ = nullptr;

TEST_F(Corridor, HeadOnAgentsPassWithoutOverlapping) {
  struct Case {
    const char* what;
    float offset;  // of the second walker's line
    float speed_b;
  };
  const Case cases[] = {
      {"on one line", 0, 3.8f},
      {"lines 0.3 m apart", 0.3f, 3.8f},
      {"one slower", 0, 2.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadOn walk(*mesh_, c.offset);
    walk.b->speed = c.speed_b;
    float closest = 1e9f;
    const int steps = run(
        walk.scene.tree, 20, [&] { return walk.arrived(); },
        [&] {
          closest =
              std::min(closest, flat_distance(walk.a->get_position(), walk.b->get_position()));
        });
    EXPECT_TRUE(walk.arrived()) << "after " << steps << " steps";
    EXPECT_GE(closest, 0.9f - 0.03f);
    EXPECT_LT(closest, 1.5f) << "they did meet";
    EXPECT_LT(steps, static_cast<int>((20 / 2.2f + 2) / FRAME)) << "no long stand-off";
    EXPECT_GT(walk.a->largest_change, 0.5f) << "they steered";
    EXPECT_LE(walk.a->fastest, 3.8f + 1e-4f);
  }
}

TEST_F(Corridor, AvoidanceOffGivesTheVelocityBack) {
  struct Case {
    const char* what;
    bool avoid_a, avoid_b;
  };
  // An agent with avoidance off is not in the avoidance at all: nobody steers round it.
  for (const Case c : {Case{"both off", false, false}, Case{"one off", true, false}}) {
    SCOPED_TRACE(c.what);
    HeadOn walk(*mesh_, 0, c.avoid_a, c.avoid_b);
    walk.a->agent->max_speed = 2.0f;
    walk.a->speed = 3.0f;  // faster than its limit: without avoidance it is not clamped
    float closest = 1e9f;
    bool every_step = true;
    run(
        walk.scene.tree, 15, [&] { return walk.arrived(); },
        [&] {
          closest =
              std::min(closest, flat_distance(walk.a->get_position(), walk.b->get_position()));
          every_step = every_step && walk.a->answered_this_step && walk.b->answered_this_step;
        });
    EXPECT_TRUE(every_step) << "an answer for each velocity given";
    EXPECT_TRUE(walk.arrived());
    EXPECT_EQ(walk.b->largest_change, 0);
    if (!c.avoid_a) {
      EXPECT_EQ(walk.a->largest_change, 0);
      EXPECT_FLOAT_EQ(walk.a->fastest, 3.0f);
    }
    EXPECT_LT(closest, 0.1f) << "walked through each other";
  }
}

TEST_F(Corridor, AgentsOfTwoWorldsIgnoreEachOther) {
  // Two match rooms in one tree, each a viewport with its own world and map.
  SceneTree tree(std::make_unique<Viewport>());
  std::vector<Walker*> walkers;
  for (const float from : {-10.0f, 10.0f}) {
    auto* room = tree.get_root()->add_child(std::make_unique<Viewport>("Room"));
    room->set_world_3d(std::make_shared<World3D>());
    room->add_child(std::make_unique<NavigationRegion3D>("Navigation"))
        ->set_navigation_mesh(*mesh_);
    walkers.push_back(room->add_child(std::make_unique<Walker>("Walker", Vector3(from, 0, 0))));
  }
  tree.step(FRAME);
  walkers[0]->walk_to({10, 0, 0});
  walkers[1]->walk_to({-10, 0, 0});
  float closest = 1e9f;
  run(
      tree, 10,
      [&] {
        return walkers[0]->agent->is_navigation_finished() &&
               walkers[1]->agent->is_navigation_finished();
      },
      [&] {
        closest = std::min(closest,
                           flat_distance(walkers[0]->get_position(), walkers[1]->get_position()));
      });
  for (Walker* w : walkers) {
    EXPECT_TRUE(w->agent->is_navigation_finished());
    EXPECT_GT(w->answers, 100);
    EXPECT_LT(w->largest_change, 1e-5f);
  }
  EXPECT_LT(closest, 0.1f);
}

TEST(Crowd, SafeVelocityNeverExceedsTheMaximumSpeed) {
  // Twelve walkers on a circle crossing to the opposite side, asking for more than allowed.
  MapScene scene(floor_mesh(24, 24));
  std::vector<Walker*> walkers;
  constexpr int COUNT = 12;
  for (int i = 0; i < COUNT; ++i) {
    const float angle = static_cast<float>(2 * PI * i / COUNT);
    const Vector3 at{6 * std::cos(angle), 0, 6 * std::sin(angle)};
    auto* w = scene.tree.get_root()->add_child(std::make_unique<Walker>("Walker", at, 5.0f));
    w->agent->max_speed = 3.0f;
    w->walk_to(-at);
    walkers.push_back(w);
  }
  float closest = 1e9f;
  const int steps = run(
      scene.tree, 30,
      [&] {
        return std::all_of(walkers.begin(), walkers.end(),
                           [](Walker* w) { return w->agent->is_navigation_finished(); });
      },
      [&] {
        for (size_t i = 0; i < walkers.size(); ++i)
          for (size_t j = i + 1; j < walkers.size(); ++j)
            closest = std::min(
                closest, flat_distance(walkers[i]->get_position(), walkers[j]->get_position()));
      });
  for (Walker* w : walkers) {
    EXPECT_TRUE(w->agent->is_navigation_finished()) << "after " << steps << " steps";
    EXPECT_LE(w->fastest, 3.0f + 1e-4f);
    EXPECT_GT(w->fastest, 2.9f);
  }
  EXPECT_GE(closest, 0.9f - 0.03f);
}

TEST(Crowd, AgentsDroppedOnOneSpotMoveApart) {
  MapScene scene(floor_mesh(20, 20));
  std::vector<Walker*> walkers;
  for (int i = 0; i < 3; ++i) {
    auto* w =
        scene.tree.get_root()->add_child(std::make_unique<Walker>("Walker", Vector3(0, 0, 0)));
    w->walk_to({0, 0, 0});  // nowhere to go: they only need to get out of each other's way
    walkers.push_back(w);
  }
  run(scene.tree, 1, [] { return false; });
  for (size_t i = 0; i < walkers.size(); ++i) {
    const Vector3 p = walkers[i]->get_position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    for (size_t j = i + 1; j < walkers.size(); ++j)
      EXPECT_GE(flat_distance(p, walkers[j]->get_position()), 0.9f - 0.03f);
  }
}

TEST(Crowd, AHandlerMayFreeTheWholeRoom) {
  // A match room ending while its agents get their answers: the first answer frees it.
  SceneTree tree(std::make_unique<Viewport>());
  auto* room = tree.get_root()->add_child(std::make_unique<Viewport>("Room"));
  room->set_world_3d(std::make_shared<World3D>());
  room->add_child(std::make_unique<NavigationRegion3D>("Navigation"))
      ->set_navigation_mesh(floor_mesh(10, 10));
  Walker* first = room->add_child(std::make_unique<Walker>("First", Vector3(-2, 0, 0)));
  Walker* second = room->add_child(std::make_unique<Walker>("Second", Vector3(2, 0, 0)));
  first->walk_to({2, 0, 0});
  second->walk_to({-2, 0, 0});
  tree.step(FRAME);
  int answers = 0;
  Weak<Node> alive(room);
  for (Walker* w : {first, second}) {
    w->agent->velocity_computed.connect([&](const Vector3&) {
      ++answers;
      if (Node* r = alive.get()) r->free();
    });
  }
  tree.step(FRAME);
  EXPECT_FALSE(alive.is_valid());
  EXPECT_EQ(answers, 1);
  tree.step(FRAME);
}

}  // namespace
}  // namespace eng
