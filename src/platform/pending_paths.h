// The temporary files being written, for the code that ends a run on a
// signal (POSIX) or a console event (Windows) and must remove them first.
// That code may run at any moment, in a signal handler or on a thread of
// its own: the paths live in fixed buffers, each valid while its flag is
// set (set only once the path is complete, cleared before it changes), and
// reading them takes no lock and no allocation.
#pragma once

#include <atomic>
#include <string>

namespace quorix {

class PendingPaths {
 public:
  static constexpr int kSlots = 4;  // a message and the serial book at most, with room
  static constexpr size_t kPathMax = 4096;

  // Notes `path`; a path that does not fit, or a fifth one, is not noted.
  void note(const std::string& path);
  void forget(const std::string& path);

  // Calls `remove(path)` for every noted path: safe in a signal handler
  // when `remove` is.
  template <typename Remove>
  void removeAll(Remove remove) const {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (set_[slot].load()) remove(paths_[slot]);
    }
  }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flags");
  char paths_[kSlots][kPathMax] = {};
  std::atomic<bool> set_[kSlots] = {};
};

}  // namespace quorix
