// A file in memory that reads as a pipe or a network file may: at most
// `chunk` bytes a read, and the `failAt`-th read failing with EIO (as a
// failing disk does), for the readers of the node file, whose records then
// straddle reads. Reads are counted; the bytes may be appended to between
// calls by the test.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/env.h"

namespace quorix {

class ChunkedFile final : public File {
 public:
  ChunkedFile(std::shared_ptr<std::string> bytes, size_t chunk, int failAt = 0)
      : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

  Status read(void* data, size_t size, size_t& got) override {
    got = 0;
    if (++reads == failAt_) return Status::systemError("", EIO);
    if (position_ < bytes_->size()) got = std::min({size, chunk_, bytes_->size() - position_});
    if (got > 0) std::memcpy(data, bytes_->data() + position_, got);
    position_ += got;
    return {};
  }
  Status write(const void*, size_t) override { return Status::systemError("", EBADF); }
  Status writeAt(uint64_t, const void*, size_t) override { return Status::systemError("", EBADF); }
  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    const int64_t base = whence == Whence::Start     ? 0
                         : whence == Whence::Current ? static_cast<int64_t>(position_)
                                                     : static_cast<int64_t>(bytes_->size());
    if (base + offset < 0) return Status::systemError("", EINVAL);
    position_ = static_cast<size_t>(base + offset);
    position = position_;
    return {};
  }
  Status sync() override { return {}; }
  Status truncate() override { return Status::systemError("", EBADF); }
  bool regular() override { return true; }
  Status identity(FileIdentity& identity) override {
    identity = FileIdentity();
    return {};
  }
  Status close() override { return {}; }

  int reads = 0;

 private:
  std::shared_ptr<std::string> bytes_;
  size_t chunk_;
  int failAt_;
  size_t position_ = 0;
};

}  // namespace quorix
