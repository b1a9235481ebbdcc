// Test doubles of the platform layer and small file helpers: a clock that
// stands still or moves on demand, a console that records, and file
// operations that fail on the k-th call, over the real file system.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/identification.h"
#include "env_wrapper.h"
#include "open_file.h"
#include "platform/env.h"
#include "report/separator_line.h"

namespace quorix {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeText(const std::string& path, const std::string& text);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);
// Names in a directory, sorted, hidden ones included.
std::vector<std::string> listDirectory(const std::string& path);

// A clock under the test's control: it stands where the test puts it.
class FakeClock : public Clock {
 public:
  LocalTime current;
  uint32_t seconds = 0;
  uint64_t micros = 0;
  int nowCalls = 0;

  uint32_t calendarSeconds() override { return seconds; }
  LocalTime now() override {
    ++nowCalls;
    return current;
  }
  LocalTime localTime(uint32_t s) override;  // UTC
  uint64_t monotonicMicros() override { return micros; }
};

// Sets `clock` to a UTC date and time.
void setClock(FakeClock& clock, int year, int month, int day, int hour, int minute, int second, int hundredths);

// The tests' fixed instant, 22 Dec 2026 14:25:36 UTC: the fake clock's in
// process, and libfaketime's for the real binary.
inline constexpr const char* kFrozenTime = "2026-12-22 14:25:36";
inline void setTestClock(FakeClock& clock, int hundredths = 47) {
  setClock(clock, 2026, 12, 22, 14, 25, 36, hundredths);
}

// The program's identification as every fixture expects it, and the PID
// kludge line that carries it in messages.
inline const std::string kProgramIdentification = kIdentification;
inline const std::string kPidLine = "\x01PID: " + kProgramIdentification + "\r";

// The separator line of the console and the report, without a line end.
inline const std::string kSeparatorLine(kSeparatorLength, kSeparatorByte);

class CapturingConsole : public Console {
 public:
  std::string outText;
  std::string errText;
  void out(std::string_view text) override { outText += text; }
  void err(std::string_view text) override { errText += text; }
  void outCp437(std::string_view text) override { outText += text; }
  void clearScreen() override {}
};

// The kinds of call the fault injection can fail. Reads, seeks and
// directory listings fail as a failing disk makes them fail (EIO).
enum class FaultOp { Open, Write, Sync, Close, Link, Rename, SyncDirectory, Read, Seek, List };

// The real file system, with a fake clock, a recording console, ZUMEK as
// set by the test, and an optional fault: the k-th operation of a kind on
// a path that contains `faultPathPart` fails with `faultError`. Signals are
// not the test's business: pending temporary files are not noted.
class CapturingEnv : public EnvWrapper {
 public:
  CapturingEnv() : EnvWrapper(systemEnv()) {}
  FakeClock fakeClock;
  CapturingConsole capture;
  std::string& errText = capture.errText;
  std::string& outText = capture.outText;
  std::optional<std::string> zumek;

  FaultOp faultOp = FaultOp::Write;
  int faultAt = 0;      // 0: no fault
  int faultError = 28;  // ENOSPC
  std::string faultPathPart;
  // Operations of that kind counted so far; the data files are written on
  // threads of their own, which count too.
  std::atomic<int> faultCalls{0};

  bool countFault(FaultOp op, const std::string& path);

  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override;
  Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) override;
  Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override;
  Status linkNoReplace(const std::string& from, const std::string& to) override;
  Status renameReplace(const std::string& from, const std::string& to) override;
  Status syncDirectory(const std::string& directory) override;
  void notePendingTemporary(const std::string&) override {}
  void forgetPendingTemporary(const std::string&) override {}
  std::optional<std::string> variable(const char* name) override {
    if (std::string(name) == "ZUMEK") return zumek;
    return std::nullopt;
  }
  std::string processTag() override { return "test"; }
  std::string machineName() override { return "testhost"; }
  // The console is captured: no path names it.
  int standardStreamOf(const std::string&) override { return -1; }
  Status listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) override;
  std::string programPath() override { return "/proc/self/exe"; }
  Clock& clock() override { return fakeClock; }
  Console& console() override { return capture; }
};

}  // namespace quorix
