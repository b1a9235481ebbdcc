/*
 * Composes the paths of the host directory's files, opens them and fills a HostFiles in steps.
 * locateHostFiles comes first, since readConfigImage opens the configPath it sets.
 * findMailDirectories comes last, since it takes the directory texts from the image read.
 */
#include "host/host_files.h"

#include "host/host_directory.h"
#include "platform/path.h"

namespace quorix {

std::vector<std::string> hostFilePaths(const HostFiles& host) {
  std::vector<std::string> paths = {host.configPath, host.nodePath, host.bookPath, host.lockPath};
  // The first suffix is empty, so the database itself is listed before its -wal and -shm files.
  for (const char* suffix : kHistorySuffixes) paths.push_back(host.historyPath + suffix);
  paths.push_back(host.historyPath + kHistoryLockSuffix);
  return paths;
}

HostFiles locateHostFiles(Env& env) {
  HostFiles host;
  host.home = hostDirectory(env);
  host.stateDirectory = host.home.empty() ? std::string(".") : host.home;
  host.configPath = hostFilePath(host.home, kConfigFileName);
  host.nodePath = hostFilePath(host.home, kNodeFileName);
  host.bookPath = joinPath(host.stateDirectory, kSerialBookName);
  host.lockPath = joinPath(host.stateDirectory, kNetmailLockName);
  host.historyPath = joinPath(host.stateDirectory, kHistoryName);
  return host;
}

Status openHostFile(Env& env, const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) {
  Status opened = env.open(path, mode, share, file);
  if (opened.ok() && !file->regular()) {
    // The open itself succeeded, so the file is dropped here: a caller given a failure must find
    // `file` empty.
    file.reset();
    return Status::failure(path, File::kNotRegularText);
  }
  return opened;
}

Status readConfigImage(Env& env, HostFiles& host, size_t& filled) {
  // Set before the open, so that a failed open also reports zero bytes.
  filled = 0;
  std::unique_ptr<File> config;
  Status opened = openHostFile(env, host.configPath, OpenMode::Read, Share::DenyWrite, config);
  if (!opened.ok()) return opened;
  Status read = readFully(*config, host.image.bytes.data(), host.image.bytes.size(), filled);
  config->close().ignore();  // read only: the image is what was read
  return read;
}

void findMailDirectories(Env& env, HostFiles& host) {
  host.netmailDirectory = findHostDirectory(env, host.home, netmailDirectory(host.image));
  host.packetDirectory = findHostDirectory(env, host.home, packetDirectory(host.image));
}

}  // namespace quorix
