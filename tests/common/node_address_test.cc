#include "common/node_address.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorix {
namespace {

struct AddressCase {
  const char* text;
  bool accepted;
  NodeAddress address;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class ParseAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddressTable, ReadsAsFarAsThePatternGoes) {
  NodeAddress address{9, 9, 9, 9};
  EXPECT_EQ(parseAddress(GetParam().text, address), GetParam().accepted) << GetParam().text;
  EXPECT_EQ(address, GetParam().address) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseAddressTable,
                         ::testing::Values(AddressCase{"2:240/5.1", true, {2, 240, 5, 1}},
                                           AddressCase{"2:240/5", true, {2, 240, 5, 0}},
                                           AddressCase{"2:240", true, {2, 240, 0, 0}},
                                           AddressCase{"2:240/x", true, {2, 240, 0, 0}},
                                           AddressCase{"2:240/5.1@fidonet", true, {2, 240, 5, 1}},
                                           AddressCase{"240/5", false, {240, 0, 0, 0}},
                                           AddressCase{"2:x", false, {2, 0, 0, 0}},
                                           AddressCase{"", false, {}},
                                           AddressCase{"0:240/5", true, {0, 240, 5, 0}},
                                           AddressCase{" 2: 240/ 5", true, {2, 240, 5, 0}},
                                           AddressCase{"65537:1", true, {1, 1, 0, 0}}));

}  // namespace
}  // namespace quorix
