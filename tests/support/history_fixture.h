// The traffic history's database as the recording run leaves it, written
// row by row (history/history_schema.h): the reader's fixtures, and the
// days of the end-to-end tests until a run of quorix records them itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/node_address.h"
#include "history/traffic_days.h"

struct sqlite3;

namespace quorix {

class HistoryWriter {
 public:
  // Creates (or opens) the database at `path` with the schema, in WAL.
  explicit HistoryWriter(const std::string& path);
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  void exec(const std::string& sql);
  // A run that recorded, at `taken` on the local date `date`.
  void run(int64_t taken, const std::string& date);
  // A node's counters as a run of `date` at `taken` saw them: its row of
  // that date is replaced, or none is written when they are its last
  // row's (as the recording run stores next to nothing for a quiet node).
  void nodeDay(const NodeAddress& address, const std::string& name, const std::string& date, int64_t taken,
               const PeriodFigures& periods, uint32_t sinceIn = 0, uint32_t sinceOut = 0);
  // A reset at `taken` that zeroed these counters of these nodes.
  void reset(int64_t taken, const std::string& selection,
             const std::vector<std::pair<NodeAddress, PeriodFigures>>& zeroed);

 private:
  int64_t nodeId(const NodeAddress& address, const std::string& cp437Name);
  sqlite3* db_ = nullptr;
};

// A run of quorix at `taken` (UTC; the tests' zone is UTC) as it records
// the node file `nodePath` into the history `dbPath`: the run's row and
// every node's counters.
void recordNodeFile(const std::string& dbPath, const std::string& nodePath, int64_t taken);

// "2026-12-22" of `seconds` since 1970, in UTC.
std::string utcDate(int64_t seconds);

}  // namespace quorix
