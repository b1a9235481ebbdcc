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

// Each condition callers act on is one of the system's errors (the Windows
// Env translates its own into these first): a name taken, a file not
// there, a path through a file, a file system without locks. Nothing else
// passes for one of them, success and quorix's own failures included, and
// the made failures read as the system's lines.
TEST(Status, NamedConditionsOfSystemErrors) {
  struct Case {
    Status status;
    bool notFound, notADirectory, alreadyExists, noLocks;
  };
  const Case cases[] = {
      {Status::systemError("a", ENOENT), true, false, false, false},
      {Status::systemError("a", ENOTDIR), false, true, false, false},
      {Status::systemError("a", EEXIST), false, false, true, false},
      {Status::systemError("a", ENOLCK), false, false, false, true},
      {Status::systemError("a", EACCES), false, false, false, false},
      {Status::systemError("a", EAGAIN), false, false, false, false},
      {Status::failure("a", "no message number left"), false, false, false, false},
      {Status::timedOut("a", "still locked"), false, false, false, false},
      {Status(), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.line());
    EXPECT_EQ(c.status.isNotFound(), c.notFound);
    EXPECT_EQ(c.status.isNotADirectory(), c.notADirectory);
    EXPECT_EQ(c.status.isAlreadyExists(), c.alreadyExists);
    EXPECT_EQ(c.status.isNoLocks(), c.noLocks);
  }
  EXPECT_TRUE(Status::systemError("a", ENOENT).on("b").isNotFound());
  EXPECT_EQ(Status::directoryNotFile("netmail").line(), "netmail: " + systemErrorText(EISDIR) + "\n");
  EXPECT_EQ(Status::invalidArgument("").line(), systemErrorText(EINVAL) + "\n");
}

}  // namespace
}  // namespace quorix
