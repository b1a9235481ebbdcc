// The history's database as a run opens it, and the file a run that found
// it damaged sets aside: the one it opened, never one begun since.
#include "history/history_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "env_wrapper.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// Another run sets the history aside and a third begins a new one just as
// this run has opened the old one, before it looks at what it opened.
class ReplacedAfterOpen final : public EnvWrapper {
 public:
  ReplacedAfterOpen(const std::string& path, int replaceAtLook)
      : EnvWrapper(systemEnv()), path_(path), replaceAt_(replaceAtLook) {}
  Status identify(const std::string& path, FileIdentity& identity) override {
    if (path == path_ && ++looks_ == replaceAt_) {
      EXPECT_EQ(std::rename(path_.c_str(), (path_ + ".damaged-elsewhere").c_str()), 0);
      writeText(path_, "");  // the new history, made by another run
      EXPECT_TRUE(target().identify(path_, replaced_).ok());
    }
    return target().identify(path, identity);
  }
  const FileIdentity& replaced() const { return replaced_; }

 private:
  std::string path_;
  int replaceAt_;
  int looks_ = 0;
  FileIdentity replaced_;
};

TEST(HistoryDatabase, ARunSetsAsideOnlyTheFileItOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file SQLite has open: the history cannot be replaced under the run";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  {
    HistoryOpenResult made = openHistory(systemEnv(), path, "2026-12-25");
    ASSERT_TRUE(made.database) << made.status.text();
  }
  // The first look is at the name before the open, the second at the file
  // opened.
  ReplacedAfterOpen env(path, 2);
  HistoryOpenResult opened = openHistory(env, path, "2026-12-25");
  ASSERT_TRUE(opened.database) << opened.status.text();
  ASSERT_TRUE(env.replaced().exists);
  const FileIdentity kept = opened.database->identity();
  opened.database.reset();
  // The run found its history damaged: the new one stays where it is.
  std::vector<SetAside> moved;
  EXPECT_TRUE(setAsideHistory(env, path, kept, "damaged", moved).ok());
  EXPECT_TRUE(moved.empty());
  EXPECT_TRUE(fileExists(path));
}

// A file system that gives no locks: the history's lock cannot be had.
class WithoutLocks : public EnvWrapper {
 public:
  WithoutLocks() : EnvWrapper(systemEnv()) {}
  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    lease.reset();
    return Status::systemError(path, ENOLCK);
  }
};

// Twenty runs at once, on a file system without locks, meet a history of
// an earlier schema: each judges the file it opened, and one sets it
// aside and begins a new history while another, having judged the old
// file too, is about to set aside what stands at the name. The new
// history is not that file. (With locks, the history's lock keeps the
// other runs out until this one is done.)
class BegunAfterJudged final : public WithoutLocks {
 public:
  explicit BegunAfterJudged(const std::string& path) : path_(path) {}
  Status identify(const std::string& path, FileIdentity& identity) override {
    // The first look is at the name before the open; the next call, of
    // either kind, comes once the open file has been judged.
    if (path == path_ && looks_++ > 0) replace();
    return target().identify(path, identity);
  }
  Status exists(const std::string& path) override {
    if (looks_ > 0) replace();
    return target().exists(path);
  }
  const FileIdentity& begun() const { return begun_; }

 private:
  void replace() {
    if (replaced_) return;
    replaced_ = true;
    EXPECT_EQ(std::rename(path_.c_str(), (path_ + ".damaged-by-another-run").c_str()), 0);
    WithoutLocks another;
    HistoryOpenResult made = openHistory(another, path_, "2026-12-25");
    EXPECT_TRUE(made.database) << made.status.text();
    EXPECT_TRUE(target().identify(path_, begun_).ok());
  }
  std::string path_;
  int looks_ = 0;
  bool replaced_ = false;
  FileIdentity begun_;
};

TEST(HistoryDatabase, AnEarlierSchemaSetAsideLeavesTheHistoryBegunSince) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file SQLite has open: the history cannot be replaced under the run";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  {
    HistoryOpenResult made = openHistory(systemEnv(), path, "2026-12-25");
    ASSERT_TRUE(made.database) << made.status.text();
    ASSERT_TRUE(made.database->exec("PRAGMA user_version=1").ok());
  }
  BegunAfterJudged env(path);
  HistoryOpenResult opened = openHistory(env, path, "2026-12-25");
  ASSERT_TRUE(env.begun().exists);
  EXPECT_TRUE(opened.database) << opened.status.text();
  EXPECT_TRUE(opened.setAside.empty());
  FileIdentity now;
  ASSERT_TRUE(systemEnv().identify(path, now).ok());
  EXPECT_TRUE(sameIdentity(now, env.begun()));
}

// Another run, which opens the history while the lock is held: tells
// when it has found the lock held and waits for it.
class WaitingRun final : public EnvWrapper {
 public:
  WaitingRun() : EnvWrapper(systemEnv()) {}
  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    Status taken = target().takeLease(path, lease);
    if (taken.isLockHeld()) {
      std::lock_guard<std::mutex> hold(mutex_);
      foundHeld_ = true;
      changed_.notify_all();
    }
    return taken;
  }
  void opened() {
    std::lock_guard<std::mutex> hold(mutex_);
    opened_ = true;
    changed_.notify_all();
  }
  // Until the run has opened the history or waits for the lock.
  void awaitOpenedOrWaiting() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return foundHeld_ || opened_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool foundHeld_ = false;
  bool opened_ = false;
};

// A run begins a new history the moment the damaged one's name is free,
// while the run that set it aside is still moving its log and shared
// memory: those the new history has made then would be taken for the old
// one's. The history's lock holds that run until the set-aside is done;
// without it, the run opens between the moves.
class BegunWhileSetAside final : public EnvWrapper {
 public:
  explicit BegunWhileSetAside(const std::string& path) : EnvWrapper(systemEnv()), path_(path) {}
  ~BegunWhileSetAside() override { awaitBegun(); }
  Status linkNoReplace(const std::string& from, const std::string& to) override {
    Status status = target().linkNoReplace(from, to);
    if (from == path_ && status.ok() && !other_.joinable()) {
      other_ = std::thread([this] {
        begun_ = openHistory(waiting_, path_, "2026-12-25").database;
        for (const char* companion : kHistoryCompanions) {
          EXPECT_TRUE(target().identify(path_ + companion, companions_.emplace_back()).ok());
        }
        waiting_.opened();
      });
      waiting_.awaitOpenedOrWaiting();
    }
    return status;
  }
  // The other run, once it has opened the history.
  HistoryDatabase* awaitBegun() {
    if (other_.joinable()) other_.join();
    return begun_.get();
  }
  const std::vector<FileIdentity>& companions() const { return companions_; }

 private:
  std::string path_;
  WaitingRun waiting_;
  std::thread other_;
  std::unique_ptr<HistoryDatabase> begun_;
  std::vector<FileIdentity> companions_;
};

TEST(HistoryDatabase, ASetAsideLeavesTheLogOfAHistoryBegunMeanwhile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file SQLite has open: the new history's log cannot be moved";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  writeText(path, std::string(4096, 'x'));  // not a database
  BegunWhileSetAside env(path);
  HistoryOpenResult opened = openHistory(env, path, "2026-12-25");
  HistoryDatabase* begun = env.awaitBegun();
  ASSERT_TRUE(begun);
  ASSERT_EQ(opened.setAside.size(), 1u);
  EXPECT_EQ(opened.setAside[0].path, path);
  size_t c = 0;
  for (const char* companion : kHistoryCompanions) {
    FileIdentity now;
    ASSERT_TRUE(systemEnv().identify(path + companion, now).ok());
    EXPECT_TRUE(now.exists && sameIdentity(now, env.companions()[c++])) << companion;
  }
  // Both runs write the one new history.
  ASSERT_TRUE(opened.database) << opened.status.text();
  EXPECT_TRUE(begun->exec("INSERT INTO meta (key, value) VALUES ('a', 1)").ok());
  EXPECT_TRUE(opened.database->exec("INSERT INTO meta (key, value) VALUES ('b', 2)").ok());
  EXPECT_TRUE(begun->exec("INSERT INTO meta (key, value) VALUES ('c', 3)").ok());
}

// A run still has the history open when another sets it aside and a
// third begins a new one; the first run's close must not fold and remove
// the log and shared memory by their names, which are the new history's.
// (SQLite looks whether the file has moved before it removes them; the
// close under the history's lock makes that look and the removal one step
// that no set-aside comes between.)
TEST(HistoryDatabase, AHistorySetAsideMeanwhileIsClosedLeavingTheNewOnesLog) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file SQLite has open: the history cannot be set aside under the run";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  HistoryOpenResult first = openHistory(systemEnv(), path, "2026-12-25");
  ASSERT_TRUE(first.database) << first.status.text();
  ASSERT_TRUE(first.database->exec("INSERT INTO meta (key, value) VALUES ('old', 1)").ok());
  std::vector<SetAside> moved;
  ASSERT_TRUE(setAsideHistory(systemEnv(), path, first.database->identity(), "damaged", moved).ok());
  ASSERT_FALSE(moved.empty());
  HistoryOpenResult begun = openHistory(systemEnv(), path, "2026-12-25");
  ASSERT_TRUE(begun.database) << begun.status.text();
  ASSERT_TRUE(begun.database->exec("INSERT INTO meta (key, value) VALUES ('new', 2)").ok());
  std::vector<FileIdentity> companions;
  for (const char* companion : kHistoryCompanions) {
    ASSERT_TRUE(systemEnv().identify(path + companion, companions.emplace_back()).ok());
    ASSERT_TRUE(companions.back().exists) << companion;
  }
  EXPECT_TRUE(closeHistory(systemEnv(), first.database).ok());
  size_t c = 0;
  for (const char* companion : kHistoryCompanions) {
    FileIdentity now;
    ASSERT_TRUE(systemEnv().identify(path + companion, now).ok());
    EXPECT_TRUE(now.exists && sameIdentity(now, companions[c++])) << companion;
  }
  // The first run's row stays with the file set aside, in its log.
  EXPECT_TRUE(closeHistory(systemEnv(), begun.database).ok());
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open_v2(moved[0].movedTo.c_str(), &old, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* row = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(old, "SELECT count(*) FROM meta WHERE key = 'old'", -1, &row, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(row, 0), 1);
  sqlite3_finalize(row);
  sqlite3_close(old);
}

}  // namespace
}  // namespace quorix
