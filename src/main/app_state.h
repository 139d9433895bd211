#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace kestrava {

// A value behind its own lock. Only copies leave the lock, so no caller can hold it during I/O.
template <typename T>
class Locked {
 public:
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(std::optional<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  void clear() { set(std::nullopt); }

  // For the one place that must read two fields together (the token cache check): the caller
  // takes the token lock, then the expiry lock.
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
  const std::optional<T>& value_locked() const { return value_; }
  void set_locked(std::optional<T> value) { value_ = std::move(value); }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

// The only state the native commands share; all three fields are empty at start and nothing of
// it is persisted.
struct AppState {
  Locked<std::string> cached_token;
  Locked<std::filesystem::path> service_account_path;
  Locked<std::uint64_t> token_expires_at;
};

}  // namespace kestrava
