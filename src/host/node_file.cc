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
