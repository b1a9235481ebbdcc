// The host directory - the home of the host mail processor, named by the
// environment variable ZUMEK - and the paths of the host's files in it. The
// host's own setup names its directories as DOS hosts do, often relative to
// that home ("NETMAIL\", "OUT\"): they are found there, wherever quorix is
// started from.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace quorix {

// The directory ZUMEK names, with "\" read as "/"; empty, standing for the
// current directory, when ZUMEK is unset or empty.
std::string hostDirectory(Env& env);

// A path as the host names it: "\" read as "/", and a relative path taken
// relative to `hostDirectory` (unchanged when that is empty). An absolute
// path, and an empty text (nothing configured), stay as they are.
std::string hostFilePath(std::string_view hostDirectory, std::string_view dosPath);

// The directory the host's text names, as hostFilePath gives it; but a
// relative text that does not exist as written (the DOS host's "NETMAIL\"
// beside a directory "netmail" on a file system with case) is looked up
// component by component without regard to case, a component taken when
// exactly one directory there matches it. Where none or several match, the
// path as written (its error names it).
std::string findHostDirectory(Env& env, std::string_view hostDirectory, std::string_view dosPath);

}  // namespace quorix
