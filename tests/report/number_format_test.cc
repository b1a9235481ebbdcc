/*
 * Holds the report's number formatting against snprintf or a written-out text. The helpers turn
 * the three megabyte forms (appended to a string, padded column, unpadded) into strings, so that
 * one printf result can judge them. Chosen edge values come first, then pseudo-random ones from a
 * fixed seed, which makes a failure repeatable.
 */
#include "report/number_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace quorix {
namespace {

std::string viaPrintf(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%8.3lf", value);
  return buffer;
}

// The figure is numerator / 2^shift: 1536 prints as 0.001 with shift 20 and as 1.500 with shift
// 10.
std::string megabytes(uint64_t numerator, int shift) {
  std::string out;
  appendMegabytes(out, numerator, shift);
  return out;
}

// The data files' unpadded form: the text report's figure without its blanks.
std::string unpadded(uint32_t numerator, int shift) {
  // Must hold more than the eight padded columns: 4294967295 with shift 10 is 4194303.999, eleven
  // characters.
  char buffer[kMegabytesMax];
  TextCursor cursor(buffer);
  putMegabytes(cursor, numerator, shift);
  return std::string(buffer, cursor.at());
}

// The report columns' form, through a cursor.
std::string column(uint32_t numerator, int shift) {
  char buffer[kMegabytesMax];
  TextCursor cursor(buffer);
  putMegabytesColumn(cursor, numerator, shift);
  return std::string(buffer, cursor.at());
}

std::string trimmed(std::string text) { return text.substr(text.find_first_not_of(' ')); }

TEST(NumberFormat, MegabytesAgreeWithTheCLibrary) {
  // Exact halves (65536 bytes is 0.0625 Mb) round to the even digit.
  for (uint32_t bytes : {0u, 1u, 524u, 525u, 1023u, 1536u, 65536u, 196608u, 1048576u, 4294967295u}) {
    // Scaling a 32-bit number by a power of two is exact in a double, so printf rounds the true
    // value: 65536 gives 0.062, and 196608 (0.1875) gives 0.188.
    EXPECT_EQ(megabytes(bytes, 20), viaPrintf(bytes * 0x1p-20)) << bytes;
    EXPECT_EQ(column(bytes, 20), viaPrintf(bytes * 0x1p-20)) << bytes;
    EXPECT_EQ(column(bytes, 10), viaPrintf(bytes * 0x1p-10)) << bytes;
    EXPECT_EQ(unpadded(bytes, 10), trimmed(viaPrintf(bytes * 0x1p-10))) << bytes;
  }
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    uint32_t value = static_cast<uint32_t>(random());
    // Plain 32-bit values are seldom small, so every third one is shifted right by 0 to 31 bits.
    if (i % 3 == 0) value >>= random() % 32;
    ASSERT_EQ(megabytes(value, 20), viaPrintf(value * 0x1p-20)) << value;
    ASSERT_EQ(megabytes(value, 10), viaPrintf(value * 0x1p-10)) << value;
    ASSERT_EQ(column(value, 20), viaPrintf(value * 0x1p-20)) << value;
    ASSERT_EQ(column(value, 10), viaPrintf(value * 0x1p-10)) << value;
    ASSERT_EQ(unpadded(value, 20), trimmed(viaPrintf(value * 0x1p-20))) << value;
    ASSERT_EQ(unpadded(value, 10), trimmed(viaPrintf(value * 0x1p-10))) << value;
  }
}

TEST(NumberFormat, CountsFillElevenColumns) {
  std::string out;
  appendCount(out, 0);
  appendCount(out, 4294967295u);
  EXPECT_EQ(out, "          0 4294967295");
  // Exactly two counts wide, with no room for a NUL, so the string below is built from two
  // pointers.
  char buffer[2 * kCountWidth];
  TextCursor cursor(buffer);
  putCount(cursor, 0);
  putCount(cursor, 4294967295u);
  EXPECT_EQ(std::string(buffer, cursor.at()), out);
}

// Blank-padded numbers as "%*llu" writes them, around every power of ten
// and at the ends of 64 bits, in widths narrower and wider than the number.
TEST(NumberFormat, PaddedNumbersAgreeWithTheCLibrary) {
  std::vector<uint64_t> values = {0, UINT64_MAX, UINT64_MAX - 1, 4294967295u, 4294967296u};
  // The bound keeps power * 10 from wrapping: the last power is 10^18, and 10^19 still fits in 64
  // bits.
  for (uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10) {
    for (uint64_t v : {power - 1, power, power + 1, power * 10 - 1}) values.push_back(v);
  }
  for (uint64_t value : values) {
    for (int width : {0, 1, 4, 11, 19, 20, 24}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*llu", width, static_cast<unsigned long long>(value));
      char buffer[64];
      TextCursor cursor(buffer);
      // A width below the digit count must not cut the number: UINT64_MAX keeps its 20 digits in
      // width 4.
      cursor.putPadded(value, static_cast<size_t>(width));
      ASSERT_EQ(std::string(buffer, cursor.at()), expected) << value << " in " << width;
    }
  }
}

}  // namespace
}  // namespace quorix
