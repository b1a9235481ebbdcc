// The real binary in the world it runs in: started by cron with standard
// descriptors closed, several runs at once in one directory, a reset beside
// a running report, devices and pipes where files belong, mistyped resets,
// signals during a posting and a reader of the output that went away.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "common/byte_codec.h"
#include "e2e_fixture.h"
#include "fido/file_names.h"
#include "host/node_record.h"
#include "platform/path.h"

namespace quorix {
namespace {

class SystemE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << "libfaketime is not installed (apt-get install faketime)";
  }
  HostFixture f;
  std::string netmail() { return f.host + "/netmail"; }
  std::string outbound() { return f.host + "/outbound"; }
  void clearPosted() {
    for (const std::string& dir : {netmail(), outbound()}) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
  }
};

// The report as a message text carries it: lines end in CR.
std::string asMessageText(std::string report) {
  for (char& c : report) {
    if (c == '\n') c = '\r';
  }
  return kPidLine + report + "\r\r--- \r";
}

// A node file of `count` records: the sample nodes over and over, each with
// its own counters (messages in today: its index + 1).
std::string bigNodeFile(const sample::Host& host, int count) {
  std::vector<NodeRecord> samples;
  for (const sample::Node& node : host.nodes) samples.push_back(sample::nodeRecord(node));
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * kNodeRecordSize);
  for (int i = 0; i < count; ++i) {
    NodeRecord record = samples[static_cast<size_t>(i) % samples.size()];
    store16(record.bytes.data() + 4, static_cast<uint16_t>(i));
    store32(record.bytes.data() + kInboundOffset, static_cast<uint32_t>(i) + 1);
    bytes.append(reinterpret_cast<const char*>(record.bytes.data()), kNodeRecordSize);
  }
  return bytes;
}

// The text with the serials of its MSGID lines blanked: every run takes
// new ones from the host's serial book.
std::string withoutSerials(std::string text) {
  for (size_t at = text.find("\x01MSGID: "); at != std::string::npos; at = text.find("\x01MSGID: ", at + 1)) {
    size_t serial = text.find(' ', at + 8);
    if (serial != std::string::npos && serial + 9 <= text.size()) text.replace(serial + 1, 8, "????????");
  }
  return text;
}

// Every visible message and packet is whole and nothing hidden is left.
void expectOnlyWholeFiles(const std::string& netmailDir, const std::string& outboundDir) {
  const std::string extension = netmailFileName(0).substr(1);
  for (const std::string& name : listDirectory(netmailDir)) {
    ASSERT_EQ(name.find(extension), name.size() - 4) << "left behind: " << name;
    std::string msg = readText(netmailDir + "/" + name);
    ASSERT_GT(msg.size(), 190u) << name;
    EXPECT_EQ(msg.substr(msg.size() - 8), std::string("\r\r--- \r") + '\0') << name;
  }
  for (const std::string& name : listDirectory(outboundDir)) {
    ASSERT_EQ(name.find(".PKT"), name.size() - 4) << "left behind: " << name;
    std::string pkt = readText(outboundDir + "/" + name);
    ASSERT_GT(pkt.size(), 58u) << name;
    EXPECT_EQ(pkt.substr(pkt.size() - 3), std::string(3, '\0')) << name;
  }
}

TEST_F(SystemE2E, ClosedStandardDescriptorsNeverReachAHostFile) {
  // What the runs give with every descriptor open.
  HostFixture open;
  ASSERT_EQ(open.run({"-ld"}).exitCode, 0);
  const std::string report = open.report();
  ASSERT_EQ(open.run({"-edit", "-pktTRAFFIC", "-fp.lst"}).exitCode, 0);
  const std::vector<std::string> packets = listDirectory(open.host + "/outbound");
  ASSERT_EQ(packets.size(), 1u);
  const std::string packet = withoutSerials(readText(open.host + "/outbound/" + packets[0]));
  ASSERT_EQ(open.run({"-reset", "-link2:240/5"}).exitCode, 0);
  const std::string resetNodes = open.nodeFile();

  const std::string nodes = f.nodeFile();
  const std::string config = readText(f.host + "/zumek.cf");
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {2}, {1, 2}, {0, 1, 2}}) {
    SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " + std::to_string(closed[0]));
    ProcessOptions o = f.options();
    o.closedDescriptors = closed;
    EXPECT_EQ(f.run({"-ld"}, o).exitCode, 0);
    EXPECT_EQ(f.report(), report);
    EXPECT_EQ(f.run({"-edit", "-pktTRAFFIC", "-fp.lst"}, o).exitCode, 0);
    EXPECT_EQ(withoutSerials(readText(outbound() + "/" + packets[0])), packet);
    // An error line with nowhere to go.
    EXPECT_EQ(f.run({"-net", "-f/dev/null"}, o).exitCode, 255);
    EXPECT_EQ(f.nodeFile(), nodes);
    EXPECT_EQ(readText(f.host + "/zumek.cf"), config);
    EXPECT_EQ(f.run({"-reset", "-link2:240/5"}, o).exitCode, 0);
    EXPECT_EQ(f.nodeFile(), resetNodes);
    EXPECT_EQ(readText(f.host + "/zumek.cf"), config);
    f.writeHost();
    clearPosted();
  }
}

// The console lines of a run whose standard output or error stream is
// appended to the node file (quorix -ld >> zumek.nd, a slip in a crontab)
// landed in the node file: 544 bytes of a report run are one whole record
// that ZUMEK and the next report read as a node. The run ends before it
// writes anything (exit 2), naming the file on the other stream.
TEST_F(SystemE2E, ConsoleLinesNeverLandInAHostFile) {
  const std::string node = f.host + "/zumek.nd";
  for (const std::string run :
       {"-ld >> '@' 2> /dev/null", "-reset -link2:240/5 >> '@' 2> /dev/null", "-ld -fnone/x.lst 2>> '@' > /dev/null"}) {
    f.writeHost();
    const std::string before = readText(node);
    const std::string script = "cd '" + f.work + "' && ZUMEK='" + f.host + "' '" + QUORIX_BINARY + "' " +
                               run.substr(0, run.find('@')) + node + run.substr(run.find('@') + 1);
    const int status = std::system(script.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << run;
    // A reset changes the one record it selects; nothing is appended.
    EXPECT_EQ(readText(node).size(), before.size()) << run;
  }
}

TEST_F(SystemE2E, RunsSharingAReportFilePostTheirOwnReports) {
  const std::vector<std::vector<std::string>> runs = {
      {"-ld", "-net", "-subjDAILY"}, {"-lw", "-net", "-subjWEEKLY"}, {"-lm", "-net", "-subjMONTHLY", "-all"}};
  std::map<std::string, std::string> expected;  // subject: message text
  for (const auto& args : runs) {
    ASSERT_EQ(f.run(args).exitCode, 0);
    expected[args[2].substr(5)] = asMessageText(f.report());
  }
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int round = 0; round < 25 && std::chrono::steady_clock::now() < stop; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    clearPosted();
    std::vector<ProcessResult> results(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i) threads.emplace_back([&, i] { results[i] = f.run(runs[i]); });
    for (std::thread& t : threads) t.join();
    for (const ProcessResult& r : results) EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> messages = listDirectory(netmail());
    ASSERT_EQ(messages.size(), runs.size());
    std::set<std::string> seen;
    for (const std::string& name : messages) {
      std::string msg = readText(netmail() + "/" + name);
      std::string subject = msg.substr(72, msg.find('\0', 72) - 72);
      ASSERT_TRUE(expected.count(subject)) << subject;
      seen.insert(subject);
      EXPECT_NE(msg.find(expected[subject]), std::string::npos) << name << " is not the " << subject << " report";
    }
    EXPECT_EQ(seen.size(), runs.size());
    // The report file holds one whole report, the last run's.
    const std::string last = asMessageText(f.report());
    EXPECT_TRUE(last == expected["DAILY"] || last == expected["WEEKLY"] || last == expected["MONTHLY"]);
  }
}

TEST_F(SystemE2E, ResetBesideARunningReportIsRefusedOrWhole) {
  const std::string original = bigNodeFile(f.hostData, 100000);
  writeText(f.host + "/zumek.nd", original);
  ASSERT_EQ(f.run({"-freference.lst"}).exitCode, 0);
  const std::string wholeReport = f.report("reference.lst");
  ASSERT_EQ(f.run({"-reset"}).exitCode, 0);
  const std::string resetNodes = f.nodeFile();
  ASSERT_EQ(f.run({"-freference.lst"}).exitCode, 0);
  const std::string reportOfReset = f.report("reference.lst");
  const std::string busy = f.host + "/zumek.nd: Resource temporarily unavailable\n";

  std::mt19937 random(2026);
  int refused = 0;
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int round = 0; round < 8 && std::chrono::steady_clock::now() < stop; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    writeText(f.host + "/zumek.nd", original);
    RunningProcess report(QUORIX_BINARY, {}, f.options());
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    ProcessResult reset = f.run({"-reset"});
    ProcessResult reported = report.finish();
    // One of the two has the node file; never both refused.
    EXPECT_FALSE(reset.exitCode == 2 && reported.exitCode == 2);
    if (reset.exitCode == 2) {
      ++refused;
      EXPECT_EQ(reset.err, busy);
      EXPECT_TRUE(f.nodeFile() == original) << "a refused reset changed the node file";
    } else {
      EXPECT_EQ(reset.exitCode, 0) << reset.err;
      EXPECT_TRUE(f.nodeFile() == resetNodes) << "the reset is not whole";
    }
    if (reported.exitCode == 2) {
      EXPECT_EQ(reported.err, busy);
    } else {
      EXPECT_EQ(reported.exitCode, 0) << reported.err;
      const std::string text = f.report();
      EXPECT_TRUE(text == wholeReport || text == reportOfReset) << "the report's totals are not whole";
    }
  }
  std::cout << "[          ] resets refused beside a report: " << refused << "\n";
}

// The mail processor goes on writing its node file, without locks, while a
// reset runs: every byte it wrote outside the traffic blocks survives.
TEST_F(SystemE2E, ResetKeepsTheMailProcessorsWrites) {
  constexpr int kRecords = 200000;
  const std::string path = f.host + "/zumek.nd";
  const std::string before = bigNodeFile(f.hostData, kRecords);
  writeText(path, before);
  std::vector<uint8_t> last(kRecords);  // the byte at offset 300 of each record, as last written
  for (int r = 0; r < kRecords; ++r) last[static_cast<size_t>(r)] = static_cast<uint8_t>(before[size_t{512} * r + 300]);
  std::atomic<bool> done{false};
  std::thread processor([&] {
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    for (uint8_t pass = 1; !done; pass = static_cast<uint8_t>(pass % 250 + 1)) {
      for (int r = 0; r < kRecords && !done; r += 7) {
        ASSERT_EQ(::pwrite(fd, &pass, 1, static_cast<off_t>(r) * 512 + 300), 1);
        last[static_cast<size_t>(r)] = pass;
      }
    }
    ::close(fd);
  });
  ProcessResult reset = f.run({"-reset"});
  done = true;
  processor.join();
  ASSERT_EQ(reset.exitCode, 0) << reset.err;
  const std::string after = f.nodeFile();
  ASSERT_EQ(after.size(), size_t{kRecords} * 512);
  int reverted = 0;
  for (int r = 0; r < kRecords; ++r) {
    const size_t at = static_cast<size_t>(r) * 512;
    if (static_cast<uint8_t>(after[at + 300]) != last[static_cast<size_t>(r)]) ++reverted;
    EXPECT_EQ(load32(reinterpret_cast<const uint8_t*>(after.data()) + at + kInboundOffset), 0u) << r;
  }
  EXPECT_EQ(reverted, 0);
}

TEST_F(SystemE2E, MistypedResetIsCancelled) {
  writeText(f.work + "/opts", "; a comment stays one\n-lnk2:240/5\n");
  writeText(f.work + "/long", "-link2:240/[012345678901234567890123456]*.[1]\n");
  // Option-file words cut short: a line is read in pieces of 248
  // characters, and a NUL ends a piece's text.
  writeText(f.work + "/piece", std::string(242, ' ') + "-link*Quiet*\n");
  writeText(f.work + "/point", std::string(236, ' ') + "-link2:240/5.1\n");
  writeText(f.work + "/nul", std::string("-link*\0Quiet*\n", 14));
  const std::string nodes = f.nodeFile();
  // Each input not applied is named on the error stream; standard output
  // keeps the banner, an invalid link's warning and "reset cancelled!".
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string out = "";
  } cases[] = {
      {{"-reset", "-link", "2:240/5"},
       "quorix: not applied: 2:240/5 (a value stands right behind its option: -link2:240/5)\n"
       "quorix: -link without a value\n"},
      {{"-reset", "-lnk2:240/5"}, "quorix: unknown option -lnk2:240/5\n"},
      {{"-reset", "-link"}, "quorix: -link without a value\n"},
      {{"-reset", "-@opts"}, "quorix: opts, line 2: unknown option -lnk2:240/5\n"},
      {{"-reset", "-link2:240/5", "-x"}, "quorix: unknown option -x\n"},
      {{"-reset", "-link2:x", "-q"},
       "quorix: not applied: -link2:x (not an address of the form zone:net/node.point)\n"
       "quorix: unknown option -q\n",
       "invalid link address specified. ignored.\n"},
      // An overflowing number ends the command line's scan: what stands
      // behind it (a -link, an option file holding one) was never applied.
      {{"-reset", "-split99999999999", "-link2:240/5"},
       "quorix: not applied: -link2:240/5 (the scan ended at -split99999999999, a number out of range)\n"
       "quorix: number out of range: -split99999999999\n"},
      {{"-reset", "-link2:240/5", "-split-99999999999", "-@opts", "-ld"},
       "quorix: not applied: -@opts -ld (the scan ended at -split-99999999999, a number out of range)\n"
       "quorix: number out of range: -split-99999999999\n"},
      // A -link value longer than its field, cut, would name another node.
      {{"-reset", "-link*Harbour_BBS_Gateway_Node_Number_12*_Backup"},
       "quorix: -link too long: *Harbour_BBS_Gateway_Node_Number_12*_Backup\n"},
      // A cut pattern is another pattern: here one of every node of net 240
      // instead of its points 1, from the command line or an option file.
      {{"-reset", "-link2:240/[012345678901234567890123456]*.[1]"},
       "quorix: -link too long: 2:240/[012345678901234567890123456]*.[1]\n"},
      {{"-reset", "-@long"}, "quorix: long, line 1: -link too long: 2:240/[012345678901234567890123456]*.[1]\n"},
      // Cut by the line's pieces or by a NUL, *Quiet* was * (every node)
      // and the point 2:240/5.1 its boss 2:240/5.
      {{"-reset", "-@piece"}, "quorix: piece, line 1: option word cut: -link*\n"},
      {{"-reset", "-@point"}, "quorix: point, line 1: option word cut: -link2:240/5\n"},
      {{"-reset", "-@nul"}, "quorix: nul, line 1: option word cut: -link*\n"},
      // An address part past its 16 bits is no other node, and text behind
      // an address is no part of it.
      {{"-reset", "-link2:240/65541"},
       "quorix: not applied: -link2:240/65541 (an address part above 65535)\n",
       "invalid link address specified. ignored.\n"},
      {{"-reset", "-link2:240/5x"},
       "quorix: not applied: -link2:240/5x (not an address of the form zone:net/node.point)\n",
       "invalid link address specified. ignored.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, kBanner + c.out + "reset cancelled!\n");
    EXPECT_EQ(f.nodeFile(), nodes);
  }
  // The weekly job's option file, which holds its -link, mistyped: the
  // error line, and the reset cancelled instead of reaching every node.
  ProcessResult r = f.run({"-reset", "-@weekly.optt"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(r.err, "weekly.optt: No such file or directory\n");
  EXPECT_EQ(r.out, kBanner + "reset cancelled!\n");
  EXPECT_EQ(f.nodeFile(), nodes);
  // The same -link from an option file; a name of exactly 36 characters is
  // taken as it stands (it selects nothing here: nothing is reset).
  writeText(f.work + "/long.opt", "-link" + std::string(37, 'x') + "\n");
  r = f.run({"-reset", "-@long.opt"});
  EXPECT_EQ(r.exitCode, 10);
  EXPECT_EQ(r.out, kBanner + "reset cancelled!\n");
  EXPECT_EQ(r.err, "quorix: long.opt, line 1: -link too long: " + std::string(37, 'x') + "\n");
  r = f.run({"-reset", "-link" + std::string(36, 'x')});
  EXPECT_EQ(r.exitCode, 10) << r.out;
  EXPECT_NE((r.out + r.err).find("no node selected"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("too long"), std::string::npos) << r.out;
  EXPECT_EQ(f.nodeFile(), nodes);
  // A report ignores such words; a sound reset is done, comments and all.
  EXPECT_EQ(f.run({"-lnk2:240/5", "-link", "2:240/5"}).exitCode, 0);
  writeText(f.work + "/opts", "; weekly\n-link2:240/5\n");
  EXPECT_EQ(f.run({"-reset", "-@opts"}).exitCode, 0);
  EXPECT_NE(f.nodeFile(), nodes);
  // A word that ends right where its piece does, its line end in the next
  // piece, is whole.
  writeText(f.work + "/opts", std::string(236, ' ') + "-link2:240/7\n");
  r = f.run({"-reset", "-@opts"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("cut"), std::string::npos) << r.out;
}

TEST_F(SystemE2E, FilesThatAreNotRegularFilesEndAtOnce) {
  const std::string fifo = f.dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ProcessOptions o = f.options();
  o.timeoutSeconds = 20;  // a hang fails the case instead of the whole run
  const std::string nodePath = f.host + "/zumek.nd";
  const std::string configPath = f.host + "/zumek.cf";
  const std::string nodes = f.nodeFile();
  const std::string config = readText(configPath);

  for (const std::string& target : {fifo, std::string("/dev/zero")}) {
    for (const std::string& file : {nodePath, configPath}) {
      for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-e"}, {"-reset"}}) {
        SCOPED_TRACE(file + " -> " + target + " " + args[0]);
        std::filesystem::remove(file);
        std::filesystem::create_symlink(target, file);
        ProcessResult r = f.run(args, o);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, file + ": not a regular file\n");
        std::filesystem::remove(file);
        f.writeHost();
      }
    }
  }
  EXPECT_EQ(f.nodeFile(), nodes);
  EXPECT_EQ(readText(configPath), config);

  // An option file that is none: the run goes on without it.
  for (const std::string& options : {std::string("/dev/zero"), std::string("/dev/urandom"), fifo}) {
    SCOPED_TRACE(options);
    ProcessResult r = f.run({"-@" + options}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, options + ": not a regular file\n");
  }

  // A report to be posted must be read back; one that is not posted may
  // go to a device.
  ProcessResult r = f.run({"-net", "-f" + fifo}, o);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, fifo + ": not a regular file\n");
  EXPECT_TRUE(listDirectory(netmail()).empty());
  ASSERT_EQ(f.run({}).exitCode, 0);
  const std::string report = f.report();
  // As a reader of a pipe sees it: `quorix -f/dev/stdout | less`.
  r = runProcess("/bin/sh", {"-c", std::string(QUORIX_BINARY) + " -f/dev/stdout | cat"}, o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(report), std::string::npos);
}

TEST_F(SystemE2E, SignalsDuringAPostingLeaveNoTemporaryFile) {
  writeText(f.host + "/zumek.nd", bigNodeFile(f.hostData, 100));
  const std::vector<std::string> args = {"-net", "-pktTRAFFIC", "-all", "-split4"};
  // Round 0 runs to the end and measures how long a whole posting takes;
  // the later rounds are ended by a signal at random moments within it.
  std::chrono::microseconds whole{0};
  std::mt19937 random(77);
  const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  int endedMidway = 0;
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (int round = 0; round < 13 && std::chrono::steady_clock::now() < stop; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    clearPosted();
    const int signal = kSignals[round % 3];
    const auto started = std::chrono::steady_clock::now();
    RunningProcess run(QUORIX_BINARY, args, f.options());
    if (round > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
      ::kill(run.pid(), signal);
    }
    ProcessResult r = run.finish();
    if (round == 0) {
      whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      ASSERT_GT(listDirectory(netmail()).size(), 10u);
    } else if (r.exitCode != 0) {
      EXPECT_EQ(r.exitCode, 128 + signal);
      ++endedMidway;
    }
    expectOnlyWholeFiles(netmail(), outbound());
    // Nor a temporary file of the serial book, nor of anything else.
    for (const std::string& dir : {f.host, f.work}) {
      for (const std::string& name : listDirectory(dir)) EXPECT_EQ(name.find(".quorix-"), std::string::npos) << name;
    }
  }
  std::cout << "[          ] runs ended by a signal midway: " << endedMidway << "\n";
}

TEST_F(SystemE2E, ReaderOfTheOutputGoneStillPosts) {
  HostFixture reference;
  ASSERT_EQ(reference.run({"-net", "-pktTRAFFIC"}).exitCode, 0);
  ProcessOptions o = f.options();
  o.outputToClosedPipe = true;
  ProcessResult r = f.run({"-net", "-pktTRAFFIC"}, o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> messages = listDirectory(reference.host + "/netmail");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(listDirectory(netmail()), messages);
  EXPECT_EQ(withoutSerials(readText(netmail() + "/" + messages[0])),
            withoutSerials(readText(reference.host + "/netmail/" + messages[0])));
  std::vector<std::string> packets = listDirectory(reference.host + "/outbound");
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(listDirectory(outbound()), packets);
  EXPECT_EQ(withoutSerials(readText(outbound() + "/" + packets[0])),
            withoutSerials(readText(reference.host + "/outbound/" + packets[0])));
}

// Runs `args` as the user nobody when the tests run as root (who may write
// any file), else as the user running the tests.
ProcessResult runUnprivileged(const std::string& program, std::vector<std::string> args, ProcessOptions o) {
  if (::geteuid() != 0) return runProcess(program, args, o);
  args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
  return runProcess("/usr/bin/setpriv", args, o);
}

TEST_F(SystemE2E, ReadOnlyNodeFileReports) {
  if (::geteuid() == 0 && !fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  // The clock runs: libfaketime does not follow a change of user. The
  // report is compared below its date line.
  auto belowDate = [](const std::string& text) { return text.substr(std::min(text.size(), text.find("Name ("))); };
  ASSERT_EQ(f.run({}).exitCode, 0);
  const std::string report = belowDate(f.report());
  std::filesystem::remove(f.work + "/nodestat.lst");
  ::chmod(f.dir.path().c_str(), 0755);
  ::chmod(f.work.c_str(), 0777);
  ::chmod((f.host + "/zumek.nd").c_str(), 0444);
  ProcessResult r = runUnprivileged(QUORIX_BINARY, {}, f.options(false));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(belowDate(f.report()), report);
  r = runUnprivileged(QUORIX_BINARY, {"-reset"}, f.options(false));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.host + "/zumek.nd: Permission denied\n");
}

TEST_F(SystemE2E, UnreadableProgramFileIsNotACorruptedOne) {
  if (::geteuid() == 0 && !fileExists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  ::chmod(f.dir.path().c_str(), 0755);
  const std::string program = f.dir.path() + "/quorix";
  std::filesystem::copy_file(QUORIX_BINARY, program);
  ::chmod(program.c_str(), 0711);
  if (::geteuid() != 0) ::chmod(program.c_str(), 0111);
  ProcessResult r = runUnprivileged(program, {}, f.options(false));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quorix: cannot read program file: Permission denied\n");
  EXPECT_EQ(r.out, "");
}

// Forks a process that takes a write lock on `path`, says so, then runs
// `held`; when that returns it holds the lock until it is killed. -1 when
// no such process could be had.
pid_t forkLockHolder(const std::string& path, const std::function<void()>& held) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    held();
    for (;;) ::pause();
  }
  char got = 0;
  const bool locked = holder > 0 && ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  ::close(ready[1]);
  return locked ? holder : -1;
}

// A lock whose holder never lets go - a run stopped by SIGSTOP, a hung
// network file system - ends the wait: the run names the file and the
// holder, stops with its failure exit and publishes nothing. (The driver
// in process, its wait shortened; the holder is another process.)
TEST(LockWait, AHolderThatNeverLetsGoEndsTheWait) {
  struct Case {
    const char* file;
    ExitCode code;
  };
  for (const Case& c :
       {Case{"work/nodestat.lst", ExitCode::ReportFileFailed}, Case{"host/quorix.lck", ExitCode::PostingFailed},
        Case{"host/quorix.ser", ExitCode::PostingFailed}}) {
    SCOPED_TRACE(c.file);
    DriverFixture f;
    const std::string path = f.host.dir.path() + "/" + c.file;
    writeText(path, "held");
    const pid_t holder = forkLockHolder(path, [] {});
    ASSERT_GT(holder, 0);
    f.env.setLockWait(300);
    const ExitCode code = f.run({"-net", "-pktTRAFFIC", "-split1", "-all"});
    f.env.setLockWait(kLockWaitSeconds * 1000u);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(code, c.code);
    EXPECT_NE(
        f.env.errText.find(path + ": still locked after 0.3 s by process " + std::to_string(holder) + ", given up\n"),
        std::string::npos)
        << f.env.errText;
    EXPECT_TRUE(listDirectory(f.host.host + "/netmail").empty());
    EXPECT_TRUE(listDirectory(f.host.host + "/outbound").empty());
  }
}

// A file replaced while the run waits for its lock - another run holds
// the report or the netmail lock, and meanwhile the name is made a link to
// a host file - is the name's new file when the wait ends: that file is
// asked of the guard like the first, never emptied or written unasked.
TEST(LockWait, AFileRenamedWhileWaitedForIsAskedAgain) {
  struct Case {
    const char* file;
    const char* linkedTo;
    std::vector<std::string> args;
  };
  for (const Case& c :
       {Case{"work/nodestat.lst", "host/zumek.nd", {}}, Case{"host/quorix.lck", "host/zumek.cf", {"-net"}}}) {
    SCOPED_TRACE(c.file);
    DriverFixture f;
    const std::string path = f.host.dir.path() + "/" + c.file;
    const std::string target = f.host.dir.path() + "/" + c.linkedTo;
    const std::string targetBytes = readText(target);
    writeText(path, std::string(6, '\0'));
    const pid_t holder = forkLockHolder(path, [&] {
      ::usleep(300 * 1000);
      const std::string swapped = path + ".new";
      if (::symlink(target.c_str(), swapped.c_str()) != 0 || ::rename(swapped.c_str(), path.c_str()) != 0) {
        ::_exit(1);
      }
      ::usleep(100 * 1000);
      ::_exit(0);  // the lock goes with the process
    });
    ASSERT_GT(holder, 0);
    const ExitCode code = f.run(c.args);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(readText(target) == targetBytes) << c.linkedTo << " was written; " << f.env.errText;
    if (c.args.empty()) {
      EXPECT_EQ(code, ExitCode::ReportFileFailed) << f.env.errText;
      EXPECT_NE(f.env.errText.find(path + ": is a host file, not a report file\n"), std::string::npos) << f.env.errText;
    }
  }
}

// A run killed outright (SIGKILL, a power cut) leaves its temporary file;
// a later run removes those whose lock nobody holds, in every directory it
// writes to (the data files' among them), whatever machine or process
// the name tells. A file whose lock is held - a run that lives, on another
// machine sharing the directory or in another PID namespace, its number
// free here - is never touched.
TEST_F(SystemE2E, LaterRunRemovesWhatKilledRunsLeft) {
  char machine[256] = {};
  ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
  std::string ours = machine;
  for (char& c : ours) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  // A process that has ended: its number names no running process.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  const std::vector<std::string> gone = {
      ".quorix-" + ours + "-" + dead + "-0.tmp", ".quorix-" + ours + "-" + dead + "-7.tmp",
      ".quorix-other_host-" + dead + "-0.tmp",  // another machine's run that ended
      ".quorix-" + dead + "-0.tmp",             // a name that tells no machine
  };
  const std::vector<std::string> held = {
      ".quorix-" + ours + "-" + dead + "-9.tmp",  // a run in another PID namespace
      ".quorix-other_host-" + dead + "-1.tmp",    // a run on another machine
  };
  const std::string notOurs = ".quorix-" + ours + "-" + dead + "-0.tmp.keep";
  const std::string web = f.work + "/web";
  std::filesystem::create_directories(web);
  std::vector<int> holders;
  // Left long ago (2020): a file of the last minute may belong to a run
  // that has made it and not yet locked it.
  auto leftLongAgo = [](const std::string& path) {
    const struct timeval times[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
  };
  for (const std::string& dir : {netmail(), outbound(), f.host, web}) {
    for (const std::string& name : gone) {
      writeText(dir + "/" + name, std::string(4096, 'x'));
      leftLongAgo(dir + "/" + name);
    }
    const std::string young = ".quorix-" + ours + "-" + dead + "-3.tmp";
    writeText(dir + "/" + young, "just made");
    for (const std::string& name : held) {
      writeText(dir + "/" + name, "x");
      leftLongAgo(dir + "/" + name);
      const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      holders.push_back(fd);
    }
    writeText(dir + "/" + notOurs, "x");
  }
  ProcessResult r = f.run({"-net", "-pktTRAFFIC", "--csv=web/n.csv"});
  for (int fd : holders) ::close(fd);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& dir : {netmail(), outbound(), f.host, web}) {
    SCOPED_TRACE(dir);
    for (const std::string& name : gone) EXPECT_FALSE(fileExists(dir + "/" + name)) << name;
    for (const std::string& name : held) EXPECT_TRUE(fileExists(dir + "/" + name)) << name;
    EXPECT_TRUE(fileExists(dir + "/" + notOurs));
    EXPECT_TRUE(fileExists(dir + "/.quorix-" + ours + "-" + dead + "-3.tmp")) << "a file of the last minute";
  }
  EXPECT_EQ(listDirectory(netmail()).size(), 1u + held.size() + 2u);
}

// A report file that is the console's own file - the log that standard
// output or the error stream is redirected to, by whatever path - is
// written through that stream, after what the log holds and in order with
// the console lines; posting such a report is refused.
TEST_F(SystemE2E, ReportIntoTheConsolesOwnFileLosesNothing) {
  const std::string log = f.work + "/quorix.log";
  auto shell = [&](const std::string& command) {
    return runProcess("/bin/sh", {"-c", "exec '" + std::string(QUORIX_BINARY) + "' " + command}, f.options(true));
  };
  struct Case {
    std::string args;      // the report file and options
    std::string redirect;  // of the run's streams
    std::string shownName;
    bool edit;
  };
  const Case cases[] = {
      {"-edit -f/dev/stdout", ">> quorix.log", "/dev/stdout", true},
      {"-edit -f/dev/fd/1", ">> quorix.log", "/dev/fd/1", true},
      {"-f/dev/stdout", "> quorix.log", "/dev/stdout", false},
      {"-f" + log, ">> quorix.log", log, false},
      {"-f+quorix.log", ">> quorix.log", "quorix.log", false},
      {"-f/proc/self/fd/2", "2>> quorix.log", "/proc/self/fd/2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.redirect);
    // What the same run prints and reports into a file of its own.
    ProcessResult plain =
        f.run(c.edit ? std::vector<std::string>{"-edit", "-fplain.lst"} : std::vector<std::string>{"-fplain.lst"});
    ASSERT_EQ(plain.exitCode, 0);
    const std::string report = f.report("plain.lst");
    std::string console = plain.out;
    const std::string created = "creating plain.lst\n";
    console.replace(console.find(created), created.size(),
                    (c.args.find("-f+") != std::string::npos ? "appending " : "creating ") + c.shownName + "\n");
    const std::string done = c.edit ? "" : "\ndone!\n";
    console.resize(console.size() - done.size());
    const std::string earlier = "an earlier night's line\n";
    writeText(log, earlier);
    ProcessResult r = shell(c.args + " " + c.redirect);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const bool toErr = c.redirect[0] == '2';
    const std::string expected =
        (c.redirect.find(">>") != std::string::npos ? earlier : "") + (toErr ? report : console + report + done);
    EXPECT_EQ(readText(log), expected);
    if (toErr) {
      EXPECT_EQ(r.out, console + done);
    }
  }
  // Posted, the report would carry the console's lines: refused.
  writeText(log, "kept\n");
  ProcessResult r = shell("-net -pktTRAFFIC -f/dev/stdout >> quorix.log");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "/dev/stdout: is the console's own file, not a report to post\n");
  EXPECT_EQ(readText(log).substr(0, 5), "kept\n");
  EXPECT_EQ(listDirectory(netmail()), std::vector<std::string>{});
  EXPECT_EQ(listDirectory(outbound()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// The mail in the netmail and packet directories belongs to the tosser: a
// report or data file named like it (the high-water mark in 1.msg, a
// message or packet not yet sent, or one still to be made) is refused by
// whatever name, and the mail keeps every byte.
TEST(MailE2E, NoOutputIsTheTossersMail) {
  HostFixture f;
  std::string mark(190, '\0');
  mark[184] = 9;
  const std::string netmail = f.host + "/netmail";
  const std::string outbound = f.host + "/outbound";
  std::filesystem::create_directories(outbound);
  writeText(netmail + "/1.msg", mark);
  writeText(netmail + "/5.MSG", "a message not yet sent");
  writeText(outbound + "/0000abcd.pkt", "a packet not yet sent");
  std::filesystem::create_symlink(netmail + "/1.msg", f.work + "/report.lst");
  const struct {
    std::string word;
    std::string shown;
    std::string why;
  } cases[] = {
      {"-f" + netmail + "/1.msg", netmail + "/1.msg", "is mail of the host's tosser, not a report file"},
      {"-f+" + netmail + "/5.MSG", netmail + "/5.MSG", "is mail of the host's tosser, not a report file"},
      {"-freport.lst", "report.lst", "is mail of the host's tosser, not a report file"},
      {"-f" + netmail + "/../netmail/9.msg", netmail + "/../netmail/9.msg",
       "is mail of the host's tosser, not a report file"},
      {"--csv=" + outbound + "/0000ABCD.PKT", outbound + "/0000ABCD.PKT",
       "is mail of the host's tosser, not a data file"},
      {"--json=" + outbound + "/new.pkt", outbound + "/new.pkt", "is mail of the host's tosser, not a data file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ProcessResult r = f.run({"-edit", c.word});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find(c.shown + ": " + c.why + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(readText(netmail + "/1.msg") == mark);
    EXPECT_EQ(readText(netmail + "/5.MSG"), "a message not yet sent");
    EXPECT_EQ(readText(outbound + "/0000abcd.pkt"), "a packet not yet sent");
    EXPECT_FALSE(fileExists(netmail + "/9.msg"));
    EXPECT_FALSE(fileExists(outbound + "/new.pkt"));
  }
  // Another name there is no mail.
  EXPECT_EQ(f.run({"-edit", "-f" + netmail + "/notes.txt"}).exitCode, 0);
}

}  // namespace
}  // namespace quorix
