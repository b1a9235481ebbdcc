#include "run/write_behind_file.h"

#include <system_error>

namespace quorix {

WriteBehindFile::WriteBehindFile(BufferedFile& sink) : sink_(sink), pieces_(64 * 1024) {
  try {
    writer_ = std::thread([this] { writePieces(); });
    writebacks_ = std::thread([this] { startWritebacks(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): written at once, or
    // the writer starts the disk's writing itself.
  }
}

Status WriteBehindFile::write(const void* data, size_t size) {
  if (!writer_.joinable()) {
    sink_.put(data, size);
    return {};
  }
  pieces_.add(data, size);
  pieces_.handOver();
  return {};
}

Status WriteBehindFile::sync() {
  if (writer_.joinable()) pieces_.waitDrained();
  return {};
}

void WriteBehindFile::writePieces() {
  // The disk is set to write each stretch as the file grows, so it writes
  // while the file is still being formatted and the sync that completes
  // the file has little left to do: the stride of the other large files
  // (4 MB kept the disk closer behind than 8 MB did: a run with a 55 MB
  // JSON document about 5% sooner).
  constexpr uint64_t kWritebackEvery = BufferedFile::kWritebackStride;
  uint64_t asked = 0;  // bytes from the start handed to the disk
  std::vector<uint8_t> piece;
  while (pieces_.take(piece)) {
    sink_.put(piece.data(), piece.size());
    if (sink_.position() - asked >= kWritebackEvery && sink_.flush().ok()) {
      askWriteback(sink_.position());
      asked = sink_.position();
    }
  }
  std::lock_guard<std::mutex> lock(writebackMutex_);
  writerDone_ = true;
  writebackAsked_.notify_all();
}

void WriteBehindFile::askWriteback(uint64_t end) {
  if (!writebacks_.joinable()) {
    sink_.file().startWriteback(writebackEnd_, end - writebackEnd_);
    writebackEnd_ = end;
    return;
  }
  std::lock_guard<std::mutex> lock(writebackMutex_);
  writebackEnd_ = end;
  writebackAsked_.notify_all();
}

void WriteBehindFile::startWritebacks() {
  uint64_t started = 0;
  std::unique_lock<std::mutex> lock(writebackMutex_);
  for (;;) {
    writebackAsked_.wait(lock, [&] { return writebackEnd_ > started || writerDone_; });
    if (writebackEnd_ <= started) return;  // the writer is done and so is every stretch it asked for
    const uint64_t end = writebackEnd_;
    lock.unlock();
    sink_.file().startWriteback(started, end - started);  // the stretch's bytes are written: only a hint
    started = end;
    lock.lock();
  }
}

void WriteBehindFile::stop() {
  if (!writer_.joinable()) return;
  pieces_.close();
  writer_.join();
  if (writebacks_.joinable()) writebacks_.join();
}

}  // namespace quorix
