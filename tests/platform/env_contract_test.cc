// The promises of the Env that hold for every implementation alike, kept
// by the real platform file the build took (posix_env.cc, or win32_env.cc
// under wine) and by the in-memory Env that the fuzzers and unit tests
// use: open modes and their errors, the move into place without
// replacing, the replace by rename, the directory search and listing.
// What only a real file system has (sharing against another program,
// devices, hidden files, links) is in platform_contract_test.cc.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "memory_env.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// One Env under test and a directory of its own to work in.
struct EnvUnderTest {
  virtual ~EnvUnderTest() = default;
  virtual Env& env() = 0;
  virtual std::string root() = 0;
  // Makes a directory below the root.
  virtual void makeDirectory(const std::string& path) = 0;
};

struct SystemEnvUnderTest : EnvUnderTest {
  TempDir dir;
  Env& env() override { return systemEnv(); }
  std::string root() override { return dir.path(); }
  void makeDirectory(const std::string& path) override { std::filesystem::create_directories(path); }
};

struct MemoryEnvUnderTest : EnvUnderTest {
  MemoryEnv memory;
  MemoryEnvUnderTest() { memory.directories = {".", root()}; }
  Env& env() override { return memory; }
  std::string root() override { return joinPath("/mem", "host"); }
  void makeDirectory(const std::string& path) override { memory.directories.insert(path); }
};

using EnvMaker = std::function<std::unique_ptr<EnvUnderTest>()>;

class EnvContract : public ::testing::TestWithParam<EnvMaker> {
 protected:
  void SetUp() override { under_ = GetParam()(); }
  Env& env() { return under_->env(); }
  std::string root() { return under_->root(); }
  std::string path(const std::string& name) { return joinPath(root(), name); }
  void makeDirectory(const std::string& name) { under_->makeDirectory(path(name)); }

  void write(const std::string& at, const std::string& text, OpenMode mode = OpenMode::Create) {
    std::unique_ptr<File> opened;
    const Status openedStatus = env().open(at, mode, Share::Any, opened);
    ASSERT_NE(opened, nullptr) << openedStatus.line();
    ASSERT_TRUE(opened->write(text.data(), text.size()).ok());
    ASSERT_TRUE(opened->close().ok());
  }
  // The file's bytes through the Env; "<none>" when it cannot be opened.
  std::string read(const std::string& at) {
    std::unique_ptr<File> opened = openFile(env(), at, OpenMode::Read, Share::Any);
    if (!opened) return "<none>";
    std::string text(4096, '\0');
    size_t got = 0;
    EXPECT_TRUE(readFully(*opened, text.data(), text.size(), got).ok());
    text.resize(got);
    opened->close().ignore();
    return text;
  }
  std::set<std::string> names(const std::string& directory, std::string_view pattern) {
    std::vector<std::string> listed;
    Status status = env().listFiles(directory, pattern, listed);
    EXPECT_TRUE(status.ok()) << status.line();
    return std::set<std::string>(listed.begin(), listed.end());
  }

 private:
  std::unique_ptr<EnvUnderTest> under_;
};

TEST_P(EnvContract, OpenModesAndTheirErrors) {
  const std::string report = path("report");
  EXPECT_EQ(openStatus(env(), report, OpenMode::Read, Share::Any).error(), ENOENT);
  EXPECT_EQ(openStatus(env(), joinPath(path("none"), "x"), OpenMode::Create, Share::Any).error(), ENOENT);
  makeDirectory("netmail");
  EXPECT_EQ(openStatus(env(), path("netmail"), OpenMode::Read, Share::DenyWrite).error(), EISDIR);
  write(report, "first");
  EXPECT_EQ(openStatus(env(), report, OpenMode::CreateNew, Share::Any).error(), EEXIST);
  write(report, "+more", OpenMode::Append);
  EXPECT_EQ(read(report), "first+more");
  {
    // Kept until cut: the report file's pattern.
    std::unique_ptr<File> kept = openFile(env(), report, OpenMode::CreateOrKeep, Share::DenyAllWait);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->regular());
    EXPECT_EQ(read(report), "first+more");
    ASSERT_TRUE(kept->truncate().ok());
    ASSERT_TRUE(kept->write("ours", 4).ok());
    ASSERT_TRUE(kept->close().ok());
  }
  EXPECT_EQ(read(report), "ours");
  write(report, "");
  EXPECT_EQ(read(report), "");
  EXPECT_TRUE(env().exists(report).ok());
  EXPECT_TRUE(env().exists(path("netmail")).ok());
  EXPECT_EQ(env().exists(path("missing")).error(), ENOENT);
  NameKind kind = NameKind::Other;
  ASSERT_TRUE(env().nameKind(path("missing"), kind).ok());
  EXPECT_EQ(kind, NameKind::Missing);
  ASSERT_TRUE(env().nameKind(report, kind).ok());
  EXPECT_EQ(kind, NameKind::Regular);
  ASSERT_TRUE(env().nameKind(path("netmail"), kind).ok());
  EXPECT_EQ(kind, NameKind::Directory);
}

TEST_P(EnvContract, MoveIntoPlaceNeverReplacesAndRenameDoes) {
  const std::string from = path(".new.tmp");
  const std::string taken = path("1.MSG");
  write(taken, "the host's message");
  write(from, "ours", OpenMode::CreateNew);
  EXPECT_EQ(env().linkNoReplace(from, taken).error(), EEXIST);
  EXPECT_EQ(read(taken), "the host's message");
  EXPECT_EQ(env().linkNoReplace(path("missing"), path("2.MSG")).error(), ENOENT);
  EXPECT_EQ(env().linkNoReplace(from, joinPath(path("none"), "2.MSG")).error(), ENOENT);

  ASSERT_TRUE(env().linkNoReplace(from, path("2.MSG")).ok());
  env().remove(from).ignore();  // gone already where the name was given by a rename
  EXPECT_EQ(read(path("2.MSG")), "ours");
  EXPECT_EQ(names(root(), "*.MSG"), (std::set<std::string>{"1.MSG", "2.MSG"}));

  // The serial book's pattern: a new book replaces the old by its name.
  write(path(".book.tmp"), "new book");
  ASSERT_TRUE(env().renameReplace(path(".book.tmp"), taken).ok());
  EXPECT_EQ(read(taken), "new book");
  EXPECT_EQ(read(path(".book.tmp")), "<none>");
  EXPECT_EQ(env().renameReplace(path(".gone.tmp"), taken).error(), ENOENT);

  EXPECT_TRUE(env().remove(path("2.MSG")).ok());
  EXPECT_EQ(env().remove(path("2.MSG")).error(), ENOENT);
}

TEST_P(EnvContract, SearchesAndListsDirectories) {
  for (const char* name : {"1.MSG", "12A.MSG", "3.MSGX", "4.MS", "readme.txt", ".pending.tmp"}) write(path(name), "");
  makeDirectory("netmail");
  makeDirectory("Out");
  // Files only, their dot names (pending temporaries) left out.
  EXPECT_EQ(names(root(), "*.MSG"), (std::set<std::string>{"1.MSG", "12A.MSG"}));
  EXPECT_EQ(names(root(), "*").size(), 5u);
  std::vector<std::string> listed{"stale"};
  EXPECT_EQ(env().listFiles(path("none"), "*.MSG", listed).error(), ENOENT);
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(names(path("netmail"), "*.MSG").empty());
  // By prefix, dot names too: the sweep of abandoned temporaries.
  ASSERT_TRUE(env().listByPrefix(root(), ".pend", listed).ok());
  EXPECT_EQ(listed, std::vector<std::string>{".pending.tmp"});

  ASSERT_TRUE(env().listDirectories(root(), listed).ok());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{"netmail", "Out"}));
  EXPECT_FALSE(env().listDirectories(path("none"), listed).ok());
  EXPECT_TRUE(env().syncDirectory(root()).ok());
  EXPECT_EQ(env().syncDirectory(path("none")).error(), ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Envs, EnvContract,
                         ::testing::Values(EnvMaker([] { return std::make_unique<SystemEnvUnderTest>(); }),
                                           EnvMaker([] { return std::make_unique<MemoryEnvUnderTest>(); })),
                         [](const ::testing::TestParamInfo<EnvMaker>& param) {
                           return param.index == 0 ? std::string("System") : std::string("Memory");
                         });

}  // namespace
}  // namespace quorix
