// Writes host files - zumek.cf and zumek.nd - from plain values: the sample
// host of `make run`, and the fixtures of the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/node_address.h"
#include "host/node_record.h"

namespace quorix::sample {

struct Traffic {
  std::array<uint32_t, 8> messages{};
  std::array<uint32_t, 8> bytes{};
  uint32_t since = 0;
};

struct Node {
  NodeAddress address;
  std::string name;  // written as it is; longer than 108 bytes fills the field without a NUL
  Traffic in;
  Traffic out;
};

struct Host {
  uint8_t version = 1;
  std::array<NodeAddress, 50> addresses{};
  std::string netmailDirectory;
  std::string firstPacketDirectory;
  std::string secondPacketDirectory;
  std::vector<Node> nodes;
};

// The configuration image, 12289 bytes; the host's own bytes hold a pattern.
std::vector<uint8_t> configBytes(const Host& host);

// One record; bytes that belong to the host hold a pattern, so tests can
// see that they pass through unchanged.
NodeRecord nodeRecord(const Node& node);

std::vector<uint8_t> nodeFileBytes(const Host& host);

// A host with varied traffic: nodes and points, a long name, a quiet node.
// Its netmail and packet directories lie below `directory`.
Host sampleHost(const std::string& directory);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes zumek.cf and zumek.nd into `directory` and creates the netmail
// and packet directories the host names (relative ones in `directory`).
bool writeHost(const Host& host, const std::string& directory);

}  // namespace quorix::sample
