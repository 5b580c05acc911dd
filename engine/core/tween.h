#pragma once
// Tween: timed changes of values, made by Node::create_tween() or SceneTree::create_tween().
//
//   fade_ = create_tween();                                  // one tween per purpose
//   fade_->tween_property(fader, [f = fader] { return f->alpha; }, [f = fader](float a) { f->alpha
//   = a; },
//                         0.0f, 0.3)
//        .set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::IN_OUT);
//   fade_->tween_callback(this, [this] { hide(); });        // runs after the fade
//   ...
//   if (fade_) fade_->kill();                                // stops it; `finished` never fires
//
//   t->set_parallel();                                       // every track at once...
//   t->tween_method(this, [this](float w) { set_weight(w); }, 0.0f, 1.0f, 0.25);
//   t->chain().tween_interval(0.2);                          // ...then this, after all of them
//   t->parallel().tween_property(...).set_delay(0.1).from(0.5f).as_relative();
//
// Tracks run in steps: each tween_* call starts a new step after the previous one, unless
// parallel() (this call) or set_parallel() (every call until chain()) joins it to the current
// step. A step ends when its longest track ends; the time left over flows into the next step,
// which begins in the same frame. A property track reads its start value when its step begins
// (after its delay), unless from() gave one; as_relative() makes the final value an offset. A track
// whose target object has died ends at once without touching it. A tween bound to a node dies with
// it (killed, no `finished`). Pause modes: BOUND (default) advances only while the bound node can
// process (an unbound tween: while the tree is not paused); STOP only while the tree is not paused;
// PROCESS always. kill() also cancels tasks awaiting `finished`.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class Node;
class SceneTree;
class Tween;

namespace detail {
// Past 0..1 (the back curves) the value overshoots along the same line.
template <class T>
T tween_lerp(const T& a, const T& b, double t) {
  if constexpr (std::is_arithmetic_v<T>)
    return T(a + (b - a) * t);
  else if constexpr (std::is_same_v<T, Quaternion>)
    return slerp(a, b, float(t));
  else
    return a + (b - a) * float(t);
}
}  // namespace detail

class Tweener {
 public:
  Tweener(const Tweener&) = delete;
  Tweener& operator=(const Tweener&) = delete;
  virtual ~Tweener() = default;

 protected:
  friend class Tween;
  explicit Tweener(const Object* target)
      : target_(target ? target->liveness() : nullptr), has_target_(target) {}

  bool target_alive() const { return !has_target_ || target_->alive; }
  // The step this track belongs to begins.
  virtual void start() {
    elapsed_ = 0.0;
    finished_ = false;
  }
  // Advances by `delta`; true while still running, else `delta` becomes the time left over.
  virtual bool step(double& delta) = 0;

  double delay_ = 0.0;
  double elapsed_ = 0.0;
  bool finished_ = false;

 private:
  std::shared_ptr<detail::Liveness> target_;
  bool has_target_;
};

enum class TweenTrans : std::uint8_t { LINEAR, SINE, QUAD, CUBIC, BACK };
enum class TweenEase : std::uint8_t { IN, OUT, IN_OUT };

// The eased share of a transition at t (0..1).
double tween_ease(TweenTrans trans, TweenEase ease, double t);

// set_trans/set_ease/set_delay for the tracks that have a curve.
template <class Self>
class EasedTweener : public Tweener {
 public:
  Self& set_trans(TweenTrans trans) {
    trans_ = trans;
    return static_cast<Self&>(*this);
  }
  Self& set_ease(TweenEase ease) {
    ease_ = ease;
    return static_cast<Self&>(*this);
  }
  Self& set_delay(double seconds) {
    delay_ = seconds;
    return static_cast<Self&>(*this);
  }

 protected:
  EasedTweener(const Object* target, double duration, TweenTrans trans, TweenEase ease)
      : Tweener(target), duration_(duration), trans_(trans), ease_(ease) {}

  // The eased share at `time` into the track, or nothing once past its end.
  bool share_at(double time, double& share) const {
    if (time >= duration_) return false;
    share = tween_ease(trans_, ease_, time / duration_);
    return true;
  }

  double duration_;
  TweenTrans trans_;
  TweenEase ease_;
};

template <class T>
class PropertyTweener final : public EasedTweener<PropertyTweener<T>> {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  PropertyTweener(const Object* target, Getter get, Setter set, T final_value, double duration,
                  TweenTrans trans, TweenEase ease)
      : EasedTweener<PropertyTweener<T>>(target, duration, trans, ease),
        get_(std::move(get)),
        set_(std::move(set)),
        final_(std::move(final_value)) {}

  // Starts from this value instead of the one found when the step begins.
  PropertyTweener& from(T value) {
    from_ = true;
    initial_ = std::move(value);
    return *this;
  }
  // Starts from the value the property has now.
  PropertyTweener& from_current() { return from(get_()); }
  // The final value is added to the start value.
  PropertyTweener& as_relative() {
    relative_ = true;
    return *this;
  }

 private:
  void start() override {
    Tweener::start();
    begun_ = false;
  }
  bool step(double& delta) override {
    if (this->finished_) return false;
    if (!this->target_alive()) {
      this->finished_ = true;
      return false;
    }
    this->elapsed_ += delta;
    if (this->elapsed_ < this->delay_) {
      delta = 0.0;
      return true;
    }
    if (!begun_) {
      begun_ = true;
      if (!from_) initial_ = get_();
      target_ = relative_ ? T(initial_ + final_) : final_;
    }
    const double time = this->elapsed_ - this->delay_;
    double share = 0.0;
    if (this->share_at(time, share)) {
      set_(detail::tween_lerp(initial_, target_, share));
      delta = 0.0;
      return true;
    }
    set_(target_);
    delta = time - this->duration_;
    this->finished_ = true;
    return false;
  }

  Getter get_;
  Setter set_;
  T final_;
  T initial_{};
  T target_{};
  bool from_ = false;
  bool relative_ = false;
  bool begun_ = false;
};

template <class T>
class MethodTweener final : public EasedTweener<MethodTweener<T>> {
 public:
  using Method = std::function<void(const T&)>;

  MethodTweener(const Object* target, Method method, T from, T to, double duration,
                TweenTrans trans, TweenEase ease)
      : EasedTweener<MethodTweener<T>>(target, duration, trans, ease),
        method_(std::move(method)),
        from_(std::move(from)),
        to_(std::move(to)) {}

 private:
  bool step(double& delta) override {
    if (this->finished_) return false;
    if (!this->target_alive()) {
      this->finished_ = true;
      return false;
    }
    this->elapsed_ += delta;
    if (this->elapsed_ < this->delay_) {
      delta = 0.0;
      return true;
    }
    const double time = this->elapsed_ - this->delay_;
    double share = 0.0;
    if (this->share_at(time, share)) {
      method_(detail::tween_lerp(from_, to_, share));
      delta = 0.0;
      return true;
    }
    method_(to_);
    delta = time - this->duration_;
    this->finished_ = true;
    return false;
  }

  Method method_;
  T from_;
  T to_;
};

class CallbackTweener final : public Tweener {
 public:
  CallbackTweener(const Object* target, std::function<void()> fn)
      : Tweener(target), fn_(std::move(fn)) {}
  CallbackTweener& set_delay(double seconds) {
    delay_ = seconds;
    return *this;
  }

 private:
  bool step(double& delta) override;
  std::function<void()> fn_;
};

class IntervalTweener final : public Tweener {
 public:
  explicit IntervalTweener(double seconds) : Tweener(nullptr), duration_(seconds) {}

 private:
  bool step(double& delta) override;
  double duration_;
};

class Tween : public Object {
 public:
  using Trans = TweenTrans;
  using Ease = TweenEase;
  enum class PauseMode : std::uint8_t { BOUND, STOP, PROCESS };

  // Made by Node::create_tween() and SceneTree::create_tween(), which also register it.
  Tween(SceneTree* tree, Node* bound);
  ~Tween() override;

  Signal<> finished;

  // A property through its getter and setter; the value type is the getter's.
  template <class G, class S>
  auto& tween_property(const Object* target, G getter, S setter,
                       std::decay_t<std::invoke_result_t<G&>> final_value, double duration) {
    using T = std::decay_t<std::invoke_result_t<G&>>;
    return append(std::make_unique<PropertyTweener<T>>(target, std::move(getter), std::move(setter),
                                                       std::move(final_value), duration, trans_,
                                                       ease_));
  }
  // The same through a getter and a setter of `target`: (panel, &Panel::get_alpha,
  // &Panel::set_alpha, ...).
  template <class O, class G, class S>
  requires std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>
  auto& tween_property(O* target, G getter, S setter,
                       std::decay_t<std::invoke_result_t<G, O*>> final_value, double duration) {
    return tween_property(
        target, [target, getter] { return std::invoke(getter, target); },
        [target, setter](const auto& v) { std::invoke(setter, target, v); }, std::move(final_value),
        duration);
  }
  // Calls `method` with values going from `from` to `to`.
  template <class T, class F>
  MethodTweener<T>& tween_method(const Object* target, F method, T from, T to, double duration) {
    return append(std::make_unique<MethodTweener<T>>(target, std::move(method), std::move(from),
                                                     std::move(to), duration, trans_, ease_));
  }
  CallbackTweener& tween_callback(const Object* target, std::function<void()> fn) {
    return append(std::make_unique<CallbackTweener>(target, std::move(fn)));
  }
  IntervalTweener& tween_interval(double seconds) {
    return append(std::make_unique<IntervalTweener>(seconds));
  }

  Tween& parallel() {
    parallel_next_ = true;
    return *this;
  }
  Tween& chain() {
    parallel_next_ = false;
    return *this;
  }
  Tween& set_parallel(bool parallel = true) {
    default_parallel_ = parallel_next_ = parallel;
    return *this;
  }
  // Curve of the tracks added from now on (LINEAR and IN_OUT by default).
  Tween& set_trans(Trans trans) {
    trans_ = trans;
    return *this;
  }
  Tween& set_ease(Ease ease) {
    ease_ = ease;
    return *this;
  }
  Tween& set_pause_mode(PauseMode mode) {
    pause_mode_ = mode;
    return *this;
  }
  PauseMode get_pause_mode() const { return pause_mode_; }

  // Stops for good without `finished`; tasks awaiting `finished` are cancelled.
  void kill();
  // Neither finished nor killed.
  bool is_running() const { return !dead_; }
  // Advances now by `delta`, whatever the pause state; false once it has ended.
  bool custom_step(double delta);

 private:
  friend class SceneTree;

  template <class W>
  W& append(std::unique_ptr<W> tweener) {
    W& ref = *tweener;
    if (steps_.empty() || !parallel_next_) steps_.emplace_back();
    parallel_next_ = default_parallel_;
    steps_.back().push_back(std::move(tweener));
    return ref;
  }
  // The tree's frame step: false when the tree should drop the tween.
  bool frame_step(double delta);
  void start_step(std::size_t index);

  SceneTree* tree_;
  std::shared_ptr<detail::Liveness> bound_;
  Node* bound_node_;
  std::vector<std::vector<std::unique_ptr<Tweener>>> steps_;
  std::size_t current_ = 0;
  Trans trans_ = Trans::LINEAR;
  Ease ease_ = Ease::IN_OUT;
  PauseMode pause_mode_ = PauseMode::BOUND;
  bool default_parallel_ = false;
  bool parallel_next_ = false;
  bool started_ = false;
  bool dead_ = false;
};

}  // namespace eng
