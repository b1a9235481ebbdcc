// The history's lock: waited for a bounded time, and never taken on a
// file that is not its own.
#include "history/history_lock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "env_wrapper.h"
#include "history/history_database.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// A clock whose every look is ten seconds after the last: a wait for a
// lock gives up after a few looks.
class StridingClock final : public FakeClock {
 public:
  uint64_t monotonicMicros() override { return micros += 10'000'000u; }
};

class StridingEnv final : public EnvWrapper {
 public:
  StridingEnv() : EnvWrapper(systemEnv()) {}
  Clock& clock() override { return clock_; }

 private:
  StridingClock clock_;
};

TEST(HistoryLock, AHolderThatKeepsItIsWaitedForAMinuteAtMost) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  HistoryLock held;
  ASSERT_TRUE(takeHistoryLock(systemEnv(), path, held).ok());
  ASSERT_TRUE(held.held());
  StridingEnv env;
  HistoryLock waiting;
  Status taken = takeHistoryLock(env, path, waiting);
  EXPECT_TRUE(taken.timedOut());
  EXPECT_EQ(taken.line(), historyLockPath(path) + ": still locked after 60 s, given up\n");
  EXPECT_FALSE(waiting.held());
  // A run that cannot have it keeps no history, and begins none.
  HistoryOpenResult opened = openHistory(env, path, "2026-12-25");
  EXPECT_FALSE(opened.database);
  EXPECT_TRUE(opened.status.timedOut());
  EXPECT_FALSE(fileExists(path));
  held.release();
  EXPECT_TRUE(takeHistoryLock(env, path, waiting).ok());
  EXPECT_TRUE(waiting.held());
}

// A run's close meets the lock held for good: it waits its minute, closes
// leaving the log (the run's transaction is in it, nothing is lost), and
// says what it waited for rather than end a minute late without a word.
TEST(HistoryLock, ACloseThatCannotHaveItTellsTheWait) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  HistoryOpenResult opened = openHistory(systemEnv(), path, "2026-12-25");
  ASSERT_TRUE(opened.database) << opened.status.text();
  ASSERT_TRUE(opened.database->exec("INSERT INTO meta (key, value) VALUES ('kept', 1)").ok());
  HistoryLock held;
  ASSERT_TRUE(takeHistoryLock(systemEnv(), path, held).ok());
  StridingEnv env;
  Status closed = closeHistory(env, opened.database);
  EXPECT_FALSE(opened.database);
  EXPECT_TRUE(closed.timedOut());
  EXPECT_EQ(closed.line(), historyLockPath(path) + ": still locked after 60 s, given up\n");
  held.release();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM meta WHERE key = 'kept'", -1, &row, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(row, 0), 1);
  sqlite3_finalize(row);
  sqlite3_close(db);
}

// A link or a second name of another file at the lock's name: the run
// goes on without the lock rather than lock, or make, what it leads to.
TEST(HistoryLock, NoneOfAnotherFile) {
#ifdef _WIN32
  GTEST_SKIP() << "links are made by the POSIX tests";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  const std::string other = joinPath(dir.path(), "zumek.nd");
  writeText(other, "nodes");
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"a symbolic link", [&] { std::filesystem::create_symlink(other, historyLockPath(path)); }},
      {"a dangling link", [&] { std::filesystem::create_symlink(other + ".none", historyLockPath(path)); }},
      {"a hard link", [&] { std::filesystem::create_hard_link(other, historyLockPath(path)); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(historyLockPath(path));
    make();
    HistoryLock lock;
    EXPECT_TRUE(takeHistoryLock(systemEnv(), path, lock).ok());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fileExists(other + ".none"));
    EXPECT_EQ(readText(other), "nodes");
    std::unique_ptr<File> lease;
    EXPECT_TRUE(systemEnv().takeLease(other, lease).ok());  // nobody holds it
  }
}

}  // namespace
}  // namespace quorix
