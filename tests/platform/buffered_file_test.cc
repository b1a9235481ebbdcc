// Text streams as the report file and option files use them: on Windows a
// "\n" is stored as "\r\n" and read back as "\n", and positions count the
// stored bytes, so the writers' split points fall where the stored report
// says. Both kinds of line end are tested on every system.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/buffered_file.h"
#include "test_support.h"

namespace quorix {
namespace {

std::unique_ptr<BufferedFile> openText(const std::string& path, OpenMode mode, LineEnds lineEnds,
                                       size_t bufferSize = 64 * 1024) {
  return std::make_unique<BufferedFile>(openFile(systemEnv(), path, mode, Share::Any), lineEnds, bufferSize);
}

// The next piece; false at the end. The read itself must succeed.
bool nextPiece(BufferedFile& in, size_t maxChars, std::string& piece) {
  Status read = in.readPiece(maxChars, piece);
  EXPECT_TRUE(read.ok()) << read.line();
  return read.ok() && !piece.empty();
}

TEST(BufferedFile, CrLfStoredAndReadBackAsLineFeeds) {
  TempDir dir;
  const std::string path = dir.path() + "/report";
  {
    auto out = openText(path, OpenMode::Create, LineEnds::CrLf);
    out->put("one\ntwo\r\nthree\rfour\n\n");
    EXPECT_EQ(out->position(), 25u);  // stored bytes: five "\n" became "\r\n"
    ASSERT_TRUE(out->close().ok());
  }
  EXPECT_EQ(readText(path), "one\r\ntwo\r\r\nthree\rfour\r\n\r\n");

  // Pieces end after "\n"; a lone "\r" stays; positions count what is
  // stored. A tiny buffer puts a "\r" last in it and its "\n" in the next.
  for (size_t bufferSize : {size_t{3}, size_t{4}, size_t{64 * 1024}}) {
    auto in = openText(path, OpenMode::Read, LineEnds::CrLf, bufferSize);
    std::string piece;
    std::vector<std::pair<std::string, uint64_t>> pieces;
    while (nextPiece(*in, 148, piece)) pieces.emplace_back(piece, in->position());
    EXPECT_EQ(pieces, (std::vector<std::pair<std::string, uint64_t>>{
                          {"one\n", 5}, {"two\r\n", 11}, {"three\rfour\n", 23}, {"\n", 25}}))
        << bufferSize;
  }
}

TEST(BufferedFile, PieceLimitCountsCharactersAsRead) {
  TempDir dir;
  const std::string path = dir.path() + "/report";
  writeText(path, "abcd\r\nefgh\r\n");
  auto in = openText(path, OpenMode::Read, LineEnds::CrLf);
  std::string piece;
  ASSERT_TRUE(nextPiece(*in, 4, piece));
  EXPECT_EQ(piece, "abcd");
  ASSERT_TRUE(nextPiece(*in, 4, piece));
  EXPECT_EQ(piece, "\n");  // the "\r\n" is one character
  EXPECT_EQ(in->position(), 6u);
  ASSERT_TRUE(nextPiece(*in, 5, piece));
  EXPECT_EQ(piece, "efgh\n");
  EXPECT_FALSE(nextPiece(*in, 5, piece));
}

TEST(BufferedFile, AppendKeepsTheStoredTextAndLfStreamsStoreBytesAsTheyAre) {
  TempDir dir;
  const std::string path = dir.path() + "/report";
  writeText(path, "old\r\n");
  {
    auto out = openText(path, OpenMode::Append, LineEnds::CrLf);
    out->put("new\n");
    ASSERT_TRUE(out->close().ok());
  }
  EXPECT_EQ(readText(path), "old\r\nnew\r\n");
  {
    auto out = openText(path, OpenMode::Create, LineEnds::Lf);
    out->put("a\nb\r\n");
    ASSERT_TRUE(out->close().ok());
  }
  EXPECT_EQ(readText(path), "a\nb\r\n");
  auto in = openText(path, OpenMode::Read, LineEnds::Lf);
  std::string piece;
  ASSERT_TRUE(nextPiece(*in, 148, piece));
  ASSERT_TRUE(nextPiece(*in, 148, piece));
  EXPECT_EQ(piece, "b\r\n");
}

// A read that fails (EIO of a failing disk) is a failure, never the end of
// the text: not on the first read, not after some pieces, not in the middle
// of a piece or of a "\r\n". Reads fail on until the stream is moved; the
// file's close does not fail for it, as nothing written was lost.
TEST(BufferedFile, FailedReadIsNotTheEnd) {
  TempDir dir;
  const std::string path = dir.path() + "/report";
  writeText(path, "one\r\ntwo\r\nthree\r\n");
  for (LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(std::to_string(k) + (lineEnds == LineEnds::Lf ? " lf" : " crlf"));
      CapturingEnv env;
      env.faultOp = FaultOp::Read;
      env.faultAt = k;
      env.faultError = EIO;
      env.faultPathPart = path;
      BufferedFile in(openFile(env, path, OpenMode::Read, Share::Any), lineEnds, 4);
      std::string piece;
      Status read;
      std::string text;
      while ((read = in.readPiece(148, piece)).ok() && !piece.empty()) text += piece;
      EXPECT_EQ(read.line(), path + ": " + systemErrorText(EIO) + "\n");
      EXPECT_TRUE(piece.empty());
      EXPECT_FALSE(in.readPiece(148, piece).ok());
      ASSERT_TRUE(in.seekTo(0).ok());
      text.clear();
      while (nextPiece(in, 148, piece)) text += piece;
      EXPECT_EQ(text, lineEnds == LineEnds::Lf ? "one\r\ntwo\r\nthree\r\n" : "one\ntwo\nthree\n");
      EXPECT_TRUE(in.close().ok());
    }
  }
}

// A file that keeps the count of bytes written to it and the stretches
// the disk was set writing.
class WritebackFile final : public File {
 public:
  explicit WritebackFile(std::vector<std::pair<uint64_t, uint64_t>>& stretches, uint64_t& written)
      : stretches_(stretches), written_(written) {}
  Status read(void*, size_t, size_t& got) override {
    got = 0;
    return {};
  }
  Status write(const void*, size_t size) override {
    written_ += size;
    return {};
  }
  Status writeAt(uint64_t, const void*, size_t) override { return {}; }
  Status seek(int64_t, Whence, uint64_t&) override { return {}; }
  Status sync() override { return {}; }
  void startWriteback(uint64_t offset, uint64_t size) override { stretches_.emplace_back(offset, size); }
  Status truncate() override { return {}; }
  bool regular() override { return true; }
  Status identity(FileIdentity&) override { return {}; }
  Status close() override { return {}; }

 private:
  std::vector<std::pair<uint64_t, uint64_t>>& stretches_;
  uint64_t& written_;
};

// The disk is set writing what the stream handed to the file, in stretches
// of at least the stride that follow each other from the start, none past
// what was written; a stream without a stride sets none.
TEST(BufferedFile, WritebackStretchesFollowTheWrittenBytes) {
  for (uint64_t stride : {uint64_t{0}, uint64_t{1000}, uint64_t{100000}}) {
    SCOPED_TRACE(stride);
    std::vector<std::pair<uint64_t, uint64_t>> stretches;
    uint64_t written = 0;
    BufferedFile out(std::make_unique<WritebackFile>(stretches, written), 4096);
    out.startWritebackEvery(stride);
    const std::string line(70, 'x');
    const std::string large(10000, 'y');  // past the buffer: written at once
    for (int i = 0; i < 5000; ++i) out.put(i % 100 == 0 ? std::string_view(large) : std::string_view(line));
    ASSERT_TRUE(out.flush().ok());
    if (stride == 0) {
      EXPECT_TRUE(stretches.empty());
      continue;
    }
    ASSERT_FALSE(stretches.empty());
    uint64_t next = 0;
    for (const auto& [offset, size] : stretches) {
      EXPECT_EQ(offset, next);
      EXPECT_GE(size, stride);
      next = offset + size;
    }
    EXPECT_LE(next, written);
    EXPECT_LT(written - next, stride + 4096);
  }
}

}  // namespace
}  // namespace quorix
