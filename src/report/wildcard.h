// The wildcard matcher of -link patterns: "*" for any run of characters,
// "?" for one, "[...]" sets with ranges and negation, and backslash escapes.
// Patterns compare byte for byte, case-sensitively.
#pragma once

#include <string_view>

namespace quorix {

enum class MatchResult {
  Match = 1,         // pattern and text both used up
  TextLeft = 2,      // pattern used up, text left over
  TextEnded = 3,     // text used up, pattern left over
  SetMismatch = 4,   // a character set does not accept the text character
  CharMismatch = 5,  // a literal character differs from the text character
  BadPattern = 6,    // the pattern is malformed
};

// True when `text` holds "*", "?", "[" or a backslash.
bool isWildcardPattern(std::string_view text);

MatchResult matchWildcard(std::string_view pattern, std::string_view text);

inline bool wildcardMatches(std::string_view pattern, std::string_view text) {
  return matchWildcard(pattern, text) == MatchResult::Match;
}

}  // namespace quorix
