// Option-file text of any bytes: every field stays within its bounds, and
// every flag is 0 or 1.
#include "fuzz_input.h"
#include "memory_env.h"
#include "platform/buffered_file.h"
#include "settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  MemoryEnv env;
  env.directories.insert(".");
  env.files["./opts"] = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
  RunSettings settings;
  InputAccount account;
  if (!parseOptionFile(env, "./opts", settings, kOptionTable, account).ok()) std::abort();
  account.settle();
  checkAccount(settings, account);
  checkSettings(settings);
  return 0;
}
