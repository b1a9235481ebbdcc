// The end-to-end fixture: a sample host in a temporary directory, and the
// real quorix binary run against it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "process_runner.h"
#include "run/run_driver.h"
#include "sample_host.h"
#include "test_support.h"

namespace quorix {

// The console's banner: separator, the program's name, separator.
inline const std::string kBanner =
    kSeparatorLine + "\n" + std::string(12, ' ') + kProgramIdentification + "\n" + kSeparatorLine + "\n";

class HostFixture {
 public:
  TempDir dir;
  std::string host = joinPath(dir.path(), "host");
  std::string work = joinPath(dir.path(), "work");
  sample::Host hostData = sample::sampleHost(host);
  std::map<std::string, std::string> env{{"ZUMEK", host}};

  HostFixture() {
    std::filesystem::create_directories(work);
    writeHost();
  }
  void writeHost() { sample::writeHost(hostData, host); }

  // The options of a run in the work directory, ZUMEK set.
  ProcessOptions options(bool frozen = true) {
    ProcessOptions o;
    o.directory = work;
    o.env = env;
    o.frozenClock = frozen && haveFaketime();
    return o;
  }
  ProcessResult run(const std::vector<std::string>& args, bool frozen = true) {
    return runProcess(QUORIX_BINARY, args, options(frozen));
  }
  ProcessResult run(const std::vector<std::string>& args, const ProcessOptions& o) {
    return runProcess(QUORIX_BINARY, args, o);
  }

  std::string nodeFile() { return readText(host + "/zumek.nd"); }
  std::string report(const std::string& name = "nodestat.lst") { return readText(work + "/" + name); }

  // The console of a normal run up to the "reading" line.
  std::string consoleStart(const std::string& reportLine = "creating nodestat.lst\n") {
    return kBanner + reportLine + "reading " + joinPath(host, "zumek.nd") + "\n";
  }
};

// The run driver in process on a sample host: the real file system, a
// fake clock at the tests' instant and a recording console. The report
// goes to the host fixture's work directory.
struct DriverFixture {
  HostFixture host;
  CapturingEnv env;
  DriverFixture() {
    env.zumek = host.host;
    setTestClock(env.fakeClock);
  }
  ExitCode run(std::vector<std::string> args) {
    args.insert(args.begin(), "quorix");
    args.push_back("-f" + host.work + "/nodestat.lst");
    return runQuorix(args, env);
  }
};

// Golden files beside the tests, reviewed by hand against the formats.
inline std::string golden(const std::string& name) { return readText(std::string(QUORIX_GOLDEN_DIR) + "/" + name); }

}  // namespace quorix
