// A set of message serials held compactly: sorted, each block of serials
// stored as its first value and the varint differences to the ones after
// it. The serials a run must keep off - those of the serial book within
// seven days and its own - are mostly substitutes numbered on one after
// another (64 apart), a byte each here instead of four, so a run holds a
// book of a million entries in about a megabyte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorix {

class SerialSet {
 public:
  bool contains(uint32_t serial) const;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The bytes its serials take.
  size_t deltaBytes() const { return deltas_.size(); }
  size_t bytesHeld() const { return deltas_.capacity() + (firsts_.capacity() + starts_.capacity()) * sizeof(uint32_t); }

  // Walks the set in increasing order.
  class Cursor {
   public:
    explicit Cursor(const SerialSet& set) : set_(&set) {}
    // False past the last serial.
    bool next(uint32_t& serial);

   private:
    const SerialSet* set_;
    size_t index_ = 0;
    size_t offset_ = 0;
    uint32_t last_ = 0;
  };

 private:
  friend class SerialSetBuilder;
  friend class SerialSetCounter;
  static constexpr size_t kBlock = 128;
  std::vector<uint8_t> deltas_;   // each block's differences after its first value
  std::vector<uint32_t> firsts_;  // each block's first serial
  std::vector<uint32_t> starts_;  // where each block's differences begin in `deltas_`
  size_t size_ = 0;
};

// Builds a set from serials given in increasing order; a repeat of the
// last one is dropped.
class SerialSetBuilder {
 public:
  // Room made at once for about `serials` serials in about `deltaBytes`
  // bytes: a set built from sets of known size does not grow by doubling.
  void reserve(size_t serials, size_t deltaBytes);
  void add(uint32_t serial);
  SerialSet finish();

 private:
  void putVarint(uint32_t value);
  SerialSet set_;
  uint32_t last_ = 0;
};

// Counts what a builder given the same serials would hold, storing none:
// a set built from others is made room for exactly once, as merging them
// can take more bytes than theirs (a serial between two others splits a
// difference in two) and growing by doubling would hold three times them.
class SerialSetCounter {
 public:
  void add(uint32_t serial);
  size_t serials() const { return serials_; }
  size_t deltaBytes() const { return deltaBytes_; }

 private:
  size_t serials_ = 0;
  size_t deltaBytes_ = 0;
  uint32_t last_ = 0;
};

// Gathers serials in any order, a piece at a time sorted into a set of its
// own, and merges the pieces into one set at the end: never more than a
// piece of them held as plain 4-byte values.
class SerialSetSorter {
 public:
  void add(uint32_t serial);
  SerialSet finish();

 private:
  void seal();
  static constexpr size_t kPiece = 1u << 15;
  std::vector<uint32_t> piece_;
  std::vector<SerialSet> sealed_;
};

// The serials of `a` not in `b`, and the serials in either.
SerialSet serialSetDifference(const SerialSet& a, const SerialSet& b);
SerialSet serialSetUnion(const SerialSet& a, const SerialSet& b);

}  // namespace quorix
