/*
 * Queues tasks from any thread under a mutex and runs them, in posting order, on the thread inside
 * run_until(), which rechecks done() between tasks.
 */
#include "testsupport/test_loop.hpp"

namespace velto::testing {

Dispatcher TestLoop::dispatcher() {
  return [this](Task task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  };
}

bool TestLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return done();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, because a task may post again through dispatcher(), which takes the same
    // mutex.
    task();
  }
  return true;
}

void TestLoop::run_for(std::chrono::milliseconds duration) {
  run_until([] { return false; }, duration);
}

}  // namespace velto::testing
