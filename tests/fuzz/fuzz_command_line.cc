// Command-line words of any bytes (split at NUL): the fields stay within
// their bounds, and the scan stops where the rules say.
#include <vector>

#include "common/text.h"
#include "fuzz_input.h"
#include "settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  FuzzInput input(data, size);
  std::vector<std::string> args = {"quorix"};
  while (args.size() < 64) {
    std::string_view word = input.part();
    if (word.empty() && input.rest().empty()) break;
    args.emplace_back(word);
  }
  RunSettings settings;
  InputAccount account;
  size_t stopped = parseCommandLine(args, settings, kOptionTable, account);
  // One entry for every word given.
  if (account.entries().size() != args.size() - 1) std::abort();
  account.settle();
  checkAccount(settings, account);
  if (stopped > args.size() || stopped == 0) std::abort();
  if (stopped < args.size()) {
    const std::string& word = args[stopped];
    bool option = isOptionWord(word);
    // An option word stops the scan only by an overflowing -split number.
    if (option && !startsWithIgnoringCase(std::string_view(word).substr(1), "split")) std::abort();
  }
  checkSettings(settings);
  return 0;
}
