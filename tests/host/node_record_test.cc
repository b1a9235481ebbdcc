#include "host/node_record.h"

#include <gtest/gtest.h>

#include <string>

#include "reset_check.h"
#include "sample_host.h"

namespace quorix {
namespace {

TEST(NodeRecord, NameWithoutNulEndsAtOffset116) {
  sample::Node node;
  node.name = std::string(150, 'N');
  NodeRecord record = sample::nodeRecord(node);
  EXPECT_EQ(recordName(record), std::string(108, 'N'));
}

// The reset of one record: both traffic blocks zero, each stamped with its
// own time, and the host's bytes around them (the address and name before,
// the pattern after) as they were.
TEST(NodeRecord, ClearingTheTrafficBlocksKeepsEveryOtherByte) {
  sample::Node node;
  node.address = {2, 240, 5, 1};
  node.name = "Joe Sysop";
  node.in = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, 1000};
  node.out = {{8, 7, 6, 5, 4, 3, 2, 1}, {16, 15, 14, 13, 12, 11, 10, 9}, 2000};
  NodeRecord record = sample::nodeRecord(node);
  const std::string before(record.bytes.begin(), record.bytes.end());
  clearTrafficBlocks(record, 0x12345678u, 0x12345678u);
  EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()), resetNodeFile(before, 0x12345678u));
  clearTrafficBlocks(record, 7, 9);
  EXPECT_EQ(recordSince(record, Direction::In), 7u);
  EXPECT_EQ(recordSince(record, Direction::Out), 9u);
  EXPECT_EQ(recordAddress(record), (NodeAddress{2, 240, 5, 1}));
  EXPECT_EQ(recordName(record), "Joe Sysop");
}

}  // namespace
}  // namespace quorix
