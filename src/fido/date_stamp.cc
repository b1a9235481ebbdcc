/*
 * Formats the time as text, then copies at most 19 bytes into a zeroed field, so a NUL always ends
 * it.
 */
#include "fido/date_stamp.h"

#include <cstring>
#include <string>

#include "common/date_text.h"

namespace quorix {

void messageDateStamp(const LocalTime& time, uint8_t field[kDateStampSize]) {
  std::string text;
  appendDateText(text, time, "DD MMM YY  hh:mm:ss");
  std::memset(field, 0, kDateStampSize);
  std::memcpy(field, text.data(), text.size() < kDateStampSize - 1 ? text.size() : kDateStampSize - 1);
}

}  // namespace quorix
