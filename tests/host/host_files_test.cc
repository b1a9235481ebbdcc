#include "host/host_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// Every path of the host is composed from ZUMEK once: the host's own files
// as the host names them, quorix's state files joined to "." when ZUMEK
// names no directory.
TEST(HostFiles, PathsComposedOnceFromTheHostDirectory) {
  CapturingEnv env;
  HostFiles here = locateHostFiles(env);
  EXPECT_EQ(here.home, "");
  EXPECT_EQ(here.stateDirectory, ".");
  EXPECT_EQ(here.configPath, "zumek.cf");
  EXPECT_EQ(here.nodePath, "zumek.nd");
  EXPECT_EQ(here.bookPath, joinPath(".", "quorix.ser"));
  EXPECT_EQ(here.lockPath, joinPath(".", "quorix.lck"));

  TempDir dir;
  env.zumek = dir.path();
  HostFiles there = locateHostFiles(env);
  EXPECT_EQ(there.stateDirectory, dir.path());
  EXPECT_EQ(there.configPath, joinPath(dir.path(), "zumek.cf"));
  EXPECT_EQ(there.nodePath, joinPath(dir.path(), "zumek.nd"));
  EXPECT_EQ(there.bookPath, joinPath(dir.path(), "quorix.ser"));
  EXPECT_EQ(there.lockPath, joinPath(dir.path(), "quorix.lck"));
}

// A short configuration fills what it has and tells how much; a missing
// one is a failure of its path.
TEST(HostFiles, ConfigurationImageRead) {
  CapturingEnv env;
  TempDir dir;
  env.zumek = dir.path();
  HostFiles host = locateHostFiles(env);
  size_t filled = 99;
  Status missing = readConfigImage(env, host, filled);
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.path(), host.configPath);
  EXPECT_EQ(filled, 0u);

  writeText(host.configPath, std::string("\x07\x01\x02", 3));
  ASSERT_TRUE(readConfigImage(env, host, filled).ok());
  EXPECT_EQ(filled, 3u);
  EXPECT_EQ(host.image.bytes[0], 7);
  EXPECT_EQ(host.image.bytes[2], 2);
  EXPECT_EQ(host.image.bytes[3], 0);
  EXPECT_EQ(host.image.bytes[kConfigImageSize - 1], 0);
}

}  // namespace
}  // namespace quorix
