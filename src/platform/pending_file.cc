#include "platform/pending_file.h"

#include <cerrno>

#include "common/text.h"
#include "platform/path.h"

namespace quorix {

PendingFile createPendingFile(Env& env, const std::string& directory, Status& status) {
  static unsigned sequence = 0;
  PendingFile pending;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".quorix-";
    name += env.processTag();
    name += '-';
    appendUnsigned(name, sequence++);
    name += ".tmp";
    std::string path = joinPath(directory, name);
    // Named for removal before it exists: a signal right after the open
    // leaves nothing behind. The name holds this process's tag, so no
    // other process's file is ever meant.
    env.notePendingTemporary(path);
    OpenResult opened = env.open(path, OpenMode::CreateNew, Share::Any);
    if (opened.file) {
      pending.directory = directory;
      pending.tempPath = path;
      pending.stream = std::make_unique<BufferedFile>(std::move(opened.file));
      status = Status();
      return pending;
    }
    env.forgetPendingTemporary(path);
    status = opened.status;
    if (status.error() != EEXIST) break;
  }
  return pending;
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
}

void discardPendingFile(Env& env, PendingFile& file) {
  // Thrown away after a failure that is told already.
  if (file.stream) file.stream->close().ignore();
  if (file.tempPath.empty()) return;
  env.remove(file.tempPath).ignore();
  settlePendingFile(env, file);
}

}  // namespace quorix
