#include "history/history_lock.h"

#include <sqlite3.h>

#include <algorithm>

#include "host/host_files.h"

namespace quorix {

namespace {

// Whether the name `path` may carry the lock: missing (made here), or a
// regular file of one name. A link is not followed to lock what it leads
// to, and a host file under a second name is no lock's file.
bool fitForTheLock(Env& env, const std::string& path) {
  NameKind kind = NameKind::Missing;
  if (!env.nameKind(path, kind).ok()) return false;
  if (kind == NameKind::Missing) return true;
  if (kind != NameKind::Regular) return false;
  FileIdentity identity;
  return env.identify(path, identity).ok() && identity.links <= 1;
}

}  // namespace

void HistoryLock::release() {
  if (!file_) return;
  file_->close().ignore();  // nothing written: only the lock is let go
  file_.reset();
}

std::string historyLockPath(const std::string& historyPath) { return historyPath + kHistoryLockSuffix; }

// The lock is the one a lease holds (a lock of the open file, not of the
// process, so two opens in one process exclude each other too), taken
// again and again until it is free, kLockWaitSeconds at most.
Status takeHistoryLock(Env& env, const std::string& historyPath, HistoryLock& lock) {
  lock.release();
  const std::string path = historyLockPath(historyPath);
  if (!fitForTheLock(env, path)) return {};
  std::unique_ptr<File> made;
  // Opened through no link: one put at the name since it was looked at
  // fails the open, and no file is made where it leads.
  if (!env.open(path, OpenMode::CreateOrKeepNoLink, Share::Any, made).ok()) return {};  // or a read-only directory
  const bool regular = made->regular();
  made->close().ignore();  // nothing written: the file is there to be locked
  if (!regular) return {};
  const uint64_t start = env.clock().monotonicMicros();
  constexpr uint64_t kWaitMicros = uint64_t{kLockWaitSeconds} * 1000000u;
  int pause = 1;
  for (;;) {
    std::unique_ptr<File> lease;
    Status taken = env.takeLease(path, lease);
    if (taken.ok()) {
      // A file renamed over the name since it was looked at is not the
      // lock's own: the run goes on without a lock rather than hold it.
      if (!fitForTheLock(env, path)) return {};
      lock.file_ = std::move(lease);
      return {};
    }
    if (!taken.isLockHeld()) return {};  // no locks on this file system: as without one
    if (env.clock().monotonicMicros() - start >= kWaitMicros) {
      return Status::timedOut(path, "still locked after " + std::to_string(kLockWaitSeconds) + " s, given up");
    }
    sqlite3_sleep(pause);
    pause = std::min(pause * 2, 50);
  }
}

}  // namespace quorix
