// Records on their way from the scan to another thread of the run (the
// data files', the history's), in batches. A record the node file hands
// out in a read-ahead buffer is not copied: the batch holds the buffer and
// points into it, so the scan's thread writes a pointer a record and the
// taking thread reads the bytes where the system put them. A record read
// without the read-ahead is copied into the batch. The giving side goes on
// while the taking side works on what it gave before, and waits only when
// it is far ahead, so what is held stays bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "host/node_file.h"
#include "host/node_record.h"
#include "platform/read_ahead.h"

namespace quorix {

// The records of one batch, valid until the batch is given back (the next
// take()).
class RecordBatch {
 public:
  size_t size() const { return shared_.empty() ? copied_.size() / kNodeRecordSize : shared_.size(); }
  RecordView operator[](size_t index) const {
    return RecordView(shared_.empty() ? copied_.data() + index * kNodeRecordSize : shared_[index]);
  }

 private:
  friend class RecordHandoff;
  void clear();
  std::vector<const uint8_t*> shared_;  // records in the held buffer
  BufferHold hold_;
  std::vector<uint8_t> copied_;  // or copies of whole records
};

class RecordHandoff {
 public:
  // A taking side that waits is woken once this many batches that hold a
  // buffer are there (or kCopiedWoken of copies): waking it costs the giving
  // side a system call and the taker a switch. So a taker asleep holds at
  // most kHeldAsleep buffers, and the read-ahead has buffers left for the
  // scan while its takers sleep (the scan's one, and two takers').
  static constexpr size_t kHeldWoken = 3;
  static constexpr size_t kHeldAsleep = kHeldWoken;  // those waiting, and the one filling
  static_assert(2 * kHeldAsleep + 1 < NodeFile::kAheadBuffers, "the scan would wait for buffers its takers keep");
  static constexpr size_t kCopiedWoken = 4;
  // Copies: a batch of this many records; at most kCopiedHeld batches wait.
  static constexpr size_t kCopiedRecords = 256;
  static constexpr size_t kCopiedHeld = 8;

  RecordHandoff() = default;
  RecordHandoff(const RecordHandoff&) = delete;
  RecordHandoff& operator=(const RecordHandoff&) = delete;

  // The giving side: `record`, the one `file` handed out last; and the end
  // (after which nothing is added).
  void add(RecordView record, NodeFile& file);
  void close();

  // The taking side: the next batch in the order given, in place of
  // `batch` (which is given back); false once the giving side has closed
  // and every batch was taken.
  bool take(RecordBatch& batch);

 private:
  void handOver();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RecordBatch> full_;    // handed over, not yet taken
  std::vector<RecordBatch> spare_;  // given back, their memory used again
  RecordBatch filling_;             // the giving side's
  uint64_t fillingBuffer_ = 0;      // the read-ahead buffer the filling batch holds; 0 for copies
  size_t heldWaiting_ = 0;          // batches in full_ that hold a buffer
  bool closed_ = false;
  bool takerWaits_ = false;
  bool giverWaits_ = false;
};

}  // namespace quorix
