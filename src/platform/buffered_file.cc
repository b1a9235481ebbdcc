#include "platform/buffered_file.h"

#include <cstring>

namespace quorix {

BufferedFile::BufferedFile(std::unique_ptr<File> file, size_t bufferSize)
    : file_(std::move(file)), capacity_(bufferSize) {
  buffer_.reserve(capacity_);
}

BufferedFile::~BufferedFile() {
  if (!closed_) close();
}

void BufferedFile::put(std::string_view text) {
  if (!status_.ok() || closed_) return;
  if (!writing_) {
    // Unread bytes were read ahead: the file position must come back to
    // the stream's position before anything is written.
    if (readPos_ < buffer_.size()) {
      uint64_t ignored = 0;
      IoStatus s = file_->seek(static_cast<int64_t>(position_), Whence::Start, ignored);
      if (!s.ok()) return fail(s);
    }
    buffer_.clear();
    readPos_ = 0;
    writing_ = true;
  }
  if (buffer_.size() + text.size() > capacity_) {
    if (!flush().ok()) return;
    if (text.size() >= capacity_) {
      IoStatus s = file_->write(text.data(), text.size());
      if (!s.ok()) return fail(s);
      position_ += text.size();
      return;
    }
  }
  buffer_.append(text);
  position_ += text.size();
}

IoStatus BufferedFile::flush() {
  if (writing_ && !buffer_.empty() && status_.ok()) {
    IoStatus s = file_->write(buffer_.data(), buffer_.size());
    if (!s.ok()) fail(s);
  }
  if (writing_) buffer_.clear();
  return status_;
}

bool BufferedFile::fill() {
  if (writing_) {
    if (!flush().ok()) return false;
    writing_ = false;
  }
  if (!status_.ok()) return false;
  buffer_.resize(capacity_);
  size_t got = 0;
  IoStatus s = file_->read(buffer_.data(), capacity_, got);
  buffer_.resize(s.ok() ? got : 0);
  readPos_ = 0;
  if (!s.ok()) {
    fail(s);
    return false;
  }
  return got > 0;
}

bool BufferedFile::readPiece(size_t maxChars, std::string& piece) {
  piece.clear();
  while (piece.size() < maxChars) {
    if (writing_ || readPos_ >= buffer_.size()) {
      if (!fill()) break;
    }
    size_t available = buffer_.size() - readPos_;
    size_t wanted = maxChars - piece.size();
    size_t take = available < wanted ? available : wanted;
    const char* start = buffer_.data() + readPos_;
    const void* newline = std::memchr(start, '\n', take);
    if (newline != nullptr) take = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    piece.append(start, take);
    readPos_ += take;
    position_ += take;
    if (newline != nullptr) break;
  }
  return !piece.empty();
}

bool BufferedFile::readExact(void* data, size_t size) {
  char* out = static_cast<char*>(data);
  size_t done = 0;
  // A trailing fragment shorter than `size` gives false and is never
  // handed out.
  uint64_t start = position_;
  while (done < size) {
    if (writing_ || readPos_ >= buffer_.size()) {
      if (!fill()) {
        position_ = start;
        return false;
      }
    }
    size_t take = buffer_.size() - readPos_;
    if (take > size - done) take = size - done;
    std::memcpy(out + done, buffer_.data() + readPos_, take);
    readPos_ += take;
    done += take;
    position_ += take;
  }
  return true;
}

IoStatus BufferedFile::reposition(int64_t offset, Whence whence, uint64_t& reached) {
  if (!flush().ok()) return status_;
  IoStatus s = file_->seek(offset, whence, reached);
  if (!s.ok()) {
    fail(s);
    return s;
  }
  buffer_.clear();
  readPos_ = 0;
  writing_ = false;
  position_ = reached;
  return {};
}

IoStatus BufferedFile::seekTo(uint64_t position) {
  uint64_t reached = 0;
  return reposition(static_cast<int64_t>(position), Whence::Start, reached);
}

IoStatus BufferedFile::seekEnd(uint64_t& length) { return reposition(0, Whence::End, length); }

IoStatus BufferedFile::sync() {
  if (!flush().ok()) return status_;
  IoStatus s = file_->sync();
  if (!s.ok()) fail(s);
  return status_;
}

IoStatus BufferedFile::close() {
  if (closed_) return status_;
  flush();
  closed_ = true;
  IoStatus s = file_->close();
  if (!s.ok()) fail(s);
  return status_;
}

}  // namespace quorix
