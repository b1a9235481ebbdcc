#include "platform/buffered_file.h"

#include <cerrno>
#include <cstring>

namespace quorix {

BufferedFile::BufferedFile(std::unique_ptr<File> file, size_t bufferSize)
    : file_(std::move(file)), buffer_(new char[bufferSize]), capacity_(bufferSize) {}

BufferedFile::BufferedFile(std::unique_ptr<File> file, LineEnds lineEnds, size_t bufferSize)
    : BufferedFile(std::move(file), bufferSize) {
  lineEnds_ = lineEnds;
}

BufferedFile::~BufferedFile() {
  // Closed without being asked: whoever wanted to know has closed it.
  if (!closed_) close().ignore();
}

void BufferedFile::put(std::string_view text) {
  if (lineEnds_ == LineEnds::Lf || text.find('\n') == std::string_view::npos) return putStored(text);
  std::string stored;
  stored.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  putStored(stored);
}

void BufferedFile::putStored(std::string_view text) {
  if (!status_.ok() || closed_) return;
  if (!writing_) {
    // Unread bytes were read ahead: the file position must come back to
    // the stream's position before anything is written.
    if (readPos_ < size_) {
      uint64_t ignored = 0;
      Status s = file_->seek(static_cast<int64_t>(position_), Whence::Start, ignored);
      if (!s.ok()) return fail(s);
    }
    size_ = 0;
    readPos_ = 0;
    writing_ = true;
  }
  if (size_ + text.size() > capacity_) {
    if (!flush().ok()) return;
    if (text.size() >= capacity_) {
      Status s = file_->write(text.data(), text.size());
      if (!s.ok()) return fail(s);
      position_ += text.size();
      handedOver();
      return;
    }
  }
  std::memcpy(buffer_.get() + size_, text.data(), text.size());
  size_ += text.size();
  position_ += text.size();
}

Status BufferedFile::flush() {
  if (writing_ && size_ > 0 && status_.ok()) {
    Status s = file_->write(buffer_.get(), size_);
    if (!s.ok()) fail(s);
  }
  if (writing_) {
    size_ = 0;
    handedOver();
  }
  return status_;
}

void BufferedFile::handedOver() {
  if (writebackStride_ == 0 || !status_.ok() || position_ < writebackFrom_ + writebackStride_) return;
  file_->startWriteback(writebackFrom_, position_ - writebackFrom_);
  writebackFrom_ = position_;
}

bool BufferedFile::fill() {
  if (closed_) {
    readFailure_ = Status::systemError("", EBADF);  // nothing is read from a closed stream
    return false;
  }
  if (writing_) {
    if (!flush().ok()) return false;
    writing_ = false;
  }
  if (!status_.ok()) return false;
  // The unread bytes move to the front; the rest of the buffer is filled.
  std::memmove(buffer_.get(), buffer_.get() + readPos_, size_ - readPos_);
  size_ -= readPos_;
  readPos_ = 0;
  size_t got = 0;
  Status s = file_->read(buffer_.get() + size_, capacity_ - size_, got);
  if (!s.ok()) {
    readFailure_ = s;
    return false;
  }
  size_ += got;
  return got > 0;
}

Status BufferedFile::readResult() const { return status_.ok() ? readFailure_ : status_; }

Status BufferedFile::readPiece(size_t maxChars, std::string& piece) {
  if (lineEnds_ == LineEnds::CrLf) return readCrLfPiece(maxChars, piece);
  piece.clear();
  if (!readResult().ok()) return readResult();
  while (piece.size() < maxChars) {
    if (writing_ || readPos_ >= size_) {
      if (!fill()) break;
    }
    size_t available = size_ - readPos_;
    size_t wanted = maxChars - piece.size();
    size_t take = available < wanted ? available : wanted;
    const char* start = buffer_.get() + readPos_;
    const void* newline = std::memchr(start, '\n', take);
    if (newline != nullptr) take = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    piece.append(start, take);
    readPos_ += take;
    position_ += take;
    if (newline != nullptr) break;
  }
  if (!readResult().ok()) piece.clear();
  return readResult();
}

Status BufferedFile::readCrLfPiece(size_t maxChars, std::string& piece) {
  piece.clear();
  if (!readResult().ok()) return readResult();
  while (piece.size() < maxChars) {
    if (writing_ || readPos_ >= size_) {
      if (!fill()) break;
    }
    char c = buffer_[readPos_];
    if (c == '\r') {
      // A "\r" last in the buffer: the next byte decides whether it ends a
      // line. fill() keeps the unread "\r" in front.
      if (readPos_ + 1 >= size_ && !fill() && !readResult().ok()) break;
      if (readPos_ + 1 < size_ && buffer_[readPos_ + 1] == '\n') {
        readPos_ += 2;
        position_ += 2;
        piece += '\n';
        break;
      }
    }
    ++readPos_;
    ++position_;
    piece += c;
    if (c == '\n') break;
  }
  if (!readResult().ok()) piece.clear();
  return readResult();
}

Status BufferedFile::readSpan(size_t size, const char*& span) {
  span = nullptr;
  if (size > capacity_) return Status::systemError("", EINVAL);  // no caller asks for more than the buffer
  if (!readResult().ok()) return readResult();
  while (writing_ || size_ - readPos_ < size) {
    // A trailing fragment shorter than `size` is never handed out.
    if (!fill()) return readResult();
  }
  span = buffer_.get() + readPos_;
  readPos_ += size;
  position_ += size;
  return {};
}

Status BufferedFile::reposition(int64_t offset, Whence whence, uint64_t& reached) {
  if (!flush().ok()) return status_;
  // A failed seek leaves the file where it was, and the stream with it: it
  // is the caller's to tell, not a failure of what was written.
  Status s = file_->seek(offset, whence, reached);
  if (!s.ok()) return s;
  readFailure_ = Status();
  size_ = 0;
  readPos_ = 0;
  writing_ = false;
  position_ = reached;
  return {};
}

Status BufferedFile::seekTo(uint64_t position) {
  uint64_t reached = 0;
  return reposition(static_cast<int64_t>(position), Whence::Start, reached);
}

Status BufferedFile::seekEnd(uint64_t& length) { return reposition(0, Whence::End, length); }

Status BufferedFile::sync() {
  if (!flush().ok()) return status_;
  Status s = file_->sync();
  if (!s.ok()) fail(s);
  return status_;
}

Status BufferedFile::close() {
  if (closed_) return status_;
  flush().ignore();  // kept in status_
  closed_ = true;
  Status s = file_->close();
  if (!s.ok()) fail(s);
  // The buffer goes with the file: a posting keeps every part it composed
  // until it publishes them, and each would hold its buffer meanwhile.
  buffer_.reset();
  capacity_ = 0;
  size_ = 0;
  readPos_ = 0;
  return status_;
}

}  // namespace quorix
