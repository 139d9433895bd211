#pragma once
// One thread that runs queued jobs one after another, in the order they were posted.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "main/command_result.h"

namespace kestrava::shell {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();  // runs what is queued, then joins
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // False once the worker is stopping; the job is then dropped. A job that throws is logged and
  // the worker goes on with the next.
  bool post(std::function<void()> job);
  // Runs `body` as the page's call `name` ("plugin:fs|exists") and answers its result through
  // `reply`; whatever the body throws answers "Command NAME failed: WHAT". False once the
  // worker is stopping: nothing runs and nothing is answered.
  bool post_call(std::string name, Reply reply, std::function<CommandResult()> body);
  // Lets queued jobs finish, then ends the thread. Safe to call twice.
  void stop();
  // As stop(), but waits at most `grace`: a job stuck in a system call (a read from a hung
  // network file system, say) must not keep the process from ending. The thread is then left
  // to itself and false comes back; the jobs still queued behind it never run.
  bool stop_within(std::chrono::milliseconds grace);

 private:
  // Shared with the thread, so a thread left running never touches a destroyed worker.
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable finished;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool done = false;
  };
  static void run(const std::shared_ptr<Queue>& queue);
  void request_stop();

  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace kestrava::shell
