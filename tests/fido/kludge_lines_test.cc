#include "fido/kludge_lines.h"

#include <gtest/gtest.h>

#include "common/identification.h"

namespace quorix {
namespace {

// The MSGID names the origin with its point and the serial as eight hex
// digits, leading zeros kept; the PID names the program. Both are appended
// to what the message already holds.
TEST(KludgeLines, MsgidAndPidAfterTheTextBefore) {
  std::string out = "AREA:TRAFFIC\r";
  appendMsgidAndPid(out, NodeAddress{2, 240, 1, 7}, 0x00ABCDEFu);
  EXPECT_EQ(out, std::string("AREA:TRAFFIC\r\x01MSGID: 2:240/1.7 00abcdef\r\x01PID: ") + kIdentification + "\r");
}

}  // namespace
}  // namespace quorix
