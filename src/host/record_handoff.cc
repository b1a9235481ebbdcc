/*
 * Passes records in batches from a giving thread to a taking one. add() gathers them without the
 * lock, and handOver() queues the batch when the read-ahead buffer changes or its copies are full.
 * take() hands out the oldest batch and keeps the memory of the one given back for reuse. close()
 * comes last, queueing the partly filled batch.
 */
#include "host/record_handoff.h"

#include <utility>

namespace quorix {

void RecordBatch::clear() {
  shared_.clear();
  copied_.clear();
  hold_.reset();
}

void RecordHandoff::add(RecordView record, NodeFile& file) {
  const uint64_t buffer = file.recordBuffer();
  // A batch never mixes two buffers, or pointers with copies, so one hold covers every pointer in
  // it.
  if (buffer != fillingBuffer_ || (buffer == 0 && filling_.copied_.size() >= kCopiedRecords * kNodeRecordSize)) {
    handOver();
  }
  fillingBuffer_ = buffer;
  if (buffer != 0) {
    if (!filling_.hold_) filling_.hold_ = file.holdRecordBuffer();
    filling_.shared_.push_back(record.bytes);
    return;
  }
  if (filling_.copied_.capacity() == 0) filling_.copied_.reserve(kCopiedRecords * kNodeRecordSize);
  filling_.copied_.insert(filling_.copied_.end(), record.bytes, record.bytes + kNodeRecordSize);
}

void RecordHandoff::handOver() {
  if (filling_.size() == 0) return;
  // Noted before the move below empties the batch.
  const bool held = !filling_.shared_.empty();
  std::unique_lock<std::mutex> lock(mutex_);
  // Copies wait for room; batches that hold a buffer are bounded by the
  // read-ahead's buffers.
  if (!held) {
    giverWaits_ = true;
    // With 11 batches queued, 4 of them held, 7 are copies and the giver goes on; at 8 it waits, a
    // sleeping taker having been woken at 4.
    changed_.wait(lock, [this] { return full_.size() - heldWaiting_ < kCopiedHeld; });
    giverWaits_ = false;
  }
  full_.push_back(std::move(filling_));
  filling_ = RecordBatch();
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  fillingBuffer_ = 0;
  if (held) ++heldWaiting_;
  if (takerWaits_ && (heldWaiting_ >= kHeldWoken || full_.size() - heldWaiting_ >= kCopiedWoken)) {
    changed_.notify_all();
  }
}

void RecordHandoff::close() {
  handOver();
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool RecordHandoff::take(RecordBatch& batch) {
  batch.clear();  // its buffer given back before the handoff's lock is taken
  std::unique_lock<std::mutex> lock(mutex_);
  if (batch.shared_.capacity() + batch.copied_.capacity() != 0 && spare_.size() < kCopiedHeld) {
    spare_.push_back(std::move(batch));
  }
  batch = RecordBatch();
  takerWaits_ = true;
  changed_.wait(lock, [this] { return !full_.empty() || closed_; });
  takerWaits_ = false;
  // Empty here means closed as well: batches still queued at close() are taken first.
  if (full_.empty()) return false;
  batch = std::move(full_.front());
  full_.pop_front();
  if (!batch.shared_.empty()) --heldWaiting_;
  if (giverWaits_) changed_.notify_all();
  return true;
}

}  // namespace quorix
