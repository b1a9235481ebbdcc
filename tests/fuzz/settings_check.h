// Invariants of a RunSettings record after any input: every text field
// ends in a NUL within its maximum, every flag is 0 or 1.
#pragma once

#include <cstdlib>
#include <cstring>

#include "run/options.h"

namespace quorix {

inline void checkSettings(RunSettings settings) {
  for (const OptionSpec* row = kOptionTable; row->name != nullptr; ++row) {
    if (row->kind == OptionKind::Text) {
      const std::span<char> field = row->text(settings);
      if (std::memchr(field.data(), '\0', field.size()) == nullptr) std::abort();
    } else if (row->kind == OptionKind::Flag) {
      const int16_t flag = settings.*row->number;
      if (flag != 0 && flag != 1) std::abort();
    }
  }
}

// When every input was applied, the -link value in force is the whole
// value of the last -link word given: nothing cut, nothing widened.
inline void checkAccount(const RunSettings& settings, const InputAccount& account) {
  if (!account.allApplied()) return;
  const InputEntry* link = account.decider("link");
  const std::string_view value(settings.linkText);
  if (link == nullptr) {
    if (!value.empty()) std::abort();
    return;
  }
  const std::string_view word(link->word);
  if (word.size() < value.size() + 5 || word.substr(word.size() - value.size()) != value) std::abort();
  if (word.size() != value.size() + 5) std::abort();
}

}  // namespace quorix
