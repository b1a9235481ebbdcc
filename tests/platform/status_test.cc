#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quorix {
namespace {

// The error stream's line is built here and nowhere else: "path: text",
// the system's text for a system error, quorix's own text otherwise, and
// the text alone without a path. on() tells the same failure of another
// path and leaves success alone.
TEST(Status, LinesOfSystemAndOwnFailures) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.error(), 0);
  EXPECT_TRUE(ok.on("x").ok());

  const Status missing = Status::systemError("/fido/host/zumek.nd", ENOENT);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(missing.text(), systemErrorText(ENOENT));
  EXPECT_EQ(missing.line(), "/fido/host/zumek.nd: " + systemErrorText(ENOENT) + "\n");

  const Status own = Status::failure("nodestat.lst", "is a host file, not a report file");
  EXPECT_FALSE(own.ok());
  EXPECT_EQ(own.error(), 0);
  EXPECT_EQ(own.line(), "nodestat.lst: is a host file, not a report file\n");
  EXPECT_EQ(Status::failure("", "no netmail directory").line(), "no netmail directory\n");

  const Status moved = missing.on("daily.lst");
  EXPECT_EQ(moved.error(), ENOENT);
  EXPECT_EQ(moved.path(), "daily.lst");
  EXPECT_EQ(moved.line(), "daily.lst: " + systemErrorText(ENOENT) + "\n");
}

}  // namespace
}  // namespace quorix
