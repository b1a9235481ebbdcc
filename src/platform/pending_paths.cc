#include "platform/pending_paths.h"

#include <cstring>

namespace quorix {

void PendingPaths::note(const std::string& path) {
  if (path.empty() || path.size() >= kPathMax) return;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (set_[slot].load()) continue;
    std::memcpy(paths_[slot], path.c_str(), path.size() + 1);
    set_[slot].store(true);
    return;
  }
}

void PendingPaths::forget(const std::string& path) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (set_[slot].load() && path == paths_[slot]) {
      set_[slot].store(false);
      return;
    }
  }
}

}  // namespace quorix
