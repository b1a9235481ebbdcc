#include "common/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix {
namespace {

// Every byte of code page 437 comes back from its UTF-8 form as it was,
// so a name kept in UTF-8 (the traffic history) reads back as the node
// file held it.
TEST(Cp437, EveryByteComesBackFromItsUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8;
  appendUtf8FromCp437(utf8, all);
  std::string back;
  EXPECT_TRUE(appendCp437FromUtf8(back, utf8));
  EXPECT_EQ(back, all);
}

// What code page 437 has no byte for, and what is not UTF-8, is a '?'.
TEST(Cp437, WhatHasNoByteIsAQuestionMark) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  for (const Case& c : {Case{"\xE2\x82\xAC", "?"},           // the euro sign
                        Case{"\xF0\x9F\x98\x80x", "????x"},  // four bytes: not one of code page 437's
                        Case{"\xC3", "?"},                   // cut short
                        Case{"\xC0\xAF", "??"},              // overlong
                        Case{"a\x80z", "a?z"}}) {            // a lone continuation byte
    std::string back;
    EXPECT_FALSE(appendCp437FromUtf8(back, c.utf8)) << c.utf8;
    EXPECT_EQ(back, c.cp437) << c.utf8;
  }
}

}  // namespace
}  // namespace quorix
