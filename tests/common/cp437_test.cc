// Code page 437 and UTF-8: a name turned into UTF-8 (as the history stores
// it) comes back byte for byte; what code page 437 cannot hold is '?'.
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(Cp437, EveryByteComesBackFromItsUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8;
  appendUtf8FromCp437(utf8, all);
  std::string back;
  appendCp437FromUtf8(back, utf8);
  EXPECT_EQ(back, all);
}

TEST(Cp437, WhatItCannotHoldIsAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"\xe2\x82\xac 5", "? 5"},      // the euro sign: no byte of code page 437
      {"\xf0\x9f\x98\x80x", "?x"},    // a character past 16 bits
      {"a\xff" "b", "a?b"},           // a byte that begins no UTF-8
      {"a\xc3", "a?"},                // a sequence cut at the end
      {"\xc3(x", "?(x"},              // a lead byte without its continuation
      {"\x1b[0m", "\x1b[0m"},         // a byte below 0x80 stays as it is
  };
  for (const Case& c : cases) {
    std::string out;
    appendCp437FromUtf8(out, c.utf8);
    EXPECT_EQ(out, c.cp437) << c.utf8;
  }
}

}  // namespace
}  // namespace quorix
