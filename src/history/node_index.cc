/*
 * Keeps an open-addressing table with linear probing, where a slot with id 0 is empty and ends a
 * search. put looks for the key first, so a key has one slot, and grow puts every entry anew, as
 * its home depends on the table's size.
 */
#include "history/node_index.h"

#include "common/byte_hash.h"

namespace quorix {

uint64_t nameMark(std::string_view name) {
  const uint64_t hash = hashBytes(0x4E414D454D41524Bull, reinterpret_cast<const uint8_t*>(name.data()), name.size());
  return hash != 0 ? hash : 1;
}

// The mask works as a modulus because the size is a power of two: 4096, then doubled.
size_t NodeIndex::home(uint64_t key) const {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
}

NodeIndex::Node* NodeIndex::find(uint64_t key) {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = home(key);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.node.id == 0) return nullptr;
    if (slot.key == key) return &slot.node;
  }
}

void NodeIndex::put(uint64_t key, Node node) {
  if (node.id == 0) return;  // not a node the table can hold
  if (Node* known = find(key); known != nullptr) {
    *known = node;
    return;
  }
  // With 4096 slots the 3073rd node doubles the table; the free slots left let every probe end.
  if (4 * (used_ + 1) > 3 * slots_.size()) grow();  // three quarters full at most
  const size_t mask = slots_.size() - 1;
  size_t at = home(key);
  while (slots_[at].node.id != 0) at = (at + 1) & mask;
  slots_[at] = {key, node};
  ++used_;
}

void NodeIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? size_t{1} << 12 : old.size() * 2, Slot());
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.node.id != 0) put(slot.key, slot.node);
  }
}

}  // namespace quorix
