#include "fido/date_stamp.h"

#include <cstring>
#include <string>

#include "common/month_names.h"
#include "common/text.h"

namespace quorix {
namespace {

// Two digits of a field that a valid clock keeps in 0-99.
void appendField(std::string& out, int value) { appendTwoDigits(out, ((value % 100) + 100) % 100); }

}  // namespace

void messageDateStamp(int day, int month, int year, int hour, int minute, int second,
                      uint8_t field[kDateStampSize]) {
  std::string text;
  appendField(text, day);
  text += ' ';
  text += monthName(month);
  text += ' ';
  appendField(text, year % 100);
  text += "  ";
  appendField(text, hour);
  text += ':';
  appendField(text, minute);
  text += ':';
  appendField(text, second);
  std::memset(field, 0, kDateStampSize);
  std::memcpy(field, text.data(), text.size() < kDateStampSize - 1 ? text.size() : kDateStampSize - 1);
}

}  // namespace quorix
