/*
 * Checks coroutine tasks by running them against a SceneTree stepped by hand with chosen deltas,
 * so the tests do not depend on real time. A task starts at once and runs to its first wait; a
 * timer, frame, signal or awaited task resumes it, and the journal records how far it got. Guard
 * objects in the frames add an entry on destruction, which makes cancellation visible and shows
 * its order. A task belongs to the controller whose method it is, or that it takes as first
 * parameter, and is cancelled when that node is freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"

namespace eng {
namespace {

using Journal = std::vector<std::string>;

// Writes when destroyed: shows that a frame's locals were torn down.
struct Guard {
  Journal* j;
  const char* name;
  ~Guard() { j->push_back(std::string(name) + " destroyed"); }
};

class Controller : public Node {
 public:
  explicit Controller(Journal* j) : Node("Controller"), j_(j) {}

  Signal<> closed;
  Signal<int, std::string> replied;
  int state = 0;

  // The node must be inside a tree when this is called, since the timer is made from get_tree().
  // "waiting" is written before the caller gets its Task back.
  Task<> waits(double seconds, bool pause_aware) {
    Guard g{j_, "waits"};
    j_->push_back("waiting");
    co_await wait(*get_tree(), seconds, pause_aware);
    j_->push_back("waited");
  }

  Task<int> answer(int x) {
    co_await next_frame();
    co_return x * 2;
  }

  // The value passes through two waits: answer(2) gives 4, then answer(4) gives 8 one frame later.
  Task<> chain() {
    const int a = co_await answer(2);
    const int b = co_await answer(a);
    j_->push_back("chain " + std::to_string(b));
  }

  Task<> on_reply() {
    auto [code, text] = co_await replied;
    j_->push_back("reply " + std::to_string(code) + " " + text);
  }

  // The state test after every resume.
  Task<> deploy() {
    // Kept in the frame, so a change of state during the wait is noticed after the resume and the
    // stale task ends quietly.
    const int began = state;
    co_await closed;
    if (state != began) co_return;
    j_->push_back("deployed");
  }

  Task<> outer(Signal<>& inner_signal) {
    Guard g{j_, "outer"};
    co_await inner(inner_signal);
    j_->push_back("outer resumed");
  }
  Task<> inner(Signal<>& s) {
    Guard g{j_, "inner"};
    co_await s;
    j_->push_back("inner resumed");
  }

 private:
  Journal* j_;
};

struct Fixture : ::testing::Test {
  // The order matters: members are destroyed in reverse, so the tree goes first and the Guards in
  // cancelled frames can still write to the journal.
  Journal j;
  SceneTree tree;
  Controller* c = tree.get_root()->add_child(std::make_unique<Controller>(&j));
};

using TaskTest = Fixture;

TEST_F(TaskTest, RunsAtOnceUntilItsFirstWait) {
  Task<> t = c->waits(0.5, true);
  EXPECT_EQ(j, (Journal{"waiting"}));
  EXPECT_FALSE(t.is_done());
  // Three steps make 0.375 s, short of 0.5; the fourth reaches it exactly, as 0.125 has no
  // rounding error in binary.
  for (int i = 0; i < 3; ++i) tree.step(0.125);
  EXPECT_FALSE(t.is_done());
  tree.step(0.125);
  EXPECT_TRUE(t.is_done());
  EXPECT_EQ(j, (Journal{"waiting", "waited", "waits destroyed"}));
}

TEST_F(TaskTest, PauseAwareWaitsStopWithTheTree) {
  c->waits(0.25, true);  // dropped Task objects do not stop the tasks
  c->waits(0.25, false);
  tree.set_paused(true);
  // Four paused steps are 0.5 s, enough for the unaware wait but not counted by the aware one,
  // which needs two unpaused steps of 0.125 afterwards.
  for (int i = 0; i < 4; ++i) tree.step(0.125);
  EXPECT_EQ(std::count(j.begin(), j.end(), "waited"), 1);
  tree.set_paused(false);
  tree.step(0.125);
  EXPECT_EQ(std::count(j.begin(), j.end(), "waited"), 1);
  tree.step(0.125);
  EXPECT_EQ(std::count(j.begin(), j.end(), "waited"), 2);
}

TEST_F(TaskTest, TaskResultsAndFrames) {
  Task<int> t = c->answer(21);
  tree.step(0.25);
  ASSERT_TRUE(t.is_done());
  EXPECT_EQ(t.result(), 42);

  c->chain();
  // A step of zero length is still a frame. This one finishes answer(2) and starts answer(4),
  // whose wait then needs the following frame.
  tree.step(0.0);
  EXPECT_TRUE(j.empty());
  tree.step(0.0);
  EXPECT_EQ(j, (Journal{"chain 8"}));
}

TEST_F(TaskTest, NextFrameYieldsTheDeltaAndNextPhysicsFrameCountsSteps) {
  std::vector<double> deltas;
  int steps = 0;
  struct Helper {
    static Task<> frames(Controller&, std::vector<double>* out) {
      for (int i = 0; i < 2; ++i) out->push_back(co_await next_frame());
    }
    static Task<> physics(Controller&, int* count) {
      for (;;) {
        co_await next_physics_frame();
        ++*count;
      }
    }
  };
  Helper::frames(*c, &deltas);
  Helper::physics(*c, &steps);  // owned by the controller through its first parameter
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 30.0);
  tree.step(1.0 / 15.0);
  EXPECT_EQ(deltas, (std::vector<double>{1.0 / 60.0, 1.0 / 30.0}));
  // The deltas are 1, 2 and 4 sixtieths of a second, giving 7 physics steps at 60 per second; the
  // loop must resume for each, even several within one frame.
  EXPECT_EQ(steps, 7);
  c->free();  // the endless task dies with its owner
  tree.step(1.0 / 15.0);
  EXPECT_EQ(steps, 7);
}

TEST_F(TaskTest, AwaitingASignalResumesWithItsArguments) {
  c->on_reply();
  c->replied.emit(200, "готово");
  c->replied.emit(500, "again");  // the task no longer listens
  EXPECT_EQ(j, (Journal{"reply 200 готово"}));
}

TEST_F(TaskTest, StateTestAfterResume) {
  c->deploy();
  c->state = 1;  // the state moved on during the wait
  c->closed.emit();
  c->deploy();
  c->closed.emit();
  EXPECT_EQ(j, (Journal{"deployed"}));
}

TEST_F(TaskTest, OwnerFreedMidWaitDestroysTheFrameWithoutResuming) {
  Task<> t = c->waits(1.0, true);
  tree.step(0.5);
  c->queue_free();
  // The queued free has been carried out by the end of this step, which adds no time to the
  // half-elapsed wait.
  tree.step(0.0);
  EXPECT_EQ(j, (Journal{"waiting", "waits destroyed"}));
  EXPECT_TRUE(t.is_cancelled());
  for (int i = 0; i < 120; ++i) tree.step(1.0 / 60.0);  // the timer still fires, to no one
  EXPECT_EQ(j.size(), 2u);
}

TEST_F(TaskTest, CancelledWaitCancelsTheWholeChain) {
  Signal<> flight_done;
  c->outer(flight_done);
  EXPECT_TRUE(j.empty());
  flight_done.cancel_waiters();  // "a replaced flight never completes"
  EXPECT_EQ(j, (Journal{"inner destroyed", "outer destroyed"}));
  flight_done.emit();
  EXPECT_EQ(j.size(), 2u);
}

TEST_F(TaskTest, AChainCompletesNormally) {
  Signal<> flight_done;
  c->outer(flight_done);
  flight_done.emit();
  // The inner frame is destroyed before the outer one resumes, so the locals of an awaited task
  // are gone by the time its awaiter goes on.
  EXPECT_EQ(j, (Journal{"inner resumed", "inner destroyed", "outer resumed", "outer destroyed"}));
}

TEST_F(TaskTest, DestroyedSignalCancelsItsWaiters) {
  auto s = std::make_unique<Signal<>>();
  c->outer(*s);
  s.reset();
  EXPECT_EQ(j, (Journal{"inner destroyed", "outer destroyed"}));
}

TEST_F(TaskTest, KilledTweenCancelsTasksAwaitingFinished) {
  struct Helper {
    static Task<> fade(Controller&, Ref<Tween> tween, Journal* j) {
      Guard g{j, "fade"};
      co_await tween->finished;
      j->push_back("faded");
    }
  };
  float alpha = 1.0f;
  Ref<Tween> first = c->create_tween();
  first->tween_property(
      c, [&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 0.3);
  Helper::fade(*c, first, &j);
  tree.step(0.1);
  // Only 0.1 of the 0.3 s has run, so the tween has not finished; the waiter must be cancelled
  // rather than left suspended.
  first->kill();  // replaced by a newer fade
  EXPECT_EQ(j, (Journal{"fade destroyed"}));

  j.clear();
  Ref<Tween> second = c->create_tween();
  second->tween_property(
      c, [&] { return alpha; }, [&](float a) { alpha = a; }, 1.0f, 0.2);
  Helper::fade(*c, second, &j);
  tree.step(0.25);
  EXPECT_EQ(j, (Journal{"faded", "fade destroyed"}));
  EXPECT_FLOAT_EQ(alpha, 1.0f);
}

TEST_F(TaskTest, CancellingAHeldTask) {
  Signal<> never;
  Task<> held = c->inner(never);
  struct Helper {
    static Task<> await_held(Controller&, Task<>* t, Journal* j) {
      co_await *t;
      j->push_back("never");
    }
  };
  Helper::await_held(*c, &held, &j);
  held.cancel();
  EXPECT_TRUE(held.is_cancelled());
  EXPECT_FALSE(held.is_valid());
  EXPECT_EQ(j, (Journal{"inner destroyed"}));  // at once, though a Task object held it
  never.emit();
  EXPECT_EQ(j.size(), 1u);
}

TEST_F(TaskTest, AwaiterDiesWithItsOwnerWhileTheAwaitedTaskRunsOn) {
  // The lobby's close goes on when the controller that awaited it is freed.
  auto* lobby = tree.get_root()->add_child(std::make_unique<Controller>(&j));
  struct Helper {
    static Task<> start(Controller&, Controller* lobby, Journal* j) {
      // The awaited task belongs to lobby although a task of c started it, so freeing c ends only
      // the outer one.
      co_await lobby->waits(0.2, true);
      j->push_back("started");
    }
  };
  Helper::start(*c, lobby, &j);
  c->free();
  for (int i = 0; i < 20; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(j, (Journal{"waiting", "waited", "waits destroyed"}));
}

TEST_F(TaskTest, AwaitedTaskOwnerFreedCancelsTheAwaiter) {
  auto* lobby = tree.get_root()->add_child(std::make_unique<Controller>(&j));
  struct Helper {
    static Task<> start(Controller&, Controller* lobby, Journal* j) {
      Guard g{j, "start"};
      co_await lobby->waits(0.2, true);
      j->push_back("started");
    }
  };
  Helper::start(*c, lobby, &j);
  lobby->free();
  EXPECT_EQ(j, (Journal{"waiting", "waits destroyed", "start destroyed"}));
  for (int i = 0; i < 20; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(j.size(), 3u);
}

TEST_F(TaskTest, OwnerFreedWhileItsTaskRuns) {
  // The task emits a signal whose handler frees the task's owner at once: the task runs on to
  // its next wait (touching nothing of the owner) and is destroyed there, never resumed.
  Signal<> hit;
  hit.connect([this] { c->free(); });
  struct Helper {
    // The signal and journal come in as pointers to objects that outlive the controller, since the
    // body goes on after the controller is gone.
    static Task<> attack(Controller&, Signal<>* hit, Journal* j) {
      Guard g{j, "attack"};
      hit->emit();
      j->push_back("after the hit");
      co_await next_frame();
      j->push_back("never");
    }
  };
  Helper::attack(*c, &hit, &j);
  EXPECT_EQ(j, (Journal{"after the hit"}));
  tree.step(0.0);
  EXPECT_EQ(j, (Journal{"after the hit", "attack destroyed"}));
  tree.step(0.0);
  EXPECT_EQ(j.size(), 2u);
}

TEST_F(TaskTest, MemberCoroutineAsASignalHandler) {
  Signal<> play_requested;
  play_requested.connect(c, &Controller::deploy);  // the returned Task is dropped: it runs on
  // Runs deploy as far as its wait on closed; a closed emitted before this would go unheard.
  play_requested.emit();
  c->closed.emit();
  EXPECT_EQ(j, (Journal{"deployed"}));
}

TEST_F(TaskTest, TreeTeardownCancelsEverything) {
  auto t = std::make_unique<SceneTree>();
  auto* owner = t->get_root()->add_child(std::make_unique<Controller>(&j));
  owner->waits(5.0, true);
  // Still alive when the tree is torn down, so the cancellation must come from the freed owner and
  // not from a destroyed signal.
  Signal<> never;
  owner->outer(never);
  t.reset();
  EXPECT_EQ(j, (Journal{"waiting", "inner destroyed", "outer destroyed", "waits destroyed"}));
}

}  // namespace
}  // namespace eng
