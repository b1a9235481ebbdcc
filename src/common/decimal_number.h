// The one reader of decimal numbers that quorix takes from outside: option
// values (-split, -orig's index), each part of an address, numbers in the
// names of its own files. It knows the range of the field the number is
// for and says why a text is no such number: a number past the range is
// never taken modulo the field or cut to the digits that fit, and digits
// with text behind them are no number unless the caller reads on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorix {

enum class NumberFault {
  None,
  NoDigits,    // no digit where the number begins
  OutOfRange,  // beyond the field's range
  TextBehind,  // digits, then text that is no part of the number
};

struct NumberRules {
  int64_t min = 0;
  int64_t max = 0;
  // Leading blanks and a sign, as the options' numbers are read; without,
  // the number is digits only.
  bool blanksAndSign = false;
  // Nothing may follow the digits; otherwise the read ends behind them and
  // the caller goes on from there (the ":" of an address).
  bool wholeText = true;
};

struct NumberRead {
  int64_t value = 0;  // the number when `fault` is None
  size_t end = 0;     // just behind the last digit read
  NumberFault fault = NumberFault::None;
  bool ok() const { return fault == NumberFault::None; }
};

NumberRead readDecimal(std::string_view text, const NumberRules& rules);

// Why a read failed, for the line that names the word: "not a number",
// "a number above 65535" ...
std::string_view numberFaultText(NumberFault fault);

}  // namespace quorix
