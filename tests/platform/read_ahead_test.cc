// The node file read ahead on a thread: every byte handed out once and in
// order, whatever the reads give; a failed read told after the bytes
// before it and never taken for the end; the end the one the caller finds
// when it gets there.
#include "platform/read_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "chunked_file.h"

namespace quorix {
namespace {

std::shared_ptr<std::string> numberedBytes(size_t size) {
  auto bytes = std::make_shared<std::string>();
  for (size_t i = 0; i < size; ++i) bytes->push_back(static_cast<char>('a' + i % 23));
  return bytes;
}

// Everything next() hands out until the end or a failure, and how it ended.
Status readAll(ReadAhead& ahead, std::string& read) {
  for (;;) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    Status status = ahead.next(data, size);
    if (!status.ok() || size == 0) return status;
    read.append(reinterpret_cast<const char*>(data), size);
  }
}

TEST(ReadAhead, HandsOutEveryByteInOrder) {
  // Buffers smaller than the file, reads shorter than a buffer, and a
  // file of a single buffer.
  struct Case {
    size_t size, chunk, bufferSize, buffers;
  };
  for (const Case& c : {Case{100000, 100000, 4096, 3}, Case{10007, 13, 64, 2}, Case{5000, 1, 7, 5},
                        Case{300, 1000, ReadAhead::kBufferSize, ReadAhead::kBuffers}, Case{0, 10, 16, 2}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, reads of " + std::to_string(c.chunk));
    auto bytes = numberedBytes(c.size);
    ChunkedFile file(bytes, c.chunk);
    ReadAhead ahead(file, c.bufferSize, c.buffers);
    ASSERT_TRUE(ahead.started());
    std::string read;
    ASSERT_TRUE(readAll(ahead, read).ok());
    EXPECT_TRUE(read == *bytes);
  }
}

TEST(ReadAhead, AFailedReadIsToldAfterTheBytesBeforeIt) {
  auto bytes = numberedBytes(1000);
  for (int failAt : {1, 2, 5}) {
    SCOPED_TRACE("read #" + std::to_string(failAt));
    ChunkedFile file(bytes, 100, failAt);
    ReadAhead ahead(file, 100, 3);
    std::string read;
    Status status = readAll(ahead, read);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.error(), EIO);
    EXPECT_EQ(read, bytes->substr(0, 100 * static_cast<size_t>(failAt - 1)));
    // And again on every call after it: never the end.
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(ahead.next(data, size).error(), EIO);
    EXPECT_EQ(size, 0u);
  }
}

// Bytes appended after the thread found the end are read when the caller
// gets there, as a reader without a thread reads them.
TEST(ReadAhead, ReadsWhatWasAppendedBeforeTheCallerGotToTheEnd) {
  auto bytes = numberedBytes(500);
  ChunkedFile file(bytes, 1000);
  ReadAhead ahead(file, 64, 2);
  std::string read;
  ASSERT_TRUE(readAll(ahead, read).ok());
  EXPECT_EQ(read, *bytes);
  bytes->append(200, 'z');  // the thread has ended: the file is the caller's
  read.clear();
  ASSERT_TRUE(readAll(ahead, read).ok());
  EXPECT_EQ(read, std::string(200, 'z'));
}

// Stopped part way, the thread is gone and the file is the caller's:
// nothing more comes through the read-ahead, and the file reads on past
// what the thread had read.
TEST(ReadAhead, StopHandsTheFileBack) {
  auto bytes = numberedBytes(100000);
  ChunkedFile file(bytes, 100);
  ReadAhead ahead(file, 100, 4);
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(ahead.next(data, size).ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes->substr(0, 100));
  ahead.stop();
  const int readsAtStop = file.reads;
  EXPECT_FALSE(ahead.next(data, size).ok());
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(file.reads, readsAtStop);
  uint64_t position = 0;
  ASSERT_TRUE(file.seek(0, Whence::Current, position).ok());
  EXPECT_EQ(position, 100u * static_cast<uint64_t>(readsAtStop));
}

// A buffer kept by a hold is not filled again while the hold lasts, also
// while the caller reads on through every other buffer many times, after
// stop() and after the read-ahead is gone; the room before it is the
// caller's. Once the hold ends the buffer is filled again.
TEST(ReadAhead, AHeldBufferStaysAsItIsUntilItsHoldEnds) {
  auto bytes = numberedBytes(100000);
  ChunkedFile file(bytes, 100);
  std::string read;
  BufferHold kept;
  const uint8_t* keptData = nullptr;
  {
    ReadAhead ahead(file, 100, 3, 8);
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(ahead.next(data, size).ok());
    ASSERT_EQ(ahead.handedOut(), 1u);
    std::memcpy(ahead.headroom(), "headroom", 8);
    kept = ahead.hold();
    ASSERT_TRUE(kept);
    keptData = data;
    read.append(reinterpret_cast<const char*>(data), size);
    // Two buffers are left to the thread: it goes on through them.
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(ahead.next(data, size).ok());
      ASSERT_EQ(size, 100u);
      EXPECT_NE(data, keptData);
      read.append(reinterpret_cast<const char*>(data), size);
    }
    EXPECT_EQ(ahead.handedOut(), 201u);
    EXPECT_EQ(read, bytes->substr(0, read.size()));
    ahead.stop();
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(keptData) - 8, 108), "headroom" + bytes->substr(0, 100));
  kept.reset();
  EXPECT_FALSE(kept);

  ChunkedFile again(bytes, 100);
  ReadAhead ahead(again, 100, 2);
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(ahead.next(data, size).ok());
  keptData = data;
  {
    BufferHold hold = ahead.hold();
    ASSERT_TRUE(ahead.next(data, size).ok());
    EXPECT_NE(data, keptData);
  }
  // The first buffer, its hold ended, is filled again.
  bool reused = false;
  for (size_t at = 200; at < 600; at += 100) {
    ASSERT_TRUE(ahead.next(data, size).ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes->substr(at, 100));
    reused = reused || data == keptData;
  }
  EXPECT_TRUE(reused);
}

// Buffers the process cannot be given (an address space bounded by
// `ulimit -v`, which a run without the read-ahead lives within) start
// nothing, as a thread that cannot be had: the caller reads the file
// itself, and the run is never ended by the allocation.
TEST(ReadAhead, BuffersThatCannotBeHadStartNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation this large";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator ends the process on an allocation this large";
#endif
#endif
  auto bytes = numberedBytes(1000);
  ChunkedFile file(bytes, 1000);
  // 128 TB: more than any process's address space.
  ReadAhead ahead(file, size_t{1} << 46, 2);
  EXPECT_FALSE(ahead.started());
  EXPECT_EQ(file.reads, 0);
}

}  // namespace
}  // namespace quorix
