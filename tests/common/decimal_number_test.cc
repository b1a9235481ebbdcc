#include "common/decimal_number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorix {
namespace {

// What a failed read leaves in the value: what was there before.
constexpr int64_t kUnread = -7777;

struct NumberCase {
  const char* text;
  NumberRules rules;
  NumberFault fault;
  int64_t value;
};

// One reader for every number from outside: a number past its field is
// never wrapped or cut to the digits that fit, and text behind the digits
// is no number unless the caller reads on. A read that fails leaves the
// value as it was.
TEST(DecimalNumber, ReadsWithinTheFieldOrSaysWhyNot) {
  constexpr NumberRules part{0, 65535, false, false};
  constexpr NumberRules option{INT32_MIN, INT32_MAX, true, true};
  const NumberCase cases[] = {
      {"65535", part, NumberFault::None, 65535},
      {"65536", part, NumberFault::OutOfRange, kUnread},
      {"4294967301", part, NumberFault::OutOfRange, kUnread},
      {"99999999999999999999999999", part, NumberFault::OutOfRange, kUnread},
      {"-5", part, NumberFault::NoDigits, kUnread},
      {" 5", part, NumberFault::NoDigits, kUnread},
      {"", part, NumberFault::NoDigits, kUnread},
      {"5x", part, NumberFault::None, 5},  // the caller reads on behind it
      {" \t-42", option, NumberFault::None, -42},
      {"+9", option, NumberFault::None, 9},
      {"9x", option, NumberFault::TextBehind, kUnread},
      {"9 ", option, NumberFault::TextBehind, kUnread},
      {"2147483647", option, NumberFault::None, 2147483647},
      {"2147483648", option, NumberFault::OutOfRange, kUnread},
      {"-2147483648", option, NumberFault::None, INT32_MIN},
      {"-2147483649", option, NumberFault::OutOfRange, kUnread},
      {"x", option, NumberFault::NoDigits, kUnread},
      {"50", {0, 49, true, true}, NumberFault::OutOfRange, kUnread},
  };
  for (const NumberCase& c : cases) {
    int64_t value = kUnread;
    EXPECT_EQ(readDecimal(c.text, c.rules, value), c.fault) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Read on from behind the digits: `end` says where they stop.
  int64_t part0 = 0;
  size_t end = 0;
  EXPECT_EQ(readDecimal("240/5", part, part0, end), NumberFault::None);
  EXPECT_EQ(part0, 240);
  EXPECT_EQ(end, 3u);
}

}  // namespace
}  // namespace quorix
