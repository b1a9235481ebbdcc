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
#include "run/input_account.h"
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

// The reader a Text row's value goes through before it is applied.
enum class ValueCheck {
  None,
  Link,           // a name, an address pattern or an address (-link)
  Address,        // an address (-dest)
  Origin,         // an AKA number of 0 to 49, or an address (-orig)
  AttribLetters,  // the letters c, i, d, h, k in either case (-attrib)
  AreaTag,        // no blank or control byte (-pkt): the tag stands on the packet's AREA line
};

struct OptionSpec {
  const char* name;
  OptionKind kind;
  int16_t RunSettings::*number = nullptr;  // the field of a Flag or Integer row
  TextField text = nullptr;                // the field of a Text row
  // Set when the value applied last went beyond the field (a text longer
  // than it, a number above 32767), cleared when it did not: a cut file
  // name names another file, a capped size is another size.
  int16_t RunSettings::*beyondField = nullptr;
  // A value is required: an empty -link would select every node.
  bool needsValue = false;
  // What the value must be to be applied.
  ValueCheck check = ValueCheck::None;
  // A help row, which has no effect in an option file.
  bool help = false;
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
// Why a word the system did not hand over whole is not applied.
inline constexpr char kAlteredWord[] = "a character this system's code page cannot hold";
inline constexpr char kVersionWord[] = "--version";
// The whole word that keeps the run out of the traffic history (it records
// nothing, and the page draws no trends). Like the data file words it
// applies wherever it stands, on the command line or as an option file's
// line.
inline constexpr char kNoHistoryWord[] = "--no-history";

// True when one of the arguments from index 1 on is exactly `word`.
bool hasWholeWord(const std::vector<std::string>& args, std::string_view word);

// True when `word` begins with a switch character, "-" or "/".
inline bool isOptionWord(std::string_view word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// Applies the arguments from index 1 on and accounts for each of them;
// gives the index at which the scan stopped (the argument count when every
// argument was taken): at a word that is not an option, and at a number
// beyond the 32-bit range, behind which nothing is applied. A word that
// `altered` marks (the system did not hand it over whole) is not applied.
size_t parseCommandLine(const std::vector<std::string>& args, RunSettings& settings, const OptionSpec* table,
                        InputAccount& account, const std::vector<bool>& altered = {});

// A command-line word that the prefix rule read as a help word although
// other text stands behind its name (-html=y.html read as -h): the usage
// text is all such a run gives, which a batch job must learn.
struct MisreadHelpWord {
  std::string word;    // as given
  std::string readAs;  // "-h", "-?"
};
std::optional<MisreadHelpWord> findMisreadHelpWord(const InputAccount& account, const OptionSpec* table);

// Applies an option file and accounts for each option word of its lines
// (a line whose first word is no option word is a comment); a failure when
// it cannot be opened, is not a regular file or fails while it is read
// (nothing of it applied then, and nothing accounted for).
Status parseOptionFile(Env& env, const std::string& fileName, RunSettings& settings, const OptionSpec* table,
                       InputAccount& account);

// Reads the option file the command line named (the last -@ given, whose
// entry decides it), after the help decision; a file that cannot be read
// marks that entry not applied, with its failure line.
void readNamedOptionFile(Env& env, RunSettings& settings, const OptionSpec* table, InputAccount& account);

}  // namespace quorix
