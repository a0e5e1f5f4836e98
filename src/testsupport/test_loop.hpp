// A stand-in for the window's main loop in tests: tasks posted from any thread run on the
// thread that calls run_until().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "support/dispatcher.hpp"

namespace velto::testing {

class TestLoop {
 public:
  Dispatcher dispatcher();

  // Runs posted tasks until done() holds or the time is up; returns done().
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Runs whatever is posted for the given time.
  void run_for(std::chrono::milliseconds duration);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
};

}  // namespace velto::testing
