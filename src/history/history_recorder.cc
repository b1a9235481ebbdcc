#include "history/history_recorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/byte_codec.h"
#include "common/cp437.h"

namespace quorix {
namespace {

// What a record's fingerprint covers: its address, its name field and both
// traffic blocks, offsets 0 to 292.
constexpr size_t kFingerprinted = kOutboundOffset + kTrafficBlockSize;
constexpr char kFingerprintKey[] = "fingerprint";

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
    if (digits == 0 || parts[part] > 0xFFFF || *text != separators[part]) return false;
    if (part < 3) ++text;
  }
  key = parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3];
  return true;
}

// Folds bytes into a 64-bit hash: a chunk that changes in any byte gets
// another value (but for a chance of one in 2^64). Four lanes of eight
// bytes are mixed side by side, so the processor multiplies them at once.
uint64_t mixStep(uint64_t lane, uint64_t word) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  lane = (lane ^ word) * kMultiplier;
  return lane ^ (lane >> 29);
}

uint64_t mix(uint64_t hash, const uint8_t* bytes, size_t size) {
  uint64_t lanes[4] = {hash, hash ^ 0x243F6A8885A308D3ull, hash ^ 0x13198A2E03707344ull, hash ^ 0xA4093822299F31D0ull};
  size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + at + lane * 8, 8);
      lanes[lane] = mixStep(lanes[lane], word);
    }
  }
  uint64_t tail = size;
  for (; at < size; ++at) tail = tail << 8 | bytes[at];
  uint64_t folded = mixStep(lanes[0], tail);
  for (size_t lane = 1; lane < 4; ++lane) folded = mixStep(folded, lanes[lane]);
  return folded;
}

constexpr uint64_t kChunkSeed = 0xC0FFEE0D15EA5Eull;

// The stored fingerprints: little-endian, eight bytes each.
uint64_t load64(const uint8_t* p) { return uint64_t{load32(p)} | uint64_t{load32(p + 4)} << 32; }
void store64(uint8_t* p, uint64_t value) {
  store32(p, static_cast<uint32_t>(value));
  store32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace

bool AddressSet::insert(uint64_t key) {
  if (4 * (used_ + 1) > 3 * slots_.size()) grow();  // three quarters full at most
  const uint64_t stored = key + 1;                  // addresses go up to 2^64 - 1: none is stored as 0 ...
  if (stored == 0) {
    // ... but for 65535:65535/65535.65535, kept apart.
    const bool fresh = !maxSeen_;
    maxSeen_ = true;
    return fresh;
  }
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == stored) return false;
    if (slots_[at] == 0) {
      slots_[at] = stored;
      ++used_;
      return true;
    }
  }
}

void AddressSet::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? size_t{1} << 12 : old.size() * 2, 0);
  used_ = 0;
  const bool maxSeen = maxSeen_;
  for (uint64_t stored : old) {
    if (stored != 0) insert(stored - 1);
  }
  maxSeen_ = maxSeen;
}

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
  if (open_) db_.exec("ROLLBACK").ignore();  // nothing of an unfinished snapshot stays
}

Status SnapshotRecorder::rollback(Status why) {
  if (open_) db_.exec("ROLLBACK").ignore();  // the failure told is the one that stopped it
  open_ = false;
  return why;
}

Status SnapshotRecorder::prepareAll() {
  struct Prepared {
    Statement* statement;
    const char* sql;
  };
  const Prepared statements[] = {
      {&insertNode_, "INSERT INTO node (address, name) VALUES (?1, ?2)"},
      {&renameNode_, "UPDATE node SET name = ?2 WHERE id = ?1"},
      {&loadLast_, "SELECT marks FROM chunk_last WHERE chunk = ?1"},
      {&loadDay_, "SELECT taken, readings FROM chunk_day WHERE chunk = ?1 AND local_date = ?2"},
      {&storeLast_, "INSERT OR REPLACE INTO chunk_last (chunk, marks) VALUES (?1, ?2)"},
      {&storeDay_, "INSERT OR REPLACE INTO chunk_day (chunk, local_date, taken, readings) VALUES (?1, ?2, ?3, ?4)"},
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

Status SnapshotRecorder::begin(uint32_t taken, const std::string& localDate, bool synced) {
  taken_ = taken;
  localDate_ = localDate;
  synced_ = synced;
  if (Status status = prepareAll(); !status.ok()) return status;
  if (Status status = db_.setSynced(synced); !status.ok()) return status;
  if (Status status = db_.exec("BEGIN IMMEDIATE"); !status.ok()) return status;
  open_ = true;
  Statement run;
  if (Status status = db_.prepare("INSERT INTO run (taken, local_date) VALUES (?1, ?2)", run); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_int64(run.get(), 1, taken);
  sqlite3_bind_text(run.get(), 2, localDate.data(), static_cast<int>(localDate.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(run.get()); code != SQLITE_DONE) return rollback(db_.failure(code));
  Statement meta;
  if (Status status = db_.prepare("SELECT value FROM meta WHERE key = ?1", meta); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_text(meta.get(), 1, kFingerprintKey, -1, SQLITE_STATIC);
  const int code = sqlite3_step(meta.get());
  if (code == SQLITE_ROW) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(meta.get(), 0));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(meta.get(), 0));
    // A value of another shape than whole fingerprints is taken for none:
    // every chunk is then looked at.
    if (blob != nullptr && size % 8 == 0) {
      for (size_t at = 0; at < size; at += 8) stored_.push_back(load64(blob + at));
    }
  } else if (code != SQLITE_DONE) {
    return rollback(db_.failure(code));
  }
  chunk_.reserve(kSnapshotChunk * kFingerprinted);
  chunkHash_ = kChunkSeed;
  return {};
}

Status SnapshotRecorder::add(RecordView record) {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  const uint64_t key = addressKey(recordAddress(record));
  const bool counts = seen_.insert(key);
  chunk_.insert(chunk_.end(), record.bytes, record.bytes + kFingerprinted);
  counts_.push_back(counts);
  chunkHash_ = mix(chunkHash_ ^ (counts ? 1 : 2), record.bytes, kFingerprinted);
  if (counts_.size() == kSnapshotChunk) return recordChunk();
  return {};
}

Status SnapshotRecorder::recordChunk() {
  const size_t index = fingerprints_.size();
  fingerprints_.push_back(chunkHash_);
  const bool unchanged = index < stored_.size() && stored_[index] == chunkHash_;
  if (!unchanged) {
    // The chunk's readings, by the chunk of their node ids: each such
    // chunk's rows are read and written once for all of them.
    std::map<int64_t, std::vector<NodeReading>> fresh;
    for (size_t r = 0; r < counts_.size(); ++r) {
      if (!counts_[r]) continue;
      NodeReading reading;
      if (Status status = readNode(RecordView(chunk_.data() + r * kFingerprinted), reading); !status.ok()) {
        return rollback(status);
      }
      fresh[readingChunkOf(reading.node)].push_back(reading);
    }
    for (auto& [chunk, readings] : fresh) {
      std::sort(readings.begin(), readings.end(),
                [](const NodeReading& a, const NodeReading& b) { return a.node < b.node; });
      if (Status status = storeReadings(chunk, readings); !status.ok()) return rollback(status);
    }
  }
  chunk_.clear();
  counts_.clear();
  chunkHash_ = kChunkSeed;
  return {};
}

Status SnapshotRecorder::loadNodes() {
  loaded_ = true;
  Statement all;
  if (Status status = db_.prepare("SELECT id, address, name FROM node", all); !status.ok()) return status;
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(all.get())) == SQLITE_ROW) {
    const auto* address = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 1));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 2));
    uint64_t key = 0;
    if (address == nullptr || !readAddressKey(address, key)) continue;  // not one quorix wrote: never matched
    known_[key] = {sqlite3_column_int64(all.get(), 0), name != nullptr ? name : ""};
  }
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

Status SnapshotRecorder::nodeId(NodeAddress address, std::string_view name, bool updateName, int64_t& id, bool& added) {
  added = false;
  // The nodes known are read once, at the first that is needed: a run of
  // an unchanged node file reads none.
  if (!loaded_) {
    if (Status status = loadNodes(); !status.ok()) return status;
  }
  const uint64_t key = addressKey(address);
  auto found = known_.find(key);
  std::string utf8;
  if (updateName || found == known_.end()) appendUtf8FromCp437(utf8, name);
  if (found != known_.end()) {
    id = found->second.id;
    if (!updateName || found->second.name == utf8) return {};
    sqlite3_stmt* rename = renameNode_.get();
    sqlite3_reset(rename);
    sqlite3_bind_int64(rename, 1, id);
    sqlite3_bind_text(rename, 2, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (const int code = sqlite3_step(rename); code != SQLITE_DONE) return db_.failure(code);
    found->second.name = std::move(utf8);
    return {};
  }
  const std::string text = formatAddress(address);
  sqlite3_stmt* insert = insertNode_.get();
  sqlite3_reset(insert);
  sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 2, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(insert); code != SQLITE_DONE) return db_.failure(code);
  id = sqlite3_last_insert_rowid(db_.handle());
  known_[key] = {id, std::move(utf8)};
  added = true;
  return {};
}

Status SnapshotRecorder::readNode(RecordView record, NodeReading& reading) {
  bool added = false;
  if (Status status = nodeId(recordAddress(record), recordName(record), true, reading.node, added); !status.ok()) {
    return status;
  }
  reading.taken = taken_;
  reading.counters = nodeCounters(record);
  reading.sinceIn = recordSince(record, Direction::In);
  reading.sinceOut = recordSince(record, Direction::Out);
  return {};
}

Status SnapshotRecorder::loadRow(int64_t chunk) {
  day_.clear();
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
  sqlite3_stmt* day = loadDay_.get();
  sqlite3_reset(day);
  sqlite3_bind_int64(day, 1, chunk);
  sqlite3_bind_text(day, 2, localDate_.data(), static_cast<int>(localDate_.size()), SQLITE_STATIC);
  code = sqlite3_step(day);
  if (code == SQLITE_ROW) {
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(day, 1));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(day, 1));
    whole = whole && sqlite3_column_type(day, 0) == SQLITE_INTEGER &&
            decodeReadings(blob, size, chunk, sqlite3_column_int64(day, 0), day_);
    code = SQLITE_DONE;
  }
  sqlite3_reset(day);
  if (code != SQLITE_DONE) return db_.failure(code);
  return whole ? Status() : Status::failure(db_.path(), kDamagedReadingsText);
}

Status SnapshotRecorder::saveRow(int64_t chunk) {
  encoded_.clear();
  encodeMarks(last_, encoded_);
  sqlite3_stmt* marks = storeLast_.get();
  sqlite3_reset(marks);
  sqlite3_bind_int64(marks, 1, chunk);
  sqlite3_bind_blob(marks, 2, encoded_.data(), static_cast<int>(encoded_.size()), SQLITE_STATIC);
  int code = sqlite3_step(marks);
  sqlite3_reset(marks);
  if (code != SQLITE_DONE) return db_.failure(code);
  encoded_.clear();
  const int64_t taken = encodeReadings(day_, encoded_);
  sqlite3_stmt* store = storeDay_.get();
  sqlite3_reset(store);
  sqlite3_bind_int64(store, 1, chunk);
  sqlite3_bind_text(store, 2, localDate_.data(), static_cast<int>(localDate_.size()), SQLITE_STATIC);
  sqlite3_bind_int64(store, 3, taken);
  sqlite3_bind_blob(store, 4, encoded_.data(), static_cast<int>(encoded_.size()), SQLITE_STATIC);
  code = sqlite3_step(store);
  sqlite3_reset(store);
  return code == SQLITE_DONE ? Status() : db_.failure(code);
}

Status SnapshotRecorder::storeReadings(int64_t chunk, const std::vector<NodeReading>& fresh) {
  if (Status status = loadRow(chunk); !status.ok()) return status;
  if (!mergeReadings(fresh, last_, day_)) return {};
  return saveRow(chunk);
}

Status SnapshotRecorder::beginReset(const std::string& selection) {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  Statement reset;
  if (Status status = db_.prepare("INSERT INTO reset (taken, selection) VALUES (?1, ?2)", reset); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_int64(reset.get(), 1, taken_);
  sqlite3_bind_text(reset.get(), 2, selection.data(), static_cast<int>(selection.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(reset.get()); code != SQLITE_DONE) return rollback(db_.failure(code));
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

Status SnapshotRecorder::archive(RecordView record) {
  if (!open_ || resetId_ == 0) return Status::failure(db_.path(), "no reset begun");
  int64_t id = 0;
  bool added = false;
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

Status SnapshotRecorder::finish() {
  if (!open_) return Status::failure(db_.path(), "no snapshot begun");
  if (!counts_.empty()) {
    if (Status status = recordChunk(); !status.ok()) return status;
  }
  std::vector<uint8_t> blob(fingerprints_.size() * 8);
  for (size_t i = 0; i < fingerprints_.size(); ++i) store64(blob.data() + i * 8, fingerprints_[i]);
  Statement meta;
  if (Status status = db_.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)", meta); !status.ok()) {
    return rollback(status);
  }
  sqlite3_bind_text(meta.get(), 1, kFingerprintKey, -1, SQLITE_STATIC);
  sqlite3_bind_blob(meta.get(), 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  if (const int code = sqlite3_step(meta.get()); code != SQLITE_DONE) return rollback(db_.failure(code));
  Status committed = db_.exec("COMMIT");
  if (!committed.ok()) return rollback(committed);
  open_ = false;
  return {};
}

Status SnapshotRecorder::amendArchive(NodeAddress address, const RecordCounters& archived, const RecordCounters& now) {
  if (resetId_ == 0) return Status::failure(db_.path(), "no reset begun");
  std::array<int64_t, 32> difference{};
  for (size_t c = 0; c < difference.size(); ++c) difference[c] = int64_t{now[c]} - int64_t{archived[c]};
  int64_t id = 0;
  bool added = false;
  if (Status status = nodeId(address, "", false, id, added); !status.ok()) return status;
  if (Status status = db_.setSynced(true); !status.ok()) return status;
  if (Status status = db_.exec("BEGIN IMMEDIATE"); !status.ok()) return status;
  open_ = true;
  if (const int code = storeArchive(archive_.get(), resetId_, id, difference); code != SQLITE_DONE) {
    return rollback(db_.failure(code));
  }
  if (Status committed = db_.exec("COMMIT"); !committed.ok()) return rollback(committed);
  open_ = false;
  return {};
}

}  // namespace quorix
