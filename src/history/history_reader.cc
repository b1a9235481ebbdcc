#include "history/history_reader.h"

#include <sqlite3.h>

#include <limits>

#include "common/civil_date.h"
#include "common/cp437.h"
#include "common/text.h"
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

// A counter as the node file holds it: 32 bits, never negative.
bool readCounter(sqlite3_stmt* row, int column, uint64_t& value) {
  const int64_t read = sqlite3_column_int64(row, column);
  if (read < 0 || read > int64_t{std::numeric_limits<uint32_t>::max()}) return false;
  value = static_cast<uint64_t>(read);
  return true;
}

bool readFigures(sqlite3_stmt* row, int column, Figures& f) {
  return readCounter(row, column, f.msgsIn) && readCounter(row, column + 1, f.msgsOut) &&
         readCounter(row, column + 2, f.bytesIn) && readCounter(row, column + 3, f.bytesOut);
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

// Readings of two periods: node, local_date, taken, then the four counters
// of each period.
constexpr const char* kDayReadings =
    "SELECT d.node, d.local_date, d.taken, d.p0mi, d.p0mo, d.p0bi, d.p0bo, d.p1mi, d.p1mo, d.p1bi, d.p1bo "
    "FROM node CROSS JOIN node_day AS d ON d.node = node.id AND d.local_date >= ?1 ORDER BY node.id, d.local_date";

// Each node's last reading of each month from ?1 on, ?2 months: found in
// the node's own rows by their key, so the cost follows the nodes and
// months asked for, not the rows of a year.
constexpr const char* kMonthReadings =
    "WITH RECURSIVE m(first, next, k) AS (SELECT ?1, date(?1, '+1 month'), 1 "
    "UNION ALL SELECT next, date(next, '+1 month'), k + 1 FROM m WHERE k < ?2) "
    "SELECT d.node, d.local_date, d.taken, d.p4mi, d.p4mo, d.p4bi, d.p4bo, d.p5mi, d.p5mo, d.p5bi, d.p5bo "
    "FROM node CROSS JOIN m CROSS JOIN node_day AS d ON d.node = node.id AND d.local_date = "
    "(SELECT max(x.local_date) FROM node_day AS x WHERE x.node = node.id AND x.local_date >= m.first "
    "AND x.local_date < m.next) ORDER BY node.id";

}  // namespace

HistoryReader::~HistoryReader() { sqlite3_close(db_); }

Status HistoryReader::failed() const { return Status::failure(path_, sqlite3_errmsg(db_)); }

Status HistoryReader::failed(std::string_view text) const { return Status::failure(path_, text); }

Status HistoryReader::open(Env& env, const std::string& path, std::unique_ptr<HistoryReader>& reader) {
  reader.reset();
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  if (kind == NameKind::Missing) return {};
  // A pipe would hold the open for ever, a link or directory is no
  // database the recording run keeps: none is opened.
  if (kind != NameKind::Regular) return Status::failure(path, File::kNotRegularText);
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<HistoryReader> database(new HistoryReader(path, db));
  if (opened != SQLITE_OK) return database->failed();
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  int64_t version = -1;
  Status read = database->readRows(
      "PRAGMA user_version", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        version = sqlite3_column_int64(row, 0);
        return Status();
      });
  if (!read.ok()) return read;
  if (version == 0) {
    // A database without the schema: made, but never recorded into.
    bool tables = false;
    read = database->readRows(
        "SELECT 1 FROM sqlite_schema LIMIT 1", [](sqlite3_stmt*) {},
        [&](sqlite3_stmt*) {
          tables = true;
          return Status();
        });
    if (!read.ok()) return read;
    if (!tables) return {};
  }
  if (version != kHistorySchemaVersion) {
    std::string text = "history of schema version ";
    appendSigned(text, version);
    text += ", this quorix reads version ";
    appendSigned(text, kHistorySchemaVersion);
    return database->failed(text);
  }
  reader = std::move(database);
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

Status HistoryReader::inOneSnapshot(const std::function<Status()>& reads) {
  auto none = [](sqlite3_stmt*) {};
  auto noRow = [](sqlite3_stmt*) { return Status(); };
  if (Status begun = readRows("BEGIN", none, noRow); !begun.ok()) return begun;
  Status read = reads();
  // Only read: ending the transaction loses nothing, and fails only where
  // the reads did.
  readRows("COMMIT", none, noRow).ignore();
  return read;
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

// A reading row of kDayReadings or kMonthReadings into the periods
// `current` and `current + 1`.
bool readReading(sqlite3_stmt* row, int current, CounterReading& reading) {
  const std::optional<int64_t> day = readIsoDate(columnText(row, 1));
  if (!day) return false;
  reading = CounterReading{};
  reading.day = *day;
  reading.taken = sqlite3_column_int64(row, 2);
  return readFigures(row, 3, reading.periods[static_cast<size_t>(current)]) &&
         readFigures(row, 7, reading.periods[static_cast<size_t>(current + 1)]);
}

}  // namespace

Status HistoryReader::dayReadings(int64_t firstDay, const ReadingSink& sink) {
  const std::string first = dayText(firstDay);
  return readRows(
      kDayReadings, [&](sqlite3_stmt* statement) { bindText(statement, 1, first); },
      [&](sqlite3_stmt* row) {
        CounterReading reading;
        if (!readReading(row, 0, reading)) return failed("a node's day is not a date or a counter is out of range");
        sink(sqlite3_column_int64(row, 0), reading);
        return Status();
      });
}

Status HistoryReader::monthReadings(int64_t firstMonth, int64_t lastMonth, const ReadingSink& sink) {
  if (lastMonth < firstMonth) return {};
  const std::string first = monthStart(firstMonth);
  return readRows(
      kMonthReadings,
      [&](sqlite3_stmt* statement) {
        bindText(statement, 1, first);
        sqlite3_bind_int64(statement, 2, lastMonth - firstMonth + 1);
      },
      [&](sqlite3_stmt* row) {
        CounterReading reading;
        if (!readReading(row, 4, reading)) return failed("a node's day is not a date or a counter is out of range");
        sink(sqlite3_column_int64(row, 0), reading);
        return Status();
      });
}

}  // namespace quorix
