/*
 * Feeds report text to the filter in pieces and checks what reaches the message: line feeds become
 * carriage returns, and a SEEN-BY: at a line start is altered even when split between pieces.
 */
#include "fido/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix {
namespace {

std::string filtered(const std::vector<std::string>& pieces) {
  MessageTextFilter filter;
  std::string out;
  // One filter takes all pieces, so a match begun in one can end in the next; finish then releases
  // text still held.
  for (const std::string& piece : pieces) filter.feed(piece, out);
  filter.finish(out);
  return out;
}

TEST(MessageText, LineEndsBecomeCarriageReturns) { EXPECT_EQ(filtered({"one\n", "two\n", "\n"}), "one\rtwo\r\r"); }

TEST(MessageText, ReportTextNeverBecomesAControlLine) {
  EXPECT_EQ(filtered({"SEEN-BY: 1/2 (2:2/2.0)\n"}), "SEEN+BY: 1/2 (2:2/2.0)\r");
  EXPECT_EQ(filtered({"x\n", "SEEN-BY:\n"}), "x\rSEEN+BY:\r");
  EXPECT_EQ(filtered({"a\rSEEN-BY: x"}), "a\rSEEN+BY: x");      // a raw carriage return starts a line
  EXPECT_EQ(filtered({"a\rSEE", "N-BY: x"}), "a\rSEEN+BY: x");  // across pieces
  EXPECT_EQ(filtered({"a SEEN-BY: x\n"}), "a SEEN-BY: x\r");    // not at a line start
  EXPECT_EQ(filtered({"SEEN-B"}), "SEEN-B");                    // held text is written at the end
  // The second SEEN follows four characters already on the line, so it is not at a line start.
  EXPECT_EQ(filtered({"SEENSEEN-BY:"}), "SEENSEEN-BY:");
  EXPECT_EQ(filtered({"\x01INTL 1:1/1 2:2/2\n"}), "@INTL 1:1/1 2:2/2\r");
  EXPECT_EQ(filtered({std::string("a\0b\n", 4)}), "ab\r");
}

TEST(MessageText, EachMessageStartsAtALineStart) {
  MessageTextFilter filter;
  std::string first;
  filter.feed("text SEE", first);
  filter.finish(first);
  std::string second;
  // The held "SEE" went out with the first message; finish also put the filter back at a line
  // start, or this would pass unaltered.
  filter.feed("SEEN-BY:", second);
  filter.finish(second);
  EXPECT_EQ(first, "text SEE");
  EXPECT_EQ(second, "SEEN+BY:");
}

}  // namespace
}  // namespace quorix
