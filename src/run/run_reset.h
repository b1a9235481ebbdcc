// The reset phase of a run: the selected records' traffic blocks zeroed
// in place, once what they held is kept in the traffic history.
#pragma once

#include "run/exit_code.h"

namespace quorix {

struct RunContext;

// Resets the selected records in place, once what it zeroes is kept in
// the history; the reset is on disk before it is reported done. A node
// file that fails to read stops it there: what was reset before is written
// whole, nothing past the failure is touched.
ExitCode resetNodes(RunContext& run);

}  // namespace quorix
