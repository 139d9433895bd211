#include "main/task_runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

namespace kestrava {

TaskRuntime::TaskRuntime(unsigned base_workers, std::chrono::milliseconds idle_retire)
    : base_(base_workers == 0 ? std::max(1u, std::thread::hardware_concurrency()) : base_workers),
      idle_retire_(idle_retire) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < base_; ++i)
    if (!start_worker_locked() && alive_ == 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "cannot start a worker of the task runtime");
}

TaskRuntime::~TaskRuntime() {
  // Timers first: what they spawn still needs the workers. They are short (retry waits), so
  // their end is awaited like the end of a queued task.
  {
    std::lock_guard lock(mutex_);
    timers_stopping_ = true;
  }
  timers_changed_.notify_all();
  if (timer_thread_.joinable()) timer_thread_.join();

  std::vector<pthread_t> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  // Workers leave once the queue is empty; a task may still spawn another one meanwhile, which
  // the remaining workers take before they leave.
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      threads.insert(threads.end(), threads_.begin(), threads_.end());
      threads.insert(threads.end(), retired_.begin(), retired_.end());
      threads_.clear();
      retired_.clear();
    }
    if (threads.empty()) break;
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
    threads.clear();
  }
}

void* TaskRuntime::thread_main(void* self) {
  static_cast<TaskRuntime*>(self)->work();
  return nullptr;
}

bool TaskRuntime::start_worker_locked() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, &TaskRuntime::thread_main, this) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  threads_.push_back(thread);
  // A new worker counts as idle from the start: it is on its way to the queue.
  ++alive_;
  ++idle_;
  return true;
}

void TaskRuntime::reap_retired_locked(std::vector<pthread_t>& out) {
  out.insert(out.end(), retired_.begin(), retired_.end());
  retired_.clear();
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::vector<pthread_t> retired;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Every queued task has a worker on its way; if not, start one. When the system refuses a
    // thread, the task waits for the next worker that comes free.
    if (queue_.size() > idle_ && !start_worker_locked())
      std::fprintf(stderr, "[kestrava] cannot start another worker; the task waits\n");
    reap_retired_locked(retired);
  }
  ready_.notify_one();
  for (pthread_t thread : retired) pthread_join(thread, nullptr);
}

void TaskRuntime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!timers_stopping_) {
      timers_.emplace(Clock::now() + delay, std::move(task));
      if (!timer_thread_.joinable()) timer_thread_ = std::thread([this] { run_timers(); });
      timers_changed_.notify_all();
      return;
    }
  }
  // The runtime is being torn down: the task still runs, without its wait.
  spawn(std::move(task));
}

unsigned TaskRuntime::worker_count() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

unsigned TaskRuntime::busy_workers() const {
  std::lock_guard lock(mutex_);
  return alive_ - idle_;
}

std::size_t TaskRuntime::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

void TaskRuntime::run_timers() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (timers_.empty()) {
      if (timers_stopping_) return;
      timers_changed_.wait(lock);
      continue;
    }
    auto next = timers_.begin();
    if (Clock::now() < next->first) {
      timers_changed_.wait_until(lock, next->first);
      continue;
    }
    auto task = std::move(next->second);
    timers_.erase(next);
    lock.unlock();
    try {
      spawn(std::move(task));
    } catch (const std::exception& error) {
      // Out of memory for the queue: this one task is lost, the timers go on.
      std::fprintf(stderr, "[kestrava] a timer's task could not be queued: %s\n", error.what());
    }
    lock.lock();
  }
}

void TaskRuntime::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Idle here (counted in idle_).
    auto has_work = [this] { return stopping_ || !queue_.empty(); };
    if (alive_ > base_) {
      // An extra worker: retire after a quiet spell.
      ready_.wait_for(lock, idle_retire_, has_work);
    } else {
      ready_.wait(lock, has_work);
    }
    if (queue_.empty() && !stopping_ && alive_ <= base_) continue;  // others retired first
    if (queue_.empty()) {
      --idle_;
      --alive_;
      if (!stopping_) {
        // Retired: whoever spawns next (or the destructor) joins this thread.
        auto self = std::find_if(threads_.begin(), threads_.end(),
                                 [](pthread_t t) { return pthread_equal(t, pthread_self()); });
        if (self != threads_.end()) threads_.erase(self);
        retired_.push_back(pthread_self());
      }
      return;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    lock.unlock();
    // A task that throws is a programming error; it must not take a worker down, whatever it
    // throws. (The dispatcher's tasks answer their call with the text of it themselves.)
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[kestrava] task failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "[kestrava] task failed: an exception of unknown type\n");
    }
    task = nullptr;  // the task's captures go now, not when the next task arrives
    lock.lock();
    ++idle_;
  }
}

}  // namespace kestrava
