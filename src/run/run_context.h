// What one run holds between its phases: what it was asked, the host's
// files, the guard of its outputs, where its messages go and the report
// file. The phases of the driver take this one record instead of the same
// few values passed one by one.
#pragma once

#include <memory>
#include <optional>

#include "common/node_address.h"
#include "host/host_files.h"
#include "host/node_file.h"
#include "host/output_guard.h"
#include "platform/env.h"
#include "report/link_filter.h"
#include "report/report_options.h"
#include "report/traffic_trends.h"
#include "run/history_recording.h"
#include "run/input_account.h"
#include "run/report_file.h"
#include "run/run_reporter.h"
#include "run/run_settings.h"

namespace quorix {

// What a run is asked to do once its options are read: the settings, and
// the account of every input that gave them.
struct RunRequest {
  RunSettings settings;
  InputAccount account;
};

// Where the run's messages go and come from, and which nodes it takes.
struct Targets {
  LinkFilter link;
  NodeAddress destination;
  NodeAddress origin;
};

struct RunContext {
  explicit RunContext(Env& runEnv) : env(runEnv), reporter(runEnv.console()), guard(runEnv) {}

  Env& env;
  RunReporter reporter;
  RunRequest request;
  // What the report shows, computed once from the settings.
  ReportOptions reporting;
  HostFiles host;
  OutputGuard guard;
  std::unique_ptr<NodeFile> nodeFile;
  ReportFile report;  // not opened for a reset
  Targets targets;
  // The history's trends for the page, read when a page is asked for.
  std::optional<TrafficTrends> trends;
  RunHistory history;  // while the run records into the traffic history
};

}  // namespace quorix
