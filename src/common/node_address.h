// A FidoNet address: zone, net, node and point, as the host stores it and
// as quorix writes it in reports, kludge lines and link filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_cursor.h"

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

// Puts the same text: at most kFormattedAddressMax characters.
inline constexpr size_t kFormattedAddressMax = 23;  // "65535:65535/65535.65535"
inline void putAddress(TextCursor& out, const NodeAddress& address) {
  out.putUnsigned(address.zone);
  out.put(':');
  out.putUnsigned(address.net);
  out.put('/');
  out.putUnsigned(address.node);
  out.put('.');
  out.putUnsigned(address.point);
}

// Appends "net/node", the two-dimensional form of SEEN-BY and PATH lines.
void appendNetNode(std::string& out, const NodeAddress& address);

// Appends "zone:net/node", the point-less form of INTL lines.
void appendZoneNetNode(std::string& out, const NodeAddress& address);

// Reads address text ("zone:net/node.point", as -link, -dest and -orig give
// it): zone and net, then optionally "/node" and ".point", each part digits
// from 0 to 65535, and at most a FidoNet domain ("@fidonet") behind; fields
// not given are 0. Anything else is refused: a part past 16 bits would be
// another node, and text behind the address no rule reads.
enum class AddressRead { Accepted, Malformed, PartOutOfRange };
AddressRead readAddress(std::string_view text, NodeAddress& address);
bool parseAddress(std::string_view text, NodeAddress& address);

// Decodes the 8-byte little-endian form used by the host's files.
NodeAddress loadAddress(const uint8_t* bytes);

}  // namespace quorix
