#include "history/chunk_readings.h"

#include <algorithm>
#include <limits>

#include "common/byte_codec.h"

namespace quorix {
namespace {

void putVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Reads a varint of at most 64 bits at `at`; false when the bytes end
// inside it or it is longer.
bool getVarint(const uint8_t* bytes, size_t size, size_t& at, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= size) return false;
    const uint8_t byte = bytes[at++];
    const uint64_t part = byte & 0x7F;
    if (shift == 63 && part > 1) return false;  // more than 64 bits
    value |= part << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

bool get32(const uint8_t* bytes, size_t size, size_t& at, uint32_t& value) {
  uint64_t read = 0;
  if (!getVarint(bytes, size, at, read) || read > std::numeric_limits<uint32_t>::max()) return false;
  value = static_cast<uint32_t>(read);
  return true;
}

// One reading at `at`, its id following `previous` (0 before the first).
bool getReading(const uint8_t* bytes, size_t size, size_t& at, int64_t rowTaken, int64_t previous,
                NodeReading& reading) {
  uint64_t step = 0;
  uint64_t age = 0;
  if (!getVarint(bytes, size, at, step) || !getVarint(bytes, size, at, age)) return false;
  if ((previous != 0 && step == 0) || step > uint64_t{1} << 62 || age > static_cast<uint64_t>(rowTaken)) return false;
  reading.node = previous + static_cast<int64_t>(step);
  reading.taken = rowTaken - static_cast<int64_t>(age);
  for (uint32_t& counter : reading.counters) {
    if (!get32(bytes, size, at, counter)) return false;
  }
  return get32(bytes, size, at, reading.sinceIn) && get32(bytes, size, at, reading.sinceOut);
}

}  // namespace

// Writes `value` at `at` (room for ten bytes); returns the end.
uint8_t* writeVarint(uint8_t* at, uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<uint8_t>(value);
  return at;
}

int64_t encodeReadings(const std::vector<NodeReading>& readings, std::vector<uint8_t>& out) {
  // The latest time, not the run's: a clock set back since an earlier run
  // of the date leaves no reading younger than its row.
  int64_t rowTaken = 0;
  for (const NodeReading& r : readings) rowTaken = std::max(rowTaken, r.taken);
  int64_t previous = 0;
  // A reading at most: two varints of 64 bits and 34 of 32.
  uint8_t buffer[2 * 10 + 34 * 5];
  for (const NodeReading& r : readings) {
    uint8_t* at = writeVarint(buffer, static_cast<uint64_t>(r.node - previous));
    at = writeVarint(at, static_cast<uint64_t>(rowTaken - r.taken));
    for (uint32_t counter : r.counters) at = writeVarint(at, counter);
    at = writeVarint(at, r.sinceIn);
    at = writeVarint(at, r.sinceOut);
    out.insert(out.end(), buffer, at);
    previous = r.node;
  }
  return rowTaken;
}

bool decodeReadings(const uint8_t* bytes, size_t size, int64_t chunk, int64_t rowTaken,
                    std::vector<NodeReading>& readings) {
  readings.clear();
  if (chunk < 0 || chunk > std::numeric_limits<int64_t>::max() / kReadingChunk - 1 || rowTaken < 0) return false;
  const int64_t first = chunk * kReadingChunk + 1;
  const int64_t last = first + kReadingChunk - 1;
  size_t at = 0;
  int64_t previous = 0;
  while (at < size) {
    NodeReading reading;
    if (!getReading(bytes, size, at, rowTaken, previous, reading) || reading.node < first || reading.node > last) {
      readings.clear();
      return false;
    }
    previous = reading.node;
    readings.push_back(reading);
  }
  return true;
}

namespace {

// Puts `reading` in `list` (ids ascending) in place of its node's.
void place(std::vector<NodeReading>& list, const NodeReading& reading) {
  auto at = std::lower_bound(list.begin(), list.end(), reading.node,
                             [](const NodeReading& r, int64_t node) { return r.node < node; });
  if (at != list.end() && at->node == reading.node) {
    *at = reading;
  } else {
    list.insert(at, reading);
  }
}

}  // namespace

void takeLateReadings(std::vector<NodeReading>& readings, const std::vector<NodeReading>& late) {
  if (late.empty()) return;
  std::vector<NodeReading> merged;
  merged.reserve(readings.size() + late.size());
  size_t at = 0;
  for (const NodeReading& r : late) {
    while (at < readings.size() && readings[at].node < r.node) merged.push_back(readings[at++]);
    if (at < readings.size() && readings[at].node == r.node) ++at;
    merged.push_back(r);
  }
  merged.insert(merged.end(), readings.begin() + static_cast<ptrdiff_t>(at), readings.end());
  readings = std::move(merged);
}

uint64_t readingMark(const NodeReading& reading) {
  uint64_t hash = 0xC0FFEE0D15EA5Eull;
  const auto fold = [&hash](uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  };
  for (size_t c = 0; c < reading.counters.size(); c += 2) {
    fold(uint64_t{reading.counters[c]} << 32 | reading.counters[c + 1]);
  }
  fold(uint64_t{reading.sinceIn} << 32 | reading.sinceOut);
  return hash;
}

void encodeMarks(const std::vector<NodeMark>& marks, std::vector<uint8_t>& out) {
  int64_t previous = 0;
  for (const NodeMark& m : marks) {
    putVarint(out, static_cast<uint64_t>(m.node - previous));
    uint8_t mark[8];
    store64(mark, m.mark);
    out.insert(out.end(), mark, mark + 8);
    putVarint(out, static_cast<uint64_t>(m.day));
    previous = m.node;
  }
}

bool decodeMarks(const uint8_t* bytes, size_t size, int64_t chunk, std::vector<NodeMark>& marks) {
  marks.clear();
  if (chunk < 0 || chunk > std::numeric_limits<int64_t>::max() / kReadingChunk - 1) return false;
  const int64_t first = chunk * kReadingChunk + 1;
  const int64_t last = first + kReadingChunk - 1;
  size_t at = 0;
  int64_t previous = 0;
  while (at < size) {
    uint64_t step = 0;
    if (!getVarint(bytes, size, at, step) || step == 0 || step > uint64_t{1} << 62 || size - at < 8) {
      marks.clear();
      return false;
    }
    NodeMark m;
    m.node = previous + static_cast<int64_t>(step);
    m.mark = load64(bytes + at);
    at += 8;
    uint64_t day = 0;
    const bool dated = getVarint(bytes, size, at, day) && day <= uint64_t{1} << 40;
    m.day = static_cast<int64_t>(day);
    if (!dated || m.node < first || m.node > last) {
      marks.clear();
      return false;
    }
    previous = m.node;
    marks.push_back(m);
  }
  return true;
}

bool keepsReadings(const std::vector<NodeReading>& fresh, const std::vector<NodeMark>& last, int64_t day) {
  size_t at = 0;
  for (const NodeMark& mark : last) {
    while (at < fresh.size() && fresh[at].node < mark.node) ++at;
    if (mark.day < day) continue;  // none of its readings is in the row
    const bool replaced = at < fresh.size() && fresh[at].node == mark.node && readingMark(fresh[at]) != mark.mark;
    if (!replaced) return true;
  }
  return false;
}

bool mergeReadings(const std::vector<NodeReading>& fresh, int64_t day, std::vector<NodeMark>& last,
                   std::vector<NodeReading>& readings) {
  bool changed = false;
  std::vector<NodeMark> merged;
  merged.reserve(last.size() + fresh.size());
  size_t at = 0;
  // Both ascending: one pass over `last` tells each fresh reading new or
  // changed, and builds the new list of marks in order.
  for (const NodeReading& reading : fresh) {
    while (at < last.size() && last[at].node < reading.node) merged.push_back(last[at++]);
    NodeMark mark{reading.node, readingMark(reading), day};
    if (!merged.empty() && merged.back().node == reading.node) {
      // A second reading of one id (two records the database gives one
      // node): it takes the first's place, so the marks name each id once.
      if (merged.back().mark == mark.mark) continue;
      mark.day = std::max(day, merged.back().day);
      merged.back() = mark;
      place(readings, reading);
      changed = true;
      continue;
    }
    const bool known = at < last.size() && last[at].node == reading.node;
    if (known && last[at].mark == mark.mark) {
      merged.push_back(last[at++]);
      continue;
    }
    if (known) {
      // A clock set back leaves the later date: readings of it are there.
      mark.day = std::max(day, last[at].day);
      ++at;
    }
    merged.push_back(mark);
    place(readings, reading);
    changed = true;
  }
  merged.insert(merged.end(), last.begin() + static_cast<ptrdiff_t>(at), last.end());
  last = std::move(merged);
  return changed;
}

}  // namespace quorix
