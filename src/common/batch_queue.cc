#include "common/batch_queue.h"

#include <utility>

namespace quorix {

void BatchQueue::add(const void* data, size_t size) {
  if (filling_.capacity() == 0) filling_.reserve(batchSize_);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  filling_.insert(filling_.end(), bytes, bytes + size);
  if (filling_.size() >= batchSize_) handOver();
}

void BatchQueue::handOver() {
  if (filling_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return full_.size() < kBatchesHeld; });
  full_.push_back(std::move(filling_));
  filling_ = std::vector<uint8_t>();
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
    filling_.clear();
  }
  idle_ = false;
  // A taking side that waits with nothing is woken once a few batches are
  // there, not for each: waking it costs the giving side a system call and
  // the taker a switch, for a batch it works through at once.
  if (full_.size() >= kBatchesWoken) changed_.notify_all();
}

void BatchQueue::close() {
  handOver();
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void BatchQueue::waitDrained() {
  handOver();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.notify_all();  // what was handed over is to be worked on now
  changed_.wait(lock, [this] { return idle_; });
}

bool BatchQueue::take(std::vector<uint8_t>& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (batch.capacity() != 0 && spare_.size() < kBatchesHeld) spare_.push_back(std::move(batch));
  batch = std::vector<uint8_t>();
  if (full_.empty()) {
    idle_ = true;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !full_.empty() || closed_; });
  if (full_.empty()) return false;
  batch = std::move(full_.front());
  full_.pop_front();
  idle_ = false;
  changed_.notify_all();
  return true;
}

}  // namespace quorix
