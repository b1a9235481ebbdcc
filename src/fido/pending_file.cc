/*
 * Builds a file under a temporary name and gives it its final one only when asked: create, write
 * through the stream, complete, then publish. Discarding is the way out at any stage, and removes
 * nothing once the publish has cleared the paths.
 */
#include "fido/pending_file.h"

#include <cerrno>

#include "common/text.h"

namespace quorix {

PendingFile createPendingFile(Env& env, const std::string& directory, int& error) {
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
      pending.guardedPath = path;
      pending.stream = std::make_unique<BufferedFile>(std::move(opened.file));
      error = 0;
      return pending;
    }
    env.forgetPendingTemporary(path);
    error = opened.error;
    // Only a taken name is worth another try, under the next sequence number; a missing directory
    // would fail the same way each time.
    if (error != EEXIST) break;
  }
  return pending;
}

IoStatus completePendingFile(PendingFile& file) {
  file.stream->sync();
  return file.stream->close();
}

IoStatus publishPendingFile(Env& env, PendingFile& file, const std::string& finalPath) {
  // On failure the temporary file and its paths stay as they were, so the caller can try another
  // name or discard it.
  IoStatus status = env.linkNoReplace(file.tempPath, finalPath);
  if (!status.ok()) return status;
  env.remove(file.tempPath);
  env.forgetPendingTemporary(file.guardedPath);
  // Cleared ahead of the directory sync: if that fails, the file already has its final name and a
  // later discard leaves it alone.
  file.guardedPath.clear();
  file.tempPath.clear();
  return env.syncDirectory(file.directory);
}

void discardPendingFile(Env& env, PendingFile& file) {
  if (file.stream) file.stream->close();
  if (!file.tempPath.empty()) env.remove(file.tempPath);
  if (!file.guardedPath.empty()) env.forgetPendingTemporary(file.guardedPath);
  file.guardedPath.clear();
  file.tempPath.clear();
}

}  // namespace quorix
