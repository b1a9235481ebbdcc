#include "run/history_recording.h"

#include <cstdio>
#include <string>

#include "report/link_filter.h"
#include "run/run_context.h"

namespace quorix {
namespace {

// The local date of `seconds`, ISO 8601.
std::string localDate(Clock& clock, uint32_t seconds) {
  const LocalTime t = clock.localTime(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 10000, t.month % 100, t.day % 100);
  return text;
}

// The run goes on without the history from here on. A history whose own
// rows were found not whole is set aside once closed (its bytes kept), so
// the next run begins a new one rather than meeting them again for good.
void dropHistory(RunContext& run, const Status& why) {
  const bool damaged = run.history.snapshot && run.history.snapshot->metDamage();
  const FileIdentity identity = run.history.database ? run.history.database->identity() : FileIdentity();
  run.history.snapshot.reset();  // rolls back what it had begun
  if (Status closed = closeHistory(run.env, run.history.database); !closed.ok()) {
    // The lock was waited for a minute already: the set-aside, which
    // needs it too, is not waited for again, and fails as it would.
    if (damaged) {
      run.reporter.historyNotKept(closed);
    } else {
      run.reporter.historyLogLeft(closed);
    }
    run.reporter.historyNotKept(why);
    return;
  }
  if (damaged) {
    std::vector<SetAside> moved;
    Status status = setAsideHistory(run.env, run.host.historyPath, identity, why.text(), moved);
    for (const SetAside& m : moved) run.reporter.historySetAside(m.path, m.why, m.movedTo);
    if (!status.ok()) run.reporter.historyNotKept(status);
  }
  run.reporter.historyNotKept(why);
}

// The words that chose the reset's nodes: the -link word applied, or none
// for every node.
std::string resetSelection(const RunContext& run) {
  const InputEntry* link = run.request.account.decider("link");
  return link != nullptr && link->applied() ? link->word : std::string();
}

// A file at the history's names the run was started with open (`quorix
// > quorix.db`) is another program's to write: the history stays out of it.
Status historyFree(Env& env, const std::string& path) {
  if (env.standardStreamOf(path) >= 0) return Status::failure(path, "a standard stream's file");
  FileIdentity identity;
  if (Status looked = env.identify(path, identity); !looked.ok()) return looked;
  if (!identity.exists) return {};
  for (const InheritedFile& inherited : env.inheritedFiles()) {
    if (sameIdentity(inherited.identity, identity))
      return Status::failure(path, "a file the run was started with open");
  }
  return {};
}

}  // namespace

bool beginHistory(RunContext& run, bool synced) {
  if (run.request.settings.noHistory) return false;
  Env& env = run.env;
  const std::string& path = run.host.historyPath;
  for (const char* suffix : kHistorySuffixes) {
    if (Status free = historyFree(env, path + suffix); !free.ok()) {
      run.reporter.historyNotKept(free);
      return false;
    }
  }
  const uint32_t taken = env.clock().calendarSeconds();
  const std::string today = localDate(env.clock(), taken);
  HistoryOpenResult opened = openHistory(env, path, today);
  for (const SetAside& moved : opened.setAside) run.reporter.historySetAside(moved.path, moved.why, moved.movedTo);
  if (!opened.database) {
    run.reporter.historyNotKept(opened.status);
    return false;
  }
  run.history.database = std::move(opened.database);
  run.history.snapshot = std::make_unique<SnapshotRecorder>(*run.history.database);
  if (Status begun = run.history.snapshot->begin(taken, today, synced); !begun.ok()) {
    dropHistory(run, begun);
    return false;
  }
  return true;
}

void recordIntoHistory(RunContext& run, RecordView record) {
  if (!run.history.recording()) return;
  if (Status added = run.history.snapshot->add(record, *run.nodeFile); !added.ok()) dropHistory(run, added);
}

void endHistory(RunContext& run) {
  if (!run.history.recording()) return;
  if (Status finished = run.history.snapshot->finish(); !finished.ok()) {
    dropHistory(run, finished);
    return;
  }
  // A snapshot of an unchanged node file (its run row alone) leaves the
  // log for a later run to fold in: what a damaged log would lose of it is
  // no figure. One that wrote readings folds them into the database.
  if (!run.history.snapshot->wroteReadings()) run.history.database->keepLogWhenSmall();
  run.history.snapshot.reset();
  if (Status closed = closeHistory(run.env, run.history.database); !closed.ok()) run.reporter.historyLogLeft(closed);
}

std::optional<ExitCode> keepResetFigures(RunContext& run, std::vector<ArchivedRecord>& archived) {
  if (run.request.settings.noHistory) return std::nullopt;
  if (!beginHistory(run, true)) return run.reporter.resetRefusedWithoutHistory();
  NodeFile& nodeFile = *run.nodeFile;
  SnapshotRecorder& snapshot = *run.history.snapshot;
  auto refuse = [&run](const Status& why) {
    dropHistory(run, why);
    run.nodeFile->close().ignore();  // nothing written yet
    return run.reporter.resetRefusedWithoutHistory();
  };
  bool resetBegun = false;
  for (size_t index = 0;; ++index) {
    const uint8_t* bytes = nullptr;
    if (Status read = nodeFile.nextRecord(bytes); !read.ok()) {
      nodeFile.close().ignore();  // nothing written yet; the read's failure is told
      return run.reporter.hostFileFailed(read.on(run.host.nodePath));
    }
    if (bytes == nullptr) break;
    const RecordView record(bytes);
    if (Status added = snapshot.add(record, nodeFile); !added.ok()) return refuse(added);
    if (!nodeSelected(run.targets.link, record)) continue;
    if (!resetBegun) {
      if (Status begun = snapshot.beginReset(resetSelection(run)); !begun.ok()) return refuse(begun);
      resetBegun = true;
    }
    if (Status kept = snapshot.archive(record); !kept.ok()) return refuse(kept);
    archived.push_back({index, nodeCounters(record)});
  }
  // Durable before the first record is zeroed: a reset loses nothing.
  if (Status finished = snapshot.finish(); !finished.ok()) return refuse(finished);
  if (Status rewound = nodeFile.rewind(); !rewound.ok()) {
    nodeFile.close().ignore();  // nothing written yet
    return run.reporter.hostFileFailed(rewound.on(run.host.nodePath));
  }
  return std::nullopt;
}

bool checkArchived(RunContext& run, size_t index, RecordView record, const std::vector<ArchivedRecord>& archived,
                   size_t& next) {
  if (!run.history.database) return true;  // --no-history
  while (next < archived.size() && archived[next].index < index) ++next;
  RecordCounters before{};  // a record selected now but not before: nothing archived of it
  if (next < archived.size() && archived[next].index == index) before = archived[next].counters;
  const RecordCounters now = nodeCounters(record);
  if (now == before) return true;
  if (Status amended = run.history.snapshot->amendArchive(recordAddress(record), before, now); !amended.ok()) {
    dropHistory(run, amended);
    return false;
  }
  return true;
}

}  // namespace quorix
