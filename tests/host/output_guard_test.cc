// The guard of every output, over the real file system of whichever
// platform file the build took (Linux, and Windows under wine): a protected
// file is refused under every name that leads to it, a file or name that is
// not protected is let through, and the state files are written only when
// they are quorix's own plain files.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "env_wrapper.h"
#include "host/output_guard.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

struct GuardHost {
  TempDir dir;
  std::string host = joinPath(dir.path(), "host");
  std::string work = joinPath(dir.path(), "work");
  std::string node = joinPath(host, "zumek.nd");
  std::string book = joinPath(host, "quorix.ser");  // not there yet
  std::string options = joinPath(work, "nightly-options.opt");
  GuardHost() {
    std::filesystem::create_directories(host);
    std::filesystem::create_directories(joinPath(host, "netmail"));
    std::filesystem::create_directories(work);
    writeText(node, "nodes");
    writeText(options, "-ld\n");
  }
  void protect(OutputGuard& guard) const {
    guard.protect(node, Guarded::HostFile);
    guard.protect(book, Guarded::HostFile);
    guard.protect(options, Guarded::OptionFile);
  }
};

std::string refusal(const OutputGuard& guard, const std::string& path, OutputKind output) {
  const Status allowed = guard.allow(path, output);
  return allowed.ok() ? std::string() : allowed.line();
}

TEST(OutputGuard, EveryNameOfAProtectedFileIsRefused) {
  GuardHost h;
  OutputGuard guard(systemEnv());
  h.protect(guard);
  const std::string sep = joinPath("", "");
  std::vector<std::pair<std::string, std::string>> cases = {
      {h.node, "is a host file, not a report file"},
      {h.host + sep + "." + sep + "zumek.nd", "is a host file, not a report file"},
      {h.host + sep + "netmail" + sep + ".." + sep + "zumek.nd", "is a host file, not a report file"},
      {h.host + sep + sep + "zumek.nd", "is a host file, not a report file"},
      // A file to be made is known by its directory and its name.
      {h.host + sep + "netmail" + sep + ".." + sep + "quorix.ser", "is a host file, not a report file"},
      {h.options, "is the option file, not a report file"},
  };
  const std::string hard = joinPath(h.work, "hard.lst");
  std::error_code linked;
  std::filesystem::create_hard_link(h.options, hard, linked);
  if (!linked) cases.push_back({hard, "is the option file, not a report file"});
#ifdef _WIN32
  // Names as Windows compares them: without case, trailing dots and blanks
  // dropped, and a file's short 8.3 name.
  cases.push_back({joinPath(h.host, "ZUMEK.ND"), "is a host file, not a report file"});
  cases.push_back({joinPath(h.host, "Quorix.Ser"), "is a host file, not a report file"});
  cases.push_back({joinPath(h.host, "quorix.ser. ."), "is a host file, not a report file"});
  char shortName[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameA(h.options.c_str(), shortName, sizeof shortName);
  if (length > 0 && length < sizeof shortName && h.options != shortName) {
    cases.push_back({shortName, "is the option file, not a report file"});
  }
#else
  const std::string link = joinPath(h.work, "link.lst");
  std::filesystem::create_symlink(h.node, link);
  cases.push_back({link, "is a host file, not a report file"});
  // A link to a file not there yet leads where the open would make it.
  const std::string dangling = joinPath(h.work, "dangling.lst");
  std::filesystem::create_symlink(h.book, dangling);
  cases.push_back({dangling, "is a host file, not a report file"});
#endif
  for (const auto& [path, why] : cases) EXPECT_EQ(refusal(guard, path, OutputKind::Report), path + ": " + why + "\n");
  EXPECT_EQ(refusal(guard, h.node, OutputKind::DataFile), h.node + ": is a host file, not a data file\n");
}

TEST(OutputGuard, OtherFilesAndNamesPass) {
  GuardHost h;
  OutputGuard guard(systemEnv());
  h.protect(guard);
  writeText(joinPath(h.work, "nodestat.lst"), "old report");
  for (const std::string& path :
       {joinPath(h.work, "nodestat.lst"), joinPath(h.work, "new.lst"), joinPath(h.host, "zumek.nd.bak"),
        joinPath(h.work, "quorix.ser"), joinPath(joinPath(h.work, "missing"), "x.lst")}) {
    EXPECT_EQ(refusal(guard, path, OutputKind::Report), "") << path;
  }
  // Where names have case, another case is another file.
  EXPECT_EQ(refusal(guard, joinPath(h.host, "ZUMEK.ND"), OutputKind::Report).empty(), namesHaveCase());
#ifdef _WIN32
  EXPECT_EQ(refusal(guard, "NUL", OutputKind::Report), "");
#else
  EXPECT_EQ(refusal(guard, "/dev/null", OutputKind::Report), "");
#endif
  // A data file named twice: the second is refused.
  guard.protect(joinPath(h.work, "n.csv"), Guarded::DataFile);
  EXPECT_EQ(refusal(guard, joinPath(h.work, "n.csv"), OutputKind::DataFile),
            joinPath(h.work, "n.csv") + ": is named for two data files\n");
}

// The files behind descriptors the run was started with: standard output's
// and the error stream's take a report through their stream (the caller's
// part), any other is refused outright.
class InheritingEnv : public EnvWrapper {
 public:
  InheritingEnv() : EnvWrapper(systemEnv()) {}
  std::vector<InheritedFile> files;
  std::vector<InheritedFile> inheritedFiles() override { return files; }
};

TEST(OutputGuard, FilesTheRunWasStartedWithAreRefused) {
  GuardHost h;
  const std::string log = joinPath(h.work, "cron.log");
  const std::string other = joinPath(h.work, "other.log");
  writeText(log, "line one\n");
  writeText(other, "kept\n");
  InheritingEnv env;
  for (auto [descriptor, path] : {std::pair{1, log}, std::pair{5, other}}) {
    InheritedFile file;
    file.descriptor = descriptor;
    ASSERT_TRUE(env.identify(path, file.identity).ok());
    env.files.push_back(file);
  }
  OutputGuard guard(env);
  guard.protectInherited();
  EXPECT_EQ(refusal(guard, log, OutputKind::Report), "");
  EXPECT_EQ(refusal(guard, log, OutputKind::DataFile), log + ": is a standard stream's file, not a data file\n");
  EXPECT_EQ(refusal(guard, other, OutputKind::Report),
            other + ": is a file the run was started with open, not a report file\n");
  EXPECT_EQ(refusal(guard, joinPath(h.work, "new.lst"), OutputKind::Report), "");
}

TEST(OutputGuard, StateFilesOnlyWhenTheyAreQuorixsOwn) {
  GuardHost h;
  OutputGuard guard(systemEnv());
  h.protect(guard);
  const std::string lock = joinPath(h.host, "quorix.lck");
  guard.protect(lock, Guarded::HostFile);
  auto refused = [&guard](const std::string& path) {
    const Status allowed = guard.allowStateFile(path);
    return allowed.ok() ? std::string() : allowed.line();
  };
  EXPECT_EQ(refused(lock), "") << "one not there yet";
  writeText(lock, std::string(6, '\0'));
  EXPECT_EQ(refused(lock), "") << "a plain file of one name";
  std::error_code linked;
  std::filesystem::create_hard_link(lock, joinPath(h.work, "other-name"), linked);
  if (!linked) {
    EXPECT_EQ(refused(lock), lock + ": has other names (hard links)\n");
  }
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);
  EXPECT_EQ(refused(lock), Status::systemError(lock, EISDIR).line());
  std::filesystem::remove(lock);
  // The option file in the lock's place (-@ naming it): never written.
  OutputGuard named(systemEnv());
  named.protect(h.options, Guarded::OptionFile);
  EXPECT_EQ(named.allowStateFile(h.options).line(), h.options + ": is the option file, not a state file\n");
#ifndef _WIN32
  std::filesystem::create_symlink(h.node, lock);
  EXPECT_EQ(refused(lock), lock + ": is a symbolic link\n");
#endif
  FileIdentity identity;
  ASSERT_TRUE(systemEnv().identify(h.node, identity).ok());
  EXPECT_TRUE(identity.exists && identity.regular);
  EXPECT_EQ(identity.kind, NameKind::Regular);
}

}  // namespace
}  // namespace quorix
