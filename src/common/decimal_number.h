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

// Reads the number at the start of `text` as `rules` say: None, with the
// number in `value` and `end` just behind its last digit, or why it is no
// such number (`value` is then left as it was). Below the platform there
// is no Status: this module's readers say why by a fault of their own.
[[nodiscard]] NumberFault readDecimal(std::string_view text, const NumberRules& rules, int64_t& value, size_t& end);
// The same where only the number is wanted.
[[nodiscard]] NumberFault readDecimal(std::string_view text, const NumberRules& rules, int64_t& value);

// Why a read failed, for the line that names the word: "not a number",
// "a number above 65535" ...
std::string_view numberFaultText(NumberFault fault);

}  // namespace quorix
