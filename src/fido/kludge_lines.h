// The kludge lines every message quorix writes carries, netmail and
// echomail alike: the MSGID that tossers use to tell one message from
// another, and the PID that names the program.
#pragma once

#include <cstdint>
#include <string>

#include "common/node_address.h"

namespace quorix {

// Appends "\x01MSGID: <origin> <serial as 8 hex digits>\r\x01PID: <identification>\r".
void appendMsgidAndPid(std::string& out, const NodeAddress& origin, uint32_t serial);

}  // namespace quorix
