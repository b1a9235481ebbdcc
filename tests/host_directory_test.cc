/*
 * Checks that backslashes in the host directory and in configured names become slashes, and that a
 * rooted name stands alone while a relative one is joined to the directory.
 */
#include "host/host_directory.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorix {
namespace {

TEST(HostDirectory, FromZumek) {
  CapturingEnv env;
  EXPECT_EQ(hostDirectory(env), "");  // unset: the current directory
  env.zumek = "";
  EXPECT_EQ(hostDirectory(env), "");  // empty: the current one too, never the root
  env.zumek = "\\fido\\host";
  EXPECT_EQ(hostDirectory(env), "/fido/host");
}

TEST(HostDirectory, HostFilePaths) {
  struct Case {
    const char* home;
    const char* text;
    const char* path;
  };
  // The join adds a slash only where one is lacking: "/fido/host/" with "OUT" gets no second one,
  // and an empty home gives "NETMAIL/", not "/NETMAIL/", which would lie under the root. A ".."
  // stays in the path unresolved.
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
  for (const Case& c : cases) {
    EXPECT_EQ(hostFilePath(c.home, c.text), c.path) << c.home << " " << c.text;
  }
}

}  // namespace
}  // namespace quorix
