// Where a run's messages go and come from and which nodes it takes: the
// -link filter, the destination and origin addresses, each checked against
// the host's configuration, and the reset's guard over the inputs' account.
#pragma once

#include <optional>

#include "host/host_config.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "run/run_reporter.h"

namespace quorix {

// The -link filter, the reset's guard, the destination and origin of the
// messages. A value its option's reader refused was not applied (the
// default stands) and is told as it always was; a reset runs only when
// every input of the run was applied. An exit code when the run ends here.
std::optional<ExitCode> resolveTargets(RunRequest& request, const ConfigImage& image, Targets& targets,
                                       RunReporter& reporter);

}  // namespace quorix
