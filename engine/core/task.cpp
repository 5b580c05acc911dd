#include "engine/core/task.h"

#include <vector>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"

namespace eng {
namespace detail {

namespace {
// Frames cancelled while they ran, destroyed once they are suspended again.
std::vector<TaskPromiseBase*> g_reaped;

void unlink(TaskPromiseBase& waiting, TaskPromiseBase& awaited) {
  waiting.awaiting_task = nullptr;
  awaited.awaiter = nullptr;
}
}  // namespace

TaskPromiseBase::~TaskPromiseBase() {
  release_owner();
  if (awaiter) unlink(*awaiter, *this);
  // The task we waited for runs on without us.
  if (awaiting_task) unlink(*this, *awaiting_task);
}

void TaskPromiseBase::adopt(Object* new_owner) {
  release_owner();
  if (!new_owner) return;
  owner = new_owner;
  owner_next = new_owner->tasks_;
  if (owner_next) owner_next->owner_prev = this;
  new_owner->tasks_ = this;
}

void TaskPromiseBase::release_owner() {
  if (!owner) return;
  if (owner_prev)
    owner_prev->owner_next = owner_next;
  else
    owner->tasks_ = owner_next;
  if (owner_next) owner_next->owner_prev = owner_prev;
  owner = nullptr;
  owner_prev = owner_next = nullptr;
}

SceneTree* TaskPromiseBase::tree() const {
  if (const auto* node = dynamic_cast<const Node*>(owner))
    if (node->get_tree()) return node->get_tree();
  return SceneTree::current();
}

void link_tasks(TaskPromiseBase& waiting, TaskPromiseBase& awaited) {
  waiting.awaiting_task = &awaited;
  awaited.awaiter = &waiting;
}

void destroy_frame(TaskPromiseBase& task) {
  if (TaskHolder* holder = task.holder) {
    holder->promise_ = nullptr;
    holder->cancelled_ = true;
  }
  task.self.destroy();  // its waits unregister themselves as its locals go
}

void cancel_task(TaskPromiseBase& task) {
  if (task.cancelled || task.done) return;
  task.cancelled = true;
  task.release_owner();
  TaskPromiseBase* up = task.awaiter;
  if (up) unlink(*up, task);
  if (!task.running) destroy_frame(task);  // a running frame goes when it next suspends
  if (up) cancel_task(*up);
}

void resume_task(TaskPromiseBase& task) {
  if (task.cancelled || task.done) return;
  task.running = true;
  task.self.resume();  // `task` may be gone from here on
  destroy_reaped_tasks();
}

void suspend_task(TaskPromiseBase& task) {
  task.running = false;
  if (task.cancelled) g_reaped.push_back(&task);
}

void destroy_reaped_tasks() {
  while (!g_reaped.empty()) {
    TaskPromiseBase* task = g_reaped.back();
    g_reaped.pop_back();
    destroy_frame(*task);
  }
}

Signal<double>* frame_signal(SceneTree* tree, bool physics) {
  if (!tree) return nullptr;
  return physics ? &tree->physics_frame : &tree->process_frame;
}

std::coroutine_handle<> FinalAwaiter::finish(TaskPromiseBase& task) noexcept {
  task.running = false;
  task.release_owner();
  if (task.cancelled) {  // cancelled while it ran to its end
    destroy_frame(task);
    return std::noop_coroutine();
  }
  task.done = true;
  if (TaskPromiseBase* up = task.awaiter) {
    // The awaiter takes the result and frees a frame nobody holds (Task::Awaiter::await_resume).
    unlink(*up, task);
    up->running = true;
    return up->self;
  }
  if (!task.holder) task.self.destroy();
  return std::noop_coroutine();
}

}  // namespace detail

WaitAwaiter::WaitAwaiter(SceneTree& tree, double seconds, bool pause_aware)
    : timer_(tree.create_timer(seconds, pause_aware)), wait_(&timer_->timeout) {}

}  // namespace eng
