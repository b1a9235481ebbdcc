/*
 * Looks words up in one constant table and prints the help lines from the same rows. Both finders
 * walk the rows through matches() and differ only in how letters are compared. The span and the
 * row pointers they hand out refer to the table itself, which lasts as long as the program.
 */
#include "run/long_words.h"

#include <iterator>

#include "common/text.h"

namespace quorix {
namespace {

// One row a word: adding a word of two dashes is adding its row here.
constexpr LongWord kLongWords[] = {
    {"--help", LongWordForm::Whole, "--help", "show this text"},
    {"--version", LongWordForm::Whole, "--version", "show the program's name and version"},
    {"--csv", LongWordForm::Valued, "--csv=<file>", "also write the report as a CSV table (- standard output)"},
    {"--json", LongWordForm::Valued, "--json=<file>", "also write the report as a JSON document (- standard output)"},
    {"--html", LongWordForm::Valued, "--html=<file>", "also write the report as a web page (- standard output)"},
    {"--history", LongWordForm::Valued, "--history[=json]", "print the traffic history instead of a report"},
    {"--no-history", LongWordForm::Whole, "--no-history", "keep no traffic history this run (and draw no trends)"},
};

// Whether `word` is `row`, its letters compared by `same`.
template <typename Same>
bool matches(const LongWord& row, std::string_view word, Same same) {
  // The size test comes first, so the prefix compared has the row's full length.
  if (word.size() < row.word.size() || !same(word.substr(0, row.word.size()), row.word)) return false;
  if (word.size() == row.word.size()) return true;
  // The word is longer here, so the index is in range: --csv=a.csv matches, --csvx and --help=x do
  // not.
  return row.form == LongWordForm::Valued && word[row.word.size()] == '=';
}

}  // namespace

std::span<const LongWord> longWords() { return kLongWords; }

const LongWord* findLongWord(std::string_view word) {
  for (const LongWord& row : kLongWords) {
    if (matches(row, word, [](std::string_view a, std::string_view b) { return a == b; })) return &row;
  }
  return nullptr;
}

const LongWord* findLongWordIgnoringCase(std::string_view word) {
  for (const LongWord& row : kLongWords) {
    if (matches(row, word, [](std::string_view a, std::string_view b) { return equalsIgnoringCase(a, b); })) {
      return &row;
    }
  }
  return nullptr;
}

std::string longWordsHelp() {
  // The column of the usage text's explanations.
  constexpr size_t kColumn = 24;
  std::string text;
  for (const LongWord& row : kLongWords) {
    std::string line(row.shape);
    // The size is compared before the subtraction, which would wrap for a longer shape. "--help"
    // has 6 characters and gets 18 blanks; a shape of 24 or more still gets one.
    line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
    text += line;
    text += row.help;
    text += '\n';
  }
  return text;
}

}  // namespace quorix
