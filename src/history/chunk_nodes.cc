/*
 * Turns a chunk's node records into a flat run of 24-byte entries and back, each three 64-bit
 * words in the order key, mark, id.
 */
#include "history/chunk_nodes.h"

#include "common/byte_codec.h"

namespace quorix {
namespace {

constexpr size_t kEntrySize = 24;

void append64(std::vector<uint8_t>& out, uint64_t value) {
  uint8_t bytes[8];
  store64(bytes, value);
  out.insert(out.end(), bytes, bytes + 8);
}

}  // namespace

void encodeChunkNodes(const std::vector<ChunkNode>& nodes, std::vector<uint8_t>& out) {
  out.reserve(out.size() + nodes.size() * kEntrySize);
  for (const ChunkNode& node : nodes) {
    append64(out, node.key);
    append64(out, node.mark);
    append64(out, static_cast<uint64_t>(node.id));
  }
}

// Whole entries only: 48 bytes give two nodes, 50 give false. An empty BLOB with a non-null
// pointer decodes to no nodes and succeeds.
bool decodeChunkNodes(const uint8_t* bytes, size_t size, std::vector<ChunkNode>& nodes) {
  nodes.clear();
  if (bytes == nullptr || size % kEntrySize != 0) return false;
  nodes.resize(size / kEntrySize);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint8_t* at = bytes + i * kEntrySize;
    nodes[i] = {load64(at), load64(at + 8), static_cast<int64_t>(load64(at + 16))};
  }
  return true;
}

}  // namespace quorix
