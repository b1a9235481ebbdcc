// The report file of a run: opened ("w+t", or "a+t" for a name that begins
// with "+") without emptying it and locked, waiting while another run
// writes or posts it; emptied only then, and held to the end of the
// posting, so no run posts another's report.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/output_guard.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "run/exit_code.h"
#include "run/run_reporter.h"
#include "run/run_settings.h"

namespace quorix {

// The report file, open and locked for the whole run.
struct ReportFile {
  std::string name;
  std::unique_ptr<BufferedFile> stream;
};

// Opens the report file the settings name (nodestat.lst when none), told
// as "creating" or "appending"; `posted` when the report is to be posted,
// which it can be only from a regular file of its own. An exit code, its
// failure told, when the run ends here.
std::optional<ExitCode> openReport(Env& env, const RunSettings& settings, bool posted, const OutputGuard& guard,
                                   ReportFile& report, RunReporter& reporter);

}  // namespace quorix
