// The period a report covers. Each period is one bit; the bit's number is the
// slot that indexes the counter arrays of a node record.
#pragma once

#include <cstdint>

namespace quorix {

enum class ReportPeriod : uint8_t {
  Today = 1,
  LastDay = 2,
  ThisWeek = 4,
  LastWeek = 8,
  ThisMonth = 16,
  LastMonth = 32,
  ThisYear = 64,
  LastYear = 128,
};

inline constexpr int kPeriodSlots = 8;

// Slot 0 (today) to 7 (last year).
inline int periodSlot(ReportPeriod period) {
  int slot = 0;
  for (unsigned bits = static_cast<unsigned>(period); bits > 1; bits >>= 1) ++slot;
  return slot;
}

}  // namespace quorix
