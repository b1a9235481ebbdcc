// Option-file words that the reading of a line could hide from the
// account: a word on a comment line cut by the line's 248-character
// pieces, words behind a NUL, a byte order mark on a later line,
// and the tail of a word that a piece boundary cut, taken as a line of its
// own. Each of these held a -link that was never applied, yet the reset
// went on with exit 0 - over every node, or over another pattern than the
// file says. A reset must be cancelled, and a report must name the word.
#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"

namespace quorix {
namespace {

TEST(HiddenWordsE2E, NoOptionWordOfAFileIsDroppedUnseen) {
  HostFixture f;
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      // "-li" ends the first piece of a comment line, "nk2:240/5" begins
      // the next: neither is an option, and no -link was left.
      {"comment line cut by its piece", "; note" + std::string(239, ' ') + "-link2:240/5\n"},
      {"comment line cut by its piece, CR only", "stop\r" + std::string(240, ' ') + "-link2:240/5\r"},
      // A NUL ends a piece's text: the words behind it were never seen.
      {"NUL on a comment line", std::string("; note\0 -link2:240/5\n", 21)},
      {"NUL behind an option and a blank", std::string("-ld \0 -link2:240/5\n", 19)},
      {"NUL inside a comment's option word", std::string("; -li\0nk2:240/5\n", 16)},
      {"NUL before long words", std::string("; \0note behind a NUL /LiNk2:240/5.0 and more\r\n", 46)},
      // A UTF-8 byte order mark on a later line (a file appended to
      // another) makes the line a comment.
      {"byte-order mark on a later line", "-ld\n\xEF\xBB\xBF-link2:240/5\n"},
      // The tail of a word that the piece boundary cut is no option of its
      // own: here a note "xxx...-link2:240/*" behind -ld, and a note word on
      // a comment line.
      {"fragment behind an option", "-ld " + std::string(244, 'x') + "-link2:240/*\n"},
      {"fragment on a comment line", "; note " + std::string(241, 'x') + "-link2:240/7\n"},
  };
  const std::string nodes = f.nodeFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.writeHost();
    writeText(f.work + "/n.opt", c.body);
    ProcessResult r = f.run({"-reset", "-@n.opt"});
    EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
    EXPECT_NE(r.out.find("reset cancelled!"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("n.opt, line "), std::string::npos) << r.err;
    EXPECT_TRUE(f.nodeFile() == nodes) << "the reset changed the node file";
    // A report goes on and names what it did not apply.
    r = f.run({"-@n.opt"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("n.opt, line "), std::string::npos) << r.err;
  }
}

// A -link commented out without a blank (";-link...", "#/link...") is one
// word that begins with no switch character: a comment by the file's rules,
// so the file holds no -link at all and a reset reaches every node, while
// "; -link..." is named and cancels it. A note word glued to an option
// name ("xxx-link...") is the same case.
TEST(HiddenWordsE2E, OptionsGluedToACommentCharacterAreNamed) {
  HostFixture f;
  const std::string nodes = f.nodeFile();
  for (const char* body : {";-link2:240/5\n", "#/link2:240/5\n", "-ld\nrem-link2:240/5\n"}) {
    SCOPED_TRACE(body);
    f.writeHost();
    writeText(f.work + "/n.opt", body);
    ProcessResult r = f.run({"-reset", "-@n.opt"});
    EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
    EXPECT_TRUE(f.nodeFile() == nodes) << "the reset changed the node file";
  }
}

// An editor's UTF-8 byte order mark before the first word is read as
// blanks: the -link behind it selects its node, and only that one.
TEST(HiddenWordsE2E, AByteOrderMarkIsNoPartOfTheFirstWord) {
  HostFixture f;
  const std::string nodes = f.nodeFile();
  writeText(f.work + "/n.opt", "\xEF\xBB\xBF-link2:240/5\n");
  ProcessResult r = f.run({"-reset", "-@n.opt"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::string after = f.nodeFile();
  ASSERT_EQ(after.size(), nodes.size());
  EXPECT_NE(after.substr(0, 512), nodes.substr(0, 512));  // 2:240/5, the first record
  EXPECT_EQ(after.substr(512), nodes.substr(512));
}

// Hyphenated words of a note are no options: a reset beside them runs.
TEST(HiddenWordsE2E, HyphenatedNotesStayNotes) {
  HostFixture f;
  writeText(f.work + "/n.opt", "; re-enter the well-hidden e-mail\n-link2:240/5 note: self-test\n");
  ProcessResult r = f.run({"-reset", "-@n.opt"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace quorix
