// Text streams as the report file and option files use them: on Windows a
// "\n" is stored as "\r\n" and read back as "\n", and positions count the
// stored bytes, so the writers' split points fall where the stored report
// says. Both kinds of line end are tested on every system.
#include <gtest/gtest.h>

#include <string>

#include "platform/buffered_file.h"
#include "test_support.h"

namespace quorix {
namespace {

std::unique_ptr<BufferedFile> openText(const std::string& path, OpenMode mode, LineEnds lineEnds,
                                       size_t bufferSize = 64 * 1024) {
  return std::make_unique<BufferedFile>(systemEnv().open(path, mode, Share::Any).file, lineEnds, bufferSize);
}

TEST(TextStream, CrLfStoredAndReadBackAsLineFeeds) {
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
    while (in->readPiece(148, piece)) pieces.emplace_back(piece, in->position());
    EXPECT_EQ(pieces, (std::vector<std::pair<std::string, uint64_t>>{
                          {"one\n", 5}, {"two\r\n", 11}, {"three\rfour\n", 23}, {"\n", 25}}))
        << bufferSize;
  }
}

TEST(TextStream, PieceLimitCountsCharactersAsRead) {
  TempDir dir;
  const std::string path = dir.path() + "/report";
  writeText(path, "abcd\r\nefgh\r\n");
  auto in = openText(path, OpenMode::Read, LineEnds::CrLf);
  std::string piece;
  ASSERT_TRUE(in->readPiece(4, piece));
  EXPECT_EQ(piece, "abcd");
  ASSERT_TRUE(in->readPiece(4, piece));
  EXPECT_EQ(piece, "\n");  // the "\r\n" is one character
  EXPECT_EQ(in->position(), 6u);
  ASSERT_TRUE(in->readPiece(5, piece));
  EXPECT_EQ(piece, "efgh\n");
  EXPECT_FALSE(in->readPiece(5, piece));
}

TEST(TextStream, AppendKeepsTheStoredTextAndLfStreamsStoreBytesAsTheyAre) {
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
  ASSERT_TRUE(in->readPiece(148, piece));
  ASSERT_TRUE(in->readPiece(148, piece));
  EXPECT_EQ(piece, "b\r\n");
}

}  // namespace
}  // namespace quorix
