// Count-down fault injection through the platform layer: the same run with
// the k-th open, write, sync, close or rename of one output failing, for
// k = 1, 2, ... until the run no longer reaches a k-th call. Each time the
// exit code and the error line are checked, no half-written message or
// packet may stand under a final name, and every node record is either as
// it was or completely reset.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "fido/packet_format.h"
#include "platform/path.h"
#include "run/run_driver.h"

namespace quorix {
namespace {

struct Outcome {
  ExitCode code;
  std::string out, err;
  bool faultHit;
};

// The driver's run with the k-th operation `op` on a path holding
// `pathPart` failing.
class FaultRun : public DriverFixture {
 public:
  Outcome run(std::vector<std::string> args, FaultOp op, int k, const std::string& pathPart) {
    env.faultOp = op;
    env.faultAt = k;
    env.faultPathPart = pathPart;
    env.faultCalls = 0;
    ExitCode code = DriverFixture::run(std::move(args));
    return {code, env.outText, env.errText, env.faultCalls >= k};
  }

  // Every visible *.MSG is a whole message: header, text, tear line and NUL.
  void expectWholeMessages() {
    const std::string extension = netmailFileName(0).substr(1);
    for (const std::string& name : listDirectory(host.host + "/netmail")) {
      ASSERT_EQ(name.find(extension), name.size() - 4) << "a temporary file was left: " << name;
      std::string msg = readText(host.host + "/netmail/" + name);
      ASSERT_GT(msg.size(), 190u);
      EXPECT_EQ(msg.substr(msg.size() - 8), std::string("\r\r--- \r") + '\0') << name;
    }
  }

  // A visible packet is whole: it ends with a message's NUL and the end word.
  void expectWholePackets() {
    for (const std::string& name : listDirectory(host.host + "/outbound")) {
      ASSERT_EQ(name.find(".PKT"), name.size() - 4) << "a temporary file was left: " << name;
      std::string pkt = readText(host.host + "/outbound/" + name);
      EXPECT_EQ(pkt.substr(pkt.size() - 3), std::string(3, '\0')) << name;
    }
  }
};

const FaultOp kOps[] = {FaultOp::Open, FaultOp::Write, FaultOp::Sync, FaultOp::Close, FaultOp::Link};
const char* opName(FaultOp op) {
  const char* names[] = {"open", "write", "sync", "close", "link", "rename", "directory sync"};
  return names[static_cast<int>(op)];
}

TEST(FaultInjection, NetmailAndPacketNeverHalfWritten) {
  const std::vector<std::string> args = {"-net", "-pktTRAFFIC", "-all", "-split1"};
  for (const std::string& path : {joinPath("netmail", ""), joinPath("outbound", "")}) {
    for (FaultOp op : kOps) {
      for (int k = 1;; ++k) {
        FaultRun f;
        Outcome o = f.run(args, op, k, path);
        if (!o.faultHit) {
          EXPECT_EQ(o.code, ExitCode::Normal) << path << " " << opName(op) << " " << k;
          EXPECT_GT(k, 1) << path << " " << opName(op) << ": no such call";
          break;
        }
        SCOPED_TRACE(std::string(path) + " " + opName(op) + " #" + std::to_string(k));
        EXPECT_EQ(o.code, ExitCode::PostingFailed);
        if (path == joinPath("netmail", "")) {
          // The console names the message; the error line under it says why.
          const std::string unable = "\n\runable to write ";
          const size_t at = o.out.find(unable + joinPath(f.host.host + "/netmail", ""));
          ASSERT_NE(at, std::string::npos) << o.out;
          const size_t end = o.out.find('\n', at + unable.size());
          ASSERT_NE(end, std::string::npos) << o.out;
          const std::string message = o.out.substr(at + unable.size(), end - at - unable.size());
          EXPECT_NE(o.err.find(message + ": No space left on device\n"), std::string::npos) << o.err;
          // The packet is written all the same.
          EXPECT_EQ(listDirectory(f.host.host + "/outbound").size(), 1u);
        } else {
          EXPECT_NE(o.err.find(joinPath(f.host.host + "/outbound", "")), std::string::npos) << o.err;
          EXPECT_NE(o.err.find(": No space left on device\n"), std::string::npos) << o.err;
          EXPECT_TRUE(listDirectory(f.host.host + "/outbound").empty());
          EXPECT_EQ(listDirectory(f.host.host + "/netmail").size(), 5u);
        }
        f.expectWholeMessages();
        f.expectWholePackets();
        EXPECT_NE(o.out.find("\ndone!\n"), std::string::npos);
      }
    }
  }
}

// A message or packet whose directory cannot be synced is whole under its
// name, but not known to be durable: the posting fails, and a netmail stops
// at that part.
TEST(FaultInjection, DirectorySyncFailureFailsThePosting) {
  const std::vector<std::string> args = {"-net", "-pktTRAFFIC", "-all", "-split1"};
  for (const char* path : {"/netmail/", "/outbound/"}) {
    for (int k = 1;; ++k) {
      FaultRun f;
      Outcome o = f.run(args, FaultOp::SyncDirectory, k, path);
      if (!o.faultHit) {
        EXPECT_EQ(o.code, ExitCode::Normal) << path << " " << k;
        EXPECT_GT(k, 1) << path << ": no directory sync";
        break;
      }
      SCOPED_TRACE(std::string(path) + " #" + std::to_string(k));
      EXPECT_EQ(o.code, ExitCode::PostingFailed);
      if (std::string(path) == "/netmail/") {
        // Numbers start at 2: the k-th message is number k + 1.
        EXPECT_NE(o.out.find("\n\runable to write " + joinPath(f.host.host + "/netmail", netmailFileName(k + 1))),
                  std::string::npos) << o.out;
        EXPECT_EQ(listDirectory(f.host.host + "/netmail").size(), static_cast<size_t>(k));
        EXPECT_EQ(listDirectory(f.host.host + "/outbound").size(), 1u);
      } else {
        EXPECT_NE(o.err.find(": No space left on device\n"), std::string::npos) << o.err;
        EXPECT_EQ(listDirectory(f.host.host + "/outbound").size(), 1u);
        EXPECT_EQ(listDirectory(f.host.host + "/netmail").size(), 5u);
      }
      f.expectWholeMessages();
      f.expectWholePackets();
      EXPECT_NE(o.out.find("\ndone!\n"), std::string::npos);
    }
  }
}

TEST(FaultInjection, ReportFileFailureIsNeverPosted) {
  for (FaultOp op : {FaultOp::Open, FaultOp::Write}) {
    for (int k = 1;; ++k) {
      FaultRun f;
      Outcome o = f.run({"-net", "-pktTRAFFIC", "-all"}, op, k, "/work/nodestat.lst");
      if (!o.faultHit) break;
      SCOPED_TRACE(std::string(opName(op)) + " #" + std::to_string(k));
      EXPECT_EQ(o.code, ExitCode::ReportFileFailed);
      EXPECT_EQ(o.err, f.host.work + "/nodestat.lst: No space left on device\n");
      EXPECT_TRUE(listDirectory(f.host.host + "/netmail").empty());
      EXPECT_TRUE(listDirectory(f.host.host + "/outbound").empty());
    }
  }
}

TEST(FaultInjection, ResetRecordsAreWholeOrUntouched) {
  for (FaultOp op : {FaultOp::Open, FaultOp::Write, FaultOp::Sync, FaultOp::Close}) {
    for (int k = 1;; ++k) {
      FaultRun f;
      const std::string before = f.host.nodeFile();
      Outcome o = f.run({"-reset"}, op, k, "zumek.nd");
      if (!o.faultHit) break;
      SCOPED_TRACE(std::string(opName(op)) + " #" + std::to_string(k));
      EXPECT_EQ(o.code, ExitCode::HostFileFailed);
      EXPECT_EQ(o.err, joinPath(f.host.host, "zumek.nd") + ": No space left on device\n");
      std::string after = f.host.nodeFile();
      ASSERT_EQ(after.size(), before.size());
      for (size_t r = 0; r < after.size() / 512; ++r) {
        std::string was = before.substr(512 * r, 512);
        std::string now = after.substr(512 * r, 512);
        if (now == was) continue;
        std::string reset = was;
        std::fill(reset.begin() + 117, reset.begin() + 293, '\0');
        reset.replace(189, 4, now.substr(189, 4));
        reset.replace(277, 4, now.substr(277, 4));
        EXPECT_EQ(now, reset) << "record " << r;
      }
    }
  }
}

}  // namespace
}  // namespace quorix
