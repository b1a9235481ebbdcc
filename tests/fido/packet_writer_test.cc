/*
 * Checks how writeEchomail turns a report into a packet file, mostly by comparing the bytes on
 * disk with bytes built here by hand. packetHeader and messageHeader build the fixed-size headers
 * and kClosing the tail of a message text, so a test only adds the part it is about. PacketFixture
 * owns the environment, the temporary directory and the request; a test changes the request first,
 * then calls post(), which runs the writer and leaves its status and the unwritten name in the
 * fixture. A fixed clock makes dates, serials and packet names predictable.
 */
#include "fido/packet_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "fido_fixture.h"
#include "platform/path.h"

namespace quorix {
namespace {

const NodeAddress kDest{2, 240, 5, 1};
// The fields are zone, net, node and point: this address is printed as 21:1/101.7. It differs from
// kDest in all four, so swapping sender and receiver changes the expected bytes.
const NodeAddress kOrig{21, 1, 101, 7};

std::string packetHeader(const NodeAddress& d, const NodeAddress& o) {
  // Bytes not set below stay zero, and they count too, since the packet is compared whole.
  std::string h(58, '\0');
  put16(h, 0, o.node);
  put16(h, 2, d.node);
  put16(h, 4, 2026);
  put16(h, 6, 11);  // December, counted from 0
  put16(h, 8, 22);
  put16(h, 10, 14);
  put16(h, 12, 25);
  put16(h, 14, 36);
  put16(h, 18, 2);
  put16(h, 20, o.net);
  put16(h, 22, d.net);
  h[24] = '\xFE';
  h[25] = 1;
  // The zones are written twice, here and at 46 and 48.
  put16(h, 34, o.zone);
  put16(h, 36, d.zone);
  // This is the value at offset 44 with its two bytes swapped; the two must change together.
  put16(h, 40, 0x0100);
  h[43] = 85;
  put16(h, 44, 0x0001);
  put16(h, 46, o.zone);
  put16(h, 48, d.zone);
  put16(h, 50, o.point);
  put16(h, 52, d.point);
  return h;
}

std::string messageHeader(const NodeAddress& d, const NodeAddress& o) {
  std::string h(34, '\0');
  put16(h, 0, 2);
  put16(h, 2, o.node);
  put16(h, 4, d.node);
  put16(h, 6, o.net);
  put16(h, 8, d.net);
  // The date has 19 characters, so with its NUL it fills bytes 14 to 33, the end of the header.
  putText(h, 14, "22 Dec 26  14:25:36");
  return h;
}

// The final NUL ends the message text. It is added as a counted string because a NUL inside the
// literal would be lost in the conversion to std::string.
const std::string kClosing = std::string("--- \r * Origin: another fine node stat report (21:1/101.7)\r") +
                             "SEEN-BY: 1/101\r\x01PATH: 1/101\r" + std::string(1, '\0');

struct PacketFixture {
  CapturingEnv env;
  TempDir host;
  // Built from host, so it must stay declared after it.
  std::string outbound = host.path() + "/outbound";
  EchomailRequest request;
  PacketFixture() {
    std::filesystem::create_directories(outbound);
    setTestClock(env.fakeClock);
    request.destination = kDest;
    request.origin = kOrig;
    request.fromName = kProgramIdentification;
    request.toName = "*.*";
    request.subject = "node_stats";
    request.areaTag = "traf_fic";
    request.originText = "another_fine_node_stat_report";
  }
  // Posts the report in one call; the packet's path, or "" when none was
  // written (`failure` says why).
  std::string post(const std::string& reportText, const std::string& directory = "") {
    ReportFixture report(reportText);
    SerialSource serials(env.clock());
    // An empty directory means the fixture's own, so a request without a directory cannot be
    // tested through post().
    request.directory = directory.empty() ? outbound : directory;
    const PostingResult result = writeEchomail(env, *report.report, request, serials, progress);
    failure = result.status;
    EXPECT_EQ(result.published.size(), failure.ok() ? 1u : 0u);
    // A packet that failed is named, as netmail names its message.
    unwritten = result.unwritten;
    EXPECT_EQ(unwritten.empty(), failure.ok());
    return result.published.empty() ? "" : result.published.front();
  }
  // Counts "creating pkt": told once the packet is created.
  struct : PostingProgress {
    int creating = 0;
    void creatingNetmail() override {}
    void creatingPacket() override { ++creating; }
    void netmailLockNotUsed(const Status&) override {}
  } progress;
  Status failure;
  std::string unwritten;  // the packet (or directory) a failed posting names
};

TEST(Packet, OneMessageByteForByte) {
  PacketFixture f;
  std::string path = f.post("report\n\n");
  ASSERT_EQ(path, joinPath(f.outbound, "6b2a8860.PKT"));
  uint32_t serial = messageSerial(f.env.fakeClock.current);
  // The underscores of the subject become spaces, while the area tag is put in capitals and keeps
  // its underscore.
  std::string expected = packetHeader(kDest, kOrig) + messageHeader(kDest, kOrig) + "*.*" + '\0' +
                         kProgramIdentification + '\0' + "node stats" + '\0' + "AREA:TRAF_FIC\r" +
                         "\x01MSGID: 21:1/101.7 " + serialText(serial) + "\r" + kPidLine + "report\r\r" + kClosing +
                         std::string(2, '\0');
  EXPECT_EQ(readText(path), expected);
  EXPECT_EQ(listDirectory(f.outbound), std::vector<std::string>{"6b2a8860.PKT"});
  EXPECT_EQ(f.env.outText, "");  // the run tells "creating pkt"
  EXPECT_EQ(f.progress.creating, 1);
}

TEST(Packet, EmptyReportGivesOneMessage) {
  PacketFixture f;
  std::string packet = readText(f.post(""));
  // 20 is the length of kPidLine: the closing follows it directly, with no body between them.
  EXPECT_EQ(packet.substr(packet.size() - kClosing.size() - 2 - 20), kPidLine + kClosing + std::string(2, '\0'));
}

TEST(Packet, SplitIntoThreeMessages) {
  PacketFixture f;
  std::string report = reportOfLines(500);
  std::string packet = readText(f.post(report));
  // Each message runs from its packed header to the NUL of its text.
  std::string header = messageHeader(kDest, kOrig);
  std::vector<size_t> starts;
  // All parts share addresses and time, so the same 34 header bytes mark the start of each
  // message.
  for (size_t at = packet.find(header); at != std::string::npos; at = packet.find(header, at + 1)) starts.push_back(at);
  ASSERT_EQ(starts.size(), 3u);
  std::set<std::string> serials;
  // 98-character pieces: each 81-byte line is one piece, as in the netmail.
  size_t bodyStarts[3] = {0, 16443, 32805};
  size_t bodyEnds[3] = {16443, 32805, report.size()};
  for (int part = 1; part <= 3; ++part) {
    // The last message has no header after it; it ends before the two NULs that close the packet.
    size_t end = part < 3 ? starts[part] : packet.size() - 2;
    std::string msg = packet.substr(starts[part - 1] + 34, end - starts[part - 1] - 34);
    std::string subject = part == 1 ? "node stats" : "node stats [part " + std::to_string(part) + "]";
    std::string start = std::string("*.*") + '\0' + kProgramIdentification + '\0' + subject + '\0' + "AREA:TRAF_FIC\r";
    ASSERT_EQ(msg.substr(0, start.size()), start);
    size_t pid = msg.find(kPidLine);
    // The searched text is 19 characters long, and the serial is the eight after it.
    serials.insert(msg.substr(msg.find("\x01MSGID: 21:1/101.7 ") + 19, 8));
    std::string body = asMessageText(report.substr(bodyStarts[part - 1], bodyEnds[part - 1] - bodyStarts[part - 1]));
    // The middle part carries both notices, the first only the one at its end, the last only the
    // one at its start.
    std::string expected = (part > 1 ? "\r ...continued from previous msg\r\r" : "") + body +
                           (part < 3 ? "\rcontinued in next msg...\r" : "") + kClosing;
    EXPECT_EQ(msg.substr(pid + 20), expected) << part;
  }
  EXPECT_EQ(serials.size(), 3u);
  EXPECT_EQ(packet.substr(packet.size() - 2), std::string(2, '\0'));
}

TEST(Packet, SubjectSuffixNeedsRoom) {
  for (size_t length : {57u, 58u}) {
    PacketFixture f;
    f.request.subject = std::string(length, 's');
    // With 0 each piece becomes a message of its own, so the second line is part 2 and could carry
    // the suffix.
    f.request.splitKb = 0;
    std::string packet = readText(f.post("a\nb\n"));
    bool suffixed = packet.find(std::string(length, 's') + " [part 2]") != std::string::npos;
    // " [part 2]" is added to 57 characters, giving 66, but left out at 58.
    EXPECT_EQ(suffixed, length == 57) << length;
  }
}

TEST(Packet, LongLinesInPiecesOf98AndTheCrossingLastPiece) {
  PacketFixture f;
  f.request.splitKb = 0;
  std::string packet = readText(f.post(std::string(200, 'x') + "\n"));  // pieces 98, 98, 5
  size_t messages = 0;
  for (size_t at = packet.find("AREA:"); at != std::string::npos; at = packet.find("AREA:", at + 1)) ++messages;
  EXPECT_EQ(messages, 3u);
  // The last piece must not announce another message. Three NULs identify the packet's end: one
  // for the text, two for the packet.
  EXPECT_EQ(
      packet.find(
          "continued in next msg...\r--- \r * Origin: another fine node stat report (21:1/101.7)\rSEEN-BY: 1/101\r\x01PATH: 1/101\r" +
          std::string(3, '\0')),
      std::string::npos);
  // The newline counts in the 5 bytes of the last piece, so four x remain.
  EXPECT_NE(packet.find("msg\r\rxxxx\r" + kClosing + std::string(2, '\0')), std::string::npos);
}

TEST(Packet, NeverReplacesAnExistingPacket) {
  PacketFixture f;
  // The name is the clock's time in seconds since 1970, in hex: 0x6b2a8860 is 2026-12-22 14:25:36.
  // With this name and the next one taken, the writer counts up to 6b2a8862.
  writeText(f.outbound + "/6b2a8860.PKT", "older");
  writeText(f.outbound + "/6b2a8861.PKT", "older too");
  // A trailing separator gives the same directory; the result names the
  // packet by the name it took.
  EXPECT_EQ(f.post("text\n", f.outbound + "/"), joinPath(f.outbound, "6b2a8862.PKT"));
  EXPECT_EQ(readText(f.outbound + "/6b2a8860.PKT"), "older");
  EXPECT_EQ(listDirectory(f.outbound), (std::vector<std::string>{"6b2a8860.PKT", "6b2a8861.PKT", "6b2a8862.PKT"}));
}

TEST(Packet, MissingDirectoryAndFailedWrites) {
  PacketFixture f;
  EXPECT_EQ(f.post("text\n", f.host.path() + "\\none\\"), "");
  // A missing directory is named itself, without its trailing separator; the failed writes below
  // name the packet.
  EXPECT_EQ(f.failure.line(), hostPath(f.host.path() + "\\none") + ": No such file or directory\n");
  EXPECT_EQ(f.unwritten, hostPath(f.host.path() + "\\none"));
  for (FaultOp op : {FaultOp::Write, FaultOp::Sync, FaultOp::Close}) {
    // A new fixture for each fault, so that the empty directory checked below is this pass's own.
    PacketFixture g;
    g.env.faultOp = op;
    g.env.faultAt = 1;
    g.env.faultPathPart = joinPath("outbound", "");
    EXPECT_EQ(g.post(reportOfLines(10)), "");
    EXPECT_TRUE(listDirectory(g.outbound).empty());
    EXPECT_EQ(g.failure.line(), joinPath(g.outbound, "6b2a8860.PKT") + ": No space left on device\n");
    EXPECT_EQ(g.unwritten, joinPath(g.outbound, "6b2a8860.PKT"));
  }
}

TEST(Packet, NoDirectoryConfiguredIsNoPacket) {
  PacketFixture f;
  ReportFixture report("text\n");
  SerialSource serials(f.env.clock());
  f.request.directory.clear();
  // Called directly because post() would fill in the outbound directory.
  const PostingResult result = writeEchomail(f.env, *report.report, f.request, serials, f.progress);
  EXPECT_EQ(result.status.line(), "no packet directory\n");
  EXPECT_TRUE(result.published.empty());
  EXPECT_EQ(f.progress.creating, 0);
  EXPECT_TRUE(listDirectory(f.outbound).empty());
}

// Every name of the search is taken: the last try's own failure is told,
// of the last name tried, and nothing of the packet is left.
TEST(Packet, EveryNameTakenEndsWithTheLastTry) {
  struct TakenEnv : CapturingEnv {
    int tries = 0;
    // Refuses every name without creating a file, so the search runs to its end in an empty
    // directory.
    Status linkNoReplace(const std::string&, const std::string& to) override {
      ++tries;
      return Status::systemError(to, EEXIST);
    }
  };
  PacketFixture f;
  TakenEnv env;
  // The fixture set only its own environment's clock; this one needs the same time for the names
  // to match.
  setTestClock(env.fakeClock);
  ReportFixture report("text\n");
  SerialSource serials(env.clock());
  f.request.directory = f.outbound;
  const PostingResult result = writeEchomail(env, *report.report, f.request, serials, f.progress);
  // The names run from 6b2a8860 to 6b2a8860 + ffff = 6b2b885f, the one expected in the error
  // below.
  EXPECT_EQ(env.tries, 65536);
  EXPECT_EQ(result.status.line(), Status::systemError(joinPath(f.outbound, "6b2b885f.PKT"), EEXIST).line());
  EXPECT_TRUE(listDirectory(f.outbound).empty());
}

}  // namespace
}  // namespace quorix
