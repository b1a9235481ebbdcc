// Writes a traffic history for the benchmarks: <nodes> nodes (2:N/M.0),
// each with a reading on every one of the last <days> local dates (UTC)
// before <today> (seconds since 1970), the last on that day: the most
// rows such a host gets. Encoded as a recording run encodes them.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/civil_date.h"
#include "history/chunk_readings.h"
#include "history/history_schema.h"

namespace {

// Prints SQLite's message on failure; callers chain the results with &&, so the first failure
// stops the later statements.
bool exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "quorix-bench-history: %s\n", error != nullptr ? error : "?");
  sqlite3_free(error);
  return false;
}

// Computes the values from node and k alone, so repeated runs give the same counters. Node 7 with
// k 3 starts 10, 10, 20000, 15000, and the next four use 11 in place of 10.
quorix::NodeReading benchReading(int64_t node, int64_t k, int64_t taken) {
  quorix::NodeReading r;
  r.node = node;
  r.taken = taken;
  const auto v = [](int64_t x) { return static_cast<uint32_t>(x); };
  r.counters = {v((node + k) % 50),
                v((node + k) % 40),
                v(((node + k) % 50) * 2000),
                v(((node + k) % 40) * 1500),
                v((node + k + 1) % 50),
                v((node + k + 1) % 40),
                v(((node + k + 1) % 50) * 2000),
                v(((node + k + 1) % 40) * 1500),
                100,
                100,
                100000,
                100000,
                200,
                200,
                200000,
                200000,
                v(300 + k),
                300,
                3000000,
                3000000,
                400,
                400,
                400000,
                400000,
                v(500 + k),
                500,
                5000000,
                5000000,
                600,
                600,
                600000,
                600000};
  r.sinceIn = r.sinceOut = 1780000000u;
  return r;
}

// The row of `chunk` on day `day` (k days before today).
bool writeDay(sqlite3_stmt* insert, int64_t chunk, int64_t nodes, int64_t day, int64_t k) {
  // 01:00 UTC of that day, the same moment main stores in the run row.
  const int64_t taken = day * 86400 + 3600;
  std::vector<quorix::NodeReading> readings;
  // Ids start at 1, so chunk 0 holds ids 1 to kReadingChunk; the last chunk is cut off at nodes.
  for (int64_t node = chunk * quorix::kReadingChunk + 1; node <= (chunk + 1) * quorix::kReadingChunk && node <= nodes;
       ++node) {
    readings.push_back(benchReading(node, k, taken));
  }
  std::vector<uint8_t> bytes;
  const int64_t rowTaken = quorix::encodeReadings(readings, bytes);
  std::string date;
  quorix::appendIsoDate(date, day);
  // A stepped statement refuses new bindings until it is reset; on the first call this changes
  // nothing.
  sqlite3_reset(insert);
  sqlite3_bind_int64(insert, 1, chunk);
  // The statement outlives date and bytes, so SQLite must take its own copies of both.
  sqlite3_bind_text(insert, 2, date.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert, 3, rowTaken);
  sqlite3_bind_blob(insert, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return sqlite3_step(insert) == SQLITE_DONE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: quorix-bench-history <database> <nodes> <days> <today>\n");
    return 2;
  }
  const int64_t nodes = std::strtoll(argv[2], nullptr, 10);
  const int64_t days = std::strtoll(argv[3], nullptr, 10);
  // Whole UTC days since 1970: 1766361600 gives 20444.
  const int64_t today = std::strtoll(argv[4], nullptr, 10) / 86400;
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  // The journal mode cannot change to WAL inside a transaction, so BEGIN comes last; it then puts
  // the rows below into one commit instead of one per insert.
  bool ok = exec(db, "PRAGMA journal_mode=WAL") && exec(db, quorix::kHistorySchema) &&
            exec(db, quorix::readingsTableSchema("chunk_day")) && exec(db, quorix::readingsTableSchema("chunk_late")) &&
            exec(db, "PRAGMA user_version=" + std::to_string(quorix::kHistorySchemaVersion)) && exec(db, "BEGIN");
  for (int64_t node = 1; ok && node <= nodes; ++node) {
    // The id is split at the thousands: node 2345 becomes 2:2/345.0.
    ok = exec(db, "INSERT INTO node(id, address, name) VALUES (" + std::to_string(node) +
                      ", '2:" + std::to_string(node / 1000) + "/" + std::to_string(node % 1000) + ".0', 'Node " +
                      std::to_string(node) + "')");
  }
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO chunk_day VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr) == SQLITE_OK;
  for (int64_t k = 0; ok && k < days; ++k) {
    std::string date;
    quorix::appendIsoDate(date, today - k);
    ok = exec(db, "INSERT INTO run(taken, local_date) VALUES (" + std::to_string((today - k) * 86400 + 3600) + ", '" +
                      date + "')");
    for (int64_t chunk = 0; ok && chunk <= quorix::readingChunkOf(nodes); ++chunk) {
      ok = writeDay(insert, chunk, nodes, today - k, k);
    }
  }
  // The statement must be finalized before sqlite3_close, which otherwise returns busy and leaves
  // the connection open. After an earlier failure insert may still be null, which finalize
  // accepts; COMMIT is then skipped and closing rolls the open transaction back.
  sqlite3_finalize(insert);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  return ok ? 0 : 1;
}
