// A configuration file of any bytes: the image and every field read from
// it stay within its 12289 bytes.
#include <algorithm>
#include <cstdlib>

#include "host/host_config.h"

// Copies the fuzzer's bytes into a fixed-size image, reads version, addresses and directory texts
// back from it, and aborts when a result breaks its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  ConfigImage image;
  std::copy(data, data + std::min(size, kConfigImageSize), image.bytes.begin());
  volatile uint8_t version = configVersion(image);
  (void)version;
  // Runs from one before the first entry to one past the last; both must give a default address.
  for (int entry = -1; entry <= kAddressTableEntries; ++entry) {
    NodeAddress a = configAddress(image, entry);
    if ((entry < 0 || entry >= kAddressTableEntries) && !(a == NodeAddress{})) std::abort();
  }
  // The view must point into the image itself and hold no NUL.
  auto inside = [&](std::string_view text) {
    const char* begin = reinterpret_cast<const char*>(image.bytes.data());
    return text.data() >= begin && text.data() + text.size() <= begin + kConfigImageSize &&
           text.find('\0') == std::string_view::npos;
  };
  if (!inside(netmailDirectory(image)) || !inside(secondPacketDirectory(image)) || !inside(packetDirectory(image)))
    std::abort();
  if (firstPacketDirectory(image).size() > kFirstPacketDirectoryWidth) std::abort();
  return 0;
}
