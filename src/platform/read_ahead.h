// A file read ahead on a thread of its own, for a scan that only reads it
// (the node file of a report): the thread reads the next buffers while the
// caller works through the one it was handed, so the system's copy of the
// bytes and the caller's work on them overlap. Buffers are handed over
// whole, never copied again: the caller gives one back by asking for the
// next. While the thread runs the file is its alone; once stop() returns
// it is the caller's again.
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

class ReadAhead {
 public:
  // Reads of the size the stream reads (64 KB), eight buffers of them: the
  // half megabyte the thread is ahead stays in the caller's cache until
  // it gets there (256 KB buffers, four of them, were no faster for a
  // report of a million records).
  static constexpr size_t kBufferSize = 64 * 1024;
  static constexpr size_t kBuffers = 8;

  // Starts reading `file` from its position on. Where no thread or no
  // memory for the buffers can be had (a process at its limit) nothing is
  // started: started() tells, and the caller reads the file as it would
  // without.
  explicit ReadAhead(File& file, size_t bufferSize = kBufferSize, size_t buffers = kBuffers);
  ~ReadAhead() { stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool started() const { return started_; }

  // The next bytes of the file, in `data` (valid until the next call) and
  // `size`; no bytes at the end. The end is the end as the caller finds it
  // when it gets there: once the thread has read to the end, each call
  // reads once more, on the caller's thread, so bytes appended meanwhile
  // are read as they would be without the thread. A read that fails is a
  // failure after every byte read before it, never the end, and every call
  // after it tells the same failure.
  Status next(const uint8_t*& data, size_t& size);

  // Ends the thread, at once: what it read and did not hand out is
  // dropped, and the file's position is past it. The file is the caller's
  // again; nothing more is read through this.
  void stop();

 private:
  void readBuffers();
  // The read after the thread has found the end: on the caller's thread.
  Status readHere(const uint8_t*& data, size_t& size);

  struct Filled {
    size_t buffer;
    size_t size;
  };

  File& file_;
  const size_t bufferSize_;
  const size_t buffers_;
  // The buffers in one block, which the system takes back whole when the
  // scan is done (a posting after the report does not find it in its way).
  std::unique_ptr<uint8_t[]> memory_;
  uint8_t* buffer(size_t index) { return memory_.get() + index * bufferSize_; }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<size_t> free_;   // buffers the thread may fill
  std::deque<Filled> filled_;  // in file order, not yet handed out
  size_t held_ = SIZE_MAX;     // the buffer handed out last, until the next call
  bool readerDone_ = false;    // the thread read to the end or failed
  bool stopping_ = false;
  bool readerWaits_ = false;  // the thread waits for a free buffer
  bool callerWaits_ = false;  // the caller waits for a filled one
  Status failure_;            // the read that failed, told from then on
  bool started_ = false;
  std::thread reader_;
};

}  // namespace quorix
