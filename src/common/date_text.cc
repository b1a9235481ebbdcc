/*
 * Walks a pattern from left to right, replacing each field it knows and copying other characters
 * one by one.
 */
#include "common/date_text.h"

#include "common/month_names.h"
#include "common/text.h"

namespace quorix {
namespace {

// Two digits of a field that a valid clock keeps in 0-99.
void appendField(std::string& out, int value) { appendTwoDigits(out, ((value % 100) + 100) % 100); }

}  // namespace

void appendDateText(std::string& out, const LocalTime& t, std::string_view pattern) {
  for (size_t i = 0; i < pattern.size();) {
    std::string_view rest = pattern.substr(i);
    if (rest.substr(0, 3) == "MMM") {
      out += monthName(t.month);
      i += 3;
      continue;
    }
    // At the pattern's last character the token is one letter long, matches no field and is
    // copied.
    std::string_view token = rest.substr(0, 2);
    const int* value = token == "DD"   ? &t.day
                       : token == "hh" ? &t.hour
                       : token == "mm" ? &t.minute
                       : token == "ss" ? &t.second
                                       : nullptr;
    if (value != nullptr || token == "YY") {
      // A null `value` here means YY: the year 2026 gives 26.
      appendField(out, value != nullptr ? *value : t.year % 100);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
}

}  // namespace quorix
