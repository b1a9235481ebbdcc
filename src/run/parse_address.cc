#include "run/parse_address.h"

#include <cstdint>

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

}  // namespace quorix
