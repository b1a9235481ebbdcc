// Bytes on their way from one thread to another, in batches: the data
// files' text from the thread that formats it to the one that writes it
// (records go as host/record_handoff.h hands them). The giving side
// goes on while the taking side works on what it gave before, and waits
// only when it is kBatchesHeld batches ahead, so what is held stays
// bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace quorix {

class BatchQueue {
 public:
  static constexpr size_t kBatchesHeld = 8;
  static constexpr size_t kBatchesWoken = 4;

  // Batches are handed over once they hold `batchSize` bytes: a multiple
  // of the size of what is added keeps each piece whole in one batch.
  explicit BatchQueue(size_t batchSize) : batchSize_(batchSize) {}

  // The giving side: bytes added (copied), the batch begun handed over
  // now, and the end (after which nothing is added).
  void add(const void* data, size_t size);
  void handOver();
  void close();

  // The taking side: the next batch in the order given, in place of
  // `batch` (whose buffer is used again); false once the giving side has
  // closed and every batch was taken. Drained when every batch handed
  // over was taken and worked on: the next take() tells.
  bool take(std::vector<uint8_t>& batch);
  // The giving side waits until the taking side asks for more with
  // nothing left: every batch handed over is worked on.
  void waitDrained();

 private:
  const size_t batchSize_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> full_;    // handed over, not yet taken
  std::vector<std::vector<uint8_t>> spare_;  // buffers given back
  std::vector<uint8_t> filling_;             // the giving side's batch
  bool closed_ = false;
  bool idle_ = true;  // the taking side waits with nothing held
};

}  // namespace quorix
