/*
 * Reads a decimal number in one pass: blanks and a sign if the rules allow them, then digits, then
 * the checks against the rules. `value` is written last, after the checks have passed, while `end`
 * is set on both the failing and the succeeding paths, so a caller can see where reading stopped.
 */
#include "common/decimal_number.h"

namespace quorix {
namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NumberFault readDecimal(std::string_view text, const NumberRules& rules, int64_t& value, size_t& end) {
  size_t i = 0;
  bool negative = false;
  if (rules.blanksAndSign) {
    while (i < text.size() && isBlank(text[i])) ++i;
    // One sign at most: "+-5" stops at the minus with NoDigits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  }
  if (i >= text.size() || !isDigit(text[i])) {
    end = i;
    return NumberFault::NoDigits;
  }
  // The magnitude is held below a bound far above any field's range, so
  // however many digits follow, nothing wraps: past the bound the number
  // is out of range whatever comes after.
  constexpr uint64_t kBound = uint64_t{1} << 62;
  uint64_t magnitude = 0;
  bool beyond = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    // Further digits are still stepped over, so `end` lies behind the whole run of them.
    if (beyond) continue;
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude >= kBound) beyond = true;
  }
  end = i;
  const int64_t number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // Text behind is reported before the range: with a maximum of 9, "12x" is TextBehind, not
  // OutOfRange.
  if (rules.wholeText && i < text.size()) return NumberFault::TextBehind;
  if (beyond || number < rules.min || number > rules.max) return NumberFault::OutOfRange;
  value = number;
  return NumberFault::None;
}

NumberFault readDecimal(std::string_view text, const NumberRules& rules, int64_t& value) {
  size_t end = 0;
  return readDecimal(text, rules, value, end);
}

std::string_view numberFaultText(NumberFault fault) {
  switch (fault) {
    case NumberFault::None: return "";
    case NumberFault::NoDigits: return "not a number";
    case NumberFault::OutOfRange: return "a number beyond its range";
    case NumberFault::TextBehind: return "a number with text behind it";
  }
  return "";
}

}  // namespace quorix
