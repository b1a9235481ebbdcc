// Count-down fault injection through the platform layer: the same run with
// the k-th open, read, seek, listing, write, sync, close or rename of one
// file failing, for k = 1, 2, ... until the run no longer reaches a k-th
// call. Each time the exit code and the error line are checked, no
// half-written message or packet may stand under a final name, and every
// node record is either as it was or completely reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "e2e_fixture.h"
#include "fido/file_names.h"
#include "fido/packet_format.h"
#include "platform/path.h"
#include "reset_check.h"
#include "run/run_driver.h"
#include "sample_host.h"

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
  const char* names[] = {"open",   "write",          "sync", "close", "link",
                         "rename", "directory sync", "read", "seek",  "listing"};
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
                  std::string::npos)
            << o.out;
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

// A posting is whole or not at all: a report of a few hundred nodes split
// into parts of a kilobyte, whose k-th read back fails somewhere in the
// series, publishes no part of it, and leaves no temporary file behind.
TEST(FaultInjection, ASeriesWhoseReportFailsPartWayPublishesNothing) {
  const std::string reportPath = "nodestat.lst";
  int hits = 0;
  for (int k = 2;; ++k) {
    FaultRun f;
    sample::Node model = f.host.hostData.nodes.front();
    f.host.hostData.nodes.clear();
    for (uint16_t n = 1; n <= 300; ++n) {
      model.address.node = n;
      f.host.hostData.nodes.push_back(model);
    }
    f.host.writeHost();
    f.env.faultError = EIO;
    Outcome o = f.run({"-net", "-split1", "-all"}, FaultOp::Read, k, reportPath);
    SCOPED_TRACE("read #" + std::to_string(k));
    if (!o.faultHit) break;
    ++hits;
    EXPECT_EQ(o.code, ExitCode::PostingFailed);
    EXPECT_NE(o.err.find(reportPath + ": " + systemErrorText(EIO)), std::string::npos) << o.err;
    EXPECT_TRUE(listDirectory(f.host.host + "/netmail").empty()) << listDirectory(f.host.host + "/netmail").size();
  }
  EXPECT_GE(hits, 3) << "the report is read back in fewer pieces than the test needs";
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
        EXPECT_EQ(now, resetNodeFileLike(was, now)) << "record " << r;
      }
    }
  }
}

// The process's working directory, given back when the test ends (the
// option file is named relative to it).
struct KeptWorkingDirectory {
  std::filesystem::path saved = std::filesystem::current_path();
  ~KeptWorkingDirectory() { std::filesystem::current_path(saved); }
};

// Every kind of call the run makes, failing as a failing disk fails it.
const FaultOp kEveryOp[] = {FaultOp::Open, FaultOp::Read,  FaultOp::Seek, FaultOp::List,   FaultOp::Write,
                            FaultOp::Sync, FaultOp::Close, FaultOp::Link, FaultOp::Rename, FaultOp::SyncDirectory};

// What a run leaves: its console, exit code and every file of the netmail
// and packet directories and of the work directory (the report, the option
// file), by their paths below the fixture's directory.
struct Leftover {
  ExitCode code;
  std::string out, err;
  std::map<std::string, std::string> files;
};

// A message's serial is given once: a run whose netmail failed after taking
// serials gives its packet the next ones. The serials are masked where
// published bytes are compared; everything else must be the same.
std::string withoutSerials(std::string bytes) {
  const std::string kludge = "\x01MSGID: ";
  for (size_t at = 0; (at = bytes.find(kludge, at)) != std::string::npos; ++at) {
    const size_t end = bytes.find('\r', at);
    if (end != std::string::npos && end >= at + kludge.size() + 8) bytes.replace(end - 8, 8, "########");
  }
  return bytes;
}

// A data file's bytes from before the run.
const std::string kOldDataFile = "the page of the run before\n";

Leftover leftover(FaultRun& f, const Outcome& o) {
  Leftover l{o.code, o.out, o.err, {}};
  for (const std::string& dir :
       {f.host.host + "/netmail", f.host.host + "/outbound", f.host.work, f.host.work + "/web"}) {
    for (const std::string& name : listDirectory(dir)) {
      const std::string path = dir + "/" + name;
      if (std::filesystem::is_directory(path)) continue;
      l.files[path.substr(f.host.dir.path().size())] = readText(path);
    }
  }
  return l;
}

// The walk over a whole run: for each file the run touches and each kind of
// call, the k-th call fails with each of `errors` in turn. A run either fails (non-zero exit, a
// line on the error stream) or gives what the fault-free run gives; what it
// publishes is always what the fault-free run publishes under that name; a
// node record is as it was or as the fault-free run leaves it.
void walkEveryFault(const std::vector<std::string>& args, const std::vector<std::string>& pathParts,
                    const std::function<void(FaultRun&)>& prepare, const std::vector<int>& errors = {EIO}) {
  KeptWorkingDirectory kept;
  FaultRun clean;
  prepare(clean);
  const std::string nodesBefore = clean.host.nodeFile();
  Leftover expected = leftover(clean, clean.run(args, FaultOp::Open, 0, ""));
  ASSERT_EQ(expected.code, ExitCode::Normal) << expected.err;
  for (std::string* text : {&expected.out, &expected.err}) {
    for (size_t at; (at = text->find(clean.host.dir.path())) != std::string::npos;) {
      text->replace(at, clean.host.dir.path().size(), "");
    }
  }
  const std::string nodesAfter = clean.host.nodeFile();
  for (int error : errors) {
    for (const std::string& part : pathParts) {
      for (FaultOp op : kEveryOp) {
        for (int k = 1;; ++k) {
          FaultRun f;
          prepare(f);
          f.env.faultError = error;
          Outcome o = f.run(args, op, k, part);
          if (!o.faultHit) break;
          // A name that is taken moves a message or packet to the next
          // name: published elsewhere than by the fault-free run, rightly.
          if (error == EEXIST && op == FaultOp::Link) continue;
          SCOPED_TRACE(part + " " + opName(op) + " #" + std::to_string(k) + " " + systemErrorText(error));
          const Leftover got = leftover(f, o);
          // The console names the fixture's directory, which each run has
          // anew.
          auto own = [&f](std::string text) {
            for (size_t at; (at = text.find(f.host.dir.path())) != std::string::npos;) {
              text.replace(at, f.host.dir.path().size(), "");
            }
            return text;
          };
          if (got.code == ExitCode::Normal) {
            EXPECT_EQ(own(got.out), expected.out);
            EXPECT_EQ(got.files.size(), expected.files.size());
            if (part != "quorix.ser") {
              EXPECT_EQ(own(got.err), expected.err);
              for (const auto& [path, bytes] : got.files) {
                EXPECT_TRUE(expected.files.count(path) && expected.files.at(path) == bytes) << path;
              }
              continue;
            }
            // A serial book that fails is a warning: the run posts with
            // serials of its own, all distinct, and its exit code stays. (The
            // lock's close after the book was renamed into place loses
            // nothing.)
            EXPECT_TRUE(got.err.empty() || own(got.err).find("quorix.ser: ") != std::string::npos) << got.err;
            for (const auto& [path, bytes] : got.files) {
              EXPECT_TRUE(expected.files.count(path) &&
                          withoutSerials(expected.files.at(path)) == withoutSerials(bytes))
                  << path;
            }
            continue;
          }
          EXPECT_NE(got.err, "") << "a failure without its line";
          for (const auto& [path, bytes] : got.files) {
            if (path.find("/web/") != std::string::npos) {
              // A data file is the fault-free one or the one it was to
              // replace; nothing half-written stays beside it.
              auto same = expected.files.find(path);
              ASSERT_NE(same, expected.files.end()) << "left behind: " << path;
              EXPECT_TRUE(bytes == same->second || bytes == kOldDataFile) << "a data file of other bytes: " << path;
              continue;
            }
            if (path.find("/netmail/") == std::string::npos && path.find("/outbound/") == std::string::npos) continue;
            auto same = expected.files.find(path);
            ASSERT_NE(same, expected.files.end()) << "published, but not by the fault-free run: " << path;
            EXPECT_TRUE(withoutSerials(bytes) == withoutSerials(same->second))
                << "published other bytes than the fault-free run: " << path;
          }
          const std::string nodes = f.host.nodeFile();
          ASSERT_EQ(nodes.size(), nodesBefore.size());
          for (size_t r = 0; r < nodes.size() / 512; ++r) {
            const std::string now = nodes.substr(512 * r, 512);
            EXPECT_TRUE(now == nodesBefore.substr(512 * r, 512) || now == nodesAfter.substr(512 * r, 512))
                << "record " << r;
          }
        }
      }
    }
  }
}

TEST(FaultInjection, EveryCallOfAPostedReportFailsSafely) {
  walkEveryFault({"-net", "-pktAREA", "-split1", "-all"},
                 {"zumek.cf", "zumek.nd", "nodestat.lst", joinPath("netmail", ""), "/netmail/",
                  joinPath("outbound", ""), "/outbound/", "quorix.ser"},
                 [](FaultRun&) {});
}

// The data files beside a posted report, one of them replacing an older
// file: every call on them failing in turn.
TEST(FaultInjection, EveryCallOfTheDataFilesFailsSafely) {
  const std::vector<std::string> parts = {joinPath("web", ""), "web/"};
  walkEveryFault({"-net", "-all", "--csv=web/n.csv", "--json=web/n.json", "--html=web/n.html"},
                 {parts.begin(), parts[0] == parts[1] ? parts.begin() + 1 : parts.end()}, [](FaultRun& f) {
                   std::filesystem::create_directories(f.host.work + "/web");
                   writeText(f.host.work + "/web/n.html", kOldDataFile);
                   std::filesystem::current_path(f.host.work);
                 });
}

// The same walks with the other reasons a call fails, the ones the
// platform layer turns into named conditions among them (a file not there,
// a name taken, no directory): a condition read wrongly would begin a
// serial book anew, take a failed publish for a taken name, or go on
// without the report.
TEST(FaultInjection, EveryCallFailsSafelyForEveryReason) {
  const std::vector<int> errors = {EACCES, ENOENT, EEXIST, ENOTDIR, EISDIR, ENOSPC, EINTR};
  walkEveryFault(
      {"-net", "-pktAREA", "-split1", "-all"},
      {"zumek.cf", "zumek.nd", "nodestat.lst", joinPath("netmail", ""), "/netmail/", joinPath("outbound", ""),
       "/outbound/", "quorix.ser"},
      [](FaultRun&) {}, errors);
  walkEveryFault(
      {"-reset", "-@nightly.opt"}, {"zumek.cf", "zumek.nd", "nightly.opt"},
      [](FaultRun& f) {
        writeText(f.host.work + "/nightly.opt", "; one node only\n-link2:240/5\n");
        std::filesystem::current_path(f.host.work);
      },
      errors);
}

TEST(FaultInjection, EveryCallOfAResetFromAnOptionFileFailsSafely) {
  walkEveryFault({"-reset", "-@nightly.opt"}, {"zumek.cf", "zumek.nd", "nightly.opt"}, [](FaultRun& f) {
    writeText(f.host.work + "/nightly.opt", "; one node only\n-link2:240/5\n");
    std::filesystem::current_path(f.host.work);
  });
}

// What each failing read, seek, listing or close gives, one row each.
TEST(FaultInjection, EachFailureGivesItsOutcome) {
  const std::string eio = std::string(": ") + systemErrorText(EIO) + "\n";
  struct Row {
    std::vector<std::string> args;
    FaultOp op;
    int k;
    std::string part;  // of the failing path
    ExitCode code;
    std::string err;  // below the fixture's directory
    size_t messages;  // published
    size_t packets;
  };
  const Row rows[] = {
      // The option file fails while read: a reset is cancelled, a report
      // goes on without it.
      {{"-reset", "-@nightly.opt"},
       FaultOp::Read,
       1,
       "nightly.opt",
       ExitCode::ResetCancelled,
       "nightly.opt" + eio,
       0,
       0},
      {{"-net", "-@nightly.opt"}, FaultOp::Read, 1, "nightly.opt", ExitCode::Normal, "nightly.opt" + eio, 1, 0},
      {{"-net"}, FaultOp::Read, 1, "zumek.cf", ExitCode::HostFileFailed, "/host/zumek.cf" + eio, 0, 0},
      {{"-net", "-pktAREA"}, FaultOp::Read, 1, "zumek.nd", ExitCode::HostFileFailed, "/host/zumek.nd" + eio, 0, 0},
      // The report read back or seeked while posting: that posting fails,
      // the other is made.
      {{"-net", "-pktAREA"},
       FaultOp::Read,
       1,
       "nodestat.lst",
       ExitCode::PostingFailed,
       "/work/nodestat.lst" + eio,
       0,
       1},
      {{"-net", "-pktAREA"},
       FaultOp::Read,
       3,
       "nodestat.lst",
       ExitCode::PostingFailed,
       "/work/nodestat.lst" + eio,
       1,
       0},
      {{"-net", "-pktAREA"},
       FaultOp::Seek,
       3,
       "nodestat.lst",
       ExitCode::PostingFailed,
       "/work/nodestat.lst" + eio,
       1,
       0},
      // The netmail directory's listing, or message 1's mark: no netmail.
      // The first listing is the guard's, which keeps the mail there from
      // being replaced by the report: without it no output can be told from
      // mail, and the report is refused.
      {{"-net", "-pktAREA"}, FaultOp::List, 1, "/netmail/", ExitCode::ReportFileFailed, "/host/netmail" + eio, 0, 0},
      {{"-net", "-pktAREA"}, FaultOp::List, 2, "/netmail/", ExitCode::PostingFailed, "/host/netmail" + eio, 0, 1},
      {{"-net", "-pktAREA"}, FaultOp::Read, 1, "1.msg", ExitCode::PostingFailed, "/host/netmail/1.msg" + eio, 0, 1},
      // A report file whose close fails.
      {{"-net"}, FaultOp::Close, 1, "nodestat.lst", ExitCode::ReportFileFailed, "/work/nodestat.lst" + eio, 1, 0},
      {{}, FaultOp::Close, 1, "nodestat.lst", ExitCode::ReportFileFailed, "/work/nodestat.lst" + eio, 0, 0},
      {{"-net", "-pktAREA"},
       FaultOp::Sync,
       1,
       "nodestat.lst",
       ExitCode::ReportFileFailed,
       "/work/nodestat.lst" + eio,
       0,
       0},
  };
  KeptWorkingDirectory kept;
  for (const Row& row : rows) {
    FaultRun f;
    SCOPED_TRACE(row.part + " " + opName(row.op) + " #" + std::to_string(row.k));
    std::filesystem::current_path(f.host.work);
    writeText(f.host.work + "/nightly.opt", "-link2:240/5\n");
    std::string mark(190, '\0');
    mark[184] = 9;
    writeText(f.host.host + "/netmail/1.msg", mark);
    const std::string nodesBefore = f.host.nodeFile();
    f.env.faultError = EIO;
    Outcome o = f.run(row.args, row.op, row.k, row.part);
    ASSERT_TRUE(o.faultHit);
    EXPECT_EQ(o.code, row.code);
    std::string err = o.err;
    for (size_t at; (at = err.find(f.host.dir.path())) != std::string::npos;) err.erase(at, f.host.dir.path().size());
    std::replace(err.begin(), err.end(), '\\', '/');  // Windows paths
    EXPECT_EQ(err, row.err);
    EXPECT_EQ(listDirectory(f.host.host + "/netmail").size(), 1 + row.messages);
    EXPECT_EQ(listDirectory(f.host.host + "/outbound").size(), row.packets);
    EXPECT_EQ(f.host.nodeFile(), nodesBefore);
    if (row.code == ExitCode::ResetCancelled) {
      EXPECT_NE(o.out.find("reset cancelled!\n"), std::string::npos);
    }
    if (row.part == "zumek.nd") {
      EXPECT_NE(o.out.find("report incomplete!\n"), std::string::npos) << o.out;
    }
    if ((row.part == "/netmail/" || row.part == "1.msg") && row.code == ExitCode::PostingFailed) {
      EXPECT_NE(o.out.find("\n\runable to write " + f.host.host + "/netmail\n"), std::string::npos) << o.out;
    }
    if (row.messages == 1) {
      EXPECT_TRUE(fileExists(f.host.host + "/netmail/" + netmailFileName(10)));
    }
  }
}

// A node file that fails part way through a reset: the records reset before
// the failure are written whole, none after it is touched. (Without the
// history: with it, the reset reads the file whole before it zeroes
// anything, and a read failing there resets nothing; see below.)
TEST(FaultInjection, ResetStopsWholeAtAFailingRead) {
  FaultRun f;
  // 300 records: more than one read of the node file's buffer.
  std::string nodes;
  const std::string sample = f.host.nodeFile();
  while (nodes.size() < 300 * 512) nodes += sample.substr(0, 512);
  writeText(f.host.host + "/zumek.nd", nodes);
  f.env.faultError = EIO;
  Outcome o = f.run({"-reset", "--no-history"}, FaultOp::Read, 2, "zumek.nd");
  ASSERT_TRUE(o.faultHit);
  EXPECT_EQ(o.code, ExitCode::HostFileFailed);
  EXPECT_EQ(o.err, joinPath(f.host.host, "zumek.nd") + ": " + systemErrorText(EIO) + "\n");
  const std::string after = f.host.nodeFile();
  ASSERT_EQ(after.size(), nodes.size());
  size_t reset = 0;
  for (size_t r = 0; r < 300; ++r) {
    const std::string now = after.substr(512 * r, 512);
    if (now == nodes.substr(512 * r, 512)) {
      EXPECT_EQ(after.substr(512 * r), nodes.substr(512 * r)) << "a record reset after an untouched one: " << r;
      break;
    }
    ++reset;
    EXPECT_EQ(now, resetNodeFileLike(nodes.substr(512 * r, 512), now)) << "record " << r;
  }
  EXPECT_EQ(reset, 128u);  // the records of the first read: 64 KiB
  EXPECT_EQ(o.out.find("done!"), std::string::npos);
}

// With the history, a reset reads the node file whole, keeping what it
// will zero, before it writes: a read failing on the way (the k-th, for
// every k of that reading) leaves the node file as it was.
TEST(FaultInjection, ResetWithHistoryTouchesNothingAtAFailingRead) {
  FaultRun f;
  std::string nodes;
  const std::string sample = f.host.nodeFile();
  while (nodes.size() < 300 * 512) nodes += sample.substr(0, 512);
  writeText(f.host.host + "/zumek.nd", nodes);
  f.env.faultError = EIO;
  for (int k = 1; k <= 3; ++k) {
    Outcome o = f.run({"-reset"}, FaultOp::Read, k, "zumek.nd");
    ASSERT_TRUE(o.faultHit) << k;
    EXPECT_EQ(o.code, ExitCode::HostFileFailed) << k;
    EXPECT_EQ(f.host.nodeFile(), nodes) << k;
  }
}

}  // namespace
}  // namespace quorix
