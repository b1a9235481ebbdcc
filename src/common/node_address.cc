#include "common/node_address.h"

#include "common/byte_codec.h"
#include "common/text.h"

namespace quorix {
namespace {

// One "%u" conversion: blanks skipped, an optional sign, at least one
// digit; the value is kept modulo 2^16 like an unsigned field.
bool readNumber(std::string_view text, size_t& i, uint16_t& value) {
  size_t j = i;
  while (j < text.size() && (text[j] == ' ' || (text[j] >= '\t' && text[j] <= '\r'))) ++j;
  bool negative = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
  if (j >= text.size() || text[j] < '0' || text[j] > '9') return false;
  uint32_t number = 0;
  for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
    number = number * 10u + static_cast<uint32_t>(text[j] - '0');
  }
  if (negative) number = 0u - number;
  value = static_cast<uint16_t>(number);
  i = j;
  return true;
}

}  // namespace

bool parseAddress(std::string_view text, NodeAddress& address) {
  address = NodeAddress{};
  uint16_t* fields[4] = {&address.zone, &address.net, &address.node, &address.point};
  const char separators[3] = {':', '/', '.'};
  size_t i = 0;
  int read = 0;
  for (int f = 0; f < 4; ++f) {
    if (f > 0) {
      if (i >= text.size() || text[i] != separators[f - 1]) break;
      ++i;
    }
    if (!readNumber(text, i, *fields[f])) break;
    ++read;
  }
  return read >= 2;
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

NodeAddress loadAddress(const uint8_t* bytes) {
  NodeAddress address;
  address.zone = load16(bytes);
  address.net = load16(bytes + 2);
  address.node = load16(bytes + 4);
  address.point = load16(bytes + 6);
  return address;
}

}  // namespace quorix
