// Writes one run's snapshot of the node file into the traffic history, as
// the scan reads the records: a `run` row; for each node whose counters
// differ from its latest reading, its node row (with the name) and its
// reading in the chunk_day row of its chunk and the run's local date. All in one transaction, held from
// the scan's first record to its end, so a run killed at any moment leaves
// the history as it was before it, and the records are never kept in
// memory: they are taken in chunks of kSnapshotChunk, each known by a
// fingerprint stored in `meta`, and a chunk whose fingerprint is the one
// stored by the run before is not looked at again (a run of an unchanged
// node file adds its run row alone).
//
// Records sharing one address: the first in the file counts for the
// snapshot (its name, its counters); a reset archives the figures of each
// of them, summed, so every number a reset zeroes can be read back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/chunk_readings.h"
#include "history/history_database.h"
#include "host/node_record.h"

namespace quorix {

inline constexpr size_t kSnapshotChunk = 1024;

// The 32 counters of a record, in the schema's order: period by period,
// messages in, messages out, bytes in, bytes out.
using RecordCounters = std::array<uint32_t, 32>;
RecordCounters nodeCounters(RecordView record);

// The addresses read so far, to tell a record's address seen before: an
// open-addressing table of the packed addresses, as a run takes one look
// per record of the node file.
class AddressSet {
 public:
  // True when `key` was not in the set (it is now).
  bool insert(uint64_t key);

 private:
  void grow();
  std::vector<uint64_t> slots_;  // key + 1; 0 for an empty slot
  size_t used_ = 0;
  bool maxSeen_ = false;  // the one key whose key + 1 is 0
};

class SnapshotRecorder {
 public:
  explicit SnapshotRecorder(HistoryDatabase& db) : db_(db) {}
  SnapshotRecorder(const SnapshotRecorder&) = delete;
  SnapshotRecorder& operator=(const SnapshotRecorder&) = delete;
  ~SnapshotRecorder();  // an unfinished snapshot is rolled back

  // Starts the snapshot of a run taken at `taken` (seconds since 1970) on
  // the local date `localDate`: waits for other runs' writes (bounded).
  // `synced`: its commit waits for the disk (a reset's archive, which must
  // be there before the node file is written); else only for the log,
  // which keeps the database whole (a snapshot a power cut loses is taken
  // again by the next run).
  Status begin(uint32_t taken, const std::string& localDate, bool synced);
  // Takes the next record of the node file.
  Status add(RecordView record);
  // Starts the archive of a reset (its selection: the words that chose its
  // nodes) in the same transaction.
  Status beginReset(const std::string& selection);
  // Archives what the reset is about to zero of `record`: every period's
  // four counters, added to those of earlier records of its address.
  Status archive(RecordView record);
  // Ends the snapshot: the last chunk, the fingerprints, the commit.
  Status finish();

  // After finish(): a record the reset read again differs from the one
  // archived (the mail processor counted meanwhile): the difference is
  // added to the archive, durably, before the record is zeroed.
  Status amendArchive(NodeAddress address, const RecordCounters& archived, const RecordCounters& now);

 private:
  // The id of the node of `address`, added when it is new (`added`), its
  // name updated when `updateName` and it differs.
  Status nodeId(NodeAddress address, std::string_view name, bool updateName, int64_t& id, bool& added);
  Status loadNodes();
  Status recordChunk();
  Status readNode(RecordView record, NodeReading& reading);
  // A chunk's latest marks and its readings of the run's date (none where
  // it has no such row) into last_ and day_, and back.
  Status loadRow(int64_t chunk);
  Status saveRow(int64_t chunk);
  // Takes a run's readings of the nodes of `chunk` into its rows.
  Status storeReadings(int64_t chunk, const std::vector<NodeReading>& fresh);
  Status prepareAll();
  Status rollback(Status why);

  HistoryDatabase& db_;
  bool open_ = false;
  bool synced_ = false;
  uint32_t taken_ = 0;
  std::string localDate_;
  int64_t resetId_ = 0;
  // The fingerprints of the chunks of the run before, and of this one.
  std::vector<uint64_t> stored_;
  std::vector<uint64_t> fingerprints_;
  // The chunk being read: its records' bytes and which of them count.
  std::vector<uint8_t> chunk_;
  std::vector<bool> counts_;
  uint64_t chunkHash_ = 0;
  AddressSet seen_;  // every address read so far
  // The node table as known: by address (packed), its id and name.
  struct KnownNode {
    int64_t id;
    std::string name;
  };
  std::unordered_map<uint64_t, KnownNode> known_;
  bool loaded_ = false;
  // A chunk's rows as read, merged and written.
  std::vector<NodeMark> last_;
  std::vector<NodeReading> day_;
  std::vector<uint8_t> encoded_;
  Statement insertNode_, renameNode_, loadLast_, loadDay_, storeLast_, storeDay_, archive_;
};

}  // namespace quorix
