#include "platform/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>

namespace quorix {

// What the reading thread, the caller and the holds share: the buffers
// and which of them are free, filled or in use. It lasts as long as the
// last of them.
struct ReadAhead::Pool {
  struct Filled {
    size_t buffer;
    size_t size;
  };
  std::unique_ptr<uint8_t[]> memory;  // the buffers in one block, each behind its headroom
  size_t stride = 0;
  size_t headroom = 0;
  size_t buffers = 0;
  uint8_t* buffer(size_t index) { return memory.get() + index * stride + headroom; }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<size_t> free;    // buffers the thread may fill
  std::deque<Filled> filled;   // in file order, not yet handed out
  std::vector<uint32_t> uses;  // of each buffer handed out: the caller's and the holds'
  bool readerDone = false;     // the thread read to the end or failed
  bool stopping = false;
  bool readerWaits = false;  // the thread waits for a free buffer
  bool callerWaits = false;  // the caller waits for a filled one
  Status failure;            // the read that failed, told from then on
};

ReadAhead::ReadAhead(File& file, size_t bufferSize, size_t buffers, size_t headroom)
    : file_(file), bufferSize_(bufferSize), headroom_(headroom) {
  // Buffers the process cannot be given (an address space bounded by
  // ulimit -v) start nothing, as a thread that cannot be had: the caller
  // reads the file itself, within the memory it read it with before.
  if (bufferSize == 0 || buffers == 0 || headroom > SIZE_MAX - bufferSize) return;
  const size_t stride = bufferSize + headroom;
  if (stride > SIZE_MAX / buffers) return;
  pool_.reset(new (std::nothrow) Pool);
  if (!pool_) return;
  pool_->memory.reset(new (std::nothrow) uint8_t[stride * buffers]);
  if (!pool_->memory) return;
  pool_->stride = stride;
  pool_->headroom = headroom;
  pool_->buffers = buffers;
  try {
    pool_->uses.assign(buffers, 0);
    for (size_t i = 0; i < buffers; ++i) pool_->free.push_back(i);
    reader_ = std::thread([this] { readBuffers(); });
    started_ = true;
  } catch (const std::exception&) {
    // No thread (or no memory for the lists) to be had: the caller reads
    // the file itself.
  }
}

bool ReadAhead::fillFree(std::unique_lock<std::mutex>& lock, size_t& index, size_t& got, Status& read) {
  Pool& pool = *pool_;
  pool.readerWaits = true;
  pool.changed.wait(lock, [&pool] { return pool.stopping || !pool.free.empty(); });
  pool.readerWaits = false;
  if (pool.stopping) return false;
  index = pool.free.back();
  pool.free.pop_back();
  lock.unlock();
  got = 0;
  read = file_.read(pool.buffer(index), bufferSize_, got);
  lock.lock();
  if (!read.ok() || got == 0) pool.free.push_back(index);
  return true;
}

void ReadAhead::readBuffers() {
  Pool& pool = *pool_;
  std::unique_lock<std::mutex> lock(pool.mutex);
  size_t index = 0;
  size_t got = 0;
  Status read;
  while (fillFree(lock, index, got, read)) {
    if (!read.ok() || got == 0) {
      // The end as the thread found it, or a failure: the caller is told
      // once it has every buffer filled before.
      pool.failure = read;
      break;
    }
    pool.filled.push_back({index, got});
    // The caller is woken only when it waits: a wake-up costs both sides
    // a system call.
    if (pool.callerWaits) pool.changed.notify_all();
  }
  pool.readerDone = true;
  pool.changed.notify_all();
}

void ReadAhead::release(Pool& pool, size_t index) {
  // Under the pool's lock.
  if (--pool.uses[index] != 0) return;
  pool.free.push_back(index);
  // The thread, ahead and waiting, is woken once half the buffers are
  // free, not for each: it fills them in a row, and the scan pays for
  // fewer wake-ups. Where the caller waits already, or is about to (nothing
  // is filled), at once: holds may keep the other half for a while.
  if (pool.readerWaits &&
      (pool.free.size() >= std::max<size_t>(1, pool.buffers / 2) || pool.filled.empty() || pool.callerWaits)) {
    pool.changed.notify_all();
  }
}

Status ReadAhead::next(const uint8_t*& data, size_t& size) {
  data = nullptr;
  size = 0;
  if (!started_ || stopped_) return Status::invalidArgument("");  // nothing is read through a stopped one
  Pool& pool = *pool_;
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (held_ != SIZE_MAX) {
    release(pool, held_);
    held_ = SIZE_MAX;
  }
  pool.callerWaits = true;
  if (pool.filled.empty() && pool.readerWaits && !pool.free.empty()) pool.changed.notify_all();
  pool.changed.wait(lock, [&pool] { return !pool.filled.empty() || pool.readerDone; });
  pool.callerWaits = false;
  if (!pool.filled.empty()) {
    const Pool::Filled filled = pool.filled.front();
    pool.filled.pop_front();
    held_ = filled.buffer;
    pool.uses[held_] = 1;
    ++handedOut_;
    data = pool.buffer(filled.buffer);
    size = filled.size;
    return {};
  }
  lock.unlock();
  if (reader_.joinable()) reader_.join();
  if (!pool.failure.ok()) return pool.failure;
  return readHere(data, size);
}

Status ReadAhead::readHere(const uint8_t*& data, size_t& size) {
  // The thread has ended; holds may still keep buffers, so one is waited
  // for (every hold ends: the threads that keep them work through them).
  Pool& pool = *pool_;
  std::unique_lock<std::mutex> lock(pool.mutex);
  size_t index = 0;
  size_t got = 0;
  Status read;
  if (!fillFree(lock, index, got, read)) return Status::invalidArgument("");  // (stopped: not reached)
  if (!read.ok() || got == 0) {
    if (!read.ok()) pool.failure = read;
    return read;
  }
  held_ = index;
  pool.uses[held_] = 1;
  ++handedOut_;
  data = pool.buffer(index);
  size = got;
  return {};
}

uint8_t* ReadAhead::headroom() {
  if (held_ == SIZE_MAX) return nullptr;
  return pool_->buffer(held_) - headroom_;
}

BufferHold ReadAhead::hold() {
  if (held_ == SIZE_MAX) return {};
  std::lock_guard<std::mutex> lock(pool_->mutex);
  ++pool_->uses[held_];
  return BufferHold(pool_, held_);
}

void ReadAhead::stop() {
  if (!pool_) return;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    pool_->stopping = true;
    pool_->filled.clear();
    if (held_ != SIZE_MAX) release(*pool_, held_);
    held_ = SIZE_MAX;
    pool_->changed.notify_all();
  }
  stopped_ = true;
  if (reader_.joinable()) reader_.join();
}

BufferHold& BufferHold::operator=(BufferHold&& other) noexcept {
  if (this != &other) {
    reset();
    pool_ = std::move(other.pool_);
    index_ = other.index_;
    other.pool_.reset();
  }
  return *this;
}

void BufferHold::reset() {
  if (!pool_) return;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex);
    ReadAhead::release(*pool_, index_);
  }
  pool_.reset();
}

}  // namespace quorix
