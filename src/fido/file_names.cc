/*
 * Turns numbers into file names; only the message extension follows the host's case rule, while
 * packets get ".PKT" everywhere.
 */
#include "fido/file_names.h"

#include "common/text.h"
#include "platform/path.h"

namespace quorix {

std::string netmailFileName(int number) {
  std::string name;
  appendSigned(name, number);
  name += namesHaveCase() ? ".msg" : ".MSG";
  return name;
}

std::string packetFileName(uint32_t value) {
  std::string name;
  appendHex(name, value, 1);
  name += ".PKT";
  return name;
}

}  // namespace quorix
