// The host's serial book: its bytes, what seven days keep, and the serial
// source that shares it between runs - under a stopped clock, across days,
// with the clock set back, and with a book that cannot be used.
#include "fido/serial_book.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/byte_codec.h"
#include "common/crc32.h"
#include "fido/message_serial.h"
#include "fido/serial_book_format.h"
#include "memory_env.h"
#include "platform/path.h"
#include "run/run_reporter.h"
#include "test_support.h"

namespace quorix {
namespace {

namespace fmt = serial_book_format;

TEST(SerialBook, BytesRoundTripAndEveryDamageIsSeen) {
  SerialBook book;
  book.counterSet = true;
  book.counter = 0x0123456u;
  book.entries = {{0x291973dbu, 1000u}, {0x048d15bfu, 2000u}};
  const std::string bytes = encodeSerialBook(book);
  ASSERT_EQ(bytes.size(), fmt::kHeaderSize + 2 * fmt::kEntrySize);
  EXPECT_EQ(bytes.substr(0, 4), "QXSB");
  SerialBook back;
  ASSERT_TRUE(parseSerialBook(bytes, back));
  EXPECT_TRUE(back.counterSet);
  EXPECT_EQ(back.counter, book.counter);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].serial, 0x048d15bfu);
  EXPECT_EQ(back.entries[1].givenAt, 2000u);
  ASSERT_TRUE(parseSerialBook(encodeSerialBook(SerialBook{}), back));
  EXPECT_FALSE(back.counterSet);
  EXPECT_TRUE(back.entries.empty());

  auto flipped = [&](size_t at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    return damaged;
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"header cut short", bytes.substr(0, fmt::kHeaderSize - 1)},
      {"last entry cut short", bytes.substr(0, bytes.size() - 1)},
      {"a byte too many", bytes + '\0'},
      {"magic", flipped(fmt::kMagicAt)},
      {"version", flipped(fmt::kVersionAt)},
      {"count", flipped(fmt::kCountAt)},
      {"counter", flipped(fmt::kCounterAt)},
      {"an entry's serial", flipped(fmt::kHeaderSize + fmt::kEntrySerialAt)},
      {"an entry's time", flipped(fmt::kHeaderSize + fmt::kEntrySize + fmt::kEntryGivenAt)},
      {"check value", flipped(fmt::kCheckAt)},
      {"text", std::string(64, 'x')},
  };
  for (const auto& [what, text] : damaged) {
    EXPECT_FALSE(parseSerialBook(text, back)) << what;
  }
}

TEST(SerialBook, KeepsSevenDaysAndWhatAClockSetBackWillMeetAgain) {
  const uint32_t now = 2000000000u;
  SerialBook book;
  book.entries = {
      {1, now - kSerialBookKeepSeconds - 1}, {2, now - kSerialBookKeepSeconds}, {3, now - 60}, {4, now + 3600}};
  pruneSerialBook(book, now);
  std::vector<uint32_t> kept;
  for (const SerialBookEntry& entry : book.entries) kept.push_back(entry.serial);
  EXPECT_EQ(kept, (std::vector<uint32_t>{2, 3, 4}));
}

// The book's two opens: a host without a book is told as not found with
// nothing locked (the run writes the first book); a book there is read
// whole, under its lock or, for a run that cannot take one, without, its
// serials of seven days told from the older ones; a directory in its place
// is no book.
TEST(SerialBook, LockedOrReadOrNotThere) {
  MemoryEnv env;
  const std::string home = joinPath("/fido", "host");
  const std::string path = joinPath(home, "quorix.ser");
  env.directories = {".", home};
  const uint32_t now = 2000000000u;
  LockedSerialBook book;
  const Status missing = lockSerialBook(env, path, now, nullptr, book);
  EXPECT_TRUE(missing.isNotFound()) << missing.line();
  EXPECT_FALSE(book.lock);
  SerialBookScan scan;
  EXPECT_TRUE(readSerialBook(env, path, now, scan).isNotFound());

  SerialBook written;
  written.counterSet = true;
  written.counter = 99;
  written.entries = {{7, now}, {8, now - kSerialBookKeepSeconds - 1}, {7, now - kSerialBookKeepSeconds - 1}};
  env.files[path] = std::make_shared<std::string>(encodeSerialBook(written));
  ASSERT_TRUE(lockSerialBook(env, path, now, nullptr, book).ok());
  EXPECT_TRUE(book.lock);
  for (const SerialBookScan* read : {&book.scan, &scan}) {
    if (read == &scan) {
      ASSERT_TRUE(readSerialBook(env, path, now, scan).ok());
    }
    EXPECT_TRUE(read->whole);
    EXPECT_TRUE(read->counterSet);
    EXPECT_EQ(read->counter, 99u);
    EXPECT_EQ(read->keptEntries, 1u);
    EXPECT_TRUE(read->kept.contains(7) && !read->kept.contains(8));
    EXPECT_TRUE(read->expired.contains(7) && read->expired.contains(8));
  }
  book = LockedSerialBook();

  env.files[path] = std::make_shared<std::string>(encodeSerialBook(written) + "x");
  ASSERT_TRUE(readSerialBook(env, path, now, scan).ok());
  EXPECT_FALSE(scan.whole);
  EXPECT_TRUE(scan.kept.empty());

  env.files.erase(path);
  env.directories.insert(path);
  const Status directory = lockSerialBook(env, path, now, nullptr, book);
  EXPECT_FALSE(directory.ok());
  EXPECT_FALSE(directory.isNotFound());
  EXPECT_FALSE(book.lock);
}

// The book a run rewrites from the one it read, a piece at a time, is the
// one encoded from the same entries: those seven days keep, then the
// run's, under its counter - from a book of a few entries, from one of
// several read pieces, from none and from a damaged one.
TEST(SerialBook, RewrittenFromItsBytesAsEncoded) {
  TempDir dir;
  CapturingEnv env;
  const std::string path = joinPath(dir.path(), "quorix.ser");
  const uint32_t now = 2000000000u;
  SerialBook small;
  small.entries = {
      {11, now - kSerialBookKeepSeconds - 1}, {12, now - 5}, {13, now - kSerialBookKeepSeconds - 9}, {14, now + 60}};
  SerialBook large;
  for (uint32_t i = 0; i < 5000; ++i) large.entries.push_back({i * 64 + 63, now - (i % 3 == 0 ? 700000u : 60u)});
  SerialBook added;
  added.counterSet = true;
  added.counter = 0x2a;
  added.entries = {{(0x2au << 6) | 63u, now}, {15, now}};
  enum class Earlier { Small, Large, None, Damaged };
  for (Earlier kind : {Earlier::Small, Earlier::Large, Earlier::None, Earlier::Damaged}) {
    const SerialBook& earlier = kind == Earlier::Large ? large : small;
    std::string bytes = encodeSerialBook(earlier);
    if (kind == Earlier::Damaged) bytes[fmt::kHeaderSize] ^= 1;
    writeText(path, kind == Earlier::None ? std::string() : bytes);
    LockedSerialBook opened;
    ASSERT_TRUE(lockSerialBook(env, path, now, nullptr, opened).ok());
    ASSERT_EQ(opened.scan.whole, kind == Earlier::Small || kind == Earlier::Large);
    SerialBookWritten written;
    ASSERT_TRUE(writeSerialBook(env, dir.path(), path, {opened.lock.get(), &opened.scan, now}, added, written).ok());
    opened.lock->close().ignore();
    SerialBook expected = earlier;
    pruneSerialBook(expected, now);
    if (!opened.scan.whole) expected.entries.clear();
    expected.counterSet = true;
    expected.counter = added.counter;
    expected.entries.insert(expected.entries.end(), added.entries.begin(), added.entries.end());
    EXPECT_EQ(readText(path), encodeSerialBook(expected)) << static_cast<int>(kind);
  }
}

// A book that another program changes between the read and the rewrite
// (it ignores the lock) is not rewritten from what it has become: nothing
// is written, the book stays as that program left it.
TEST(SerialBook, ChangedWhileReadIsNotRewritten) {
  TempDir dir;
  CapturingEnv env;
  const std::string path = joinPath(dir.path(), "quorix.ser");
  const uint32_t now = 2000000000u;
  SerialBook earlier;
  earlier.entries = {{12, now - 5}, {14, now - 6}};
  writeText(path, encodeSerialBook(earlier));
  LockedSerialBook opened;
  ASSERT_TRUE(lockSerialBook(env, path, now, nullptr, opened).ok());
  SerialBook other = earlier;
  other.entries.push_back({16, now});
  const std::string changed = encodeSerialBook(other);
  ASSERT_TRUE(opened.lock->writeAt(0, changed.data(), changed.size()).ok());
  SerialBook added;
  added.entries = {{15, now}};
  SerialBookWritten put;
  const Status written = writeSerialBook(env, dir.path(), path, {opened.lock.get(), &opened.scan, now}, added, put);
  opened.lock->close().ignore();
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.line().find("changed while it was read"), std::string::npos) << written.line();
  EXPECT_EQ(readText(path), changed);
  size_t files = 0;  // no temporary left beside the book
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

// Another file renamed into the book's place between the read and the
// rewrite (by a program that ignores the lock) reads the same through the
// file the run holds, yet is not the book: it is not replaced by a book
// made from the one read. Nothing is written.
TEST(SerialBook, ReplacedWhileReadIsNotRewritten) {
  TempDir dir;
  CapturingEnv env;
  const std::string path = joinPath(dir.path(), "quorix.ser");
  const uint32_t now = 2000000000u;
  SerialBook earlier;
  earlier.entries = {{12, now - 5}};
  writeText(path, encodeSerialBook(earlier));
  LockedSerialBook opened;
  ASSERT_TRUE(lockSerialBook(env, path, now, nullptr, opened).ok());
  SerialBook other = earlier;
  other.entries.push_back({16, now});
  const std::string replacement = encodeSerialBook(other);
  writeText(path + ".new", replacement);
  std::error_code renamed;
  std::filesystem::rename(path + ".new", path, renamed);
  if (renamed) {
    opened.lock->close().ignore();
    GTEST_SKIP() << "no file is renamed over a book held open here: " << renamed.message();
  }
  SerialBook added;
  added.entries = {{15, now}};
  SerialBookWritten put;
  const Status written = writeSerialBook(env, dir.path(), path, {opened.lock.get(), &opened.scan, now}, added, put);
  opened.lock->close().ignore();
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.line().find("changed while it was read"), std::string::npos) << written.line();
  EXPECT_EQ(readText(path), replacement);
}

// A book read again as the run left it is told by its length, check value
// and the fingerprint under the run's key: its serials are the run's and
// not gathered again. Under another key it is read as any other book.
TEST(SerialBook, ReadAsWrittenOnlyUnderTheWritersKey) {
  TempDir dir;
  CapturingEnv env;
  const std::string path = joinPath(dir.path(), "quorix.ser");
  const uint32_t now = 2000000000u;
  SerialBook added;
  added.entries = {{12, now - 5}, {14, now}};
  SerialBookWritten written;
  written.key = 0x1234;
  ASSERT_TRUE(writeSerialBook(env, dir.path(), path, {nullptr, nullptr, now}, added, written).ok());
  EXPECT_EQ(written.length, readText(path).size());
  for (const uint64_t key : {uint64_t{0x1234}, uint64_t{0x1235}}) {
    SerialBookWritten told = written;
    told.key = key;
    LockedSerialBook opened;
    ASSERT_TRUE(lockSerialBook(env, path, now, &told, opened).ok());
    const bool ours = key == written.key;
    EXPECT_EQ(opened.scan.asWritten, ours) << key;
    EXPECT_EQ(opened.scan.kept.size(), ours ? 0u : 2u) << key;
    opened.lock->close().ignore();
  }
}

// One host directory; each SerialSource stands for one run.
struct BookHost {
  TempDir dir;
  CapturingEnv env;
  std::string book = joinPath(dir.path(), "quorix.ser");
  // The book's warnings told as a run tells them, on the error stream.
  RunReporter reporter{env.console()};

  std::vector<uint32_t> run(uint32_t count, bool expected = true) {
    SerialSource serials(env, dir.path(), joinPath(dir.path(), "quorix.ser"), reporter);
    if (expected) serials.expect(count);
    std::vector<uint32_t> taken;
    for (uint32_t i = 0; i < count; ++i) taken.push_back(serials.next());
    return taken;
  }
  SerialBook stored() {
    SerialBook book_;
    EXPECT_TRUE(parseSerialBook(readText(book), book_));
    return book_;
  }
  // How many of `given` the book does not list.
  size_t unlisted(const std::vector<uint32_t>& given) {
    std::set<uint32_t> listed;
    for (const SerialBookEntry& entry : stored().entries) listed.insert(entry.serial);
    size_t missing = 0;
    for (uint32_t serial : given) missing += listed.count(serial) == 0 ? 1 : 0;
    return missing;
  }
};

void expectDistinct(const std::vector<std::vector<uint32_t>>& runs) {
  std::set<uint32_t> seen;
  size_t total = 0;
  for (const std::vector<uint32_t>& serials : runs) {
    total += serials.size();
    seen.insert(serials.begin(), serials.end());
  }
  EXPECT_EQ(seen.size(), total) << "a serial given twice";
}

TEST(SerialSource, FreshHostUnderAStoppedClockNumbersOnAndTheNextRunContinues) {
  BookHost host;
  setTestClock(host.env.fakeClock);
  const uint32_t natural = messageSerial(host.env.fakeClock.current);
  const FakeClock& clock = host.env.fakeClock;
  const uint32_t seed = (clock.seconds * 100u + static_cast<uint32_t>(clock.current.hundredths)) & ((1u << 26) - 1);
  std::vector<uint32_t> first = host.run(6);
  ASSERT_EQ(first[0], natural);
  for (uint32_t j = 1; j < 6; ++j) EXPECT_EQ(first[j], (seed + j - 1) * 64u + 63u);
  EXPECT_EQ(host.stored().entries.size(), 6u);

  // The same hundredth again, counted and uncounted batches alike.
  std::vector<uint32_t> second = host.run(4);
  std::vector<uint32_t> third = host.run(9, false);
  EXPECT_EQ(second[0], (seed + 5) * 64u + 63u);
  expectDistinct({first, second, third});
  // Uncounted, the batches double: 2, 4 and 8 taken for nine.
  EXPECT_EQ(host.stored().entries.size(), 6u + 4u + (2u + 4u + 8u));
  EXPECT_EQ(host.env.fakeClock.micros, 0u) << "waited for the clock";
  EXPECT_EQ(host.env.errText, "");
}

// A run that cannot tell its parts ahead takes doubling batches up to a
// bound: its book entries stay within one batch of the serials it used,
// and a book deleted during the run gets them all back.
TEST(SerialSource, LongUncountedRunReservesAtMostOneBatchMore) {
  BookHost host;
  setTestClock(host.env.fakeClock);
  const uint32_t count = 20000;
  std::vector<uint32_t> first = host.run(count, false);
  const size_t recorded = host.stored().entries.size();
  EXPECT_GE(recorded, count);
  EXPECT_LT(recorded, count + 8192u);

  SerialSource serials(host.env, host.dir.path(), host.book, host.reporter);
  std::vector<uint32_t> second;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 9000) std::filesystem::remove(host.book);
    second.push_back(serials.next());
  }
  expectDistinct({first, second});
  EXPECT_EQ(host.unlisted(second), 0u) << "serials given but not recorded";
  EXPECT_EQ(host.env.errText, "");
}

// A book that lists a serial twice, once past seven days and once within
// them, still holds it: the clock's reading of that serial is not given.
TEST(SerialSource, SerialListedTwiceIsHeldWhileEitherEntryIs) {
  BookHost host;
  setTestClock(host.env.fakeClock);
  const uint32_t now = host.env.fakeClock.seconds;
  const uint32_t natural = messageSerial(host.env.fakeClock.current);
  SerialBook book;
  book.entries = {{natural, now - kSerialBookKeepSeconds - 60}, {natural, now - 60}};
  writeText(host.book, encodeSerialBook(book));
  const std::vector<uint32_t> given = host.run(3);
  for (uint32_t serial : given) EXPECT_NE(serial, natural);
  expectDistinct({given});
}

TEST(SerialSource, RunsOnConsecutiveDaysShareNone) {
  BookHost host;
  setClock(host.env.fakeClock, 2026, 12, 22, 0, 0, 0, 0);
  std::vector<uint32_t> first = host.run(73);
  setClock(host.env.fakeClock, 2026, 12, 23, 0, 0, 0, 0);
  std::vector<uint32_t> second = host.run(73);
  expectDistinct({first, second});
  EXPECT_EQ(second[0], messageSerial(host.env.fakeClock.current));

  // Seven and a half days on, the first day's serials are no longer kept.
  setClock(host.env.fakeClock, 2026, 12, 29, 12, 0, 0, 0);
  host.run(1);
  EXPECT_EQ(host.stored().entries.size(), 73u + 1u);
}

TEST(SerialSource, ClockSetBackBringsNoSerialBack) {
  // Local 02:30 twice: the autumn change of daylight saving time (the
  // calendar goes on) and a corrected clock (the calendar goes back).
  for (int64_t calendarStep : {3600, -3600}) {
    BookHost host;
    setClock(host.env.fakeClock, 2026, 10, 25, 2, 30, 0, 0);
    std::vector<uint32_t> before = host.run(3);
    host.env.fakeClock.seconds = static_cast<uint32_t>(host.env.fakeClock.seconds + calendarStep);
    std::vector<uint32_t> after = host.run(3);
    expectDistinct({before, after});
    EXPECT_EQ(after[0] & 63u, 63u) << "the repeated reading's serial given again";
  }
}

// Sets the four bytes of `book` at `at` (past its header) so that its
// check value is `check`: CRC-32 is no seal, any program can match one.
void forceCheckValue(std::string& book, size_t at, uint32_t check) {
  uint32_t table[256];
  uint8_t index[256];  // of the table entry by its top byte
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
    index[c >> 24] = static_cast<uint8_t>(i);
  }
  // The check value covers the header but its own four bytes, then the entries.
  const std::string covered = book.substr(0, fmt::kCheckAt) + book.substr(fmt::kHeaderSize);
  const size_t from = at - (fmt::kHeaderSize - fmt::kCheckAt);
  uint32_t want = ~check;  // the register after the last byte, walked back to the patch
  for (size_t k = covered.size(); k > from + 4; --k) {
    const uint8_t i = index[want >> 24];
    want = ((want ^ table[i]) << 8) | (i ^ static_cast<uint8_t>(covered[k - 1]));
  }
  uint8_t steps[4];
  for (int k = 3; k >= 0; --k) {
    steps[k] = index[want >> 24];
    want = (want ^ table[steps[k]]) << 8;
  }
  uint32_t reg = ~crc32Update(0, covered.data(), from);
  for (int k = 0; k < 4; ++k) {
    const uint8_t byte = static_cast<uint8_t>((reg ^ steps[k]) & 0xff);
    book[at + static_cast<size_t>(k)] = static_cast<char>(byte);
    reg = table[(reg ^ byte) & 0xff] ^ (reg >> 8);
  }
  uint8_t stored[4];
  store32(stored, check);
  book.replace(fmt::kCheckAt, 4, reinterpret_cast<const char*>(stored), 4);
}

// Between two batches of a run another program writes a book of the length
// and check value the run left, with other serials: the serials the run
// gave are gone from it, and it lists one of another run that this run
// would give next. The book is read as any other: the run's serials are
// recorded again, the one it lists is held, and nothing is given twice.
TEST(SerialSource, BookOfTheRunsLengthAndCheckValueIsNotTakenAsItsOwn) {
  BookHost host;
  setTestClock(host.env.fakeClock);
  const uint32_t now = host.env.fakeClock.seconds;
  SerialSource serials(host.env, host.dir.path(), host.book, host.reporter);
  const std::vector<uint32_t> first = {serials.next(), serials.next()};  // an uncounted first batch: two
  const std::string left = readText(host.book);
  ASSERT_EQ(host.stored().entries.size(), 2u);
  ASSERT_EQ(first[1] & 63u, 63u);
  const uint32_t nextSubstitute = first[1] + 64u;
  SerialBook forged = host.stored();
  forged.entries = {{0, now}, {nextSubstitute, now}};
  std::string bytes = encodeSerialBook(forged);
  forceCheckValue(bytes, fmt::kHeaderSize + fmt::kEntrySerialAt,
                  load32(reinterpret_cast<const uint8_t*>(left.data()) + fmt::kCheckAt));
  ASSERT_TRUE(parseSerialBook(bytes, forged));
  ASSERT_EQ(bytes.size(), left.size());
  ASSERT_EQ(bytes.substr(0, fmt::kHeaderSize), left.substr(0, fmt::kHeaderSize));
  writeText(host.book, bytes);

  std::vector<uint32_t> rest;
  for (int i = 0; i < 4; ++i) rest.push_back(serials.next());
  const std::vector<uint32_t> later = host.run(3);  // the next run, in the same hundredth
  expectDistinct({first, rest, later, {nextSubstitute, forged.entries[0].serial}});
  EXPECT_EQ(host.unlisted(first), 0u) << "serials given but no longer recorded";
  EXPECT_EQ(host.env.errText, "");
}

// The clock set a year ahead for one run (a wrong hardware clock), then
// corrected: the run a year ahead let go of the week's entries, as seven
// days had passed by its clock. The corrected run finds that run's entries
// after its own time, and so knows that the clock was set back and that
// readings it gives again may have been dropped: it gives no reading, and
// no serial of the week before comes again.
TEST(SerialSource, ClockSetAheadAndBackBringsNoSerialBack) {
  BookHost host;
  setClock(host.env.fakeClock, 2026, 12, 20, 12, 0, 0, 0);
  const std::vector<uint32_t> before = host.run(3);
  setClock(host.env.fakeClock, 2027, 12, 20, 12, 0, 0, 0);
  const std::vector<uint32_t> ahead = host.run(3);
  setClock(host.env.fakeClock, 2026, 12, 20, 12, 0, 0, 0);
  const std::vector<uint32_t> after = host.run(3);
  expectDistinct({before, ahead, after});
  EXPECT_EQ(host.env.errText, "");
}

TEST(SerialSource, UnusableBookWarnsAndTheRunStaysUnique) {
  const std::string damagedLine = ": damaged serial book, begun anew\n";
  for (const char* content : {"", "QXSB\x01", "not a serial book at all, just some text"}) {
    BookHost host;
    setTestClock(host.env.fakeClock);
    writeText(host.book, content);
    std::vector<uint32_t> serials = host.run(5);
    expectDistinct({serials});
    EXPECT_EQ(host.env.errText, host.book + damagedLine);
    EXPECT_EQ(host.stored().entries.size(), 5u) << "the damaged book was not replaced";
  }

  // A book that cannot be written keeps what it holds, the old book stays.
  BookHost host;
  setTestClock(host.env.fakeClock);
  std::vector<uint32_t> first = host.run(2);
  const std::string bookBefore = readText(host.book);
  host.env.faultOp = FaultOp::Rename;
  host.env.faultPathPart = "quorix.ser";
  host.env.faultAt = 1;
  host.env.faultError = EROFS;
  std::vector<uint32_t> second = host.run(5);
  expectDistinct({first, second});
  EXPECT_EQ(host.env.errText, host.book + ": Read-only file system (serials of this run not recorded)\n");
  EXPECT_EQ(readText(host.book), bookBefore);
  EXPECT_EQ(listDirectory(host.dir.path()), std::vector<std::string>{"quorix.ser"}) << "a temporary file left";

  // A directory that cannot take the temporary file, and a book that
  // cannot be opened at all.
  for (bool bookIsDirectory : {false, true}) {
    BookHost other;
    setTestClock(other.env.fakeClock);
    if (bookIsDirectory) {
      std::filesystem::create_directory(other.book);
    } else {
      other.env.faultOp = FaultOp::Open;
      other.env.faultPathPart = joinPath("", ".quorix-");
      other.env.faultAt = 1;
      other.env.faultError = EACCES;
    }
    std::vector<uint32_t> serials = other.run(4);
    expectDistinct({serials});
    // Without the book, substitutes only: a natural reading could be one
    // another run of this instant gives too.
    for (uint32_t serial : serials) EXPECT_EQ(serial & 63u, 63u) << serial;
    EXPECT_NE(other.env.errText.find(" (serials of this run not recorded)\n"), std::string::npos) << other.env.errText;
  }
}

}  // namespace
}  // namespace quorix
