// Faults survived by the real binary: full and read-only file systems for
// messages and packets, a reset killed at random moments, and hostile input
// files. Each gives a defined result and never damages a host file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "common/byte_codec.h"
#include "e2e_fixture.h"
#include "fido/file_names.h"
#include "platform/path.h"
#include "reset_check.h"

namespace quorix {
namespace {

// A small tmpfs at `path` for the life of the object; mounting needs root.
class ScratchMount {
 public:
  // A failed mount is only recorded, not thrown, so each test has to ask mounted() and skip
  // itself. Tests declare the mount after their HostFixture, so it is unmounted before the fixture
  // is destroyed.
  ScratchMount(const std::string& path, const std::string& options) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~ScratchMount() {
    // The lazy detach takes the mount out of the tree even if something still holds a file open on
    // it. Without a successful mount there is nothing of ours to unmount.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Remounting keeps the files already there, so a test can write its data first and then freeze
  // it.
  bool remountReadOnly() { return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Fills the file system at `dir` up to its last few bytes.
void fill(const std::string& dir, size_t leave) {
  std::string path = dir + "/filler";
  // Chunks halve from 1 MiB to 1 byte, and integer division then gives 0, which ends the loop. On
  // an empty 64k mount the 32 KiB step writes twice, fails, and cuts back to 32 KiB; 16 KiB gets
  // to 48 KiB, and so on up to 65535 bytes.
  for (size_t chunk = 1 << 20; chunk >= 1; chunk /= 2) {
    for (;;) {
      FILE* out = std::fopen(path.c_str(), "ab");
      std::string bytes(chunk, 'x');
      size_t wrote = std::fwrite(bytes.data(), 1, bytes.size(), out);
      // fwrite may only buffer a small chunk, so a full disk can first show when fclose flushes
      // it. fclose stands first in the condition so that the file is closed even after a short
      // write.
      bool ok = std::fclose(out) == 0 && wrote == bytes.size();
      if (!ok) {
        // A failed append may have left part of its chunk behind. Cutting a chunk off, or the
        // whole file if it is smaller, makes room that the smaller chunks then fill more closely.
        std::filesystem::resize_file(
            path, std::filesystem::file_size(path) - std::min<uintmax_t>(std::filesystem::file_size(path), chunk));
        break;
      }
    }
  }
  if (leave > 0) {
    auto size = std::filesystem::file_size(path);
    // The comparison keeps the unsigned subtraction from wrapping when the filler is no larger
    // than the room asked for.
    std::filesystem::resize_file(path, size > leave ? size - leave : 0);
  }
}

std::vector<std::string> withoutFiller(std::vector<std::string> names) {
  names.erase(std::remove(names.begin(), names.end(), "filler"), names.end());
  return names;
}

TEST(FaultE2E, FullDisksLeaveNoPartialMessageOrPacket) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;  // golden files and packet names of a fixed time
  HostFixture f;
  ScratchMount netmail(f.host + "/netmail", "size=64k");
  ScratchMount outbound(f.host + "/outbound", "size=64k");
  if (!netmail.mounted() || !outbound.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  // Room for a part or two of the report, not for all of them.
  fill(f.host + "/netmail", 6000);
  // Both outputs are asked for in one run, to show that a failed netmail does not stop the packet.
  ProcessResult r = f.run({"-net", "-pktTRAFFIC", "-all", "-split1"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.out.find("\n\runable to write " + f.host + "/netmail/"), std::string::npos) << r.out;
  std::vector<std::string> written = withoutFiller(listDirectory(f.host + "/netmail"));
  EXPECT_LT(written.size(), 5u);
  for (const std::string& name : written) {
    std::string msg = readText(f.host + "/netmail/" + name);
    // These eight bytes, the closing tear line and the final NUL, end a complete message, so a
    // file cut short by the full disk would fail here.
    EXPECT_EQ(msg.substr(msg.size() - 8), std::string("\r\r--- \r") + '\0') << name;
  }
  EXPECT_EQ(listDirectory(f.host + "/outbound").size(), 1u);  // the packet all the same

  // With the first run's packet gone, whatever is found at the end can only come from the second
  // run.
  std::filesystem::remove(f.host + "/outbound/" + listDirectory(f.host + "/outbound")[0]);
  // tmpfs hands out whole pages: with 4 KiB pages, a filler of 65535 - 3000 = 62535 bytes still
  // occupies all 16, so the packet finds no free page.
  fill(f.host + "/outbound", 3000);
  // Without -net the full netmail directory plays no part, and exit code 4 must come from the
  // packet alone.
  r = f.run({"-pktTRAFFIC", "-all", "-split1"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find(f.host + "/outbound/6b2a8860.PKT: No space left on device\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\n\runable to write " + f.host + "/outbound/6b2a8860.PKT\n"), std::string::npos) << r.out;
  EXPECT_TRUE(withoutFiller(listDirectory(f.host + "/outbound")).empty());
}

TEST(FaultE2E, ReadOnlyDirectories) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;  // golden files and packet names of a fixed time
  HostFixture f;
  ScratchMount netmail(f.host + "/netmail", "size=64k");
  ScratchMount outbound(f.host + "/outbound", "size=64k");
  // The order matters: remounting is tried only once both mounts are known to exist.
  if (!netmail.mounted() || !outbound.mounted() || !netmail.remountReadOnly() || !outbound.remountReadOnly()) {
    GTEST_SKIP() << "cannot mount a read-only tmpfs (needs root)";
  }
  ProcessResult r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 4);
  const std::string message = f.host + "/netmail/" + netmailFileName(2);
  const std::string packet = f.host + "/outbound/6b2a8860.PKT";
  // The whole console text is compared, which shows that the packet is still tried after the
  // netmail fails and that the run reaches its normal end.
  EXPECT_EQ(r.out, f.consoleStart() + "\n\rcreating netmail \n\runable to write " + message +
                       "\n\n\rcreating pkt \n\runable to write " + packet + "\n\ndone!\n");
  EXPECT_EQ(r.err, message + ": Read-only file system\n" + f.host + "/outbound/6b2a8860.PKT: Read-only file system\n");
  EXPECT_EQ(f.report(), golden("posted.lst"));
}

TEST(FaultE2E, ReadOnlyNodeFile) {
  HostFixture f;
  ScratchMount hostDir(f.dir.path() + "/rohost", "size=1m");
  if (!hostDir.mounted()) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
  // The host files must be written before the remount, as nothing can be written there afterwards.
  sample::writeHost(sample::sampleHost(f.dir.path() + "/rohost"), f.dir.path() + "/rohost");
  const std::string before = readText(f.dir.path() + "/rohost/zumek.nd");
  ASSERT_TRUE(hostDir.remountReadOnly());
  f.env["ZUMEK"] = f.dir.path() + "/rohost";
  ProcessResult r = f.run({"-reset"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.dir.path() + "/rohost/zumek.nd: Read-only file system\n");
  EXPECT_EQ(readText(f.dir.path() + "/rohost/zumek.nd"), before);
}

TEST(FaultE2E, ResetKilledAtRandomMomentsTearsNoRecord) {
  HostFixture f;
  // 200,000 records: the sample nodes over and over, each with its own counters.
  sample::Host big = f.hostData;
  std::vector<uint8_t> bytes;
  bytes.reserve(200000 * 512);
  std::vector<NodeRecord> samples;
  for (const sample::Node& node : f.hostData.nodes) samples.push_back(sample::nodeRecord(node));
  for (int i = 0; i < 200000; ++i) {
    NodeRecord record = samples[static_cast<size_t>(i) % samples.size()];
    // The 16-bit node number wraps, so record 65536 has number 0 again. The 32-bit counter does
    // not, and i + 1 keeps it nonzero even in record 0.
    store16(record.bytes.data() + 4, static_cast<uint16_t>(i));                   // node number
    store32(record.bytes.data() + kInboundOffset, static_cast<uint32_t>(i) + 1);  // messages in today
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
  }
  bytes.insert(bytes.end(), 100, 0x33);  // a trailing fragment
  const std::string original(bytes.begin(), bytes.end());
  std::mt19937 random(12345);
  int killedMidway = 0;
  // Round 0 runs to the end and measures how long a whole reset takes; the
  // later rounds are killed at random moments within that time.
  std::chrono::microseconds whole{0};
  for (int round = 0; round < 11; ++round) {
    // Each round starts from the full original, since the previous one left the file wholly or
    // partly reset.
    writeText(f.host + "/zumek.nd", original);
    std::string zumek = "ZUMEK=" + f.host;
    // posix_spawn takes arrays of mutable char pointers ended by a null pointer. The strings
    // behind them are locals of the round and outlive the call.
    char* envp[] = {zumek.data(), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    std::string program = QUORIX_BINARY;
    char* argv[] = {program.data(), const_cast<char*>("-reset"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, f.work.c_str());
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    auto started = std::chrono::steady_clock::now();
    if (round > 0) {
      // The delay runs from 0 to the whole measured time inclusive; the + 1 also avoids a modulo
      // by zero. If the child has already exited, it stays a zombie until waitpid, so its pid
      // cannot have passed to another process.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (round == 0) {
      whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The file is read only after waitpid, when the child can no longer write to it.
    std::string after = readText(f.host + "/zumek.nd");
    ASSERT_EQ(after.size(), original.size());
    ASSERT_EQ(after.substr(after.size() - 100), original.substr(original.size() - 100));
    size_t reset = 0;
    for (size_t r = 0; r < 200000; ++r) {
      const char* was = original.data() + 512 * r;
      const char* now = after.data() + 512 * r;
      // A record the reset had not reached is still byte for byte the old one. Any other must
      // equal a complete reset of it, so a mix of old and new bytes fails.
      if (std::memcmp(was, now, 512) == 0) continue;
      ++reset;
      const std::string record(now, 512);
      ASSERT_EQ(record, resetNodeFileLike(std::string(was, 512), record)) << "record " << r;
    }
    // Only a file with both old and reset records counts. The number depends on timing despite the
    // fixed seed, so it is reported and not asserted.
    if (reset > 0 && reset < 200000) ++killedMidway;
  }
  RecordProperty("killed_midway", killedMidway);
  std::printf("whole reset %lld us; %d of 10 kills landed midway through the records\n",
              static_cast<long long>(whole.count()), killedMidway);
}

TEST(FaultE2E, HostileInputGivesADefinedResult) {
  HostFixture f;
  std::mt19937 random(7);
  auto randomBytes = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  // Node files of random bytes, names without NUL among them.
  for (int i = 0; i < 5; ++i) {
    // The sizes are 20480 bytes plus 0, 37, 74, 111 or 148, so the first file is exactly 40
    // records and the others end in a fragment.
    writeText(f.host + "/zumek.nd", randomBytes(512 * 40 + static_cast<size_t>(i) * 37));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-all", "-net", "-pktX", "-split2"}, {"-long", "-e"}, {"-link*[a-z]*"}, {"-link2:*"}}) {
      ProcessResult r = f.run(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
  }
  f.writeHost();
  // Huge and binary option files.
  writeText(f.dir.path() + "/huge.opt", randomBytes(3 << 20));
  // Random bytes may happen to form options, so no particular exit code can be expected, only one
  // below 256.
  EXPECT_EQ(f.run({"-@" + f.dir.path() + "/huge.opt"}).exitCode < 256, true);
  // The NULs stand before -net on the second line; the body is built from sized strings, so they
  // reach the file instead of ending the text.
  writeText(f.dir.path() + "/lines.opt", std::string(100000, '-') + "\n" + std::string(5000, '\0') + "-net\n");
  EXPECT_EQ(f.run({"-@" + f.dir.path() + "/lines.opt"}).exitCode, 0);
  // A configuration of a few bytes: the rest counts as zero, version 0.
  writeText(f.host + "/zumek.cf", "abc");
  ProcessResult r = f.run({});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "wrong ZUMEK version!\n");
  std::string tiny(7, '\0');
  // This byte gets the file past the version check that stopped the three-byte one, so the run
  // goes on to the missing directories.
  tiny[6] = 1;
  writeText(f.host + "/zumek.cf", tiny);
  r = f.run({"-net", "-pktTRAFFIC"});
  EXPECT_EQ(r.exitCode, 4);  // no directories configured
  EXPECT_EQ(r.err, f.host +
                       "/zumek.cf: 7 bytes, shorter than the 12289 of a configuration; the rest read as zero\n"
                       "no netmail directory\nno packet directory\n");
  // A ZUMEK of thousands of characters.
  f.env["ZUMEK"] = std::string(5000, 'z');
  r = f.run({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, f.env["ZUMEK"] + "/zumek.cf: File name too long\n");
  // Patterns of stars and brackets.
  f.env["ZUMEK"] = f.host;
  // The seven-byte configuration must be replaced too, or the pattern runs below would still use
  // it.
  f.writeHost();
  // Long runs of stars can make a backtracking matcher take exponential time; open brackets and a
  // final backslash end the pattern in the middle of a construct.
  for (const std::string& link :
       {std::string(36, '*'), std::string(36, '['), std::string(18, '[') + std::string(18, ']'),
        std::string("*[*[*[*[*[*[*[*[*[*[*[*[*[*[*[*[*[*["), std::string(35, '*') + "\\"}) {
    r = f.run({"-link" + link, "-e"});
    EXPECT_EQ(r.exitCode, 0) << link;
  }
}

}  // namespace
}  // namespace quorix
