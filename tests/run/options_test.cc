#include "run/options.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace quorix {
namespace {

RunSettings parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quorix");
  RunSettings settings;
  InputAccount account;
  parseCommandLine(words, settings, kOptionTable, account);
  return settings;
}

TEST(Options, DefaultsWithoutOptions) {
  RunSettings s = parse({});
  EXPECT_EQ(s.editMode + s.reset + s.showHelp + s.netmail + s.lastDay + s.thisWeek + s.lastWeek + s.thisMonth +
                s.lastMonth + s.thisYear + s.lastYear + s.includeEmpty + s.onlyEmpty + s.allValues + s.longFormat,
            0);
  EXPECT_STREQ(s.reportFileName, "nodestat.lst");
  EXPECT_STREQ(s.subject, "node stats");
  EXPECT_STREQ(s.originText, "another fine node stat report");
  EXPECT_EQ(s.splitKb, 16);
  EXPECT_STREQ(s.linkText, "");
  EXPECT_EQ(s.period, ReportPeriod::Today);
}

TEST(Options, PrefixRuleAppliesEveryMatchingRow) {
  RunSettings s = parse({"/NET", "-SUBJWeekly", "-edit", "-force", "-help"});
  EXPECT_EQ(s.netmail, 1);
  EXPECT_STREQ(s.subject, "Weekly");
  EXPECT_EQ(s.editMode, 1);
  EXPECT_EQ(s.includeEmpty, 1);  // "e" is a prefix of "edit"
  EXPECT_STREQ(s.reportFileName, "orce");
  EXPECT_EQ(s.showHelp, 1);

  RunSettings e = parse({"-eonly", "-netmail", "-td"});
  EXPECT_EQ(e.includeEmpty, 1);
  EXPECT_EQ(e.onlyEmpty, 1);
  EXPECT_EQ(e.netmail, 1);
  EXPECT_EQ(e.thisWeek + e.thisMonth + e.thisYear, 0);
}

// A value longer than its field is never cut into another value: it is
// not applied, and the field keeps its default.
TEST(Options, TextsLongerThanTheirFieldsAreNotApplied) {
  RunSettings s =
      parse({"-subj" + std::string(60, 'x'), "-f+week.lst", "-attribCKHDIXYZ", "-link" + std::string(40, 'n')});
  EXPECT_STREQ(s.subject, "node stats");
  EXPECT_STREQ(s.reportFileName, "+week.lst");
  EXPECT_STREQ(s.attribLetters, "");
  EXPECT_STREQ(s.linkText, "");
  RunSettings fits = parse({"-subj" + std::string(50, 'x'), "-attribCKHDIkc", "-link" + std::string(36, 'n')});
  EXPECT_EQ(std::string(fits.subject), std::string(50, 'x'));
  EXPECT_STREQ(fits.attribLetters, "CKHDIkc");
  EXPECT_EQ(std::string(fits.linkText), std::string(36, 'n'));
}

struct SplitCase {
  const char* word;
  int16_t expected;
  int16_t capped;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.word; }

class SplitValues : public ::testing::TestWithParam<SplitCase> {};

// A size with text behind it, or beyond 32 bits, is refused and the
// default stands. Beyond the 16-bit range a size is held at its end, never wrapped into
// another size (65536 would be 0, a part per line); a number above 32767
// is marked for the run's warning line.
TEST_P(SplitValues, AreHeldWithinSixteenBits) {
  const RunSettings s = parse({GetParam().word});
  EXPECT_EQ(s.splitKb, GetParam().expected) << GetParam().word;
  EXPECT_EQ(s.splitKbCapped, GetParam().capped) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitValues,
    ::testing::Values(SplitCase{"-split", 0, 0}, SplitCase{"-split32", 32, 0}, SplitCase{"-split-5", -5, 0},
                      SplitCase{"-split 7", 7, 0}, SplitCase{"-split+9", 9, 0}, SplitCase{"-split+9x", 16, 0},
                      SplitCase{"-split9 ", 16, 0}, SplitCase{"-splitx", 16, 0}, SplitCase{"-split32767", 32767, 0},
                      SplitCase{"-split32768", 32767, 1}, SplitCase{"-split65536", 32767, 1},
                      SplitCase{"-split40000", 32767, 1}, SplitCase{"-split-40000", -32768, 0},
                      SplitCase{"-split2147483647", 32767, 1}, SplitCase{"-split99999999999", 16, 0},
                      SplitCase{"-split-99999999999", 16, 0}));

TEST(Options, OverflowEndsTheCommandLineScan) {
  std::vector<std::string> args = {"quorix", "-split99999999999", "-net"};
  RunSettings s;
  InputAccount account;
  EXPECT_EQ(parseCommandLine(args, s, kOptionTable, account), 1u);
  EXPECT_EQ(s.splitKb, 16);
  EXPECT_EQ(s.netmail, 0);
}

TEST(Options, ScanStopsAtTheFirstWordThatIsNoOption) {
  std::vector<std::string> args = {"quorix", "-net", "report", "-long"};
  RunSettings s;
  InputAccount account;
  EXPECT_EQ(parseCommandLine(args, s, kOptionTable, account), 2u);
  EXPECT_EQ(s.netmail, 1);
  EXPECT_EQ(s.longFormat, 0);
}

TEST(Options, OptionFileLinesWordsAndComments) {
  TempDir dir;
  std::string path = dir.path() + "/opts";
  writeText(path,
            "   -net trailing words\n"
            "-subj node report\n"
            "; a comment -long\n"
            "\n"
            "\t/ly\n"
            "-split99999999999\n"
            "-pkttraffic\n"
            "-@other.opt\n" +
                std::string(248, ' ') + "-all\n" + std::string(247, 'x') + "-long\n");
  RunSettings s;
  InputAccount account;
  EXPECT_TRUE(parseOptionFile(systemEnv(), path, s, kOptionTable, account).ok());
  EXPECT_EQ(s.netmail, 1);
  EXPECT_STREQ(s.subject, "");
  EXPECT_EQ(s.lastYear, 1);
  EXPECT_EQ(s.splitKb, 16);            // refused, beyond 32 bits
  EXPECT_STREQ(s.pktArea, "traffic");  // an overflow stops nothing in a file
  EXPECT_STREQ(s.optionFileName, "");  // a file's -@ names no further file
  EXPECT_EQ(s.allValues, 1);           // a second piece of 248 characters is a line of its own
  EXPECT_EQ(s.longFormat, 0);          // the piece after 248 characters is "long", no option
}

TEST(Options, LongLineSecondPieceIsAppliedWhenItStartsAnOption) {
  TempDir dir;
  std::string path = dir.path() + "/opts";
  writeText(path, std::string(248, 'x') + "-long\n");
  RunSettings s;
  InputAccount account;
  EXPECT_TRUE(parseOptionFile(systemEnv(), path, s, kOptionTable, account).ok());
  EXPECT_EQ(s.longFormat, 1);
}

TEST(Options, MissingOptionFileGivesItsErrorLine) {
  RunSettings s;
  CapturingEnv env;
  InputAccount account;
  const Status read = parseOptionFile(env, "/nonexistent/opts", s, kOptionTable, account);
  EXPECT_EQ(read.line(), "/nonexistent/opts: No such file or directory\n");
}

}  // namespace
}  // namespace quorix
