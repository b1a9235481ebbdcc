// The words of two dashes quorix knows (--help, --csv=FILE ...): one table,
// which the command line's parser asks whether a word is known, and which
// --help lists. A word of two dashes that is not in it is refused, never
// taken for an option of one letter or dropped with a warning: a typo in a
// data word (--jsn=x.json) would otherwise end in a run that writes nothing
// and exits 0.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorix {

enum class LongWordForm {
  Whole,   // only the word itself (--help)
  Valued,  // the word alone or with "=VALUE" behind it (--csv, --csv=FILE)
};

struct LongWord {
  std::string_view word;
  LongWordForm form;
  std::string_view shape;  // how --help shows it ("--csv=<file>")
  std::string_view help;   // what it does, as --help tells it
};

// Every word of two dashes, in the order --help lists them.
std::span<const LongWord> longWords();

// True when `word` begins with two dashes and a letter: a line of dashes
// in an option file ("----------") is none, nor is "--" alone.
inline bool isLongWord(std::string_view word) {
  if (word.size() < 3 || word[0] != '-' || word[1] != '-') return false;
  const char c = word[2];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The row `word` is (exactly: the words are lower case); none when it is
// no known word.
const LongWord* findLongWord(std::string_view word);

// The row `word` would be with its letters compared without regard to case
// (--HTML=up.html: --html); none when there is none. For the hint of the
// line that refuses it.
const LongWord* findLongWordIgnoringCase(std::string_view word);

// The lines --help shows after the usage text, each ended by a line end.
std::string longWordsHelp();

}  // namespace quorix
