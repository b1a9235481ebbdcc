/*
 * Tests the wildcard matcher through a table of patterns, texts and expected results, then the
 * check for wildcard characters and the cost of many stars. matchWildcard tells why a match fails,
 * and wildcardMatches reduces that to yes or no; every table row goes through both, so the two
 * cannot drift apart unseen. A new rule of the matcher needs a row of its own here.
 */
#include "report/wildcard.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace quorix {
namespace {

struct MatchCase {
  const char* pattern;
  const char* text;
  MatchResult expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

class WildcardTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardTable, GivesTheResultOfTheMatcher) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(matchWildcard(c.pattern, c.text), c.expected) << "pattern '" << c.pattern << "' text '" << c.text << "'";
  // Any result other than Match must come out as false, a malformed pattern included.
  EXPECT_EQ(wildcardMatches(c.pattern, c.text), c.expected == MatchResult::Match);
}

// The order of the matcher's checks shows in the results. "[]" on an empty text gives TextEnded,
// so the end of the text is seen before the set is read; "[abc" on "a" gives BadPattern, so a set
// is read to its end even after a hit. Ranges work in both directions: "[a-\\]]" spans the codes
// from "]" (93) to "a" (97), which takes in "^" (94) but not the backslash (92). An escaped "!" at
// the start of a set is a plain character and does not negate it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTable,
    ::testing::Values(
        // Empty pattern, plain characters, "?".
        MatchCase{"", "", MatchResult::Match}, MatchCase{"", "a", MatchResult::TextLeft},
        MatchCase{"abc", "abc", MatchResult::Match}, MatchCase{"abc", "abd", MatchResult::CharMismatch},
        MatchCase{"ab", "abc", MatchResult::TextLeft}, MatchCase{"abc", "ab", MatchResult::TextEnded},
        MatchCase{"?", "", MatchResult::TextEnded}, MatchCase{"a?c", "abc", MatchResult::Match},
        MatchCase{"Some*", "Some Node", MatchResult::Match}, MatchCase{"Some*", "some node", MatchResult::CharMismatch},
        // Stars, and the rule for stars at the end of the text.
        MatchCase{"*", "", MatchResult::Match}, MatchCase{"*", "anything", MatchResult::Match},
        MatchCase{"**", "", MatchResult::TextEnded}, MatchCase{"**", "x", MatchResult::Match},
        MatchCase{"a*", "a", MatchResult::Match}, MatchCase{"a**", "a", MatchResult::TextEnded},
        MatchCase{"*b", "aab", MatchResult::Match}, MatchCase{"*b", "aac", MatchResult::TextEnded},
        MatchCase{"a*c*e", "abcde", MatchResult::Match}, MatchCase{"*?", "", MatchResult::TextEnded},
        MatchCase{"*x?", "ax", MatchResult::TextEnded}, MatchCase{"*[0-9]", "ab7", MatchResult::Match},
        // Addresses.
        MatchCase{"2:240/*", "2:240/5.1", MatchResult::Match},
        MatchCase{"2:240/12?", "2:240/123.0", MatchResult::TextLeft},
        MatchCase{"2:240/12?.*", "2:240/123.0", MatchResult::Match},
        MatchCase{"2:240/*", "2:2400/5.0", MatchResult::CharMismatch},
        // Sets.
        MatchCase{"[a-z]", "q", MatchResult::Match}, MatchCase{"[z-a]", "q", MatchResult::Match},
        MatchCase{"[a-z]", "Q", MatchResult::SetMismatch}, MatchCase{"[!a-z]", "q", MatchResult::SetMismatch},
        MatchCase{"[^a-z]", "q", MatchResult::SetMismatch}, MatchCase{"[!a-z]", "Q", MatchResult::Match},
        MatchCase{"[-a]", "-", MatchResult::Match}, MatchCase{"[-a]", "a", MatchResult::Match},
        MatchCase{"[-a]", "b", MatchResult::SetMismatch}, MatchCase{"[abc]x", "bx", MatchResult::Match},
        MatchCase{"[\\]]", "]", MatchResult::Match}, MatchCase{"[a-\\]]", "^", MatchResult::Match},
        MatchCase{"[a-\\]]", "\\", MatchResult::SetMismatch}, MatchCase{"[\\!-\\$]", "#", MatchResult::Match},
        // Escapes outside sets.
        MatchCase{"\\*", "*", MatchResult::Match}, MatchCase{"\\*", "a", MatchResult::CharMismatch},
        MatchCase{"*\\?", "ab?", MatchResult::Match},
        // Malformed patterns.
        MatchCase{"[]", "a", MatchResult::BadPattern}, MatchCase{"[!]", "a", MatchResult::BadPattern},
        MatchCase{"[a-]", "a", MatchResult::BadPattern}, MatchCase{"[abc", "a", MatchResult::BadPattern},
        MatchCase{"[abc", "x", MatchResult::BadPattern}, MatchCase{"a\\", "ab", MatchResult::BadPattern},
        MatchCase{"*\\", "ab", MatchResult::BadPattern}, MatchCase{"[a\\", "b", MatchResult::BadPattern},
        MatchCase{"[]", "", MatchResult::TextEnded}));

TEST(Wildcard, PatternTestLooksForTheFourCharacters) {
  EXPECT_FALSE(isWildcardPattern("2:240/5"));
  // One of the four characters is enough, wherever it stands; the backslash counts because it
  // escapes the next character.
  for (const char* text : {"*Smith", "a?", "[x]", "a\\b"}) EXPECT_TRUE(isWildcardPattern(text)) << text;
}

TEST(Wildcard, ManyStarsStayQuick) {
  std::string stars(36, '*');
  EXPECT_TRUE(wildcardMatches(stars, std::string(108, 'a')));
  std::string pattern;
  for (int i = 0; i < 18; ++i) pattern += "*a";
  // The final "b" makes the match fail however the stars are laid out. No time is measured: a
  // matcher that tried every way to place 18 letters among the 107 would simply not finish.
  EXPECT_FALSE(wildcardMatches(pattern, std::string(107, 'a') + "b"));
}

}  // namespace
}  // namespace quorix
