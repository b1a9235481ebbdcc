// The BLOB of a chunk's readings: what is encoded decodes the same, a run's
// readings merge into the latest and the day's as the history keeps them,
// and bytes that are not such a BLOB are refused whole, never read past.
#include "history/chunk_readings.h"

#include <gtest/gtest.h>

#include <random>

namespace quorix {
namespace {

NodeReading reading(int64_t node, int64_t taken, uint32_t first, uint32_t rest = 0) {
  NodeReading r;
  r.node = node;
  r.taken = taken;
  r.counters.fill(rest);
  r.counters[0] = first;
  r.sinceIn = rest;
  r.sinceOut = first;
  return r;
}

bool same(const std::vector<NodeReading>& a, const std::vector<NodeReading>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].node != b[i].node || a[i].taken != b[i].taken || !a[i].sameCounters(b[i])) return false;
  }
  return true;
}

TEST(ChunkReadings, EncodedReadingsDecodeTheSameAndZerosTakeOneByte) {
  const std::vector<NodeReading> readings = {reading(2049, 1797949536, 0), reading(2050, 1797949000, 0xFFFFFFFFu, 7),
                                             reading(3072, 1797949536, 128, 0xFFFFFFFFu)};
  std::vector<uint8_t> bytes;
  EXPECT_EQ(encodeReadings(readings, bytes), 1797949536);
  std::vector<NodeReading> back;
  ASSERT_TRUE(decodeReadings(bytes.data(), bytes.size(), 2, 1797949536, back));
  EXPECT_TRUE(same(back, readings));
  // A node of no traffic: its id step, its age and 34 zeros.
  bytes.clear();
  encodeReadings({reading(5, 100, 0)}, bytes);
  EXPECT_EQ(bytes.size(), 36u);
  // No readings: no bytes, and none read.
  bytes.clear();
  EXPECT_EQ(encodeReadings({}, bytes), 0);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(decodeReadings(bytes.data(), 0, 0, 0, back));
  EXPECT_TRUE(back.empty());
}

TEST(ChunkReadings, BytesThatAreNoBlobOfReadingsAreRefusedWhole) {
  std::vector<uint8_t> good;
  encodeReadings({reading(1, 50, 300, 9), reading(2, 60, 1)}, good);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t chunk;
    int64_t taken;
  };
  std::vector<Case> cases = {
      {"cut inside the last varint", std::vector<uint8_t>(good.begin(), good.end() - 1), 0, 60},
      {"cut after a reading's id", {1}, 0, 60},
      {"a varint that never ends", std::vector<uint8_t>(40, 0x80), 0, 60},
      {"a varint past 64 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, 0, 60},
      {"the readings of another chunk", good, 1, 60},
      {"an age past the row's time", good, 0, 5},
      {"a row before 1970", good, 0, -1},
  };
  // A counter of 2^32: 0x80 0x80 0x80 0x80 0x10.
  std::vector<uint8_t> wide = {1, 0, 0x80, 0x80, 0x80, 0x80, 0x10};
  wide.resize(wide.size() + 33, 0);
  cases.push_back({"a counter beyond 32 bits", wide, 0, 0});
  // The same node twice: its second id step is 0.
  std::vector<uint8_t> again = {0, 0};
  again.resize(36, 0);
  std::vector<uint8_t> first;
  encodeReadings({reading(3, 0, 0)}, first);
  first.insert(first.end(), again.begin(), again.end());
  cases.push_back({"one node twice", first, 0, 0});
  for (const Case& c : cases) {
    std::vector<NodeReading> out = {reading(9, 9, 9)};
    EXPECT_FALSE(decodeReadings(c.bytes.data(), c.bytes.size(), c.chunk, c.taken, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  // Bytes of every kind, and every cut of a good BLOB: refused or read,
  // never read past (the sanitizers watch).
  std::mt19937 random(31);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes(random() % 200);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    std::vector<NodeReading> out;
    if (decodeReadings(bytes.data(), bytes.size(), 0, 1797949536, out)) {
      std::vector<uint8_t> again2;
      encodeReadings(out, again2);
      EXPECT_LE(again2.size(), bytes.size());
    }
  }
  std::vector<uint8_t> one;
  encodeReadings({reading(1, 50, 300, 9)}, one);
  for (size_t cut = 1; cut < good.size(); ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    std::vector<NodeReading> out;
    EXPECT_EQ(decodeReadings(part.data(), part.size(), 0, 60, out), cut == one.size()) << cut;
  }
}

constexpr int64_t kDay = 20000;  // 2024-10-04: three bytes a date

std::vector<NodeMark> marks(const std::vector<NodeReading>& readings, int64_t day = kDay) {
  std::vector<NodeMark> out;
  for (const NodeReading& r : readings) out.push_back({r.node, readingMark(r), day});
  return out;
}

bool sameMarks(const std::vector<NodeMark>& a, const std::vector<NodeMark>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].node != b[i].node || a[i].mark != b[i].mark || a[i].day != b[i].day) return false;
  }
  return true;
}

TEST(ChunkReadings, ARunsReadingsJoinTheLatestAndTheDaysWhenTheyChanged) {
  std::vector<NodeMark> last = marks({reading(1, 10, 5), reading(3, 10, 7)}, kDay - 1);
  std::vector<NodeReading> row;
  // Node 1 as it was, node 2 new, node 3 changed.
  EXPECT_TRUE(mergeReadings({reading(1, 20, 5), reading(2, 20, 1), reading(3, 20, 8)}, kDay, last, row));
  std::vector<NodeMark> expected = marks({reading(1, 10, 5), reading(2, 20, 1), reading(3, 20, 8)});
  expected[0].day = kDay - 1;  // node 1 kept its mark and its date
  EXPECT_TRUE(sameMarks(last, expected));
  EXPECT_TRUE(same(row, {reading(2, 20, 1), reading(3, 20, 8)}));
  // Later the same day: node 1 changes; node 2 is as read, and keeps its
  // reading and its time.
  EXPECT_TRUE(mergeReadings({reading(1, 30, 6), reading(2, 30, 1)}, kDay, last, row));
  EXPECT_TRUE(same(row, {reading(1, 30, 6), reading(2, 20, 1), reading(3, 20, 8)}));
  // Nothing changed: nothing to write.
  EXPECT_FALSE(mergeReadings({reading(1, 40, 6), reading(3, 40, 8)}, kDay, last, row));
  // A stamp alone changed is a change.
  NodeReading stamped = reading(3, 50, 8);
  stamped.sinceIn = 1;
  EXPECT_TRUE(mergeReadings({stamped}, kDay, last, row));
  // The marks' BLOB reads back; one cut short, of another chunk or with a
  // node twice does not.
  std::vector<uint8_t> bytes;
  encodeMarks(last, bytes);
  EXPECT_EQ(bytes.size(), 36u);
  std::vector<NodeMark> back;
  ASSERT_TRUE(decodeMarks(bytes.data(), bytes.size(), 0, back));
  EXPECT_TRUE(sameMarks(back, last));
  EXPECT_FALSE(decodeMarks(bytes.data(), bytes.size() - 1, 0, back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(decodeMarks(bytes.data(), bytes.size(), 1, back));
  bytes[12] = 0;
  EXPECT_FALSE(decodeMarks(bytes.data(), bytes.size(), 0, back));
}

// A row is read before it is written again only where a reading of it
// would otherwise be lost.
TEST(ChunkReadings, ARowAllOfWhoseReadingsAreReplacedNeedNotBeRead) {
  const std::vector<NodeMark> last = marks({reading(1, 10, 5), reading(2, 10, 7)});
  struct Case {
    const char* what;
    std::vector<NodeMark> last;
    std::vector<NodeReading> fresh;
    bool keeps;
  } cases[] = {
      {"both changed", last, {reading(1, 20, 6), reading(2, 20, 8)}, false},
      {"one as it was", last, {reading(1, 20, 6), reading(2, 20, 7)}, true},
      {"one not read", last, {reading(1, 20, 6)}, true},
      {"one not read, its reading of a day before", marks({reading(1, 10, 5)}, kDay - 1), {}, false},
      {"one not read, of a later date (a clock set back)", marks({reading(1, 10, 5)}, kDay + 1), {}, true},
      {"a new node", {}, {reading(4, 20, 1)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keepsReadings(c.fresh, c.last, kDay), c.keeps) << c.what;
  }
  // A clock set back keeps the later date in the mark.
  std::vector<NodeMark> later = marks({reading(1, 10, 5)}, kDay + 1);
  std::vector<NodeReading> row;
  EXPECT_TRUE(mergeReadings({reading(1, 20, 6)}, kDay, later, row));
  EXPECT_EQ(later[0].day, kDay + 1);
}

// Two records a database gives one id (a chunk_nodes row that says so, a
// forgotten node's id handed to a newcomer): the later reading takes the
// earlier's place, in the marks as in the row, and the marks' BLOB is one
// its reader takes.
// A date's late readings take the place of its day row's readings of the
// same nodes, and join them where the day row has none.
TEST(ChunkReadings, LateReadingsTakeThePlaceOfTheDaysOwn) {
  struct Case {
    const char* name;
    std::vector<NodeReading> day, late, both;
  };
  const Case cases[] = {
      {"none late", {reading(1, 10, 1), reading(3, 10, 3)}, {}, {reading(1, 10, 1), reading(3, 10, 3)}},
      {"none that day", {}, {reading(2, 20, 2)}, {reading(2, 20, 2)}},
      {"in place and between",
       {reading(1, 10, 1), reading(3, 10, 3), reading(5, 10, 5)},
       {reading(2, 20, 2), reading(3, 20, 33)},
       {reading(1, 10, 1), reading(2, 20, 2), reading(3, 20, 33), reading(5, 10, 5)}},
      {"before and after all",
       {reading(3, 10, 3)},
       {reading(1, 20, 1), reading(3, 20, 33), reading(9, 20, 9)},
       {reading(1, 20, 1), reading(3, 20, 33), reading(9, 20, 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NodeReading> day = c.day;
    takeLateReadings(day, c.late);
    EXPECT_TRUE(same(day, c.both));
  }
}

TEST(ChunkReadings, TwoReadingsOfOneIdLeaveOneMark) {
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known);
    std::vector<NodeMark> last = known ? marks({reading(1, 10, 5), reading(2, 10, 7)}) : marks({reading(1, 10, 5)});
    std::vector<NodeReading> row;
    EXPECT_TRUE(mergeReadings({reading(2, 20, 8), reading(2, 20, 9), reading(3, 20, 1)}, kDay, last, row));
    EXPECT_TRUE(sameMarks(last, marks({reading(1, 10, 5), reading(2, 20, 9), reading(3, 20, 1)})));
    EXPECT_TRUE(same(row, {reading(2, 20, 9), reading(3, 20, 1)}));
    std::vector<uint8_t> bytes;
    encodeMarks(last, bytes);
    std::vector<NodeMark> back;
    EXPECT_TRUE(decodeMarks(bytes.data(), bytes.size(), 0, back));
  }
}

}  // namespace
}  // namespace quorix
