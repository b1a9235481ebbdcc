#include "fido/posting.h"

#include <cerrno>

namespace quorix {

Status publishAtFirstFreeName(Env& env, PendingFile& pending, int64_t& candidate,
                              const std::function<std::string(int64_t)>& pathOf,
                              const std::function<Status(int64_t&)>& settle) {
  for (;;) {
    Status settled = settle(candidate);
    if (!settled.ok()) return settled;
    Status published = publishPendingFile(env, pending, pathOf(candidate));
    if (published.error() != EEXIST) return published;
    ++candidate;
  }
}

}  // namespace quorix
