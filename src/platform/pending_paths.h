// The temporary files being written, for the code that ends a run on a
// signal (POSIX) or a console event (Windows) and must remove them first.
// That code may run at any moment, in a signal handler or on a thread of
// its own: the paths live in entries that are never freed, each valid while
// its flag is set (set only once the path is complete, cleared before it
// changes), and reading them takes no lock and no allocation. As many may
// be pending as a posting composes before it publishes (every part of a
// netmail series, the packet, the serial book, the data files).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace quorix {

class PendingPaths {
 public:
  PendingPaths() = default;
  PendingPaths(const PendingPaths&) = delete;
  PendingPaths& operator=(const PendingPaths&) = delete;

  // Notes `path`; an entry left free by forget() is used again.
  void note(const std::string& path);
  void forget(const std::string& path);

  // Calls `remove(path)` for every noted path: safe in a signal handler
  // when `remove` is.
  template <typename Remove>
  void removeAll(Remove remove) const {
    for (const Entry* entry = head_.load(); entry != nullptr; entry = entry->next) {
      if (entry->set.load()) remove(entry->path);
    }
  }

 private:
  struct Entry {
    std::atomic<bool> set{false};
    char* path = nullptr;  // NUL-terminated, `capacity` bytes
    size_t capacity = 0;
    Entry* next = nullptr;
  };
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flags");
  static_assert(std::atomic<Entry*>::is_always_lock_free, "a signal handler reads the list");
  std::atomic<Entry*> head_{nullptr};
};

}  // namespace quorix
