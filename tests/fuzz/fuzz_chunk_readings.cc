// A chunk's BLOB of readings of any bytes, for any chunk and row time: the
// decoder never reads outside the bytes, and readings it accepts are of
// the chunk, ascending, none younger than the row, and encode back to a
// BLOB it reads the same.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "history/chunk_readings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  FuzzInput input(data, size);
  const int64_t chunk = input.byte() % 4;
  const int64_t rowTaken = int64_t{input.u16()} << 16 | input.u16();
  const std::string_view rest = input.rest();
  // The bytes in a buffer of their own size: a read past them is caught.
  std::vector<uint8_t> bytes(rest.begin(), rest.end());
  std::vector<NodeReading> readings;
  if (!decodeReadings(bytes.data(), bytes.size(), chunk, rowTaken, readings)) {
    if (!readings.empty()) std::abort();
    return 0;
  }
  int64_t previous = 0;
  for (const NodeReading& r : readings) {
    if (readingChunkOf(r.node) != chunk || r.node <= previous || r.taken > rowTaken || r.taken < 0) std::abort();
    previous = r.node;
  }
  std::vector<uint8_t> again;
  const int64_t taken = encodeReadings(readings, again);
  std::vector<NodeReading> back;
  if (!decodeReadings(again.data(), again.size(), chunk, taken, back) || back.size() != readings.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i) {
    if (back[i].node != readings[i].node || back[i].taken != readings[i].taken || !back[i].sameCounters(readings[i])) {
      std::abort();
    }
  }
  return 0;
}
