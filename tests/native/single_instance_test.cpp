/*
 * Tests the single-instance guard. claim on a SingleInstance built from a lock path and a socket
 * path has four outcomes. It becomes first and then receives later launches' arguments and working
 * directory through a callback. It hands its own over to a first instance. It reports the lock
 * held with no listener, or it reports the folder unusable. Handover values travel as text through
 * encode and decode, and each test uses a temporary folder named after the process id.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "shell/facilities/single_instance/single_instance.h"

namespace kestrava::single_instance {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kst-si-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    names_ = {dir_ / "app.lock", dir_ / "app.sock"};
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  Names names_;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverItsArgumentsAndWorkingDirectory) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Handover> received;
  SingleInstance first(names_);
  // The callback may run on another thread, so received is guarded by the mutex and signalled
  // through arrived.
  ASSERT_EQ(first.claim({{"kestrava"}, "/"}, [&](Handover h) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(h));
    arrived.notify_all();
  }), SingleInstance::Claim::first);

  // Two later launches each hand over, passing a null callback since they never become first.
  for (int launch = 0; launch < 2; ++launch) {
    SingleInstance later(names_);
    EXPECT_EQ(later.claim({{"kestrava", "--x", "ä b"}, "/home/someone"}, nullptr),
              SingleInstance::Claim::handed_over);
  }
  std::unique_lock lock(mutex);
  // Waits up to five seconds for both handovers; only the first is checked field by field.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"kestrava", "--x", "ä b"}));
  EXPECT_EQ(received[0].cwd, "/home/someone");
}

TEST_F(SingleInstanceTest, TheNameIsFreeAgainOnceTheFirstEnds) {
  {
    SingleInstance first(names_);
    ASSERT_EQ(first.claim({}, [](Handover) {}), SingleInstance::Claim::first);
  }
  // Ending the first instance removes its socket file, and a new claim becomes first.
  EXPECT_FALSE(fs::exists(names_.socket));
  SingleInstance next(names_);
  EXPECT_EQ(next.claim({}, [](Handover) {}), SingleInstance::Claim::first);
}

TEST_F(SingleInstanceTest, AStaleSocketFileDoesNotBlockTheFirstInstance) {
  // A crashed instance leaves its socket file; the lock went with the process.
  { std::ofstream(names_.socket) << "stale"; }
  SingleInstance first(names_);
  // The stale file does not count as a live instance, because no one holds the lock.
  EXPECT_EQ(first.claim({}, [](Handover) {}), SingleInstance::Claim::first);
}

// An instance that holds the lock but does not listen (still starting, or stuck): a later launch
// never becomes a second instance beside it, and takes the name once the lock comes free.
TEST_F(SingleInstanceTest, ALaunchThatFindsTheLockHeldNeverRunsBesideIt) {
  // Takes the exclusive lock through a descriptor of its own, so the lock is held while nothing
  // listens on the socket.
  const int held = ::open(names_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  {
    SingleInstance later(names_);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(later.claim({{"kestrava"}, "/"}, nullptr), SingleInstance::Claim::not_taken);
    // The refused claim gives up within a minute rather than waiting without end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
  SingleInstance next(names_);
  // This claim starts while the lock is still held. Closing the descriptor releases the flock, and
  // the claim then finishes as first.
  auto claimed = std::async(std::launch::async, [&] { return next.claim({{"kestrava"}, "/"}, [](Handover) {}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::close(held);  // the other instance ends
  ASSERT_EQ(claimed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(claimed.get(), SingleInstance::Claim::first);
}

TEST_F(SingleInstanceTest, AnUnusableRuntimeFolderIsReported) {
  // Both paths sit in a folder that does not exist, so the claim reports unavailable.
  SingleInstance nowhere({dir_ / "missing" / "a.lock", dir_ / "missing" / "a.sock"});
  EXPECT_EQ(nowhere.claim({}, [](Handover) {}), SingleInstance::Claim::unavailable);
}

TEST(Handover, EncodesAndDecodes) {
  Handover h{{"a", "b c", "\"q\""}, "/tmp/x y"};
  auto back = decode(encode(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
  EXPECT_FALSE(decode("garbage"));
  // decode refuses text that is not JSON and drops array entries that are not strings.
  EXPECT_EQ(decode(R"({"args":[1,"x"]})")->args, std::vector<std::string>{"x"});
}

TEST(Handover, NamesComeFromTheIdentifierInTheRuntimeFolder) {
  // Both names share one identifier and differ only in extension.
  auto names = default_names();
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(names->socket.filename(), "com.durmelin.kestrava.sock");
  EXPECT_EQ(names->lock.filename(), "com.durmelin.kestrava.lock");
}

}  // namespace
}  // namespace kestrava::single_instance
