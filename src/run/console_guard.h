// The console's own streams checked against the host's files before the
// run writes a line: a standard output or error stream redirected into a
// host file (quorix -ld >> zumek.nd, a slip in a crontab) would put every
// console line into it, and 544 bytes of a report run are a whole record
// that the mail processor and the next report read as a node.
#pragma once

#include <optional>

#include "run/exit_code.h"

namespace quorix {

struct RunContext;

// Ends the run, before anything is written, when standard output or the
// error stream is one of the host's files (by identity, whatever its
// name): the line "quorix: standard output is PATH, a host file: nothing
// done" goes to the other stream when that one is no host file too; exit
// code 2. None when both streams may be written.
std::optional<ExitCode> refuseConsoleOntoHostFile(RunContext& run);

}  // namespace quorix
