/*
 * Turns plain host values into the bytes of the two host files and writes them to disk. Both
 * images start as a fixed pattern that depends only on each byte's position, and the known fields
 * are then stored over it. The same Host therefore gives the same bytes each time, so a caller can
 * compare a file on disk with a fresh image. writeHost makes the directories before it writes
 * either file.
 */
#include "sample_host.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/byte_codec.h"
#include "host/host_config.h"
#include "host/host_directory.h"

namespace quorix::sample {
namespace {

void storeAddress(uint8_t* p, const NodeAddress& a) {
  store16(p, a.zone);
  store16(p + 2, a.net);
  store16(p + 4, a.node);
  store16(p + 6, a.point);
}

// Zero-fills the field, then copies at most width - 1 bytes, so a NUL always ends it: a 300-byte
// path in a 240-byte field keeps its first 239. width must be at least 1, or the subtraction
// wraps.
void storeText(uint8_t* p, size_t width, const std::string& text) {
  std::memset(p, 0, width);
  std::memcpy(p, text.data(), text.size() < width - 1 ? text.size() : width - 1);
}

void storeTraffic(uint8_t* block, const Traffic& t) {
  for (int s = 0; s < 8; ++s) {
    store32(block + kBlockMessagesOffset + 4 * s, t.messages[s]);
    store32(block + kBlockBytesOffset + 4 * s, t.bytes[s]);
  }
  store32(block + kBlockSinceOffset, t.since);
}

// Slot s gets s + 1 times the base, so with a nonzero base a mixed-up slot shows: 12 messages
// become 12, 24 and so on up to 96.
Traffic traffic(uint32_t messages, uint32_t bytes, uint32_t since) {
  Traffic t;
  for (int s = 0; s < 8; ++s) {
    t.messages[s] = messages * static_cast<uint32_t>(s + 1);
    t.bytes[s] = bytes * static_cast<uint32_t>(s + 1);
  }
  t.since = since;
  return t;
}

}  // namespace

std::vector<uint8_t> configBytes(const Host& host) {
  std::vector<uint8_t> bytes(kConfigImageSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
  bytes[kConfigVersionOffset] = host.version;
  // host.addresses has 50 entries, so kAddressTableEntries must not exceed that; each takes the 8
  // bytes storeAddress writes.
  for (int n = 0; n < kAddressTableEntries; ++n) {
    storeAddress(bytes.data() + kAddressTableOffset + 8 * n, host.addresses[n]);
  }
  storeText(bytes.data() + kNetmailDirectoryOffset, 240, host.netmailDirectory);
  storeText(bytes.data() + kFirstPacketDirectoryOffset, kFirstPacketDirectoryWidth, host.firstPacketDirectory);
  storeText(bytes.data() + kSecondPacketDirectoryOffset, 240, host.secondPacketDirectory);
  return bytes;
}

NodeRecord nodeRecord(const Node& node) {
  NodeRecord record;
  for (size_t i = 0; i < kNodeRecordSize; ++i) record.bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 13));
  storeAddress(record.bytes.data(), node.address);
  // Unlike storeText, this leaves the pattern behind the NUL: "Joe Sysop" fills bytes 0 to 8 of
  // the field, byte 9 is the NUL and 10 to 108 keep the pattern, so a reader must stop at the NUL.
  size_t length = node.name.size() < 109 ? node.name.size() : 109;
  std::memcpy(record.bytes.data() + kNameOffset, node.name.data(), length);
  if (length < 109) record.bytes[kNameOffset + length] = 0;
  storeTraffic(record.bytes.data() + kInboundOffset, node.in);
  storeTraffic(record.bytes.data() + kOutboundOffset, node.out);
  return record;
}

std::vector<uint8_t> nodeFileBytes(const Host& host) {
  std::vector<uint8_t> bytes;
  for (const Node& node : host.nodes) {
    NodeRecord record = nodeRecord(node);
    bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
  }
  return bytes;
}

Host sampleHost(const std::string& directory) {
  Host host;
  // Entry 2 stays unset between used ones and 49 is the last slot, so a reader that stops at the
  // first gap misses addresses.
  host.addresses[0] = {2, 240, 1, 0};
  host.addresses[1] = {2, 240, 1, 1};
  host.addresses[3] = {21, 1, 101, 0};
  host.addresses[49] = {3, 633, 260, 5};
  host.netmailDirectory = directory + "/netmail";
  host.firstPacketDirectory = directory + "/outbound";
  host.secondPacketDirectory = directory + "/secure";
  const uint32_t since = 1766361600;  // 22 Dec 2025 00:00:00 UTC
  host.nodes = {
      {{2, 240, 5, 0}, "Joe Sysop", traffic(12, 48213, since), traffic(9, 30117, since + 3600)},
      {{2, 240, 5, 1}, "Anna Point", traffic(3, 1536, since), traffic(1, 1023, since + 60)},
      {{2, 240, 123, 0}, "Some Node", traffic(140, 2113450, since), traffic(155, 1897000, since)},
      {{2, 2400, 12345, 0},
       "A Node With A Rather Long Name For Reports",
       traffic(7, 65536, since),
       traffic(4, 1048576, since)},
      {{2, 240, 7, 0}, "Quiet Node", Traffic{{}, {}, since}, Traffic{{}, {}, since}},
      {{3, 633, 260, 0}, "Zone Three Hub", traffic(1020, 9876543, since), traffic(998, 8765432, since)},
  };
  return host;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool writeHost(const Host& host, const std::string& directory) {
  // Directory errors are dropped here; without the host directory, the file write below fails and
  // the result is false.
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  // Where quorix looks for them: relative ones in the host directory.
  for (const std::string* dir : {&host.netmailDirectory, &host.firstPacketDirectory, &host.secondPacketDirectory}) {
    if (!dir->empty()) std::filesystem::create_directories(hostFilePath(directory, *dir), ignored);
  }
  return writeFile(directory + "/zumek.cf", configBytes(host)) &&
         writeFile(directory + "/zumek.nd", nodeFileBytes(host));
}

}  // namespace quorix::sample
