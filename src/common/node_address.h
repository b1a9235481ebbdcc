// A FidoNet address: zone, net, node and point, as the host stores it and
// as quorix writes it in reports, kludge lines and link filters.
#pragma once

#include <cstdint>
#include <string>

namespace quorix {

struct NodeAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

inline bool operator==(const NodeAddress& a, const NodeAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// "zone:net/node.point", the point always written (2:240/123.0).
std::string formatAddress(const NodeAddress& address);

// Appends the same text to `out` without building a temporary.
void appendAddress(std::string& out, const NodeAddress& address);

// Decodes the 8-byte little-endian form used by the host's files.
NodeAddress loadAddress(const uint8_t* bytes);

}  // namespace quorix
