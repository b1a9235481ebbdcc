/*
 * Recognises history words by spelling and, from the settled account, gives the format asked for,
 * with readHistoryWord judging both.
 */
#include "run/history_word.h"

namespace quorix {

bool isHistoryWord(std::string_view word) {
  const std::string_view name(kHistoryWord);
  // The length test guards the index; --history=xml passes here and is refused later.
  return word.substr(0, name.size()) == name && (word.size() == name.size() || word[name.size()] == '=');
}

std::optional<HistoryFormat> readHistoryWord(std::string_view word) {
  if (word == kHistoryWord) return HistoryFormat::Text;
  if (word == std::string_view("--history=json")) return HistoryFormat::Json;
  return std::nullopt;
}

std::optional<HistoryFormat> historyRequest(const InputAccount& account) {
  const InputEntry* decider = account.decider(kHistoryWord);
  // A refused last word gives none, even behind a good one.
  if (decider == nullptr || !decider->applied()) return std::nullopt;
  return readHistoryWord(decider->word);
}

void accountHistoryWord(std::string_view word, InputEntry& entry) {
  entry.field = kHistoryWord;
  if (readHistoryWord(word)) return;
  entry.reason = InputReason::ValueRefused;
  entry.detail = kHistoryFormatRefused;
}

}  // namespace quorix
