// The FidoNet DateTime field of message headers: "05 Mar 97  14:25:36".
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace quorix {

inline constexpr size_t kDateStampSize = 20;  // 19 characters and a NUL

// Writes the stamp for the given time (four-digit year, month 1-12; the
// hundredths are not shown) into a field of 20 bytes, its NUL included.
void messageDateStamp(const LocalTime& time, uint8_t field[kDateStampSize]);

}  // namespace quorix
