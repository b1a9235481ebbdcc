// The traffic history's database, quorix.db in the host directory: its
// schema, version 4 (PRAGMA user_version). Every time is seconds since
// 1970, UTC; every date is the host's local date in ISO 8601
// ("2026-03-10"). A node is its address as the report writes it
// (formatAddress: "2:240/5", "2:240/5.1").
//
//   run        one row a run that recorded: when, and the local date.
//              A run whose node file is the last run's, byte for byte in
//              every traffic block, name and address (its fingerprint),
//              adds only this row.
//   node       every address ever seen, with the name last seen; an id is
//              never given twice (AUTOINCREMENT), so a row deleted by hand
//              does not hand its node's readings to a newcomer.
//   chunk_day  the nodes' counters as last seen on a local date, a row a
//              chunk of kReadingChunk node ids (history/chunk_readings.h:
//              chunk = (id - 1) / 1024) a date, its BLOB the readings of the
//              chunk's nodes whose counters changed that day: for each, the
//              eight periods' four counters (p0 today ... p7 last year, in
//              the node file's order; messages in and out, bytes in and
//              out), the two since stamps and when it was taken. A later
//              run of the same date that finds some of the chunk's nodes
//              changed adds or replaces their readings; a node whose
//              counters are as last read is not read again. So a node has
//              at most one reading a day, and none for a day on which its
//              counters did not change, and a run writes a row a chunk,
//              not one a node.
//   chunk_late the readings of a chunk a later run of the same date took,
//              in the BLOB form of chunk_day: they take the place of the
//              chunk_day row's readings of the same nodes. A run that
//              changes some of a chunk's nodes writes this row, not the
//              whole day's; once it holds more than a quarter of the
//              day row's bytes, both are folded into the day row, and a
//              run that replaces every reading of the date writes the day
//              row anew and removes this one.
//   chunk_nodes which node each record of a chunk of kSnapshotChunk records
//              of the node file is (history/chunk_nodes.h), as the run
//              `run` found them: a changed chunk's records take their ids
//              from here where address and name are as they were, and
//              from the node table only where not.
//   chunk_last a mark of the latest reading of every node of a chunk,
//              whatever its date (a hash of its counters and stamps,
//              history/chunk_readings.h): what a run compares the node
//              file with, replaced along with chunk_day or chunk_late.
//   reset      one row a reset, written before the reset changes the node
//              file: when, and the words that selected its nodes.
//   reset_node what that reset zeroed: every period's counters of every
//              node it reset, as they were just before.
//   meta       the fingerprint of the node file at the last run, and
//              nodes_changed: the last run that added a node or changed a
//              name (a chunk_nodes row of a run before it is not used).
#pragma once

#include <string>
#include <string_view>

namespace quorix {

inline constexpr int kHistorySchemaVersion = 4;

inline constexpr const char* kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS run (
  id INTEGER PRIMARY KEY,
  taken INTEGER NOT NULL,
  local_date TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS node (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  address TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chunk_nodes (
  chunk INTEGER PRIMARY KEY,
  run INTEGER NOT NULL,
  nodes BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS chunk_last (
  chunk INTEGER PRIMARY KEY,
  marks BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS reset (
  id INTEGER PRIMARY KEY,
  taken INTEGER NOT NULL,
  selection TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS reset_node (
  reset INTEGER NOT NULL REFERENCES reset(id),
  node INTEGER NOT NULL REFERENCES node(id),
  period INTEGER NOT NULL,
  msgs_in INTEGER NOT NULL,
  msgs_out INTEGER NOT NULL,
  bytes_in INTEGER NOT NULL,
  bytes_out INTEGER NOT NULL,
  PRIMARY KEY (reset, node, period)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value BLOB
) WITHOUT ROWID;
)sql";

// The two tables of a chunk's readings a date, made beside the tables
// above. Each keeps its rows in a table of its own, keyed by rowid, and
// their key (chunk, local_date) in an index beside it: a search compares
// keys of a few bytes. Versions 2 and 3 kept them in tables without a
// rowid, whose key holds the whole row: a search there read the readings
// of every row it compared with, several 32 KB pages a chunk, each time.
// A database of version 3 is brought to 4 by copying their rows into the
// new tables; one of version 2 lacked the late readings' table, and gets
// it (nothing of versions 2 and 3 changes meaning).
inline constexpr const char* kReadingsTables[] = {"chunk_day", "chunk_late"};

// The CREATE statement of the table of readings `table`, one of the two.
inline std::string readingsTableSchema(std::string_view table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS ";
  sql += table;
  sql += R"sql( (
  chunk INTEGER NOT NULL,
  local_date TEXT NOT NULL,
  taken INTEGER NOT NULL,
  readings BLOB NOT NULL,
  PRIMARY KEY (chunk, local_date)
);
)sql";
  return sql;
}

}  // namespace quorix
