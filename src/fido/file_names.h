// The names quorix gives the messages and packets it posts.
#pragma once

#include <cstdint>
#include <string>

namespace quorix {

// The file name of stored message `number`: "%d.msg" where file names have
// case, as the tossers of such systems open only lower-case names; "%d.MSG"
// where they have none, as the host names its own.
std::string netmailFileName(int number);

// The packet file name for a value: lower-case hexadecimal and ".PKT".
std::string packetFileName(uint32_t value);

}  // namespace quorix
