// The start-up check that guards the program file against alteration: the
// build seals it with the CRC-32 of its bytes, and every run recomputes it.
#pragma once

#include "platform/env.h"

namespace quorix {

// The check's finding: a file that cannot be read is not a corrupted one.
struct ProgramFileCheck {
  bool intact = false;
  Status readFailure;  // why the file cannot be read, when it cannot
};

// Intact when the file at `path` ends with a seal that matches its contents.
ProgramFileCheck checkProgramFile(Env& env, const std::string& path);

}  // namespace quorix
