// The lock of the traffic history's names, quorix.db.lck beside it. A run
// holds it while it readies the history (looks at what stands at the
// names, sets aside what is damaged, begins a new database) and while a
// run that met damaged rows sets its history aside: so no run begins a
// history at quorix.db between another's moving the damaged file and its
// log and shared memory, and no run sets aside a history while another
// judges or begins it. It is never held while a run records.
//
// The file holds no bytes: only its lock counts. Where it cannot be had
// otherwise than by waiting too long (a read-only host directory, a file
// system without locks, a link or a file of other names in its place) the
// run goes on without it, as runs did before there was one.
#pragma once

#include <memory>
#include <string>

#include "platform/env.h"

namespace quorix {

class HistoryLock {
 public:
  HistoryLock() = default;
  HistoryLock(HistoryLock&&) = default;
  HistoryLock& operator=(HistoryLock&&) = default;
  ~HistoryLock() { release(); }
  // Whether the lock is held (false where the run goes on without it).
  bool held() const { return file_ != nullptr; }
  void release();

 private:
  friend Status takeHistoryLock(Env& env, const std::string& historyPath, HistoryLock& lock);
  std::unique_ptr<File> file_;
};

// The lock's file beside the history at `historyPath`.
std::string historyLockPath(const std::string& historyPath);

// Takes the lock of the history at `historyPath`, waiting while another
// run holds it, kLockWaitSeconds at most: a lock held longer (a run
// stopped with SIGSTOP, a hung network file system) is a failure, and the
// run keeps no history. A lock that cannot be had otherwise leaves `lock`
// not held and is no failure.
Status takeHistoryLock(Env& env, const std::string& historyPath, HistoryLock& lock);

}  // namespace quorix
