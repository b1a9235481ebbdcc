// Runs the real quorix binary in a directory with a chosen environment and
// collects its standard output, error stream and exit code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorix {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string directory;                     // working directory
  std::map<std::string, std::string> env;    // the whole environment (PATH added)
  bool frozenClock = false;                  // 22 Dec 2026 14:25:36 UTC through libfaketime
  std::string frozenAt;                      // another stopped time, "YYYY-MM-DD hh:mm:ss" UTC
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options);

// True when libfaketime is installed, for the tests that need a fixed clock.
bool haveFaketime();
// Why such a test is skipped without it.
inline constexpr const char* kNoFaketime = "libfaketime is not installed (apt-get install faketime)";

inline constexpr const char* kFrozenTime = "2026-12-22 14:25:36";

}  // namespace quorix
