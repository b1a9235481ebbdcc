#include "run/run_reset.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "host/node_file.h"
#include "host/node_record.h"
#include "report/link_filter.h"
#include "run/history_recording.h"
#include "run/run_context.h"
#include "run/run_reporter.h"

namespace quorix {

ExitCode resetNodes(RunContext& run) {
  std::vector<ArchivedRecord> archived;
  if (std::optional<ExitCode> refused = keepResetFigures(run, archived)) return *refused;
  NodeFile& nodeFile = *run.nodeFile;
  const std::string& path = run.host.nodePath;
  NodeRecord record;
  size_t selected = 0;
  size_t nextArchived = 0;
  for (size_t index = 0;; ++index) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      // The records reset before it are written and synced; the read's
      // failure is the one told (the same disk failing these writes too
      // would only repeat it).
      nodeFile.sync().ignore();
      nodeFile.close().ignore();
      return run.reporter.hostFileFailed(read.on(path));
    }
    if (bytes == nullptr) break;
    if (!nodeSelected(run.targets.link, RecordView(bytes))) continue;
    if (!checkArchived(run, index, RecordView(bytes), archived, nextArchived)) {
      // What was reset before is kept and written; this record and those
      // behind it stay as they are.
      nodeFile.sync().ignore();
      nodeFile.close().ignore();
      return run.reporter.resetRefusedWithoutHistory();
    }
    ++selected;
    // The record buffer: the reset changes it and writes it back.
    std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
    Status status = resetNodeStatistics(record, nodeFile, run.env.clock());
    if (!status.ok()) return run.reporter.hostFileFailed(status.on(path));
  }
  Status status = nodeFile.sync();
  Status closed = nodeFile.close();
  if (status.ok()) status = closed;
  if (!status.ok()) return run.reporter.hostFileFailed(status.on(path));
  // A reset whose -link names no node of the file (a mistyped address)
  // changed nothing: that is told, not "done!".
  if (selected == 0) return run.reporter.noNodeSelected();
  return run.reporter.resetDone(selected, run.request.settings.editMode);
}

}  // namespace quorix
