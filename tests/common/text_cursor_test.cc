/*
 * Lets a TextCursor write numbers into a small buffer and compares the characters with snprintf's
 * output for the same value, plain and padded to five digits.
 */
#include "common/text_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorix {
namespace {

template <typename Put>
std::string written(Put put) {
  char buffer[64];
  TextCursor cursor(buffer);
  put(cursor);
  // at() is where writing stopped, so the string needs no terminating zero.
  return std::string(buffer, cursor.at());
}

// Every digit count, and the edges where a count changes, as printf writes them.
TEST(TextCursor, NumbersAsPrintfWritesThem) {
  std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, 101, 4294967295u, UINT64_MAX};
  for (uint64_t power = 10; power <= 10000000000000000000u; power *= 10) {
    values.push_back(power - 1);
    values.push_back(power);
    // 10^19 is the last power of ten in 64 bits: times ten it wraps to 7766279631452241920, which
    // the loop condition would still let through.
    if (power == 10000000000000000000u) break;
  }
  for (uint64_t value : values) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(value));
    EXPECT_EQ(written([&](TextCursor& c) { c.putUnsigned(value); }), expected);
    // Five is a minimum width: 9 gives 00009, 4294967295 keeps its ten digits.
    std::snprintf(expected, sizeof expected, "%05llu", static_cast<unsigned long long>(value));
    EXPECT_EQ(written([&](TextCursor& c) { c.putZeroPadded(value, 5); }), expected);
  }
  EXPECT_EQ(written([](TextCursor& c) {
              c.putTwoDigits(7);
              c.put(':');
              c.putTwoDigits(42);
            }),
            "07:42");
}

}  // namespace
}  // namespace quorix
