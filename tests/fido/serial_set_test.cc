// The compact set of serials against a plain one: serials numbered on one
// after another, scattered ones, repeats and the ends of the range, in
// pieces smaller and larger than the sorter's.
#include "fido/serial_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace quorix {
namespace {

// Checks the compact set against std::set as the reference. sorted() builds a set through the
// sorter and all() reads it back through a cursor, so comparing with a plain set's contents tests
// order and uniqueness together. The first test goes on to size, membership, difference and union;
// the second bounds the bytes held. The generator's fixed seed makes each run use the same
// serials.
std::vector<uint32_t> all(const SerialSet& set) {
  std::vector<uint32_t> serials;
  SerialSet::Cursor cursor(set);
  for (uint32_t serial = 0; cursor.next(serial);) serials.push_back(serial);
  return serials;
}

SerialSet sorted(const std::vector<uint32_t>& serials) {
  SerialSetSorter sorter;
  for (uint32_t serial : serials) sorter.add(serial);
  return sorter.finish();
}

TEST(SerialSet, HoldsWhatAPlainSetHolds) {
  std::mt19937 random(33);
  for (size_t count : {size_t{0}, size_t{1}, size_t{127}, size_t{129}, size_t{40000}, size_t{100000}}) {
    std::vector<uint32_t> serials;
    for (size_t i = 0; i < count; ++i) {
      switch (i % 4) {
        case 0: serials.push_back(static_cast<uint32_t>(random())); break;            // scattered
        // Steps of 64 with the low six bits set: i = 1, 5, 9 give 63, 127, 191.
        case 1: serials.push_back(static_cast<uint32_t>((i / 4) << 6 | 63u)); break;  // numbered on
        // Case 0 has already pushed a serial at i = 0, so the modulus is never zero here.
        case 2: serials.push_back(serials[random() % serials.size()]); break;         // a repeat
        default: serials.push_back(i % 8 == 3 ? 0xffffffffu : 0u); break;             // the ends
      }
    }
    const std::set<uint32_t> plain(serials.begin(), serials.end());
    const SerialSet set = sorted(serials);
    ASSERT_EQ(all(set), std::vector<uint32_t>(plain.begin(), plain.end())) << count;
    EXPECT_EQ(set.size(), plain.size());
    for (int probe = 0; probe < 2000; ++probe) {
      // Of every four probes, one takes a held serial plus one, a near miss that wraps from
      // 0xffffffff to 0, one a held serial itself, and two are random. An empty list leaves only
      // random probes.
      const uint32_t serial = probe % 2 == 0 && !serials.empty() ? serials[random() % serials.size()] + (probe % 4 == 0)
                                                                 : static_cast<uint32_t>(random());
      EXPECT_EQ(set.contains(serial), plain.count(serial) != 0) << count << " " << serial;
    }

    std::vector<uint32_t> others;
    // Odd places draw from the first set so that the two overlap. Counts 0 and 1 give no others,
    // so an empty list is never indexed.
    for (size_t i = 0; i < count / 2; ++i) others.push_back(i % 2 ? serials[random() % serials.size()] : random());
    const std::set<uint32_t> otherPlain(others.begin(), others.end());
    const SerialSet other = sorted(others);
    std::vector<uint32_t> difference;
    std::vector<uint32_t> either(otherPlain.begin(), otherPlain.end());
    for (uint32_t serial : plain) {
      if (otherPlain.count(serial) == 0) difference.push_back(serial);
      if (otherPlain.count(serial) == 0) either.push_back(serial);
    }
    // Two ascending runs stand one behind the other here, while the cursor yields a single
    // ascending one.
    std::sort(either.begin(), either.end());
    EXPECT_EQ(all(serialSetDifference(set, other)), difference) << count;
    EXPECT_EQ(all(serialSetUnion(set, other)), either) << count;
  }
}

// A million serials numbered on one after another take about a byte each.
TEST(SerialSet, NumberedOnTakesAByteASerial) {
  SerialSetSorter sorter;
  // Added from highest to lowest, so the sorter has to reverse them.
  for (uint32_t i = 0; i < 1000000; ++i) sorter.add(((1000000 - i) << 6) | 63u);
  const SerialSet set = sorter.finish();
  EXPECT_EQ(set.size(), 1000000u);
  EXPECT_LT(set.bytesHeld(), 1100000u);
  EXPECT_TRUE(set.contains((500000u << 6) | 63u));
  // Neighbours lie 64 apart, so this value falls between two held serials.
  EXPECT_FALSE(set.contains((500000u << 6) | 62u));
}

}  // namespace
}  // namespace quorix
