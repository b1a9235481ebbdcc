// Netmail and echomail posted by the real binary under a fixed clock: the
// message and packet files byte for byte (reviewed golden files), the
// console lines, and the exit code when posting fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e_fixture.h"
#include "fido/file_names.h"
#include "platform/path.h"

namespace quorix {
namespace {

class PostingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  }
  HostFixture f;
  std::string netmail() { return f.host + "/netmail"; }
  std::string outbound() { return f.host + "/outbound"; }
  const std::string kPacket = "6b2a8860.PKT";  // 22 Dec 2026 14:25:36 UTC
};

TEST_F(PostingE2E, NetmailAndPacketTogether) {
  writeText(netmail() + "/7.MSG", "older message");
  ProcessResult r = f.run(
      {"-net", "-pktlocal_traffic", "-attribCD", "-orig1", "-dest2:240/5.1", "-subjDaily_stats", "-olA_fine_origin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\rcreating pkt \ndone!\n");
  EXPECT_EQ(listDirectory(netmail()), (std::vector<std::string>{"7.MSG", netmailFileName(8)}));
  EXPECT_EQ(readText(netmail() + "/" + netmailFileName(8)), golden("posted-8.msg"));
  EXPECT_EQ(listDirectory(outbound()), std::vector<std::string>{kPacket});
  EXPECT_EQ(readText(outbound() + "/" + kPacket), golden("posted.pkt"));
  EXPECT_EQ(f.report(), golden("posted.lst"));
}

// Under -edit the run's last fixed text, "\rcreating pkt ", has no line end
// of its own: the run ends the line, so a log that the next run appends to
// stays line by line.
TEST_F(PostingE2E, QuietRunsEndTheirLastLine) {
  std::string log;
  for (int run = 0; run < 2; ++run) {
    std::filesystem::remove(outbound() + "/" + kPacket);
    ProcessResult r = f.run({"-edit", "-net", "-pktTRAFFIC"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    log += r.out;
  }
  const std::string one =
      "creating nodestat.lst\nreading " + f.host + "/zumek.nd\n" + "\n\rcreating netmail \n\rcreating pkt \n";
  EXPECT_EQ(log, std::string(kSeparatorLine) + "\n" + one + kSeparatorLine + "\n" + one);
}

// The netmail lock's record is written at the start of the file its name
// leads to: a link there, or another name of a host file, is not taken as
// the lock (a link to no file would make a file where it
// leads). The posting goes on without it, saying so; nothing else changes.
TEST_F(PostingE2E, NetmailLockIsNoOtherFile) {
  ASSERT_EQ(f.run({"-net"}).exitCode, 0);
  const std::string message = readText(netmail() + "/" + netmailFileName(2));
  const std::string lock = f.host + "/quorix.lck";
  const std::string config = readText(f.host + "/zumek.cf");
  const std::string nodes = f.nodeFile();
  const std::string report = f.report();
  // Each run takes a new MSGID serial from the book.
  auto withoutSerial = [](std::string text) {
    const size_t at = text.find("\x01MSGID: ");
    if (at != std::string::npos) text.replace(text.find(' ', at + 8) + 1, 8, "????????");
    return text;
  };
  struct Case {
    const char* what;
    std::string target;
    bool symbolic;
    std::string why;
  };
  const Case cases[] = {
      {"link to the node file", f.host + "/zumek.nd", true, "is a symbolic link"},
      {"hard link to the configuration", f.host + "/zumek.cf", false, "has other names (hard links)"},
      {"link to no file", netmail() + "/" + netmailFileName(2), true, "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(netmail());
    std::filesystem::create_directory(netmail());
    std::filesystem::remove(lock);
    if (c.symbolic) {
      std::filesystem::create_symlink(c.target, lock);
    } else {
      std::filesystem::create_hard_link(c.target, lock);
    }
    ProcessResult r = f.run({"-net"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, lock + ": " + c.why + ", not used as the netmail lock\n");
    EXPECT_EQ(readText(f.host + "/zumek.cf"), config);
    EXPECT_EQ(f.nodeFile(), nodes);
    EXPECT_EQ(f.report(), report);
    EXPECT_EQ(listDirectory(netmail()), std::vector<std::string>{netmailFileName(2)});
    EXPECT_EQ(withoutSerial(readText(netmail() + "/" + netmailFileName(2))), withoutSerial(message));
  }
}

TEST_F(PostingE2E, SplitReportUnderAFrozenClock) {
  ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-all", "-split1"});
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> messages = listDirectory(netmail());
  ASSERT_EQ(messages.size(), 5u);
  // Part n is message n + 1 of the empty directory: number 1 stays free.
  for (int part = 1; part <= 5; ++part) {
    EXPECT_EQ(readText(netmail() + "/" + netmailFileName(part + 1)), golden("split-" + std::to_string(part) + ".msg"));
  }
  EXPECT_EQ(readText(outbound() + "/" + kPacket), golden("split.pkt"));
}

// A split size beyond 16 bits is held at 32767 kilobytes, never wrapped
// (65536 was 0: a message per report line); a negative one never splits.
TEST_F(PostingE2E, SplitSizeBeyondSixteenBitsDoesNotWrap) {
  struct Case {
    const char* word;
    bool warned;
  };
  for (const Case& c : {Case{"-split65536", true}, Case{"-split40000", true}, Case{"-split-40000", false}}) {
    SCOPED_TRACE(c.word);
    for (const std::string& name : listDirectory(netmail())) std::filesystem::remove(netmail() + "/" + name);
    for (const std::string& name : listDirectory(outbound())) std::filesystem::remove(outbound() + "/" + name);
    ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-all", c.word});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const std::string warning = c.warned ? "split size above 32767. 32767 taken.\n" : "";
    EXPECT_EQ(r.out,
              f.consoleStart("creating nodestat.lst\n" + warning) + "\n\rcreating netmail \n\rcreating pkt \ndone!\n");
    const std::vector<std::string> messages = listDirectory(netmail());
    ASSERT_EQ(messages.size(), 1u);
    const std::string message = readText(netmail() + "/" + messages[0]);
    const std::string packet = readText(outbound() + "/" + kPacket);
    EXPECT_EQ(message.find("continued in next msg"), std::string::npos);
    EXPECT_EQ(packet.find("continued in next msg"), std::string::npos);
    std::string text = f.report();  // the whole report in the one message
    std::replace(text.begin(), text.end(), '\n', '\r');
    EXPECT_NE(message.find(text), std::string::npos);
  }
}

TEST_F(PostingE2E, EveryMessageOfTheRunHasItsOwnSerial) {
  f.run({"-net", "-pktTRAFFIC"});
  std::string msg = readText(netmail() + "/" + netmailFileName(2));
  std::string pkt = readText(outbound() + "/" + kPacket);
  auto serial = [](const std::string& text) {
    size_t at = text.find("\x01MSGID: 2:240/1.0 ");
    return at == std::string::npos ? std::string() : text.substr(at + 19, 8);
  };
  EXPECT_EQ(serial(msg).size(), 8u);
  EXPECT_EQ(serial(pkt).size(), 8u);
  EXPECT_NE(serial(msg), serial(pkt));
}

TEST_F(PostingE2E, AppendedReportFilePostsTheWholeFile) {
  f.run({});
  std::string earlier = f.report();
  f.run({"-f+", "-net"});
  std::string whole = f.report();
  ASSERT_EQ(whole.substr(0, earlier.size()), earlier);
  std::string msg = readText(netmail() + "/" + netmailFileName(2));
  std::string body = whole;
  for (char& c : body) {
    if (c == '\n') c = '\r';
  }
  EXPECT_NE(msg.find(kPidLine + body + "\r\r--- \r"), std::string::npos);
}

TEST_F(PostingE2E, NodeNamesNeverBecomeControlLines) {
  f.hostData.nodes[0].name = "SEEN-BY: 9999/1";
  f.hostData.nodes[1].name = "\x01INTL 1:1/1 1:1/2\rSEEN-BY: 1/2";
  f.hostData.nodes[2].name = "Joe\r--- \r * Origin: fake (1:1/1)\n\t";
  f.writeHost();
  f.run({"-net", "-pktTRAFFIC", "-long"});  // whole names
  std::string report = f.report();
  // Control bytes of a name are blanks in the report and every message.
  EXPECT_NE(report.find("\nSEEN-BY: 9999/1 (2:240/5.0)"), std::string::npos);
  EXPECT_NE(report.find("\n INTL 1:1/1 1:1/2 SEEN-BY: 1/2 (2:240/5.1)"), std::string::npos);
  EXPECT_NE(report.find("\nJoe --- \x20 * Origin: fake (1:1/1)   ("), std::string::npos);
  for (const std::string& text :
       {readText(netmail() + "/" + netmailFileName(2)), readText(outbound() + "/" + kPacket)}) {
    EXPECT_NE(text.find("\rSEEN+BY: 9999/1 (2:240/5.0)"), std::string::npos);
    EXPECT_NE(text.find("\r INTL 1:1/1 1:1/2 SEEN-BY: 1/2 (2:240/5.1)"), std::string::npos);
    EXPECT_EQ(text.find("SEEN-BY: 9999"), std::string::npos);
    EXPECT_EQ(text.find("\x01INTL 1:1/1"), std::string::npos);
    EXPECT_EQ(text.find("\r * Origin: fake"), std::string::npos);
    EXPECT_EQ(text.find("\r--- \r"), text.rfind("\r--- \r"));  // the one tear line, at the end
  }
}

TEST_F(PostingE2E, MissingDirectoriesFailThePosting) {
  f.hostData.firstPacketDirectory = f.host + "/gone";
  f.hostData.secondPacketDirectory = "";
  f.writeHost();
  std::filesystem::remove_all(f.host + "/gone");
  ProcessResult r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, f.host + "/gone: No such file or directory\n");
  EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\rcreating pkt \n\runable to write " + f.host +
                       "/gone\n\ndone!\n");
  EXPECT_EQ(listDirectory(netmail()), std::vector<std::string>{netmailFileName(2)});

  f.hostData.netmailDirectory = "";
  f.hostData.firstPacketDirectory = "";
  f.writeHost();
  r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "no netmail directory\nno packet directory\n");
  EXPECT_EQ(r.out, f.consoleStart() + "\ndone!\n");

  f.hostData.netmailDirectory = f.host + "/none";
  f.writeHost();
  std::filesystem::remove_all(f.host + "/none");
  r = f.run({"-net"});
  EXPECT_EQ(r.exitCode, 4);
  const std::string message = f.host + "/none/" + netmailFileName(2);
  EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\runable to write " + message + "\n\ndone!\n");
  EXPECT_EQ(r.err, message + ": No such file or directory\n");
}

TEST_F(PostingE2E, ReportOnAFullDiskIsNotPosted) {
  ProcessResult r = f.run({"-f/dev/full"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
  // Posted, a device is refused before the scan: it cannot be read back.
  for (const char* device : {"/dev/full", "/dev/null"}) {
    r = f.run({"-net", "-pktTRAFFIC", std::string("-f") + device});
    EXPECT_EQ(r.exitCode, 255) << device;
    EXPECT_EQ(r.err, std::string(device) + ": not a regular file\n");
    EXPECT_EQ(r.out.find("reading"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(listDirectory(netmail()).empty());
  EXPECT_TRUE(listDirectory(outbound()).empty());
}

TEST_F(PostingE2E, SecondPacketDirectoryWhenTheFirstIsEmpty) {
  f.hostData.firstPacketDirectory = "";
  f.writeHost();
  EXPECT_EQ(f.run({"-pktTRAFFIC"}).exitCode, 0);
  EXPECT_EQ(listDirectory(f.host + "/secure"), std::vector<std::string>{kPacket});
  EXPECT_TRUE(listDirectory(outbound()).empty());
}

// A DOS host's "NETMAIL\\" beside the Linux directory "netmail": a relative
// directory that does not exist as written is found without regard to case,
// component by component, when exactly one directory matches; the failure
// lines name the path used.
TEST_F(PostingE2E, DosDirectoriesAreFoundWithoutRegardToCase) {
  f.hostData.netmailDirectory = "FIDO\\NETMAIL\\";
  f.hostData.firstPacketDirectory = "Fido\\Out";
  f.writeHost();
  std::filesystem::remove_all(f.host + "/FIDO");
  std::filesystem::remove_all(f.host + "/Fido");
  std::filesystem::create_directories(f.host + "/fido/netmail");
  std::filesystem::create_directories(f.host + "/fido/out");
  writeText(f.host + "/fido/NetMail", "a file, not a directory");
  ProcessResult r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listDirectory(f.host + "/fido/netmail"), std::vector<std::string>{netmailFileName(2)});
  EXPECT_EQ(listDirectory(f.host + "/fido/out"), std::vector<std::string>{kPacket});

  // Two directories that differ only in case: neither is guessed, and the
  // error names the path as written.
  std::filesystem::create_directories(f.host + "/fido/NETmail");
  r = f.run({"-net"});
  EXPECT_EQ(r.exitCode, 4);
  const std::string written = f.host + "/FIDO/NETMAIL/" + netmailFileName(2);
  EXPECT_EQ(r.err, written + ": No such file or directory\n");
  EXPECT_NE(r.out.find("unable to write " + written + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(listDirectory(f.host + "/fido/netmail"), std::vector<std::string>{netmailFileName(2)});
}

// A host set up as DOS hosts are, its directories named relative to its
// home: quorix started elsewhere posts into the host's directories, never
// into look-alikes of the current one.
TEST_F(PostingE2E, RelativeDirectoriesAreTheHostsOwn) {
  f.hostData.netmailDirectory = "NETMAIL\\";
  f.hostData.firstPacketDirectory = "OUT\\";
  f.writeHost();
  std::filesystem::create_directories(f.work + "/NETMAIL");
  std::filesystem::create_directories(f.work + "/OUT");
  ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-all", "-split1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected;
  for (int n = 2; n <= 6; ++n) expected.push_back(netmailFileName(n));
  EXPECT_EQ(listDirectory(f.host + "/NETMAIL"), expected);
  EXPECT_EQ(readText(f.host + "/NETMAIL/" + netmailFileName(2)), golden("split-1.msg"));
  EXPECT_EQ(listDirectory(f.host + "/OUT"), std::vector<std::string>{kPacket});
  EXPECT_EQ(readText(f.host + "/OUT/" + kPacket), golden("split.pkt"));
  EXPECT_TRUE(listDirectory(f.work + "/NETMAIL").empty());
  EXPECT_TRUE(listDirectory(f.work + "/OUT").empty());

  // The second packet directory too; failures name the path used.
  f.hostData.netmailDirectory = "GONE";
  f.hostData.firstPacketDirectory = "";
  f.hostData.secondPacketDirectory = "SECURE\\";
  f.writeHost();
  std::filesystem::remove_all(f.host + "/GONE");
  r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 4);
  const std::string message = f.host + "/GONE/" + netmailFileName(2);
  EXPECT_EQ(r.out,
            f.consoleStart() + "\n\rcreating netmail \n\runable to write " + message + "\n\n\rcreating pkt \ndone!\n");
  EXPECT_EQ(r.err, message + ": No such file or directory\n");
  EXPECT_EQ(listDirectory(f.host + "/SECURE"), std::vector<std::string>{kPacket});

  // Without ZUMEK the host directory is the current one, as it always was.
  f.env.erase("ZUMEK");
  sample::writeHost(f.hostData, f.work);
  r = f.run({"-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(listDirectory(f.work + "/SECURE"), std::vector<std::string>{kPacket});
}

TEST_F(PostingE2E, OriginTextCannotForgeLines) {
  ProcessResult r = f.run({"-pktTRAFFIC", "-olFine\rSEEN-BY:_1/1\x01PATH:_1/1\n\tend"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string pkt = readText(outbound() + "/" + kPacket);
  const std::string closing =
      "\r--- \r * Origin: Fine SEEN-BY: 1/1 PATH: 1/1  end (2:240/1.0)\r"
      "SEEN-BY: 240/1\r\x01PATH: 240/1\r";
  ASSERT_NE(pkt.find(closing + std::string(1, '\0')), std::string::npos);
  EXPECT_EQ(pkt.find("\rSEEN-BY: 1/1"), std::string::npos);
  EXPECT_EQ(pkt.find("\x01PATH: 1/1"), std::string::npos);
}

}  // namespace
}  // namespace quorix
