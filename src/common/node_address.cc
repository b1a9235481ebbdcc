/*
 * Converts addresses between text, the packed byte form and the four-field struct. Reading goes
 * part by part through the shared decimal reader, which stops behind the digits so that the
 * separator can be checked here. The writers build on each other, from net/node up to the full
 * form, so a change to a shorter form shows in the longer ones.
 */
#include "common/node_address.h"

#include "common/byte_codec.h"
#include "common/decimal_number.h"
#include "common/text.h"

namespace quorix {
namespace {

// Each part of an address is a 16-bit field: digits only, 0 to 65535.
constexpr NumberRules kAddressPart{0, 0xFFFF, false, false};

bool isDomainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

// On refusal `address` keeps the parts read so far: "2:70000" returns PartOutOfRange with zone 2
// set, so the result must be checked before the fields are used.
AddressRead readAddress(std::string_view text, NodeAddress& address) {
  address = NodeAddress{};
  uint16_t* fields[4] = {&address.zone, &address.net, &address.node, &address.point};
  const char separators[3] = {':', '/', '.'};
  size_t i = 0;
  for (int f = 0; f < 4; ++f) {
    if (f > 0) {
      if (i >= text.size() || text[i] != separators[f - 1]) {
        // Zone and net make an address; the node and point may be left out.
        if (f < 2) return AddressRead::Malformed;
        // Whatever stands here instead of the separator is judged below: "2:240.5" skips the node,
        // and its "." is then refused.
        break;
      }
      ++i;
    }
    int64_t part = 0;
    size_t end = 0;
    const NumberFault fault = readDecimal(text.substr(i), kAddressPart, part, end);
    if (fault == NumberFault::OutOfRange) return AddressRead::PartOutOfRange;
    if (fault != NumberFault::None) return AddressRead::Malformed;
    *fields[f] = static_cast<uint16_t>(part);
    // `end` counts from the start of the substring, not of the text.
    i += end;
  }
  if (i == text.size()) return AddressRead::Accepted;
  // A FidoNet domain may follow ("2:240/5@fidonet"); the host's files hold
  // none, so it is read and left aside.
  if (text[i] != '@' || i + 1 == text.size()) return AddressRead::Malformed;
  // An empty domain was refused above, so at least one character is checked.
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (!isDomainCharacter(text[j])) return AddressRead::Malformed;
  }
  return AddressRead::Accepted;
}

bool parseAddress(std::string_view text, NodeAddress& address) {
  return readAddress(text, address) == AddressRead::Accepted;
}

void appendNetNode(std::string& out, const NodeAddress& address) {
  appendUnsigned(out, address.net);
  out += '/';
  appendUnsigned(out, address.node);
}

void appendZoneNetNode(std::string& out, const NodeAddress& address) {
  appendUnsigned(out, address.zone);
  out += ':';
  appendNetNode(out, address);
}

void appendAddress(std::string& out, const NodeAddress& address) {
  appendZoneNetNode(out, address);
  out += '.';
  appendUnsigned(out, address.point);
}

std::string formatAddress(const NodeAddress& address) {
  std::string text;
  appendAddress(text, address);
  return text;
}

// Reads exactly eight bytes, which the caller must provide: 02 00 F0 00 7B 00 00 00 is
// 2:240/123.0.
NodeAddress loadAddress(const uint8_t* bytes) {
  NodeAddress address;
  address.zone = load16(bytes);
  address.net = load16(bytes + 2);
  address.node = load16(bytes + 4);
  address.point = load16(bytes + 6);
  return address;
}

}  // namespace quorix
