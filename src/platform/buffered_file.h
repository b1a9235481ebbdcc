// A buffered stream over a platform File, for the report file, node file,
// option files, messages and packets. Reading and writing may alternate;
// the first failure of writing is kept, so a writer can check once at the
// end. A failed read is told by the read call and by every read after it
// until the stream is repositioned; it is no failure of what was written.
//
// A text stream (the report file, option files) stores its line ends as the
// system's text files do: on Windows each "\n" written is stored as "\r\n"
// and a stored "\r\n" reads back as "\n", as "w+t" and "a+t" streams do
// there. Positions always count the bytes as stored.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace quorix {

class BufferedFile {
 public:
  explicit BufferedFile(std::unique_ptr<File> file, size_t bufferSize = 64 * 1024);
  // A text stream whose line ends are stored as `lineEnds` says.
  BufferedFile(std::unique_ptr<File> file, LineEnds lineEnds, size_t bufferSize = 64 * 1024);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Buffered write. After a failure further writes are dropped.
  void put(std::string_view text);
  void put(const void* data, size_t size) { put(std::string_view(static_cast<const char*>(data), size)); }

  // Hands buffered bytes to the file.
  Status flush();

  // Sets the disk writing what the stream has handed to the file, a
  // stretch of at least `stride` bytes at a time as the stream passes
  // them, so the sync that completes a large file (a posted report, a
  // netmail message, a packet) has little left to do. Only a hint, for a
  // file written from its start; 0 (the default) sets none.
  void startWritebackEvery(uint64_t stride) { writebackStride_ = stride; }
  // The stretch the writers of large files set: a few dozen of the
  // stream's writes, a small part of a report of a million nodes.
  static constexpr uint64_t kWritebackStride = uint64_t{4} << 20;

  // Reads the text up to and including the next "\n", at most `maxChars`
  // characters (as read, a stored "\r\n" of a text stream counting as one),
  // into `piece`; an empty piece at the end of the file. A read error is a
  // failure, never the end: what the stream read before it is not handed
  // out as a piece.
  Status readPiece(size_t maxChars, std::string& piece);

  // The next `size` bytes, read in place into `span`: valid until the next
  // call on the stream. Null (and nothing counted) at the end, when fewer
  // remain; a read error is a failure.
  Status readSpan(size_t size, const char*& span);

  // Bytes from the start of the file of the next byte to read or write.
  uint64_t position() const { return position_; }

  Status seekTo(uint64_t position);
  // Moves to the end and gives its position.
  Status seekEnd(uint64_t& length);

  Status sync();
  // Flushes and closes, its buffer let go (nothing is read or written
  // after); the first failure of the stream's life is returned.
  Status close();

  File& file() { return *file_; }

 private:
  // Reads more into the buffer; false when nothing came: the end, or a
  // failure (readResult() tells).
  bool fill();
  void putStored(std::string_view stored);
  Status readCrLfPiece(size_t maxChars, std::string& piece);
  // What a read call gives when nothing more comes: a failure of writing
  // (the buffer could not be flushed first), a failed read, or success at
  // the end.
  Status readResult() const;
  Status reposition(int64_t offset, Whence whence, uint64_t& reached);
  void fail(Status status) {
    if (status_.ok()) status_ = status;
  }
  // The bytes before the stream's position are in the file.
  void handedOver();

  std::unique_ptr<File> file_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  LineEnds lineEnds_ = LineEnds::Lf;
  size_t size_ = 0;     // bytes held: read ahead, or waiting to be written
  size_t readPos_ = 0;  // next unread byte while reading
  bool writing_ = false;
  bool closed_ = false;
  uint64_t position_ = 0;
  uint64_t writebackStride_ = 0;
  uint64_t writebackFrom_ = 0;  // the bytes before it were handed to the disk
  Status status_;               // the first failure of writing
  Status readFailure_;          // the last read's failure, until a reposition
};

}  // namespace quorix
