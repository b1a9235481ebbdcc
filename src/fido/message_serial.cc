#include "fido/message_serial.h"

namespace quorix {
namespace {

// The clock is read again about every millisecond until the packed value
// is new; 20 ms without one means more than fifteen messages in a second,
// or a frozen or coarse clock.
constexpr uint32_t kRetryPauseMicros = 1000;
constexpr uint64_t kRetryBudgetMicros = 20000;
constexpr int kMaxRetries = 40;  // bounds the wait even if the monotonic clock stands still

}  // namespace

uint32_t messageSerial(const LocalTime& reading) {
  uint16_t months = static_cast<uint16_t>((static_cast<unsigned>(reading.year) * 12u +
                                           static_cast<unsigned>(reading.month)) % 63u);
  uint16_t low = static_cast<uint16_t>(months + static_cast<unsigned>(reading.day) * 64u +
                                       static_cast<unsigned>(reading.hour) * 2048u);
  uint16_t high = static_cast<uint16_t>(static_cast<unsigned>(reading.minute) +
                                        static_cast<unsigned>(reading.second) * 64u +
                                        (static_cast<unsigned>(reading.hundredths) % 15u) * 4096u);
  return (static_cast<uint32_t>(high) << 16) | low;
}

uint32_t messageSerial(Clock& clock) { return messageSerial(clock.now()); }

uint32_t SerialSource::next() {
  const uint32_t first = messageSerial(clock_);
  if (!given(first)) return give(first);
  const uint64_t start = clock_.monotonicMicros();
  for (int retry = 0; retry < kMaxRetries; ++retry) {
    clock_.pause(kRetryPauseMicros);
    uint32_t serial = messageSerial(clock_);
    if (!given(serial)) return give(serial);
    if (clock_.monotonicMicros() - start >= kRetryBudgetMicros) break;
  }
  // A value the packing never produces: month field 63.
  for (uint32_t j = 0;; ++j) {
    uint32_t serial = ((first >> 6) + j) * 64u + 63u;
    if (!given(serial)) return give(serial);
  }
}

}  // namespace quorix
