// One run of quorix, from the options to the exit code: the host files are
// found and checked, the node file is scanned, and the selected nodes are
// either reset in place or reported, and the report posted.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "run/exit_code.h"

namespace quorix {

// `args` is the argument vector, element 0 the program file; `altered`
// marks the words the system did not hand over whole (programWords), which
// are not applied. The program file's integrity check comes before this,
// in main.
ExitCode runQuorix(const std::vector<std::string>& args, Env& env, const std::vector<bool>& altered = {});

}  // namespace quorix
