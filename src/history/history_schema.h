// The traffic history's database, quorix.db in the host directory: its
// schema, version 1 (PRAGMA user_version). Every time is seconds since
// 1970, UTC; every date is the host's local date in ISO 8601
// ("2026-03-10"). A node is its address as the report writes it
// (formatAddress: "2:240/5", "2:240/5.1").
//
//   run        one row a run that recorded: when, and the local date.
//              A run whose node file is the last run's, byte for byte in
//              every traffic block, name and address (its fingerprint),
//              adds only this row.
//   node       every address ever seen, with the name last seen.
//   node_day   a node's counters as last seen on a local date: the eight
//              periods' four counters (p0 today ... p7 last year, in the
//              node file's order; mi, mo, bi, bo: messages in and out,
//              bytes in and out) and the two since stamps. A later run of
//              the same date replaces the row; a run that finds the
//              node's counters as the row holds them writes nothing. So a
//              node has at most one row a day, and none for a day on which
//              its counters did not change.
//   reset      one row a reset, written before the reset changes the node
//              file: when, and the words that selected its nodes.
//   reset_node what that reset zeroed: every period's counters of every
//              node it reset, as they were just before.
//   meta       the fingerprint of the node file at the last run.
#pragma once

namespace quorix {

inline constexpr int kHistorySchemaVersion = 1;

inline constexpr const char* kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS run (
  id INTEGER PRIMARY KEY,
  taken INTEGER NOT NULL,
  local_date TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS node (
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS node_day (
  node INTEGER NOT NULL REFERENCES node(id),
  local_date TEXT NOT NULL,
  taken INTEGER NOT NULL,
  p0mi INTEGER, p0mo INTEGER, p0bi INTEGER, p0bo INTEGER,
  p1mi INTEGER, p1mo INTEGER, p1bi INTEGER, p1bo INTEGER,
  p2mi INTEGER, p2mo INTEGER, p2bi INTEGER, p2bo INTEGER,
  p3mi INTEGER, p3mo INTEGER, p3bi INTEGER, p3bo INTEGER,
  p4mi INTEGER, p4mo INTEGER, p4bi INTEGER, p4bo INTEGER,
  p5mi INTEGER, p5mo INTEGER, p5bi INTEGER, p5bo INTEGER,
  p6mi INTEGER, p6mo INTEGER, p6bi INTEGER, p6bo INTEGER,
  p7mi INTEGER, p7mo INTEGER, p7bi INTEGER, p7bo INTEGER,
  since_in INTEGER NOT NULL,
  since_out INTEGER NOT NULL,
  PRIMARY KEY (node, local_date)
) WITHOUT ROWID;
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

}  // namespace quorix
