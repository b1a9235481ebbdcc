// A data file's text written on a thread of its own: the data file's
// formatting writes into this file, which hands each piece over and goes
// on, while its thread puts the pieces into the file's stream in order, so
// formatting, the system's writing and the disk's overlap. A failure of
// writing stays in that stream, which tells it when the file is completed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/batch_queue.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "run/stream_only_file.h"

namespace quorix {

class WriteBehindFile final : public StreamOnlyFile {
 public:
  explicit WriteBehindFile(BufferedFile& sink);
  ~WriteBehindFile() override { stop(); }

  Status write(const void* data, size_t size) override;
  // Waits until every piece is in the stream.
  Status sync() override;
  // Waits for the pieces and ends the thread; the stream stays open.
  Status close() override {
    stop();
    return {};
  }

 private:
  void writePieces();
  // Sets the disk writing what the writer asks for, on a thread of its own:
  // handing a stretch to the disk takes the system as long as writing it
  // into the file, and the writer goes on meanwhile.
  void startWritebacks();
  // The writer's side: the file's bytes up to `end` are in the file.
  void askWriteback(uint64_t end);
  void stop();

  BufferedFile& sink_;
  BatchQueue pieces_;
  std::mutex writebackMutex_;
  std::condition_variable writebackAsked_;
  uint64_t writebackEnd_ = 0;  // the disk is to write the bytes before it
  bool writerDone_ = false;
  std::thread writebacks_;  // none where a thread cannot be had: the writer starts them
  std::thread writer_;      // none where a thread cannot be had: pieces are put at once
};

}  // namespace quorix
