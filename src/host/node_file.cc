#include "host/node_file.h"

#include <cstring>

namespace quorix {

Status NodeFile::nextRecord(const uint8_t*& record) {
  record = nullptr;
  uint64_t offset = stream_.position();
  const char* bytes = nullptr;
  Status status = stream_.readSpan(kNodeRecordSize, bytes);
  if (!status.ok() || bytes == nullptr) return status;
  lastOffset_ = offset;
  haveRecord_ = true;
  record = reinterpret_cast<const uint8_t*>(bytes);
  return {};
}

Status NodeFile::rewind() {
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

}  // namespace

Status NodeFile::rewriteTrafficBlocks(const NodeRecord& record) {
  if (!haveRecord_) return Status::invalidArgument("");  // there is no record to rewrite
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
  if (!window_ || unmappable_) return stream_.file().writeAt(lastOffset_ + kInboundOffset, blocks, kBlocksSize);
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
  Status stored = window_ ? window_->storePieces(pieces_.data(), pieces_.size()) : Status::invalidArgument("");
  Status status;
  if (!stored.ok()) {
    // Stored again by positioned writes (a piece stored twice is the same
    // bytes), and so is everything after them.
    unmappable_ = true;
    for (const MappedPiece& piece : pieces_) {
      status = stream_.file().writeAt(windowStart_ + piece.offset, piece.data, piece.size);
      if (!status.ok()) break;
    }
  }
  gathered_.clear();
  pieces_.clear();
  return status;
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
  // A file cut shorter since the record was read: not mapped there.
  if (offset - windowStart_ + kNodeRecordSize > window_->size()) return releaseWindow();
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

Status NodeFile::sync() {
  Status released = releaseWindow();
  Status synced = stream_.file().sync();
  return released.ok() ? synced : released;
}

Status NodeFile::close() {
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
