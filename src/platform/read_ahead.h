// A file read ahead on a thread of its own, for a scan that only reads it
// (the node file of a report): the thread reads the next buffers while the
// caller works through the one it was handed, so the system's copy of the
// bytes and the caller's work on them overlap. Buffers are handed over
// whole, never copied again: the caller gives one back by asking for the
// next, and may keep one longer for another thread of its own (a hold),
// which then works on the bytes where they lie. While the thread runs the
// file is its alone; once stop() returns it is the caller's again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/env.h"

namespace quorix {

class BufferHold;

class ReadAhead {
 public:
  // Reads of the size the stream reads (64 KB), eight buffers of them: the
  // half megabyte the thread is ahead stays in the caller's cache until
  // it gets there (256 KB buffers, four of them, were no faster for a
  // report of a million records).
  static constexpr size_t kBufferSize = 64 * 1024;
  static constexpr size_t kBuffers = 8;

  // Starts reading `file` from its position on. Each buffer has `headroom`
  // bytes before it that the caller may write (the first bytes of a record
  // the buffer before began, so the record lies whole in front of the rest
  // of it). Where no thread or no memory for the buffers can be had (a
  // process at its limit) nothing is started: started() tells, and the
  // caller reads the file as it would without.
  explicit ReadAhead(File& file, size_t bufferSize = kBufferSize, size_t buffers = kBuffers, size_t headroom = 0);
  ~ReadAhead() { stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool started() const { return started_; }

  // The next bytes of the file, in `data` (valid until the next call, or
  // while a hold of it lasts) and `size`; no bytes at the end. The end is
  // the end as the caller finds it when it gets there: once the thread has
  // read to the end, each call reads once more, on the caller's thread, so
  // bytes appended meanwhile are read as they would be without the thread.
  // A read that fails is a failure after every byte read before it, never
  // the end, and every call after it tells the same failure.
  Status next(const uint8_t*& data, size_t& size);

  // The headroom of the buffer handed out last: its `headroom` bytes end
  // where its data begins.
  uint8_t* headroom();
  // Which buffer was handed out last: a number of its own for each call
  // that handed out bytes, 0 before the first.
  uint64_t handedOut() const { return handedOut_; }
  // Keeps the buffer handed out last (its headroom too) as it is while the
  // hold lasts, on any thread, also after stop() and after this is gone:
  // it is filled again only once every hold of it has ended.
  BufferHold hold();

  // Ends the thread, at once: what it read and did not hand out is
  // dropped, and the file's position is past it. The file is the caller's
  // again; nothing more is read through this.
  void stop();

 private:
  struct Pool;
  friend class BufferHold;

  // Waits for a free buffer and reads the next bytes of the file into it,
  // the pool's lock let go meanwhile; false when stopping. A buffer the
  // read put nothing into (the end, a failure) is free again.
  bool fillFree(std::unique_lock<std::mutex>& lock, size_t& index, size_t& got, Status& read);
  void readBuffers();
  // The read after the thread has found the end: on the caller's thread.
  Status readHere(const uint8_t*& data, size_t& size);
  // Gives back one use of buffer `index`: free once none is left.
  static void release(Pool& pool, size_t index);

  File& file_;
  const size_t bufferSize_;
  const size_t headroom_;
  std::shared_ptr<Pool> pool_;  // shared with the holds
  size_t held_ = SIZE_MAX;      // the buffer handed out last, until the next call
  uint64_t handedOut_ = 0;
  bool started_ = false;
  bool stopped_ = false;
  std::thread reader_;
};

// One buffer of a ReadAhead kept for a while: see ReadAhead::hold(). Empty
// when default-made or moved from.
class BufferHold {
 public:
  BufferHold() = default;
  BufferHold(BufferHold&& other) noexcept { *this = std::move(other); }
  BufferHold& operator=(BufferHold&& other) noexcept;
  BufferHold(const BufferHold&) = delete;
  BufferHold& operator=(const BufferHold&) = delete;
  ~BufferHold() { reset(); }

  explicit operator bool() const { return pool_ != nullptr; }
  void reset();

 private:
  friend class ReadAhead;
  BufferHold(std::shared_ptr<ReadAhead::Pool> pool, size_t index) : pool_(std::move(pool)), index_(index) {}
  std::shared_ptr<ReadAhead::Pool> pool_;
  size_t index_ = 0;
};

}  // namespace quorix
