// The traffic history in a run: --history prints it and ends the run
// (host files only read, no report, no posting), and a run that makes a
// page hands the page the history's trends.
#pragma once

#include <optional>

#include "history/host_history.h"
#include "report/traffic_trends.h"
#include "run/exit_code.h"
#include "run/history_word.h"
#include "run/run_context.h"

namespace quorix {

// Prints the history in `format`, of the nodes -link selects.
ExitCode printHistory(RunContext& run, HistoryFormat format);

// The trends for the page: the host's last 90 days, each node's last 30
// and the links gone quiet. None without a history, with --no-history,
// or when the history cannot be read (told on the error stream: the page
// is drawn without them).
std::optional<TrafficTrends> pageTrends(RunContext& run);

// What the page's trends hold of a history already read.
TrafficTrends trendsOf(const HostHistory& history);

}  // namespace quorix
