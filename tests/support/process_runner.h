// Runs the real quorix binary in a directory with a chosen environment and
// collects its standard output, error stream and exit code.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace quorix {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal number when a signal ended it
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string directory;                   // working directory
  std::map<std::string, std::string> env;  // the whole environment (PATH added)
  bool frozenClock = false;                // 22 Dec 2026 14:25:36 UTC through libfaketime
  std::string frozenAt;                    // another stopped time, "YYYY-MM-DD hh:mm:ss" UTC
  std::vector<int> closedDescriptors;      // of 0, 1, 2: closed in the child, as cron may leave them
  bool outputToClosedPipe = false;         // standard output a pipe whose reader is gone
  int timeoutSeconds = 60;                 // then the child is killed (exit code 137)
  bool utf8Words = false;                  // Windows: words and environment are UTF-8, passed as UTF-16
};

class TempDir;

// A started child; finish() waits for it (up to the timeout).
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options);
  ~RunningProcess();
  pid_t pid() const { return pid_; }
  ProcessResult finish();

 private:
  std::unique_ptr<TempDir> capture_;
  pid_t pid_ = -1;
  int timeoutSeconds_;
  bool finished_ = false;
  ProcessResult result_;
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options);

// Runs `count` at once, the i-th as `run(i)` runs it (on a thread of its
// own), and gives their results in that order.
inline std::vector<ProcessResult> runAtOnce(int count, const std::function<ProcessResult(int)>& run) {
  std::vector<ProcessResult> results(static_cast<size_t>(count));
  std::vector<std::thread> runs;
  for (int i = 0; i < count; ++i) runs.emplace_back([&, i] { results[static_cast<size_t>(i)] = run(i); });
  for (std::thread& thread : runs) thread.join();
  return results;
}

// True when libfaketime is installed, for the tests that need a fixed clock.
bool haveFaketime();
// Why such a test is skipped without it.
inline constexpr const char* kNoFaketime = "libfaketime is not installed (apt-get install faketime)";

}  // namespace quorix
