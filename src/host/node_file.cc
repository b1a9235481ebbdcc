#include "host/node_file.h"

#include <cerrno>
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

Status NodeFile::readRecord(NodeRecord& record, bool& found) {
  const uint8_t* bytes = nullptr;
  Status status = nextRecord(bytes);
  found = bytes != nullptr;
  if (found) std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
  return status;
}

Status NodeFile::rewriteRecord(const NodeRecord& record) {
  if (!haveRecord_) return Status::systemError("", EINVAL);  // there is no record to rewrite
  constexpr size_t kGatherMax = 128 * kNodeRecordSize;
  if (!gathered_.empty() && (gatheredAt_ + gathered_.size() != lastOffset_ || gathered_.size() >= kGatherMax)) {
    Status status = writeGathered();
    if (!status.ok()) return status;
  }
  if (gathered_.empty()) gatheredAt_ = lastOffset_;
  gathered_.append(reinterpret_cast<const char*>(record.bytes.data()), kNodeRecordSize);
  return {};
}

Status NodeFile::writeGathered() {
  // A positioned write: the read-ahead buffer stays valid, and every
  // record lands at its own offset. An interrupted write stops at a page
  // boundary, which is a record boundary, so no record is ever torn.
  Status status = stream_.file().writeAt(gatheredAt_, gathered_.data(), gathered_.size());
  gathered_.clear();
  return status;
}

Status NodeFile::sync() {
  Status status = gathered_.empty() ? Status{} : writeGathered();
  if (!status.ok()) return status;
  return stream_.file().sync();
}

Status NodeFile::close() {
  Status status = gathered_.empty() ? Status{} : writeGathered();
  Status closed = stream_.close();
  return status.ok() ? closed : status;
}

Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock) {
  uint32_t inboundSince = clock.calendarSeconds();
  uint32_t outboundSince = clock.calendarSeconds();
  clearTrafficBlocks(record, inboundSince, outboundSince);
  return nodeFile.rewriteRecord(record);
}

}  // namespace quorix
