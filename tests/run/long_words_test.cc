#include "run/long_words.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix {
namespace {

TEST(LongWords, KnownWordsAreExactAndValuedOnesTakeAValue) {
  struct Case {
    const char* word;
    const char* known;  // the row it is; nullptr for none
    const char* near;   // the row it is without regard to case
  };
  const Case cases[] = {
      {"--help", "--help", "--help"},     {"--help=x", nullptr, nullptr},  // a whole word takes no value
      {"--HELP", nullptr, "--help"},      {"--csv", "--csv", "--csv"},      {"--csv=a.csv", "--csv", "--csv"},
      {"--csv=", "--csv", "--csv"},       {"--csva.csv", nullptr, nullptr}, {"--HTML=up.html", nullptr, "--html"},
      {"--jsn=x.json", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const LongWord* known = findLongWord(c.word);
    const LongWord* near = findLongWordIgnoringCase(c.word);
    EXPECT_EQ(known ? std::string(known->word) : "", c.known ? c.known : "") << c.word;
    EXPECT_EQ(near ? std::string(near->word) : "", c.near ? c.near : "") << c.word;
  }
  // Two dashes and a letter: a line of dashes, or "--" alone, is none.
  for (const char* word : {"--x", "--X", "--help"}) EXPECT_TRUE(isLongWord(word)) << word;
  for (const char* word : {"--", "---", "-----------", "--1", "-h", ""}) EXPECT_FALSE(isLongWord(word)) << word;
}

TEST(LongWords, HelpListsEveryRowInTheUsageTextsColumn) {
  const std::string help = longWordsHelp();
  for (const LongWord& row : longWords()) {
    const std::string line = std::string(row.shape) + std::string(24 - row.shape.size(), ' ') + std::string(row.help);
    EXPECT_NE(help.find(line + "\n"), std::string::npos) << row.word;
  }
}

}  // namespace
}  // namespace quorix
