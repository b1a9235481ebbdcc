#include "common/decimal_number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorix {
namespace {

struct NumberCase {
  const char* text;
  NumberRules rules;
  NumberFault fault;
  int64_t value;
};

// One reader for every number from outside: a number past its field is
// never wrapped or cut to the digits that fit, and text behind the digits
// is no number unless the caller reads on.
TEST(DecimalNumber, ReadsWithinTheFieldOrSaysWhyNot) {
  constexpr NumberRules part{0, 65535, false, false};
  constexpr NumberRules option{INT32_MIN, INT32_MAX, true, true};
  const NumberCase cases[] = {
      {"65535", part, NumberFault::None, 65535},
      {"65536", part, NumberFault::OutOfRange, 65535},
      {"4294967301", part, NumberFault::OutOfRange, 65535},
      {"99999999999999999999999999", part, NumberFault::OutOfRange, 65535},
      {"-5", part, NumberFault::NoDigits, 0},
      {" 5", part, NumberFault::NoDigits, 0},
      {"", part, NumberFault::NoDigits, 0},
      {"5x", part, NumberFault::None, 5},  // the caller reads on behind it
      {" \t-42", option, NumberFault::None, -42},
      {"+9", option, NumberFault::None, 9},
      {"9x", option, NumberFault::TextBehind, 0},
      {"9 ", option, NumberFault::TextBehind, 0},
      {"2147483647", option, NumberFault::None, 2147483647},
      {"2147483648", option, NumberFault::OutOfRange, INT32_MAX},
      {"-2147483648", option, NumberFault::None, INT32_MIN},
      {"-2147483649", option, NumberFault::OutOfRange, INT32_MIN},
      {"x", option, NumberFault::NoDigits, 0},
      {"50", {0, 49, true, true}, NumberFault::OutOfRange, 49},
  };
  for (const NumberCase& c : cases) {
    const NumberRead read = readDecimal(c.text, c.rules);
    EXPECT_EQ(read.fault, c.fault) << c.text;
    EXPECT_EQ(read.value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace quorix
