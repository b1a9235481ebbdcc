/*
 * Keeps sets of 32-bit serials as sorted, delta-coded blocks, and builds them from ordered or
 * unordered input. A builder appends increasing serials; a sorter cuts unordered input into
 * pieces, sorts each into a set through the builder and merges them when finished. Difference and
 * union walk two sets in step through cursors. Merge, difference and union run twice over the same
 * input, first into a counter and then into a builder with room reserved, so both sinks must drop
 * the same repeats and cost each delta alike.
 */
#include "fido/serial_set.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace quorix {
namespace {

// Low seven bits come first. Reading stops at the end of the bytes or after five of them, enough
// for 32 bits, and leaves `offset` at the next varint.
uint32_t readVarint(const std::vector<uint8_t>& bytes, size_t& offset) {
  uint32_t value = 0;
  for (int shift = 0; offset < bytes.size() && shift < 35; shift += 7) {
    const uint8_t byte = bytes[offset++];
    value |= static_cast<uint32_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

}  // namespace

// A binary search picks the last block whose first serial is not above the one sought, then only
// that block is decoded. With serials 64, 128, 192, 256 in it, a search for 200 stops at 256 and
// answers false.
bool SerialSet::contains(uint32_t serial) const {
  auto after = std::upper_bound(firsts_.begin(), firsts_.end(), serial);
  if (after == firsts_.begin()) return false;
  const size_t block = static_cast<size_t>(after - firsts_.begin()) - 1;
  uint32_t value = firsts_[block];
  if (value == serial) return true;
  size_t offset = starts_[block];
  // The last block may be partly filled, so the set's size bounds it too.
  const size_t end = std::min(size_, (block + 1) * kBlock);
  for (size_t i = block * kBlock + 1; i < end; ++i) {
    value += readVarint(deltas_, offset);
    if (value >= serial) return value == serial;
  }
  return false;
}

void SerialSetBuilder::putVarint(uint32_t value) {
  while (value >= 0x80) {
    // The cast keeps the low eight bits, the top one set to say more follow: 300 becomes 0xAC
    // 0x02.
    set_.deltas_.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  set_.deltas_.push_back(static_cast<uint8_t>(value));
}

void SerialSetBuilder::add(uint32_t serial) {
  // The size test lets serial 0 in as the first. Dropping repeats keeps each delta at least 1.
  if (set_.size_ > 0 && serial <= last_) return;  // a repeat (or out of order: not a serial to add)
  // A block's first serial is stored whole, so decoding can start there without the blocks before
  // it.
  if (set_.size_ % SerialSet::kBlock == 0) {
    set_.firsts_.push_back(serial);
    set_.starts_.push_back(static_cast<uint32_t>(set_.deltas_.size()));
  } else {
    putVarint(serial - last_);
  }
  last_ = serial;
  ++set_.size_;
}

void SerialSetCounter::add(uint32_t serial) {
  if (serials_ > 0 && serial <= last_) return;  // as the builder drops it
  if (serials_ % SerialSet::kBlock != 0) {
    // Counts the bytes putVarint would write for the same delta; the two must agree.
    for (uint32_t delta = serial - last_; delta >= 0x80; delta >>= 7) ++deltaBytes_;
    ++deltaBytes_;
  }
  last_ = serial;
  ++serials_;
}

void SerialSetBuilder::reserve(size_t serials, size_t deltaBytes) {
  set_.deltas_.reserve(deltaBytes + 16);
  set_.firsts_.reserve(serials / SerialSet::kBlock + 1);
  set_.starts_.reserve(serials / SerialSet::kBlock + 1);
}

namespace {

// Gives back the room a vector grew beyond its size, when that is more
// than an eighth of it: the copy costs less than keeping it.
template <typename T>
void trim(std::vector<T>& values) {
  if (values.capacity() - values.size() > values.capacity() / 8) values.shrink_to_fit();
}

}  // namespace

SerialSet SerialSetBuilder::finish() {
  trim(set_.deltas_);
  trim(set_.firsts_);
  trim(set_.starts_);
  SerialSet done = std::move(set_);
  // The builder can start another set: with the size back at zero, `last_` is ignored until the
  // next add sets it.
  set_ = SerialSet();
  return done;
}

bool SerialSet::Cursor::next(uint32_t& serial) {
  if (index_ >= set_->size_) return false;
  if (index_ % kBlock == 0) {
    last_ = set_->firsts_[index_ / kBlock];
    offset_ = set_->starts_[index_ / kBlock];
  } else {
    last_ += readVarint(set_->deltas_, offset_);
  }
  ++index_;
  serial = last_;
  return true;
}

void SerialSetSorter::add(uint32_t serial) {
  if (piece_.capacity() == 0) piece_.reserve(kPiece);
  piece_.push_back(serial);
  if (piece_.size() == kPiece) seal();
}

void SerialSetSorter::seal() {
  std::sort(piece_.begin(), piece_.end());
  SerialSetBuilder builder;
  for (uint32_t serial : piece_) builder.add(serial);
  sealed_.push_back(builder.finish());
  piece_.clear();
}

namespace {

// Gives `sink` the serials of `pieces` in increasing order, through a heap
// of each one's next serial.
template <typename Sink>
void mergePieces(const std::vector<SerialSet>& pieces, Sink& sink) {
  std::vector<SerialSet::Cursor> cursors;
  using Head = std::pair<uint32_t, size_t>;
  // A min-heap holds at most one pending serial per piece. Equal serials from different pieces
  // come out one after another, and the sink drops the repeats.
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (const SerialSet& piece : pieces) cursors.emplace_back(piece);
  for (size_t i = 0; i < cursors.size(); ++i) {
    uint32_t serial = 0;
    if (cursors[i].next(serial)) heads.push({serial, i});
  }
  while (!heads.empty()) {
    const auto [serial, i] = heads.top();
    heads.pop();
    sink.add(serial);
    uint32_t following = 0;
    if (cursors[i].next(following)) heads.push({following, i});
  }
}

// Gives `sink` the serials of `a` not in `b`.
template <typename Sink>
void differ(const SerialSet& a, const SerialSet& b, Sink& sink) {
  SerialSet::Cursor left(a);
  SerialSet::Cursor right(b);
  uint32_t x = 0;
  uint32_t y = 0;
  bool more = right.next(y);
  while (left.next(x)) {
    while (more && y < x) more = right.next(y);
    if (!more || y != x) sink.add(x);
  }
}

// Gives `sink` the serials in either set.
template <typename Sink>
void unite(const SerialSet& a, const SerialSet& b, Sink& sink) {
  SerialSet::Cursor left(a);
  SerialSet::Cursor right(b);
  uint32_t x = 0;
  uint32_t y = 0;
  bool haveX = left.next(x);
  bool haveY = right.next(y);
  while (haveX || haveY) {
    if (haveX && (!haveY || x <= y)) {
      sink.add(x);
      // A serial in both sets moves both cursors on, so it is given once.
      if (haveY && x == y) haveY = right.next(y);
      haveX = left.next(x);
    } else {
      sink.add(y);
      haveY = right.next(y);
    }
  }
}

// The set `walk` gives to a sink: counted first, then built in room made
// for exactly it.
template <typename Walk>
SerialSet buildExactly(Walk&& walk) {
  // `walk` must give the same serials both times, or the room reserved will not fit.
  SerialSetCounter counter;
  walk(counter);
  SerialSetBuilder builder;
  builder.reserve(counter.serials(), counter.deltaBytes());
  walk(builder);
  return builder.finish();
}

}  // namespace

SerialSet SerialSetSorter::finish() {
  // With nothing added, an empty piece is sealed, so one set is there to return.
  if (!piece_.empty() || sealed_.empty()) seal();
  // Frees the plain values before the merge takes its own memory.
  std::vector<uint32_t>().swap(piece_);
  if (sealed_.size() == 1) {
    SerialSet only = std::move(sealed_.front());
    sealed_.clear();
    return only;
  }
  SerialSet merged = buildExactly([this](auto& sink) { mergePieces(sealed_, sink); });
  sealed_.clear();
  return merged;
}

SerialSet serialSetDifference(const SerialSet& a, const SerialSet& b) {
  return buildExactly([&](auto& sink) { differ(a, b, sink); });
}

SerialSet serialSetUnion(const SerialSet& a, const SerialSet& b) {
  return buildExactly([&](auto& sink) { unite(a, b, sink); });
}

}  // namespace quorix
