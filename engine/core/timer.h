#pragma once
// One-shot and repeating timers.
//
//   tree.create_timer(2.0)->timeout.connect(this, [this] { ... });   // pauses with the tree
//   tree.create_timer(20.0, false)                                   // runs while paused
//   co_await eng::wait(tree, 0.4);                                   // the same, awaited (task.h)
//
//   auto* save = add_child(std::make_unique<eng::Timer>("SaveTimer"));
//   save->one_shot = true;
//   save->timeout.connect(this, &SettingsWindow::save_now);
//   save->start(0.4);   // restarts when running; stop() cancels
//
// Both advance in the tree's timer step. A SceneTreeTimer fires once, when its time runs out in
// a frame; a Timer node follows its own process mode (it waits while it cannot process) and
// counts only while inside the tree.

#include <string>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class SceneTreeTimer : public Object {
 public:
  SceneTreeTimer(double seconds, bool pause_aware)
      : time_left_(seconds), pause_aware_(pause_aware) {}

  Signal<> timeout;

  double get_time_left() const { return time_left_; }
  void set_time_left(double seconds) { time_left_ = seconds; }
  bool is_pause_aware() const { return pause_aware_; }

 private:
  friend class SceneTree;
  double time_left_;
  bool pause_aware_;
};

class Timer : public Node {
 public:
  explicit Timer(std::string name = "Timer") : Node(std::move(name)) {}
  ~Timer() override;

  double wait_time = 1.0;  // seconds
  bool one_shot = false;
  bool autostart = false;  // starts on entering the tree

  Signal<> timeout;

  // Starts (or restarts) with `seconds`, or with wait_time when `seconds` is not above 0.
  void start(double seconds = -1.0);
  void stop();
  bool is_stopped() const { return !running_; }
  double get_time_left() const { return running_ ? time_left_ : 0.0; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  friend class SceneTree;
  void tick(double delta);

  double time_left_ = 0.0;
  bool running_ = false;
  bool registered_ = false;
};

}  // namespace eng
