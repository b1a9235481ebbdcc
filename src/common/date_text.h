// Dates as the report and the FidoNet date stamps write them, from one
// small pattern: "DD" day, "MMM" month name, "YY" the year's last two
// digits, "hh" hour, "mm" minute, "ss" second, each number with two digits;
// every other character stands for itself.
#pragma once

#include <string>
#include <string_view>

#include "common/local_time.h"

namespace quorix {

void appendDateText(std::string& out, const LocalTime& t, std::string_view pattern);

}  // namespace quorix
