// The traffic history, quorix.db, written by real runs of the binary and
// read back with the sqlite3 tool: what a report and a reset record, the
// cost of an unchanged run, twenty runs at once, runs killed while they
// record, damaged files at the database's names, and the database as a
// host file that no output may be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "common/byte_codec.h"
#include "e2e_fixture.h"
#include "history/chunk_readings.h"
#include "history/history_recorder.h"
#include "host/node_record.h"
#include "sample_host.h"

namespace quorix {
namespace {

constexpr char kSqlite[] = "/usr/bin/sqlite3";

class HistoryRecordingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists(kSqlite)) GTEST_SKIP() << "the sqlite3 tool is not installed (apt-get install sqlite3)";
  }
  HostFixture f;
  std::string db = joinPath(f.host, "quorix.db");

  // What the sqlite3 tool prints for `sql` on the host's database.
  std::string query(const std::string& sql, const std::string& path = "") {
    ProcessOptions o;
    o.directory = f.work;
    ProcessResult r = runProcess(kSqlite, {path.empty() ? db : path, sql}, o);
    EXPECT_EQ(r.exitCode, 0) << sql << ": " << r.err;
    return r.out;
  }
  // quorix.db and everything beside it of its name (logs, files set aside).
  void removeHistory() {
    for (const auto& entry : std::filesystem::directory_iterator(f.host)) {
      if (entry.path().filename().string().rfind("quorix.db", 0) == 0) std::filesystem::remove_all(entry.path());
    }
  }
  std::string integrity(const std::string& path = "") { return query("PRAGMA integrity_check", path); }
  // The readings of `table`'s rows that `where` selects, decoded as quorix
  // reads them.
  std::vector<NodeReading> readings(const std::string& table, const std::string& where = "1") {
    std::vector<NodeReading> all;
    std::istringstream rows(query("SELECT chunk, taken, hex(readings) FROM " + table + " WHERE " + where));
    std::string line;
    while (std::getline(rows, line)) {
      const size_t a = line.find('|');
      const size_t b = line.find('|', a + 1);
      std::vector<uint8_t> bytes;
      for (size_t at = b + 1; at + 1 < line.size(); at += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(at, 2), nullptr, 16)));
      }
      std::vector<NodeReading> decoded;
      EXPECT_TRUE(decodeReadings(bytes.data(), bytes.size(), std::stoll(line.substr(0, a)),
                                 std::stoll(line.substr(a + 1, b - a - 1)), decoded))
          << line;
      all.insert(all.end(), decoded.begin(), decoded.end());
    }
    return all;
  }
};

// SQL that gives the tables of readings the shape of versions 2 and 3
// (keyed by their rows, without a rowid), their rows kept.
std::string rowKeyedReadings() {
  std::string sql;
  for (const char* table : {"chunk_day", "chunk_late"}) {
    const std::string t = table;
    sql += "CREATE TABLE old_" + t +
           " (chunk INTEGER NOT NULL, local_date TEXT NOT NULL, taken INTEGER NOT NULL, readings BLOB NOT NULL, "
           "PRIMARY KEY (chunk, local_date)) WITHOUT ROWID; INSERT INTO old_" +
           t + " SELECT chunk, local_date, taken, readings FROM " + t + "; DROP TABLE " + t + "; ALTER TABLE old_" + t +
           " RENAME TO " + t + "; ";
  }
  return sql;
}

// The node file's figures as the sqlite3 tool prints the reset_node rows
// of one reset that zeroed every node: address|period|mi|mo|bi|bo, each
// address's records summed.
std::string expectedArchive(const std::string& nodeFile) {
  std::map<std::string, std::array<uint64_t, 32>> sums;
  for (size_t at = 0; at + kNodeRecordSize <= nodeFile.size(); at += kNodeRecordSize) {
    const RecordView record(reinterpret_cast<const uint8_t*>(nodeFile.data() + at));
    std::array<uint64_t, 32>& sum = sums[formatAddress(recordAddress(record))];
    for (int slot = 0; slot < 8; ++slot) {
      const PeriodCounts counts = periodCounts(record, slot);
      sum[slot * 4] += counts.messagesIn;
      sum[slot * 4 + 1] += counts.messagesOut;
      sum[slot * 4 + 2] += counts.bytesIn;
      sum[slot * 4 + 3] += counts.bytesOut;
    }
  }
  std::string text;
  for (const auto& [address, sum] : sums) {
    for (int slot = 0; slot < 8; ++slot) {
      text += address + "|" + std::to_string(slot);
      for (int c = 0; c < 4; ++c) text += "|" + std::to_string(sum[static_cast<size_t>(slot * 4 + c)]);
      text += "\n";
    }
  }
  return text;
}

TEST_F(HistoryRecordingE2E, AReportRecordsEveryNodeAndAnUnchangedRunOnlyItsRun) {
  ProcessResult without = f.run({"--no-history"});
  ASSERT_EQ(without.exitCode, 0) << without.err;
  EXPECT_FALSE(fileExists(db));
  const std::string report = f.report();
  ProcessResult with = f.run({});
  ASSERT_EQ(with.exitCode, 0) << with.err;
  // Not a byte of the console or the report differs; the log is folded
  // into the database when a run that wrote readings ends.
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, "");
  EXPECT_EQ(f.report(), report);
  EXPECT_FALSE(fileExists(db + "-wal"));
  EXPECT_FALSE(fileExists(db + "-shm"));
  EXPECT_EQ(integrity(), "ok\n");
  EXPECT_EQ(query("PRAGMA user_version"), "4\n");
  // The frozen clock: 2026-12-22 14:25:36 UTC.
  EXPECT_EQ(query("SELECT taken, local_date FROM run"), "1797949536|2026-12-22\n");
  EXPECT_EQ(query("SELECT address, name FROM node ORDER BY id"),
            "2:240/5.0|Joe Sysop\n2:240/5.1|Anna Point\n2:240/123.0|Some Node\n"
            "2:2400/12345.0|A Node With A Rather Long Name For Reports\n2:240/7.0|Quiet Node\n"
            "3:633/260.0|Zone Three Hub\n");
  const std::string nd = f.nodeFile();
  const RecordView first(reinterpret_cast<const uint8_t*>(nd.data()));
  const PeriodCounts today = periodCounts(first, 0);
  const PeriodCounts lastYear = periodCounts(first, 7);
  // One row of readings: every node, the first as its record holds it.
  EXPECT_EQ(query("SELECT chunk, local_date, taken FROM chunk_day"), "0|2026-12-22|1797949536\n");
  const std::vector<NodeReading> day = readings("chunk_day");
  ASSERT_EQ(day.size(), 6u);
  EXPECT_EQ(day[0].node, 1);
  EXPECT_EQ(day[0].taken, 1797949536);
  EXPECT_EQ(day[0].counters, nodeCounters(first));
  EXPECT_EQ(day[0].counters[0], today.messagesIn);
  EXPECT_EQ(day[0].counters[31], lastYear.bytesOut);
  EXPECT_EQ(day[0].sinceIn, recordSince(first, Direction::In));
  EXPECT_EQ(day[0].sinceOut, recordSince(first, Direction::Out));
  // The marks of the nodes' latest readings: an id step, eight bytes and
  // the date (three bytes in this century).
  EXPECT_EQ(query("SELECT chunk, length(marks) FROM chunk_last"), "0|72\n");
  // An unchanged node file: a run row, nothing else; the file does not grow.
  const std::string pages = query("PRAGMA page_count");
  const std::string rows = query("SELECT hex(readings) FROM chunk_day");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(f.run({"-net"}).exitCode, 0);
  EXPECT_EQ(query("SELECT count(*) FROM run"), "6\n");
  EXPECT_EQ(query("SELECT hex(readings) FROM chunk_day"), rows);
  EXPECT_EQ(query("PRAGMA page_count"), pages);
  // One node counted on: the next day's row holds it alone, the day
  // before stays.
  std::string changed = nd;
  store32(reinterpret_cast<uint8_t*>(changed.data()) + 2 * kNodeRecordSize + kInboundOffset, 999);
  writeText(f.host + "/zumek.nd", changed);
  ProcessOptions nextDay = f.options();
  nextDay.frozenAt = "2026-12-23 08:00:00";
  ASSERT_EQ(f.run({}, nextDay).exitCode, 0);
  const std::vector<NodeReading> next = readings("chunk_day", "local_date = '2026-12-23'");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(query("SELECT address FROM node WHERE id = " + std::to_string(next[0].node)), "2:240/123.0\n");
  EXPECT_EQ(next[0].counters[0], 999u);
  EXPECT_EQ(readings("chunk_day", "local_date = '2026-12-22'").size(), 6u);
  // Later the same day, another node counted on: the day's row holds both,
  // the first with its own time.
  store32(reinterpret_cast<uint8_t*>(changed.data()) + kInboundOffset, 4321);
  writeText(f.host + "/zumek.nd", changed);
  nextDay.frozenAt = "2026-12-23 09:00:00";
  ASSERT_EQ(f.run({}, nextDay).exitCode, 0);
  const std::vector<NodeReading> later = readings("chunk_day", "local_date = '2026-12-23'");
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].node, 1);
  EXPECT_EQ(later[0].counters[0], 4321u);
  EXPECT_EQ(later[0].taken, later[1].taken + 3600);
  EXPECT_EQ(later[1].counters[0], 999u);
  EXPECT_EQ(query("SELECT count(*) FROM chunk_day"), "2\n");
}

// A run of an unchanged node file (its run row alone) leaves the log for a
// later run to fold in: its end syncs nothing. Past a megabyte of such
// runs the log is folded in all the same, and a run that writes readings
// folds it in at once. Whoever folds it, every run is in the database.
TEST_F(HistoryRecordingE2E, AnUnchangedRunLeavesTheLogAndOneWithReadingsFoldsItIn) {
  ASSERT_EQ(f.run({}).exitCode, 0);  // every node new: their readings
  EXPECT_FALSE(fileExists(db + "-wal"));
  int runs = 1;
  uintmax_t largest = 0;
  bool folded = false;
  for (int i = 0; i < 30 && !folded; ++i, ++runs) {
    ASSERT_EQ(f.run({}).exitCode, 0);
    folded = !fileExists(db + "-wal");
    if (!folded) largest = std::max(largest, std::filesystem::file_size(db + "-wal"));
  }
  EXPECT_TRUE(folded);
  EXPECT_GT(runs, 10);
  EXPECT_LE(largest, uintmax_t{HistoryDatabase::kLogKeptBytes} + 32768 + 1024);
  ASSERT_EQ(f.run({}).exitCode, 0);
  ++runs;
  EXPECT_TRUE(fileExists(db + "-wal"));
  std::string nd = f.nodeFile();
  nd[kInboundOffset] = static_cast<char>(nd[kInboundOffset] + 1);
  writeText(f.host + "/zumek.nd", nd);
  ASSERT_EQ(f.run({}).exitCode, 0);
  ++runs;
  EXPECT_FALSE(fileExists(db + "-wal"));
  EXPECT_FALSE(fileExists(db + "-shm"));
  EXPECT_EQ(integrity(), "ok\n");
  EXPECT_EQ(query("SELECT count(*) FROM run"), std::to_string(runs) + "\n");
}

// The log an unchanged node file's run leaves holds only its run row. One
// byte of it changed between runs (a failing disk, a hostile host) makes
// SQLite drop every frame from there on, silently, and the next run's
// frames are written over it: what is lost is the unchanged run's row,
// never a figure - the readings are in the database.
TEST_F(HistoryRecordingE2E, ADamagedLogLeftBetweenRunsLosesNoFigure) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  const std::string readingsBefore = query("SELECT chunk, local_date, hex(readings) FROM chunk_day");
  ASSERT_EQ(f.run({}).exitCode, 0);
  ASSERT_TRUE(fileExists(db + "-wal"));
  std::string log = readText(db + "-wal");
  constexpr size_t kFirstPageByte = 32 + 24 + 100;  // behind the log's and the first frame's headers
  ASSERT_GT(log.size(), kFirstPageByte);
  log[kFirstPageByte] = static_cast<char>(log[kFirstPageByte] ^ 0xff);
  writeText(db + "-wal", log);
  ProcessResult r = f.run({});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(integrity(), "ok\n");
  EXPECT_EQ(query("SELECT chunk, local_date, hex(readings) FROM chunk_day"), readingsBefore);
  // The first run's row and this one's; the unchanged run between is lost.
  EXPECT_EQ(query("SELECT count(*) FROM run"), "2\n");
}

// The log a small run leaves beside a database that is then emptied or
// removed (a copy of quorix.db alone put back, a full disk, a hostile
// host): SQLite deletes a log whose database has no pages, and the runs it
// held with it. A recording run sets it aside with its bytes, with a line
// that names it, and a new history begins.
TEST_F(HistoryRecordingE2E, ALogWhoseDatabaseIsEmptyOrGoneIsSetAsideWithItsBytes) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "database removed" : "database emptied");
    removeHistory();
    ASSERT_EQ(f.run({}).exitCode, 0);
    ASSERT_EQ(f.run({}).exitCode, 0);
    ASSERT_TRUE(fileExists(db + "-wal"));
    const std::string log = readText(db + "-wal");
    if (removed) {
      std::filesystem::remove(db);
    } else {
      writeText(db, "");
    }
    // A reader leaves the log as it is (--history of an emptied database
    // says why it reads nothing, exit code 2).
    ProcessResult read = f.run({"--history"});
    EXPECT_EQ(read.exitCode, removed ? 0 : 2) << read.err;
    EXPECT_TRUE(readText(db + "-wal") == log) << "--history changed the log";
    ProcessResult r = f.run({});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string aside = db + "-wal.damaged-20261222-142536";
    EXPECT_EQ(r.err, "quorix: " + db + "-wal: a log whose database is empty or missing, set aside as " + aside + "\n");
    EXPECT_TRUE(readText(aside) == log) << "the log's bytes are not kept at " << aside;
    EXPECT_EQ(integrity(), "ok\n");
    EXPECT_EQ(query("SELECT count(*) FROM run"), "1\n");
  }
}

// Later runs of the day that find a few of a chunk's nodes changed write
// those nodes' readings into the chunk's late row, not its whole day row
// again; the reader takes the late readings in place of the day row's.
// Past a quarter of the day row's bytes both are folded into the day row,
// and a run that replaces every reading writes the day row alone. A
// history of version 2, before late rows, is read, and a run brings it up
// to date with its rows as they were.
TEST_F(HistoryRecordingE2E, ALaterRunOfTheDayWritesOnlyTheNodesItFindsChanged) {
  // Forty records: the first's traffic, addresses 2:240/1000 ... 1039.
  const std::string first = f.nodeFile().substr(0, kNodeRecordSize);
  std::string nd;
  for (uint16_t i = 0; i < 40; ++i) {
    std::string record = first;
    record[4] = static_cast<char>((1000 + i) & 0xFF);  // the node number, little-endian, after zone and net
    record[5] = static_cast<char>((1000 + i) >> 8);
    nd += record;
  }
  auto count = [&](const std::vector<int>& records, uint32_t messages) {
    for (int r : records) {
      store32(reinterpret_cast<uint8_t*>(nd.data()) + static_cast<size_t>(r) * kNodeRecordSize + kInboundOffset,
              messages);
    }
    writeText(f.host + "/zumek.nd", nd);
  };
  auto runAt = [&](const std::string& when) {
    ProcessOptions o = f.options();
    o.frozenAt = "2026-12-22 " + when;
    ProcessResult r = f.run({}, o);
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.err, "");
  };
  auto todayIn = [&]() {
    const std::string json = f.run({"--history=json"}).out;
    const std::string key = "{\"date\":\"2026-12-22\",\"msgs_in\":";
    const size_t at = json.find(key);
    if (at == std::string::npos) return std::string("none");
    const size_t from = at + key.size();
    return json.substr(from, json.find(',', from) - from);
  };
  const uint32_t before = load32(reinterpret_cast<const uint8_t*>(first.data()) + kInboundOffset);
  count({}, 0);
  runAt("10:00:00");
  const std::string day = query("SELECT hex(readings) FROM chunk_day");
  EXPECT_EQ(readings("chunk_day").size(), 40u);
  EXPECT_EQ(todayIn(), std::to_string(40 * before));

  count({5}, before + 1000);
  runAt("11:00:00");
  EXPECT_EQ(query("SELECT hex(readings) FROM chunk_day"), day);
  std::vector<NodeReading> late = readings("chunk_late");
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].node, 6);
  EXPECT_EQ(late[0].counters[0], before + 1000);
  EXPECT_EQ(todayIn(), std::to_string(40 * before + 1000));
  // The same node again, and two more: the late row holds the three.
  count({5}, before + 2000);
  count({7, 39}, before + 1);
  runAt("11:30:00");
  EXPECT_EQ(query("SELECT hex(readings) FROM chunk_day"), day);
  EXPECT_EQ(readings("chunk_late").size(), 3u);
  EXPECT_EQ(todayIn(), std::to_string(40 * before + 2002));

  // Twelve more: past a quarter, folded into the day row.
  count({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, before + 3);
  runAt("12:00:00");
  EXPECT_EQ(query("SELECT count(*) FROM chunk_late"), "0\n");
  const std::vector<NodeReading> folded = readings("chunk_day");
  ASSERT_EQ(folded.size(), 40u);
  EXPECT_EQ(folded[5].counters[0], before + 2000);
  EXPECT_EQ(folded[39].counters[0], before + 1);
  EXPECT_EQ(folded[21].counters[0], before + 3);
  EXPECT_EQ(todayIn(), std::to_string(40 * before + 2002 + 12 * 3));

  // One late reading again, then every node changed: the day row anew.
  count({1}, 5);
  runAt("13:00:00");
  EXPECT_EQ(readings("chunk_late").size(), 1u);
  std::vector<int> all(40);
  for (int r = 0; r < 40; ++r) all[static_cast<size_t>(r)] = r;
  count(all, 9);
  runAt("14:00:00");
  EXPECT_EQ(query("SELECT count(*) FROM chunk_late"), "0\n");
  EXPECT_EQ(todayIn(), "360");

  // Versions 3 and 2: the tables of readings without a rowid, and in 2
  // without the late rows'. Each is read as it is, and a run brings it up
  // to date, its rows as they were, in tables of this version's shape (the
  // late row of version 3 holds the day row's own readings again).
  const std::string json = f.run({"--history=json"}).out;
  const std::string rows = query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day ORDER BY 1, 2");
  for (const char* older : {"3", "2"}) {
    SCOPED_TRACE(older);
    const bool withLate = std::string(older) == "3";
    query((withLate ? "INSERT INTO chunk_late SELECT * FROM chunk_day; " : "DELETE FROM chunk_late; ") +
          rowKeyedReadings() + (withLate ? "" : "DROP TABLE chunk_late; ") + "PRAGMA user_version=" + older);
    ProcessResult r = f.run({"--history=json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, json);
    runAt("15:00:00");
    EXPECT_EQ(query("PRAGMA user_version"), "4\n");
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%WITHOUT ROWID%' AND name LIKE 'chunk%'"),
              "0\n");
    EXPECT_EQ(query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day ORDER BY 1, 2"), rows);
    EXPECT_EQ(query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_late"), withLate ? rows : "");
    EXPECT_EQ(f.run({"--history=json"}).out, json);
    EXPECT_EQ(integrity(), "ok\n");
  }
  // A version 3 made by hand, its rows moved a chunk at a time: a chunk of
  // text is moved as it is; one of none cannot be, and the upgrade stops
  // with its reason (the run ends as a run without the history does).
  query("DELETE FROM chunk_late; " + rowKeyedReadings() +
        "INSERT INTO chunk_day VALUES ('x', '2026-12-01', 1, x'00'); PRAGMA user_version=3");
  runAt("16:00:00");
  EXPECT_EQ(query("SELECT chunk, local_date FROM chunk_day WHERE typeof(chunk) = 'text'"), "x|2026-12-01\n");
  query(
      "CREATE TABLE d (chunk, local_date, taken, readings); INSERT INTO d SELECT * FROM chunk_day; "
      "INSERT INTO d VALUES (NULL, '2026-12-02', 1, x'00'); DROP TABLE chunk_day; ALTER TABLE d RENAME TO "
      "chunk_day; PRAGMA user_version=3");
  ProcessResult r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("quorix: history not kept: " + db + ": NOT NULL constraint failed"), std::string::npos) << r.err;
  EXPECT_EQ(query("PRAGMA user_version"), "3\n");
  EXPECT_EQ(integrity(), "ok\n");
}

TEST_F(HistoryRecordingE2E, AResetKeepsWhatItZeroesBeforeItWrites) {
  std::string nd = f.nodeFile();
  // A second record of the first node's address: both are zeroed, their
  // figures summed in the archive.
  nd += nd.substr(0, kNodeRecordSize);
  writeText(f.host + "/zumek.nd", nd);
  ProcessResult r = f.run({"-reset"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(integrity(), "ok\n");
  EXPECT_EQ(query("SELECT id, taken, selection FROM reset"), "1|1797949536|\n");
  EXPECT_EQ(query("SELECT n.address, r.period, r.msgs_in, r.msgs_out, r.bytes_in, r.bytes_out FROM reset_node r "
                  "JOIN node n ON n.id = r.node ORDER BY n.address, r.period"),
            expectedArchive(nd));
  // A reset of one node names its selection.
  writeText(f.host + "/zumek.nd", nd);
  ASSERT_EQ(f.run({"-reset", "-link2:240/123"}).exitCode, 0);
  EXPECT_EQ(query("SELECT selection, count(*) FROM reset_node JOIN reset ON reset.id = reset_node.reset "
                  "WHERE reset = 2"),
            "-link2:240/123|8\n");
  // A reset that selects no node keeps no reset.
  EXPECT_EQ(f.run({"-reset", "-link9:9/9"}).exitCode, 10);
  EXPECT_EQ(query("SELECT count(*) FROM reset"), "2\n");
}

TEST_F(HistoryRecordingE2E, AHistoryThatCannotBeKeptWarnsAndAResetIsRefused) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  ASSERT_EQ(query("PRAGMA user_version=7").size(), 0u);
  const std::string before = readText(db);
  const std::string report = f.report();
  const std::string line =
      "quorix: history not kept: " + db + ": of schema version 7, newer than this quorix's 4: left alone\n";
  ProcessResult r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, line);
  EXPECT_EQ(f.report(), report);
  const std::string nd = f.nodeFile();
  r = f.run({"-reset"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, line +
                       "quorix: reset refused: what it would zero cannot be kept in the history (--no-history "
                       "resets without it)\n");
  EXPECT_EQ(f.nodeFile(), nd);
  EXPECT_EQ(readText(db), before);
  r = f.run({"-reset", "--no-history"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(f.nodeFile(), nd);
  EXPECT_EQ(readText(db), before);
}

// A history of another schema whose log still holds its last transactions
// (the other quorix killed, or running): a newer one is left as it is, its
// log too, and an earlier one is set aside with the bytes of both. A
// connection that closes the database would otherwise copy the log into
// it and remove the log.
TEST_F(HistoryRecordingE2E, AHistoryOfAnotherSchemaKeepsItsLog) {
  for (const int version : {7, 1}) {
    SCOPED_TRACE(version);
    removeHistory();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    const std::string sql =
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x); "
        "INSERT INTO t VALUES (1); PRAGMA user_version=" +
        std::to_string(version) + ";";
    ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_close(other), SQLITE_OK);
    const std::string bytes = readText(db);
    const std::string log = readText(db + "-wal");
    ASSERT_FALSE(log.empty());
    ProcessResult r = f.run({});
    EXPECT_EQ(r.exitCode, 0);
    const std::string kept = version == 7 ? db : db + ".damaged-20261222-142536";
    EXPECT_TRUE(readText(kept) == bytes) << r.err;
    EXPECT_TRUE(fileExists(kept + "-wal") && readText(kept + "-wal") == log) << r.err;
  }
}

// Rows of the history's own that are not whole (a BLOB written by
// anything but quorix) stop the run's snapshot: the database is then set
// aside with its bytes, once, and the next run begins a new history. Left
// in place, every later run would meet them again and every reset be
// refused, for good. Met by a report (on the chunks' thread) and by a
// reset (on the scan's).
TEST_F(HistoryRecordingE2E, AHistoryWithRowsNotWholeIsSetAsideOnce) {
  struct Case {
    const char* name;
    const char* damage;
    std::vector<std::string> args;
    int exitCode;
    std::string tail;
  };
  const std::string notWhole = db + ": damaged history: a chunk's readings are not whole";
  const Case cases[] = {
      {"marks, by a reset",
       "UPDATE chunk_last SET marks = x'ff'",
       {"-reset"},
       2,
       "quorix: reset refused: what it would zero cannot be kept in the history (--no-history resets without "
       "it)\n"},
      {"readings, by a report", "UPDATE chunk_day SET readings = x'0102'", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHistory();
    f.writeHost();  // as the fixture holds it (the reset before changed the file)
    ASSERT_EQ(f.run({}).exitCode, 0);
    query(c.damage);
    const std::string before = readText(db);
    f.hostData.nodes[0].in.messages[0] += 1;  // the chunk changed: its rows are read
    f.writeHost();
    const std::string nd = f.nodeFile();
    ProcessResult r = f.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(f.host)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("quorix.db.damaged-", 0) == 0) aside = entry.path().string();
    }
    ASSERT_FALSE(aside.empty()) << r.err;
    EXPECT_EQ(r.err, "quorix: " + notWhole + ", set aside as " + aside + "\nquorix: history not kept: " + notWhole +
                         "\n" + c.tail);
    EXPECT_EQ(readText(aside), before);
    EXPECT_EQ(f.nodeFile(), nd);
    // The next run begins a new history and records into it.
    r = f.run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(integrity(), "ok\n");
    EXPECT_EQ(query("SELECT count(*) FROM run"), "1\n");
    EXPECT_EQ(readText(aside), before);
  }
}

// Garbage, a FIFO, a directory, a symbolic link, a second name of a host
// file and a history of an earlier schema at quorix.db, and a FIFO or
// directory at its log's names: one warning each, the thing set aside with
// its bytes, and a new database.
TEST_F(HistoryRecordingE2E, DamagedFilesAreSetAsideAndANewHistoryBegun) {
  struct Case {
    const char* name;
    const char* suffix;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const std::string cf = joinPath(f.host, "zumek.cf");
  const Case cases[] = {
      {"garbage", "", [](const std::string& p) { writeText(p, std::string(5000, 'x')); }, "file is not a database"},
      {"fifo", "", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
      {"directory", "", [](const std::string& p) { std::filesystem::create_directory(p); }, "a directory"},
      {"link", "", [&](const std::string& p) { std::filesystem::create_symlink(cf, p); }, "a symbolic link"},
      {"hard link", "", [&](const std::string& p) { std::filesystem::create_hard_link(cf, p); },
       "a file of several names (hard links)"},
      {"fifo log", "-wal", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
      {"fifo shm", "-shm", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
      {"directory log", "-wal", [](const std::string& p) { std::filesystem::create_directory(p); }, "a directory"},
      // A history of an earlier quorix, whose tables this one does not write.
      {"earlier schema", "",
       [this](const std::string& p) { query("CREATE TABLE node_day (node INTEGER); PRAGMA user_version=1;", p); },
       "of schema version 1, before this quorix's 4"},
  };
  const std::string config = readText(cf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHistory();
    const std::string target = db + c.suffix;
    c.make(target);
    const std::string bytes = std::filesystem::is_regular_file(target) ? readText(target) : "";
    ProcessOptions o = f.options();
    o.timeoutSeconds = 20;  // a FIFO opened would hold the run
    ProcessResult r = f.run({}, o);
    EXPECT_EQ(r.exitCode, 0);
    const std::string aside = target + ".damaged-20261222-142536";
    EXPECT_EQ(r.err, "quorix: " + target + ": " + c.why + ", set aside as " + aside + "\n");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    if (!bytes.empty()) {
      EXPECT_EQ(readText(aside), bytes);
    }
    EXPECT_EQ(readText(cf), config);
    EXPECT_EQ(integrity(), "ok\n");
    EXPECT_EQ(query("SELECT count(*) FROM run"), "1\n");
    // Set aside twice in one second: a new name, nothing replaced.
    if (std::string(c.name) == "garbage") {
      writeText(db, "garbage again");
      r = f.run({});
      EXPECT_EQ(r.err, "quorix: " + db + ": file is not a database, set aside as " + aside + "-2\n");
      EXPECT_EQ(readText(aside), bytes);
      EXPECT_EQ(readText(aside + "-2"), "garbage again");
    }
  }
}

TEST_F(HistoryRecordingE2E, TheDatabaseAndItsLogAreHostFiles) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  const std::string before = readText(db);
  for (const char* suffix : {"", "-wal", "-shm", ".lck"}) {
    const std::string path = db + suffix;
    ProcessResult r = f.run({"--json=" + path});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, path + ": is a host file, not a data file\n");
    r = f.run({"-f" + path});
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find("host file"), std::string::npos) << r.err;
  }
  EXPECT_EQ(integrity(), "ok\n");
  EXPECT_FALSE(fileExists(db + "-wal"));
}

// A history set aside keeps its bytes for the sysop: no report or data
// file replaces it, by its name or another.
TEST_F(HistoryRecordingE2E, AHistorySetAsideIsNoOutput) {
  writeText(db, "garbage");
  ASSERT_EQ(f.run({}).exitCode, 0);
  const std::string aside = db + ".damaged-20261222-142536";
  ASSERT_EQ(readText(aside), "garbage");
  for (const std::string& word : {"-f" + aside, "-f+" + aside, "--json=" + aside,
                                  std::string("--csv=../host/quorix.db.damaged-20261222-142536")}) {
    ProcessResult r = f.run({word});
    EXPECT_EQ(r.exitCode, 255) << word;
    EXPECT_NE(r.err.find("host file"), std::string::npos) << word << ": " << r.err;
  }
  EXPECT_EQ(readText(aside), "garbage");
}

// Twenty runs at once - reports, resets and postings - all end well, and
// every one is in the history: each run's row, each reset's archive.
TEST_F(HistoryRecordingE2E, TwentyRunsAtOnceAllRecord) {
  const std::vector<std::vector<std::string>> kinds = {
      {"-ld"}, {"-reset", "-link2:240/5"}, {"-net", "-pktTRAFFIC"}, {"-lw", "--csv=x.csv"}};
  constexpr int kRuns = 20;
  const std::vector<ProcessResult> results = runAtOnce(kRuns, [&](int i) {
    ProcessOptions o = f.options(false);
    o.directory = f.work + "/" + std::to_string(i);
    std::filesystem::create_directories(o.directory);
    return runProcess(QUORIX_BINARY, kinds[static_cast<size_t>(i) % kinds.size()], o);
  });
  int resets = 0;
  const std::string busy = joinPath(f.host, "zumek.nd") + ": " + systemErrorText(EAGAIN) + "\n";
  for (int i = 0; i < kRuns; ++i) {
    // A reset holds the node file alone and does not wait, nor does a run
    // beside it: one of them may be refused the node file (exit 2, told).
    // No run is refused the history.
    if (results[i].exitCode == 2) {
      EXPECT_EQ(results[i].err, busy);
      continue;
    }
    EXPECT_EQ(results[i].exitCode, 0) << results[i].err;
    EXPECT_EQ(results[i].err, "");
    resets += i % 4 == 1;
  }
  EXPECT_EQ(integrity(), "ok\n");
  int ran = 0;
  for (const ProcessResult& r : results) ran += r.exitCode == 0;
  EXPECT_EQ(query("SELECT count(*) FROM run"), std::to_string(ran) + "\n");
  EXPECT_EQ(query("SELECT count(*) FROM reset"), std::to_string(resets) + "\n");
  EXPECT_EQ(query("SELECT count(*) FROM reset_node"), std::to_string(resets * 8) + "\n");
}

// A run of 100,000 records killed with SIGKILL at moments spread over its
// recording leaves a database that passes the sqlite3 tool's check and
// holds whole runs only.
TEST_F(HistoryRecordingE2E, RunsKilledWhileRecordingLeaveAWholeDatabase) {
  std::string nd;
  const std::string sample = f.nodeFile();
  nd.reserve(100000 * kNodeRecordSize);
  for (uint32_t i = 0; i < 100000; ++i) {
    std::string record = sample.substr((i % 6) * kNodeRecordSize, kNodeRecordSize);
    store16(reinterpret_cast<uint8_t*>(record.data()) + 4, static_cast<uint16_t>(i));
    store16(reinterpret_cast<uint8_t*>(record.data()) + 2, static_cast<uint16_t>(i >> 16));
    nd += record;
  }
  std::mt19937 random(31);
  std::chrono::microseconds whole{0};
  int killed = 0;
  for (int round = 0; round < 12; ++round) {
    // Every round counts on, so every run records every node.
    for (size_t at = 0; at < nd.size(); at += kNodeRecordSize) {
      uint8_t* today = reinterpret_cast<uint8_t*>(nd.data() + at + kInboundOffset);
      store32(today, load32(today) + 1);
    }
    writeText(f.host + "/zumek.nd", nd);
    const std::string reset = round % 3 == 2 ? "-reset" : "-ld";
    RunningProcess run(QUORIX_BINARY, {reset}, f.options(false));
    const auto started = std::chrono::steady_clock::now();
    if (round > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
      ::kill(run.pid(), SIGKILL);
    }
    ProcessResult r = run.finish();
    if (round == 0) {
      whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    killed += r.exitCode == 128 + SIGKILL;
    ASSERT_EQ(integrity(), "ok\n") << "round " << round;
    // A run row stands only beside the whole snapshot it began.
    EXPECT_EQ(query("SELECT count(*) FROM node"), "100000\n");
  }
  EXPECT_GT(killed, 3);
}

// Two records of one address, each counting near the 32 bits' top: the
// reset archives their sum, past a node file counter's range, and
// --history reads it back as it was kept.
TEST_F(HistoryRecordingE2E, AResetOfRecordsSummedPast32BitsIsReadBack) {
  std::string nd = f.nodeFile().substr(0, kNodeRecordSize);
  store32(reinterpret_cast<uint8_t*>(nd.data()) + kInboundOffset + kBlockBytesOffset, 0xF0000000u);
  nd += nd;
  writeText(f.host + "/zumek.nd", nd);
  ASSERT_EQ(f.run({"-reset"}).exitCode, 0);
  EXPECT_EQ(query("SELECT bytes_in FROM reset_node WHERE period = 0"), "8053063680\n");
  ProcessResult r = f.run({"--history=json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("8053063680"), std::string::npos) << r.out;
}

// A reset is placed on the local date its run recorded, as the readings
// are: --history in another time zone (a shell's TZ beside cron's) moves
// the days' names, never a figure. Here a reset at 23:30 UTC on the 20th
// read at +14:00 counted the 19th's traffic (its yesterday zeroed) twice.
TEST_F(HistoryRecordingE2E, AResetReadInAnotherTimeZoneCountsEachFigureOnce) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  if (!fileExists("/usr/bin/jq")) GTEST_SKIP() << "jq is not installed (apt-get install jq)";
  auto at = [&](const std::string& when, const std::string& zone) {
    ProcessOptions o = f.options();
    o.frozenAt = when;
    o.env["TZ"] = zone;
    return o;
  };
  ASSERT_EQ(f.run({"-f/dev/null"}, at("2026-12-20 10:00:00", "UTC")).exitCode, 0);
  ASSERT_EQ(f.run({"-reset"}, at("2026-12-20 23:30:00", "UTC")).exitCode, 0);
  std::string sums;
  for (const char* zone : {"UTC", "Etc/GMT-14", "Pacific/Chatham", "Etc/GMT+12"}) {
    SCOPED_TRACE(zone);
    ProcessResult r = f.run({"--history=json"}, at("2026-12-21 12:00:00", zone));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    writeText(f.work + "/history.json", r.out);
    ProcessOptions o;
    o.directory = f.work;
    ProcessResult sum = runProcess("/usr/bin/jq", {"[.days[].msgs_in] | add", f.work + "/history.json"}, o);
    ASSERT_EQ(sum.exitCode, 0) << sum.err;
    if (sums.empty()) sums = sum.out;
    EXPECT_EQ(sum.out, sums);
  }
}

// A clock at the first hours of 1970 (a machine that starts without a
// clock of its own) in a time zone west of Greenwich: the run's local date
// is 1969-12-31. What it records is read by the next run as it reads any
// other, and that run records too.
TEST_F(HistoryRecordingE2E, ARunOnTheLastDayOf1969IsReadByTheNext) {
  if (!haveFaketime()) GTEST_SKIP() << kNoFaketime;
  ProcessOptions o = f.options();
  o.env["TZ"] = "America/New_York";
  std::string nd = f.nodeFile();
  for (const char* when : {"1969-12-31 19:30:00", "1969-12-31 20:30:00", "1970-01-01 09:00:00"}) {
    SCOPED_TRACE(when);
    nd[kInboundOffset] = static_cast<char>(nd[kInboundOffset] + 1);
    writeText(f.host + "/zumek.nd", nd);
    o.frozenAt = when;
    ProcessResult r = f.run({}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(query("SELECT local_date FROM run"), "1969-12-31\n1969-12-31\n1970-01-01\n");
  EXPECT_EQ(query("SELECT local_date, count(*) FROM chunk_day GROUP BY local_date"), "1969-12-31|1\n1970-01-01|1\n");
}

// A sysop forgets a node with the sqlite3 tool (DELETE FROM node), and a
// new node joins the node file. Ids were handed out again (the highest
// one's), while chunk_nodes still gave that id to the forgotten node's
// record: the forgotten node's readings went to the newcomer. Ids are now
// never handed out twice: the newcomer gets one of its own.
TEST_F(HistoryRecordingE2E, AForgottenNodesIdIsNotHandedToANewcomer) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  ASSERT_EQ(query("SELECT address FROM node WHERE id = 6"), "3:633/260.0\n");
  query("DELETE FROM node WHERE id = 6");
  std::string nd = f.nodeFile();
  std::string newcomer = nd.substr(0, kNodeRecordSize);
  store16(reinterpret_cast<uint8_t*>(newcomer.data()) + 2, 999);
  nd += newcomer;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    for (size_t at = 0; at < nd.size(); at += kNodeRecordSize) nd[at + kInboundOffset]++;
    writeText(f.host + "/zumek.nd", nd);
    ProcessResult r = f.run({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
  }
  // The newcomer has an id of its own; the forgotten node's readings go on
  // under its old id, which no other node is given.
  EXPECT_EQ(query("SELECT id FROM node WHERE address = '2:999/5.0'"), "7\n");
}

// The fingerprint in meta, of another size than the node file's (written by
// anything: 4,000,000 chunks' worth): the run sizes its set of the node
// file's addresses by the node file it reads, not by that value. Run with
// its memory bounded to 2 GB (not under AddressSanitizer, which reserves
// more than that for itself).
TEST_F(HistoryRecordingE2E, AFingerprintOfAHugeNodeFileCostsNoMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more memory than the bound";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer reserves more memory than the bound";
#endif
#endif
  ASSERT_EQ(f.run({}).exitCode, 0);
  query("UPDATE meta SET value = zeroblob(8 * 4000000) WHERE key = 'fingerprint'");
  std::string nd = f.nodeFile();
  nd[kInboundOffset] = static_cast<char>(nd[kInboundOffset] + 1);
  writeText(f.host + "/zumek.nd", nd);
  ProcessResult r =
      runProcess("/bin/sh", {"-c", "ulimit -v 2000000 && exec \"$0\" \"$@\"", QUORIX_BINARY}, f.options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(query("SELECT count(*) FROM run"), "2\n");
}

// Names are stored in UTF-8 (from the node file's code page 437); what
// reads them back gives the name as it was, not its UTF-8 bytes taken
// for code page 437 once more ("S\xc3\xb6me" became "S\xe2\x94\x9c\xe2\x95\xa2me").
TEST_F(HistoryRecordingE2E, ANameIsReadBackAsItWasStored) {
  std::string nd = f.nodeFile();
  const std::string name = std::string("S\x94me Node", 9) + std::string(1, '\0');
  nd.replace(kNameOffset, name.size(), name);
  writeText(f.host + "/zumek.nd", nd);
  ASSERT_EQ(f.run({"-f/dev/null"}).exitCode, 0);
  EXPECT_EQ(query("SELECT name FROM node WHERE id = 1"), "S\xc3\xb6me Node\n");
  ProcessResult r = f.run({"--history=json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"name\":\"S\xc3\xb6me Node\""), std::string::npos) << r.out;
}

// A late readings' table quorix did not make: one in a database of version
// 2, which has none of its own, is no part of the history (its rows would
// take the place of readings recorded), and one of another shape, like
// none at all in a database of version 3, would stop every later run from
// recording and every reset, for good. The history reads as it was
// recorded, and the next run records.
TEST_F(HistoryRecordingE2E, ALateTableNotMadeByThisQuorixIsNoneOfTheHistorys) {
  NodeReading stray;
  stray.node = 1;
  stray.taken = 1797949536;
  stray.counters.fill(999999);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(encodeReadings({stray}, bytes), stray.taken);
  std::string hex;
  for (uint8_t b : bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  struct Case {
    const char* name;
    std::string change;
  };
  const Case cases[] = {
      {"version 2 with late rows",
       "PRAGMA user_version=2; INSERT INTO chunk_late SELECT chunk, local_date, taken, x'" + hex + "' FROM chunk_day"},
      {"version 2 with a table of another shape",
       "PRAGMA user_version=2; DROP TABLE chunk_late; CREATE TABLE chunk_late (x); INSERT INTO chunk_late VALUES (1)"},
      {"version 3 without the table", "DROP TABLE chunk_late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHistory();
    f.writeHost();  // as the fixture holds it (the reset before changed the file)
    ASSERT_EQ(f.run({}).exitCode, 0);
    const std::string json = f.run({"--history=json"}).out;
    query(c.change);
    ProcessResult r = f.run({"--history=json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, json);
    // A run of the node file as it was, then a reset: both record.
    r = f.run({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.run({"--history=json"}).out, json);
    r = f.run({"-reset"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(query("SELECT count(*) FROM run"), "3\n");
    EXPECT_EQ(query("SELECT count(*) FROM reset"), "1\n");
    EXPECT_EQ(query("PRAGMA user_version"), "4\n");
    EXPECT_EQ(integrity(), "ok\n");
  }
}

// A sysop's own views and triggers over the tables of readings, and his
// tables of names like those the upgrade uses, in a history of version 3:
// the upgrade keeps them as they were, pointing at the tables of readings,
// and every run records.
TEST_F(HistoryRecordingE2E, AnUpgradeKeepsTheSysopsOwnViewsTriggersAndTables) {
  struct Case {
    const char* name;
    std::string sql;
    std::string check;  // a query whose result is the same before and after
  };
  const Case cases[] = {
      {"views over both tables",
       "CREATE VIEW my_days AS SELECT chunk, local_date FROM chunk_day; "
       "CREATE VIEW my_late AS SELECT chunk, local_date FROM chunk_late",
       "SELECT * FROM my_days; SELECT count(*) FROM my_late"},
      {"a trigger that reads them",
       "CREATE TABLE my_log (days INTEGER); "
       "CREATE TRIGGER my_count AFTER INSERT ON run BEGIN INSERT INTO my_log SELECT count(*) FROM chunk_day; END",
       "SELECT count(*) FROM chunk_late"},
      {"a table and a view of the names beside them",
       "CREATE TABLE chunk_day_before (x); INSERT INTO chunk_day_before VALUES (42); "
       "CREATE VIEW chunk_late_before AS SELECT 7 AS y",
       "SELECT * FROM chunk_day_before; SELECT * FROM chunk_late_before"},
      {"a trigger on a table of readings",
       "CREATE TABLE my_rows (chunk INTEGER); "
       "CREATE TRIGGER my_row AFTER INSERT ON chunk_day BEGIN INSERT INTO my_rows VALUES (new.chunk); END",
       "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'trigger'"},
      {"a view that reads a table gone", "CREATE VIEW my_old AS SELECT * FROM my_gone",
       "SELECT sql FROM sqlite_schema WHERE name = 'my_old'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHistory();
    f.writeHost();
    ASSERT_EQ(f.run({}).exitCode, 0);
    query(rowKeyedReadings() + "PRAGMA user_version=3; " + c.sql);
    const std::string json = f.run({"--history=json"}).out;
    const std::string rows = query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day ORDER BY 1, 2");
    const std::string checked = query(c.check);
    ProcessResult r = f.run({"--history=json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = f.run({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(query("PRAGMA user_version"), "4\n");
    EXPECT_EQ(query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day ORDER BY 1, 2"), rows);
    EXPECT_EQ(f.run({"--history=json"}).out, json);
    EXPECT_EQ(query(c.check), checked);
    r = f.run({"-reset"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(query("SELECT count(*) FROM reset"), "1\n");
    EXPECT_EQ(integrity(), "ok\n");
  }
}

// A sysop's trigger on a table of readings of version 3 that writes a row
// back into it (by the name it bears in the move) for each one deleted: the move takes the rows as they are,
// triggers left out of it, and ends (it never turns the sysop's rows over
// for ever), every reading kept.
TEST_F(HistoryRecordingE2E, AnUpgradeIsNotKeptGoingByTheSysopsTriggers) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  query(rowKeyedReadings() +
        "CREATE TABLE chunk_day_before (x); "
        "CREATE TRIGGER my_refill AFTER DELETE ON chunk_day BEGIN "
        "INSERT INTO chunk_day_before2 VALUES (old.chunk + 1000, old.local_date, old.taken, old.readings); END; "
        "PRAGMA user_version=3");
  const std::string rows = query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day ORDER BY 1, 2");
  ProcessOptions o = f.options();
  o.timeoutSeconds = 20;
  ProcessResult r = f.run({}, o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(query("PRAGMA user_version"), "4\n");
  EXPECT_EQ(query("SELECT chunk, local_date, taken, hex(readings) FROM chunk_day WHERE chunk < 1000 ORDER BY 1, 2"),
            rows);
  EXPECT_EQ(integrity(), "ok\n");
}

#ifdef QUORIX_FAULT_SHIM
// A version-3 history on a disk with room for a run's rows but not for the
// copy of every reading that brings it to version 4: the run records into
// the tables as they are, and a reset is kept, as before; a later run with
// room brings it up to date.
TEST_F(HistoryRecordingE2E, AnUpgradeWithoutRoomLeavesTheHistoryRecording) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  // 400 earlier days of the chunks' readings: some 600 KB of history.
  query(
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 400) "
      "INSERT INTO chunk_day SELECT chunk, date(local_date, '-' || k || ' days'), taken, readings "
      "FROM chunk_day, n; " +
      rowKeyedReadings() + "VACUUM; PRAGMA user_version=3");
  // The earlier days' rows (today's changes with the reset).
  const std::string rows =
      "SELECT chunk, local_date, taken, hex(readings) FROM chunk_day WHERE local_date < '2026-12-22' ORDER BY 1, 2";
  const std::string before = query(rows);
  ProcessOptions o = f.options();
  o.env["LD_PRELOAD"] = QUORIX_FAULT_SHIM;
  o.env["QUORIX_FAULT_PATH"] = "quorix.db-wal";
  o.env["QUORIX_FAULT_ROOM"] = "400000";  // a reset's rows fit, a copy of the history does not
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  ProcessResult r = f.run({"-reset"}, o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(query("SELECT count(*) FROM reset"), "1\n");
  EXPECT_TRUE(query(rows) == before);  // some 800 KB of text
  EXPECT_EQ(integrity(), "ok\n");
  r = f.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(query("PRAGMA user_version"), "4\n");
  EXPECT_TRUE(query(rows) == before);  // some 800 KB of text
  EXPECT_EQ(query("SELECT count(*) FROM reset"), "1\n");
  EXPECT_EQ(integrity(), "ok\n");
}

// The move of a version-3 history a chunk at a time keeps the database file
// within a chunk of its size, but every page the new tables take is written
// into the log before the one transaction ends: the log holds all the
// readings again, and a disk with room for a few chunks more is not enough.
// Disabled: the log grows by every reading until each chunk's move is a
// transaction of its own, which needs an upgrade a later run can resume.
TEST_F(HistoryRecordingE2E, DISABLED_AnUpgradeNeedsRoomForAFewChunksOnly) {
  ASSERT_EQ(f.run({}).exitCode, 0);
  query(
      "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 400) "
      "INSERT INTO chunk_day SELECT chunk, date(local_date, '-' || k || ' days'), taken, readings "
      "FROM chunk_day, n; "
      "WITH RECURSIVE m(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM m WHERE k < 40) "
      "INSERT INTO chunk_day SELECT chunk + 1000 * k, local_date, taken, readings FROM chunk_day, m; " +
      rowKeyedReadings() + "VACUUM; PRAGMA user_version=3");
  const int64_t chunkBytes =
      std::stoll(query("SELECT max(s) FROM (SELECT sum(length(readings) + 32) AS s FROM chunk_day GROUP BY chunk)"));
  const int64_t allBytes = std::stoll(query("SELECT sum(length(readings)) FROM chunk_day"));
  ASSERT_GT(allBytes, 8 * chunkBytes);
  ProcessOptions o = f.options();
  o.env["LD_PRELOAD"] = QUORIX_FAULT_SHIM;
  o.env["QUORIX_FAULT_PATH"] = "quorix.db-wal";
  o.env["QUORIX_FAULT_ROOM"] = std::to_string(4 * chunkBytes + 20 * 32768);
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  ProcessResult r = f.run({}, o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(query("PRAGMA user_version"), "4\n");
  EXPECT_EQ(integrity(), "ok\n");
}
#endif

}  // namespace
}  // namespace quorix
