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

}  // namespace
}  // namespace quorix
