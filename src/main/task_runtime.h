#pragma once
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava {

// The one multi-threaded runtime every own command runs on. Commands spend most of their life
// waiting on the network, so a fixed pool would let a few stalled exchanges hold up every later
// command: instead, a task that finds every worker busy gets a new one at once, and a worker
// beyond the base count retires after it has idled for a while. Workers run on small stacks, so
// hundreds of waiting commands cost little memory. Spawning never blocks the caller.
class TaskRuntime {
 public:
  using Clock = std::chrono::steady_clock;

  // `base_workers` (0: one per hardware thread) stay for the runtime's life; the others retire
  // after `idle_retire` without work.
  explicit TaskRuntime(unsigned base_workers = 0,
                       std::chrono::milliseconds idle_retire = std::chrono::seconds(10));
  // Lets queued tasks finish, and timers that are still due, then joins the workers.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);
  // Spawns `task` once `delay` has passed; no worker is held meanwhile.
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

  unsigned base_workers() const { return base_; }
  unsigned worker_count() const;   // workers alive now
  unsigned busy_workers() const;   // of them, running a task
  std::size_t pending_timers() const;

  // Stack size of every worker.
  static constexpr std::size_t kStackBytes =
#if defined(__SANITIZE_ADDRESS__)
      4u * 1024u * 1024u;  // the sanitizer's frames are several times larger
#else
      1024u * 1024u;
#endif

 private:
  bool start_worker_locked();
  void work();
  void run_timers();
  void reap_retired_locked(std::vector<pthread_t>& out);
  static void* thread_main(void* self);

  const unsigned base_;
  const std::chrono::milliseconds idle_retire_;

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable timers_changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool timers_stopping_ = false;
  unsigned alive_ = 0;
  unsigned idle_ = 0;  // workers waiting for a task
  std::vector<pthread_t> threads_;   // every started, not yet joined worker
  std::vector<pthread_t> retired_;   // workers that have left their loop, to be joined
  std::multimap<Clock::time_point, std::function<void()>> timers_;
  std::thread timer_thread_;
};

}  // namespace kestrava
