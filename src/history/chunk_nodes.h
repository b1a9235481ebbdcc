// Which node each record of a chunk of the node file is, as chunk_nodes
// keeps it: a run that finds a chunk changed takes its records' node ids
// from here, not from the node table, where the record's address and name
// are as they were. A BLOB of a chunk's records in the file's order, 24
// bytes each, little-endian:
//
//   key   the record's address, packed (zone, net, node, point: 16 bits
//         each, zone highest)
//   mark  nameMark (history/node_index.h) of its name field as the file
//         holds it (0: the record does not count, its address being an
//         earlier record's)
//   id    its node's id (0 where it does not count)
//
// A row stays true while the node table keeps its names and ids: its
// `run` not before the one in meta's nodes_changed. The bytes come from a
// file anything may have written: a BLOB of another size is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorix {

struct ChunkNode {
  uint64_t key = 0;
  uint64_t mark = 0;
  int64_t id = 0;
};

void encodeChunkNodes(const std::vector<ChunkNode>& nodes, std::vector<uint8_t>& out);
// False, with `nodes` empty, for bytes that are not such a BLOB.
bool decodeChunkNodes(const uint8_t* bytes, size_t size, std::vector<ChunkNode>& nodes);

}  // namespace quorix
