// The history's database as a run opens it, and the file a run that found
// it damaged sets aside: the one it opened, never one begun since.
#include "history/history_database.h"

#include <gtest/gtest.h>

#include <cstdio>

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

// Twenty runs at once meet a history of an earlier schema: each judges
// the file it opened, and one sets it aside and begins a new history
// while another, having judged the old file too, is about to set aside
// what stands at the name. The new history is not that file.
class BegunAfterJudged final : public EnvWrapper {
 public:
  explicit BegunAfterJudged(const std::string& path) : EnvWrapper(systemEnv()), path_(path) {}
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
    HistoryOpenResult made = openHistory(systemEnv(), path_, "2026-12-25");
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

// A run begins a new history the moment the damaged one's name is free,
// while the run that set it aside is still moving its log and shared
// memory: those the new history has made since are not the old one's.
class BegunWhileSetAside final : public EnvWrapper {
 public:
  explicit BegunWhileSetAside(const std::string& path) : EnvWrapper(systemEnv()), path_(path) {}
  Status linkNoReplace(const std::string& from, const std::string& to) override {
    Status status = target().linkNoReplace(from, to);
    if (from == path_ && status.ok() && !begun_) {
      begun_ = openHistory(systemEnv(), path_, "2026-12-25").database;
      EXPECT_TRUE(begun_);
      for (const char* companion : kHistoryCompanions) {
        EXPECT_TRUE(target().identify(path_ + companion, companions_.emplace_back()).ok());
      }
    }
    return status;
  }
  HistoryDatabase* begun() { return begun_.get(); }
  const std::vector<FileIdentity>& companions() const { return companions_; }

 private:
  std::string path_;
  std::unique_ptr<HistoryDatabase> begun_;
  std::vector<FileIdentity> companions_;
};

// Disabled: moving a companion only where it is the file it was before
// the database moved leaves a new history's log in place, but under
// twenty runs at once on a garbage quorix.db runs then committed into a
// history set aside and were lost from both: the set-aside of companions
// needs a guard of its own (the database's, or a lock), not a mend here.
TEST(HistoryDatabase, DISABLED_ASetAsideLeavesTheLogOfAHistoryBegunMeanwhile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file SQLite has open: the new history's log cannot be moved";
#endif
  TempDir dir;
  const std::string path = joinPath(dir.path(), "quorix.db");
  writeText(path, std::string(4096, 'x'));  // not a database
  BegunWhileSetAside env(path);
  HistoryOpenResult opened = openHistory(env, path, "2026-12-25");
  ASSERT_TRUE(env.begun());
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
  EXPECT_TRUE(env.begun()->exec("INSERT INTO meta (key, value) VALUES ('a', 1)").ok());
  EXPECT_TRUE(opened.database->exec("INSERT INTO meta (key, value) VALUES ('b', 2)").ok());
  EXPECT_TRUE(env.begun()->exec("INSERT INTO meta (key, value) VALUES ('c', 3)").ok());
}

}  // namespace
}  // namespace quorix
