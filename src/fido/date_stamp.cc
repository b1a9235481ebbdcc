#include "fido/date_stamp.h"

#include <cstring>
#include <string>

#include "common/date_text.h"

namespace quorix {
void messageDateStamp(int day, int month, int year, int hour, int minute, int second,
                      uint8_t field[kDateStampSize]) {
  std::string text;
  appendDateText(text, LocalTime{year, month, day, hour, minute, second, 0}, "DD MMM YY  hh:mm:ss");
  std::memset(field, 0, kDateStampSize);
  std::memcpy(field, text.data(), text.size() < kDateStampSize - 1 ? text.size() : kDateStampSize - 1);
}

}  // namespace quorix
