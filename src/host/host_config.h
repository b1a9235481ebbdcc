// The host mail processor's binary configuration file zumek.cf, as far as
// quorix reads it: the layout version, the host's own addresses (the main
// address and its AKAs) and the directories for netmail and packets. Every
// other byte is the host's and is not interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/node_address.h"

namespace quorix {

inline constexpr size_t kConfigImageSize = 12289;
inline constexpr size_t kConfigVersionOffset = 6;
inline constexpr uint8_t kConfigVersion = 1;
inline constexpr size_t kAddressTableOffset = 47;
inline constexpr int kAddressTableEntries = 50;
inline constexpr size_t kNetmailDirectoryOffset = 8997;
inline constexpr size_t kFirstPacketDirectoryOffset = 9237;
// The netmail directory's text ends where the first packet directory's
// begins: a text without a NUL in its field is not read on into the next.
inline constexpr size_t kNetmailDirectoryWidth = kFirstPacketDirectoryOffset - kNetmailDirectoryOffset;
inline constexpr size_t kFirstPacketDirectoryWidth = 80;
inline constexpr size_t kSecondPacketDirectoryOffset = 9317;

// The first 12289 bytes of the file; the bytes a shorter file lacks are zero.
struct ConfigImage {
  std::array<uint8_t, kConfigImageSize> bytes{};
};

uint8_t configVersion(const ConfigImage& image);

// Address-table entry 0-49; entry 0 is the main address.
NodeAddress configAddress(const ConfigImage& image, int entry);

// The directory texts, each up to its NUL and never past the image.
std::string_view netmailDirectory(const ConfigImage& image);
std::string_view firstPacketDirectory(const ConfigImage& image);
std::string_view secondPacketDirectory(const ConfigImage& image);

// The directory for new packets: the first when it is set, else the second.
std::string_view packetDirectory(const ConfigImage& image);

}  // namespace quorix
