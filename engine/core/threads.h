#pragma once
// WorkerPool: a few background threads for long jobs (sound generation, navigation bakes).
//
//   TaskHandle bake = WorkerPool::shared().submit([=] { build_mesh(source); });
//   ...each frame:  if (bake.is_done()) use_result();
//   ...on teardown: bake.wait();
//
// Tasks run in submission order as threads free up; a handle can be polled without
// blocking or waited on, from any thread. Results go through whatever the task captured,
// guarded by a std::mutex (std::scoped_lock) where both sides touch them. A task must not
// throw; if it does, the exception is logged and the task counts as done.
// Destroying a pool runs the tasks still queued, then joins its threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class TaskHandle {
 public:
  TaskHandle() = default;

  // False for a default-made handle (no task).
  bool valid() const { return state_ != nullptr; }
  // True once the task has finished; true for an invalid handle.
  bool is_done() const;
  // Blocks until the task has finished; returns at once for an invalid handle.
  void wait() const;

 private:
  friend class WorkerPool;
  struct State;
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class WorkerPool {
 public:
  // threads = 0 picks one less than the machine's cores, at least 1 and at most 4.
  explicit WorkerPool(std::size_t threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  TaskHandle submit(std::function<void()> task);
  // Blocks until every task submitted so far has finished.
  void wait_all();
  std::size_t thread_count() const { return threads_.size(); }

  // The process-wide pool.
  static WorkerPool& shared();

 private:
  struct Job {
    std::function<void()> fn;
    std::shared_ptr<TaskHandle::State> state;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace eng
