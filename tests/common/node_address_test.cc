/*
 * Runs a table of texts through readAddress, checking the result code first and the address only
 * where the text was accepted. Node and point may be left out and count as 0, leading zeros change
 * nothing, and a domain behind @ leaves no trace in the address.
 */
#include "common/node_address.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

struct AddressCase {
  const char* text;
  AddressRead read;
  NodeAddress address;
};

// Each part is a 16-bit field: past it, or with text behind the address
// that no rule reads, the address is refused, never read as another node.
TEST(NodeAddress, PartsAreSixteenBitsAndNothingFollows) {
  // Cut to 16 bits, each out-of-range row would pass for 2:240/5: 65541 - 65536 = 5, 65538 - 65536
  // = 2, 4294967301 = 65536 * 65536 + 5, and point 65536 gives 0.
  const AddressCase cases[] = {
      {"2:240/5", AddressRead::Accepted, {2, 240, 5, 0}},
      {"02:0240/005.0", AddressRead::Accepted, {2, 240, 5, 0}},
      {"2:240", AddressRead::Accepted, {2, 240, 0, 0}},
      {"65535:65535/65535.65535", AddressRead::Accepted, {65535, 65535, 65535, 65535}},
      {"2:240/5@fidonet", AddressRead::Accepted, {2, 240, 5, 0}},
      {"2:240/65541", AddressRead::PartOutOfRange, {}},
      {"2:240/5.65536", AddressRead::PartOutOfRange, {}},
      {"65538:240/5", AddressRead::PartOutOfRange, {}},
      {"2:240/4294967301", AddressRead::PartOutOfRange, {}},
      {"2:240/-65531", AddressRead::Malformed, {}},
      {"2:240/5x", AddressRead::Malformed, {}},
      {"2:240/5 ", AddressRead::Malformed, {}},
      {"2:240/5,2:240/7", AddressRead::Malformed, {}},
      {"2:240/", AddressRead::Malformed, {}},
      {"2:240/5.", AddressRead::Malformed, {}},
      {"2:240/5@", AddressRead::Malformed, {}},
      {"2:240/5@a b", AddressRead::Malformed, {}},
      {"2:x", AddressRead::Malformed, {}},
      {"", AddressRead::Malformed, {}},
      {"0:240/5", AddressRead::Accepted, {0, 240, 5, 0}},
      {"2: 240/ 5", AddressRead::Malformed, {}},
      {"240/5", AddressRead::Malformed, {}},
      {" 2:240/5", AddressRead::Malformed, {}},
  };
  for (const AddressCase& c : cases) {
    NodeAddress address;
    EXPECT_EQ(readAddress(c.text, address), c.read) << c.text;
    // The {} of a refused row stands for no expected value, so it is not compared.
    if (c.read == AddressRead::Accepted) {
      EXPECT_EQ(address, c.address) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorix
