// One node of the host's node file zumek.nd: a packed 512-byte record with
// the node's address and name and two blocks of traffic counters ("In" and
// "Out"), each with message and byte counts for eight periods and the time
// since which they are counted. Every byte not named here is the host's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/byte_codec.h"
#include "common/node_address.h"

namespace quorix {

inline constexpr size_t kNodeRecordSize = 512;
inline constexpr size_t kNameOffset = 8;
// A name without a NUL before offset 117 ends at offset 116.
inline constexpr size_t kNameWidth = 108;
inline constexpr size_t kInboundOffset = 117;
inline constexpr size_t kOutboundOffset = 205;
inline constexpr size_t kTrafficBlockSize = 88;
inline constexpr size_t kBlockMessagesOffset = 0;
inline constexpr size_t kBlockBytesOffset = 32;
inline constexpr size_t kBlockSinceOffset = 72;
inline constexpr size_t kInboundSinceOffset = kInboundOffset + kBlockSinceOffset;    // 189
inline constexpr size_t kOutboundSinceOffset = kOutboundOffset + kBlockSinceOffset;  // 277
// The bytes the functions below read: the address, the name and the two
// traffic blocks; a copy of these is all a report needs of a record.
inline constexpr size_t kReportedBytes = kOutboundOffset + kTrafficBlockSize;  // 293

struct NodeRecord {
  std::array<uint8_t, kNodeRecordSize> bytes{};
};

// The 512 bytes of a record where they are, for reading: the scan looks at
// every record in the node file's buffer without copying it.
struct RecordView {
  const uint8_t* bytes;
  RecordView(const NodeRecord& record) : bytes(record.bytes.data()) {}  // NOLINT: a record is viewed as it is
  explicit RecordView(const uint8_t* recordBytes) : bytes(recordBytes) {}
};

enum class Direction { In, Out };

inline size_t blockOffset(Direction direction) { return direction == Direction::In ? kInboundOffset : kOutboundOffset; }

inline NodeAddress recordAddress(RecordView record) { return loadAddress(record.bytes); }

std::string_view recordName(RecordView record);

inline uint32_t recordMessages(RecordView record, Direction direction, int slot) {
  return load32(record.bytes + blockOffset(direction) + kBlockMessagesOffset + 4 * static_cast<size_t>(slot));
}

inline uint32_t recordBytes(RecordView record, Direction direction, int slot) {
  return load32(record.bytes + blockOffset(direction) + kBlockBytesOffset + 4 * static_cast<size_t>(slot));
}

// The four counters of one period slot, as the record holds them.
struct PeriodCounts {
  uint32_t messagesIn;
  uint32_t messagesOut;
  uint32_t bytesIn;
  uint32_t bytesOut;
};
inline PeriodCounts periodCounts(RecordView record, int slot) {
  return {recordMessages(record, Direction::In, slot), recordMessages(record, Direction::Out, slot),
          recordBytes(record, Direction::In, slot), recordBytes(record, Direction::Out, slot)};
}

// Seconds since 1970 (unsigned), when the counting began.
inline uint32_t recordSince(RecordView record, Direction direction) {
  return load32(record.bytes + blockOffset(direction) + kBlockSinceOffset);
}

// Clears both traffic blocks (offsets 117-292) and stamps them with the
// given times; every other byte stays as it was.
void clearTrafficBlocks(NodeRecord& record, uint32_t inboundSince, uint32_t outboundSince);

}  // namespace quorix
