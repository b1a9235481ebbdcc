/*
 * Checks the 19-character message date: two-digit day, year modulo 100, two spaces before the
 * time, dashes for month 13.
 */
#include "fido/date_stamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quorix {
namespace {

std::string stamp(int day, int month, int year, int hour, int minute, int second) {
  uint8_t field[kDateStampSize];
  // Nonzero fill, so the zero checked at index 19 can only come from the call, not from the
  // buffer's earlier content.
  std::memset(field, 0xFF, sizeof field);
  messageDateStamp(LocalTime{year, month, day, hour, minute, second, 99}, field);
  EXPECT_EQ(field[19], 0);
  return std::string(reinterpret_cast<const char*>(field), 19);
}

TEST(DateStamp, DayMonthYearAndTime) {
  EXPECT_EQ(stamp(15, 3, 1997, 14, 25, 36), "15 Mar 97  14:25:36");
  EXPECT_EQ(stamp(5, 3, 1997, 14, 25, 36), "05 Mar 97  14:25:36");
  EXPECT_EQ(stamp(1, 1, 2000, 0, 0, 0), "01 Jan 00  00:00:00");
  EXPECT_EQ(stamp(31, 12, 2009, 23, 59, 59), "31 Dec 09  23:59:59");
  EXPECT_EQ(stamp(1, 13, 2026, 0, 0, 0), "01 --- 26  00:00:00");
}

}  // namespace
}  // namespace quorix
