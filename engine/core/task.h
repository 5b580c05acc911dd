#pragma once
// Task<T>: a coroutine for the game's waits, owned by the object whose member it is.
//
//   eng::Task<> Game::deploy() {
//       co_await lobby->close();                         // another task
//       co_await camera->fly_to(eye, fov, deploy_time);  // a replaced flight never resumes us
//       if (state != State::DEPLOYING) co_return;        // the state test after every resume
//       co_await eng::wait(*get_tree(), 0.5);            // seconds; stops while paused
//       co_await eng::wait(*get_tree(), 0.3, false);     // seconds; runs while paused
//       double dt = co_await eng::next_frame();          // the next frame's delta
//       co_await eng::next_physics_frame();
//       auto [kills, head] = co_await enemy->died;       // a signal, resumes with its arguments
//       co_await tween->finished;
//       eng::Dictionary reply = co_await net->request_match(...);   // Task<Dictionary>
//   }
//
// A task starts at once when called and runs until its first wait. A member coroutine of an
// Object-derived class belongs to that object (a free coroutine to the Object its first
// reference parameter names, if any): when the owner is freed, the suspended frame is
// destroyed without resuming, and its locals are destroyed as usual. Dropping the Task
// object does not stop the task ("the caller need not wait").
//
// Cancellation: a task that waits on something that will never happen is cancelled: it never
// resumes and its frame is destroyed at once (a Task object holding it is left empty and
// reports is_cancelled()); a task awaiting a cancelled task is cancelled in turn,
// so the whole chain of callers returns at once. This happens when the awaited signal is
// destroyed or its cancel_waiters() is called (Tween::kill() does it for `finished`: that is
// how "a replaced flight never completes"), when the awaited task's owner dies, or through
// Task::cancel(). Write every coroutine parameter by value: a reference parameter may dangle
// after the first wait. Never write a capturing lambda as a coroutine. Main thread only.

#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/timer.h"

namespace eng {

class SceneTree;

namespace detail {

class TaskPromiseBase;

// The part of a Task object that its frame knows about, so that a frame destroyed early (cancelled)
// can tell its holder.
class TaskHolder {
 protected:
  friend class TaskPromiseBase;
  friend void destroy_frame(TaskPromiseBase& task);
  TaskPromiseBase* promise_ = nullptr;
  bool cancelled_ = false;
};

class TaskPromiseBase {
 public:
  TaskPromiseBase(const TaskPromiseBase&) = delete;
  TaskPromiseBase& operator=(const TaskPromiseBase&) = delete;

  void adopt(Object* new_owner);
  void release_owner();
  // The tree this task's waits use: its owner's, else the current one (may be null).
  SceneTree* tree() const;

  std::coroutine_handle<> self;
  TaskHolder* holder = nullptr;              // the Task object referring to the frame, if any
  TaskPromiseBase* awaiter = nullptr;        // the task waiting for this one to finish
  TaskPromiseBase* awaiting_task = nullptr;  // the task this one waits for
  Object* owner = nullptr;
  TaskPromiseBase* owner_prev = nullptr;
  TaskPromiseBase* owner_next = nullptr;
  bool running = true;  // executing (not suspended)
  bool done = false;
  bool cancelled = false;

 protected:
  TaskPromiseBase() = default;
  ~TaskPromiseBase();
};

void cancel_task(TaskPromiseBase& task);
// Destroys a suspended frame; its holder, if any, is left empty and cancelled.
void destroy_frame(TaskPromiseBase& task);
// Resumes a suspended task unless it was cancelled.
void resume_task(TaskPromiseBase& task);
// Every awaiter calls this last in await_suspend, after registering its wake-up.
void suspend_task(TaskPromiseBase& task);
void link_tasks(TaskPromiseBase& waiting, TaskPromiseBase& awaited);
// Frames cancelled while they ran are destroyed here, once they have suspended.
void destroy_reaped_tasks();
Signal<double>* frame_signal(SceneTree* tree, bool physics);

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept {
    return finish(handle.promise());
  }
  void await_resume() const noexcept {}
  static std::coroutine_handle<> finish(TaskPromiseBase& task) noexcept;
};

template <class... A>
struct SignalResult {
  using type = std::tuple<A...>;
};
template <>
struct SignalResult<> {
  using type = void;
};
template <class A>
struct SignalResult<A> {
  using type = A;
};

template <class T>
struct TaskResult {
  std::optional<T> value;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};
template <>
struct TaskResult<void> {
  void return_void() const noexcept {}
};

}  // namespace detail

template <class T = void>
class Task : detail::TaskHolder {
 public:
  struct promise_type : detail::TaskPromiseBase, detail::TaskResult<T> {
    promise_type() { self = std::coroutine_handle<promise_type>::from_promise(*this); }
    template <class Self, class... A>
    requires std::derived_from<std::remove_cvref_t<Self>, Object>
    explicit promise_type(Self& owner, A&&...) : promise_type() {
      adopt(const_cast<Object*>(static_cast<const Object*>(&owner)));
    }
    Task get_return_object() noexcept { return Task(this); }
    std::suspend_never initial_suspend() const noexcept { return {}; }
    detail::FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() const noexcept { std::terminate(); }
  };

  Task() = default;
  Task(Task&& other) noexcept { take(other); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~Task() { release(); }

  bool is_valid() const { return promise_ != nullptr; }
  bool is_done() const { return promise_ && promise_->done; }
  bool is_cancelled() const { return cancelled_ || (promise_ && promise_->cancelled); }
  // Stops the task for good (its frame is destroyed); whoever awaits it is cancelled too.
  void cancel() {
    if (promise_) detail::cancel_task(*promise_);
  }
  // Hands the task to `owner`: it is cancelled when the owner is freed.
  void set_owner(Object* owner) {
    if (promise_ && !promise_->done && !promise_->cancelled) promise_->adopt(owner);
  }
  // The result of a finished Task<T>.
  template <class U = T>
  requires(!std::is_void_v<U>) const U& result() const { return *typed()->value; }

  struct Awaiter {
    promise_type* child;
    bool await_ready() const noexcept { return child && child->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
      detail::TaskPromiseBase& me = handle.promise();
      if (!child)
        detail::cancel_task(me);  // it will never finish, so neither will we
      else
        detail::link_tasks(me, *child);
      detail::suspend_task(me);
    }
    T await_resume() {
      // A frame nobody holds any more is freed once its result is taken.
      const auto free_if_detached = [this] {
        if (!child->holder) std::coroutine_handle<promise_type>::from_promise(*child).destroy();
      };
      if constexpr (std::is_void_v<T>) {
        free_if_detached();
      } else {
        T value = std::move(*child->value);
        free_if_detached();
        return value;
      }
    }
  };
  Awaiter operator co_await() const noexcept { return Awaiter{typed()}; }

 private:
  explicit Task(promise_type* promise) {
    promise_ = promise;
    promise->holder = this;
  }
  promise_type* typed() const { return static_cast<promise_type*>(promise_); }
  void take(Task& other) {
    promise_ = std::exchange(other.promise_, nullptr);
    cancelled_ = std::exchange(other.cancelled_, false);
    if (promise_) promise_->holder = this;
  }
  void release() {
    if (!promise_) return;
    promise_->holder = nullptr;
    // A finished frame goes now; a live one runs on and frees itself when it ends or is
    // cancelled (a cancelled one still running is freed once it suspends).
    if (promise_->done) std::coroutine_handle<promise_type>::from_promise(*typed()).destroy();
    promise_ = nullptr;
  }
};

// co_await signal: resumes with the arguments of the next emit (void, one value, or a tuple).
template <class... Args>
class SignalAwaiter final : detail::SignalWaiter {
 public:
  using Result = typename detail::SignalResult<Args...>::type;

  explicit SignalAwaiter(Signal<Args...>* signal) : signal_(signal) {}
  SignalAwaiter(const SignalAwaiter&) = delete;
  SignalAwaiter& operator=(const SignalAwaiter&) = delete;
  ~SignalAwaiter() {
    if (id_) state_->disconnect(id_);
  }

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    suspend(handle.promise());
  }
  Result await_resume() {
    if constexpr (sizeof...(Args) == 1)
      return std::get<0>(std::move(*values_));
    else if constexpr (sizeof...(Args) > 1)
      return std::move(*values_);
  }

  void suspend(detail::TaskPromiseBase& task) {
    task_ = &task;
    id_ = signal_->connect_waiter(this, [this](const Args&... args) {
      values_.emplace(args...);
      id_ = 0;
      detail::resume_task(*task_);  // last: the frame, and this awaiter, may be gone after
    });
    state_ = signal_->state_;
    detail::suspend_task(task);
  }

 private:
  void cancel_wait() override {
    id_ = 0;
    detail::cancel_task(*task_);
  }

  Signal<Args...>* signal_;
  std::shared_ptr<typename Signal<Args...>::State> state_;  // outlives the signal if need be
  ConnectionId id_ = 0;
  detail::TaskPromiseBase* task_ = nullptr;
  std::optional<std::tuple<Args...>> values_;
};

template <class... Args>
SignalAwaiter<Args...> operator co_await(Signal<Args...>& signal) {
  return SignalAwaiter<Args...>(&signal);
}

// co_await next_frame(): resumes at the start of the next frame's process step with its delta.
// co_await next_physics_frame(): resumes at the start of the next physics step with its delta.
// Both go on while the tree is paused. Without a tree (no owner in a tree, no current tree)
// they resume at once with 0.
class FrameAwaiter {
 public:
  FrameAwaiter(SceneTree* tree, bool physics) : tree_(tree), physics_(physics) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  bool await_suspend(std::coroutine_handle<P> handle) {
    Signal<double>* signal =
        detail::frame_signal(tree_ ? tree_ : handle.promise().tree(), physics_);
    if (!signal) return false;
    wait_.emplace(signal);
    wait_->suspend(handle.promise());
    return true;
  }
  double await_resume() { return wait_ ? wait_->await_resume() : 0.0; }

 private:
  SceneTree* tree_;
  bool physics_;
  std::optional<SignalAwaiter<double>> wait_;
};

inline FrameAwaiter next_frame() { return FrameAwaiter(nullptr, false); }
inline FrameAwaiter next_frame(SceneTree& tree) { return FrameAwaiter(&tree, false); }
inline FrameAwaiter next_physics_frame() { return FrameAwaiter(nullptr, true); }
inline FrameAwaiter next_physics_frame(SceneTree& tree) { return FrameAwaiter(&tree, true); }

// co_await wait(tree, seconds, pause_aware): a one-shot timer of the tree. A pause-aware wait
// does not advance while the tree is paused.
class WaitAwaiter {
 public:
  WaitAwaiter(SceneTree& tree, double seconds, bool pause_aware);
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    wait_.suspend(handle.promise());
  }
  void await_resume() const noexcept {}

 private:
  Ref<SceneTreeTimer> timer_;
  SignalAwaiter<> wait_;
};

inline WaitAwaiter wait(SceneTree& tree, double seconds, bool pause_aware = true) {
  return WaitAwaiter(tree, seconds, pause_aware);
}

}  // namespace eng
