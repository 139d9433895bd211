#pragma once
// A first instance listening in a folder of the test's own, keeping every hand-over it takes.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "fakes/fake_support.h"
#include "shell/facilities/single_instance/single_instance.h"

namespace kestrava::fakes {

class RunningInstance {
 public:
  RunningInstance() {
    claimed_ = first_.claim({{"kestrava"}, "/"}, [this](single_instance::Handover handover) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(handover));
      arrived_.notify_all();
    });
  }
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

  single_instance::SingleInstance::Claim claimed() const { return claimed_; }
  const single_instance::Names& names() const { return names_; }

  // Waits until `count` hand-overs have arrived in all; false after `timeout`.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }
  single_instance::Handover latest() {
    std::lock_guard lock(mutex_);
    return received_.back();
  }

 private:
  TempDir dir_;
  single_instance::Names names_{dir_.file("app.lock"), dir_.file("app.sock")};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<single_instance::Handover> received_;
  single_instance::SingleInstance first_{names_};  // stops listening before the rest goes
  single_instance::SingleInstance::Claim claimed_{};
};

}  // namespace kestrava::fakes
