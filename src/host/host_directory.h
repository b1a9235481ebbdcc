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

}  // namespace quorix
