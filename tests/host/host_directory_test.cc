/*
 * Checks how the host's directory is taken from the environment and how paths written in the
 * host's own style are joined to it. The expected results differ by platform, since backslashes
 * are kept on Windows and turned into slashes elsewhere.
 */
#include "host/host_directory.h"

#include <gtest/gtest.h>

#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

TEST(HostDirectory, FromZumek) {
  CapturingEnv env;
  EXPECT_EQ(hostDirectory(env), "");  // unset: the current directory
  env.zumek = "";
  EXPECT_EQ(hostDirectory(env), "");  // empty: the current one too, never the root
  env.zumek = "\\fido\\host";
  // The expected value follows the native path style, so one test serves both platforms.
  EXPECT_EQ(hostDirectory(env), kNativePathStyle == PathStyle::Dos ? "\\fido\\host" : "/fido/host");
}

TEST(HostDirectory, HostFilePaths) {
  struct Case {
    const char* home;
    const char* text;
    const char* path;
  };
#ifdef _WIN32
  // Windows reads the host's paths as they stand, drive letters included.
  const Case cases[] = {
      {"C:\\FIDO", "NETMAIL\\", "C:\\FIDO\\NETMAIL\\"},
      {"C:\\FIDO\\", "OUT", "C:\\FIDO\\OUT"},
      {"C:\\FIDO", "..\\SPOOL\\OUT", "C:\\FIDO\\..\\SPOOL\\OUT"},
      {"C:\\FIDO", "D:\\SPOOL\\NETMAIL", "D:\\SPOOL\\NETMAIL"},
      {"C:\\FIDO", "\\SPOOL\\OUT\\", "\\SPOOL\\OUT\\"},
      {"C:\\FIDO", "", ""},
      {"", "NETMAIL\\", "NETMAIL\\"},
      {"", "zumek.cf", "zumek.cf"},
      {"C:\\FIDO", "zumek.nd", "C:\\FIDO\\zumek.nd"},
  };
#else
  // A trailing separator is kept, a home that ends in one gains no second, and ".." stays in the
  // path unresolved. A path that is absolute once its backslashes are turned replaces the home
  // directory, and with an empty home a relative path stays relative.
  const Case cases[] = {
      {"/fido/host", "NETMAIL\\", "/fido/host/NETMAIL/"},
      {"/fido/host/", "OUT", "/fido/host/OUT"},
      {"/fido/host", "..\\SPOOL\\OUT", "/fido/host/../SPOOL/OUT"},
      {"/fido/host", "/var/spool/netmail", "/var/spool/netmail"},
      {"/fido/host", "\\var\\spool\\out\\", "/var/spool/out/"},
      {"/fido/host", "", ""},  // nothing configured stays nothing
      {"", "NETMAIL\\", "NETMAIL/"},
      {"", "zumek.cf", "zumek.cf"},
      {"/fido/host", "zumek.nd", "/fido/host/zumek.nd"},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(hostFilePath(c.home, c.text), c.path) << c.home << " " << c.text;
  }
}

}  // namespace
}  // namespace quorix
