#include "platform/pending_file.h"

#include <cerrno>

#include "common/text.h"
#include "platform/path.h"

namespace quorix {
namespace {

constexpr std::string_view kTemporaryPrefix = ".quorix-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A run locks its temporary file right after making it; a sweep leaves a
// file younger than this, whose run may be between the two.
constexpr uint32_t kSweepAgeSeconds = 60;

// The machine's name as a part of a file name: letters and digits kept,
// anything else (a "-", which parts the name, among them) a "_".
std::string machinePart(Env& env) {
  std::string name = env.machineName();
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) c = '_';
  }
  return name.empty() ? std::string("_") : name;
}

// ".quorix-MACHINE-": the temporary names of this machine's runs begin so.
std::string machinePrefix(Env& env) {
  std::string name(kTemporaryPrefix);
  name += machinePart(env);
  name += '-';
  return name;
}

}  // namespace

SweepResult removeAbandonedTemporaries(Env& env, const std::string& directory) {
  SweepResult result;
  const int64_t now = env.clock().calendarSeconds();
  std::vector<std::string> names;
  if (!env.listByPrefix(directory, kTemporaryPrefix, names).ok()) return result;  // nothing to sweep is told
  for (const std::string& name : names) {
    if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size()) continue;
    if (std::string_view(name).substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) continue;
    const std::string path = joinPath(directory, name);
    // A file made a moment ago may not be locked yet by the run that made
    // it: only one older than a minute is looked at.
    FileIdentity identity;
    if (!env.identify(path, identity).ok() || !identity.exists) continue;
    if (identity.modifiedAt > now - static_cast<int64_t>(kSweepAgeSeconds)) continue;
    std::unique_ptr<File> lease;
    const Status taken = env.takeLease(path, lease);
    if (!taken.ok()) {
      // Held: its run lives. Without locks nothing tells, and it stays.
      if (taken.isNoLocks()) ++result.leftWithoutLocks;
      continue;
    }
    // Removed while its lock is held, so no other sweep meets it half gone.
    if (env.remove(path).ok()) ++result.removed;  // what cannot go stays for a later run
    lease->close().ignore();                      // only a lock
  }
  return result;
}

Status createPendingFile(Env& env, const std::string& directory, PendingFile& pending) {
  static unsigned sequence = 0;
  // Random bits of this run in every name: a run of the same machine name
  // and process id (another PID namespace, another machine of that name
  // sharing the directory) never makes the same name, so the name noted
  // for removal below is never another run's file.
  static const uint64_t runBits = env.randomBits() & 0xFFFFFFFFu;
  pending = PendingFile();
  Status status;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = machinePrefix(env);
    name += env.processTag();
    name += '-';
    appendHex(name, static_cast<uint32_t>(runBits), 8);
    name += '-';
    appendUnsigned(name, sequence++);
    name += kTemporarySuffix;
    std::string path = joinPath(directory, name);
    // Named for removal before it exists: a signal right after the open
    // leaves nothing behind. The name holds this run's tag and bits, so no
    // other run's file is meant.
    env.notePendingTemporary(path);
    std::unique_ptr<File> file;
    std::unique_ptr<File> lease;
    status = env.createLeased(path, file, lease);
    if (status.ok()) {
      pending.directory = directory;
      pending.tempPath = path;
      pending.stream = std::make_unique<BufferedFile>(std::move(file));
      pending.lease = std::move(lease);
      return status;
    }
    env.forgetPendingTemporary(path);
    if (!status.isAlreadyExists()) break;
  }
  return status;
}

Status completePendingFile(PendingFile& file) {
  file.stream->sync().ignore();  // a failure stays in the stream for close()
  return file.stream->close();
}

Status publishPendingFile(Env& env, PendingFile& file, const std::string& finalPath) {
  Status status = env.linkNoReplace(file.tempPath, finalPath);
  if (!status.ok()) return status;
  // The message has its name; a temporary name left behind is hidden and
  // harms nothing.
  env.remove(file.tempPath).ignore();
  settlePendingFile(env, file);
  return env.syncDirectory(file.directory);
}

Status replacePendingFile(Env& env, PendingFile& file, const std::string& finalPath) {
  Status status = env.renameReplace(file.tempPath, finalPath);
  if (!status.ok()) return status;
  settlePendingFile(env, file);
  return env.syncDirectory(file.directory);
}

void settlePendingFile(Env& env, PendingFile& file) {
  env.forgetPendingTemporary(file.tempPath);
  file.tempPath.clear();
  // Named, or removed: nothing left for a sweep to keep off.
  if (file.lease) file.lease->close().ignore();  // only a lock
  file.lease.reset();
}

void discardPendingFile(Env& env, PendingFile& file) {
  // Thrown away after a failure that is told already.
  if (file.stream) file.stream->close().ignore();
  if (file.tempPath.empty()) return;
  env.remove(file.tempPath).ignore();
  settlePendingFile(env, file);
}

}  // namespace quorix
