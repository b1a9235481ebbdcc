#include "fido/netmail_lock.h"

#include "common/byte_codec.h"
#include "fido/message_numbering.h"

namespace quorix {

namespace {

// Success when the file opened as the netmail lock by `path` is a file of
// that one name, reached through no link.
Status ownLockFile(Env& env, const std::string& path, File& file) {
  FileIdentity held;
  if (Status looked = file.identity(held); !looked.ok()) return looked.on(path);
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  if (kind == NameKind::Link) return Status::failure(path, "is a symbolic link");
  if (held.links > 1) return Status::failure(path, "has other names (hard links)");
  return {};
}

}  // namespace

// Takes the host's netmail lock, waiting while another run numbers and
// publishes, kLockWaitSeconds at most: a lock held longer (a run stopped
// with SIGSTOP, a hung network file system) is a failure that ends the
// posting. A lock that cannot be had otherwise (a read-only host
// directory, something other than a file in its place) is told to
// `progress`, and the run numbers as it would without one: from the
// directory and the mark.
Status takeNetmailLock(Env& env, const std::string& path, PostingProgress& progress, NetmailLock& lock) {
  if (path.empty()) return {};
  std::unique_ptr<File> file;
  // Opened through no link: one put at the name since it was looked at
  // fails the open, and no file is made where it leads.
  Status opened = env.open(path, OpenMode::CreateOrKeepNoLink, Share::DenyAllWait, file);
  if (!opened.ok()) {
    if (opened.timedOut()) return opened;
    progress.netmailLockNotUsed(opened);
    return {};
  }
  if (!file->regular()) {
    file->close().ignore();  // nothing read or written: no lock
    progress.netmailLockNotUsed(Status::failure(path, File::kNotRegularText));
    return {};
  }
  // The name was found fit before the wait; a file renamed over it while
  // the lock was waited for is the one opened now, and its record is
  // written at its start: a link, or a file of other names (a host file
  // under a second name), is not the lock's own file.
  if (Status fit = ownLockFile(env, path, *file); !fit.ok()) {
    file->close().ignore();  // nothing read or written
    progress.netmailLockNotUsed(fit);
    return {};
  }
  uint8_t record[kLockRecordSize];
  size_t filled = 0;
  if (readFully(*file, record, sizeof record, filled).ok() && filled == sizeof record) {
    const int number = load16(record);
    const uint32_t at = load32(record + 2);
    const uint32_t now = env.clock().calendarSeconds();
    // A time ahead of the clock (the clock set back) is taken as recent,
    // unless it is further ahead than a clock is ever set back.
    const bool recent = at > now ? at - now <= kClockSetBackSeconds : now - at <= kPublishedNumberKeepSeconds;
    if (recent && number <= kHighestMessageNumber) lock.published = number;
  }
  lock.file = std::move(file);
  return {};
}

// Records the number just published and lets the next run in.
void releaseNetmailLock(Env& env, NetmailLock& lock, int published) {
  if (!lock.file) return;
  if (published > 0) {
    uint8_t record[kLockRecordSize];
    store16(record, static_cast<uint16_t>(published));
    store32(record + 2, env.clock().calendarSeconds());
    // A record that is not written costs only the guard of the next runs.
    lock.file->writeAt(0, record, sizeof record).ignore();
  }
  lock.file->close().ignore();  // the lock is all it held
  lock.file.reset();
}

}  // namespace quorix
