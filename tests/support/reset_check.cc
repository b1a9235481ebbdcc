/*
 * Builds the node file a test expects after a reset, on a copy held in memory. One template walks
 * the records and clears them, and the two public functions pass it a lambda that fills in the
 * stamps.
 */
#include "reset_check.h"

#include <algorithm>

#include "common/byte_codec.h"
#include "host/node_record.h"

namespace quorix {
namespace {

// Clears the traffic blocks of every selected whole record of `bytes`; then
// `stampRecord` writes the stamps of each.
template <typename StampRecord>
std::string reset(const std::string& before, const RecordSelection& selected, StampRecord stampRecord) {
  std::string bytes = before;
  // A fragment shorter than a record never enters the loop, so it stays as it was.
  for (size_t r = 0; (r + 1) * kNodeRecordSize <= bytes.size(); ++r) {
    if (selected && !selected(r)) continue;
    const size_t at = r * kNodeRecordSize;
    // One fill covers both blocks because they lie side by side, inbound first. It wipes the
    // stamps too, so stamping has to follow.
    std::fill(bytes.begin() + static_cast<long>(at + kInboundOffset),
              bytes.begin() + static_cast<long>(at + kOutboundOffset + kTrafficBlockSize), '\0');
    for (size_t stamp : {kInboundSinceOffset, kOutboundSinceOffset}) stampRecord(bytes, at + stamp);
  }
  return bytes;
}

}  // namespace

std::string resetNodeFile(const std::string& before, uint32_t stamp, const RecordSelection& selected) {
  return reset(before, selected, [stamp](std::string& bytes, size_t at) {
    store32(reinterpret_cast<uint8_t*>(bytes.data()) + at, stamp);
  });
}

std::string resetNodeFileLike(const std::string& before, const std::string& after, const RecordSelection& selected) {
  return reset(before, selected, [&after](std::string& bytes, size_t at) {
    // Near the end of a shorter `after`, replace would insert fewer than four bytes and shift the
    // rest, or throw.
    if (at + 4 <= after.size()) bytes.replace(at, 4, after, at, 4);
  });
}

}  // namespace quorix
