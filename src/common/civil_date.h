// Dates of the proleptic Gregorian calendar as day numbers, days since
// 1970-01-01: what the data files' times and the traffic history's local
// dates are counted in. Pure arithmetic, good for any year a 64-bit count
// holds; no time zone (a local date is made by the clock's conversion).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A date in ISO 8601, "2026-03-10", as days since 1970-01-01; none for
// any other text, a date that is no day of its month among them.
std::optional<int64_t> readIsoDate(std::string_view text);
// Appends the ISO 8601 text of a day: four digits of the year at least.
void appendIsoDate(std::string& out, int64_t day);

}  // namespace quorix
