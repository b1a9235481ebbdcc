#include "host/host_directory.h"

#include <optional>

#include "platform/path.h"

namespace quorix {

std::string hostDirectory(Env& env) {
  std::optional<std::string> home = env.variable("ZUMEK");
  return home ? hostPath(*home) : std::string();
}

std::string hostFilePath(std::string_view hostDirectory, std::string_view dosPath) {
  std::string path = hostPath(dosPath);
  if (path.empty() || hostDirectory.empty() || absolutePath(path)) return path;
  return joinPath(hostDirectory, path);
}

}  // namespace quorix
