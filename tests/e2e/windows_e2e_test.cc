// The real quorix.exe on Windows (run under wine by make test-windows), on
// a host whose zumek.cf holds Windows paths: drive letter and backslashes.
// There is no libfaketime here, so what depends on the clock is masked on
// both sides before the bytes are compared: the "Report Date:" of the
// header, the date fields of messages and packets, and the message
// serials. Everything else is compared with the golden files of the Linux
// build, the report with CRLF line ends as a Windows text file stores it.
// Each process start under wine is slow, so the runs are few and each run
// is checked for all it shows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "common/byte_codec.h"
#include "e2e_fixture.h"
#include "exit_code_cases.h"
#include "reset_check.h"
#include "run/exit_code.h"
#include "run/long_words.h"
#include "run/usage_text.h"

namespace quorix {
namespace {

std::string withCrLf(const std::string& text) {
  std::string stored;
  for (char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

// The clock's share of a text: the date and time after "Report Date: ",
// and the serial after each MSGID address.
std::string maskClock(std::string text) {
  for (size_t at = text.find("Report Date: "); at != std::string::npos; at = text.find("Report Date: ", at + 1)) {
    text.replace(at + 13, 15, 15, '#');
  }
  for (size_t at = text.find("\x01MSGID: "); at != std::string::npos; at = text.find("\x01MSGID: ", at + 1)) {
    size_t space = text.find(' ', at + 8);
    if (space != std::string::npos && space + 9 <= text.size()) text.replace(space + 1, 8, 8, '#');
  }
  return text;
}

// A stored message with its date field (offset 144, 20 bytes) masked.
std::string maskMessage(std::string msg) {
  if (msg.size() >= 164) msg.replace(144, 20, 20, '#');
  return maskClock(msg);
}

// A packet with the header's date fields and each packed message's date
// field masked.
std::string maskPacket(std::string pkt) {
  if (pkt.size() < 58) return pkt;
  pkt.replace(4, 12, 12, '#');
  size_t at = 58;
  while (at + 34 <= pkt.size() && load16(reinterpret_cast<const uint8_t*>(pkt.data()) + at) == 2) {
    pkt.replace(at + 14, 20, 20, '#');
    at += 34;
    for (int text = 0; text < 4 && at < pkt.size(); ++text) {
      size_t nul = pkt.find('\0', at);
      at = nul == std::string::npos ? pkt.size() : nul + 1;
    }
  }
  return maskClock(pkt);
}

// The sample host of the Linux tests, its directories named as a Windows
// host names them: the netmail directory relative to the host directory
// ("NETMAIL"), the packet directory with its drive letter and a trailing
// backslash ("C:\...\host\OUTBOUND\").
struct WindowsHost : HostFixture {
  WindowsHost() {
    hostData.netmailDirectory = "NETMAIL";
    hostData.firstPacketDirectory = host + "\\OUTBOUND\\";
    writeHost();
  }
  std::string netmail() { return host + "\\NETMAIL"; }
  std::string outbound() { return host + "\\OUTBOUND"; }
  std::string file(const std::string& directory, const std::string& name) { return readText(directory + "\\" + name); }
};

TEST(WindowsE2E, ReportsAsTheLinuxBuildDoes) {
  WindowsHost f;
  ProcessResult r = f.run({"-all", "-long"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, f.consoleStart() + "\ndone!\n");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst"))));

  // Appended in text mode: the earlier report stays as stored.
  r = f.run({"-f+", "-long", "-lw"});
  EXPECT_EQ(r.out, f.consoleStart("appending nodestat.lst\n") + "\ndone!\n");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst") + golden("long.lst"))));
}

TEST(WindowsE2E, PostsNetmailAndPacketAsTheLinuxBuildDoes) {
  WindowsHost f;
  writeText(f.netmail() + "\\7.MSG", "older message");
  ProcessResult r = f.run(
      {"-net", "-pktlocal_traffic", "-attribCD", "-orig1", "-dest2:240/5.1", "-subjDaily_stats", "-olA_fine_origin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\rcreating pkt \ndone!\n");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("posted.lst"))));
  EXPECT_EQ(listDirectory(f.netmail()), (std::vector<std::string>{"7.MSG", "8.MSG"}));
  EXPECT_EQ(maskMessage(f.file(f.netmail(), "8.MSG")), maskMessage(golden("posted-8.msg")));
  std::vector<std::string> packets = listDirectory(f.outbound());
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 12u);
  EXPECT_EQ(packets[0].substr(8), ".PKT");
  EXPECT_EQ(maskPacket(f.file(f.outbound(), packets[0])), maskPacket(golden("posted.pkt")));
}

// The text a stored message carries from the report: after the PID line
// and the continued-from notice, up to the continued-in notice or the
// tear line.
std::string messageBody(const std::string& msg, bool& continued) {
  size_t start = msg.find(kPidLine);
  if (start == std::string::npos) return "";
  start += 20;
  const std::string from = "\r ...continued from previous msg\r\r";
  if (msg.compare(start, from.size(), from) == 0) start += from.size();
  const std::string next = "\rcontinued in next msg...\r\r\r--- \r";
  const std::string tear = "\r\r--- \r";
  continued = msg.size() >= next.size() + 1 && msg.compare(msg.size() - 1 - next.size(), next.size(), next) == 0;
  size_t end = msg.size() - 1 - (continued ? next.size() : tear.size());
  return end >= start ? msg.substr(start, end - start) : "";
}

TEST(WindowsE2E, SplitPointsCountTheStoredLineEnds) {
  // Part k ends after the first report line whose end, counted in the
  // bytes of the stored report (CRLF), lies beyond k kilobytes.
  WindowsHost f;
  ProcessResult r = f.run({"-net", "-all", "-split1"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string stored = f.report();
  std::vector<std::string> expected;
  std::string part;
  bool lastCrossed = false;
  for (size_t at = 0; at < stored.size();) {
    size_t lineEnd = stored.find("\r\n", at);
    size_t next = lineEnd == std::string::npos ? stored.size() : lineEnd + 2;
    part += stored.substr(at, (lineEnd == std::string::npos ? stored.size() : lineEnd) - at) + "\r";
    at = next;
    lastCrossed = next > 1024 * (expected.size() + 1);
    if (lastCrossed) {
      expected.push_back(part);
      part.clear();
    }
  }
  if (!part.empty()) expected.push_back(part);
  ASSERT_GE(expected.size(), 2u);

  // The parts are numbered on from 2, as on Linux; the names are the
  // host's own, in capitals.
  std::vector<std::string> names = listDirectory(f.netmail());
  ASSERT_EQ(names.size(), expected.size());
  for (size_t n = 1; n <= names.size(); ++n) {
    std::string msg = f.file(f.netmail(), std::to_string(n + 1) + ".MSG");
    bool continued = false;
    EXPECT_EQ(messageBody(msg, continued), expected[n - 1]) << n;
    EXPECT_EQ(continued, n < names.size() || lastCrossed) << n;
    EXPECT_EQ(msg.substr(72, 72).c_str(), "node stats" + (n >= 2 ? " [part " + std::to_string(n) + "]" : ""));
  }
}

TEST(WindowsE2E, FailuresAndTheirExitCodes) {
  WindowsHost f;
  runExitCodeCases(f, '\\');

  // The warnings of a run that goes on, a missing option file and a
  // netmail directory that is not there.
  std::filesystem::remove_all(f.netmail());
  ProcessResult r = f.run({"-link2:x", "-dest240/5", "-orig50", "-@" + f.dir.path() + "\\no.opt", "-net"});
  EXPECT_EQ(r.exitCode, static_cast<int>(ExitCode::PostingFailed));
  const std::string message = f.netmail() + "\\2.MSG";
  EXPECT_EQ(r.err,
            "quorix: not applied: -link2:x (not an address of the form zone:net/node.point)\n"
            "quorix: not applied: -dest240/5 (not an address of the form zone:net/node.point)\n"
            "quorix: not applied: -orig50 (an AKA number above 49 or below 0)\n" +
                f.dir.path() + "\\no.opt: No such file or directory\n" + message + ": No such file or directory\n");
  EXPECT_EQ(r.out, kBanner +
                       "creating nodestat.lst\ninvalid link address specified. ignored.\n"
                       "invalid destination address. ignored\ninvalid origin address. ignored.\nreading " +
                       f.host + "\\zumek.nd\n\n\rcreating netmail \n\runable to write " + message + "\n\ndone!\n");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("posted.lst"))));
}

// The node file after a reset of every node: the traffic blocks cleared
// and the records stamped, everything else as it was.
void expectReset(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after, resetNodeFileLike(before, after));
}

TEST(WindowsE2E, NodeFileOpenForWritingElsewhereIsLeftAlone) {
  // Another program (the host) has the node file open for writing: the
  // share mode that denies writing cannot be had, and nothing is reset.
  WindowsHost f;
  const std::string before = f.nodeFile();
  const std::string path = f.host + "\\zumek.nd";
  HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ProcessResult r = f.run({"-reset"});
  ::CloseHandle(held);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, path + ": Permission denied\n");
  EXPECT_EQ(f.nodeFile(), before);

  // Free again, the reset clears the traffic blocks and stamps the records.
  r = f.run({"-reset"});
  EXPECT_EQ(r.exitCode, 0);
  expectReset(before, f.nodeFile());
}

TEST(WindowsE2E, ResetRefusedWhileAReportReadsTheNodeFile) {
  // The node file held as a report run holds it (reading, writing denied)
  // and as a reset holds it (no sharing), by the platform layer of this
  // process, which is quorix.exe's own.
  WindowsHost f;
  const std::string before = f.nodeFile();
  const std::string path = f.host + "\\zumek.nd";
  {
    std::unique_ptr<File> report = openFile(systemEnv(), path, OpenMode::Read, Share::DenyWrite);
    ASSERT_NE(report, nullptr);
    ProcessResult r = f.run({"-reset"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, path + ": Permission denied\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(f.nodeFile(), before);
    // Another report reads beside it.
    r = f.run({"-all", "-long"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst"))));
  }
  {
    std::unique_ptr<File> reset = openFile(systemEnv(), path, OpenMode::ReadWrite, Share::DenyAll);
    ASSERT_NE(reset, nullptr);
    ProcessResult r = f.run({"-all"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, path + ": Permission denied\n");
    r = f.run({"-reset"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, path + ": Permission denied\n");
  }
  EXPECT_EQ(f.nodeFile(), before);
  ProcessResult r = f.run({"-reset"});
  EXPECT_EQ(r.exitCode, 0);
  expectReset(before, f.nodeFile());
}

// The text of the first column of every row `sql` gives on the history
// `path`, a row a line (quorix.exe's own SQLite, the amalgamation).
std::string historyQuery(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        text += (value != nullptr ? reinterpret_cast<const char*>(value) : "") + std::string("\n");
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return text;
}

// The traffic history in quorix.exe: a report and a reset record, the reset
// keeps what it zeroed, a damaged database is set aside and a new one
// begun, and the database is a host file no output may be.
TEST(WindowsE2E, TheHistoryIsKeptAsOnLinux) {
  WindowsHost f;
  const std::string db = f.host + "\\quorix.db";
  ProcessResult r = f.run({"-all", "-long"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst"))));
  r = f.run({"-reset", "-link2:240/123"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fileExists(db + "-wal"));
  EXPECT_EQ(historyQuery(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(historyQuery(db, "SELECT count(*) FROM run"), "2\n");
  EXPECT_EQ(historyQuery(db, "SELECT count(*) FROM chunk_day"), "1\n");
  EXPECT_EQ(historyQuery(db, "SELECT count(*) FROM chunk_last"), "1\n");
  EXPECT_EQ(historyQuery(db, "SELECT selection || ' ' || count(*) FROM reset JOIN reset_node ON reset = id"),
            "-link2:240/123 8\n");
  r = f.run({"--json=" + db});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, db + ": is a host file, not a data file\n");

  writeText(db, std::string(3000, 'x'));
  r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.find("quorix: " + db + ": file is not a database, set aside as " + db + ".damaged-"), 0u) << r.err;
  EXPECT_EQ(historyQuery(db, "SELECT count(*) FROM run"), "1\n");
  r = f.run({"--no-history"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(historyQuery(db, "SELECT count(*) FROM run"), "1\n");
}

TEST(WindowsE2E, MissingStandardHandlesLeaveHostFilesWhole) {
  // Started without standard handles, as a service or a scheduler may
  // start it: the run does its work, the host files as they should be.
  WindowsHost f;
  const std::string before = f.nodeFile();
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    ProcessOptions o = f.options();
    o.closedDescriptors = closed;
    ProcessResult r = f.run({"-all", "-long"}, o);
    EXPECT_EQ(r.exitCode, 0) << closed.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(f.nodeFile(), before);
    EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst"))));
  }
  // An error with the error stream missing: told to nobody, the exit code
  // stays.
  ProcessOptions o = f.options();
  o.closedDescriptors = {2};
  ProcessResult r = f.run({"-f" + f.dir.path() + "\\missing\\report.lst"}, o);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "");

  o.closedDescriptors = {0, 1, 2};
  r = f.run({"-reset"}, o);
  EXPECT_EQ(r.exitCode, 0);
  expectReset(before, f.nodeFile());
}

TEST(WindowsE2E, DevicesAndPipesAreNoHostOrOptionFiles) {
  WindowsHost f;
  // The option file on the null device is told and left out; the run goes on.
  ProcessResult r = f.run({"-@NUL", "-all", "-long"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "NUL: not a regular file\n");
  EXPECT_EQ(maskClock(f.report()), maskClock(withCrLf(golden("all.lst"))));

  // A report on the null device is not posted (it would be empty); one
  // that is not posted may go there.
  r = f.run({"-fNUL", "-net"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "NUL: not a regular file\n");
  EXPECT_TRUE(listDirectory(f.netmail()).empty());
  r = f.run({"-fNUL"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, f.consoleStart("creating NUL\n") + "\ndone!\n");

  // The console is a device as well: the report shows there when it is
  // not posted ("quorix -fCON"), and is refused as one to post.
  for (const std::string console : {"CON", "con"}) {
    r = f.run({"-f" + console});
    EXPECT_EQ(r.exitCode, 0) << console;
    EXPECT_EQ(r.err, "") << console;
    EXPECT_EQ(r.out, f.consoleStart("creating " + console + "\n") + "\ndone!\n") << console;
    r = f.run({"-f" + console, "-net"});
    EXPECT_EQ(r.exitCode, 255) << console;
    EXPECT_EQ(r.err, console + ": not a regular file\n") << console;
  }
  EXPECT_TRUE(listDirectory(f.netmail()).empty());

  // zumek.cf a named pipe that never writes: refused at once.
  const std::string home = "\\\\.\\pipe\\quorix-e2e-" + std::to_string(::GetCurrentProcessId());
  HANDLE pipe =
      ::CreateNamedPipeA((home + "\\zumek.cf").c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  f.env["ZUMEK"] = home;
  r = f.run({});
  ::CloseHandle(pipe);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, home + "\\zumek.cf: not a regular file\n");
  EXPECT_EQ(r.out, "");
}

// The host's files and the option file under the spellings Windows gives
// one file: another case, trailing dots and blanks, a short 8.3 name, a
// name not there yet. Each is refused as a report or data file, and keeps
// every byte.
TEST(WindowsE2E, EverySpellingOfAProtectedFileIsRefused) {
  WindowsHost f;
  const std::string options = f.work + "\\nightly-options.opt";
  writeText(options, "-ld\n");
  char shortName[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameA(options.c_str(), shortName, sizeof shortName);
  struct Case {
    std::string word;
    std::string shown;
    std::string why;
  };
  std::vector<Case> cases = {
      {"-f" + f.host + "\\ZUMEK.ND", f.host + "\\ZUMEK.ND", "is a host file, not a report file"},
      {"--csv=" + f.host + "\\Zumek.Cf. .", f.host + "\\Zumek.Cf. .", "is a host file, not a data file"},
      {"-f" + f.host + "\\QUORIX.SER ", f.host + "\\QUORIX.SER ", "is a host file, not a report file"},
      {"-fNIGHTLY-OPTIONS.OPT", "NIGHTLY-OPTIONS.OPT", "is the option file, not a report file"},
  };
  if (length > 0 && length < sizeof shortName && options != shortName) {
    cases.push_back({std::string("--json=") + shortName, shortName, "is the option file, not a data file"});
  }
  const std::string config = readText(f.host + "\\zumek.cf");
  const std::string nodes = f.nodeFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ProcessResult r = f.run({"-edit", "-@" + options, c.word});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find(c.shown + ": " + c.why + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(readText(f.host + "\\zumek.cf"), config);
    EXPECT_EQ(f.nodeFile(), nodes);
    EXPECT_EQ(readText(options), "-ld\n");
    EXPECT_FALSE(fileExists(f.host + "\\quorix.ser"));
  }
}

TEST(WindowsE2E, WordsTheCodePageCannotHoldAreNotApplied) {
  // Typed words reach quorix.exe as UTF-16 and its narrow words are
  // converted to the system's code page: a character it lacks becomes '?'
  // or a look-alike ("best fit": the full-width asterisk U+FF0A becomes
  // '*'), a wildcard that selects every node. Such a word is another word
  // than the one typed: it is not applied, and a reset is cancelled.
  for (const std::string& word : {std::string("-link\xEF\xBC\x8A"), std::string("-link\xD0\x96oe_Sysop"),
                                  std::string("/link2:240/5\xEF\xBC\x8A")}) {
    SCOPED_TRACE(word);
    WindowsHost f;
    const std::string before = f.nodeFile();
    ProcessOptions options = f.options();
    options.utf8Words = true;
    ProcessResult r = f.run({"-reset", word}, options);
    EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
    EXPECT_TRUE(f.nodeFile() == before) << "the node file changed";
    if (::GetACP() != CP_UTF8) {
      EXPECT_NE(r.err.find("a character this system's code page cannot hold"), std::string::npos) << r.err;
      r = f.run({"-all", word}, options);
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_NE(r.err.find("a character this system's code page cannot hold"), std::string::npos) << r.err;
    }
  }
}

// A word of two dashes that the code page cannot hold is judged as one:
// a data word whose name cannot be held writes no file and fails the run
// as a refused data file does (255, the report written); an unknown word
// ends the run before anything is written (64), as it does whole.
TEST(WindowsE2E, WordsOfTwoDashesTheCodePageCannotHoldAreNotIgnored) {
  if (::GetACP() == CP_UTF8) GTEST_SKIP() << "the code page holds every character";
  struct Case {
    std::string word;
    int exitCode;
  };
  for (const Case& c : {Case{"--json=\xE6\x97\xA5.json", 255}, Case{"--js\xE6\x97\xA5n=x.json", 64},
                        Case{"--HTML=\xE6\x97\xA5.html", 64}}) {
    SCOPED_TRACE(c.word);
    WindowsHost f;
    ProcessOptions options = f.options();
    options.utf8Words = true;
    ProcessResult r = f.run({c.word}, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find("a character this system's code page cannot hold"), std::string::npos) << r.err;
  }
}

TEST(WindowsE2E, AHostDirectoryTheCodePageCannotHoldIsNoOtherHost) {
  // ZUMEK names a directory whose name has the full-width U+FF48 where the
  // host's has 'h': the code page's look-alike must not lead the reset to
  // this host.
  WindowsHost f;
  const std::string before = f.nodeFile();
  ProcessOptions options = f.options();
  options.utf8Words = true;
  options.env["ZUMEK"] = f.dir.path() + "\\\xEF\xBD\x88ost";
  ProcessResult r = f.run({"-reset", "-link2:240/5"}, options);
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(f.nodeFile() == before) << "the other host's node file changed";
}

TEST(WindowsE2E, UsageAndTheIntegrityCheckOfTheExe) {
  WindowsHost f;
  ProcessResult r = f.run({"/?"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, usageText() + "\n\n" + longWordsHelp());
  // A mistyped word of two dashes is refused; "-" is standard output.
  r = f.run({"--jsn=x.json"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.out, "");
  r = f.run({"--json=-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\n\"generator\":\"quorix\"", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("done!"), std::string::npos) << r.err;

  // A changed copy of quorix.exe refuses to run; the seal covers the .exe.
  std::string bytes = readText(QUORIX_BINARY);
  size_t text = bytes.find("modify/reset stats interactively");
  ASSERT_NE(text, std::string::npos);
  bytes[text] = static_cast<char>(bytes[text] ^ 0x20);
  std::string altered = f.dir.path() + "\\quorix-altered.exe";
  writeText(altered, bytes);
  ProcessOptions options;
  options.directory = f.work;
  r = runProcess(altered, {"/?"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quorix: program file is corrupted\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quorix
