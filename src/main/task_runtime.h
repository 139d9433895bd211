#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava {

// The one multi-threaded runtime every own command runs on: one worker per hardware thread,
// tasks taken in arrival order, any number in flight. Spawning never blocks the caller.
class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned workers = 0);
  ~TaskRuntime();  // lets queued tasks finish, then joins the workers
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);
  unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrava
