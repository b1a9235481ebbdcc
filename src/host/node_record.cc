/*
 * Reads a node record's name and clears its traffic counters, in memory only.
 */
#include "host/node_record.h"

#include <cstring>

#include "common/text.h"

namespace quorix {

std::string_view recordName(RecordView record) { return fieldText(record.bytes + kNameOffset, kNameWidth); }

void clearTrafficBlocks(NodeRecord& record, uint32_t inboundSince, uint32_t outboundSince) {
  // The blocks adjoin (117 + 88 = 205), so one fill clears both; the stamps lie inside them and
  // must follow it.
  std::memset(record.bytes.data() + kInboundOffset, 0, 2 * kTrafficBlockSize);
  store32(record.bytes.data() + kInboundSinceOffset, inboundSince);
  store32(record.bytes.data() + kOutboundSinceOffset, outboundSince);
}

}  // namespace quorix
