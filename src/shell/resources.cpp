/*
 * Hands out numbers for resources under one mutex. close and clear move the removed pointers into
 * locals declared before the lock, so the resources are destroyed after it is released.
 */
#include "shell/resources.h"

namespace kestrava::shell {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1 and rise by one on each add, so the next add does not hand out a number
  // that was just closed.
  const std::uint32_t rid = next_++;
  items_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  if (it == items_.end()) return false;
  dropped = std::move(it->second);
  items_.erase(it);
  return true;
}

void ResourceTable::clear() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(items_);
}

}  // namespace kestrava::shell
