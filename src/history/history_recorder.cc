/*
 * Compares a node file with the traffic history and writes what changed, all inside one SQLite
 * transaction. begin() opens it and loads the previous run's fingerprints, add() gathers records
 * into chunks on the caller's thread or hands them to a worker, and takeChunk() hashes each chunk
 * and goes on only where the hash differs. Changed chunks have their records matched to node ids,
 * and their readings regrouped by id and merged into the day or late row. finish() must come last:
 * it ends the worker, takes the short final chunk and commits. A reset adds beginReset() and
 * archive() before finish(), and amendArchive() after it in a transaction of its own.
 */
#include "history/history_recorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>

#include "common/byte_codec.h"
#include "common/byte_hash.h"
#include "common/civil_date.h"
#include "common/cp437.h"

namespace quorix {
namespace {

constexpr char kFingerprintKey[] = "fingerprint";
constexpr char kNodesChangedKey[] = "nodes_changed";

// Sixteen bits a part, zone highest, so distinct addresses get distinct keys: 2:240/5.0 becomes
// 0x000200F000050000.
uint64_t addressKey(NodeAddress address) {
  return uint64_t{address.zone} << 48 | uint64_t{address.net} << 32 | uint64_t{address.node} << 16 | address.point;
}

// The key of an address as the node table writes it ("2:240/5.0"); false
// for any other text.
bool readAddressKey(const char* text, uint64_t& key) {
  uint64_t parts[4] = {};
  const char separators[4] = {':', '/', '.', '\0'};
  for (int part = 0; part < 4; ++part) {
    int digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 6; ++text, ++digits) parts[part] = parts[part] * 10 + (*text - '0');
    // Six digits reach at most 999999, so the sum can't overflow before this range check. The
    // return also comes before the text pointer could step past a NUL.
    if (digits == 0 || parts[part] > 0xFFFF || *text != separators[part]) return false;
    if (part < 3) ++text;
  }
  key = parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3];
  return true;
}

constexpr uint64_t kChunkSeed = 0xC0FFEE0D15EA5Eull;

// Runs a statement that returns no row and leaves it ready to be bound
// again; SQLITE_DONE when it did its work.
int runOnce(sqlite3_stmt* statement) {
  const int code = sqlite3_step(statement);
  // The reset's own result is dropped: the step's code is the one that tells how the work went.
  // Buffers bound as SQLITE_STATIC need to last only until the step is over, as callers bind again
  // before the next one.
  sqlite3_reset(statement);
  return code;
}

}  // namespace

// Linear probing from the key's home slot: the search ends at the key itself or at the first empty
// slot, where it is put. Keys are not removed, so an empty slot proves the key absent.
bool AddressSet::insert(uint64_t key) {
  // With 4096 slots the table doubles once 3072 are in use. This keeps an empty slot for the loop
  // below to stop at, and gives an empty table its first slots before the mask is taken.
  if (4 * (used_ + 1) > 3 * slots_.size()) grow();  // three quarters full at most
  const uint64_t stored = key + 1;                  // addresses go up to 2^64 - 1: none is stored as 0 ...
  if (stored == 0) {
    // ... but for 65535:65535/65535.65535, kept apart.
    const bool fresh = !maxSeen_;
    maxSeen_ = true;
    return fresh;
  }
  // The slot count is a power of two, from 4096 up by doubling, which lets a mask stand for the
  // modulo here and in slotOf().
  const size_t mask = slots_.size() - 1;
  for (size_t at = slotOf(key);; at = (at + 1) & mask) {
    if (slots_[at] == stored) return false;
    if (slots_[at] == 0) {
      slots_[at] = stored;
      ++used_;
      return true;
    }
  }
}

void AddressSet::prefetch(uint64_t key) const {
  // slotOf() masks with the size less one, which means nothing for an empty table. The fetch is a
  // hint alone: if the table grows before the insert, the result is the same.
  if (!slots_.empty()) __builtin_prefetch(slots_.data() + slotOf(key));
}

void AddressSet::reserve(size_t keys) {
  // Adding a third keeps the table within its three-quarters limit: 4096 keys ask for 4096 + 1365
  // + 1 = 5462 slots and so get 8192. The table is not made smaller by a lower request.
  size_t slots = size_t{1} << 12;
  while (slots < keys + keys / 3 + 1 && slots < (size_t{1} << 40)) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

void AddressSet::grow() { rehash(slots_.empty() ? size_t{1} << 12 : slots_.size() * 2); }

// Places depend on the slot count, so the keys are inserted anew rather than copied. The new table
// is larger than the old, so these inserts don't set off another growth.
void AddressSet::rehash(size_t slots) {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(slots, 0);
  used_ = 0;
  const bool maxSeen = maxSeen_;
  for (uint64_t stored : old) {
    if (stored != 0) insert(stored - 1);
  }
  maxSeen_ = maxSeen;
}

// Lays the periods out four figures apart: period 2 fills places 8 to 11. storeArchive() relies on
// the same order when it binds the archive's columns.
RecordCounters nodeCounters(RecordView record) {
  RecordCounters counters{};
  for (int slot = 0; slot < 8; ++slot) {
    const PeriodCounts counts = periodCounts(record, slot);
    const size_t at = static_cast<size_t>(slot) * 4;
    counters[at] = counts.messagesIn;
    counters[at + 1] = counts.messagesOut;
    counters[at + 2] = counts.bytesIn;
    counters[at + 3] = counts.bytesOut;
  }
  return counters;
}

SnapshotRecorder::~SnapshotRecorder() {
  // The thread is joined before the rollback, as it may be using the database, and a std::thread
  // destroyed while joinable ends the process.
  stopChunks().ignore();                     // what it took is rolled back
  if (open_) db_.exec("ROLLBACK").ignore();  // nothing of an unfinished snapshot stays
}

Status SnapshotRecorder::rollback(Status why) {
  if (open_) db_.exec("ROLLBACK").ignore();  // the failure told is the one that stopped it
  // Cleared even if the ROLLBACK fails, so later calls of add(), archive() or finish() are refused
  // and the destructor doesn't roll back again.
  open_ = false;
  return why;
}

Status SnapshotRecorder::prepareAll() {
  struct Prepared {
    Statement* statement;
    const char* sql;
  };
  // Statements that share a helper number their parameters alike: the day and late rows both take
  // chunk, date, taken and readings as ?1 to ?4, so saveEncoded() serves either. The archive's
  // conflict clause adds to the stored figures, which is how records of one address are summed and
  // how a later difference is applied.
  const Prepared statements[] = {
      {&insertNode_, "INSERT INTO node (address, name) VALUES (?1, ?2)"},
      {&renameNode_, "UPDATE node SET name = ?2 WHERE id = ?1"},
      {&loadLast_, "SELECT marks FROM chunk_last WHERE chunk = ?1"},
      {&loadDay_, "SELECT taken, readings FROM chunk_day WHERE chunk = ?1 AND local_date = ?2"},
      {&measureDay_, "SELECT length(readings) FROM chunk_day WHERE chunk = ?1 AND local_date = ?2"},
      {&loadLate_, "SELECT taken, readings FROM chunk_late WHERE chunk = ?1 AND local_date = ?2"},
      {&storeLate_, "INSERT OR REPLACE INTO chunk_late (chunk, local_date, taken, readings) VALUES (?1, ?2, ?3, ?4)"},
      {&dropLate_, "DELETE FROM chunk_late WHERE chunk = ?1 AND local_date = ?2"},
      {&storeLast_, "INSERT OR REPLACE INTO chunk_last (chunk, marks) VALUES (?1, ?2)"},
      {&storeDay_, "INSERT OR REPLACE INTO chunk_day (chunk, local_date, taken, readings) VALUES (?1, ?2, ?3, ?4)"},
      {&loadNodesOf_, "SELECT run, nodes FROM chunk_nodes WHERE chunk = ?1"},
      {&storeNodesOf_, "INSERT OR REPLACE INTO chunk_nodes (chunk, run, nodes) VALUES (?1, ?2, ?3)"},
      {&storeMeta_, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)"},
      {&archive_,
       "INSERT INTO reset_node (reset, node, period, msgs_in, msgs_out, bytes_in, bytes_out) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (reset, node, period) DO UPDATE SET "
       "msgs_in = msgs_in + excluded.msgs_in, msgs_out = msgs_out + excluded.msgs_out, "
       "bytes_in = bytes_in + excluded.bytes_in, bytes_out = bytes_out + excluded.bytes_out"},
  };
  for (const Prepared& p : statements) {
    if (Status status = db_.prepare(p.sql, *p.statement); !status.ok()) return status;
  }
  return {};
}

// Until BEGIN succeeds a failure is returned as it is; after it, each one goes through rollback().
// The thread is started after the last step here that can fail, when the run id, the date and the
// stored fingerprints it needs are set.
Status SnapshotRecorder::begin(uint32_t taken, const std::string& localDate, bool synced) {
  taken_ = taken;
  localDate_ = localDate;
  // The marks keep dates as days since 1970, unsigned: a local date before
  // it (1969-12-31, the first hours of 1970 west of Greenwich) is taken for
  // 1970-01-01. Its readings and those of that day are then both taken for
  // ones of the day, so a row is read before it is replaced, never left
  // unread with readings in it.
  today_ = std::max<int64_t>(0, readIsoDate(localDate).value_or(0));
  synced_ = synced;
  if (Status status = prepareAll(); !status.ok()) return status;
  if (Status status = db_.setSynced(synced); !status.ok()) return status;
  // IMMEDIATE takes the write lock at once, so no other connection can change the fingerprints,
  // marks or rows between their reading here and the commit.
  if (Status status = db_.exec("BEGIN IMMEDIATE"); !status.ok()) return status;
  open_ = true;
  Statement run;
  if (Status status = db_.prepare("INSERT INTO run (taken, local_date) VALUES (?1, ?2)", run); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_int64(run.get(), 1, taken);
  sqlite3_bind_text(run.get(), 2, localDate.data(), static_cast<int>(localDate.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(run.get()); code != SQLITE_DONE) return rollback(db_.failure(code));
  // Read before another insert on this connection, which would replace it. chunk_nodes rows are
  // stamped with this id.
  runId_ = sqlite3_last_insert_rowid(db_.handle());
  if (Status status = readMeta(); !status.ok()) return rollback(status);
  // About the records the run before read, as a hint only: the stored
  // fingerprint is whatever the file holds, and the set grows with the
  // records this run reads.
  constexpr size_t kReservedChunksAtMost = 1024;  // 1,048,576 records
  // Ten stored fingerprints make room for 10 * 1024 = 10240 addresses.
  seen_.reserve(std::min(stored_.size(), kReservedChunksAtMost) * kSnapshotChunk);
  if (!synced) {
    // From here on only the chunks' thread uses the database, until
    // finish() has ended it.
    try {
      taker_ = std::thread([this] { takeChunks(); });
    } catch (const std::system_error&) {
      // No thread to be had (a process at its limit): the scan takes them.
    }
  }
  // Room for one whole chunk, so filling it doesn't reallocate. The thread, if there is one, first
  // touches chunk_ when a batch reaches it from add(), which comes after this.
  chunk_.reserve(kSnapshotChunk * kFingerprinted);
  return {};
}

// With no row for a key the defaults stand: no stored fingerprints, so each chunk counts as
// changed, and a change run of 0, so stored chunk nodes of any run are accepted.
Status SnapshotRecorder::readMeta() {
  Statement meta;
  if (Status status = db_.prepare("SELECT key, value FROM meta WHERE key IN (?1, ?2)", meta); !status.ok()) {
    return status;
  }
  sqlite3_bind_text(meta.get(), 1, kFingerprintKey, -1, SQLITE_STATIC);
  sqlite3_bind_text(meta.get(), 2, kNodesChangedKey, -1, SQLITE_STATIC);
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(meta.get())) == SQLITE_ROW) {
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(meta.get(), 0));
    if (key != nullptr && std::strcmp(key, kNodesChangedKey) == 0) {
      // Not a number: every stored chunk's nodes are taken for old.
      nodesChangedRun_ = sqlite3_column_type(meta.get(), 1) == SQLITE_INTEGER ? sqlite3_column_int64(meta.get(), 1)
                                                                              : std::numeric_limits<int64_t>::max();
      continue;
    }
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(meta.get(), 1));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(meta.get(), 1));
    // A value of another shape than whole fingerprints is taken for none:
    // every chunk is then looked at.
    if (blob != nullptr && size % 8 == 0) {
      // One fingerprint per eight bytes, in chunk order: the place in stored_ is the chunk's
      // number.
      for (size_t at = 0; at < size; at += 8) stored_.push_back(load64(blob + at));
    }
  }
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Records this run as the latest that changed the node table. If run 12 renames a node,
// chunk_nodes rows written by run 11 are passed over from then on, while those of run 12 stay
// usable. It must run before the COMMIT, so that the mark and the change are stored together.
Status SnapshotRecorder::noteNodesChanged() {
  if (!nodesChanged_) return {};
  sqlite3_stmt* store = storeMeta_.get();
  sqlite3_reset(store);
  sqlite3_bind_text(store, 1, kNodesChangedKey, -1, SQLITE_STATIC);
  sqlite3_bind_int64(store, 2, runId_);
  const int code = runOnce(store);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Builds chunks of kSnapshotChunk records whatever the size of the batches: a chunk may begin in
// one batch and end in the next. A last part short of a whole chunk stays in chunk_ for finish()
// to take.
void SnapshotRecorder::takeChunks() {
  RecordBatch batch;
  while (chunks_.take(batch)) {
    // A failure stops the work but not the outer loop, which goes on emptying the handoff until it
    // is closed.
    for (size_t r = 0; r < batch.size() && !takerFailed_.load(std::memory_order_relaxed); ++r) {
      // (After a failure the rest is not looked at.)
      const uint8_t* bytes = batch[r].bytes;
      chunk_.insert(chunk_.end(), bytes, bytes + kFingerprinted);
      if (chunk_.size() < kSnapshotChunk * kFingerprinted) continue;
      Status taken = takeChunk(chunk_);
      chunk_.clear();
      if (!taken.ok()) {
        // The status is read after the join, which orders it; the flag only tells the scan to stop
        // early, so relaxed access is enough.
        takerStatus_ = taken;
        takerFailed_.store(true, std::memory_order_relaxed);
      }
    }
  }
}

// The thread's failure is returned by the one call that joins it. A later call finds nothing to
// join and returns success, so the destructor can call this after finish().
Status SnapshotRecorder::stopChunks() {
  if (!taker_.joinable()) return {};
  chunks_.close();
  taker_.join();
  return takerStatus_;
}

// With the thread running, success means only that the record was handed over: a failure in taking
// it comes back from a later add() or from finish(). Without it, the chunk this record completes
// is taken before the return.
Status SnapshotRecorder::add(RecordView record, NodeFile& file) {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  if (taker_.joinable()) {
    // stopChunks() is evaluated first, so the thread has let go of the database when the ROLLBACK
    // runs.
    if (takerFailed_.load(std::memory_order_relaxed)) return rollback(stopChunks());
    chunks_.add(record, file);
    return {};
  }
  chunk_.insert(chunk_.end(), record.bytes, record.bytes + kFingerprinted);
  if (chunk_.size() < kSnapshotChunk * kFingerprinted) return {};
  Status taken = takeChunk(chunk_);
  chunk_.clear();
  return taken.ok() ? taken : rollback(taken);
}

// Must be called in file order, as the chunk's number is the count of fingerprints so far and a
// record counts only if no earlier one had its address.
Status SnapshotRecorder::takeChunk(const std::vector<uint8_t>& records) {
  const size_t count = records.size() / kFingerprinted;
  counts_.assign(count, false);
  uint64_t hash = kChunkSeed;
  keys_.resize(count);
  // A pass of its own, so that the slots of the whole chunk are on their way to the cache before
  // the first insert needs one.
  for (size_t r = 0; r < count; ++r) {
    keys_[r] = addressKey(recordAddress(RecordView(records.data() + r * kFingerprinted)));
    seen_.prefetch(keys_[r]);
  }
  for (size_t r = 0; r < count; ++r) {
    const uint8_t* bytes = records.data() + r * kFingerprinted;
    // Done for unchanged chunks too: a later chunk may repeat one of these addresses and has to
    // find it seen.
    const bool counts = seen_.insert(keys_[r]);
    counts_[r] = counts;
    // Whether a record counts goes into the hash beside its bytes. When an earlier chunk gains or
    // loses an address that this one repeats, these bytes stay the same but the record that counts
    // is another, and the chunk has to be taken again.
    hash = hashBytes(hash ^ (counts ? 1 : 2), bytes, kFingerprinted);
  }
  const size_t index = fingerprints_.size();
  fingerprints_.push_back(hash);
  // Compared by place: a record inserted at the front of the file shifts the later ones, and the
  // chunks after it then generally differ as well.
  if (index < stored_.size() && stored_[index] == hash) return {};  // as the run before read it
  readingsWritten_ = true;
  if (Status status = loadChunkNodes(static_cast<int64_t>(index)); !status.ok()) return status;
  // Another record count makes the stored row stale even if each node is found in it: a chunk
  // shrunk from 600 records to 500 still has its row rewritten.
  bool looked = storedNodes_.size() != count;
  chunkNodes_.assign(count, ChunkNode());
  // The chunk's readings, by the chunk of their node ids: each such chunk's
  // rows are read and written once for all of them.
  std::map<int64_t, std::vector<NodeReading>> fresh;
  for (size_t r = 0; r < count; ++r) {
    const RecordView record(records.data() + r * kFingerprinted);
    ChunkNode& node = chunkNodes_[r];
    node.key = keys_[r];
    // A repeated address keeps its place and key in the chunk's nodes but gets no mark, id or
    // reading, so the places go on matching those of the records.
    if (!counts_[r]) continue;
    // Taken over the name as the record holds it, while the node index keeps marks of the UTF-8
    // form. The two kinds are compared only with their own.
    node.mark = nameMark(recordName(record));
    bool lookedUp = false;
    if (Status status = recordNode(r, record, node.key, node.mark, node.id, lookedUp); !status.ok()) return status;
    looked = looked || lookedUp;
    NodeReading reading;
    readNode(record, node.id, reading);
    // Ids follow the order in which nodes were first added, not their place in the file, so one
    // chunk of records can touch several chunks of readings.
    fresh[readingChunkOf(reading.node)].push_back(reading);
  }
  if (looked) {
    if (Status status = saveChunkNodes(static_cast<int64_t>(index)); !status.ok()) return status;
  }
  for (auto& [chunk, readings] : fresh) {
    // File order need not be id order. An id occurs once at most, as only the first record of an
    // address gets here, so there are no ties.
    std::sort(readings.begin(), readings.end(),
              [](const NodeReading& a, const NodeReading& b) { return a.node < b.node; });
    if (Status status = storeReadings(chunk, readings); !status.ok()) return status;
  }
  return {};
}

// Fills the index with id and name mark rather than the names, which is enough to tell a changed
// name without keeping its text.
Status SnapshotRecorder::loadNodes() {
  loaded_ = true;
  Statement all;
  if (Status status = db_.prepare("SELECT id, address, name FROM node", all); !status.ok()) return status;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(all.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(all.get(), 0);
    const auto* address = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 1));
    uint64_t key = 0;
    // An address or id not as quorix writes them is never matched.
    if (id <= 0 || address == nullptr || !readAddressKey(address, key)) continue;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 2));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(all.get(), 2));
    known_.put(key, {id, nameMark(name != nullptr ? std::string_view(name, size) : std::string_view())});
  }
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Finds the node through the index, and turns to the database only to insert a new one or to store
// a changed name. With `updateName` false a known node keeps its name, but a new one is still
// stored with the name given.
Status SnapshotRecorder::nodeId(NodeAddress address, std::string_view name, bool updateName, int64_t& id, bool& added) {
  added = false;
  // The nodes known are read once, at the first that is needed: a run of
  // an unchanged node file reads none.
  if (!loaded_) {
    if (Status status = loadNodes(); !status.ok()) return status;
  }
  const uint64_t key = addressKey(address);
  NodeIndex::Node* found = known_.find(key);
  utf8_.clear();
  // The conversion is left out where the name can't matter: a known node whose name is not to be
  // updated.
  if (updateName || found == nullptr) appendUtf8FromCp437(utf8_, name);
  const uint64_t mark = nameMark(utf8_);
  if (found != nullptr) {
    id = found->id;
    if (!updateName || found->nameMark == mark) return {};
    sqlite3_stmt* rename = renameNode_.get();
    sqlite3_reset(rename);
    sqlite3_bind_int64(rename, 1, id);
    sqlite3_bind_text(rename, 2, utf8_.data(), static_cast<int>(utf8_.size()), SQLITE_TRANSIENT);
    if (const int code = sqlite3_step(rename); code != SQLITE_DONE) return db_.failure(code);
    // Changed only once the row is, so the index doesn't run ahead of the table.
    found->nameMark = mark;
    nodesChanged_ = true;
    return {};
  }
  const std::string text = formatAddress(address);
  sqlite3_stmt* insert = insertNode_.get();
  sqlite3_reset(insert);
  // SQLITE_TRANSIENT makes SQLite copy the text: `text` ends with this call, while the statement
  // keeps its bindings until it is next used.
  sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, utf8_.data(), static_cast<int>(utf8_.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(insert); code != SQLITE_DONE) return db_.failure(code);
  id = sqlite3_last_insert_rowid(db_.handle());
  known_.put(key, {id, mark});
  added = true;
  nodesChanged_ = true;
  return {};
}

void SnapshotRecorder::readNode(RecordView record, int64_t id, NodeReading& reading) const {
  reading.node = id;
  reading.taken = taken_;
  reading.counters = nodeCounters(record);
  reading.sinceIn = recordSince(record, Direction::In);
  reading.sinceOut = recordSince(record, Direction::Out);
}

// Tries the stored node at the same place first. While these all match, the node table isn't
// loaded, even though the chunk's counters changed.
Status SnapshotRecorder::recordNode(size_t r, RecordView record, uint64_t key, uint64_t mark, int64_t& id,
                                    bool& looked) {
  looked = false;
  if (r < storedNodes_.size()) {
    const ChunkNode& stored = storedNodes_[r];
    // The id is tested too: a record that repeated an address last time was stored without one,
    // and if it is now the first of its address it needs a lookup.
    if (stored.key == key && stored.mark == mark && stored.id > 0) {
      id = stored.id;
      return {};
    }
  }
  looked = true;
  bool added = false;
  return nodeId(recordAddress(record), recordName(record), true, id, added);
}

// Leaves storedNodes_ empty where there is no usable row; recordNode() then looks each counting
// record up.
Status SnapshotRecorder::loadChunkNodes(int64_t chunk) {
  storedNodes_.clear();
  sqlite3_stmt* load = loadNodesOf_.get();
  sqlite3_reset(load);
  sqlite3_bind_int64(load, 1, chunk);
  int code = sqlite3_step(load);
  if (code == SQLITE_ROW) {
    // A row of a run before the node table last changed, or not whole, is
    // none: the chunk's nodes are looked up and the row written again.
    if (sqlite3_column_type(load, 0) == SQLITE_INTEGER && sqlite3_column_int64(load, 0) >= nodesChangedRun_) {
      const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(load, 1));
      decodeChunkNodes(blob, static_cast<size_t>(sqlite3_column_bytes(load, 1)), storedNodes_);
    }
    // A row and no row both count as success from here on; other codes are failures. The BLOB is
    // decoded before the reset, which ends the life of its pointer.
    code = SQLITE_DONE;
  }
  sqlite3_reset(load);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Uses encoded_, which the readings also use. That works because the row is stored before this
// returns, and the readings are encoded afterwards.
Status SnapshotRecorder::saveChunkNodes(int64_t chunk) {
  encoded_.clear();
  encodeChunkNodes(chunkNodes_, encoded_);
  sqlite3_stmt* store = storeNodesOf_.get();
  sqlite3_reset(store);
  sqlite3_bind_int64(store, 1, chunk);
  sqlite3_bind_int64(store, 2, runId_);
  sqlite3_bind_blob(store, 3, encoded_.data(), static_cast<int>(encoded_.size()), SQLITE_STATIC);
  const int code = runOnce(store);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// A chunk with no row yet gives empty marks and success. A row that doesn't decode is a failure,
// as going on would merge new readings against wrong marks.
Status SnapshotRecorder::loadMarks(int64_t chunk) {
  last_.clear();
  bool whole = true;
  sqlite3_stmt* marks = loadLast_.get();
  sqlite3_reset(marks);
  sqlite3_bind_int64(marks, 1, chunk);
  int code = sqlite3_step(marks);
  if (code == SQLITE_ROW) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(marks, 0));
    whole = decodeMarks(blob, static_cast<size_t>(sqlite3_column_bytes(marks, 0)), chunk, last_);
    code = SQLITE_DONE;
  }
  sqlite3_reset(marks);
  if (code != SQLITE_DONE) return db_.failure(code);
  return whole ? Status() : damaged();
}

// The reset comes first because SQLite refuses to bind to a statement that has been stepped and
// not reset.
sqlite3_stmt* SnapshotRecorder::boundToToday(Statement& statement, int64_t chunk) {
  sqlite3_stmt* bound = statement.get();
  sqlite3_reset(bound);
  sqlite3_bind_int64(bound, 1, chunk);
  // SQLITE_STATIC, without a copy: localDate_ is a member and keeps its value until another
  // begin().
  sqlite3_bind_text(bound, 2, localDate_.data(), static_cast<int>(localDate_.size()), SQLITE_STATIC);
  return bound;
}

// Decoding is given the row's `taken` value, so a row whose value is not an integer counts as
// damaged without its BLOB being tried.
Status SnapshotRecorder::loadReadings(Statement& statement, int64_t chunk, std::vector<NodeReading>& readings) {
  readings.clear();
  bool whole = true;
  sqlite3_stmt* row = boundToToday(statement, chunk);
  int code = sqlite3_step(row);
  if (code == SQLITE_ROW) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(row, 1));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(row, 1));
    whole = sqlite3_column_type(row, 0) == SQLITE_INTEGER &&
            decodeReadings(blob, size, chunk, sqlite3_column_int64(row, 0), readings);
    code = SQLITE_DONE;
  }
  sqlite3_reset(row);
  if (code != SQLITE_DONE) return db_.failure(code);
  return whole ? Status() : damaged();
}

// Has SQLite return the length alone, so the choice between late row and day row is made without
// fetching or decoding the day's readings.
Status SnapshotRecorder::measureDay(int64_t chunk, int64_t& bytes) {
  bytes = -1;
  sqlite3_stmt* row = boundToToday(measureDay_, chunk);
  int code = sqlite3_step(row);
  if (code == SQLITE_ROW) {
    bytes = sqlite3_column_int64(row, 0);
    code = SQLITE_DONE;
  }
  sqlite3_reset(row);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Sets the flag apart from the status, so that a caller can tell a row that doesn't decode from an
// ordinary SQL failure. It is atomic because this may run on the chunks' thread.
Status SnapshotRecorder::damaged() {
  metDamage_.store(true, std::memory_order_relaxed);
  return Status::failure(db_.path(), kDamagedReadingsText);
}

Status SnapshotRecorder::saveMarks(int64_t chunk) {
  encodedMarks_.clear();
  encodeMarks(last_, encodedMarks_);
  sqlite3_stmt* marks = storeLast_.get();
  sqlite3_reset(marks);
  sqlite3_bind_int64(marks, 1, chunk);
  sqlite3_bind_blob(marks, 2, encodedMarks_.data(), static_cast<int>(encodedMarks_.size()), SQLITE_STATIC);
  const int code = runOnce(marks);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

Status SnapshotRecorder::saveReadings(Statement& statement, int64_t chunk, const std::vector<NodeReading>& readings) {
  encoded_.clear();
  return saveEncoded(statement, chunk, encodeReadings(readings, encoded_));
}

// Stores the bytes that encoded_ holds at the time, so nothing may refill it between the encoding
// and this call.
Status SnapshotRecorder::saveEncoded(Statement& statement, int64_t chunk, int64_t taken) {
  sqlite3_stmt* store = boundToToday(statement, chunk);
  sqlite3_bind_int64(store, 3, taken);
  sqlite3_bind_blob(store, 4, encoded_.data(), static_cast<int>(encoded_.size()), SQLITE_STATIC);
  const int code = runOnce(store);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

Status SnapshotRecorder::saveDay(int64_t chunk) {
  if (Status status = saveMarks(chunk); !status.ok()) return status;
  if (Status status = saveReadings(storeDay_, chunk, day_); !status.ok()) return status;
  // The day row holds the date's every reading now: a late row would take
  // the place of newer ones.
  const int code = runOnce(boundToToday(dropLate_, chunk));
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

// Updates one chunk by the cheapest of three ways: a new day row, a rewritten late row, or both
// folded together. Where the merge reports nothing to store, no row is written, the marks
// included. `fresh` comes sorted by node id.
Status SnapshotRecorder::storeReadings(int64_t chunk, const std::vector<NodeReading>& fresh) {
  if (Status status = loadMarks(chunk); !status.ok()) return status;
  day_.clear();
  // A row all of whose readings this run replaces is written anew without
  // being read (a busy host's nodes all change between two runs).
  if (!keepsReadings(fresh, last_, today_)) {
    // day_ is empty here, so the new row holds this run's readings alone.
    return mergeReadings(fresh, today_, last_, day_) ? saveDay(chunk) : Status();
  }
  // Readings of the date stay: the run's go into the late row, a few bytes
  // a changed node, not the whole day's row again (a host run every few
  // minutes changes a few of a chunk's nodes each time).
  int64_t dayBytes = -1;
  if (Status status = measureDay(chunk, dayBytes); !status.ok()) return status;
  if (dayBytes < 0) {
    // No day row (a clock set back: the kept readings are of a later
    // date): the date's readings begin one.
    return mergeReadings(fresh, today_, last_, day_) ? saveDay(chunk) : Status();
  }
  if (Status status = loadReadings(loadLate_, chunk, late_); !status.ok()) return status;
  // The late row gathers the changes of several runs: what it already holds is loaded above,
  // merged with this run's, and written back whole.
  if (!mergeReadings(fresh, today_, last_, late_)) return {};
  encoded_.clear();
  const int64_t taken = encodeReadings(late_, encoded_);
  // For a day row of 4000 bytes a late row of up to 1000 is kept apart, and one of 1001 is folded
  // in. dayBytes is not negative here, so the cast keeps its value.
  if (encoded_.size() <= static_cast<uint64_t>(dayBytes) / 4) {
    if (Status status = saveMarks(chunk); !status.ok()) return status;
    return saveEncoded(storeLate_, chunk, taken);
  }
  // Grown past a quarter of the day row: both folded into the day row.
  if (Status status = loadReadings(loadDay_, chunk, day_); !status.ok()) return status;
  takeLateReadings(day_, late_);
  return saveDay(chunk);
}

// Uses the database on the calling thread, so the snapshot must have been begun with `synced`
// true, which starts no chunks' thread.
Status SnapshotRecorder::beginReset(const std::string& selection) {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  Statement reset;
  if (Status status = db_.prepare("INSERT INTO reset (taken, selection) VALUES (?1, ?2)", reset); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_int64(reset.get(), 1, taken_);
  sqlite3_bind_text(reset.get(), 2, selection.data(), static_cast<int>(selection.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(reset.get()); code != SQLITE_DONE) return rollback(db_.failure(code));
  // SQLite numbers these rows from 1, so 0 can stand for no reset begun. The id outlives finish(),
  // as amendArchive() needs it.
  resetId_ = sqlite3_last_insert_rowid(db_.handle());
  return {};
}

namespace {

// Adds `figures` (period by period, four each) to the reset's archive of
// node `node`.
int storeArchive(sqlite3_stmt* archive, int64_t reset, int64_t node, const std::array<int64_t, 32>& figures) {
  for (int period = 0; period < 8; ++period) {
    sqlite3_reset(archive);
    sqlite3_bind_int64(archive, 1, reset);
    sqlite3_bind_int64(archive, 2, node);
    sqlite3_bind_int(archive, 3, period);
    for (int c = 0; c < 4; ++c) {
      sqlite3_bind_int64(archive, 4 + c, figures[static_cast<size_t>(period * 4 + c)]);
    }
    if (const int code = sqlite3_step(archive); code != SQLITE_DONE) return code;
  }
  return SQLITE_DONE;
}

}  // namespace

// Takes records of a repeated address as well, unlike the snapshot: two with 10 and 5 messages in
// a period leave 15 in its row.
Status SnapshotRecorder::archive(RecordView record) {
  if (!open_ || resetId_ == 0) return Status::failure(db_.path(), "no reset begun");
  int64_t id = 0;
  bool added = false;
  // The name is not updated: a later record of the same address would otherwise put its own in
  // place of the first one's.
  if (Status status = nodeId(recordAddress(record), recordName(record), false, id, added); !status.ok()) {
    return rollback(status);
  }
  const RecordCounters counters = nodeCounters(record);
  std::array<int64_t, 32> figures{};
  for (size_t c = 0; c < figures.size(); ++c) figures[c] = counters[c];
  if (const int code = storeArchive(archive_.get(), resetId_, id, figures); code != SQLITE_DONE) {
    return rollback(db_.failure(code));
  }
  return {};
}

// The order matters: once the thread has ended, the database and chunk_ belong to the caller; the
// short chunk then adds the last fingerprint; and the meta rows are written before the commit that
// makes everything visible at once.
Status SnapshotRecorder::finish() {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  if (Status taken = stopChunks(); !taken.ok()) return rollback(taken);
  if (!chunk_.empty()) {
    Status taken = takeChunk(chunk_);
    chunk_.clear();
    if (!taken.ok()) return rollback(taken);
  }
  // 2500 records make chunks of 1024, 1024 and 452, so three fingerprints and 24 bytes.
  std::vector<uint8_t> blob(fingerprints_.size() * 8);
  for (size_t i = 0; i < fingerprints_.size(); ++i) store64(blob.data() + i * 8, fingerprints_[i]);
  sqlite3_stmt* meta = storeMeta_.get();
  sqlite3_reset(meta);
  sqlite3_bind_text(meta, 1, kFingerprintKey, -1, SQLITE_STATIC);
  sqlite3_bind_blob(meta, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  const int code = runOnce(meta);
  if (code != SQLITE_DONE) return rollback(db_.failure(code));
  if (Status noted = noteNodesChanged(); !noted.ok()) return rollback(noted);
  Status committed = db_.exec("COMMIT");
  if (!committed.ok()) return rollback(committed);
  open_ = false;
  return {};
}

// Works in a transaction of its own, as finish() has already committed the archive, and reuses the
// statements prepared by begin().
Status SnapshotRecorder::amendArchive(NodeAddress address, const RecordCounters& archived, const RecordCounters& now) {
  if (resetId_ == 0) return Status::failure(db_.path(), "no reset begun");
  std::array<int64_t, 32> difference{};
  // Adding the difference, rather than storing `now`, keeps the share of other records with this
  // address. From 100 to 130 adds 30; from 130 to 5 adds -125, which the unsigned counters
  // couldn't hold, hence the widening first.
  for (size_t c = 0; c < difference.size(); ++c) difference[c] = int64_t{now[c]} - int64_t{archived[c]};
  if (Status status = db_.setSynced(true); !status.ok()) return status;
  if (Status status = db_.exec("BEGIN IMMEDIATE"); !status.ok()) return status;
  // Set so that rollback(), here or from the destructor, ends this transaction too.
  open_ = true;
  int64_t id = 0;
  bool added = false;
  if (Status status = nodeId(address, "", false, id, added); !status.ok()) return rollback(status);
  if (const int code = storeArchive(archive_.get(), resetId_, id, difference); code != SQLITE_DONE) {
    return rollback(db_.failure(code));
  }
  if (Status noted = noteNodesChanged(); !noted.ok()) return rollback(noted);
  if (Status committed = db_.exec("COMMIT"); !committed.ok()) return rollback(committed);
  open_ = false;
  return {};
}

}  // namespace quorix
