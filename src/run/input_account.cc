/*
 * Keeps the inputs in the order given, which settle() and decider() rely on to find a field's last
 * word.
 */
#include "run/input_account.h"

#include <algorithm>
#include <map>

namespace quorix {

size_t InputAccount::add(InputEntry entry) {
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

void InputAccount::settle() {
  std::map<std::string_view, const InputEntry*> last;
  for (const InputEntry& entry : entries_) {
    // Refused entries count too: a refused later word still overrides an applied earlier one. The
    // map's views and pointers hold because nothing is added meanwhile.
    if (!entry.field.empty()) last[entry.field] = &entry;
  }
  for (InputEntry& entry : entries_) {
    if (entry.field.empty() || !entry.applied()) continue;
    const InputEntry* later = last[entry.field];
    if (later == &entry) continue;
    entry.reason = InputReason::Overridden;
    entry.detail = later->word;
  }
}

bool InputAccount::allApplied() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const InputEntry& e) { return e.applied(); });
}

const InputEntry* InputAccount::decider(std::string_view field) const {
  // Counts down without passing zero, so an empty account gives none.
  for (size_t j = entries_.size(); j-- > 0;) {
    if (entries_[j].field == field) return &entries_[j];
  }
  return nullptr;
}

}  // namespace quorix
