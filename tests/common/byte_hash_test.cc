#include "common/byte_hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorix {
namespace {

// A byte changed anywhere, in texts of every length through two lanes'
// rounds and their tails, changes the hash; so does one byte more.
TEST(ByteHash, EveryByteAndTheLengthCount) {
  for (size_t size = 0; size <= 70; ++size) {
    std::vector<uint8_t> bytes(size + 1);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
    const uint64_t original = hashBytes(7, bytes.data(), size);
    EXPECT_NE(hashBytes(7, bytes.data(), size + 1), original) << size;
    EXPECT_NE(hashBytes(8, bytes.data(), size), original) << size;
    for (size_t at = 0; at < size; ++at) {
      std::vector<uint8_t> changed(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
      changed[at] ^= 0x20;
      EXPECT_NE(hashBytes(7, changed.data(), size), original) << size << " at " << at;
    }
  }
}

}  // namespace
}  // namespace quorix
