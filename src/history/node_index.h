// The node table as a run's snapshot looks it up: each address (packed
// into 64 bits) with its node's id and a mark of the name the table holds,
// in an open-addressing table, as a run with many changed records takes
// one look a record. The names themselves are not kept: a record's name is
// told the same by its mark (but for a chance of one in 2^64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorix {

// The mark of a name (as the node table holds it, UTF-8, or as a record
// holds it); never 0.
uint64_t nameMark(std::string_view name);

class NodeIndex {
 public:
  struct Node {
    int64_t id = 0;  // 0: no such node
    uint64_t nameMark = 0;
  };

  // The node of `key`, or nullptr.
  Node* find(uint64_t key);
  // Adds or replaces the node of `key` (`node.id` above 0).
  void put(uint64_t key, Node node);

 private:
  struct Slot {
    uint64_t key = 0;
    Node node;  // node.id 0 for an empty slot
  };
  size_t home(uint64_t key) const;
  void grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace quorix
