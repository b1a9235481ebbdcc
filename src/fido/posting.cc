/*
 * Walks upward through candidate names, relying on a failed publish to keep the temporary file for
 * the next try.
 */
#include "fido/posting.h"

namespace quorix {

Status publishAtFirstFreeName(Env& env, PendingFile& pending, int64_t& candidate,
                              const std::function<std::string(int64_t)>& pathOf,
                              const std::function<Status(int64_t&)>& settle, int64_t last) {
  for (;;) {
    Status settled = settle(candidate);
    if (!settled.ok()) return settled;
    Status published = publishPendingFile(env, pending, pathOf(candidate));
    // With `last` 9, a taken 8 leads to 9, and a taken 9 is returned.
    if (!published.isAlreadyExists() || candidate >= last) return published;
    ++candidate;
  }
}

}  // namespace quorix
