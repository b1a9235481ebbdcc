// The words that ask for the traffic history instead of a report:
// --history (text) and --history=json. Like the data-file words they are
// whole words, matched exactly anywhere on the command line, and may stand
// as a line of an option file; the last one given counts.
#pragma once

#include <optional>
#include <string_view>

#include "run/input_account.h"

namespace quorix {

enum class HistoryFormat { Text, Json };

// The field the words decide in the input account.
inline constexpr char kHistoryWord[] = "--history";

// True for --history alone or with "=" and anything behind it.
bool isHistoryWord(std::string_view word);

// The format the word asks for: --history the text, --history=json the
// JSON document; none for another value (the word is refused).
std::optional<HistoryFormat> readHistoryWord(std::string_view word);

// Why such a word is refused.
inline constexpr char kHistoryFormatRefused[] = "the history is printed as text (--history) or JSON (--history=json)";

// The format the settled account asks for: the word that decides the
// field, when it was applied.
std::optional<HistoryFormat> historyRequest(const InputAccount& account);

// Accounts for a history word in `entry`: its field, and refused when
// its value is another than json.
void accountHistoryWord(std::string_view word, InputEntry& entry);

}  // namespace quorix
