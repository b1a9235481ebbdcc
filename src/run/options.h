// The options of the command line and of option files: one table of rows
// (name, kind, field and what the run must learn of a value) and the two
// parsers that walk it. An
// option is one word: "-" or "/", the name matched as a prefix without
// regard to case, and the value right behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "run/data_files.h"
#include "run/run_settings.h"

namespace quorix {

// Integer values are kept as signed 16-bit numbers, as -split's is.
enum class OptionKind { Integer = 1, Text = 2, Flag = 3 };

// A text field of the settings, a NUL-ended char array: the characters a
// Text row keeps are all but its last.
using TextField = std::span<char> (*)(RunSettings&);
template <auto Member>
std::span<char> textField(RunSettings& settings) {
  return settings.*Member;
}

struct OptionSpec {
  const char* name;
  OptionKind kind;
  int16_t RunSettings::*number = nullptr;  // the field of a Flag or Integer row
  TextField text = nullptr;                // the field of a Text row
  // Set when the value applied last went beyond the field (a text longer
  // than it, a number above 32767), cleared when it did not: a cut file
  // name names another file, a capped size is another size.
  int16_t RunSettings::*beyondField = nullptr;
  // The reset's guard names the row given without a value: an empty -link
  // selects every node.
  bool guardNeedsValue = false;
};

// The table, in the order its matching rows are applied; ended by a row
// without a name.
extern const OptionSpec kOptionTable[];

// One row a word matches and the value behind the row's name.
struct OptionMatch {
  const OptionSpec* row;
  std::string_view value;
};

// The rows of `table` that `word` (its first character the switch
// character) matches, in table order: every row whose name begins the rest
// of the word, letters compared without regard to case. The one rule of
// matching, which the parsers apply and the reset's guard checks, so the
// two never disagree about what a word does.
std::vector<OptionMatch> matchOptionRows(std::string_view word, const OptionSpec* table);

// The two whole words of the command line that ask for the usage text and
// for the program's name and version, as Unix programs take them. They are
// matched exactly, anywhere on the command line; no row of the table
// matches them, and in an option file they have no effect.
inline constexpr char kHelpWord[] = "--help";
inline constexpr char kVersionWord[] = "--version";

// True when one of the arguments from index 1 on is exactly `word`.
bool hasWholeWord(const std::vector<std::string>& args, std::string_view word);

// True when `word` begins with a switch character, "-" or "/".
inline bool isOptionWord(std::string_view word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// The leading decimal number of `text` as strtol reads it, formed in
// 32 bits: a number beyond the range becomes the nearest limit and sets
// `overflow`.
int32_t parseLeadingInteger(std::string_view text, bool& overflow);

// Applies the arguments from index 1 on; gives the index at which the scan
// stopped (the argument count when every argument was taken).
size_t parseCommandLine(const std::vector<std::string>& args, RunSettings& settings,
                        const OptionSpec* table);

// The words of the command line the scan did not apply, for the line
// that names them.
struct UnappliedWords {
  std::vector<std::string> words;  // none: nothing to tell
  std::string endedAt;  // the option whose number out of range ended the scan; empty for a word not an option
  std::string example;  // the hint: how a value stands right behind its option
};

// The words from `stop` on that the scan of the command line did not
// apply, when a word that is not an option ended it behind the first
// argument, or a number out of range ended it with words behind it; none
// otherwise (the data-file words, which apply wherever they stand, are not
// named). A value written apart from its option (-pkt TRAFFIC) is the
// usual cause: the example shows the two joined when the word before is a
// text option without its value.
UnappliedWords unappliedWords(const std::vector<std::string>& args, size_t stop, const OptionSpec* table);

// The words an option file gave, beside the settings they applied.
struct OptionFileWords {
  std::vector<std::string> words;         // its option words, in order
  std::vector<DataWordDoubt> dataDoubts;  // data file words whose line goes on after them or is longer
                                          // than a piece, indexed as in `words`
  std::vector<std::string> cut;           // words applied cut short: one that goes on past its line's
                                          // piece of 248 characters, or that a NUL ends
};

// Applies an option file; a failure when it cannot be opened, is not a
// regular file or fails while it is read (nothing of it applied then). Its
// words are added to `taken` when given.
Status parseOptionFile(Env& env, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                       OptionFileWords* taken = nullptr);

// The words of a run as given, and how many of the command line's were
// applied: its scan stops at a word that is not an option and at a number
// beyond the 32-bit range, and the words from there on are not applied.
struct GivenWords {
  std::vector<std::string> commandLine;  // from index 1 of the arguments
  size_t commandLineApplied = 0;
  OptionFileWords optionFile;            // those of the -@ file
};

// The words given that were applied, in the order they were.
std::vector<std::string_view> appliedWords(const GivenWords& given);

// The value of the text field `field` as the word applied last gave it,
// uncut; none when no applied word sets it.
std::optional<std::string_view> givenValue(const GivenWords& given, TextField field, const OptionSpec* table);

// A word the guard of a reset doubts, and why.
struct ResetDoubt {
  enum class Kind {
    UnknownOption,  // matches no row, or is not an option word
    WithoutValue,   // a row that needs a value, given without one; `word` is the row's name
    OutOfRange,     // the command-line word whose number ended the scan
    NotApplied,     // a word behind it, thus not applied
    WordCut,        // a word of the option file applied cut short
  };
  Kind kind;
  std::string word;
};

// The guard of a reset, which changes every node the options select: a
// doubt for each word that matches no row of `table` or is not an option
// word, for each word of a row that needs a value given without one, for
// the command-line word whose number ended the scan, for each word behind
// it and for each word of the option file applied cut short. None when
// every word given was applied whole and is sound.
std::vector<ResetDoubt> resetDoubts(const GivenWords& given, const OptionSpec* table);

}  // namespace quorix
