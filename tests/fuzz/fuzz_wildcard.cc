// The wildcard matcher against a simple matcher written from the pattern
// rules, on patterns without sets and escapes; with them, only that a
// malformed pattern never matches and nothing crashes.
#include <cstdlib>

#include "fuzz_input.h"
#include "report/wildcard.h"

namespace {

// "*" any run, "?" one character; at the end of the text only a rest of
// exactly one star matches (so "a**" does not match "a"), but a run of
// stars and question marks that ends the pattern matches any text with a
// character for each question mark (so "*?**" matches "x").
bool simpleMatch(std::string_view p, std::string_view t) {
  if (t.empty()) return p.empty() || p == "*";
  if (p.empty()) return false;
  if (p[0] == '*') {
    size_t run = p.find_first_not_of("*?");
    if (run == std::string_view::npos) {
      size_t questions = 0;
      for (char c : p) questions += c == '?';
      return t.size() >= questions;
    }
    return simpleMatch(p.substr(1), t) || simpleMatch(p, t.substr(1));
  }
  if (p[0] == '?' || p[0] == t[0]) return simpleMatch(p.substr(1), t.substr(1));
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  FuzzInput input(data, size);
  std::string_view pattern = input.part().substr(0, 40);
  std::string_view text = input.rest().substr(0, 120);
  MatchResult result = matchWildcard(pattern, text);
  if (pattern.find_first_of("[\\") == std::string_view::npos) {
    // The simple matcher is exponential in stars: keep its inputs small.
    size_t stars = 0;
    for (char c : pattern) stars += c == '*';
    if (stars <= 6 && text.size() <= 40 && (result == MatchResult::Match) != simpleMatch(pattern, text)) {
      std::abort();
    }
    if (result == MatchResult::BadPattern || result == MatchResult::SetMismatch) std::abort();
  }
  if (wildcardMatches(pattern, text) != (result == MatchResult::Match)) std::abort();
  return 0;
}
