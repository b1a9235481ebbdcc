// Dates of the proleptic Gregorian calendar as day numbers, days since
// 1970-01-01: what the data files' times and the traffic history's local
// dates are counted in. Pure arithmetic, good for any year a 64-bit count
// holds; no time zone (a local date is made by the clock's conversion).
#pragma once

#include <cstdint>

namespace quorix {

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
};

// Days from 1970-01-01 to the given date.
int64_t daysFromCivil(int64_t year, int month, int day);

// The date `days` after 1970-01-01.
CivilDate civilFromDays(int64_t days);

}  // namespace quorix
