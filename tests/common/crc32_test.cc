#include "common/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorix {
namespace {

// The bitwise CRC-32 of zip and PNG, one byte at a time.
uint32_t referenceCrc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, MatchesTheStandardCheckValueAndABitwiseReference) {
  EXPECT_EQ(crc32Update(0, "", 0), 0u);
  EXPECT_EQ(crc32Update(0, "123456789", 9), 0xCBF43926u);
  std::mt19937 random(3);
  std::string bytes(10007, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  for (size_t length : {1u, 7u, 8u, 9u, 63u, 10007u}) {
    std::string part = bytes.substr(0, length);
    EXPECT_EQ(crc32Update(0, part.data(), part.size()), referenceCrc(part)) << length;
  }
  // Continuing over pieces gives the CRC of the whole.
  uint32_t crc = crc32Update(0, bytes.data(), 4001);
  crc = crc32Update(crc, bytes.data() + 4001, bytes.size() - 4001);
  EXPECT_EQ(crc, referenceCrc(bytes));
}

}  // namespace
}  // namespace quorix
