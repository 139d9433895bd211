#pragma once
// Objects the page holds by number between calls (open files, line readers, downloads), closed
// with "plugin:resources|close" or by their own facility.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kestrava::shell {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find(std::uint32_t rid) const;
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(find(rid));
  }
  // False when no resource has that number.
  bool close(std::uint32_t rid);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace kestrava::shell
