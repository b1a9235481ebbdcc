#include "host/host_directory.h"

#include <optional>
#include <vector>

#include "common/text.h"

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

namespace {

// The one directory in `directory` whose name is `component` without regard
// to case; none when no or several names match.
std::optional<std::string> onlyCaseMatch(Env& env, const std::string& directory, std::string_view component) {
  std::optional<std::string> found;
  std::vector<std::string> names;
  // A directory that cannot be listed offers no other spelling: the path
  // as written stands, and its own error line tells what is wrong.
  if (!env.listDirectories(directory.empty() ? "." : directory, names).ok()) return std::nullopt;
  for (const std::string& name : names) {
    if (!equalsIgnoringCase(name, component)) continue;
    if (found) return std::nullopt;
    found = name;
  }
  return found;
}

}  // namespace

std::string findHostDirectory(Env& env, std::string_view hostDirectory, std::string_view dosPath) {
  const std::string written = hostFilePath(hostDirectory, dosPath);
  const std::string relative = hostPath(dosPath);
  if (relative.empty() || absolutePath(relative) || env.exists(written).ok()) return written;
  std::string found(hostDirectory);
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view component = std::string_view(relative).substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    const std::string asWritten = found.empty() ? std::string(component) : joinPath(found, component);
    if (env.exists(asWritten).ok()) {
      found = asWritten;
      continue;
    }
    std::optional<std::string> match = onlyCaseMatch(env, found, component);
    if (!match) return written;
    found = found.empty() ? *match : joinPath(found, *match);
  }
  // The trailing separator the host wrote stays, as it does in `written`.
  if (!written.empty() && (written.back() == '/' || written.back() == '\\')) found += written.back();
  return found;
}

}  // namespace quorix
