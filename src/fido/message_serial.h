// Message serials for the MSGID kludge of every generated message, packed
// from a clock reading, and the source that keeps them unique in a run.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "platform/env.h"

namespace quorix {

// Bits 0-5 (year * 12 + month) mod 63, 6-10 day, 11-15 hour, 16-21 minute,
// 22-27 second, 28-31 hundredths mod 15.
uint32_t messageSerial(const LocalTime& reading);

// One reading of the clock, packed.
uint32_t messageSerial(Clock& clock);

// Hands out serials that are genuine clock readings and never repeat within
// a run: a receiving tosser's duplicate check keys on area and MSGID, so two
// parts with one serial would lose all but the first.
class SerialSource {
 public:
  explicit SerialSource(Clock& clock) : clock_(clock) {}
  uint32_t next();

 private:
  uint32_t give(uint32_t serial) {
    given_.insert(serial);
    return serial;
  }
  bool given(uint32_t serial) const { return given_.count(serial) != 0; }

  Clock& clock_;
  std::unordered_set<uint32_t> given_;
};

}  // namespace quorix
