/*
 * Checks the signal type from the outside: a test connects handlers, emits, and compares what they
 * wrote into a Journal, so one comparison covers which handlers ran, in what order and with which
 * arguments. Listener supplies a node receiver, whose destruction has to drop its connections.
 * Several tests change things while the signal is emitting: handlers disconnect others, connect
 * new ones, free receivers or destroy the signal itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"

namespace eng {
namespace {

using Journal = std::vector<std::string>;

class Listener : public Node {
 public:
  Listener(std::string name, Journal* j) : Node(std::move(name)), j_(j) {}
  void on_hit(int damage, bool head) {
    j_->push_back(get_name() + " " + std::to_string(damage) + (head ? " head" : ""));
  }
  void on_other(int, bool) {}

 private:
  // Not owned. The tests declare the journal before the listeners, so it outlives them.
  Journal* j_;
};

TEST(Signal, HandlersRunInConnectionOrderWithArguments) {
  Journal j;
  Signal<int, bool> hit;
  Listener a("A", &j), b("B", &j);
  hit.connect(&a, &Listener::on_hit);
  hit.connect(&b, [&](int damage, bool) { j.push_back("B lambda " + std::to_string(damage)); });
  const int slot = 3;  // an extra argument bound by the lambda
  hit.connect([&, slot](int, bool head) {
    j.push_back("free " + std::to_string(slot) + (head ? " head" : ""));
  });
  hit.emit(40, true);
  EXPECT_EQ(j, (Journal{"A 40 head", "B lambda 40", "free 3 head"}));
}

TEST(Signal, ConnectedChecksAndDisconnects) {
  Journal j;
  Signal<int, bool> hit;
  Listener a("A", &j);
  EXPECT_FALSE(hit.is_connected(&a, &Listener::on_hit));
  const ConnectionId id = hit.connect(&a, &Listener::on_hit);
  EXPECT_TRUE(hit.is_connected(id));
  EXPECT_TRUE(hit.is_connected(&a, &Listener::on_hit));
  // on_other has the same signature and receiver as on_hit, so this passes only if the method
  // itself is compared.
  EXPECT_FALSE(hit.is_connected(&a, &Listener::on_other));
  EXPECT_TRUE(hit.disconnect(&a, &Listener::on_hit));
  EXPECT_FALSE(hit.is_connected(id));
  EXPECT_FALSE(hit.disconnect(id));
  hit.emit(1, false);
  EXPECT_TRUE(j.empty());
}

TEST(Signal, OneShotRunsOnce) {
  Signal<> fired;
  int calls = 0;
  const ConnectionId id = fired.connect([&] { ++calls; }, CONNECT_ONE_SHOT);
  fired.emit();
  fired.emit();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fired.is_connected(id));
}

TEST(Signal, ConnectionDiesWithItsReceiver) {
  Journal j;
  Signal<int, bool> hit;
  auto a = std::make_unique<Listener>("A", &j);
  hit.connect(a.get(), &Listener::on_hit);
  hit.connect(a.get(), [&](int, bool) { j.push_back("lambda"); });
  EXPECT_EQ(hit.connection_count(), 2);
  a.reset();
  EXPECT_EQ(hit.connection_count(), 0);
  hit.emit(5, false);
  EXPECT_TRUE(j.empty());
}

TEST(Signal, EmitWalksASnapshot) {
  Journal j;
  Signal<int> s;
  // Declared ahead of the first handler, which captures it by reference; the real id is stored
  // before the first emit reads it.
  ConnectionId later = 0;
  s.connect([&](int v) {
    j.push_back("first " + std::to_string(v));
    s.disconnect(later);                                                   // not called, even now
    s.connect([&](int w) { j.push_back("added " + std::to_string(w)); });  // from the next emit on
  });
  later = s.connect([&](int) { j.push_back("later"); });
  s.connect([&](int v) { j.push_back("last " + std::to_string(v)); });
  s.emit(1);
  EXPECT_EQ(j, (Journal{"first 1", "last 1"}));
  j.clear();
  // This time the handler's disconnect finds nothing left to remove, and it connects another
  // "added" handler that again misses the running emit, so "added 2" appears once.
  s.emit(2);
  EXPECT_EQ(j, (Journal{"first 2", "last 2", "added 2"}));
}

TEST(Signal, EmitterDestroyedByAHandlerStopsTheEmit) {
  struct Emitter {
    Signal<std::string> said;
  };
  auto emitter = std::make_unique<Emitter>();
  Journal j;
  emitter->said.connect([&](const std::string& text) {
    j.push_back(text);
    emitter.reset();  // the signal dies mid-emit; its argument was copied
    // The handler still uses its text and its captures here, so emit must keep both the argument
    // and the callable alive until it returns.
    j.push_back(text);
  });
  emitter->said.connect([&](const std::string&) { j.push_back("never"); });
  emitter->said.emit("прощай");
  EXPECT_EQ(j, (Journal{"прощай", "прощай"}));
}

TEST(Signal, NodeFreedInsideAHandler) {
  Journal j;
  SceneTree tree;
  auto* emitter = tree.get_root()->add_child(std::make_unique<Listener>("Emitter", &j));
  auto* victim = tree.get_root()->add_child(std::make_unique<Listener>("Victim", &j));
  Signal<int, bool> died;  // a tree-wide signal; the handler frees a later receiver and the emitter
  died.connect(emitter, [&](int, bool) {
    j.push_back("handler");
    victim->free();
    // Frees the receiver of the very handler that is running. Both node pointers dangle from here
    // on, so the checks below go through the tree and the signal.
    emitter->free();
  });
  died.connect(victim, &Listener::on_hit);
  died.emit(1, false);
  EXPECT_EQ(j, (Journal{"handler"}));
  EXPECT_EQ(tree.get_root()->get_child_count(), 0);
  EXPECT_EQ(died.connection_count(), 0);
}

// A class-level signal holder: the same signal for every instance, for the whole run.
struct GameInputEvents {
  static Signal<bool>& changed() {
    // Shared by the whole process, so a connection left behind would outlive the test that made it
    // and call into a dead journal.
    static Signal<bool> signal;
    return signal;
  }
};

TEST(Signal, ClassLevelHolder) {
  Journal j;
  {
    Listener l("L", &j);
    GameInputEvents::changed().connect(&l,
                                       [&](bool touch) { j.push_back(touch ? "touch" : "mouse"); });
    GameInputEvents::changed().emit(true);
  }
  GameInputEvents::changed().emit(false);  // the listener is gone
  EXPECT_EQ(j, (Journal{"touch"}));
  EXPECT_EQ(GameInputEvents::changed().connection_count(), 0);
}

}  // namespace
}  // namespace eng
