#include "history/history_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "common/civil_date.h"
#include "common/cp437.h"
#include "common/text.h"
#include "history/chunk_readings.h"
#include "history/history_database.h"
#include "history/history_schema.h"

namespace quorix {
namespace {

// How long a read waits for a run that holds the database (a recording
// run's checkpoint, a recovery after a killed run): a few seconds, never
// for ever.
constexpr int kBusyTimeoutMilliseconds = 5000;

// "2026-03-10": the first day of the month.
std::string monthStart(int64_t month) {
  std::string text;
  appendIsoDate(text, firstDayOfSpan(Span::Month, month));
  return text;
}

std::string dayText(int64_t day) {
  std::string text;
  appendIsoDate(text, day);
  return text;
}

// A figure a reset zeroed: the sum of the records of one address (and of
// what they counted while the reset ran), past 32 bits where several
// count much, never negative.
bool readZeroedSum(sqlite3_stmt* row, int column, uint64_t& value) {
  const int64_t read = sqlite3_column_int64(row, column);
  if (read < 0) return false;
  value = static_cast<uint64_t>(read);
  return true;
}

bool readZeroedFigures(sqlite3_stmt* row, int column, Figures& f) {
  return readZeroedSum(row, column, f.msgsIn) && readZeroedSum(row, column + 1, f.msgsOut) &&
         readZeroedSum(row, column + 2, f.bytesIn) && readZeroedSum(row, column + 3, f.bytesOut);
}

std::string_view columnText(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The rows of readings from ?1 on (and before ?2, when bound), chunk by
// chunk, each chunk's by date.
constexpr const char* kDayRows =
    "SELECT chunk, local_date, taken, readings FROM chunk_day WHERE local_date >= ?1 ORDER BY chunk, local_date";
constexpr const char* kMonthRows =
    "SELECT chunk, local_date, taken, readings FROM chunk_day WHERE local_date >= ?1 AND local_date < ?2 "
    "ORDER BY chunk, local_date";

// Whether the history at `path` may be opened; `present` false where there
// is none. A pipe would hold the open for ever, a link or directory is no
// database the recording run keeps: none is opened. Nor is an empty
// database beside a log: SQLite's open would delete the log with the runs
// it holds, which a recording run sets aside.
Status mayOpen(Env& env, const std::string& path, bool& present) {
  present = false;
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  if (kind == NameKind::Missing) return {};
  if (kind != NameKind::Regular) return Status::failure(path, File::kNotRegularText);
  bool orphaned = false;
  if (Status looked = logWithoutDatabasePages(env, path, orphaned); !looked.ok()) return looked;
  if (orphaned) return Status::failure(path + "-wal", kLogWithoutDatabaseText);
  present = true;
  return {};
}

}  // namespace

// Only read: ending the read transaction with the connection loses nothing.
HistoryReader::~HistoryReader() { sqlite3_close(db_); }

Status HistoryReader::failed() const { return Status::failure(path_, sqlite3_errmsg(db_)); }

Status HistoryReader::failed(std::string_view text) const { return Status::failure(path_, text); }

Status HistoryReader::open(Env& env, const std::string& path, std::unique_ptr<HistoryReader>& reader) {
  reader.reset();
  bool present = false;
  if (Status fit = mayOpen(env, path, present); !fit.ok() || !present) return fit;
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<HistoryReader> database(new HistoryReader(path, db));
  if (opened != SQLITE_OK) return database->failed();
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  bool recorded = false;
  if (Status read = database->readSchema(recorded); !read.ok() || !recorded) return read;
  reader = std::move(database);
  return {};
}

// Begins the read transaction and reads the schema in it: `recorded`
// when the database holds the schema of a history this quorix reads.
Status HistoryReader::readSchema(bool& recorded) {
  recorded = false;
  auto none = [](sqlite3_stmt*) {};
  auto noRow = [](sqlite3_stmt*) { return Status(); };
  if (Status begun = readRows("BEGIN", none, noRow); !begun.ok()) return begun;
  // The version is read in the transaction of the rows: read before it,
  // an upgrade committed in between would be read as the older schema.
  int64_t version = -1;
  Status read = readRows(
      "PRAGMA user_version", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        version = sqlite3_column_int64(row, 0);
        return Status();
      });
  if (!read.ok()) return read;
  if (version == 0) {
    // A database without the schema: made, but never recorded into.
    bool tables = false;
    read = readRows(
        "SELECT 1 FROM sqlite_schema LIMIT 1", [](sqlite3_stmt*) {},
        [&](sqlite3_stmt*) {
          tables = true;
          return Status();
        });
    if (!read.ok()) return read;
    if (!tables) return {};  // not recorded
  }
  // Version 2 is read as this one without late readings: a recording run
  // of this quorix brings it up to date (a chunk_late table in it is none
  // of quorix's). Version 3 is this one with the tables of readings in
  // another shape, read the same way. One without the table has none.
  constexpr int64_t kWithoutLateReadings = 2;
  constexpr int64_t kRowKeyedReadings = 3;
  if (version != kHistorySchemaVersion && version != kWithoutLateReadings && version != kRowKeyedReadings) {
    std::string text = "history of schema version ";
    appendSigned(text, version);
    text += ", this quorix reads version ";
    appendSigned(text, kHistorySchemaVersion);
    return failed(text);
  }
  if (version != kWithoutLateReadings) {
    read = readRows(
        "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'chunk_late'", [](sqlite3_stmt*) {},
        [&](sqlite3_stmt*) {
          lateReadings_ = true;
          return Status();
        });
    if (!read.ok()) return read;
  }
  recorded = true;
  return {};
}

Status HistoryReader::readRows(const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
                               const std::function<Status(sqlite3_stmt*)>& row) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return failed();
  bind(statement);
  Status status;
  for (;;) {
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) {
      status = failed();
      break;
    }
    status = row(statement);
    if (!status.ok()) break;
  }
  sqlite3_finalize(statement);
  return status;
}

Status HistoryReader::runs(std::optional<RecordedRuns>& runs) {
  runs.reset();
  return readRows(
      "SELECT min(local_date), max(local_date), count(*) FROM run", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        if (sqlite3_column_int64(row, 2) == 0) return Status();
        const std::optional<int64_t> first = readIsoDate(columnText(row, 0));
        const std::optional<int64_t> last = readIsoDate(columnText(row, 1));
        if (!first || !last) return failed("a run's date is not of the form YYYY-MM-DD");
        runs = RecordedRuns{*first, *last};
        return Status();
      });
}

Status HistoryReader::nodes(const NodeSink& sink) {
  return readRows(
      "SELECT id, address, name FROM node ORDER BY id", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        HistoryNodeRow node;
        node.id = sqlite3_column_int64(row, 0);
        node.address = std::string(columnText(row, 1));
        // Stored in UTF-8; the history's readers take names as the node
        // file has them.
        appendCp437FromUtf8(node.name, columnText(row, 2));
        sink(node);
        return Status();
      });
}

Status HistoryReader::resets(int64_t since, const ResetSink& sink) {
  return readRows(
      "SELECT n.node, r.id, r.taken, n.period, n.msgs_in, n.msgs_out, n.bytes_in, n.bytes_out, d.local_date "
      "FROM reset AS r JOIN reset_node AS n ON n.reset = r.id LEFT JOIN (SELECT x.id AS id, min(run.local_date) AS "
      "local_date FROM reset AS x JOIN run ON run.taken = x.taken WHERE x.taken >= ?1 GROUP BY x.id) AS d "
      "ON d.id = r.id WHERE r.taken >= ?1 ORDER BY r.taken, r.id, n.node, n.period",
      [&](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 1, since); },
      [&](sqlite3_stmt* row) {
        Figures zeroed;
        const int64_t period = sqlite3_column_int64(row, 3);
        if (period < 0 || period >= kCounterPeriods || !readZeroedFigures(row, 4, zeroed)) {
          return failed("a reset's period or figure is out of range");
        }
        // The reset's run recorded the local date it was taken on, in the
        // zone its readings' dates are: the reset is placed by it, not by
        // the reader's zone.
        std::optional<int64_t> day;
        if (sqlite3_column_type(row, 8) != SQLITE_NULL) {
          day = readIsoDate(columnText(row, 8));
          if (!day) return failed("a run's date is not of the form YYYY-MM-DD");
        }
        sink(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2), day,
             static_cast<int>(period), zeroed);
        return Status();
      });
}

namespace {

// A node's reading on `day` with the periods `current` and `current + 1`.
CounterReading counterReading(const NodeReading& r, int64_t day, int current) {
  CounterReading reading;
  reading.day = day;
  reading.taken = r.taken;
  for (int p = current; p < current + 2; ++p) {
    Figures& f = reading.periods[static_cast<size_t>(p)];
    const size_t at = static_cast<size_t>(p) * 4;
    f = Figures{r.counters[at], r.counters[at + 1], r.counters[at + 2], r.counters[at + 3]};
  }
  return reading;
}

// Hands a chunk's readings to `sink` node by node, each node's by date.
void flushChunk(std::vector<DatedReading>& readings, const ReadingSink& sink) {
  std::stable_sort(readings.begin(), readings.end(), [](const DatedReading& a, const DatedReading& b) {
    return a.node < b.node || (a.node == b.node && a.reading.day < b.reading.day);
  });
  for (const DatedReading& r : readings) sink(r.node, r.reading);
  readings.clear();
}

}  // namespace

Status HistoryReader::lateReadings(sqlite3_stmt* late, int64_t chunk, std::string_view date,
                                   std::vector<NodeReading>& readings, bool& whole) {
  readings.clear();
  whole = true;
  if (late == nullptr) return {};
  sqlite3_reset(late);
  sqlite3_bind_int64(late, 1, chunk);
  sqlite3_bind_text(late, 2, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
  const int step = sqlite3_step(late);
  if (step == SQLITE_DONE) return {};
  if (step != SQLITE_ROW) return failed();
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(late, 1));
  const size_t size = static_cast<size_t>(sqlite3_column_bytes(late, 1));
  whole = sqlite3_column_type(late, 0) == SQLITE_INTEGER &&
          decodeReadings(blob, size, chunk, sqlite3_column_int64(late, 0), readings);
  return {};
}

// A chunk's readings of `day` found not whole: left out when the day is
// one read around, else the history's failure.
Status HistoryReader::readAround(int64_t day) {
  if (!readAroundExcept_ || day == *readAroundExcept_) return failed(kDamagedReadingsText);
  damagedDays_.insert(day);
  return {};
}

// A chunk's row whose date is none: no day's readings, and no recording
// run ever meets it.
Status HistoryReader::readAroundUndated() {
  if (!readAroundExcept_) return failed(kDamagedReadingsText);
  undatedDamage_ = true;
  return {};
}

Status HistoryReader::chunkReadings(const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
                                    const ChunkTaker& take, const ReadingSink& sink) {
  std::vector<DatedReading> readings;
  std::vector<NodeReading> decoded, late;
  int64_t current = 0;
  // A date's late row, where there is one, takes the place of its day
  // row's readings of the same nodes.
  sqlite3_stmt* lateRow = nullptr;
  if (lateReadings_ &&
      sqlite3_prepare_v2(db_, "SELECT taken, readings FROM chunk_late WHERE chunk = ?1 AND local_date = ?2", -1,
                         &lateRow, nullptr) != SQLITE_OK) {
    return failed();
  }
  Status read = readRows(sql, bind, [&](sqlite3_stmt* row) {
    const int64_t chunk = sqlite3_column_int64(row, 0);
    if (chunk != current) flushChunk(readings, sink);
    current = chunk;
    const std::optional<int64_t> day = readIsoDate(columnText(row, 1));
    if (!day) return readAroundUndated();
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(row, 3));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(row, 3));
    bool whole = sqlite3_column_type(row, 0) == SQLITE_INTEGER && sqlite3_column_type(row, 2) == SQLITE_INTEGER &&
                 decodeReadings(blob, size, chunk, sqlite3_column_int64(row, 2), decoded);
    if (whole) {
      if (Status found = lateReadings(lateRow, chunk, columnText(row, 1), late, whole); !found.ok()) return found;
    }
    if (!whole) return readAround(*day);
    takeLateReadings(decoded, late);
    take(*day, decoded, readings);
    return Status();
  });
  sqlite3_finalize(lateRow);
  if (!read.ok()) return read;
  flushChunk(readings, sink);
  return {};
}

Status HistoryReader::dayReadings(int64_t firstDay, const ReadingSink& sink) {
  const std::string first = dayText(firstDay);
  return chunkReadings(
      kDayRows, [&](sqlite3_stmt* statement) { bindText(statement, 1, first); },
      [](int64_t day, const std::vector<NodeReading>& decoded, std::vector<DatedReading>& readings) {
        for (const NodeReading& r : decoded) readings.push_back({r.node, counterReading(r, day, 0)});
      },
      sink);
}

Status HistoryReader::monthReadings(int64_t firstMonth, int64_t lastMonth, const ReadingSink& sink) {
  if (lastMonth < firstMonth) return {};
  const std::string first = monthStart(firstMonth);
  const std::string end = monthStart(lastMonth + 1);
  // A chunk's rows come by date: a node's later reading of the same month
  // takes the place of the one before, leaving the month's last.
  std::map<std::pair<int64_t, int64_t>, size_t> slot;  // (node, month): its place in the chunk's readings
  return chunkReadings(
      kMonthRows,
      [&](sqlite3_stmt* statement) {
        bindText(statement, 1, first);
        bindText(statement, 2, end);
      },
      [&](int64_t day, const std::vector<NodeReading>& decoded, std::vector<DatedReading>& readings) {
        if (readings.empty()) slot.clear();
        const int64_t month = spanOfDay(Span::Month, day);
        for (const NodeReading& r : decoded) {
          auto [at, fresh] = slot.try_emplace({r.node, month}, readings.size());
          if (fresh) {
            readings.push_back({r.node, counterReading(r, day, 4)});
          } else {
            readings[at->second] = {r.node, counterReading(r, day, 4)};
          }
        }
      },
      sink);
}

}  // namespace quorix
