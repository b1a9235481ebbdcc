#include "run/write_behind_file.h"

#include <system_error>

namespace quorix {

WriteBehindFile::WriteBehindFile(BufferedFile& sink) : sink_(sink), pieces_(64 * 1024) {
  try {
    writer_ = std::thread([this] { writePieces(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): written at once.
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
  // the file has little left to do.
  constexpr uint64_t kWritebackEvery = uint64_t{8} << 20;
  uint64_t started = 0;  // bytes from the start handed to the disk
  std::vector<uint8_t> piece;
  while (pieces_.take(piece)) {
    sink_.put(piece.data(), piece.size());
    if (sink_.position() - started >= kWritebackEvery && sink_.flush().ok()) {
      sink_.file().startWriteback(started, sink_.position() - started);
      started = sink_.position();
    }
  }
}

void WriteBehindFile::stop() {
  if (!writer_.joinable()) return;
  pieces_.close();
  writer_.join();
}

}  // namespace quorix
