// The run driver in-process, over the real file system with a fixed clock:
// the choice of origin and destination, and what a failing node-file write
// does to a reset.
#include "run/run_driver.h"
#include "fido/file_names.h"

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "platform/path.h"

namespace quorix {
namespace {

// The INTL and MSGID lines of netmail number `n`.
std::string addressLines(const DriverFixture& f, int n) {
  std::string msg = readText(f.host.host + "/netmail/" + netmailFileName(n));
  size_t start = msg.find("\x01INTL");
  size_t end = msg.find("\x01PID");
  return msg.substr(start, msg.find(' ', msg.find("\x01MSGID: ") + 8) - start) + (end == std::string::npos ? "?" : "");
}

TEST(RunDriver, OriginAndDestination) {
  struct Case {
    std::vector<std::string> args;
    const char* lines;
    const char* warning;
  };
  const Case cases[] = {
      {{}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", ""},
      {{"-orig49"},
       "\x01INTL 2:240/1 3:633/260\r\x01"
       "FMPT 5\r\x01MSGID: 3:633/260.5",
       ""},
      {{"-orig3"}, "\x01INTL 2:240/1 21:1/101\r\x01MSGID: 21:1/101.0", ""},
      // An entry the host left empty is no origin: the main address, warned.
      {{"-orig2"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", "invalid origin address. ignored.\n"},
      {{"-orig50"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", "invalid origin address. ignored.\n"},
      {{"-orig-1"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", "invalid origin address. ignored.\n"},
      {{"-origabc"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", ""},
      {{"-orig1:2/3.4"},
       "\x01INTL 2:240/1 1:2/3\r\x01"
       "FMPT 4\r\x01MSGID: 1:2/3.4",
       ""},
      {{"-orig1:x"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", "invalid origin address. ignored.\n"},
      {{"-dest2:240"}, "\x01INTL 2:240/0 2:240/1\r\x01MSGID: 2:240/1.0", ""},
      {{"-dest240/5"}, "\x01INTL 2:240/1 2:240/1\r\x01MSGID: 2:240/1.0", "invalid destination address. ignored\n"},
      {{"-dest2:240/5.9"}, "\x01INTL 2:240/5 2:240/1\r\x01TOPT 9\r\x01MSGID: 2:240/1.0", ""},
  };
  for (const Case& c : cases) {
    DriverFixture f;
    std::vector<std::string> args = c.args;
    args.push_back("-net");
    EXPECT_EQ(f.run(args), ExitCode::Normal);
    EXPECT_EQ(addressLines(f, 2), c.lines) << c.args.size();
    bool warned = std::string(c.warning).empty() || f.env.outText.find(c.warning) != std::string::npos;
    EXPECT_TRUE(warned) << c.warning;
  }
}

TEST(RunDriver, FailedResetWriteStopsWithTheNodeFileError) {
  for (FaultOp op : {FaultOp::Write, FaultOp::Sync}) {
    DriverFixture f;
    const std::string before = f.host.nodeFile();
    f.env.faultOp = op;
    f.env.faultAt = 1;
    f.env.faultPathPart = "zumek.nd";
    EXPECT_EQ(f.run({"-reset"}), ExitCode::HostFileFailed);
    EXPECT_EQ(f.env.errText, joinPath(f.host.host, "zumek.nd") + ": No space left on device\n");
    EXPECT_EQ(f.env.outText.find("done!"), std::string::npos);
    if (op == FaultOp::Write) {
      EXPECT_EQ(f.host.nodeFile(), before);  // the first record's write failed: nothing changed
    }
  }
}

TEST(RunDriver, OptionFileIsReadOnceAndWins) {
  DriverFixture f;
  std::string inner = f.host.dir.path() + "/inner.opt";
  std::string outer = f.host.dir.path() + "/outer.opt";
  writeText(inner, "-reset\n");
  writeText(outer, "; nightly options\n-subjFrom_file\n-net\n-@" + inner + "\n");
  EXPECT_EQ(f.run({"-subjcommand", "-@" + outer}), ExitCode::Normal);
  std::string msg = readText(f.host.host + "/netmail/" + netmailFileName(2));
  EXPECT_EQ(msg.substr(72, 10), std::string("From file") + '\0');
  EXPECT_TRUE(fileExists(f.host.work + "/nodestat.lst"));  // the nested -reset was never read
}

}  // namespace
}  // namespace quorix
