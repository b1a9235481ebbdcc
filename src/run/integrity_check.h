// The start-up check that guards the program file against alteration: the
// build seals it with the CRC-32 of its bytes, and every run recomputes it.
#pragma once

#include "platform/env.h"

namespace quorix {

// `intact` when the file at `path` ends with a seal that matches its
// contents. A file that cannot be read is not a corrupted one: the status
// says why it could not be read, and `intact` is false.
Status checkProgramFile(Env& env, const std::string& path, bool& intact);

}  // namespace quorix
