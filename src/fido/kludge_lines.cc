/*
 * Appends two control lines after any text already in the string, each opened by byte 1 and closed
 * by "\r".
 */
#include "fido/kludge_lines.h"

#include "common/identification.h"
#include "common/text.h"

namespace quorix {

void appendMsgidAndPid(std::string& out, const NodeAddress& origin, uint32_t serial) {
  out += "\x01MSGID: ";
  appendAddress(out, origin);
  out += ' ';
  appendHex(out, serial, 8);
  out += "\r\x01PID: ";
  out += kIdentification;
  out += '\r';
}

}  // namespace quorix
