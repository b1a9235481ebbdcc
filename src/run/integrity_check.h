// The start-up check that guards the program file against alteration: the
// build seals it with the CRC-32 of its bytes, and every run recomputes it.
#pragma once

#include "platform/env.h"

namespace quorix {

// True when the file at `path` ends with a seal that matches its contents.
bool programFileIntact(Env& env, const std::string& path);

}  // namespace quorix
