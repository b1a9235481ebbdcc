// Paths and file names as this system writes them: the host's DOS-style
// paths read for this system, names joined in a directory, whether names
// have case, and the wildcard match of the directory search. The
// style is the platform's (the POSIX and Windows files define what differs).
#pragma once

#include <string>
#include <string_view>

namespace quorix {

// How this system writes paths: "/" between names (POSIX), or the host's
// own DOS style with drive letters and "\\" (Windows).
enum class PathStyle { Posix, Dos };
extern const PathStyle kNativePathStyle;

// Path helpers. A DOS-style path from the host (ZUMEK, zumek.cf) as this
// system reads it: POSIX reads its "\\" separators as "/", Windows uses it
// unchanged.
std::string hostPath(std::string_view dosPath, PathStyle style = kNativePathStyle);
// `name` in `directory`, joined by the system's separator.
std::string joinPath(std::string_view directory, std::string_view name, PathStyle style = kNativePathStyle);

// The directory that holds `path`: what stands before its last separator
// (on Windows also a drive's "C:"), or "." for a bare file name.
std::string parentDirectory(std::string_view path, PathStyle style = kNativePathStyle);

// True when `path` (as hostPath gives it) starts from a root of the file
// system, or on Windows from a drive, rather than from some current
// directory.
bool absolutePath(std::string_view path);

// True where file names have case (POSIX), so "a.msg" and "A.MSG" are two
// files; false where the file system ignores it (Windows, as the host's
// DOS names).
bool namesHaveCase();

// Matches "*" and "?" patterns with letters folded, for directory search.
bool fileNameMatches(std::string_view pattern, std::string_view name);

}  // namespace quorix
