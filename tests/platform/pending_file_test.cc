#include "platform/pending_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "env_wrapper.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// Writes `text` into a new pending file of `directory` and completes it.
PendingFile completed(const std::string& directory, const std::string& text) {
  PendingFile file;
  Status status = createPendingFile(systemEnv(), directory, file);
  EXPECT_TRUE(status.ok()) << status.line();
  EXPECT_TRUE(file.stream);
  if (!file.stream) return file;
  file.stream->put(text);
  EXPECT_TRUE(completePendingFile(file).ok());
  return file;
}

// Publishing never replaces a name already taken: the existing file keeps
// its bytes and the new one stays pending under its hidden name until it
// is discarded or published under a free name. Replacing takes the old
// file's place in one step. Either way no temporary file stays behind.
TEST(PendingFile, PublishNeverReplacesAndReplaceDoes) {
  TempDir dir;
  writeText(dir.path() + "/2.msg", "the tosser's");

  PendingFile taken = completed(dir.path(), "quorix's");
  ASSERT_FALSE(taken.tempPath.empty());
  EXPECT_EQ(taken.tempPath.rfind(joinPath(dir.path(), "."), 0), 0u) << "not a hidden name: " << taken.tempPath;
  Status status = publishPendingFile(systemEnv(), taken, joinPath(dir.path(), "2.msg"));
  EXPECT_EQ(status.error(), EEXIST);
  EXPECT_EQ(readText(dir.path() + "/2.msg"), "the tosser's");
  EXPECT_TRUE(fileExists(taken.tempPath));
  EXPECT_TRUE(publishPendingFile(systemEnv(), taken, joinPath(dir.path(), "3.msg")).ok());
  EXPECT_TRUE(taken.tempPath.empty());
  EXPECT_EQ(readText(dir.path() + "/3.msg"), "quorix's");

  PendingFile book = completed(dir.path(), "new book");
  EXPECT_TRUE(replacePendingFile(systemEnv(), book, joinPath(dir.path(), "2.msg")).ok());
  EXPECT_TRUE(book.tempPath.empty());
  EXPECT_EQ(readText(dir.path() + "/2.msg"), "new book");

  PendingFile dropped = completed(dir.path(), "never published");
  discardPendingFile(systemEnv(), dropped);
  EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"2.msg", "3.msg"}));
}

// A pending file is held under its lock for as long as it is pending, also
// once its writing is completed: a sweep of its directory leaves it, and
// removes a file whose lock nobody holds. Where the file system gives no
// locks the sweep removes nothing and says how many it left.
TEST(PendingFile, SweepRemovesOnlyFilesWhoseLockItCanTake) {
  TempDir dir;
  PendingFile live = completed(dir.path(), "still being posted");
  ASSERT_TRUE(live.lease) << "the file system of the tests gives locks";
  const std::string abandoned = joinPath(dir.path(), ".quorix-elsewhere-12-0.tmp");
  // Written two minutes ago: a sweep leaves a file of the last minute,
  // whose run may not have locked it yet.
  auto left = [&abandoned] {
    writeText(abandoned, "a killed run's");
    std::filesystem::last_write_time(abandoned,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  };
  left();
  const std::string young = joinPath(dir.path(), ".quorix-elsewhere-13-0.tmp");
  writeText(young, "made a moment ago");
  writeText(joinPath(dir.path(), ".quorix-elsewhere-12-0.tmp.keep"), "not a temporary name");
  const SweepResult swept = removeAbandonedTemporaries(systemEnv(), dir.path());
  EXPECT_EQ(swept.removed, 1);
  EXPECT_EQ(swept.leftWithoutLocks, 0);
  EXPECT_FALSE(fileExists(abandoned));
  EXPECT_TRUE(fileExists(young));
  EXPECT_TRUE(fileExists(live.tempPath));

  struct NoLocks : EnvWrapper {
    NoLocks() : EnvWrapper(systemEnv()) {}
    Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
      lease.reset();
      return Status::systemError(path, ENOLCK);
    }
  } noLocks;
  left();
  const SweepResult kept = removeAbandonedTemporaries(noLocks, dir.path());
  EXPECT_EQ(kept.removed, 0);
  EXPECT_EQ(kept.leftWithoutLocks, 1);
  EXPECT_TRUE(fileExists(abandoned));
  const std::string livePath = live.tempPath;
  discardPendingFile(systemEnv(), live);
  EXPECT_FALSE(fileExists(livePath));
}

TEST(PendingFile, MissingDirectoryGivesNoStream) {
  TempDir dir;
  PendingFile file;
  Status status = createPendingFile(systemEnv(), dir.path() + "/none", file);
  EXPECT_FALSE(file.stream);
  EXPECT_EQ(status.error(), ENOENT);
}

// A sweep of a run whose clock is a day ahead takes every file for one
// older than a minute; a file it finds between its maker's open and lock
// is never removed from under its maker: every file made while such a
// sweep walks the directory is published whole.
TEST(PendingFile, ASweepOfAClockAheadRemovesNoFileBeingMade) {
  TempDir dir;
  class ClockAhead : public EnvWrapper {
   public:
    explicit ClockAhead(Env& target) : EnvWrapper(target) {
      fakeClock.seconds = target.clock().calendarSeconds() + 86400;
    }
    Clock& clock() override { return fakeClock; }
    FakeClock fakeClock;
  } ahead(systemEnv());
  std::atomic<bool> done{false};
  std::thread sweeper([&] {
    while (!done.load()) removeAbandonedTemporaries(ahead, dir.path());
  });
  int failed = 0;
  for (int i = 0; i < 1000 && failed == 0; ++i) {
    PendingFile file;
    Status status = createPendingFile(systemEnv(), dir.path(), file);
    if (status.ok()) {
      file.stream->put("a message");
      status = completePendingFile(file);
    }
    // A name of its own each time: on Windows a name removed while a sweep
    // still has the file open (by its temporary name, before the move)
    // stays taken until the sweep closes it.
    const std::string published = joinPath(dir.path(), std::to_string(i) + ".msg");
    if (status.ok()) status = publishPendingFile(systemEnv(), file, published);
    std::filesystem::remove(published);  // a directory of a few names: many sweeps a file
    if (!status.ok()) {
      ADD_FAILURE() << "file " << i << ": " << status.line();
      ++failed;
    }
    if (file.stream) discardPendingFile(systemEnv(), file);
  }
  done.store(true);
  sweeper.join();
}

}  // namespace
}  // namespace quorix
