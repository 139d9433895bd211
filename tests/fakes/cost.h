#pragma once
// What one piece of work cost: its time, and how far the peak resident size grew above the
// resident size before it. For the test suites (it reports through GoogleTest).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "fakes/peak_memory.h"

namespace kestrava::fakes {

struct Cost {
  std::chrono::milliseconds took{};
  long peak_kb = 0;  // growth of the peak resident size
};

template <typename Work>
Cost cost_of(Work&& work) {
  EXPECT_TRUE(reset_peak_memory()) << "the peak resident size cannot be reset here";
  const long before_kb = status_kb("VmRSS");
  const auto started = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started),
          status_kb("VmHWM") - before_kb};
}

// Runs `work`, and fails the test when it took `within` or longer, or grew the peak resident size
// by `peak_kb` or more; `what` names the work in the failure.
template <typename Work>
void expect_cost_within(const std::string& what, std::chrono::steady_clock::duration within, long peak_kb,
                        Work&& work) {
  const Cost cost = cost_of(std::forward<Work>(work));
  EXPECT_LT(cost.took, within) << what << ": took " << cost.took.count() << " ms";
  EXPECT_LT(cost.peak_kb, peak_kb) << what << ": peak resident growth " << cost.peak_kb << " kB";
}

}  // namespace kestrava::fakes
