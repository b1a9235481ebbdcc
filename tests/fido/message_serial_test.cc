#include "fido/message_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/text.h"
#include "fido/serial_book.h"
#include "fido/serial_book_format.h"
#include "memory_env.h"
#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

std::string hex(uint32_t value) {
  std::string text;
  appendHex(text, value, 8);
  return text;
}

TEST(MessageSerial, PacksTheClockReading) {
  EXPECT_EQ(hex(messageSerial(LocalTime{1997, 3, 15, 14, 25, 36, 47})), "291973db");
  // The first of a month at midnight: bits 11-27 are zero.
  uint32_t midnight = messageSerial(LocalTime{2026, 12, 1, 0, 0, 0, 0});
  EXPECT_EQ(midnight & 0x0FFFF800u, 0u);
  EXPECT_EQ((midnight >> 6) & 31u, 1u);
  // Months count modulo 63; hundredths modulo 15.
  EXPECT_EQ(messageSerial(LocalTime{1997, 3, 15, 14, 25, 36, 47}),
            messageSerial(LocalTime{2002, 6, 15, 14, 25, 36, 47}));
  EXPECT_EQ(messageSerial(LocalTime{2026, 1, 2, 3, 4, 5, 10}), messageSerial(LocalTime{2026, 1, 2, 3, 4, 5, 25}));
}

TEST(SerialSource, MovingClockGivesGenuineDistinctReadings) {
  FakeClock clock;
  SerialSource serials(clock);
  std::set<uint32_t> seen;
  for (int i = 0; i < 15; ++i) {
    setClock(clock, 2026, 12, 22, 14, 25, 36, i);
    uint32_t serial = serials.next();
    EXPECT_NE(serial & 63u, 63u) << "a substitute although the clock moved";
    EXPECT_EQ(serial, messageSerial(clock.current));
    EXPECT_TRUE(seen.insert(serial).second);
  }
}

TEST(SerialSource, FrozenClockNumbersOnWithoutWaiting) {
  FakeClock clock;
  setTestClock(clock);
  SerialSource serials(clock);
  uint32_t first = serials.next();
  EXPECT_EQ(first, messageSerial(clock.current));
  std::set<uint32_t> seen = {first};
  // Substitutes are numbered on from the full clock reading: its seconds
  // since 1970 and their hundredths.
  const uint32_t seed = (clock.seconds * 100u + static_cast<uint32_t>(clock.current.hundredths)) & ((1u << 26) - 1);
  for (uint32_t j = 0; j < 5; ++j) {
    uint32_t serial = serials.next();
    EXPECT_EQ(serial, (seed + j) * 64u + 63u);
    EXPECT_TRUE(seen.insert(serial).second);
  }
  EXPECT_EQ(clock.micros, 0u) << "waited for the clock";
}

// Runs of one host at one frozen clock reading share the serial book: a
// later run takes none of the serials an earlier one gave, and the book
// records them all. In memory: what is checked is the numbering, not the
// disk.
TEST(SerialSource, RunsOfOneHostShareTheBook) {
  struct Silent : SerialBookWarnings {
    int told = 0;
    void serialsNotRecorded(const std::string&, const Status&) override { ++told; }
    void serialBookDamaged(const std::string&) override { ++told; }
  } warnings;
  MemoryEnv env;
  const std::string home = joinPath("/fido", "host");
  const std::string book = joinPath(home, "quorix.ser");
  env.directories = {".", home};
  setTestClock(env.fakeClock);
  std::set<uint32_t> seen;
  for (int run = 0; run < 3; ++run) {
    SerialSource serials(env, home, book, warnings);
    serials.expect(4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(seen.insert(serials.next()).second) << run << " " << i;
  }
  EXPECT_EQ(warnings.told, 0);
  SerialBook recorded;
  ASSERT_TRUE(parseSerialBook(env.text(book), recorded));
  std::set<uint32_t> listed;
  for (const SerialBookEntry& entry : recorded.entries) listed.insert(entry.serial);
  for (uint32_t serial : seen) EXPECT_EQ(listed.count(serial), 1u) << hex(serial);
  EXPECT_EQ(env.files.size(), 1u) << "a temporary file left";
}

// A run's second batch reads the book its first one wrote, as it left it,
// and holds its serials without gathering them again: the clock moved on
// meanwhile, and what seven days now let go of is let go - a serial whose
// only entry expired is the clock's reading once more - but not a serial
// with another entry still within seven days.
TEST(SerialSource, SecondBatchLetsGoWhatExpiredMeanwhile) {
  struct Silent : SerialBookWarnings {
    void serialsNotRecorded(const std::string&, const Status&) override { ADD_FAILURE(); }
    void serialBookDamaged(const std::string&) override { ADD_FAILURE(); }
  } warnings;
  for (bool listedAgain : {false, true}) {
    MemoryEnv env;
    const std::string home = joinPath("/fido", "host");
    const std::string path = joinPath(home, "quorix.ser");
    env.directories = {".", home};
    setClock(env.fakeClock, 2026, 12, 22, 14, 25, 16, 0);
    const uint32_t first = env.fakeClock.seconds;
    setClock(env.fakeClock, 2026, 12, 22, 14, 25, 36, 0);
    const uint32_t second = env.fakeClock.seconds;
    const uint32_t natural = messageSerial(env.fakeClock);
    SerialBook book;  // the second reading's serial, given seven days and a second before it
    book.entries = {{natural, second - kSerialBookKeepSeconds - 1}, {0x1234u, first}};
    if (listedAgain) book.entries.push_back({natural, first - 60});
    env.files[path] = std::make_shared<std::string>(encodeSerialBook(book));
    setClock(env.fakeClock, 2026, 12, 22, 14, 25, 16, 0);
    SerialSource serials(env, home, path, warnings);
    serials.expect(2);
    const uint32_t a = serials.next();
    const uint32_t b = serials.next();
    EXPECT_NE(a, natural);
    EXPECT_NE(b, natural);
    setClock(env.fakeClock, 2026, 12, 22, 14, 25, 36, 0);
    serials.expect(2);
    const uint32_t c = serials.next();
    EXPECT_EQ(c == natural, !listedAgain) << listedAgain;
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    SerialBook after;
    ASSERT_TRUE(parseSerialBook(env.text(path), after));
    SerialBook expected = book;
    pruneSerialBook(expected, second);
    for (const SerialBookEntry& entry : after.entries) {
      if (entry.givenAt == first || entry.givenAt == second) continue;
      EXPECT_TRUE(entry.serial == natural && listedAgain) << hex(entry.serial);
    }
    EXPECT_EQ(after.entries.size(), expected.entries.size() + 4u) << listedAgain;
  }
}

// A book that holds as many entries as a book may, all of them within
// seven days: the next run's serials do not fit beside them. Dropping the
// oldest to make room lets a serial that a run of this week gave be given
// again by the next run at that clock reading, and a tosser drops that
// message as a duplicate.
TEST(SerialSource, FullBookDropsNoSerialOfTheLastSevenDays) {
  struct Counted : SerialBookWarnings {
    int notRecorded = 0;
    void serialsNotRecorded(const std::string&, const Status&) override { ++notRecorded; }
    void serialBookDamaged(const std::string&) override {}
  } warnings;
  MemoryEnv env;
  const std::string home = joinPath("/fido", "host");
  const std::string path = joinPath(home, "quorix.ser");
  env.directories = {".", home};
  setTestClock(env.fakeClock);
  const uint32_t natural = messageSerial(env.fakeClock.current);
  SerialBook full;
  full.counterSet = true;
  full.counter = 1000;
  // The oldest entry is the clock's reading; the others are readings of
  // another month field, none a substitute.
  const uint32_t otherMonth = ((natural & 63u) + 1u) % 62u;
  full.entries.push_back({natural, env.fakeClock.seconds - 3600});
  for (uint32_t i = 1; i < serial_book_format::kMaxEntries; ++i) {
    full.entries.push_back({(i << 6) | otherMonth, env.fakeClock.seconds - 60});
  }
  env.files[path] = std::make_shared<std::string>(encodeSerialBook(full));
  // Each run says that its serials are not recorded; what they give
  // besides the book's is unique by chance only (this Env's random source
  // is fixed), so only the book's serial is looked for.
  for (int run = 0; run < 2; ++run) {
    SerialSource serials(env, home, path, warnings);
    serials.expect(1);
    EXPECT_NE(serials.next(), natural) << "run " << run << " gave again a serial of this week";
  }
  EXPECT_EQ(warnings.notRecorded, 2);
}

}  // namespace
}  // namespace quorix
