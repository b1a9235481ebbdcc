#include "host/node_file.h"

#include <cerrno>

namespace quorix {

bool NodeFile::readRecord(NodeRecord& record) {
  uint64_t offset = stream_.position();
  if (!stream_.readExact(record.bytes.data(), kNodeRecordSize)) return false;
  lastOffset_ = offset;
  haveRecord_ = true;
  return true;
}

IoStatus NodeFile::rewriteRecord(const NodeRecord& record) {
  if (!haveRecord_) return {EINVAL};  // there is no record to rewrite
  // Positioned write: the read-ahead buffer stays valid, and the record can
  // land nowhere but at its own offset.
  return stream_.file().writeAt(lastOffset_, record.bytes.data(), kNodeRecordSize);
}

IoStatus resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock) {
  uint32_t inboundSince = clock.calendarSeconds();
  uint32_t outboundSince = clock.calendarSeconds();
  clearTrafficBlocks(record, inboundSince, outboundSince);
  return nodeFile.rewriteRecord(record);
}

}  // namespace quorix
