/*
 * Rewrites, joins and splits paths purely as text and matches wildcard patterns; nothing here asks
 * the file system. The style is a parameter, so both sets of rules work on either platform.
 */
#include "platform/path.h"

#include "common/text.h"

namespace quorix {

std::string hostPath(std::string_view dosPath, PathStyle style) {
  std::string path(dosPath);
  if (style == PathStyle::Dos) return path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// An empty directory gets a separator too: in POSIX style "" and "a" give "/a", not a relative
// name.
std::string joinPath(std::string_view directory, std::string_view name, PathStyle style) {
  std::string path(directory);
  if (style == PathStyle::Dos) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  } else if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::string parentDirectory(std::string_view path, PathStyle style) {
  const std::string_view separators = style == PathStyle::Dos ? "\\/:" : "/";
  const size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) return ".";
  // A root keeps its separator ("/"), a drive its colon ("C:") or its root.
  if (last == 0 || path[last] == ':' || (last == 2 && path[1] == ':' && style == PathStyle::Dos)) {
    // "C:\a" has its last separator at 2 and gives "C:\", as "C:" alone would mean the drive's
    // current directory.
    return std::string(path.substr(0, last + 1));
  }
  return std::string(path.substr(0, last));
}

bool fileNameMatches(std::string_view pattern, std::string_view name) {
  // Iterative star matching with one backtrack point: linear enough for
  // the short patterns of a directory search.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || foldLetter(pattern[p]) == foldLetter(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // The latest star takes one more character: "*.msg" on "a.msg" fails at "a" with starN 0,
      // then goes on from n = 1.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace quorix
