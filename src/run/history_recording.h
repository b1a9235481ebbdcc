// The run's part in the traffic history (history/): the history opened and
// the run's snapshot recorded as the scan reads the node file, and a
// reset's figures kept before it zeroes them. A history that cannot be kept
// is told in one line and a report goes on without it, its exit code
// unchanged; a reset goes on without it only with --no-history.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "history/history_database.h"
#include "history/history_recorder.h"
#include "host/node_record.h"
#include "run/exit_code.h"

namespace quorix {

struct RunContext;

// The history of one run: open while the run records into it.
struct RunHistory {
  std::unique_ptr<HistoryDatabase> database;
  std::unique_ptr<SnapshotRecorder> snapshot;
  bool recording() const { return snapshot != nullptr; }
};

// What a reset kept of one selected record: its place in the node file
// and its counters as archived.
struct ArchivedRecord {
  size_t index;
  RecordCounters counters;
};

// Opens the history and begins the run's snapshot, unless --no-history.
// False when the run goes on without a history (told already, but for
// --no-history).
// `synced`: the snapshot's commit waits for the disk (a reset's).
bool beginHistory(RunContext& run, bool synced = false);
// Takes the next record of the scan into the snapshot; a failure is told
// and the run goes on without the history.
void recordIntoHistory(RunContext& run, RecordView record);
// Ends the snapshot of a scan that read the node file to its end.
void endHistory(RunContext& run);

// A reset's first reading of the node file: the snapshot of every record
// and the archive of what the reset will zero, made durable before the
// node file is written, and the file rewound for the reset. An exit code
// when the reset must not go on (its figures could not be kept, the node
// file failed to read).
std::optional<ExitCode> keepResetFigures(RunContext& run, std::vector<ArchivedRecord>& archived);

// Before the reset zeroes the selected record at `index` of the node file:
// where it differs from what was archived (the mail processor counted
// meanwhile), the difference is archived first. False when that failed
// (told): the record must not be zeroed.
bool checkArchived(RunContext& run, size_t index, RecordView record, const std::vector<ArchivedRecord>& archived,
                   size_t& next);

}  // namespace quorix
