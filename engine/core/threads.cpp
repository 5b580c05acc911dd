/*
 * Runs queued tasks on background threads and lets callers poll or wait for one task or the whole
 * pool. submit() pairs a task with a State shared with the returned handle; a worker in run()
 * takes the pair, runs the task and marks the State done. The pool mutex guards queue_, busy_ and
 * stopping_, while each State has its own mutex for its waiters.
 */
#include "engine/core/threads.h"

#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

namespace eng {

struct TaskHandle::State {
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable finished;
};

bool TaskHandle::is_done() const { return !state_ || state_->done.load(std::memory_order_acquire); }

void TaskHandle::wait() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->done.load(std::memory_order_acquire); });
}

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) {
    const std::size_t cores = std::thread::hardware_concurrency();
    // 8 cores give 4 threads and 2 give 1; a count of 0, meaning unknown, also gives 1.
    threads = std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
  }
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

TaskHandle WorkerPool::submit(std::function<void()> task) {
  auto state = std::make_shared<TaskHandle::State>();
  {
    std::scoped_lock lock(mutex_);
    queue_.push_back({std::move(task), state});
  }
  wake_.notify_one();
  return TaskHandle(std::move(state));
}

void WorkerPool::wait_all() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

void WorkerPool::run() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Drain the queue even when stopping, so no waiter is left hanging.
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the same lock as the pop, so wait_all() cannot see an empty queue and busy_
      // at 0 while this job is still to run.
      ++busy_;
    }
    try {
      if (job.fn) job.fn();
    } catch (const std::exception& e) {
      log_error(std::string("WorkerPool: task failed: ") + e.what());
    } catch (...) {
      log_error("WorkerPool: task failed");
    }
    {
      // Without this lock, a waiter between its check of done and its sleep could miss the notify.
      std::scoped_lock lock(job.state->mutex);
      job.state->done.store(true, std::memory_order_release);
    }
    job.state->finished.notify_all();
    job = Job();  // drop the task's captures before reporting idle
    {
      std::scoped_lock lock(mutex_);
      --busy_;
    }
    idle_.notify_all();
  }
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool;
  return pool;
}

}  // namespace eng
