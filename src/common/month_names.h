// Three-letter month names, indexed by month 1-12; entry 0 is never chosen
// by a valid date. Shared by the report dates and the FidoNet date stamps.
#pragma once

namespace quorix {

inline constexpr const char* kMonthNames[13] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The name of month 1-12, "---" for anything else.
inline const char* monthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month] : kMonthNames[0]; }

}  // namespace quorix
