/*
 * Checks that addresses and directories are read from the right places in the host's binary
 * configuration, and that reading stays inside the fixed-size image even when its content is
 * nonsense.
 */
#include "host/host_config.h"

#include <gtest/gtest.h>

#include "sample_host.h"

namespace quorix {
namespace {

// Input longer than the image is cut, as the array behind it can't grow.
ConfigImage imageOf(const std::vector<uint8_t>& bytes) {
  ConfigImage image;
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), kConfigImageSize)),
            image.bytes.begin());
  return image;
}

TEST(HostConfig, FieldsAtTheirOffsets) {
  sample::Host host = sample::sampleHost("/fido");
  ConfigImage image = imageOf(sample::configBytes(host));
  EXPECT_EQ(configVersion(image), 1);
  EXPECT_EQ(configAddress(image, 0), (NodeAddress{2, 240, 1, 0}));
  EXPECT_EQ(configAddress(image, 3), (NodeAddress{21, 1, 101, 0}));
  EXPECT_EQ(configAddress(image, 49), (NodeAddress{3, 633, 260, 5}));
  EXPECT_EQ(configAddress(image, 2), (NodeAddress{}));
  EXPECT_EQ(netmailDirectory(image), "/fido/netmail");
  EXPECT_EQ(packetDirectory(image), "/fido/outbound");
  // With the first packet directory empty, the second one is used.
  host.firstPacketDirectory.clear();
  EXPECT_EQ(packetDirectory(imageOf(sample::configBytes(host))), "/fido/secure");
}

// An image full of 'x' holds no terminator, so only the field widths can end a path.
TEST(HostConfig, PathsNeverRunPastTheImage) {
  ConfigImage image;
  image.bytes.fill('x');
  EXPECT_EQ(netmailDirectory(image).size(), 240u);  // its field: the next begins at 9237
  EXPECT_EQ(firstPacketDirectory(image).size(), kFirstPacketDirectoryWidth);
  EXPECT_EQ(secondPacketDirectory(image).size(), kConfigImageSize - kSecondPacketDirectoryOffset);
  // Index 50 is past the last address, so it gives the default one and not one made of 'x' bytes.
  EXPECT_EQ(configAddress(image, 50), NodeAddress{});
}

}  // namespace
}  // namespace quorix
