#include "host/node_file.h"

#include <cerrno>
#include <cstring>

namespace quorix {

const uint8_t* NodeFile::nextRecord() {
  uint64_t offset = stream_.position();
  const char* bytes = stream_.readSpan(kNodeRecordSize);
  if (bytes == nullptr) return nullptr;
  lastOffset_ = offset;
  haveRecord_ = true;
  return reinterpret_cast<const uint8_t*>(bytes);
}

bool NodeFile::readRecord(NodeRecord& record) {
  const uint8_t* bytes = nextRecord();
  if (bytes == nullptr) return false;
  std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
  return true;
}

IoStatus NodeFile::rewriteRecord(const NodeRecord& record) {
  if (!haveRecord_) return {EINVAL};  // there is no record to rewrite
  constexpr size_t kGatherMax = 128 * kNodeRecordSize;
  if (!gathered_.empty() && (gatheredAt_ + gathered_.size() != lastOffset_ || gathered_.size() >= kGatherMax)) {
    IoStatus status = writeGathered();
    if (!status.ok()) return status;
  }
  if (gathered_.empty()) gatheredAt_ = lastOffset_;
  gathered_.append(reinterpret_cast<const char*>(record.bytes.data()), kNodeRecordSize);
  return {};
}

IoStatus NodeFile::writeGathered() {
  // A positioned write: the read-ahead buffer stays valid, and every
  // record lands at its own offset. An interrupted write stops at a page
  // boundary, which is a record boundary, so no record is ever torn.
  IoStatus status = stream_.file().writeAt(gatheredAt_, gathered_.data(), gathered_.size());
  gathered_.clear();
  return status;
}

IoStatus NodeFile::sync() {
  IoStatus status = gathered_.empty() ? IoStatus{} : writeGathered();
  if (!status.ok()) return status;
  return stream_.file().sync();
}

IoStatus NodeFile::close() {
  IoStatus status = gathered_.empty() ? IoStatus{} : writeGathered();
  IoStatus closed = stream_.close();
  return status.ok() ? closed : status;
}

IoStatus resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock) {
  uint32_t inboundSince = clock.calendarSeconds();
  uint32_t outboundSince = clock.calendarSeconds();
  clearTrafficBlocks(record, inboundSince, outboundSince);
  return nodeFile.rewriteRecord(record);
}

}  // namespace quorix
