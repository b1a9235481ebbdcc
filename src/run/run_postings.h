// The postings of a run: the finished report as netmail and as echomail,
// as asked, each composed whole under temporary names before anything is
// published, then the temporary files killed runs left swept away.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "run/run_reporter.h"

namespace quorix {

// Posts the finished report as netmail and as echomail, as asked; both
// writers rewind the report and read it from its start, and every message
// of the run takes its serial from one source, which shares the host's
// serial book with every other run. Closes the report and ends the run.
ExitCode postReport(RunContext& run);

// Removes what killed runs left in the directories this run wrote to:
// the temporary files whose lock nobody holds. Where a file system gives
// no locks, its files stay, and that is told once.
void sweepTemporaries(Env& env, const std::vector<std::string>& directories, RunReporter& reporter);

}  // namespace quorix
