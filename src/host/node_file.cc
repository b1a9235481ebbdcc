#include "host/node_file.h"

#include <algorithm>
#include <cstring>

namespace quorix {

Status NodeFile::nextRecord(const uint8_t*& record) {
  record = nullptr;
  if (ahead_) return nextRecordAhead(record);
  uint64_t offset = stream_.position();
  const char* bytes = nullptr;
  Status status = stream_.readSpan(kNodeRecordSize, bytes);
  if (!status.ok() || bytes == nullptr) return status;
  lastOffset_ = offset;
  haveRecord_ = true;
  record = reinterpret_cast<const uint8_t*>(bytes);
  return {};
}

void NodeFile::readAhead() {
  if (ahead_ || haveRecord_ || stream_.position() != 0) return;
  ahead_ = std::make_unique<ReadAhead>(stream_.file(), ReadAhead::kBufferSize, kAheadBuffers, kNodeRecordSize);
  if (!ahead_->started()) ahead_.reset();
}

Status NodeFile::nextRecordAhead(const uint8_t*& record) {
  for (;;) {
    if (aheadSize_ - aheadUsed_ >= kNodeRecordSize - straddled_) {
      if (straddled_ == 0) {
        record = aheadData_ + aheadUsed_;
      } else {
        // The first bytes of the record, from the buffers before, go in
        // front of the rest of it, into the room before this buffer: the
        // record lies whole in the buffer, as every other record of it.
        uint8_t* room = ahead_->headroom() + kNodeRecordSize - straddled_;
        std::memcpy(room, straddling_.data(), straddled_);
        record = room;
      }
      aheadUsed_ += kNodeRecordSize - straddled_;
      straddled_ = 0;
      break;
    }
    // The rest of this buffer begins a record that the next one ends (or
    // the next few, where reads come short, as from a pipe): kept before
    // the buffer is given back.
    const size_t piece = aheadSize_ - aheadUsed_;
    if (piece > 0) std::memcpy(straddling_.data() + straddled_, aheadData_ + aheadUsed_, piece);
    straddled_ += piece;
    aheadUsed_ = 0;
    Status status = ahead_->next(aheadData_, aheadSize_);
    // At the end, a trailing fragment shorter than a record stays where it
    // is, for a file that grows before the next call.
    if (!status.ok() || aheadSize_ == 0) return status;
  }
  lastOffset_ = aheadOffset_;
  aheadOffset_ += kNodeRecordSize;
  haveRecord_ = true;
  return {};
}

uint64_t NodeFile::recordBuffer() const { return ahead_ && haveRecord_ ? ahead_->handedOut() : 0; }

BufferHold NodeFile::holdRecordBuffer() { return ahead_ ? ahead_->hold() : BufferHold(); }

void NodeFile::stopReadAhead() {
  if (!ahead_) return;
  ahead_.reset();  // the thread ends before the file is anyone else's
  aheadData_ = nullptr;
  aheadSize_ = aheadUsed_ = straddled_ = 0;
}

Status NodeFile::resumeStream() {
  if (!ahead_) return {};
  stopReadAhead();
  return stream_.seekTo(aheadOffset_);
}

Status NodeFile::rewind() {
  stopReadAhead();
  haveRecord_ = false;
  return stream_.seekTo(0);
}

Status NodeFile::readRecord(NodeRecord& record, bool& found) {
  const uint8_t* bytes = nullptr;
  Status status = nextRecord(bytes);
  found = bytes != nullptr;
  if (found) std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
  return status;
}

namespace {

constexpr size_t kBlocksSize = 2 * kTrafficBlockSize;
constexpr size_t kGatheredRecords = 1024;

// The records past the end of a file cut shorter meanwhile are gone: they
// are not written, and the reset says so.
Status cutShort() { return Status::failure("", "cut short during the reset: the records past its end not reset"); }

}  // namespace

Status NodeFile::rewriteTrafficBlocks(const NodeRecord& record) {
  if (!haveRecord_) return Status::invalidArgument("");  // there is no record to rewrite
  if (Status resumed = resumeStream(); !resumed.ok()) return resumed;
  // Only the blocks are stored, at their own offset: records are never
  // gathered into one write, which would also write the bytes between
  // their blocks that the mail processor may have changed meanwhile.
  const uint8_t* blocks = record.bytes.data() + kInboundOffset;
  const bool inWindow =
      window_ && lastOffset_ >= windowStart_ && lastOffset_ - windowStart_ + kNodeRecordSize <= window_->size();
  if (!inWindow && !unmappable_) {
    bool mapped = false;
    Status status = mapWindowFor(lastOffset_, mapped);
    if (!status.ok()) return status;
  }
  if (!window_ || unmappable_) return writeWithinFile(lastOffset_ + kInboundOffset, blocks, kBlocksSize);
  if (gathered_.capacity() == 0) {
    gathered_.reserve(kGatheredRecords * kBlocksSize);
    pieces_.reserve(kGatheredRecords);
  }
  gathered_.insert(gathered_.end(), blocks, blocks + kBlocksSize);
  pieces_.push_back({static_cast<size_t>(lastOffset_ - windowStart_ + kInboundOffset), nullptr, kBlocksSize});
  if (pieces_.size() == kGatheredRecords) return storeGathered();
  return {};
}

Status NodeFile::storeGathered() {
  if (pieces_.empty()) return {};
  for (size_t i = 0; i < pieces_.size(); ++i) pieces_[i].data = gathered_.data() + i * kBlocksSize;
  // Pieces lie in file order: those before an end cut meanwhile are
  // stored, none after it (a store past the end through the mapping is
  // lost or faults, a positioned write would grow the file).
  size_t within = 0;
  Status status = countWithinFile(within);
  Status stored = window_ ? window_->storePieces(pieces_.data(), within) : Status::invalidArgument("");
  if (!stored.ok()) {
    // Stored again by positioned writes (a piece stored twice is the same
    // bytes), and so is everything after them.
    unmappable_ = true;
    Status counted = countWithinFile(within);
    if (status.ok()) status = counted;
    for (size_t i = 0; i < within; ++i) {
      Status written = stream_.file().writeAt(windowStart_ + pieces_[i].offset, pieces_[i].data, pieces_[i].size);
      if (!written.ok()) {
        status = written;
        break;
      }
    }
  }
  gathered_.clear();
  pieces_.clear();
  return status;
}

Status NodeFile::countWithinFile(size_t& within) {
  within = 0;
  uint64_t length = 0;
  if (Status status = fileLength(length); !status.ok()) return status;
  while (within < pieces_.size() && windowStart_ + pieces_[within].offset + pieces_[within].size <= length) ++within;
  return within < pieces_.size() ? cutShort() : Status();
}

Status NodeFile::mapWindowFor(uint64_t offset, bool& mapped) {
  mapped = false;
  Status released = releaseWindow();
  if (!released.ok() || unmappable_) return released;
  // Windows start at a multiple of their size, so each record lies in one.
  windowStart_ = offset - offset % windowSize_;
  if (!stream_.file().mapShared(windowStart_, windowSize_, window_).ok()) {
    unmappable_ = true;
    return {};
  }
  // A file cut shorter since the record was read: not mapped there, and
  // not to be written.
  if (offset - windowStart_ + kNodeRecordSize > window_->size()) {
    Status stored = releaseWindow();
    return stored.ok() ? cutShort() : stored;
  }
  mapped = true;
  return {};
}

Status NodeFile::releaseWindow() {
  if (!window_) return {};
  Status stored = storeGathered();
  Status released = window_->release();
  window_.reset();
  return stored.ok() ? released : stored;
}

Status NodeFile::fileLength(uint64_t& length) {
  File& file = stream_.file();
  uint64_t here = 0;
  if (Status status = file.seek(0, Whence::Current, here); !status.ok()) return status;
  Status status = file.seek(0, Whence::End, length);
  uint64_t back = 0;
  Status restored = file.seek(static_cast<int64_t>(here), Whence::Start, back);
  return status.ok() ? restored : status;
}

Status NodeFile::writeWithinFile(uint64_t offset, const uint8_t* data, size_t size) {
  uint64_t length = 0;
  if (Status status = fileLength(length); !status.ok()) return status;
  if (offset + size > length) return cutShort();
  return stream_.file().writeAt(offset, data, size);
}

Status NodeFile::sync() {
  if (Status resumed = resumeStream(); !resumed.ok()) return resumed;
  Status released = releaseWindow();
  Status synced = stream_.file().sync();
  return released.ok() ? synced : released;
}

Status NodeFile::close() {
  stopReadAhead();
  Status released = releaseWindow();
  Status closed = stream_.close();
  return released.ok() ? closed : released;
}

Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock) {
  uint32_t inboundSince = clock.calendarSeconds();
  uint32_t outboundSince = clock.calendarSeconds();
  clearTrafficBlocks(record, inboundSince, outboundSince);
  return nodeFile.rewriteTrafficBlocks(record);
}

}  // namespace quorix
