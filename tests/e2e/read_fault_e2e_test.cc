// The real binary with one real system call failing (EIO through a preload
// library): a read, seek, directory read or close of a host file, the
// option file, the report file, a message or a packet. Each failure is told
// on the error stream with a non-zero exit code, and nothing short is ever
// published or reset.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "e2e_fixture.h"
#include "fido/file_names.h"
#include "history_fixture.h"
#include "platform/path.h"

namespace quorix {
namespace {

const std::string kEio = std::string(": ") + std::strerror(EIO) + "\n";

class ReadFaultE2E : public ::testing::Test {
 protected:
  HostFixture f;
  std::string netmail() { return f.host + "/netmail"; }
  std::string outbound() { return f.host + "/outbound"; }

  // The run with the `at`-th `call` on a path holding `pathPart` failing.
  ProcessResult runFailing(const std::vector<std::string>& args, const std::string& call, int at,
                           const std::string& pathPart) {
    ProcessOptions o = f.options();
    o.env["LD_PRELOAD"] = QUORIX_FAULT_SHIM;
    o.env["QUORIX_FAULT_CALL"] = call;
    o.env["QUORIX_FAULT_AT"] = std::to_string(at);
    o.env["QUORIX_FAULT_PATH"] = pathPart;
    // The shim is not instrumented; a sanitizer build's runtime need not
    // come first.
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return f.run(args, o);
  }
};

TEST_F(ReadFaultE2E, HostAndOptionFilesThatFailToRead) {
  const std::string nodes = f.nodeFile();
  writeText(f.work + "/nightly.opt", "-link2:240/5\n");
  // The option file: a reset is cancelled, a report goes on without it.
  ProcessResult r = runFailing({"-reset", "-@nightly.opt"}, "read", 1, "nightly.opt");
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(r.err, "nightly.opt" + kEio);
  EXPECT_NE(r.out.find("reset cancelled!\n"), std::string::npos) << r.out;
  r = runFailing({"-@nightly.opt"}, "read", 1, "nightly.opt");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "nightly.opt" + kEio);

  // The configuration.
  r = runFailing({"-net"}, "read", 1, "zumek.cf");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.host + "/zumek.cf" + kEio);

  // The node file during a report: nothing posted, the run says so.
  r = runFailing({"-net", "-pktTRAFFIC"}, "read", 1, "zumek.nd");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.host + "/zumek.nd" + kEio);
  EXPECT_NE(r.out.find("report incomplete!\n"), std::string::npos) << r.out;
  EXPECT_TRUE(listDirectory(netmail()).empty());
  EXPECT_TRUE(listDirectory(outbound()).empty());

  // The node file during a reset: nothing past the failure is touched.
  r = runFailing({"-reset"}, "read", 1, "zumek.nd");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.host + "/zumek.nd" + kEio);
  EXPECT_EQ(r.out.find("done!"), std::string::npos);
  EXPECT_EQ(f.nodeFile(), nodes);
}

TEST_F(ReadFaultE2E, ReportReadBackOrSeekedWhilePosting) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;  // the packet's name of a fixed time
  // The netmail's read of the report fails: no message; the packet is made.
  ProcessResult r = runFailing({"-net", "-pktTRAFFIC"}, "read", 1, "nodestat.lst");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "nodestat.lst" + kEio);
  EXPECT_NE(r.out.find("\n\runable to write " + netmail() + "/" + netmailFileName(2) + "\n"), std::string::npos)
      << r.out;
  EXPECT_TRUE(listDirectory(netmail()).empty());
  EXPECT_EQ(listDirectory(outbound()), std::vector<std::string>{"6b2a8860.PKT"});
  EXPECT_EQ(f.report(), golden("posted.lst"));

  // The packet's seek to the report's end fails: no packet; the netmail
  // stands as posted.
  std::filesystem::remove(outbound() + "/6b2a8860.PKT");
  r = runFailing({"-net", "-pktTRAFFIC"}, "lseek", 3, "nodestat.lst");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "nodestat.lst" + kEio);
  EXPECT_EQ(listDirectory(netmail()), std::vector<std::string>{netmailFileName(2)});
  EXPECT_TRUE(listDirectory(outbound()).empty());
}

TEST_F(ReadFaultE2E, NetmailNumbersThatCannotBeKnown) {
  // A tosser's mark in message 1 and a message above it.
  std::string mark(190, '\0');
  mark[184] = 9;
  writeText(netmail() + "/1.msg", mark);
  writeText(netmail() + "/4.msg", "sent");
  // The directory is listed twice: first by the guard, which keeps its mail
  // from being replaced by the report (failing there, no output can be
  // told from mail: the report is refused, 255), then by the numbering
  // (failing there, no message is numbered: 4, the packet all the same).
  bool numberingFailed = false;
  for (int at = 1; at <= 12; ++at) {
    SCOPED_TRACE("readdir #" + std::to_string(at));
    ProcessResult r = runFailing({"-net", "-pktTRAFFIC"}, "readdir", at, "/netmail");
    EXPECT_EQ(listDirectory(netmail()), (std::vector<std::string>{"1.msg", "4.msg"}));
    EXPECT_EQ(r.err, netmail() + kEio);
    if (r.exitCode == 255) {
      EXPECT_FALSE(numberingFailed) << "the guard lists before the numbering";
      EXPECT_TRUE(listDirectory(outbound()).empty());
      continue;
    }
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("\n\runable to write " + netmail() + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(listDirectory(outbound()).size(), 1u);  // the packet all the same
    for (const std::string& name : listDirectory(outbound())) std::filesystem::remove(outbound() + "/" + name);
    numberingFailed = true;
    break;
  }
  EXPECT_TRUE(numberingFailed);
  {
    ProcessResult r = runFailing({"-net", "-pktTRAFFIC"}, "read", 1, "/1.msg");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err, netmail() + "/1.msg" + kEio);
    EXPECT_NE(r.out.find("\n\runable to write " + netmail() + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(listDirectory(netmail()), (std::vector<std::string>{"1.msg", "4.msg"}));
    EXPECT_EQ(listDirectory(outbound()).size(), 1u);
    for (const std::string& name : listDirectory(outbound())) std::filesystem::remove(outbound() + "/" + name);
  }
  // Fault-free, the mark counts.
  EXPECT_EQ(f.run({"-net"}).exitCode, 0);
  EXPECT_TRUE(fileExists(netmail() + "/" + netmailFileName(10)));
}

// A file whose identity cannot be looked at (its stat fails) is no file
// that may be emptied as a report: it may be a host file.
TEST_F(ReadFaultE2E, ReportFileThatCannotBeToldFromAHostFile) {
  const std::string nodes = f.nodeFile();
  const std::string config = readText(f.host + "/zumek.cf");
  for (const std::string name : {"zumek.nd", "+zumek.nd", "zumek.cf"}) {
    const std::string path = f.host + "/" + (name[0] == '+' ? name.substr(1) : name);
    SCOPED_TRACE(name);
    // The file is looked at more than once (the console's check against
    // the host files comes first): whichever look fails, the report is
    // refused, and a failed look at the guard's moment is told as such.
    bool toldTheFailure = false;
    for (int k = 1; k <= 4; ++k) {
      ProcessResult r = runFailing({"-f" + (name[0] == '+' ? "+" + path : path)}, "stat", k, path);
      EXPECT_EQ(r.exitCode, 255) << k;
      toldTheFailure = toldTheFailure || r.err == path + kEio;
      EXPECT_EQ(r.out.find("done!"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(toldTheFailure);
    EXPECT_TRUE(f.nodeFile() == nodes) << "the node file was changed";
    EXPECT_TRUE(readText(f.host + "/zumek.cf") == config) << "the configuration was changed";
  }
}

// An entry of the netmail directory that cannot be looked at (here message
// 1, the tosser's mark, as a link; a file system without entry types looks
// at every entry so) leaves its number unknown: no message is numbered.
TEST_F(ReadFaultE2E, NetmailEntryThatCannotBeLookedAt) {
  std::string mark(190, '\0');
  mark[184] = 9;
  writeText(f.host + "/mark.msg", mark);
  std::filesystem::create_symlink("../mark.msg", netmail() + "/1.msg");
  // The netmail writer's look (the guard's listing looks at it first).
  ProcessResult r = runFailing({"-net"}, "fstatat", 2, "1.msg");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, netmail() + kEio);
  EXPECT_NE(r.out.find("\n\runable to write " + netmail() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(listDirectory(netmail()), std::vector<std::string>{"1.msg"});
  // Fault-free, the mark counts.
  EXPECT_EQ(f.run({"-net"}).exitCode, 0);
  EXPECT_TRUE(fileExists(netmail() + "/" + netmailFileName(10)));
}

TEST_F(ReadFaultE2E, ClosesThatFail) {
  // The report file, not posted: its line and exit code 255.
  ProcessResult r = runFailing({}, "close", 1, "nodestat.lst");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "nodestat.lst" + kEio);
  EXPECT_EQ(r.out.find("done!"), std::string::npos);
  // A message, or the packet: not written, nothing left behind.
  r = runFailing({"-net", "-pktTRAFFIC"}, "close", 1, "/netmail/.quorix");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find(netmail() + "/" + netmailFileName(2) + kEio), std::string::npos) << r.err;
  EXPECT_TRUE(listDirectory(netmail()).empty());
  EXPECT_EQ(listDirectory(outbound()).size(), 1u);
  for (const std::string& name : listDirectory(outbound())) std::filesystem::remove(outbound() + "/" + name);
  r = runFailing({"-net", "-pktTRAFFIC"}, "close", 1, "/outbound/.quorix");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find(outbound() + "/"), std::string::npos) << r.err;
  EXPECT_TRUE(listDirectory(outbound()).empty());
  EXPECT_EQ(listDirectory(netmail()).size(), 1u);
}

TEST_F(ReadFaultE2E, SerialBookThatFailsToReadIsAWarning) {
  ASSERT_EQ(f.run({"-net"}).exitCode, 0);  // the book exists now
  std::filesystem::remove(netmail() + "/" + netmailFileName(2));
  ProcessResult r = runFailing({"-net", "-pktTRAFFIC", "-split1", "-all"}, "read", 1, "quorix.ser");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, f.host + "/quorix.ser: " + std::strerror(EIO) + " (serials of this run not recorded)\n");
  // Every message has its own serial, the earlier run's among them: without
  // the book the run gives substitutes only, numbered on from a random
  // value, never the clock reading the earlier run of the same second (or
  // of this stopped clock) may have given.
  std::set<std::string> serials;
  size_t messages = 0;
  for (const std::string& dir : {netmail(), outbound()}) {
    for (const std::string& name : listDirectory(dir)) {
      const std::string text = readText(dir + "/" + name);
      for (size_t at = 0; (at = text.find("\x01MSGID: 2:240/1.0 ", at)) != std::string::npos; ++at) {
        serials.insert(text.substr(at + 19, 8));
        ++messages;
      }
    }
  }
  EXPECT_GE(messages, 9u);  // five netmail parts and the packet's
  EXPECT_EQ(serials.size(), messages);
}

// Every read of the history failing in turn, one at a time: --history
// either says what it said without the fault, or names the history and
// ends with 2, having printed nothing of it.
TEST_F(ReadFaultE2E, HistoryThatFailsToRead) {
  {
    HistoryWriter w(f.host + "/quorix.db");
    PeriodFigures p{};
    p[0] = {5, 4, 5000, 4000};
    for (int day = 0; day < 40; ++day) {
      const int64_t taken = 1796400000 + day * 86400;  // from 2026-12-04 on
      w.run(taken, utcDate(taken));
      p[1] = p[0];
      p[0].msgsIn += 1;
      for (uint16_t n = 1; n <= 50; ++n) w.nodeDay({2, 240, n, 0}, "Node", utcDate(taken), taken, p);
    }
  }
  const ProcessResult clean = f.run({"--history=json"});
  ASSERT_EQ(clean.exitCode, 0);
  int failed = 0;
  int cleanInARow = 0;
  for (int k = 1; k <= 2000 && cleanInARow < 3; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    const ProcessResult r = runFailing({"--history=json"}, "pread", k, "quorix.db");
    if (r.exitCode == 0) {
      ++cleanInARow;
      EXPECT_EQ(r.out, clean.out);
      EXPECT_EQ(r.err, "");
      continue;
    }
    cleanInARow = 0;
    ++failed;
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(f.host + "/quorix.db: ", 0), 0u) << r.err;
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(cleanInARow, 3);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// The history's reads, writes and syncs failing one at a time (the k-th
// pread, pwrite or fsync on quorix.db or its log, for every k a run
// reaches): a report's output and exit code stay those of a fault-free
// run, with at most the line that the history was not kept; a reset either
// keeps its figures and resets, or resets nothing and says why; and the
// database the sqlite3 tool finds afterwards is whole.
TEST_F(ReadFaultE2E, HistoryCallsThatFailLeaveAWholeDatabaseAndAWholeReset) {
  constexpr char kSqlite[] = "/usr/bin/sqlite3";
  if (!fileExists(kSqlite)) GTEST_SKIP() << "the sqlite3 tool is not installed (apt-get install sqlite3)";
  const std::string db = f.host + "/quorix.db";
  auto query = [&](const std::string& sql) {
    ProcessOptions o;
    o.directory = f.work;
    return runProcess(kSqlite, {db, sql}, o).out;
  };
  ProcessResult clean = f.run({"-ld"});
  ASSERT_EQ(clean.exitCode, 0);
  const std::string report = f.report();
  std::string nodes = f.nodeFile();
  int hit = 0;
  for (const char* call : {"pread", "pwrite", "fsync"}) {
    for (int k = 1; k <= 24; ++k) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
      // Counted on, so the run has rows to write.
      nodes[kInboundOffset] = static_cast<char>(nodes[kInboundOffset] + 1);
      writeText(f.host + "/zumek.nd", nodes);
      ProcessResult r = runFailing({"-ld"}, call, k, "quorix.db");
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.out, clean.out);
      EXPECT_EQ(f.report(), report);
      if (!r.err.empty()) {
        ++hit;
        EXPECT_EQ(r.err.rfind("quorix: history not kept: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      }
      ASSERT_EQ(query("PRAGMA integrity_check"), "ok\n");

      const std::string resets = query("SELECT count(*) FROM reset");
      r = runFailing({"-reset", "-link2:240/123"}, call, k, "quorix.db");
      if (r.exitCode == 0) {
        EXPECT_EQ(query("SELECT count(*) FROM reset"), std::to_string(std::stoi(resets) + 1) + "\n") << r.err;
        EXPECT_NE(f.nodeFile(), nodes);
      } else {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("quorix: reset refused: "), std::string::npos) << r.err;
        EXPECT_EQ(f.nodeFile(), nodes);
      }
      ASSERT_EQ(query("PRAGMA integrity_check"), "ok\n");
      writeText(f.host + "/zumek.nd", nodes);
    }
  }
  EXPECT_GT(hit, 10);
}

}  // namespace
}  // namespace quorix
