#include "fido/message_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/text.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string hex(uint32_t value) {
  std::string text;
  appendHex(text, value, 8);
  return text;
}

TEST(MessageSerial, PacksTheClockReading) {
  EXPECT_EQ(hex(messageSerial(LocalTime{1997, 3, 15, 14, 25, 36, 47})), "291973db");
  // The first of a month at midnight: bits 11-27 are zero.
  uint32_t midnight = messageSerial(LocalTime{2026, 12, 1, 0, 0, 0, 0});
  EXPECT_EQ(midnight & 0x0FFFF800u, 0u);
  EXPECT_EQ((midnight >> 6) & 31u, 1u);
  // Months count modulo 63; hundredths modulo 15.
  EXPECT_EQ(messageSerial(LocalTime{1997, 3, 15, 14, 25, 36, 47}),
            messageSerial(LocalTime{2002, 6, 15, 14, 25, 36, 47}));
  EXPECT_EQ(messageSerial(LocalTime{2026, 1, 2, 3, 4, 5, 10}), messageSerial(LocalTime{2026, 1, 2, 3, 4, 5, 25}));
}

TEST(SerialSource, MovingClockGivesGenuineDistinctReadings) {
  FakeClock clock;
  SerialSource serials(clock);
  std::set<uint32_t> seen;
  for (int i = 0; i < 15; ++i) {
    setClock(clock, 2026, 12, 22, 14, 25, 36, i);
    uint32_t serial = serials.next();
    EXPECT_NE(serial & 63u, 63u) << "a substitute although the clock moved";
    EXPECT_EQ(serial, messageSerial(clock.current));
    EXPECT_TRUE(seen.insert(serial).second);
  }
}

TEST(SerialSource, FrozenClockNumbersOnWithoutWaiting) {
  FakeClock clock;
  setTestClock(clock);
  SerialSource serials(clock);
  uint32_t first = serials.next();
  EXPECT_EQ(first, messageSerial(clock.current));
  std::set<uint32_t> seen = {first};
  // Substitutes are numbered on from the full clock reading: its seconds
  // since 1970 and their hundredths.
  const uint32_t seed = (clock.seconds * 100u + static_cast<uint32_t>(clock.current.hundredths)) & ((1u << 26) - 1);
  for (uint32_t j = 0; j < 5; ++j) {
    uint32_t serial = serials.next();
    EXPECT_EQ(serial, (seed + j) * 64u + 63u);
    EXPECT_TRUE(seen.insert(serial).second);
  }
  EXPECT_EQ(clock.micros, 0u) << "waited for the clock";
}

}  // namespace
}  // namespace quorix
