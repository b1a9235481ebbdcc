/*
 * Builds a history database in SQLite from node counters. recordNodeFile cuts a node file into
 * records and, in one transaction, writes the run's row and passes each record to nodeDay. nodeDay
 * finds the node's id, merges its counters into the rows its chunk already has, and writes those
 * rows back. Most SQL goes through Statement, whose prepare and step throw on failure, as exec
 * does. reset writes its own tables and shares only nodeId with the daily path.
 */
#include "history_fixture.h"

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

#include "common/civil_date.h"
#include "common/cp437.h"
#include "history/chunk_readings.h"
#include "history/history_schema.h"
#include "host/node_record.h"
#include "test_support.h"

namespace quorix {
namespace {

// Prepare and open report SQLITE_OK, while a step reports SQLITE_ROW or SQLITE_DONE, so all three
// count as success. The message is the connection's latest, so the check must directly follow the
// call it judges.
void check(sqlite3* db, int code, const std::string& what) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
  }
}

// One prepared statement, finalized at the end of its scope. Used as a temporary in a chain of
// binds, it is finished by the semicolon. Pass it by reference, since each copy would finalize the
// same handle.
struct Statement {
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* database, const char* sql) : db(database) {
    // If this throws, the destructor does not run, but SQLite leaves the handle null when
    // preparing fails, so nothing is leaked.
    check(db, sqlite3_prepare_v2(db, sql, -1, &s, nullptr), sql);
  }
  ~Statement() { sqlite3_finalize(s); }
  // Parameters count from 1, matching ?1 in the SQL, while the columns of a result count from 0.
  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may go before the
    // step.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, const std::vector<uint8_t>& v) {
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while a row is there to read, false once the statement is done. Column values are valid
  // only until the next step or the finalizing.
  bool step() {
    const int code = sqlite3_step(s);
    check(db, code, "step");
    return code == SQLITE_ROW;
  }
};

}  // namespace

HistoryWriter::HistoryWriter(const std::string& path) {
  check(db_, sqlite3_open(path.c_str(), &db_), path);
  // Set before any transaction begins, because SQLite does not switch to WAL inside one.
  exec("PRAGMA journal_mode=WAL");
  exec(kHistorySchema);
  for (const char* table : kReadingsTables) exec(readingsTableSchema(table));
  exec("PRAGMA user_version=" + std::to_string(kHistorySchemaVersion));
}

// Closing rolls back a transaction still open, so an exception between BEGIN and COMMIT leaves
// none of its rows.
HistoryWriter::~HistoryWriter() { sqlite3_close(db_); }

void HistoryWriter::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before sqlite3_free, as the message is SQLite's memory.
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(sql + ": " + text);
  }
}

void HistoryWriter::run(int64_t taken, const std::string& date) {
  Statement(db_, "INSERT INTO run(taken, local_date) VALUES (?1, ?2)").bind(1, taken).bind(2, date).step();
}

int64_t HistoryWriter::nodeId(const NodeAddress& address, const std::string& cp437Name) {
  // Names are kept in UTF-8, as a recording run keeps them.
  std::string name;
  appendUtf8FromCp437(name, cp437Name);
  const std::string text = formatAddress(address);
  // A known address keeps its row and id and takes the name given last.
  Statement(db_, "INSERT INTO node(address, name) VALUES (?1, ?2) ON CONFLICT(address) DO UPDATE SET name = ?2")
      .bind(1, text)
      .bind(2, name)
      .step();
  // The id is looked up because an upsert that ends as an update does not set the last insert
  // rowid.
  Statement id(db_, "SELECT id FROM node WHERE address = ?1");
  id.bind(1, text).step();
  return sqlite3_column_int64(id.s, 0);
}

namespace {

// The readings of a chunk's row of `sql` (its latest, or one day's).
std::vector<NodeReading> chunkRow(Statement& row, int64_t chunk) {
  std::vector<NodeReading> readings;
  // No row is no error: the chunk has no readings for that day yet, and the merge starts from an
  // empty list.
  if (!row.step()) return readings;
  // The blob belongs to the statement, so it is decoded before the row is left.
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(row.s, 1));
  if (!decodeReadings(blob, static_cast<size_t>(sqlite3_column_bytes(row.s, 1)), chunk, sqlite3_column_int64(row.s, 0),
                      readings)) {
    throw std::runtime_error(kDamagedReadingsText);
  }
  return readings;
}

}  // namespace

void HistoryWriter::nodeDay(const NodeAddress& address, const std::string& name, const std::string& date, int64_t taken,
                            const PeriodFigures& periods, uint32_t sinceIn, uint32_t sinceOut) {
  // A row holds a whole chunk, so this reads the rows, merges one reading and writes them back
  // whole. Writing this node alone would drop the chunk's other readings.
  NodeReading reading;
  reading.node = nodeId(address, name);
  reading.taken = taken;
  size_t at = 0;
  for (const Figures& f : periods) {
    // Four counters a period, in this order: period 1 fills indexes 4 to 7, its bytesIn at 6. The
    // cast keeps the low 32 bits, so 4294967301 is stored as 5.
    for (uint64_t v : {f.msgsIn, f.msgsOut, f.bytesIn, f.bytesOut}) reading.counters[at++] = static_cast<uint32_t>(v);
  }
  reading.sinceIn = sinceIn;
  reading.sinceOut = sinceOut;
  const int64_t chunk = readingChunkOf(reading.node);
  Statement lastRow(db_, "SELECT marks FROM chunk_last WHERE chunk = ?1");
  std::vector<NodeMark> last;
  if (lastRow.bind(1, chunk).step()) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(lastRow.s, 0));
    if (!decodeMarks(blob, static_cast<size_t>(sqlite3_column_bytes(lastRow.s, 0)), chunk, last)) {
      throw std::runtime_error(kDamagedReadingsText);
    }
  }
  Statement dayRow(db_, "SELECT taken, readings FROM chunk_day WHERE chunk = ?1 AND local_date = ?2");
  std::vector<NodeReading> day = chunkRow(dayRow.bind(1, chunk).bind(2, date), chunk);
  // Counters as the node's last reading holds them are not written again.
  if (!mergeReadings({reading}, readIsoDate(date).value_or(0), last, day)) return;
  // The merge has updated both lists in place, and both rows must be written to stay in step.
  // Outside a transaction, each of the two statements commits by itself.
  std::vector<uint8_t> bytes;
  encodeMarks(last, bytes);
  Statement(db_, "INSERT OR REPLACE INTO chunk_last(chunk, marks) VALUES (?1, ?2)")
      .bind(1, chunk)
      .bind(2, bytes)
      .step();
  bytes.clear();
  // The time returned is stored beside the blob, and chunkRow hands it back to decodeReadings with
  // that blob.
  const int64_t dayTaken = encodeReadings(day, bytes);
  Statement(db_, "INSERT OR REPLACE INTO chunk_day(chunk, local_date, taken, readings) VALUES (?1, ?2, ?3, ?4)")
      .bind(1, chunk)
      .bind(2, date)
      .bind(3, dayTaken)
      .bind(4, bytes)
      .step();
}

void HistoryWriter::reset(int64_t taken, const std::string& selection,
                          const std::vector<std::pair<NodeAddress, PeriodFigures>>& zeroed) {
  Statement(db_, "INSERT INTO reset(taken, selection) VALUES (?1, ?2)").bind(1, taken).bind(2, selection).step();
  // Taken before the loop, where nodeId may insert a node and so change the last insert rowid.
  const int64_t reset = sqlite3_last_insert_rowid(db_);
  for (const auto& [address, periods] : zeroed) {
    const int64_t node = nodeId(address, "");
    // One row for each period, numbered from 0, even where its figures are all zero.
    for (int p = 0; p < kCounterPeriods; ++p) {
      const Figures& f = periods[static_cast<size_t>(p)];
      Statement(db_,
                "INSERT INTO reset_node(reset, node, period, msgs_in, msgs_out, bytes_in, bytes_out) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
          .bind(1, reset)
          .bind(2, node)
          .bind(3, p)
          .bind(4, static_cast<int64_t>(f.msgsIn))
          .bind(5, static_cast<int64_t>(f.msgsOut))
          .bind(6, static_cast<int64_t>(f.bytesIn))
          .bind(7, static_cast<int64_t>(f.bytesOut))
          .step();
    }
  }
}

std::string utcDate(int64_t seconds) {
  std::string text;
  // Rounds down before 1970 too: -1 gives (-1 - 86399) / 86400 = -1, the last day of 1969, where
  // plain division would give 0, the first day of 1970.
  appendIsoDate(text, seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
  return text;
}

void recordNodeFile(const std::string& dbPath, const std::string& nodePath, int64_t taken) {
  const std::string bytes = readText(nodePath);
  HistoryWriter writer(dbPath);
  // A single transaction makes the recording all or nothing, and spares a commit for every
  // statement.
  writer.exec("BEGIN");
  const std::string date = utcDate(taken);
  writer.run(taken, date);
  // Only whole records are taken: a file of two and a half records gives two, and an empty one
  // leaves just the run's row.
  for (size_t at = 0; at + kNodeRecordSize <= bytes.size(); at += kNodeRecordSize) {
    // The view points into `bytes`, which must stay unchanged while it is read.
    const RecordView record(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    PeriodFigures periods{};
    for (int p = 0; p < kCounterPeriods; ++p) {
      const PeriodCounts c = periodCounts(record, p);
      periods[static_cast<size_t>(p)] = {c.messagesIn, c.messagesOut, c.bytesIn, c.bytesOut};
    }
    writer.nodeDay(recordAddress(record), std::string(recordName(record)), date, taken, periods,
                   recordSince(record, Direction::In), recordSince(record, Direction::Out));
  }
  writer.exec("COMMIT");
}

}  // namespace quorix
