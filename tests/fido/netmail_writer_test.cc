#include "fido/netmail_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "fido/message_numbering.h"
#include "fido/netmail_lock.h"
#include "fido_fixture.h"
#include "host/host_files.h"
#include "platform/path.h"

namespace quorix {
namespace {

const NodeAddress kMain{2, 240, 1, 0};

std::string msgHeader(const std::string& subject, const std::string& date, const NodeAddress& d, const NodeAddress& o,
                      uint16_t attribute) {
  std::string h(190, '\0');
  putText(h, 0, kProgramIdentification);
  putText(h, 36, "Sysop");
  putText(h, 72, subject);
  putText(h, 144, date);
  put16(h, 166, d.node);
  put16(h, 168, o.node);
  put16(h, 172, o.net);
  put16(h, 174, d.net);
  put16(h, 176, d.zone);
  put16(h, 178, o.zone);
  put16(h, 180, d.point);
  put16(h, 182, o.point);
  put16(h, 186, attribute);
  return h;
}

// Counts the writer's "creating netmail" moments.
struct CountingProgress : PostingProgress {
  int creating = 0;
  std::vector<std::string> lockNotUsed;
  void creatingNetmail() override { ++creating; }
  void creatingPacket() override {}
  void netmailLockNotUsed(const Status& why) override { lockNotUsed.push_back(why.line()); }
};

struct NetmailFixture {
  CapturingEnv env;
  CountingProgress progress;
  PostingResult result;
  TempDir host;
  std::string netmail = host.path() + "/netmail";
  NetmailRequest request;
  NetmailFixture() {
    std::filesystem::create_directories(netmail);
    setTestClock(env.fakeClock);
    request.directory = netmail;
    request.destination = kMain;
    request.origin = kMain;
    request.fromName = kProgramIdentification;
    request.toName = "Sysop";
    request.subject = "node_stats";
    request.attribute = 0x0101;
    request.splitKb = 16;
  }
  Status post(const std::string& reportText) {
    ReportFixture report(reportText);
    SerialSource serials(env.clock());
    result = writeNetmail(env, *report.report, request, serials, progress);
    return result.status;
  }
  std::string message(int number) { return readText(netmail + "/" + netmailFileName(number)); }
};

// The next message number of `directory`, which must be found.
int numberIn(Env& env, const std::string& directory) {
  int number = 0;
  Status numbered = nextMessageNumber(env, directory, number);
  EXPECT_TRUE(numbered.ok()) << numbered.line();
  return number;
}

const std::string kDate = "22 Dec 26  14:25:36";

TEST(Netmail, OneMessageByteForByte) {
  NetmailFixture f;
  ASSERT_TRUE(f.post("report\nline two\n\n").ok());
  uint32_t serial = messageSerial(f.env.fakeClock.current);
  std::string expected = msgHeader("node stats", kDate, kMain, kMain, 0x0101) + "\x01INTL 2:240/1 2:240/1\r" +
                         "\x01MSGID: 2:240/1.0 " + serialText(serial) + "\r" + kPidLine + "report\rline two\r\r" +
                         "\r\r--- \r" + std::string(1, '\0');
  // Number 1 stays free: a tosser keeps its high-water mark there.
  EXPECT_EQ(f.message(2), expected);
  EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{netmailFileName(2)});
  EXPECT_EQ(f.result.published, std::vector<std::string>{joinPath(f.netmail, netmailFileName(2))});
  EXPECT_EQ(f.result.unwritten, "");
  EXPECT_EQ(f.progress.creating, 1);
  EXPECT_EQ(f.env.outText, "");  // the run tells it
}

TEST(Netmail, PointsFlagsAndAttributes) {
  NetmailFixture f;
  f.request.destination = {2, 240, 5, 1};
  f.request.origin = {21, 1, 101, 7};
  const NetmailAttributes attributes = netmailAttributes("CiDhK");
  f.request.attribute = attributes.word;
  f.request.flags = attributes.flags;
  EXPECT_EQ(f.request.attribute, 0x0383);
  ASSERT_TRUE(f.post("").ok());
  uint32_t serial = messageSerial(f.env.fakeClock.current);
  std::string expected = msgHeader("node stats", kDate, f.request.destination, f.request.origin, 0x0383) +
                         "\x01INTL 2:240/5 21:1/101\r\x01"
                         "FMPT 7\r\x01TOPT 1\r\x01"
                         "FLAGS DIR IMM\r" +
                         "\x01MSGID: 21:1/101.7 " + serialText(serial) + "\r" + kPidLine + "\r\r--- \r" +
                         std::string(1, '\0');
  EXPECT_EQ(f.message(2), expected);
}

TEST(Netmail, AttributeWords) {
  struct Case {
    const char* letters;
    uint16_t word;
    const char* flags;
  };
  for (Case c : {Case{"", 0x0101, ""}, Case{"CK", 0x0183, ""}, Case{"ckh", 0x0383, ""},
                 Case{"id", 0x0101,
                      "\x01"
                      "FLAGS DIR IMM"},
                 Case{"dd", 0x0101,
                      "\x01"
                      "FLAGS DIR"},
                 Case{"i", 0x0101,
                      "\x01"
                      "FLAGS IMM"},
                 Case{"xyz", 0x0101, ""}}) {
    const NetmailAttributes attributes = netmailAttributes(c.letters);
    EXPECT_EQ(attributes.word, c.word) << c.letters;
    EXPECT_EQ(attributes.flags, c.flags) << c.letters;
  }
}

TEST(Netmail, NumberingFromTheDirectory) {
  NetmailFixture f;
  EXPECT_EQ(numberIn(f.env, f.netmail), 2);
  writeText(f.netmail + "/1.msg", "");  // a tosser's high-water mark alone
  EXPECT_EQ(numberIn(f.env, f.netmail), 2);
  for (const char* name : {"1.MSG", "7.MSG", "abc.MSG", "readme.txt", "3.msg"}) writeText(f.netmail + "/" + name, "");
  EXPECT_EQ(numberIn(f.env, f.netmail), 8);
  writeText(f.netmail + "/12A.MSG", "");
  EXPECT_EQ(numberIn(f.env, f.netmail), 13);
  writeText(f.netmail + "/15.msg", "");
  EXPECT_EQ(numberIn(f.env, f.netmail), 16);
  writeText(f.netmail + "/.90.MSG", "");
  std::filesystem::create_directories(f.netmail + "/95.MSG");
  EXPECT_EQ(numberIn(f.env, f.netmail), 16);
  writeText(f.netmail + "/40000.MSG", "");  // -25536 as a signed 16-bit number
  EXPECT_EQ(numberIn(f.env, f.netmail), 16);
  EXPECT_EQ(numberIn(f.env, f.netmail + "/missing"), 2);
  NetmailFixture g;
  writeText(g.netmail + "/40000.MSG", "");  // only a negative number
  EXPECT_EQ(numberIn(g.env, g.netmail), 2);
}

TEST(Netmail, NumberingAboveATossersHighWaterMark) {
  // A tosser that keeps its high-water mark in message 1 exports only the
  // messages above it, also once it has killed all it sent.
  struct Case {
    const char* name;
    std::string bytes;
    int next;
  };
  std::string mark(190, '\0');
  put16(mark, 184, 6);
  std::string high(190, '\0');
  put16(high, 184, 40000);  // no number is left above it
  const Case cases[] = {
      {"1.msg", mark + std::string(1, '\0'), 7},
      {"1.MSG", mark, 7},
      {"1.msg", mark.substr(0, 185), 2},  // too short to hold one
      {"01.msg", mark, 7},
  };
  for (const Case& c : cases) {
    NetmailFixture f;
    writeText(f.netmail + "/" + c.name, c.bytes);
    EXPECT_EQ(numberIn(f.env, f.netmail), c.next) << c.name << " " << c.bytes.size();
    writeText(f.netmail + "/9.msg", "");
    EXPECT_EQ(numberIn(f.env, f.netmail), 10) << c.name;
  }
}

// The mark is an unsigned 16-bit number: one of 32767 or more leaves no
// number a tosser would send, and nothing is written.
TEST(Netmail, MarkAtTheTopLeavesNoNumber) {
  for (uint16_t markValue : {uint16_t{32766}, uint16_t{32767}, uint16_t{40000}, uint16_t{65535}}) {
    NetmailFixture f;
    std::string mark(190, '\0');
    put16(mark, 184, markValue);
    writeText(f.netmail + "/1.msg", mark);
    Status posted = f.post("one line\n");
    if (markValue == 32766) {
      EXPECT_TRUE(posted.ok());
      EXPECT_EQ(listDirectory(f.netmail), (std::vector<std::string>{"1.msg", netmailFileName(32767)}));
      continue;
    }
    EXPECT_EQ(posted.text(), "no message number left") << markValue;
    EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{"1.msg"}) << markValue;
  }
}

// A tosser that scans, exports and kills what it sent, beside another run
// that posts meanwhile: after our first part, the other run publishes two
// messages and the tosser sends all three and moves its mark past them.
// The numbers they freed are below the mark; the next part goes above it.
TEST(Netmail, PartsStayAboveAMarkThatMovedMeanwhile) {
  struct TosserEnv : CapturingEnv {
    std::string netmail;
    bool tossed = false;
    Status linkNoReplace(const std::string& from, const std::string& to) override {
      Status linked = CapturingEnv::linkNoReplace(from, to);
      if (linked.ok() && !tossed && to.find(netmailFileName(2)) != std::string::npos) {
        tossed = true;
        std::string mark(190, '\0');
        put16(mark, 184, 4);
        writeText(netmail + "/1.msg", mark);
        std::filesystem::remove(to);
      }
      return linked;
    }
  };
  NetmailFixture f;
  TosserEnv env;
  env.netmail = f.netmail;
  setTestClock(env.fakeClock);
  f.request.splitKb = 1;
  ReportFixture report(reportOfLines(20));
  SerialSource serials(env.clock());
  ASSERT_TRUE(writeNetmail(env, *report.report, f.request, serials, f.progress).status.ok());
  const std::vector<std::string> names = listDirectory(f.netmail);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "1.msg");
  EXPECT_EQ(names[1], netmailFileName(5));
}

// A tosser kills a message it exported before it writes its moved mark:
// in between, the number looks free. The host's netmail lock keeps the
// number a run published last off for a while, and that while only.
TEST(Netmail, NumberPublishedLastStaysOffWhileTheTosserMovesItsMark) {
  NetmailFixture f;
  f.request.lockPath = f.host.path() + "/" + kNetmailLockName;
  ASSERT_TRUE(f.post("first run\n").ok());
  std::filesystem::remove(f.netmail + "/" + netmailFileName(2));  // exported and killed; mark not yet written
  ASSERT_TRUE(f.post("second run\n").ok());
  EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{netmailFileName(3)});
  std::filesystem::remove(f.netmail + "/" + netmailFileName(3));
  // Later than the keeping time, with no mark: numbered from the directory.
  f.env.fakeClock.seconds += kPublishedNumberKeepSeconds + 1;
  ASSERT_TRUE(f.post("a later run\n").ok());
  EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{netmailFileName(2)});
  // Without the lock file: the same run numbers as before.
  NetmailFixture plain;
  ASSERT_TRUE(plain.post("one\n").ok());
  std::filesystem::remove(plain.netmail + "/" + netmailFileName(2));
  ASSERT_TRUE(plain.post("two\n").ok());
  EXPECT_EQ(listDirectory(plain.netmail), std::vector<std::string>{netmailFileName(2)});
}

// A lock record whose moment lies years ahead of the clock (damaged
// bytes, or a clock once set years wrong) holds no number off: stamped
// 2106 with the highest number it would leave no number to any run until
// 2106 ("no message number left" with an empty directory). The record
// guards a tosser's few seconds between killing a message and moving its
// mark; a moment more than a day ahead is no such moment.
TEST(Netmail, LockRecordStampedYearsAheadHoldsNoNumberForYears) {
  NetmailFixture f;
  f.request.lockPath = f.host.path() + "/" + kNetmailLockName;
  std::string record(kLockRecordSize, '\0');
  put16(record, 0, uint16_t{kHighestMessageNumber});
  for (int i = 2; i < 6; ++i) record[i] = '\xFF';  // 7 Feb 2106
  writeText(f.request.lockPath, record);
  Status posted = f.post("one line\n");
  EXPECT_TRUE(posted.ok()) << posted.line();
  EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{netmailFileName(2)});
}

// A series is numbered from one listing of the directory under the netmail
// lock, and the numbers it publishes: a long series costs no listing per
// part. A name found taken (a tosser tossed netmail in meanwhile) lists it
// again, and what that listing finds is numbered above. Without the lock,
// another run may publish at any moment: every part lists it.
TEST(Netmail, SeriesListsTheDirectoryOnceUnderTheLock) {
  struct ListingEnv : CapturingEnv {
    std::string netmail;
    int listings = 0;
    bool tossAfterSecondPart = false;
    Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override {
      if (directory == netmail) ++listings;
      return CapturingEnv::listFiles(directory, pattern, names);
    }
    Status linkNoReplace(const std::string& from, const std::string& to) override {
      Status linked = CapturingEnv::linkNoReplace(from, to);
      if (linked.ok() && tossAfterSecondPart && to == joinPath(netmail, netmailFileName(3))) {
        writeText(joinPath(netmail, netmailFileName(4)), "tossed in");
        writeText(joinPath(netmail, netmailFileName(9)), "tossed in");
      }
      return linked;
    }
  };
  struct Case {
    bool locked;
    bool toss;
    int listings;                  // compose's one, then the publishing's
    std::vector<int> partNumbers;  // of the first parts published
  };
  const Case cases[] = {
      {true, false, 2, {2, 3, 4, 5}},
      {true, true, 3, {2, 3, 10, 11}},
      {false, false, 0, {2, 3, 4, 5}},  // 0: one per part, counted below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locked ? "locked" : "no lock") + (c.toss ? ", tossed into" : ""));
    NetmailFixture f;
    ListingEnv env;
    env.netmail = hostPath(f.netmail);
    env.tossAfterSecondPart = c.toss;
    setTestClock(env.fakeClock);
    f.request.splitKb = 1;
    if (c.locked) f.request.lockPath = f.host.path() + "/" + kNetmailLockName;
    ReportFixture report(reportOfLines(120));
    SerialSource serials(env.clock());
    const PostingResult result = writeNetmail(env, *report.report, f.request, serials, f.progress);
    ASSERT_TRUE(result.status.ok()) << result.status.line();
    ASSERT_GE(result.published.size(), 4u);
    EXPECT_EQ(env.listings, c.listings > 0 ? c.listings : 1 + static_cast<int>(result.published.size()));
    for (size_t i = 0; i < c.partNumbers.size(); ++i) {
      EXPECT_EQ(result.published[i], joinPath(f.netmail, netmailFileName(c.partNumbers[i]))) << i;
    }
  }
}

// Another program (a tosser, an editor on a host that knows no case) may
// write a message under the other spelling of a number while a series is
// published under the lock: "4.MSG" beside the "4.msg" quorix would give the
// next part. The name quorix publishes is free, but the number is taken: no
// part may carry a number another message in the directory has.
TEST(Netmail, SeriesNeverSharesANumberWithAnotherSpelling) {
  if (!namesHaveCase()) GTEST_SKIP() << "names without case have one spelling";
  struct OtherProgramEnv : CapturingEnv {
    std::string netmail;
    Status linkNoReplace(const std::string& from, const std::string& to) override {
      Status linked = CapturingEnv::linkNoReplace(from, to);
      if (linked.ok() && to == joinPath(netmail, netmailFileName(3))) {
        writeText(joinPath(netmail, "4.MSG"), "written by another program");
        writeText(joinPath(netmail, "6.MSG"), "written by another program");
      }
      return linked;
    }
  };
  NetmailFixture f;
  OtherProgramEnv env;
  env.netmail = hostPath(f.netmail);
  setTestClock(env.fakeClock);
  f.request.splitKb = 1;
  f.request.lockPath = f.host.path() + "/" + kNetmailLockName;
  ReportFixture report(reportOfLines(120));
  SerialSource serials(env.clock());
  const PostingResult result = writeNetmail(env, *report.report, f.request, serials, f.progress);
  ASSERT_TRUE(result.status.ok()) << result.status.line();
  ASSERT_GE(result.published.size(), 4u);
  std::multiset<int> numbers;
  for (const std::string& name : listDirectory(f.netmail)) numbers.insert(messageNumberOf(name));
  for (int number : numbers) EXPECT_EQ(numbers.count(number), 1u) << "message number " << number;
  EXPECT_EQ(readText(joinPath(f.netmail, "4.MSG")), "written by another program");
}

TEST(Netmail, SplitReportGivesConsecutiveParts) {
  NetmailFixture f;
  writeText(f.netmail + "/4.MSG", "keep");
  std::string report = reportOfLines(500);  // 40500 bytes
  ASSERT_TRUE(f.post(report).ok());
  EXPECT_EQ(listDirectory(f.netmail),
            (std::vector<std::string>{"4.MSG", netmailFileName(5), netmailFileName(6), netmailFileName(7)}));
  EXPECT_EQ(readText(f.netmail + "/4.MSG"), "keep");
  // Part 1 ends after the line that crosses 16384 bytes (line 202 ends at
  // 16443), part 2 after the one that crosses 32768 (line 404, 32805).
  std::set<std::string> serials;
  size_t bodyStarts[3] = {0, 16443, 32805};
  size_t bodyEnds[3] = {16443, 32805, report.size()};
  for (int part = 1; part <= 3; ++part) {
    std::string msg = f.message(4 + part);
    std::string subject = part == 1 ? "node stats" : "node stats [part " + std::to_string(part) + "]";
    EXPECT_EQ(msg.substr(72, subject.size() + 1), subject + std::string(1, '\0'));
    size_t pid = msg.find(kPidLine);
    ASSERT_NE(pid, std::string::npos);
    serials.insert(msg.substr(msg.find("\x01MSGID: 2:240/1.0 ") + 18, 8));
    std::string rest = msg.substr(pid + 20);
    std::string body = asMessageText(report.substr(bodyStarts[part - 1], bodyEnds[part - 1] - bodyStarts[part - 1]));
    std::string expected = (part > 1 ? "\r ...continued from previous msg\r\r" : "") + body +
                           (part < 3 ? "\rcontinued in next msg...\r" : "") + "\r\r--- \r" + std::string(1, '\0');
    EXPECT_EQ(rest, expected) << "part " << part;
  }
  EXPECT_EQ(serials.size(), 3u);  // a frozen clock still gives every part its own serial
}

TEST(Netmail, SplitLimitEdges) {
  struct Case {
    int16_t splitKb;
    size_t reportSize;
    int messages;
  };
  // A piece ending exactly at the limit does not split; the last piece
  // crossing the limit gives no empty extra part; 0 splits after every
  // piece; a negative size never splits.
  for (Case c : {Case{1, 1024, 1}, Case{1, 1025, 1}, Case{1, 1100, 2}, Case{0, 3 * 16, 3}, Case{-1, 5000, 1}}) {
    NetmailFixture f;
    f.request.splitKb = c.splitKb;
    std::string report;
    if (c.splitKb == 0) {
      report = std::string(15, 'a') + "\n" + std::string(15, 'b') + "\n" + std::string(15, 'c') + "\n";
    } else if (c.reportSize == 1024) {
      report = std::string(1023, 'x') + "\n";
    } else if (c.reportSize == 1025) {
      report = std::string(1024, 'x').substr(0, 1023) + "\n" + "y";  // crossing piece is the last
    } else {
      report = std::string(1023, 'x') + "\n" + std::string(75, 'y') + "\n" + "z\n";
    }
    if (c.splitKb == -1) report = reportOfLines(60);
    ASSERT_TRUE(f.post(report).ok());
    EXPECT_EQ(listDirectory(f.netmail).size(), static_cast<size_t>(c.messages)) << c.splitKb << " " << c.reportSize;
    std::string last = f.message(1 + c.messages);
    EXPECT_EQ(last.find("continued in next"), std::string::npos);
  }
}

TEST(Netmail, LongLinesAreCopiedInPiecesOf148) {
  NetmailFixture f;
  f.request.splitKb = 0;
  ASSERT_TRUE(f.post(std::string(300, 'x') + "\n").ok());
  EXPECT_EQ(listDirectory(f.netmail).size(), 3u);  // 148 + 148 + 5
}

TEST(Netmail, ReportTextNeverBecomesAKludge) {
  NetmailFixture f;
  ASSERT_TRUE(f.post("SEEN-BY: 1/1 (2:1/1.0)\n\x01INTL 1:1/1 1:1/2\rSEEN-BY: x\n").ok());
  std::string msg = f.message(2);
  EXPECT_NE(msg.find(kPidLine + "SEEN+BY: 1/1 (2:1/1.0)\r@INTL 1:1/1 1:1/2\rSEEN+BY: x\r"), std::string::npos);
}

TEST(Netmail, MissingDirectoryIsReported) {
  NetmailFixture f;
  f.request.directory = f.host.path() + "\\nowhere";
  const Status posted = f.post("text\n");
  // The result names the message, the failure, told of it, says why.
  const std::string path = joinPath(hostPath(f.host.path() + "\\nowhere"), netmailFileName(2));
  EXPECT_EQ(f.progress.creating, 1);
  EXPECT_EQ(f.result.unwritten, path);
  EXPECT_EQ(posted.line(), path + ": No such file or directory\n");
}

TEST(Netmail, FailedWritesLeaveNoMessage) {
  for (FaultOp op : {FaultOp::Write, FaultOp::Sync, FaultOp::Close}) {
    NetmailFixture f;
    f.env.faultOp = op;
    f.env.faultAt = 1;
    f.env.faultPathPart = joinPath("netmail", "");
    f.request.splitKb = 1;
    const Status posted = f.post(reportOfLines(10));
    EXPECT_TRUE(listDirectory(f.netmail).empty());
    const std::string path = joinPath(f.netmail, netmailFileName(2));
    EXPECT_EQ(f.progress.creating, 1);
    EXPECT_EQ(f.result.unwritten, path);
    EXPECT_EQ(posted.line(), path + ": No space left on device\n");
  }
  // A later part fails: no part of the series is published, nothing
  // temporary remains.
  for (int failing : {2, 3}) {
    NetmailFixture f;
    f.env.faultOp = FaultOp::Close;
    f.env.faultAt = failing;
    f.env.faultPathPart = joinPath("netmail", "");
    f.request.splitKb = 1;
    EXPECT_FALSE(f.post(reportOfLines(30)).ok());
    EXPECT_TRUE(listDirectory(f.netmail).empty());
    EXPECT_TRUE(f.result.published.empty());
    EXPECT_EQ(f.result.unwritten, joinPath(f.netmail, netmailFileName(1 + failing)));
  }
}

TEST(Netmail, TakenNumbersAreSkippedNotOverwritten) {
  NetmailFixture f;
  f.env.faultOp = FaultOp::Link;
  f.env.faultAt = 1;
  f.env.faultError = 17;  // EEXIST: another program took the number meanwhile
  f.env.faultPathPart = joinPath("", netmailFileName(2));
  ASSERT_TRUE(f.post("text\n").ok());
  EXPECT_EQ(listDirectory(f.netmail), std::vector<std::string>{netmailFileName(3)});
  writeText(f.netmail + "/32767.MSG", "last");
  NetmailFixture g;
  writeText(g.netmail + "/32767.MSG", "last");
  const Status posted = g.post("text\n");
  const std::string path = joinPath(g.netmail, netmailFileName(32768));
  EXPECT_EQ(g.progress.creating, 1);
  EXPECT_EQ(g.result.unwritten, path);
  EXPECT_EQ(posted.line(), path + ": no message number left\n");
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

// A message number is 1 to 32767: a name past it is no message, never
// read modulo 16 bits as another (65537.msg is no high-water mark).
TEST(MessageNumbering, NamesStandForNumbersWithinTheirRange) {
  const std::pair<const char*, int> cases[] = {
      {"1.msg", 1},  {"01.MSG", 1},   {"32767.msg", 32767}, {"32768.msg", 0}, {"65537.msg", 0},      {"+7.msg", 7},
      {"-1.msg", 0}, {"12A.MSG", 12}, {"x.msg", 0},         {"2", 2},         {"4294967297.msg", 0},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(messageNumberOf(name), number) << name;
}

}  // namespace
}  // namespace quorix
