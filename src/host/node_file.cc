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

Status NodeFile::rewriteTrafficBlocks(const NodeRecord& record) {
  if (!haveRecord_) return Status::systemError("", EINVAL);  // there is no record to rewrite
  // One positioned write per record: the read-ahead buffer stays valid, and
  // the blocks land at their own offset. Records are not gathered into one
  // write, which would also write the bytes between their blocks.
  constexpr size_t kBlocksSize = 2 * kTrafficBlockSize;
  return stream_.file().writeAt(lastOffset_ + kInboundOffset, record.bytes.data() + kInboundOffset, kBlocksSize);
}

Status NodeFile::sync() { return stream_.file().sync(); }

Status NodeFile::close() { return stream_.close(); }

Status resetNodeStatistics(NodeRecord& record, NodeFile& nodeFile, Clock& clock) {
  uint32_t inboundSince = clock.calendarSeconds();
  uint32_t outboundSince = clock.calendarSeconds();
  clearTrafficBlocks(record, inboundSince, outboundSince);
  return nodeFile.rewriteTrafficBlocks(record);
}

}  // namespace quorix
