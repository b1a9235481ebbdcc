// Reading the traffic history, quorix.db, for --history and the page's
// trends: opened read-only (nothing is ever created or written through
// it; the recording run keeps the database), with a bounded wait for a
// run that is writing it, and only what a question needs is loaded: the
// readings of the last days and the last reading of each month, not all
// of a host's history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/civil_date.h"
#include "history/chunk_readings.h"
#include "history/traffic_days.h"
#include "platform/env.h"
#include "platform/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorix {

// A node as the history knows it: its address as stored ("2:240/5.0")
// and the name last seen (code page 437, as the node file holds it).
struct HistoryNodeRow {
  int64_t id = 0;
  std::string address;
  std::string name;
};

// A reading of one node: the node's id and what its counters said (only
// the periods the query asked for are filled).
using ReadingSink = std::function<void(int64_t node, const CounterReading& reading)>;
// `day`: the local date the reset's run recorded (none in a history
// without that run's row).
using ResetSink = std::function<void(int64_t node, int64_t reset, int64_t taken, std::optional<int64_t> day, int period,
                                     const Figures& zeroed)>;
using NodeSink = std::function<void(const HistoryNodeRow& node)>;

// A reading and its node, as a chunk's rows give them.
struct DatedReading {
  int64_t node = 0;
  CounterReading reading;
};

// The local dates of the first and the last run the history recorded.
struct RecordedRuns {
  int64_t firstDay = 0;
  int64_t lastDay = 0;
};

class HistoryReader {
 public:
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  // Opens the database at `path` for reading. `reader` stays empty when
  // there is no history to read: no file of that name, or a database that
  // no run has recorded into yet. Anything else in the name's place (a
  // directory, a pipe, a link, a file that is no database of this schema)
  // is a failure that names it.
  //
  // The reader reads in one read transaction, from its look at the
  // schema's version on until it goes: every query sees the history as
  // one moment left it, though a recording run commits in between (one
  // that brings the schema up to date among them).
  static Status open(Env& env, const std::string& path, std::unique_ptr<HistoryReader>& reader);

  // The runs recorded; none when no run was.
  Status runs(std::optional<RecordedRuns>& runs);
  Status nodes(const NodeSink& sink);
  // Every period a reset of `since` (seconds since 1970) or later zeroed,
  // node by node, in the order the resets were taken.
  Status resets(int64_t since, const ResetSink& sink);
  // Every node's readings dated `firstDay` or later, node by node (all of
  // a node's readings come together), today and yesterday filled.
  Status dayReadings(int64_t firstDay, const ReadingSink& sink);
  // The last reading of each month from `firstMonth` (year * 12 + month -
  // 1) to `lastMonth`, node by node, this and last month filled. Each is
  // found by its key among the node's rows, so the cost follows the
  // nodes and months asked for, not the rows of a year.
  Status monthReadings(int64_t firstMonth, int64_t lastMonth, const ReadingSink& sink);

  // A chunk's rows of a date other than `today` whose readings are not
  // whole are read around from now on: that chunk's readings of that date
  // are left out, and the date is noted. A recording run reads only its
  // own date's rows, so it never sets aside those of an earlier date, nor
  // those of a later one (a clock that was ahead) until that date comes,
  // nor a row whose date is none (not YYYY-MM-DD), which is read around
  // too. A damaged row of `today` is still a failure: the next recording
  // run sets the history aside for it. Without it, every damaged row is.
  void readAroundDamageOtherThan(int64_t today) { readAroundExcept_ = today; }
  // The dates read around, in order.
  const std::set<int64_t>& damagedDays() const { return damagedDays_; }
  // Whether a row whose date is none was read around.
  bool undatedDamage() const { return undatedDamage_; }

 private:
  HistoryReader(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  Status failed() const;
  Status failed(std::string_view text) const;
  // Begins the one read transaction and reads the schema's version in it.
  Status readSchema(bool& recorded);
  // Runs `sql` with `bind` setting its parameters and hands each row to
  // `row`; the first failure stops it.
  Status readRows(const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
                  const std::function<Status(sqlite3_stmt*)>& row);
  // Runs `sql`, a query of chunk_day rows ordered by chunk, and gives each
  // row's decoded readings to `take`, which adds those it keeps to the
  // chunk's list; each chunk's list goes to `sink` node by node.
  using ChunkTaker =
      std::function<void(int64_t day, const std::vector<NodeReading>& decoded, std::vector<DatedReading>& readings)>;
  Status chunkReadings(const char* sql, const std::function<void(sqlite3_stmt*)>& bind, const ChunkTaker& take,
                       const ReadingSink& sink);

  // Whether a chunk's damaged readings of `day` are read around (success)
  // or the history's failure.
  Status readAround(int64_t day);
  // The same of a row whose date is none.
  Status readAroundUndated();
  // The late readings of `chunk`'s row of `date` that `late` selects (none
  // without the statement: a history of before late readings); `whole`
  // false when the row's readings are not.
  Status lateReadings(sqlite3_stmt* late, int64_t chunk, std::string_view date, std::vector<NodeReading>& readings,
                      bool& whole);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool lateReadings_ = false;  // the history has the late readings' table
  std::optional<int64_t> readAroundExcept_;
  std::set<int64_t> damagedDays_;
  bool undatedDamage_ = false;
};

}  // namespace quorix
