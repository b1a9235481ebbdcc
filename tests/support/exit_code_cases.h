// The failures every run can meet, with the exit code, console and error
// line of each: one table, run by the Linux and the Windows end-to-end
// tests on their own host fixtures, the paths in their system's form.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace quorix {

struct ExitCodeCase {
  const char* what;
  std::function<void(HostFixture&)> breakHost;  // before the run; the host is mended after it
  std::vector<std::string> args;
  int exitCode;
  std::optional<std::string> out;  // unchecked when not given
  std::optional<std::string> err;
};

// The cases on fixture `f`, whose paths join with `separator`.
inline std::vector<ExitCodeCase> exitCodeCases(HostFixture& f, char separator) {
  const std::string sep(1, separator);
  const std::string dir = f.dir.path();
  const std::string host = f.host;
  std::vector<ExitCodeCase> cases = {
      // DOS separators in ZUMEK are read as the system's.
      {"no host directory",
       [dir](HostFixture& h) { h.env["ZUMEK"] = dir + "\\nowhere"; },
       {},
       2,
       "",
       dir + sep + "nowhere" + sep + "zumek.cf: No such file or directory\nquorix: ZUMEK is " + dir + "\\nowhere\n"},
      {"configuration version 0",
       [](HostFixture& h) {
         h.hostData.version = 0;
         h.writeHost();
       },
       {},
       3,
       "wrong ZUMEK version!\n",
       std::nullopt},
      {"configuration version 2",
       [](HostFixture& h) {
         h.hostData.version = 2;
         h.writeHost();
       },
       {},
       3,
       "wrong ZUMEK version!\n",
       std::nullopt},
      {"no node file",
       [](HostFixture& h) { std::filesystem::remove(std::filesystem::path(h.host) / "zumek.nd"); },
       {},
       2,
       "",
       host + sep + "zumek.nd: No such file or directory\nquorix: ZUMEK is " + host + "\n"},
      {"report directory missing",
       nullptr,
       {"-f" + dir + sep + "missing" + sep + "report.lst"},
       255,
       std::nullopt,
       dir + sep + "missing" + sep + "report.lst: No such file or directory\n"},
      {"mistyped reset",
       nullptr,
       {"-reset", "-link2:x"},
       10,
       kBanner + "invalid link address specified. ignored.\nreset cancelled!\n",
       std::nullopt},
  };
  for (const char* hostFile : {"zumek.nd", "zumek.cf"}) {
    cases.push_back({"a host file as the report file",
                     nullptr,
                     {"-f+" + host + sep + hostFile},
                     255,
                     std::nullopt,
                     host + sep + hostFile + ": is a host file, not a report file\n"});
  }
  return cases;
}

// Runs every case; the node file is never changed by any of them.
inline void runExitCodeCases(HostFixture& f, char separator) {
  const std::string nodeBefore = f.nodeFile();
  for (const ExitCodeCase& c : exitCodeCases(f, separator)) {
    SCOPED_TRACE(c.what);
    if (c.breakHost) c.breakHost(f);
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.out) {
      EXPECT_EQ(r.out, *c.out);
    }
    if (c.err) {
      EXPECT_EQ(r.err, *c.err);
    }
    f.env["ZUMEK"] = f.host;
    f.hostData.version = 1;
    f.writeHost();
    EXPECT_EQ(f.nodeFile(), nodeBefore);
  }
}

}  // namespace quorix
