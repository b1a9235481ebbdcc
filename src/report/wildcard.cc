#include "report/wildcard.h"

namespace quorix {

bool isWildcardPattern(std::string_view text) { return text.find_first_of("*?[\\") != std::string_view::npos; }

namespace {

// `pattern` starts at a star.
MatchResult matchAfterStar(std::string_view pattern, std::string_view text);

// Reads one member of a set at pattern[p]: a character or a range "a-b",
// either end possibly escaped by a backslash, as [low, high]. False when
// the pattern ends inside it.
bool readSetMember(std::string_view pattern, size_t& p, unsigned char& low, unsigned char& high) {
  const size_t end = pattern.size();
  if (p < end && pattern[p] == '\\') ++p;
  if (p >= end) return false;
  unsigned char a = static_cast<unsigned char>(pattern[p]);
  unsigned char b = a;
  ++p;
  if (p < end && pattern[p] == '-') {
    ++p;
    if (p >= end || pattern[p] == ']') return false;
    if (pattern[p] == '\\' && ++p >= end) return false;
    b = static_cast<unsigned char>(pattern[p]);
    ++p;
  }
  low = a < b ? a : b;
  high = a < b ? b : a;
  return true;
}

// Matches the set that starts at pattern[p] ("[") against x. On success
// p rests on the closing "]"; otherwise the result is returned.
bool matchSet(std::string_view pattern, size_t& p, unsigned char x, MatchResult& result) {
  const size_t end = pattern.size();
  ++p;
  bool negated = false;
  if (p < end && (pattern[p] == '!' || pattern[p] == '^')) {
    negated = true;
    ++p;
  }
  if (p < end && pattern[p] == ']') {
    result = MatchResult::BadPattern;  // an empty set; "]" as member needs a backslash
    return false;
  }
  bool accepted = false;
  while (!(p < end && pattern[p] == ']')) {
    unsigned char low = 0;
    unsigned char high = 0;
    if (!readSetMember(pattern, p, low, high)) {
      result = MatchResult::BadPattern;
      return false;
    }
    if (x >= low && x <= high) {
      accepted = true;
      break;
    }
  }
  if (accepted == negated) {
    result = MatchResult::SetMismatch;
    return false;
  }
  if (accepted) {
    // Skip the members not yet read, up to the closing "]".
    while (p < end && pattern[p] != ']') {
      if (pattern[p] == '\\') ++p;
      ++p;
    }
    if (p >= end) {
      result = MatchResult::BadPattern;
      return false;
    }
  }
  return true;
}

}  // namespace

MatchResult matchWildcard(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  if (pattern.empty()) return text.empty() ? MatchResult::Match : MatchResult::TextLeft;
  for (;;) {
    if (t >= text.size()) {
      return pattern.substr(p) == "*" ? MatchResult::Match : MatchResult::TextEnded;
    }
    switch (pattern[p]) {
      case '?': break;
      case '*': return matchAfterStar(pattern.substr(p), text.substr(t));
      case '\\':
        ++p;
        if (p >= pattern.size()) return MatchResult::BadPattern;
        if (pattern[p] != text[t]) return MatchResult::CharMismatch;
        break;
      case '[': {
        MatchResult result = MatchResult::BadPattern;
        if (!matchSet(pattern, p, static_cast<unsigned char>(text[t]), result)) return result;
        break;
      }
      default:
        if (pattern[p] != text[t]) return MatchResult::CharMismatch;
        break;
    }
    ++p;
    ++t;
    if (p >= pattern.size()) return t >= text.size() ? MatchResult::Match : MatchResult::TextLeft;
  }
}

namespace {

MatchResult matchAfterStar(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) {
    if (pattern[p] == '?') {
      if (t >= text.size()) return MatchResult::TextEnded;
      ++t;
    }
    ++p;
  }
  if (p >= pattern.size()) return MatchResult::Match;
  char c = pattern[p];
  if (c == '\\') {
    if (p + 1 >= pattern.size()) return MatchResult::BadPattern;
    c = pattern[p + 1];
  }
  MatchResult result = MatchResult::TextEnded;
  for (;; ++t) {
    if (t >= text.size()) return MatchResult::TextEnded;
    if (text[t] == c || c == '[') {
      result = matchWildcard(pattern.substr(p), text.substr(t));
      if (result == MatchResult::Match || result == MatchResult::TextEnded || result == MatchResult::BadPattern) {
        return result;
      }
    }
  }
}

}  // namespace

}  // namespace quorix
