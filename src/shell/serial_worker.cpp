/*
 * Runs posted jobs on one thread, in posting order. The queue sits in a shared_ptr that the thread
 * owns as well, so a detached thread keeps its queue alive after the worker is gone. post appends
 * a job and wakes the thread. Stopping only sets a flag: the thread keeps taking jobs until the
 * deque is empty, then marks the queue done and signals finished. stop joins the thread, while
 * stop_within waits a bounded time and otherwise clears the queue and detaches.
 */
#include "shell/serial_worker.h"

#include <cstdio>
#include <exception>

#include "main/guarded_call.h"

namespace kestrava::shell {

SerialWorker::SerialWorker()
    : queue_(std::make_shared<Queue>()), thread_([queue = queue_] { run(queue); }) {}

SerialWorker::~SerialWorker() { stop(); }

bool SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return false;
    queue_->jobs.push_back(std::move(job));
  }
  queue_->ready.notify_one();
  return true;
}

bool SerialWorker::post_call(std::string name, Reply reply, std::function<CommandResult()> body) {
  return post([name = std::move(name), reply = std::move(reply), body = std::move(body)] {
    reply(guarded(name, body));
  });
}

void SerialWorker::request_stop() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->ready.notify_one();
}

void SerialWorker::stop() {
  request_stop();
  // A job that calls stop on its own worker only requests the stop; joining the running thread
  // from itself is not possible.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool SerialWorker::stop_within(std::chrono::milliseconds grace) {
  request_stop();
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return true;
  bool done;
  {
    std::unique_lock lock(queue_->mutex);
    // The wait ends as soon as the thread reports that the deque was empty under stopping. On a
    // timeout the pending jobs are cleared, so the thread ends after the job it is stuck in.
    done = queue_->finished.wait_for(lock, grace, [this] { return queue_->done; });
    if (!done) queue_->jobs.clear();
  }
  if (done) thread_.join();
  else thread_.detach();
  return done;
}

void SerialWorker::run(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queue->mutex);
      queue->ready.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
      if (queue->jobs.empty()) {  // stopping, and everything queued has run
        queue->done = true;
        queue->finished.notify_all();
        return;
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    // A job that lets an exception out must not end the process, nor the jobs behind it.
    try {
      job();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[kestrava] a worker's job failed: %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "[kestrava] a worker's job failed: an exception of unknown type\n");
    }
  }
}

}  // namespace kestrava::shell
