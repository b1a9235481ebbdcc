/*
 * Reads the version, addresses and directory texts out of a configuration image at fixed offsets,
 * changing nothing in it.
 */
#include "host/host_config.h"

#include "common/text.h"

namespace quorix {

uint8_t configVersion(const ConfigImage& image) { return image.bytes[kConfigVersionOffset]; }

NodeAddress configAddress(const ConfigImage& image, int entry) {
  // Outside 0-49 the result is a default address, and the table is not read.
  if (entry < 0 || entry >= kAddressTableEntries) return {};
  // Entries lie 8 bytes apart: entry 2 begins at 47 + 16 = 63.
  return loadAddress(image.bytes.data() + kAddressTableOffset + 8 * static_cast<size_t>(entry));
}

namespace {

std::string_view textFrom(const ConfigImage& image, size_t offset, size_t width) {
  return fieldText(image.bytes.data() + offset, width);
}

}  // namespace

std::string_view netmailDirectory(const ConfigImage& image) {
  return textFrom(image, kNetmailDirectoryOffset, kNetmailDirectoryWidth);
}

std::string_view firstPacketDirectory(const ConfigImage& image) {
  return textFrom(image, kFirstPacketDirectoryOffset, kFirstPacketDirectoryWidth);
}

std::string_view secondPacketDirectory(const ConfigImage& image) {
  // This field has no width of its own, so it may run to the image's end: 12289 - 9317 = 2972
  // bytes.
  return textFrom(image, kSecondPacketDirectoryOffset, kConfigImageSize - kSecondPacketDirectoryOffset);
}

std::string_view packetDirectory(const ConfigImage& image) {
  std::string_view first = firstPacketDirectory(image);
  return first.empty() ? secondPacketDirectory(image) : first;
}

}  // namespace quorix
