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
  parseCommandLine(words, settings, kOptionTable);
  return settings;
}

TEST(Options, DefaultsWithoutOptions) {
  RunSettings s = parse({});
  EXPECT_EQ(s.editMode + s.reset + s.showHelp + s.netmail + s.lastDay + s.thisWeek + s.lastWeek +
                s.thisMonth + s.lastMonth + s.thisYear + s.lastYear + s.includeEmpty + s.onlyEmpty +
                s.allValues + s.longFormat,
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

TEST(Options, TextsAreCutToTheirFields) {
  RunSettings s = parse({"-subj" + std::string(60, 'x'), "-f+week.lst", "-attribCKHDIXYZ", "-link" + std::string(40, 'n')});
  EXPECT_EQ(std::string(s.subject), std::string(50, 'x'));
  EXPECT_STREQ(s.reportFileName, "+week.lst");
  EXPECT_STREQ(s.attribLetters, "CKHDIXY");
  EXPECT_EQ(std::string(s.linkText), std::string(36, 'n'));
}

struct SplitCase {
  const char* word;
  int16_t expected;
  int16_t capped;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.word; }

class SplitValues : public ::testing::TestWithParam<SplitCase> {};

// Beyond the 16-bit range a size is held at its end, never wrapped into
// another size (65536 would be 0, a part per line); a number above 32767
// is marked for the run's warning line.
TEST_P(SplitValues, AreHeldWithinSixteenBits) {
  const RunSettings s = parse({GetParam().word});
  EXPECT_EQ(s.splitKb, GetParam().expected) << GetParam().word;
  EXPECT_EQ(s.splitKbCapped, GetParam().capped) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitValues,
                         ::testing::Values(SplitCase{"-split", 0, 0}, SplitCase{"-split32", 32, 0},
                                           SplitCase{"-split-5", -5, 0}, SplitCase{"-split 7", 7, 0},
                                           SplitCase{"-split+9x", 9, 0}, SplitCase{"-split32767", 32767, 0},
                                           SplitCase{"-split32768", 32767, 1}, SplitCase{"-split65536", 32767, 1},
                                           SplitCase{"-split40000", 32767, 1},
                                           SplitCase{"-split-40000", -32768, 0},
                                           SplitCase{"-split99999999999", 32767, 1},
                                           SplitCase{"-split-99999999999", -32768, 0}));

TEST(Options, OverflowEndsTheCommandLineScan) {
  std::vector<std::string> args = {"quorix", "-split99999999999", "-net"};
  RunSettings s;
  EXPECT_EQ(parseCommandLine(args, s, kOptionTable), 1u);
  EXPECT_EQ(s.splitKb, 32767);
  EXPECT_EQ(s.netmail, 0);
}

TEST(Options, ScanStopsAtTheFirstWordThatIsNoOption) {
  std::vector<std::string> args = {"quorix", "-net", "report", "-long"};
  RunSettings s;
  EXPECT_EQ(parseCommandLine(args, s, kOptionTable), 2u);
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
  EXPECT_TRUE(parseOptionFile(systemEnv(), path, s, kOptionTable).ok());
  EXPECT_EQ(s.netmail, 1);
  EXPECT_STREQ(s.subject, "");
  EXPECT_EQ(s.lastYear, 1);
  EXPECT_EQ(s.splitKb, 32767);
  EXPECT_STREQ(s.pktArea, "traffic");  // an overflow stops nothing in a file
  EXPECT_STREQ(s.optionFileName, "other.opt");
  EXPECT_EQ(s.allValues, 1);   // a second piece of 248 characters is a line of its own
  EXPECT_EQ(s.longFormat, 0);  // the piece after 248 characters is "long", no option
}

TEST(Options, LongLineSecondPieceIsAppliedWhenItStartsAnOption) {
  TempDir dir;
  std::string path = dir.path() + "/opts";
  writeText(path, std::string(248, 'x') + "-long\n");
  RunSettings s;
  EXPECT_TRUE(parseOptionFile(systemEnv(), path, s, kOptionTable).ok());
  EXPECT_EQ(s.longFormat, 1);
}

TEST(Options, MissingOptionFileGivesItsErrorLine) {
  RunSettings s;
  CapturingEnv env;
  const Status read = parseOptionFile(env, "/nonexistent/opts", s, kOptionTable);
  EXPECT_EQ(read.line(), "/nonexistent/opts: No such file or directory\n");
}

TEST(Options, LeadingIntegerAsStrtolReadsIt) {
  bool overflow = false;
  EXPECT_EQ(parseLeadingInteger(" \t-42abc", overflow), -42);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(parseLeadingInteger("abc", overflow), 0);
  EXPECT_EQ(parseLeadingInteger("2147483647", overflow), 2147483647);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(parseLeadingInteger("2147483648", overflow), 2147483647);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(parseLeadingInteger("-2147483648", overflow), INT32_MIN);
  EXPECT_FALSE(overflow);
}

}  // namespace
}  // namespace quorix
