#include "platform/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>

namespace quorix {

ReadAhead::ReadAhead(File& file, size_t bufferSize, size_t buffers)
    : file_(file), bufferSize_(bufferSize), buffers_(buffers) {
  // Buffers the process cannot be given (an address space bounded by
  // ulimit -v) start nothing, as a thread that cannot be had: the caller
  // reads the file itself, within the memory it read it with before.
  if (bufferSize == 0 || buffers == 0 || bufferSize > SIZE_MAX / buffers) return;
  memory_.reset(new (std::nothrow) uint8_t[bufferSize * buffers]);
  if (!memory_) return;
  for (size_t i = 0; i < buffers; ++i) free_.push_back(i);
  try {
    reader_ = std::thread([this] { readBuffers(); });
    started_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the caller reads the file itself.
  }
}

void ReadAhead::readBuffers() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    readerWaits_ = true;
    changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
    readerWaits_ = false;
    if (stopping_) break;
    const size_t index = free_.back();
    free_.pop_back();
    lock.unlock();
    size_t got = 0;
    Status read = file_.read(buffer(index), bufferSize_, got);
    lock.lock();
    if (!read.ok() || got == 0) {
      // The end as the thread found it, or a failure: the caller is told
      // once it has every buffer filled before.
      failure_ = read;
      free_.push_back(index);
      break;
    }
    filled_.push_back({index, got});
    // The caller is woken only when it waits: a wake-up costs both sides
    // a system call.
    if (callerWaits_) changed_.notify_all();
  }
  readerDone_ = true;
  changed_.notify_all();
}

Status ReadAhead::next(const uint8_t*& data, size_t& size) {
  data = nullptr;
  size = 0;
  if (!started_ || stopping_) return Status::invalidArgument("");  // nothing is read through a stopped one
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_ != SIZE_MAX) {
    free_.push_back(held_);
    held_ = SIZE_MAX;
    // The thread, ahead and waiting, is woken once half the buffers are
    // free, not for each: it fills them in a row, and the scan pays for
    // fewer wake-ups.
    if (readerWaits_ && free_.size() >= std::max<size_t>(1, buffers_ / 2)) changed_.notify_all();
  }
  callerWaits_ = true;
  changed_.wait(lock, [this] { return !filled_.empty() || readerDone_; });
  callerWaits_ = false;
  if (!filled_.empty()) {
    const Filled filled = filled_.front();
    filled_.pop_front();
    held_ = filled.buffer;
    data = buffer(filled.buffer);
    size = filled.size;
    return {};
  }
  lock.unlock();
  if (reader_.joinable()) reader_.join();
  if (!failure_.ok()) return failure_;
  return readHere(data, size);
}

Status ReadAhead::readHere(const uint8_t*& data, size_t& size) {
  // The thread has ended and every buffer is back.
  const size_t index = free_.back();
  size_t got = 0;
  Status read = file_.read(buffer(index), bufferSize_, got);
  if (!read.ok()) {
    failure_ = read;
    return read;
  }
  if (got == 0) return {};
  free_.pop_back();
  held_ = index;
  data = buffer(index);
  size = got;
  return {};
}

void ReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    filled_.clear();
    changed_.notify_all();
  }
  if (reader_.joinable()) reader_.join();
}

}  // namespace quorix
