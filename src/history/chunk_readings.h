// The readings of one chunk of nodes on one local date, as the chunk_day
// table keeps them in a BLOB: the nodes of ids chunk * kReadingChunk + 1
// to (chunk + 1) * kReadingChunk (ids start at 1: a node file whose nodes
// came in its order has its chunks of records in the same chunks) whose counters changed that
// day, in ascending id order, each as unsigned LEB128 varints (seven bits
// a byte, low first; a zero is one byte):
//
//   id        the node's id less the one before it (the first: its id)
//   age       the row's `taken` less this reading's (a node not changed by
//             the run that last wrote the row keeps its own time)
//   counters  the 32 counters in the schema's order (period by period:
//             messages in, out, bytes in, out)
//   since     the two since stamps, in, then out
//
// The bytes come from a file anything may have written: the decoder reads
// none outside them and takes nothing of a BLOB that is not whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorix {

inline constexpr int64_t kReadingChunk = 1024;

// What a BLOB of readings the decoder does not take is told as.
inline constexpr const char* kDamagedReadingsText = "damaged history: a chunk's readings are not whole";

inline int64_t readingChunkOf(int64_t node) { return (node - 1) / kReadingChunk; }

struct NodeReading {
  int64_t node = 0;
  int64_t taken = 0;  // seconds since 1970, UTC
  std::array<uint32_t, 32> counters{};
  uint32_t sinceIn = 0;
  uint32_t sinceOut = 0;

  // The same counters and stamps (whenever they were taken).
  bool sameCounters(const NodeReading& other) const {
    return counters == other.counters && sinceIn == other.sinceIn && sinceOut == other.sinceOut;
  }
};

// Appends `readings` (ids ascending, none twice, none taken before 1970)
// to `out`; returns the row's `taken`, the latest of theirs (0 for none).
int64_t encodeReadings(const std::vector<NodeReading>& readings, std::vector<uint8_t>& out);

// The readings of the BLOB `bytes` of a row of chunk `chunk` taken at
// `rowTaken`, into `readings` (emptied first). False, with `readings`
// empty, for bytes that are not such a BLOB: a varint cut short or too
// long, a counter or stamp over 32 bits, ids not ascending or outside the
// chunk, an age past `rowTaken`.
bool decodeReadings(const uint8_t* bytes, size_t size, int64_t chunk, int64_t rowTaken,
                    std::vector<NodeReading>& readings);

// A node's latest reading as chunk_last keeps it: a 64-bit hash of its
// counters and stamps (two readings that differ get different marks but
// for a chance of one in 2^64), all a run needs to tell a change, and the
// latest local date any reading of it went into (days since 1970; 0 for
// a date before), so a run that replaces all of a row's readings writes
// the row without reading it. Its BLOB is, node by node in ascending id order, the id less the one
// before (a varint), the mark (eight bytes, little-endian) and the date (a
// varint).
struct NodeMark {
  int64_t node = 0;
  uint64_t mark = 0;
  int64_t day = 0;
};

uint64_t readingMark(const NodeReading& reading);
void encodeMarks(const std::vector<NodeMark>& marks, std::vector<uint8_t>& out);
// False, with `marks` empty, for bytes that are not such a BLOB of `chunk`.
bool decodeMarks(const uint8_t* bytes, size_t size, int64_t chunk, std::vector<NodeMark>& marks);

// Whether the row of date `day` holds readings that taking `fresh` (ids
// ascending) does not replace, by the chunk's marks `last`: a node not in
// `fresh`, or in it with the counters of its mark, whose readings went
// into a row of `day` or later.
bool keepsReadings(const std::vector<NodeReading>& fresh, const std::vector<NodeMark>& last, int64_t day);

// Puts each reading of `late` (ids ascending) in place of its node's in
// `readings` (ids ascending), or among them: a chunk's readings of a date
// as its day row and late row hold them together.
void takeLateReadings(std::vector<NodeReading>& readings, const std::vector<NodeReading>& late);

// Takes a run's readings `fresh` of one chunk (ids ascending) on date `day`
// into the chunk's latest marks `last` and the readings of that date `day`
// (both ids ascending): a node whose mark is as `last` holds it is left
// out; any other's mark and reading replace or join its own. True when any
// did.
bool mergeReadings(const std::vector<NodeReading>& fresh, int64_t day, std::vector<NodeMark>& last,
                   std::vector<NodeReading>& readings);

}  // namespace quorix
