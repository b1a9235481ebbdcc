/*
 * Keeps noted paths in a linked list that only grows at its head; forgetting clears a flag, and a
 * later note reuses the entry if its buffer is large enough.
 */
#include "platform/pending_paths.h"

#include <cstring>

namespace quorix {

void PendingPaths::note(const std::string& path) {
  if (path.empty()) return;
  for (Entry* entry = head_.load(); entry != nullptr; entry = entry->next) {
    if (entry->set.load() || entry->capacity <= path.size()) continue;
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->set.store(true);
    return;
  }
  // Entries live as long as the process: a handler may be reading them.
  Entry* entry = new Entry;
  // The NUL counts: 255 characters fit in 256 bytes, 256 need 257.
  entry->capacity = path.size() + 1 < 256 ? 256 : path.size() + 1;
  entry->path = new char[entry->capacity];
  std::memcpy(entry->path, path.c_str(), path.size() + 1);
  entry->set.store(true);
  entry->next = head_.load();
  // Stored last, so a handler that finds the entry sees it filled and linked.
  head_.store(entry);
}

void PendingPaths::forget(const std::string& path) {
  for (Entry* entry = head_.load(); entry != nullptr; entry = entry->next) {
    if (entry->set.load() && path == entry->path) {
      entry->set.store(false);
      return;
    }
  }
}

}  // namespace quorix
