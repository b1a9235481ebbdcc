// quorix's echomail and netmail read by a real tosser, CrashMail II
// (Debian's crashmail), straight from the host's directories as quorix left
// them: the packet directory tossed into *.MSG and JAM echo areas, and the
// host's netmail directory, the tosser's netmail area, scanned and routed
// to a link. Every field the tosser stored or passed on is compared with
// what quorix wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "fido_readers.h"
#include "process_runner.h"
#include "sample_host.h"
#include "test_support.h"

namespace quorix::interop {
namespace {

const char kCrashmail[] = "/usr/bin/crashmail";

class CrashmailInterop : public ::testing::Test {
 protected:
  TempDir dir;
  std::string host = dir.path() + "/host";
  std::string work = dir.path() + "/work";
  std::string cm = dir.path() + "/crashmail";

  void SetUp() override {
    if (::access(kCrashmail, X_OK) != 0) {
      GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail, or tools/install-deps.sh)";
    }
    for (const std::string& d :
         {work, cm + "/out", cm + "/tmp", cm + "/bad", cm + "/dupes", cm + "/echo", cm + "/long"}) {
      std::filesystem::create_directories(d);
    }
    sample::writeHost(sample::sampleHost(host), host);
  }

  // Runs quorix on the sample host (main address 2:240/1) with the real
  // clock, or stopped at one instant.
  void quorix(const std::vector<std::string>& args, bool frozen = false) {
    ProcessOptions options;
    options.directory = work;
    options.env = {{"ZUMEK", host}};
    options.frozenClock = frozen;
    ProcessResult r = runProcess(QUORIX_BINARY, args, options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  // A crashmail.prefs for a system with address `aka`, linked with `node`:
  // its inbound is the host's packet directory and its netmail area the
  // host's netmail directory.
  std::string writePrefs(const std::string& aka, const std::string& node, const std::string& extra) {
    std::string prefs = cm + "/crashmail.prefs";
    writeText(prefs, "SYSOP \"Test Sysop\"\nLOGFILE \"" + cm + "/log\"\nLOGLEVEL 6\nSTATSFILE \"" + cm +
                         "/stats\"\nDUPEFILE \"" + cm +
                         "/dupes/dupes\" 200\nDUPEMODE BAD\nIMPORTSEENBY\n"
                         "INBOUND \"" +
                         host + "/outbound\"\nOUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm +
                         "/tmp\"\nCREATEPKTDIR \"" + cm + "/tmp\"\nPACKETDIR \"" + cm + "/out\"\nAKA " + aka +
                         "\nNODE " + node + " \"\" \"\"\nNETMAIL \"NETMAIL\" " + aka + " MSG \"" + host +
                         "/netmail\"\nAREA \"BAD\" " + aka + " MSG \"" + cm + "/bad\"\n" + extra);
    return prefs;
  }

  void TearDown() override {
    if (HasFailure()) {
      std::printf("crashmail log:\n%s\nfiles: ", readText(cm + "/log").c_str());
      for (const std::string& sub :
           {cm + "/bad", cm + "/echo", cm + "/long", cm + "/out", host + "/outbound", host + "/netmail"}) {
        for (const std::string& name : listDirectory(sub)) std::printf("%s/%s ", sub.c_str(), name.c_str());
      }
      std::printf("\n");
    }
  }

  ProcessResult crashmail(const std::string& prefs, const std::string& command,
                          const std::vector<std::string>& more = {}) {
    ProcessOptions options;
    options.directory = cm;
    std::vector<std::string> args = {"SETTINGS", prefs, command};
    args.insert(args.end(), more.begin(), more.end());
    return runProcess(kCrashmail, args, options);
  }

  // The messages of the packets quorix wrote, left where they are for the
  // tosser.
  std::vector<PackedMessage> readPackets() {
    std::vector<PackedMessage> messages;
    for (const std::string& name : listDirectory(host + "/outbound")) {
      std::string bytes = readText(host + "/outbound/" + name);
      PacketFile packet;
      EXPECT_TRUE(readPacket(bytes, packet)) << name;
      EXPECT_TRUE(packet.ended) << name;
      EXPECT_EQ(packet.origNet, 240);
      EXPECT_EQ(packet.origNode, 1);
      EXPECT_EQ(packet.destNode, 5);
      messages.insert(messages.end(), packet.messages.begin(), packet.messages.end());
    }
    return messages;
  }
};

std::string withoutLines(const std::string& text, bool (*drop)(const std::string&)) {
  std::string out;
  for (const std::string& line : messageLines(text)) {
    if (!drop(line)) out += line + "\r";
  }
  return out;
}

std::string kludgeValue(const std::string& text, const std::string& name) {
  for (const std::string& line : messageLines(text)) {
    if (line.rfind("\x01" + name + ": ", 0) == 0) return line.substr(name.size() + 3);
  }
  return "";
}

// Every line of the report stands whole in one of the messages: a split
// falls only between the report's lines here (all shorter than a piece).
void expectReportLinesIntact(const std::string& report, const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\r" + text;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    std::string line = report.substr(start, end - start);
    if (!line.empty()) {
      EXPECT_NE(all.find("\r" + line + "\r"), std::string::npos) << line;
    }
    start = end + 1;
  }
}

class CrashmailEchomail : public CrashmailInterop, public ::testing::WithParamInterface<const char*> {};

TEST_P(CrashmailEchomail, TossesEveryMessageIntoTheArea) {
  const std::string format = GetParam();
  const bool jam = format == std::string("JAM");
  const std::string area = jam ? cm + "/echo/traffic" : cm + "/echo";
  const std::string longArea = jam ? cm + "/long/traffic" : cm + "/long";
  // The tosser is the link 2:240/5; quorix's host 2:240/1 is its uplink.
  std::string prefs =
      writePrefs("2:240/5.0", "2:240/1.0",
                 "AREA \"TRAFFIC\" 2:240/5.0 " + format + " \"" + area + "\"\nEXPORT 2:240/1.0\n" +
                     "AREA \"LONG_TRAFFIC\" 2:240/5.0 " + format + " \"" + longArea + "\"\nEXPORT 2:240/1.0\n");
  quorix({"-pktTRAFFIC", "-dest2:240/5"});
  std::string shortReport = readText(work + "/nodestat.lst");
  quorix({"-pktlong_traffic", "-dest2:240/5", "-all", "-split1"});
  std::string longReport = readText(work + "/nodestat.lst");
  std::vector<PackedMessage> sent = readPackets();
  ASSERT_EQ(sent.size(), 6u);  // one short message, then a report in five parts

  ProcessResult r = crashmail(prefs, "TOSS");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Area TRAFFIC -- 1 messages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Area LONG_TRAFFIC -- 5 messages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << r.out;
  EXPECT_TRUE(listDirectory(cm + "/bad").empty());
  EXPECT_TRUE(listDirectory(host + "/outbound").empty());  // every packet tossed

  std::vector<std::string> storedTexts;
  for (const std::string& base : {area, longArea}) {
    const size_t first = base == area ? 0 : 1;
    const size_t count = base == area ? 1 : 5;
    const std::string tag = base == area ? "TRAFFIC" : "LONG_TRAFFIC";
    if (!jam) {
      std::vector<std::string> names = listDirectory(base);
      std::sort(names.begin(), names.end(),
                [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
      ASSERT_EQ(names.size(), count);
      for (size_t i = 0; i < names.size(); ++i) {
        StoredMessage m;
        ASSERT_TRUE(readStoredMessage(readText(base + "/" + names[i]), m)) << names[i];
        const PackedMessage& ours = sent[first + i];
        EXPECT_EQ(ours.text.rfind("AREA:" + tag + "\r", 0), 0u);
        EXPECT_EQ(m.from, kProgramIdentification);
        EXPECT_EQ(m.to, "*.*");
        EXPECT_EQ(m.subject, ours.subject);
        EXPECT_EQ(m.date, ours.date);
        // The tosser keeps the text but the AREA line, which the area now
        // stands for, and adds itself to SEEN-BY and PATH.
        std::string expected = withoutLines(ours.text, [](const std::string& l) { return l.rfind("AREA:", 0) == 0; });
        auto grow = [&](const std::string& from, const std::string& to) {
          size_t at = expected.find(from);
          ASSERT_NE(at, std::string::npos) << from;
          expected.replace(at, from.size(), to);
        };
        grow("\rSEEN-BY: 240/1\r", "\rSEEN-BY: 240/1 5\r");
        grow("\r\x01PATH: 240/1\r", "\r\x01PATH: 240/1 5\r");
        EXPECT_EQ(m.text, expected) << names[i];
        storedTexts.push_back(m.text);
      }
    } else {
      std::vector<JamMessage> messages;
      ASSERT_TRUE(readJamBase(base, messages));
      ASSERT_EQ(messages.size(), count);
      for (size_t i = 0; i < messages.size(); ++i) {
        const JamMessage& m = messages[i];
        const PackedMessage& ours = sent[first + i];
        EXPECT_EQ(ours.text.rfind("AREA:" + tag + "\r", 0), 0u);
        EXPECT_EQ(m.field(kJamSenderName), kProgramIdentification);
        EXPECT_EQ(m.field(kJamReceiverName), "*.*");
        EXPECT_EQ(m.field(kJamSubject), ours.subject);
        EXPECT_EQ(m.field(kJamOAddress), "2:240/1");
        EXPECT_EQ(m.field(kJamMsgId), kludgeValue(ours.text, "MSGID"));
        EXPECT_EQ(m.field(kJamPid), kProgramIdentification);
        EXPECT_EQ(m.field(kJamSeenBy), "240/1 5");
        EXPECT_EQ(m.field(kJamPath), "240/1 5");
        // JAM keeps kludges, SEEN-BY and PATH as subfields; the text is the rest.
        std::string expected = withoutLines(ours.text, [](const std::string& l) {
          return l.rfind("AREA:", 0) == 0 || l.rfind("\x01", 0) == 0 || l.rfind("SEEN-BY:", 0) == 0;
        });
        EXPECT_EQ(m.text, expected) << i;
        storedTexts.push_back(m.text);
      }
    }
  }
  ASSERT_EQ(storedTexts.size(), sent.size());
  // What the tosser stored, message by message.
  const char* subjects[] = {"node stats",          "node stats",          "node stats [part 2]",
                            "node stats [part 3]", "node stats [part 4]", "node stats [part 5]"};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].subject, subjects[i]);
    const std::string& text = storedTexts[i];
    EXPECT_NE(text.find("--- \r * Origin: another fine node stat report (2:240/1.0)\r"), std::string::npos);
    EXPECT_EQ(text.find("continued in next msg...") != std::string::npos, i >= 1 && i <= 4) << i;
    EXPECT_EQ(text.find(" ...continued from previous msg") != std::string::npos, i >= 2) << i;
  }
  expectReportLinesIntact(shortReport, {storedTexts[0]});
  expectReportLinesIntact(longReport, {storedTexts.begin() + 1, storedTexts.end()});
  // The parts of one run have serials of their own.
  std::vector<std::string> serials;
  for (size_t i = 1; i < sent.size(); ++i) serials.push_back(kludgeValue(sent[i].text, "MSGID"));
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::unique(serials.begin(), serials.end()), serials.end());
}

INSTANTIATE_TEST_SUITE_P(Formats, CrashmailEchomail, ::testing::Values("MSG", "JAM"));

// A tosser on quorix's own host: the packet's origin and destination are
// the tosser's own address, which is no link of the area, so it is tossed
// only without security; the origin text stays one line.
TEST_F(CrashmailInterop, TossesLocalPacketsWithoutSecurity) {
  std::string prefs =
      writePrefs("2:240/1.0", "2:240/5.0", "AREA \"TRAFFIC\" 2:240/1.0 MSG \"" + cm + "/echo\"\nEXPORT 2:240/5.0\n");
  const std::string forged = "-olA\rSEEN-BY:_1/1\x01PATH:_1/1";
  quorix({"-pktTRAFFIC", "-orig1", forged});
  ProcessResult r = crashmail(prefs, "TOSS");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Bad messages:      1"), std::string::npos) << r.out;
  ASSERT_EQ(listDirectory(cm + "/bad").size(), 1u);
  StoredMessage bad;
  ASSERT_TRUE(readStoredMessage(readText(cm + "/bad/" + listDirectory(cm + "/bad")[0]), bad));
  EXPECT_NE(bad.text.find("\rERROR:Node does not receive this area\r"), std::string::npos) << bad.text;

  quorix({"-pktTRAFFIC", forged});
  r = crashmail(prefs, "TOSSDIR", {host + "/outbound", "NOSECURITY"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Area TRAFFIC -- 1 messages"), std::string::npos) << r.out;
  EXPECT_TRUE(listDirectory(host + "/outbound").empty());
  ASSERT_EQ(listDirectory(cm + "/echo").size(), 1u);
  StoredMessage m;
  ASSERT_TRUE(readStoredMessage(readText(cm + "/echo/" + listDirectory(cm + "/echo")[0]), m));
  std::vector<std::string> closing;
  for (const std::string& line : messageLines(m.text)) {
    if (line.rfind(" * Origin:", 0) == 0 || line.rfind("SEEN-BY:", 0) == 0 || line.rfind("\x01PATH:", 0) == 0) {
      closing.push_back(line);
    }
  }
  // It passes the message on to the area's link, who is added to SEEN-BY.
  EXPECT_EQ(closing, (std::vector<std::string>{" * Origin: A SEEN-BY: 1/1 PATH: 1/1 (2:240/1.0)", "SEEN-BY: 240/1 5",
                                               "\x01PATH: 240/1"}));
}

// The messages of the packets the tosser sent, in the order of their files.
std::vector<PackedMessage> sentPackets(const std::string& directory) {
  std::vector<PackedMessage> messages;
  for (const std::string& name : listDirectory(directory)) {
    PacketFile packet;
    EXPECT_TRUE(readPacket(readText(directory + "/" + name), packet)) << name;
    messages.insert(messages.end(), packet.messages.begin(), packet.messages.end());
  }
  return messages;
}

TEST_F(CrashmailInterop, TwoRunsInOneHundredthLoseNoMessageToTheDuplicateCheck) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  // A nightly job posting a daily and a weekly report to one area, split,
  // at one stopped instant; the tosser reads the host's outbound directory
  // itself, the packets as quorix left them.
  std::string prefs =
      writePrefs("2:240/5.0", "2:240/1.0", "AREA \"TRAFFIC\" 2:240/5.0 MSG \"" + cm + "/echo\"\nEXPORT 2:240/1.0\n");
  quorix({"-ld", "-net", "-pktTRAFFIC", "-dest2:240/5", "-all", "-split1"}, true);
  quorix({"-lw", "-net", "-pktTRAFFIC", "-dest2:240/5", "-all", "-split1"}, true);
  std::vector<std::string> packets = listDirectory(host + "/outbound");
  ASSERT_EQ(packets.size(), 2u);
  size_t sent = 0;
  for (const std::string& name : packets) {
    PacketFile packet;
    ASSERT_TRUE(readPacket(readText(host + "/outbound/" + name), packet));
    sent += packet.messages.size();
  }
  ASSERT_EQ(sent, 10u);

  ProcessResult r = crashmail(prefs, "TOSS");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Area TRAFFIC -- 10 messages"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << r.out;
  EXPECT_EQ(listDirectory(cm + "/echo").size(), 10u);
  EXPECT_TRUE(listDirectory(cm + "/bad").empty());
  EXPECT_TRUE(listDirectory(host + "/outbound").empty()) << "a packet left untossed";

  // The netmail of both runs: ten messages, ten serials.
  std::set<std::string> msgids;
  std::vector<std::string> netmail = listDirectory(host + "/netmail");
  ASSERT_EQ(netmail.size(), 10u);
  for (const std::string& name : netmail) {
    StoredMessage m;
    ASSERT_TRUE(readStoredMessage(readText(host + "/netmail/" + name), m)) << name;
    msgids.insert(kludgeValue(m.text, "MSGID"));
  }
  EXPECT_EQ(msgids.size(), 10u);
}

TEST_F(CrashmailInterop, RoutesTheNetmailToALink) {
  // The tosser runs on quorix's host 2:240/1 and routes everything to
  // 2:240/5; its netmail area is the host's netmail directory, high-water
  // mark in 1.msg, and kill/sent messages are deleted once exported.
  std::string prefs = writePrefs("2:240/1.0", "2:240/5.0",
                                 "AKA 2:240/1.1\nROUTE \"*:*/*.*\" \"2:240/5.0\" 2:240/1.0\n"
                                 "ALLOWKILLSENT\nMSG_HIGHWATER\n");
  const std::string netmail = host + "/netmail";
  ASSERT_TRUE(listDirectory(netmail).empty());
  quorix({"-net", "-orig1", "-dest2:240/5.3", "-attribK", "-all", "-split1", "-subjDaily_stats"});
  // Names the tosser opens: lower case, from 2 (1.msg is its mark).
  ASSERT_EQ(listDirectory(netmail), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
  std::vector<StoredMessage> ours;
  for (int n = 2; n <= 6; ++n) {
    StoredMessage m;
    ASSERT_TRUE(readStoredMessage(readText(netmail + "/" + std::to_string(n) + ".msg"), m));
    ours.push_back(m);
  }

  ProcessResult r = crashmail(prefs, "SCAN");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("5 messages exported"), std::string::npos) << r.out;
  for (int n = 2; n <= 6; ++n) {
    // The destination it derived from INTL and TOPT, point included.
    EXPECT_NE(r.out.find("Exporting message #" + std::to_string(n) + " from \"" + kProgramIdentification +
                         "\" to \"Sysop\" at 2:240/5.3"),
              std::string::npos)
        << r.out;
  }
  EXPECT_NE(r.out.find("Routing message to 2:240/5.3 via 2:240/5.0"), std::string::npos);
  // Exported and killed; the tosser's mark is all that is left.
  EXPECT_EQ(listDirectory(netmail), std::vector<std::string>{"1.msg"});

  std::vector<PackedMessage> sent = sentPackets(cm + "/out");
  ASSERT_EQ(sent.size(), ours.size());
  PacketFile packet;
  ASSERT_TRUE(readPacket(readText(cm + "/out/00f00005.out"), packet));
  EXPECT_TRUE(packet.ended);
  EXPECT_EQ(packet.destZone, 2);
  EXPECT_EQ(packet.destNet, 240);
  EXPECT_EQ(packet.destNode, 5);
  for (size_t i = 0; i < ours.size(); ++i) {
    const PackedMessage& m = sent[i];
    EXPECT_EQ(m.from, kProgramIdentification);
    EXPECT_EQ(m.to, "Sysop");
    EXPECT_EQ(m.subject, i == 0 ? std::string("Daily stats") : "Daily stats [part " + std::to_string(i + 1) + "]");
    EXPECT_EQ(ours[i].subject, m.subject);
    EXPECT_EQ(m.origNet, 240);
    EXPECT_EQ(m.origNode, 1);
    EXPECT_EQ(m.destNet, 240);
    EXPECT_EQ(m.destNode, 5);
    EXPECT_EQ(ours[i].attribute, 0x0181);  // private, local, kill/sent
    EXPECT_EQ(m.attribute & 0x0001, 0x0001) << "private";
    // The text goes on unchanged, the tosser's Via line added at its end.
    ASSERT_EQ(m.text.substr(0, ours[i].text.size()), ours[i].text) << i;
    for (const std::string& line : messageLines(m.text.substr(ours[i].text.size()))) {
      EXPECT_EQ(line.rfind("\x01Via 2:240/1 @", 0), 0u) << line;
    }
    EXPECT_EQ(ours[i].text.rfind("\x01INTL 2:240/5 2:240/1\r\x01"
                                 "FMPT 1\r\x01TOPT 3\r\x01MSGID: 2:240/1.1 ",
                                 0),
              0u);
  }

  // The next night's report, into the directory the tosser emptied: above
  // its mark, so it is sent too.
  quorix({"-net", "-dest2:240/5.3", "-attribK", "-subjNext_night"});
  ASSERT_EQ(listDirectory(netmail), (std::vector<std::string>{"1.msg", "7.msg"}));
  r = crashmail(prefs, "SCAN");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Exporting message #7 from \"" + kProgramIdentification + "\" to \"Sysop\" at 2:240/5.3"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 message exported"), std::string::npos) << r.out;
  EXPECT_EQ(listDirectory(netmail), std::vector<std::string>{"1.msg"});
  sent = sentPackets(cm + "/out");
  ASSERT_EQ(sent.size(), ours.size() + 1);
  EXPECT_EQ(sent.back().subject, "Next night");
  EXPECT_EQ(sent.back().to, "Sysop");
}

// Two posting runs at once beside the tosser scanning in a loop, exporting
// and killing what it sent and moving its mark: every part of both runs is
// numbered above the mark as it is published, so every one is exported and
// none is left behind in the netmail directory. The tosser kills a message
// it sent before it writes its moved mark: in that moment the number looks
// free, and the runs' shared lock with the number published last keeps
// it off.
TEST_F(CrashmailInterop, PostingRunsBesideAScanningTosserLoseNoMessage) {
  std::string prefs =
      writePrefs("2:240/1.0", "2:240/5.0", "ROUTE \"*:*/*.*\" \"2:240/5.0\" 2:240/1.0\nALLOWKILLSENT\nMSG_HIGHWATER\n");
  const std::string netmail = host + "/netmail";
  ProcessOptions options;
  options.directory = work;
  options.env = {{"ZUMEK", host}};
  std::multiset<std::string> posted;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<bool> done{false};
    std::thread tosser([&] {
      while (!done) crashmail(prefs, "SCAN");
    });
    const std::string a = "Daily_" + std::to_string(round);
    const std::string b = "Weekly_" + std::to_string(round);
    RunningProcess first(QUORIX_BINARY,
                         {"-net", "-dest2:240/5.3", "-attribK", "-all", "-split1", "-subj" + a, "-fa.lst"}, options);
    RunningProcess second(QUORIX_BINARY,
                          {"-net", "-dest2:240/5.3", "-attribK", "-all", "-split1", "-subj" + b, "-fb.lst"}, options);
    ProcessResult r1 = first.finish();
    ProcessResult r2 = second.finish();
    done = true;
    tosser.join();
    ASSERT_EQ(r1.exitCode, 0) << r1.out << r1.err;
    ASSERT_EQ(r2.exitCode, 0) << r2.out << r2.err;
    ProcessResult last = crashmail(prefs, "SCAN");
    ASSERT_EQ(last.exitCode, 0) << last.out;
    EXPECT_EQ(listDirectory(netmail), std::vector<std::string>{"1.msg"}) << "left unsent";
    for (const std::string& subject : {a, b}) {
      std::string text = subject;
      std::replace(text.begin(), text.end(), '_', ' ');
      posted.insert(text);
      for (int part = 2; part <= 5; ++part) posted.insert(text + " [part " + std::to_string(part) + "]");
    }
  }
  std::multiset<std::string> exported;
  for (const PackedMessage& m : sentPackets(cm + "/out")) exported.insert(m.subject);
  EXPECT_EQ(exported, posted);
}

}  // namespace
}  // namespace quorix::interop
