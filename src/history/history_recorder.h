// Writes one run's snapshot of the node file into the traffic history, as
// the scan reads the records: a `run` row; for each node whose counters
// differ from its latest reading, its node row (with the name) and its
// reading in the chunk_day row of its chunk and the run's local date. All
// in one transaction, held from the scan's first record to its end, so a
// run killed at any moment leaves the history as it was before it, and the
// records are never kept in memory: they are taken in chunks of
// kSnapshotChunk, each known by a fingerprint stored in `meta`, and a
// chunk whose fingerprint is the one stored by the run before is not looked
// at again (a run of an unchanged node file adds its run row alone).
//
// A snapshot's chunks are taken on a thread of its own while the scan goes
// on (where no thread can be had, and for a reset's archive, on the
// scan's): the run waits for it only at the end.
//
// Records sharing one address: the first in the file counts for the
// snapshot (its name, its counters); a reset archives the figures of each
// of them, summed, so every number a reset zeroes can be read back.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "history/chunk_nodes.h"
#include "history/chunk_readings.h"
#include "history/history_database.h"
#include "history/node_index.h"
#include "host/node_file.h"
#include "host/node_record.h"
#include "host/record_handoff.h"

namespace quorix {

inline constexpr size_t kSnapshotChunk = 1024;
// What a record's fingerprint covers, and all a snapshot reads of it: the
// bytes a report reads too (its address, its name field and both traffic
// blocks).
inline constexpr size_t kFingerprinted = kReportedBytes;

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
  // Room for about `keys` keys without growing.
  void reserve(size_t keys);
  // Asks the processor for the slot `key` starts at: a chunk's keys are
  // looked for before they are inserted, so the misses overlap.
  void prefetch(uint64_t key) const;

 private:
  void grow();
  void rehash(size_t slots);
  size_t slotOf(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
  }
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
  // be there before the node file is written), and its records are taken
  // on the calling thread, as the archive's are; else the commit waits only
  // for the log, which keeps the database whole (a snapshot a power cut
  // loses is taken again by the next run).
  Status begin(uint32_t taken, const std::string& localDate, bool synced);
  // Takes the next record of the node file, the one `file` handed out last.
  Status add(RecordView record, NodeFile& file);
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

  // Whether the snapshot stopped at rows of the history's own that are not
  // whole (a BLOB it does not take): the database is then no history to go
  // on with. Read once the snapshot has stopped.
  bool metDamage() const { return metDamage_.load(std::memory_order_relaxed); }

  // After finish(): whether the snapshot wrote anything but its run row
  // and the fingerprints (a chunk of the node file changed or new).
  bool wroteReadings() const { return readingsWritten_; }

 private:
  // The id of the node of `address`, added when it is new (`added`), its
  // name updated when `updateName` and it differs.
  Status nodeId(NodeAddress address, std::string_view name, bool updateName, int64_t& id, bool& added);
  Status loadNodes();
  // Takes a chunk of records (kFingerprinted bytes each, the last chunk
  // maybe short): its fingerprint, and its readings where it changed.
  Status takeChunk(const std::vector<uint8_t>& records);
  // The node of the `r`th record of the chunk (`key` its address, `mark`
  // its name's): as the chunk's stored nodes hold it, else from the node
  // table (`looked`).
  Status recordNode(size_t r, RecordView record, uint64_t key, uint64_t mark, int64_t& id, bool& looked);
  void readNode(RecordView record, int64_t id, NodeReading& reading) const;
  Status loadChunkNodes(int64_t chunk);
  Status saveChunkNodes(int64_t chunk);
  // The meta rows a snapshot starts from, and the one it leaves.
  Status readMeta();
  Status noteNodesChanged();
  // The chunks' thread: takes what the scan hands over until it ends.
  void takeChunks();
  // Ends the chunks' thread, every chunk handed over taken; what stopped it.
  Status stopChunks();
  // A chunk's latest marks into last_, and back.
  Status loadMarks(int64_t chunk);
  Status saveMarks(int64_t chunk);
  // `statement`, reset, with `chunk` and the run's date bound as ?1 and ?2.
  sqlite3_stmt* boundToToday(Statement& statement, int64_t chunk);
  // The readings of a row of the run's date that `statement` selects (the
  // chunk's day row or late row; none where it has no such row).
  Status loadReadings(Statement& statement, int64_t chunk, std::vector<NodeReading>& readings);
  // The bytes of the chunk's day row of the run's date; -1 for none.
  Status measureDay(int64_t chunk, int64_t& bytes);
  // Writes `readings` (or those already in encoded_, the latest taken at
  // `taken`) as the row of the run's date that `statement` stores.
  Status saveReadings(Statement& statement, int64_t chunk, const std::vector<NodeReading>& readings);
  Status saveEncoded(Statement& statement, int64_t chunk, int64_t taken);
  // The marks and day_ as the chunk's day row, its late row removed.
  Status saveDay(int64_t chunk);
  // The failure of a row not whole, noted (metDamage()).
  Status damaged();
  // Takes a run's readings of the nodes of `chunk` into its rows.
  Status storeReadings(int64_t chunk, const std::vector<NodeReading>& fresh);
  Status prepareAll();
  Status rollback(Status why);

  HistoryDatabase& db_;
  bool open_ = false;
  bool synced_ = false;
  uint32_t taken_ = 0;
  std::string localDate_;
  int64_t today_ = 0;  // localDate_ as days since 1970
  int64_t resetId_ = 0;
  int64_t runId_ = 0;
  int64_t nodesChangedRun_ = 0;   // chunk_nodes rows of runs before it are not used
  bool nodesChanged_ = false;     // this run added a node or changed a name
  bool readingsWritten_ = false;  // a chunk was looked at (on the chunks' thread while it runs)
  // The fingerprints of the chunks of the run before, and of this one.
  std::vector<uint64_t> stored_;
  std::vector<uint64_t> fingerprints_;
  // The chunk being read, its records' bytes (on the chunks' thread while
  // it runs); the records on their way to that thread, and what stopped it.
  std::vector<uint8_t> chunk_;
  RecordHandoff chunks_;
  std::thread taker_;
  std::atomic<bool> takerFailed_ = false;
  std::atomic<bool> metDamage_ = false;
  Status takerStatus_;                               // the thread's, read once it has ended
  std::vector<bool> counts_;                         // which records of a chunk count
  std::vector<uint64_t> keys_;                       // and their addresses, packed
  std::vector<ChunkNode> storedNodes_, chunkNodes_;  // a chunk's nodes as stored, and as found
  AddressSet seen_;                                  // every address read so far
  NodeIndex known_;                                  // the node table as known
  bool loaded_ = false;
  std::string utf8_;  // a record's name, as the node table holds it
  // A chunk's rows as read, merged and written.
  std::vector<NodeMark> last_;
  std::vector<NodeReading> day_, late_;
  std::vector<uint8_t> encoded_;
  std::vector<uint8_t> encodedMarks_;  // apart: a late row's bytes wait while the marks are stored
  Statement insertNode_, renameNode_, loadLast_, loadDay_, storeLast_, storeDay_, archive_;
  Statement measureDay_, loadLate_, storeLate_, dropLate_;
  Statement loadNodesOf_, storeNodesOf_, storeMeta_;
};

}  // namespace quorix
