// A file being written - a message, a packet, the serial book, a data file
// of the report. It lives under a hidden temporary name in its directory,
// which neither the host's "*.MSG" search nor a tosser's packet search
// matches, and gets its final name only when it is complete and on disk:
// messages and packets never by replacing a file that is already there,
// files that are rewritten by replacing the old one in one step.
#pragma once

#include <memory>
#include <string>

#include "platform/buffered_file.h"
#include "platform/env.h"

namespace quorix {

struct PendingFile {
  std::string directory;
  std::string tempPath;  // noted for removal on a signal; empty once named
  std::unique_ptr<BufferedFile> stream;
  // Holds the file's lock while it is pending, so no other run's sweep
  // takes it for one a killed run left (none where there are no locks).
  std::unique_ptr<File> lease;
};

// Creates a new temporary file in `directory` (permissions 0666 less the
// umask), to be removed should a signal end the run while it is pending.
// On failure `pending.stream` is empty.
Status createPendingFile(Env& env, const std::string& directory, PendingFile& pending);

// Flushes, syncs and closes the file; the first failure of its writing.
Status completePendingFile(PendingFile& file);

// Gives the completed file the name `finalPath` and makes the name durable
// (the directory is synced); isAlreadyExists() when that name is taken (the
// file stays pending under its temporary name). A failed directory sync is returned
// with the file published all the same: `tempPath` is empty then.
Status publishPendingFile(Env& env, PendingFile& file, const std::string& finalPath);

// Gives the completed file the name `finalPath`, replacing a file of that
// name in one step (a reader sees the old file or the new one), and makes
// the name durable. On failure the file stays pending.
Status replacePendingFile(Env& env, PendingFile& file, const std::string& finalPath);

// The file has its final name (published, or renamed into place): its
// temporary name is no longer one to remove.
void settlePendingFile(Env& env, PendingFile& file);

// What a sweep of abandoned temporary files found.
struct SweepResult {
  int removed = 0;
  // Files it had to leave because the file system gives no locks, so
  // whether their run still lives cannot be told.
  int leftWithoutLocks = 0;
};

// Removes the temporary files (".quorix-*.tmp") that runs left in
// `directory` when they were killed (SIGKILL, a power cut): those whose
// lock it can take itself, last written a minute ago or earlier. A run that lives holds the lock of each of its
// files, on this machine or another sharing the directory, in any PID
// namespace, so its files are never touched.
SweepResult removeAbandonedTemporaries(Env& env, const std::string& directory);

// Removes the temporary file: nothing half-written stays behind.
void discardPendingFile(Env& env, PendingFile& file);

}  // namespace quorix
