/*
 * Counts down a node's timer as the scene tree ticks it. The registered_ flag tracks whether the
 * tree lists this timer. One started outside a tree registers on entry.
 */
#include "engine/core/timer.h"

#include "engine/core/scene_tree.h"

namespace eng {

Timer::~Timer() {
  if (registered_ && get_tree()) get_tree()->timer_stopped(this);
}

void Timer::start(double seconds) {
  if (seconds > 0.0) wait_time = seconds;
  time_left_ = wait_time;
  running_ = true;
  if (get_tree() && !registered_) {
    get_tree()->timer_started(this);
    registered_ = true;
  }
}

void Timer::stop() {
  running_ = false;
  if (registered_) {
    get_tree()->timer_stopped(this);
    registered_ = false;
  }
}

void Timer::notify_enter_tree() {
  Node::notify_enter_tree();
  if (autostart) {
    autostart = false;  // once, as when the scene starts
    start();
  } else if (running_) {
    get_tree()->timer_started(this);
    registered_ = true;
  }
}

void Timer::notify_exit_tree() {
  if (registered_) {
    // Keeps running_ and time_left_, so the countdown resumes on re-entry.
    get_tree()->timer_stopped(this);
    registered_ = false;
  }
  Node::notify_exit_tree();
}

void Timer::tick(double delta) {
  if (!running_ || !can_process()) return;
  time_left_ -= delta;
  if (time_left_ > 0.0) return;
  // A repeating timer carries the overshoot: wait_time 1.0 with 0.25 left and a delta of 0.5
  // leaves 0.75.
  if (one_shot)
    stop();
  else
    time_left_ += wait_time;
  timeout.emit();
}

}  // namespace eng
