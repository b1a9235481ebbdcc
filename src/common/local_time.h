// A reading of the local wall clock, or a stamp turned into local time.
#pragma once

namespace quorix {

// Four-digit year, month 1-12, day 1-31, hundredths 0-99.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

}  // namespace quorix
