// The serial book between real runs of the binary on one host: runs at the
// same stopped instant, on consecutive days, twelve at once with the real
// clock, and with a book that is damaged. Every MSGID that the host's
// netmail and packets carry must be its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "common/text.h"
#include "e2e_fixture.h"
#include "fido/message_serial.h"

namespace quorix {
namespace {

// Every MSGID in the host's netmail and outbound packets, as written.
std::vector<std::string> hostMsgids(const std::string& host) {
  std::vector<std::string> ids;
  for (const std::string& sub : {std::string("/netmail/"), std::string("/outbound/")}) {
    for (const std::string& name : listDirectory(host + sub)) {
      const std::string bytes = readText(host + sub + name);
      for (size_t at = bytes.find("\x01MSGID: "); at != std::string::npos; at = bytes.find("\x01MSGID: ", at + 1)) {
        ids.push_back(bytes.substr(at + 8, bytes.find('\r', at) - at - 8));
      }
    }
  }
  return ids;
}

size_t repeated(const std::vector<std::string>& ids) {
  return ids.size() - std::set<std::string>(ids.begin(), ids.end()).size();
}

class SerialBookE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << "libfaketime is not installed (apt-get install faketime)";
  }
  HostFixture f;
  ProcessResult runAt(const std::string& when, const std::vector<std::string>& args) {
    ProcessOptions options;
    options.directory = f.work;
    options.env = f.env;
    options.frozenClock = true;
    options.frozenAt = when;
    return runProcess(QUORIX_BINARY, args, options);
  }
  // kRuns split postings at once, each in a directory of its own; run i on
  // the clock `clockOf(i)` gives (frozen there), or the real one for none.
  // Every run ends well, and no MSGID of the host's stands twice.
  void runAtOnceRepeatingNone(const std::function<std::string(int)>& clockOf) {
    const std::vector<ProcessResult> results = runAtOnce(kRuns, [&](int i) {
      ProcessOptions options;
      options.directory = f.work + "/" + std::to_string(i);
      std::filesystem::create_directories(options.directory);
      options.env = f.env;
      options.frozenAt = clockOf(i);
      options.frozenClock = !options.frozenAt.empty();
      return runProcess(QUORIX_BINARY, {"-net", "-pktTRAFFIC", "-all", "-split1"}, options);
    });
    for (const ProcessResult& r : results) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    const std::vector<std::string> ids = hostMsgids(f.host);
    EXPECT_EQ(ids.size(), kRuns * 10u);
    EXPECT_EQ(repeated(ids), 0u);
  }
  static constexpr int kRuns = 12;
};

TEST_F(SerialBookE2E, SingleRunOnAFreshHostKeepsTheClocksSerial) {
  ProcessResult r = f.run({"-net"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  std::string serial;
  appendHex(serial, messageSerial(LocalTime{2026, 12, 22, 14, 25, 36, 0}), 8);
  EXPECT_EQ(hostMsgids(f.host), std::vector<std::string>{"2:240/1.0 " + serial});
  EXPECT_TRUE(fileExists(f.host + "/quorix.ser"));
}

TEST_F(SerialBookE2E, RunsAtOneStoppedInstantAndOnConsecutiveDaysRepeatNone) {
  // A daily and a weekly report in the same hundredth, each split.
  for (const char* period : {"-ld", "-lw"}) {
    ProcessResult r = f.run({period, "-net", "-pktTRAFFIC", "-all", "-split1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> ids = hostMsgids(f.host);
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(repeated(ids), 0u);

  for (const char* day : {"2026-12-23 00:00:00", "2026-12-24 00:00:00"}) {
    ProcessResult r = runAt(day, {"-net", "-pktTRAFFIC", "-all", "-split1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  ids = hostMsgids(f.host);
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_EQ(repeated(ids), 0u);
}

TEST_F(SerialBookE2E, TwelveRunsAtOnceRepeatNone) {
  runAtOnceRepeatingNone([](int) { return std::string(); });
  EXPECT_EQ(listDirectory(f.host + "/outbound").size(), static_cast<size_t>(kRuns));
}

// Runs at once on two clocks eight days apart (a host whose clock is
// corrected back and forth): a run of the later clock lets go of the
// earlier clock's entries, and a run of the earlier one then finds that
// run's entries after its own time and gives no clock reading.
TEST_F(SerialBookE2E, RunsAtOnceOnClocksAWeekApartRepeatNone) {
  runAtOnceRepeatingNone([](int i) { return std::string(i % 2 == 0 ? "2026-12-22 14:25:36" : "2026-12-30 14:25:36"); });
}

TEST_F(SerialBookE2E, DamagedOrEmptyBookWarnsAndThePostingGoesOn) {
  const std::string book = f.host + "/quorix.ser";
  for (const std::string& content : {std::string(), std::string("QXSB garbage"), std::string(5000, '\x01')}) {
    writeText(book, content);
    ProcessResult r = f.run({"-net", "-pktTRAFFIC"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, book + ": damaged serial book, begun anew\n");
    EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\rcreating pkt \ndone!\n");
    // What the lost book held is gone; the run's own serials stay apart.
    std::vector<std::string> ids = hostMsgids(f.host);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(repeated(ids), 0u);
    for (const char* sub : {"/netmail", "/outbound"}) {
      std::filesystem::remove_all(f.host + sub);
      std::filesystem::create_directory(f.host + sub);
    }
  }
  // The book begun anew serves the next run.
  ProcessResult r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.err, "");
}

TEST_F(SerialBookE2E, UnreadableBookWarnsAndThePostingGoesOn) {
  std::filesystem::create_directory(f.host + "/quorix.ser");
  ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-split1", "-all"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, f.host + "/quorix.ser: Is a directory (serials of this run not recorded)\n");
  std::vector<std::string> ids = hostMsgids(f.host);
  EXPECT_EQ(ids.size(), 10u);
  EXPECT_EQ(repeated(ids), 0u);
}

// Something else in the book's place - a FIFO, a device, a link to no file
// - is no book: the run says so on the error stream, never waits for it,
// and posts as usual.
TEST_F(SerialBookE2E, NoBookInItsPlaceWarnsAndNeverBlocks) {
  const std::string book = f.host + "/quorix.ser";
  struct Case {
    const char* what;
    std::string warning;
  };
  const Case cases[] = {
      {"fifo", "not a regular file"},
      {"device", "is a symbolic link"},
      {"dangling", "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(book);
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(::mkfifo(book.c_str(), 0644), 0);
    }
    if (std::string(c.what) == "device") std::filesystem::create_symlink("/dev/null", book);
    if (std::string(c.what) == "dangling") std::filesystem::create_symlink(f.host + "/gone.ser", book);
    ProcessOptions options = f.options(true);
    options.timeoutSeconds = 10;
    ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-split1", "-all"}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, book + ": " + c.warning + " (serials of this run not recorded)\n");
    std::vector<std::string> ids = hostMsgids(f.host);
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(repeated(ids), 0u);
    EXPECT_FALSE(fileExists(f.host + "/gone.ser"));
    for (const char* sub : {"/netmail", "/outbound"}) {
      std::filesystem::remove_all(f.host + sub);
      std::filesystem::create_directory(f.host + sub);
    }
  }
}

// A book begun anew - the old one deleted - at another moment (a second
// later, the same time a day later) gives none of the old book's serials.
TEST_F(SerialBookE2E, BookBegunAnewRepeatsNoEarlierSerial) {
  for (const char* when : {"2026-12-22 14:25:36", "2026-12-22 14:25:37", "2026-12-23 14:25:36"}) {
    std::filesystem::remove(f.host + "/quorix.ser");
    ProcessResult r = runAt(when, {"-net", "-pktTRAFFIC", "-all", "-split1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::vector<std::string> ids = hostMsgids(f.host);
  EXPECT_EQ(ids.size(), 30u);
  EXPECT_EQ(repeated(ids), 0u);
}

// The book and the netmail lock are host files: never the report file, by
// any path, whether they exist yet or not. A report under the lock's name
// would have its first bytes overwritten by the posting (a NUL in the
// packet's text among them).
TEST_F(SerialBookE2E, ReportFileIsNeverTheBookOrTheLock) {
  for (const std::string name : {"quorix.ser", "quorix.lck"}) {
    const std::string book = f.host + "/" + name;
    std::filesystem::remove(f.work + "/link.lst");
    std::filesystem::create_symlink(book, f.work + "/link.lst");
    const std::string viaParent = f.host + "/../" + std::filesystem::path(f.host).filename().string() + "/" + name;
    for (bool exists : {false, true}) {
      if (exists) {
        ASSERT_EQ(f.run({"-net"}).exitCode, 0);
      }
      const std::string before = exists ? readText(book) : std::string();
      for (const std::string& path : {book, viaParent, std::string("link.lst"), "+" + book}) {
        SCOPED_TRACE(path + (exists ? " (there)" : " (not there yet)"));
        ProcessResult r = f.run({"-f" + path, "-net", "-pktTRAFFIC"});
        EXPECT_EQ(r.exitCode, 255);
        const std::string shown = path[0] == '+' ? path.substr(1) : path;
        EXPECT_EQ(r.err, shown + ": is a host file, not a report file\n");
        EXPECT_EQ(fileExists(book), exists);
        if (exists) {
          EXPECT_EQ(readText(book), before);
        }
        EXPECT_TRUE(listDirectory(f.host + "/outbound").empty());
      }
    }
    std::filesystem::remove(f.host + "/quorix.ser");
    std::filesystem::remove(f.host + "/quorix.lck");
  }
}

}  // namespace
}  // namespace quorix
