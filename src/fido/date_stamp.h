// The FidoNet DateTime field of message headers: "05 Mar 97  14:25:36".
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace quorix {

inline constexpr size_t kDateStampSize = 20;  // 19 characters and a NUL

// Writes the stamp for the given date (four-digit year, month 1-12) into a
// field of 20 bytes, its NUL included.
void messageDateStamp(int day, int month, int year, int hour, int minute, int second,
                      uint8_t field[kDateStampSize]);

inline void messageDateStamp(const LocalTime& t, uint8_t field[kDateStampSize]) {
  messageDateStamp(t.day, t.month, t.year, t.hour, t.minute, t.second, field);
}

}  // namespace quorix
