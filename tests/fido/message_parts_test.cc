#include "fido/message_parts.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

// The limit is a signed 32-bit product read as unsigned: a negative split
// size gives a limit no report reaches, 0 a limit every piece crosses.
TEST(MessageParts, SplitLimitsAndTheirPartCounts) {
  struct Case {
    int16_t splitKb;
    int part;
    uint32_t limit;
  };
  for (const Case& c : std::initializer_list<Case>{
           {16, 1, 16384}, {16, 3, 49152}, {0, 5, 0}, {-1, 1, 0xFFFFFC00u}, {32767, 2, 67106816u}}) {
    EXPECT_EQ(splitLimit(c.splitKb, c.part), c.limit) << c.splitKb << " kb, part " << c.part;
  }
  struct Parts {
    uint64_t length;
    int16_t splitKb;
    uint32_t parts;
  };
  for (const Parts& c : std::initializer_list<Parts>{{0, 16, 1},
                                                     {16384, 16, 1},
                                                     {16385, 16, 2},
                                                     {100000, 0, 1},
                                                     {100000, -5, 1},
                                                     {uint64_t{1} << 40, 1, 1u << 16}}) {
    EXPECT_EQ(expectedParts(c.length, c.splitKb), c.parts) << c.length << " bytes, " << c.splitKb << " kb";
  }
}

TEST(MessageParts, SubjectsCarryThePartFromTheSecondOn) {
  EXPECT_EQ(partSubject("node stats", 1), "node stats");
  EXPECT_EQ(partSubject("node stats", 2), "node stats [part 2]");
  EXPECT_EQ(partSubject("", 12), " [part 12]");
}

}  // namespace
}  // namespace quorix
