#include "engine/core/object.h"

#include <atomic>

#include "engine/core/task.h"

namespace eng {

namespace {
// Resources may be made on worker threads.
std::atomic<ObjectId> g_next_id{1};
}  // namespace

Object::Object() : id_(g_next_id.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object() {
  cancel_tasks();
  mark_dead();
}

const std::shared_ptr<detail::Liveness>& Object::liveness() const {
  if (!liveness_) {
    liveness_ = std::make_shared<detail::Liveness>();
    liveness_->alive = alive_;
  }
  return liveness_;
}

void Object::mark_dead() {
  alive_ = false;
  if (liveness_) liveness_->alive = false;
}

void Object::cancel_tasks() {
  // Cancelling takes the task off this list (and may cancel others of it in a chain).
  while (tasks_) detail::cancel_task(*tasks_);
}

}  // namespace eng
