#include "engine/core/tween.h"

#include <cmath>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"

namespace eng {

namespace {
// Overshoot of the back curves (about 10 %).
constexpr double BACK_S = 1.70158;

double ease_in(TweenTrans trans, double t) {
  switch (trans) {
    case TweenTrans::LINEAR:
      return t;
    case TweenTrans::SINE:
      return 1.0 - std::cos(t * PI * 0.5);
    case TweenTrans::QUAD:
      return t * t;
    case TweenTrans::CUBIC:
      return t * t * t;
    case TweenTrans::BACK:
      return t * t * ((BACK_S + 1.0) * t - BACK_S);
  }
  return t;
}
}  // namespace

// Out is the mirror of in; in-out runs in over the first half and out over the second.
double tween_ease(TweenTrans trans, TweenEase ease, double t) {
  switch (ease) {
    case TweenEase::IN:
      return ease_in(trans, t);
    case TweenEase::OUT:
      return 1.0 - ease_in(trans, 1.0 - t);
    case TweenEase::IN_OUT:
      return t < 0.5 ? 0.5 * ease_in(trans, 2.0 * t) : 1.0 - 0.5 * ease_in(trans, 2.0 - 2.0 * t);
  }
  return t;
}

bool CallbackTweener::step(double& delta) {
  if (finished_) return false;
  elapsed_ += delta;
  if (elapsed_ < delay_) {
    delta = 0.0;
    return true;
  }
  delta = elapsed_ - delay_;
  finished_ = true;
  if (target_alive()) fn_();
  return false;
}

bool IntervalTweener::step(double& delta) {
  if (finished_) return false;
  elapsed_ += delta;
  if (elapsed_ < duration_) {
    delta = 0.0;
    return true;
  }
  delta = elapsed_ - duration_;
  finished_ = true;
  return false;
}

Tween::Tween(SceneTree* tree, Node* bound)
    : tree_(tree), bound_(bound ? bound->liveness() : nullptr), bound_node_(bound) {}

Tween::~Tween() = default;

void Tween::kill() {
  if (dead_) return;
  dead_ = true;
  finished.cancel_waiters();
}

bool Tween::custom_step(double delta) {
  if (dead_) return false;
  if (steps_.empty()) {  // nothing to run: it can never finish
    kill();
    return false;
  }
  if (!started_) {
    started_ = true;
    start_step(0);
  }
  // A callback may add tracks or kill the tween, so index afresh on every turn. A step that ends
  // hands what is left of the frame to the next one, which starts in this frame even when
  // nothing is left (so callbacks right after a track run at once).
  double left = delta;
  for (;;) {
    double step_left = left;
    bool active = false;
    for (std::size_t i = 0; i < steps_[current_].size() && !dead_; ++i) {
      double d = left;
      active = steps_[current_][i]->step(d) || active;
      step_left = std::min(step_left, d);
    }
    if (dead_) return false;
    if (active) return true;
    left = step_left;
    if (++current_ == steps_.size()) {
      dead_ = true;
      finished.emit();
      return false;
    }
    start_step(current_);
  }
}

void Tween::start_step(std::size_t index) {
  for (std::size_t i = 0; i < steps_[index].size(); ++i) steps_[index][i]->start();
}

bool Tween::frame_step(double delta) {
  if (dead_) return false;
  if (bound_ && !bound_->alive) {
    kill();
    return false;
  }
  switch (pause_mode_) {
    case PauseMode::BOUND:
      if (bound_node_ ? !bound_node_->can_process() : tree_ && tree_->is_paused()) return true;
      break;
    case PauseMode::STOP:
      if (tree_ && tree_->is_paused()) return true;
      break;
    case PauseMode::PROCESS:
      break;
  }
  return custom_step(delta);
}

}  // namespace eng
