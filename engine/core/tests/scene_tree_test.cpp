/*
 * Pins down what one SceneTree step does and in what order: platform events, fixed physics ticks,
 * the process pass, hooks, timers, tweens, rendering, deferred calls and finally deletions or a
 * scene change. Nodes write to a journal as they are called, and the tests compare it with an
 * exact sequence. Processing is ordered by priority and then tree order, filtered by process mode
 * and pause. A randomised test checks this against an independent calculation while nodes come, go
 * and move. The input tests cover reverse tree order and stopping once an event is handled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tests/tree_probe.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

namespace eng {
namespace {

using Mode = Node::ProcessMode;
using test::Journal;
using test::only;
using test::probe;

TEST(SceneTreeProcessing, PriorityThenTreeOrderAcrossTheTree) {
  Journal j;
  SceneTree tree;
  Node* root = tree.get_root();
  auto* player = root->add_child(probe("Player", &j));
  auto* body = player->add_child(probe("Body", &j));
  auto* slots = player->add_child(probe("Slots", &j));
  auto* view = slots->add_child(probe("View", &j));
  auto* rifle = slots->add_child(probe("Rifle", &j));
  auto* hud = root->add_child(probe("Hud", &j));
  // Lower numbers run first and 0 is the default. For the process pass this gives Slots (-1), then
  // Player, Rifle and Hud (0) in tree order, then View (10) and Body (20). A priority counts
  // across the whole tree, so Slots runs before its own parent.
  body->set_process_priority(20);
  slots->set_process_priority(-1);
  view->set_process_priority(10);
  // Physics has a priority of its own: Rifle and Hud lead that pass with -5, and the process
  // priorities above have no effect on it.
  rifle->set_physics_process_priority(-5);
  hud->set_physics_process_priority(-5);
  // Drops the enter and ready entries written while the tree was built.
  j.clear();

  tree.step(1.0 / 60.0);
  EXPECT_EQ(only(j, "physics"), (Journal{"physics Rifle", "physics Hud", "physics Player",
                                         "physics Body", "physics Slots", "physics View"}));
  EXPECT_EQ(only(j, "process"), (Journal{"process Slots", "process Player", "process Rifle",
                                         "process Hud", "process View", "process Body"}));

  // A changed priority takes effect from the next pass.
  j.clear();
  hud->set_process_priority(-10);
  // A zero delta runs the process pass without a physics tick. Hud's -10 now comes before the -1
  // of Slots.
  tree.step(0.0);
  EXPECT_EQ(only(j, "process").front(), "process Hud");
}

TEST(SceneTreeProcessing, ManyDistinctPrioritiesKeepTreeOrderWithinEach) {
  const auto name = [](int i) {
    std::string n = "N";  // (built in steps: GCC 12 warns falsely on "N" + std::string)
    n += std::to_string(i);
    return n;
  };
  for (const int distinct : {3, 40}) {  // both ways of sorting
    Journal j;
    SceneTree tree;
    for (int i = 0; i < 2 * distinct; ++i) {
      auto* n = tree.get_root()->add_child(probe(name(i), &j));
      // 7 shares no factor with 3 or 40, so the 2 * distinct nodes use every priority exactly
      // twice, mixed up in tree order. With 3 the priorities run 0 1 2 0 1 2, and the expected
      // order is N0 N3 N1 N4 N2 N5.
      n->set_process_priority((i * 7) % distinct);
    }
    j.clear();
    tree.step(0.0);
    // Built by brute force, one priority after another and in tree order within each, so that it
    // shares no sorting code with the tree.
    Journal expected;
    for (int p = 0; p < distinct; ++p)
      for (int i = 0; i < 2 * distinct; ++i)
        if ((i * 7) % distinct == p) expected.push_back("process " + name(i));
    EXPECT_EQ(j, expected) << distinct;
  }
}

TEST(SceneTreeProcessing, ProcessModesAndPause) {
  // A child's own mode wins over its parent's; INHERIT takes the parent's.
  const struct {
    Mode parent, child;
    bool paused, child_runs;
  } cases[] = {
      {Mode::PAUSABLE, Mode::INHERIT, false, true},
      {Mode::PAUSABLE, Mode::INHERIT, true, false},
      {Mode::PAUSABLE, Mode::WHEN_PAUSED, false, false},
      {Mode::PAUSABLE, Mode::WHEN_PAUSED, true, true},
      {Mode::WHEN_PAUSED, Mode::INHERIT, true, true},
      {Mode::WHEN_PAUSED, Mode::INHERIT, false, false},
      {Mode::DISABLED, Mode::INHERIT, false, false},
      {Mode::DISABLED, Mode::ALWAYS, true, true},
      {Mode::DISABLED, Mode::PAUSABLE, false, true},
      {Mode::ALWAYS, Mode::DISABLED, false, false},
      {Mode::INHERIT, Mode::INHERIT, true, false},
      {Mode::ALWAYS, Mode::INHERIT, true, true},
  };
  // Each row gets a fresh tree. INHERIT all the way up ends as pausable, which is why the
  // INHERIT/INHERIT row stops when paused.
  for (const auto& c : cases) {
    Journal j;
    SceneTree tree;
    auto* parent = tree.get_root()->add_child(probe("P", &j));
    auto* child = parent->add_child(probe("C", &j));
    parent->set_process_mode(c.parent);
    child->set_process_mode(c.child);
    tree.set_paused(c.paused);
    j.clear();
    // Long enough for exactly one physics tick, so both passes are covered by the same step.
    tree.step(1.0 / 60.0);
    const bool processed = !only(j, "process C").empty();
    const bool physics = !only(j, "physics C").empty();
    EXPECT_EQ(processed, c.child_runs)
        << int(c.parent) << " " << int(c.child) << " paused " << c.paused;
    EXPECT_EQ(physics, c.child_runs)
        << int(c.parent) << " " << int(c.child) << " paused " << c.paused;
    // The query must agree with what the passes really did.
    EXPECT_EQ(child->can_process(), c.child_runs);
  }
}

// Every node journals its physics, process and input calls under its number.
class Numbered : public Node {
 public:
  Numbered(int number, std::vector<int>* journal)
      : Node(std::to_string(number)), number(number), journal_(journal) {}
  // Given out in order of creation, which soon differs from the order in the tree, so a pass that
  // simply ran in creation order would be caught.
  const int number;

 protected:
  void _physics_process(double) override { journal_->push_back(number); }
  void _process(double) override { journal_->push_back(number); }
  void _input(const InputEvent&) override { journal_->push_back(number); }

 private:
  std::vector<int>* journal_;
};

// The order every pass must follow, worked out from the tree itself: depth first, stably
// sorted by priority (a physics priority when `physics`); input goes in reverse tree order.
std::vector<int> expected_order(const Node& root, int pass) {
  // `pass` is 0 for physics, 1 for process and 2 for input. The walk uses a stack of its own and
  // no list kept by the tree, so an error in those lists can't hide here.
  std::vector<const Node*> order;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    // Pushed last to first, so that the first child is popped, and its whole subtree visited,
    // before its siblings.
    for (int i = n->get_child_count(); i-- > 0;) stack.push_back(n->get_child(i));
  }
  if (pass == 2) std::reverse(order.begin(), order.end());
  // The sort must be stable: nodes of equal priority have to stay in the tree order established
  // above. Input takes no priority into account.
  if (pass < 2)
    std::stable_sort(order.begin(), order.end(), [pass](const Node* a, const Node* b) {
      return pass == 0 ? a->get_physics_process_priority() < b->get_physics_process_priority()
                       : a->get_process_priority() < b->get_process_priority();
    });
  std::vector<int> numbers;
  // The tree's own root is not a Numbered and writes nothing, so it is left out.
  for (const Node* n : order)
    if (const auto* numbered = dynamic_cast<const Numbered*>(n))
      numbers.push_back(numbered->number);
  return numbers;
}

// Nodes added anywhere (single or as subtrees, under new or old nodes, several per frame),
// freed, reprioritised and moved, at random: each pass keeps priority-then-tree order and
// reaches exactly the nodes in the tree, whether the lists were rebuilt or merged.
TEST(SceneTreeProcessing, EveryChangeKeepsTheOrderOfEveryPass) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 random(seed);
    // The remainder is taken directly because the standard fixes the output of mt19937 but not
    // that of its distributions; a failing seed and frame can thus be replayed anywhere. `n` must
    // be above zero.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    std::vector<int> journal;
    SceneTree tree;
    int next = 0;
    const auto all_nodes = [&tree] {
      std::vector<Node*> nodes{tree.get_root()};
      // The vector grows while it is walked, hence the index: push_back may move the storage and
      // would break an iterator. The result is level by level, which is fine for picking a node at
      // random.
      for (std::size_t i = 0; i < nodes.size(); ++i)
        for (Node* c : nodes[i]->get_children()) nodes.push_back(c);
      return nodes;
    };
    // Builds a detached subtree of `size` nodes, hanging each new one under a random node made so
    // far. Priorities from -1 to 1 are set before the subtree enters the tree.
    const auto make = [&](int size) {
      auto top = std::make_unique<Numbered>(next++, &journal);
      std::vector<Node*> inside{top.get()};
      for (int i = 1; i < size; ++i) {
        Node* parent = inside[std::size_t(pick(int(inside.size())))];
        auto* c = parent->add_child(std::make_unique<Numbered>(next++, &journal));
        c->set_process_priority(pick(3) - 1);
        inside.push_back(c);
      }
      top->set_process_priority(pick(3) - 1);
      return top;
    };
    for (int i = 0; i < 40; ++i) tree.get_root()->add_child(make(1 + pick(6)));
    for (int frame = 0; frame < 300; ++frame) {
      const int changes = 1 + pick(4);
      for (int c = 0; c < changes; ++c) {
        // Collected anew for each change, since the one before may have freed a whole subtree and
        // left dangling pointers in an older list.
        std::vector<Node*> nodes = all_nodes();
        Node* at = nodes[std::size_t(pick(int(nodes.size())))];
        // Out of 20 values, 0 to 10 add nodes, 11 to 15 free, 16 queues a deletion, 17 changes a
        // physics priority, 18 moves a child and 19 changes a process priority. Additions slightly
        // outweigh frees, so the tree doesn't simply run empty.
        const int what = pick(20);
        if (what < 11) {
          // Values 0 to 5 add a single node, since pick(1) is 0. Values 6 to 10 add a subtree of 1
          // to 12 nodes.
          Node* added = at->add_child(make(1 + pick(what < 6 ? 1 : 12)));
          if (pick(3) == 0) added->set_process_priority(pick(5) - 2);  // before it is placed
        } else if (what < 16) {
          // The tree's root is left alone; freeing it would take away the tree under test.
          if (at != tree.get_root()) at->free();
        } else if (what < 17) {
          // Unlike free(), this leaves the node in place for the coming step, so it must still
          // appear in the expected order.
          if (at != tree.get_root()) at->queue_free();
        } else if (what < 18) {
          at->set_physics_process_priority(pick(3) - 1);
        } else if (what < 19) {
          // The root has no parent and can't be moved; picking it makes this change do nothing.
          if (Node* parent = at->get_parent())
            parent->move_child(at, pick(parent->get_child_count()));
        } else {
          at->set_process_priority(pick(3) - 1);
        }
      }
      // Worked out before the step, while nodes queued for deletion are still in the tree. Physics
      // numbers come first and process numbers follow, as in the frame.
      std::vector<int> expected = expected_order(*tree.get_root(), 0);
      const std::vector<int> process = expected_order(*tree.get_root(), 1);
      expected.insert(expected.end(), process.begin(), process.end());
      journal.clear();
      tree.step(1.0 / 60.0);  // one physics step, then the process pass; then the frees
      ASSERT_EQ(journal, expected) << "seed " << seed << " frame " << frame;
      if (frame % 7 == 0) {
        journal.clear();
        // Adds nodes right before the dispatch, so the input order has to take in nodes that no
        // step has seen yet. dispatch_input calls the nodes at once.
        tree.get_root()->add_child(make(3));
        tree.dispatch_input(InputEventKey(Key::Escape));
        ASSERT_EQ(journal, expected_order(*tree.get_root(), 2)) << "seed " << seed;
      }
    }
  }
}

TEST(SceneTreeProcessing, ModeChangesReachInheritingDescendants) {
  Journal j;
  SceneTree tree;
  auto* player = tree.get_root()->add_child(probe("Player", &j));
  auto* head = player->add_child(probe("Head", &j));
  auto* view = head->add_child(probe("View", &j));
  player->set_process_mode(Mode::DISABLED);
  view->set_process_mode(Mode::ALWAYS);  // keeps lowering the arms while the player is off
  EXPECT_FALSE(head->can_process());
  EXPECT_TRUE(view->can_process());
  // Without a mode of its own, View takes the one Player set, two levels up through Head, which
  // merely inherits.
  view->set_process_mode(Mode::INHERIT);
  EXPECT_FALSE(view->can_process());
  player->set_process_mode(Mode::INHERIT);
  EXPECT_TRUE(view->can_process());
}

// Tells each change of its effective mode, as the engine's bodies hear it.
class ModeWatcher : public Node {
 public:
  ModeWatcher(std::string name, Journal* journal) : Node(std::move(name)), journal_(journal) {}

 protected:
  // Reports just whether the mode is DISABLED, so a change between two other modes is written as
  // "on".
  void notify_process_mode_changed() override {
    const bool off = get_effective_process_mode() == Mode::DISABLED;
    journal_->push_back(get_name() + (off ? " off" : " on"));
  }

 private:
  Journal* journal_;
};

TEST(SceneTreeProcessing, EffectiveModeChangesAreToldToTheNodesWhoseModeChanged) {
  Journal j;
  SceneTree tree;
  auto* arena = tree.get_root()->add_child(std::make_unique<ModeWatcher>("Arena", &j));
  auto* map = arena->add_child(std::make_unique<ModeWatcher>("Map", &j));
  auto* wall = map->add_child(std::make_unique<ModeWatcher>("Wall", &j));
  auto* kept = map->add_child(std::make_unique<ModeWatcher>("Kept", &j));
  kept->set_process_mode(Mode::ALWAYS);
  // Going from the inherited mode to ALWAYS counts as a change although the node could run before
  // as well. It is also the sole entry: adding the four nodes told them nothing.
  EXPECT_EQ(j, Journal{"Kept on"});
  j.clear();

  arena->set_process_mode(Mode::DISABLED);
  EXPECT_EQ(j, (Journal{"Arena off", "Map off", "Wall off"})) << "parents first; Kept has its own";
  j.clear();
  // Repeats the mode Arena already has, and the next line sets Map to the INHERIT it never left.
  // Notifications depend on the effective mode, not on the setter being called.
  arena->set_process_mode(Mode::DISABLED);
  map->set_process_mode(Mode::INHERIT);
  EXPECT_TRUE(j.empty()) << "setting the same effective mode again is no change";
  tree.set_paused(true);
  tree.set_paused(false);
  EXPECT_TRUE(j.empty()) << "pausing changes no mode";

  arena->set_process_mode(Mode::INHERIT);
  EXPECT_EQ(j, (Journal{"Arena on", "Map on", "Wall on"}));
  j.clear();

  // Outside the tree nothing is told; entering resolves the mode without a notification.
  std::unique_ptr<Node> out = tree.get_root()->remove_child(arena);
  out->set_process_mode(Mode::DISABLED);
  EXPECT_TRUE(j.empty());
  tree.get_root()->add_child(std::move(out));
  EXPECT_TRUE(j.empty());
  // Wall was never told, yet asking it gives the right answer, resolved through Map from the mode
  // Arena got outside the tree.
  EXPECT_EQ(wall->get_effective_process_mode(), Mode::DISABLED);
}

TEST(SceneTreeProcessing, PerNodeSwitches) {
  Journal j;
  SceneTree tree;
  auto* a = tree.get_root()->add_child(probe("A", &j));
  // The two switches are independent: turning off one pass leaves the other running, as the second
  // half shows the other way round.
  a->set_process(false);
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(only(j, "process A").empty());
  EXPECT_FALSE(only(j, "physics A").empty());
  j.clear();
  a->set_process(true);
  a->set_physics_process(false);
  tree.step(1.0 / 60.0);
  EXPECT_FALSE(only(j, "process A").empty());
  EXPECT_TRUE(only(j, "physics A").empty());
}

TEST(SceneTreeProcessing, NodeAddedReportsEverySubtreeNodeInTreeOrder) {
  Journal j;
  SceneTree tree;
  Node* watcher = tree.get_root()->add_child(std::make_unique<Node>("Watcher"));
  tree.node_added.connect(watcher, [&j](Node* node) { j.push_back(node->get_name()); });
  auto map = std::make_unique<Node>("Map");
  Node* model = map->add_child(std::make_unique<Node>("Model"));
  model->add_child(std::make_unique<Node>("Walls"));
  model->add_child(std::make_unique<Node>("Floor"));
  Node* added = tree.get_root()->add_child(std::move(map));
  // The signal comes once for each node of an added subtree and not just for its top, parents
  // before children.
  EXPECT_EQ(j, (Journal{"Map", "Model", "Walls", "Floor"}));
  j.clear();
  std::unique_ptr<Node> out = tree.get_root()->remove_child(added);
  EXPECT_TRUE(j.empty()) << "leaving is not adding";
  tree.get_root()->add_child(std::move(out));
  EXPECT_EQ(j.size(), 4u) << "coming back is";
}

TEST(SceneTreeFrame, PhysicsStepsFromTheAccumulator) {
  SceneTree tree;
  int ticks = 0;
  tree.physics_frame.connect([&](double dt) {
    ++ticks;
    EXPECT_DOUBLE_EQ(dt, 1.0 / 60.0);
  });
  // The rows run on one tree, so what is left over carries into the next row. The second row
  // leaves half a step, which the third completes to one tick.
  const struct {
    double delta;
    int ticks;
    double fraction;
  } frames[] = {
      {0.0, 0, 0.0},          // nothing
      {1.0 / 120.0, 0, 0.5},  // half a step
      {1.0 / 120.0, 1, 0.0},  // the other half
      {1.0 / 30.0, 2, 0.0},   // two in one frame
      {0.025, 1, 0.5},        // 1.5 steps
      {1.0, 8, 0.5},          // capped at 8; the backlog is dropped, the fraction kept
  };
  for (const auto& f : frames) {
    ticks = 0;
    tree.step(f.delta);
    EXPECT_EQ(ticks, f.ticks) << f.delta;
    EXPECT_NEAR(tree.get_physics_interpolation_fraction(), f.fraction, 1e-9) << f.delta;
  }
  EXPECT_EQ(tree.get_frame_count(), 6u);
  // The sum of the ticks column: 0 + 0 + 1 + 2 + 1 + 8.
  EXPECT_EQ(tree.get_physics_frame_count(), 12u);
}

TEST(SceneTreeFrame, VirtualClock) {
  SceneTree tree;
  EXPECT_EQ(tree.get_ticks_usec(), 0u);
  // A third of a second is 333333.33 µs. Cutting each frame down to whole microseconds would end
  // at 999999.
  for (int i = 0; i < 3; ++i) tree.step(1.0 / 3.0);  // thirds do not add up exactly in µs
  EXPECT_EQ(tree.get_ticks_usec(), 1000000u);
  tree.step(0.0005);
  // Milliseconds are cut down from the microseconds: 1000.5 ms reads as 1000.
  EXPECT_EQ(tree.get_ticks_msec(), 1000u);
  EXPECT_EQ(tree.get_ticks_usec(), 1000500u);
  tree.use_real_clock(true);  // goes on from where the virtual clock stood
  EXPECT_GE(tree.get_ticks_usec(), 1000500u);
}

TEST(SceneTreeFrame, StagesRunInOrder) {
  Journal j;
  SceneTree tree;
  auto* node = tree.get_root()->add_child(probe("N", &j));
  // The hooks are registered in a deliberately mixed order: render first, and modifiers before
  // animation. Where they run must depend on the stage and the order number alone.
  tree.add_hook(FrameHook::RENDER, 0, [&](double) { j.push_back("render"); });
  tree.add_hook(FrameHook::POST_PROCESS, HOOK_ORDER_SKELETON_MODIFIERS,
                [&](double) { j.push_back("modifiers"); });
  tree.add_hook(FrameHook::POST_PROCESS, HOOK_ORDER_ANIMATION,
                [&](double) { j.push_back("animation"); });
  tree.add_hook(FrameHook::AFTER_PHYSICS_STEP, HOOK_ORDER_NAVIGATION,
                [&](double) { j.push_back("navigation"); });
  tree.add_hook(FrameHook::AFTER_PHYSICS_STEP, HOOK_ORDER_PHYSICS_SYNC,
                [&](double) { j.push_back("spaces"); });
  tree.add_hook(FrameHook::BEFORE_PHYSICS_STEP, 0, [&](double) { j.push_back("tick start"); });
  tree.add_hook(FrameHook::PLATFORM_EVENTS, 0, [&](double) { j.push_back("events"); });
  // A zero timeout is due in the very next step, after the process pass and its hooks and just
  // before the tweens.
  tree.create_timer(0.0)->timeout.connect([&] { j.push_back("timer"); });
  node->create_tween()->tween_callback(nullptr, [&] { j.push_back("tween"); });
  node->on_process = [&](double) {
    // Queued from inside the process pass. The nested call joins the end of the queue, which is
    // why "deferred 3" follows "deferred 2" but still runs in this frame.
    tree.call_deferred([&] {
      j.push_back("deferred 1");
      tree.call_deferred(
          [&] { j.push_back("deferred 3"); });  // queued during the flush: same flush
    });
    tree.call_deferred([&] { j.push_back("deferred 2"); });
    // Although it is requested before rendering, the exit comes last, after the deferred calls
    // have run.
    node->queue_free();
  };
  j.clear();
  tree.step(1.0 / 60.0);
  EXPECT_EQ(j, (Journal{"events", "tick start", "physics N", "spaces", "navigation", "process N",
                        "animation", "modifiers", "timer", "tween", "render", "deferred 1",
                        "deferred 2", "deferred 3", "exit N"}));
}

TEST(SceneTreeFrame, HooksAndDeferredCallsDieWithTheirOwner) {
  SceneTree tree;
  int hook = 0, deferred = 0;
  auto owner = std::make_unique<Node>("Owner");
  // The owner is not in the tree, and needn't be: the hook lasts as long as that object lives.
  tree.add_hook(
      FrameHook::POST_PROCESS, 0, [&](double) { ++hook; }, owner.get());
  tree.call_deferred(owner.get(), [&] { ++deferred; });
  tree.step(0.0);
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(deferred, 1);
  // The owner dies between the queueing and the flush, so the call must be dropped instead of run
  // with a dead owner. Both counters stay at 1.
  tree.call_deferred(owner.get(), [&] { ++deferred; });
  owner.reset();
  tree.step(0.0);
  EXPECT_EQ(hook, 1);
  EXPECT_EQ(deferred, 1);

  const HookId id = tree.add_hook(FrameHook::RENDER, 0, [&](double) { ++hook; });
  // A hook without an owner stays until it is removed by its id; here that happens before any
  // frame, so the counter doesn't move.
  tree.remove_hook(id);
  tree.step(0.0);
  EXPECT_EQ(hook, 1);
}

TEST(SceneTreeFrame, SceneChangeAtTheEndOfTheFrame) {
  Journal j;
  SceneTree tree;
  tree.set_current_scene(probe("Game", &j));
  EXPECT_EQ(tree.get_current_scene()->get_name(), "Game");
  // In contrast to set_current_scene, this just records the request. The old scene stays current
  // until the frame ends, so nodes being processed aren't pulled away.
  tree.change_scene_to(probe("Server", &j));
  EXPECT_EQ(tree.get_current_scene()->get_name(), "Game");
  j.clear();
  tree.step(0.0);
  EXPECT_EQ(tree.get_current_scene()->get_name(), "Server");
  EXPECT_EQ(tree.get_root()->get_child_count(), 1);
  // Game still gets its process call in the frame of the change, and leaves before Server enters.
  // Server is not processed until the next frame.
  EXPECT_EQ(j, (Journal{"process Game", "exit Game", "enter Server", "ready Server"}));
}

TEST(SceneTreeFrame, QueueFreeOfAnOrphanOnlyFlagsIt) {
  SceneTree tree;
  auto orphan = std::make_unique<Node>("Orphan");
  orphan->queue_free();
  // If the step deleted the orphan, the unique_ptr would delete it a second time at the end of the
  // test.
  tree.step(0.0);
  EXPECT_TRUE(orphan->is_queued_for_deletion());  // still owned here
}

class InputProbe : public Node {
 public:
  InputProbe(std::string name, Journal* j, bool consume_input = false,
             bool consume_unhandled = false)
      : Node(std::move(name)),
        j_(j),
        consume_input_(consume_input),
        consume_unhandled_(consume_unhandled) {}

 protected:
  // Journals first and consumes second, so the node that stops an event is the last one listed.
  // The event is marked on the tree, through get_tree(), not on the event itself.
  void _input(const InputEvent&) override {
    j_->push_back("input " + get_name());
    if (consume_input_) get_tree()->set_input_as_handled();
  }
  void _unhandled_input(const InputEvent&) override {
    j_->push_back("unhandled " + get_name());
    if (consume_unhandled_) get_tree()->set_input_as_handled();
  }

 private:
  Journal* j_;
  bool consume_input_, consume_unhandled_;
};

TEST(SceneTreeInput, ThreeStagesStopOnceHandled) {
  const InputEventKey key(Key::Escape);
  // A is added before B, and B comes first in both node stages because input runs in reverse tree
  // order. Whichever stage consumes the event, nothing after it is called.
  const struct {
    bool gui_consumes;
    bool a_consumes_input;
    bool b_consumes_unhandled;
    Journal expected;
  } cases[] = {
      {false, false, false, {"input B", "input A", "gui", "unhandled B", "unhandled A"}},
      {true, false, false, {"input B", "input A", "gui"}},
      {false, true, false, {"input B", "input A"}},
      {false, false, true, {"input B", "input A", "gui", "unhandled B"}},
  };
  for (const auto& c : cases) {
    Journal j;
    SceneTree tree;
    // Takes the tree's own root out of both node stages, leaving the two probes.
    tree.get_root()->set_process_input(false);
    tree.get_root()->set_process_unhandled_input(false);
    tree.get_root()->add_child(std::make_unique<InputProbe>("A", &j, c.a_consumes_input, false));
    tree.get_root()->add_child(
        std::make_unique<InputProbe>("B", &j, false, c.b_consumes_unhandled));
    tree.set_gui_input_handler([&](const InputEvent&) {
      j.push_back("gui");
      return c.gui_consumes;
    });
    // Queues the event until the next step, whereas dispatch_input in the following test delivers
    // it at once.
    tree.push_input(std::make_shared<InputEventKey>(key));
    EXPECT_TRUE(j.empty());  // queued for the next frame
    tree.step(0.0);
    EXPECT_EQ(j, c.expected);
  }
}

TEST(SceneTreeInput, PausedNodesGetNoInput) {
  Journal j;
  SceneTree tree;
  tree.get_root()->add_child(std::make_unique<InputProbe>("Game", &j));
  auto* menu = tree.get_root()->add_child(std::make_unique<InputProbe>("Menu", &j));
  menu->set_process_mode(Mode::ALWAYS);
  tree.set_paused(true);
  tree.dispatch_input(InputEventKey(Key::Escape));
  // Game has the inherited, pausable mode and gets neither stage while paused. Menu runs in any
  // case, so a pause menu can still be closed.
  EXPECT_EQ(j, (Journal{"input Menu", "unhandled Menu"}));
}

}  // namespace
}  // namespace eng
