/*
 * Runs WorkerPool on real threads and follows its work through the TaskHandles that submit
 * returns. Tasks report back through atomics captured by reference, and a test reads the final
 * value only after a wait, wait_all or the pool's destructor has returned.
 */
#include "engine/core/log.h"
#include "engine/core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace eng {
namespace {

TEST(WorkerPool, HandlesReportCompletionWhenPolledOrWaited) {
  WorkerPool pool(2);
  std::mutex gate;
  std::unique_lock hold(gate);  // keeps the first task running until released
  std::atomic<int> value{0};
  // The task captures gate and value by reference, and both are destroyed before pool, so
  // slow.wait() has to return before the test ends.
  TaskHandle slow = pool.submit([&] {
    std::scoped_lock wait_for_gate(gate);
    value = 1;
  });
  EXPECT_TRUE(slow.valid());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(slow.is_done());  // blocked on the gate
  hold.unlock();
  slow.wait();
  EXPECT_TRUE(slow.is_done());
  EXPECT_EQ(value.load(), 1);

  const TaskHandle none;
  EXPECT_FALSE(none.valid());
  EXPECT_TRUE(none.is_done());
  none.wait();  // returns at once
}

TEST(WorkerPool, RunsEveryTaskAndWaitAllSeesThemFinish) {
  WorkerPool pool(3);
  std::atomic<int> sum{0};
  std::vector<TaskHandle> handles;
  // i is captured by value because the loop goes on changing it. The sum is 100 * 101 / 2 = 5050.
  for (int i = 1; i <= 100; ++i) handles.push_back(pool.submit([&sum, i] { sum += i; }));
  pool.wait_all();
  EXPECT_EQ(sum.load(), 5050);
  for (const TaskHandle& h : handles) EXPECT_TRUE(h.is_done());
}

TEST(WorkerPool, AThrowingTaskIsLoggedAndCountsAsDone) {
  // Declared before the pool, so the capture is in place before the worker starts and outlives it.
  LogCapture logs;
  WorkerPool pool(1);
  TaskHandle bad = pool.submit([] { throw std::runtime_error("boom"); });
  bad.wait();
  TaskHandle next = pool.submit([] {});
  next.wait();  // the thread survived
  EXPECT_TRUE(logs.contains(LogLevel::ERROR, "WorkerPool: task failed: boom"));
}

TEST(WorkerPool, DestructionFinishesQueuedTasks) {
  std::atomic<int> ran{0};
  TaskHandle last;
  {
    // The inner scope forces the destructor to run while ran and last are still alive to be
    // checked.
    WorkerPool pool(1);
    for (int i = 0; i < 20; ++i) {
      last = pool.submit([&ran] {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran.load(), 20);
  EXPECT_TRUE(last.is_done());
  EXPECT_GE(WorkerPool::shared().thread_count(), 1u);
}

}  // namespace
}  // namespace eng
