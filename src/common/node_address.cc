#include "common/node_address.h"

#include "common/byte_codec.h"
#include "common/text.h"

namespace quorix {

void appendAddress(std::string& out, const NodeAddress& address) {
  appendUnsigned(out, address.zone);
  out += ':';
  appendUnsigned(out, address.net);
  out += '/';
  appendUnsigned(out, address.node);
  out += '.';
  appendUnsigned(out, address.point);
}

std::string formatAddress(const NodeAddress& address) {
  std::string text;
  appendAddress(text, address);
  return text;
}

NodeAddress loadAddress(const uint8_t* bytes) {
  NodeAddress address;
  address.zone = load16(bytes);
  address.net = load16(bytes + 2);
  address.node = load16(bytes + 4);
  address.point = load16(bytes + 6);
  return address;
}

}  // namespace quorix
