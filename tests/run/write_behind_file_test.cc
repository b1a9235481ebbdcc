// The data files' writer thread: what is handed over reaches the file
// whole and in order, and the disk is asked to write each stretch of it
// once, from the start on, by the thread that does only that.
#include "run/write_behind_file.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorix {
namespace {

// A file that keeps what is written and the stretches the disk is asked to
// write (asked from another thread than the writes).
class KeptFile final : public File {
 public:
  Status read(void*, size_t, size_t& got) override {
    got = 0;
    return {};
  }
  Status write(const void* data, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex);
    bytes.append(static_cast<const char*>(data), size);
    return {};
  }
  Status writeAt(uint64_t, const void*, size_t) override { return Status::systemError("", EINVAL); }
  Status seek(int64_t, Whence, uint64_t& position) override {
    position = 0;
    return {};
  }
  Status sync() override { return {}; }
  void startWriteback(uint64_t offset, uint64_t size) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Only what is already in the file is asked for.
    EXPECT_LE(offset + size, bytes.size());
    stretches.emplace_back(offset, size);
  }
  Status truncate() override { return {}; }
  bool regular() override { return true; }
  Status identity(FileIdentity&) override { return Status::systemError("", EINVAL); }
  Status close() override { return {}; }

  std::mutex mutex;
  std::string bytes;
  std::vector<std::pair<uint64_t, uint64_t>> stretches;
};

TEST(WriteBehindFile, BytesArriveInOrderAndEachStretchIsAskedForOnce) {
  auto kept = std::make_unique<KeptFile>();
  KeptFile& file = *kept;
  BufferedFile sink(std::move(kept));
  std::string expected;
  {
    BufferedFile front(std::make_unique<WriteBehindFile>(sink));
    for (int i = 0; expected.size() < (uint64_t{40} << 20); ++i) {
      std::string piece = "{\"node\":" + std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'x') + "}\n";
      front.put(piece);
      expected += piece;
    }
    ASSERT_TRUE(front.close().ok());
  }
  ASSERT_TRUE(sink.flush().ok());
  EXPECT_TRUE(file.bytes == expected) << "the file's bytes differ from those handed over";
  ASSERT_GE(file.stretches.size(), 4u);
  uint64_t next = 0;
  for (const auto& [offset, size] : file.stretches) {
    EXPECT_EQ(offset, next);
    EXPECT_GT(size, 0u);
    next = offset + size;
  }
}

}  // namespace
}  // namespace quorix
