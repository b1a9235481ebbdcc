#include "fido/message_serial.h"

#include <algorithm>
#include <utility>

#include "fido/serial_book_format.h"

namespace quorix {
namespace {

constexpr uint32_t kCounterMask = serial_book_format::kCounterMask;
constexpr uint32_t kSubstituteMonth = 63;
// A batch without a count expected grows by doubling; none is larger. The
// serials of a batch that the run does not use stay recorded, a harmless
// reservation: a run records at most as many serials again as it uses, and
// never more than kMaxBatch - 1 of them, so its book entries are bounded by
// its parts. Each batch writes the book anew, so the bound also sets how
// often a long run does that (every 8,192 parts).
constexpr uint32_t kMaxBatch = 1u << 13;
// Another run may create the book between our look and our write.
constexpr int kBookAttempts = 8;
// Serials held beside the compact set before they are merged in: a merge
// costs a pass over all of them, a serial beside them 4 bytes (256 KB at
// most, a few merges for a run of 200,000 parts).
constexpr size_t kRecentHeldMax = 1u << 16;

}  // namespace

uint32_t messageSerial(const LocalTime& reading) {
  uint16_t months =
      static_cast<uint16_t>((static_cast<unsigned>(reading.year) * 12u + static_cast<unsigned>(reading.month)) % 63u);
  uint16_t low = static_cast<uint16_t>(months + static_cast<unsigned>(reading.day) * 64u +
                                       static_cast<unsigned>(reading.hour) * 2048u);
  uint16_t high =
      static_cast<uint16_t>(static_cast<unsigned>(reading.minute) + static_cast<unsigned>(reading.second) * 64u +
                            (static_cast<unsigned>(reading.hundredths) % 15u) * 4096u);
  return (static_cast<uint32_t>(high) << 16) | low;
}

uint32_t messageSerial(Clock& clock) { return messageSerial(clock.now()); }

bool SerialSource::held(uint32_t serial) const {
  return held_.contains(serial) || std::binary_search(heldRecent_.begin(), heldRecent_.end(), serial);
}

void SerialSource::hold(uint32_t serial) {
  // Substitutes are numbered on: a serial taken mostly goes at the end.
  auto at = std::lower_bound(heldRecent_.begin(), heldRecent_.end(), serial);
  if (at != heldRecent_.end() && *at == serial) return;
  heldRecent_.insert(at, serial);
  if (heldRecent_.size() >= kRecentHeldMax) mergeRecent();
}

void SerialSource::mergeRecent() {
  if (heldRecent_.empty()) return;
  SerialSetBuilder builder;
  for (uint32_t serial : heldRecent_) builder.add(serial);
  std::vector<uint32_t>().swap(heldRecent_);
  held_ = serialSetUnion(held_, builder.finish());
}

uint32_t SerialSource::freshCounter(uint32_t now) {
  return (now * 100u + static_cast<uint32_t>(clock_.now().hundredths)) & kCounterMask;
}

SerialSource::SerialSource(Env& env, const std::string& bookDirectory, const std::string& bookPath,
                           SerialBookWarnings& warnings)
    : clock_(env.clock()),
      env_(&env),
      warnings_(&warnings),
      directory_(bookDirectory),
      bookPath_(bookPath),
      bookInUse_(true) {
  written_.key = env.randomBits();
}

uint32_t SerialSource::next() {
  if (bookInUse_ && !refused_.ok()) warnFailure(refused_);
  if (ready_.empty()) {
    if (!bookInUse_) {
      // Without the book there is nothing to save by taking ahead: every
      // message gets the reading of its own moment.
      if (wanted_ > 0) --wanted_;
      return take(messageSerial(clock_), clock_.calendarSeconds());
    }
    uint32_t count = wanted_ > 0 ? wanted_ : std::max<uint32_t>(1, lastBatch_) * 2;
    takeBatch(std::min(count, kMaxBatch));
  }
  uint32_t serial = ready_.front();
  ready_.pop_front();
  if (wanted_ > 0) --wanted_;
  return serial;
}

// The natural value when it is free, else the next free substitute.
uint32_t SerialSource::take(uint32_t natural, uint32_t now) {
  uint32_t serial = natural;
  if (withoutBook_ || clockSetBack_ || held(serial)) {
    // The first substitute of a book is numbered from the clock, its
    // seconds since 1970 and their hundredths: a book begun anew (deleted
    // or damaged) at another moment starts where no earlier book's
    // substitutes stand, unless that book gave more of them than
    // hundredths have passed since it began (the count comes round after
    // 7.7 days). Every later one takes the next counter value that is free.
    added_.counter = added_.counterSet ? (added_.counter + 1) & kCounterMask : freshCounter(now);
    added_.counterSet = true;
    while (held((added_.counter << 6) | kSubstituteMonth)) {
      added_.counter = (added_.counter + 1) & kCounterMask;
    }
    serial = (added_.counter << 6) | kSubstituteMonth;
  }
  hold(serial);
  return serial;
}

void SerialSource::adopt(SerialBookScan& book, uint32_t now) {
  mergeRecent();
  clockSetBack_ = clockSetBack_ || book.givenAfterNow;
  if (book.counterSet) {
    added_.counterSet = true;
    added_.counter = book.counter;
  }
  added_.entries.clear();
  if (book.asWritten) {
    // The book this run wrote last, as it left it: it lists what the run
    // holds, no more and no less. Only the serials seven days let go of
    // are let go; none is lost.
    if (!book.expired.empty()) held_ = serialSetDifference(held_, book.expired);
    book.expired = SerialSet();
    return;
  }
  // A serial is held while any of its entries is within seven days (a
  // damaged or hand-made book may list one twice). Lost: held before and
  // not listed at all, kept or expired.
  SerialSet lost = serialSetDifference(serialSetDifference(held_, book.kept), book.expired);
  held_ = SerialSet();
  book.expired = SerialSet();
  SerialSet::Cursor cursor(lost);
  for (uint32_t serial = 0; cursor.next(serial);) added_.entries.push_back({serial, now});
  held_ = lost.empty() ? std::move(book.kept) : serialSetUnion(book.kept, lost);
  book.kept = SerialSet();
}

void SerialSource::release(size_t first, const SerialBook& counter) {
  std::vector<uint32_t> taken;
  for (size_t i = first; i < added_.entries.size(); ++i) {
    const uint32_t serial = added_.entries[i].serial;
    auto at = std::lower_bound(heldRecent_.begin(), heldRecent_.end(), serial);
    if (at != heldRecent_.end() && *at == serial) {
      heldRecent_.erase(at);
    } else {
      taken.push_back(serial);
    }
  }
  std::sort(taken.begin(), taken.end());
  SerialSetBuilder builder;
  for (uint32_t serial : taken) builder.add(serial);
  held_ = serialSetDifference(held_, builder.finish());
  added_.entries.resize(first);
  added_.counterSet = counter.counterSet;
  added_.counter = counter.counter;
}

void SerialSource::warnFailure(const Status& failure) {
  warnings_->serialsNotRecorded(bookPath_, failure);
  bookInUse_ = false;
  goWithoutBook();
}

void SerialSource::goWithoutBook() {
  withoutBook_ = true;
  // The counter is moved on before each substitute; serials this run gave
  // stay held, so the run never repeats its own.
  added_.counter = static_cast<uint32_t>(env_->randomBits()) & kCounterMask;
  added_.counterSet = true;
}

void SerialSource::takeBatch(uint32_t count) {
  lastBatch_ = count;
  const uint32_t now = clock_.calendarSeconds();
  const uint32_t natural = messageSerial(clock_);
  bool nameTaken = false;  // a first book could not be given the name
  for (int attempt = 0; attempt < kBookAttempts; ++attempt) {
    LockedSerialBook opened;
    const Status locked = lockSerialBook(*env_, bookPath_, now, &written_, opened);
    if (!bookUsable(opened, locked, nameTaken, now)) break;
    if (recordBatch(opened, count, natural, now)) return;
    nameTaken = true;
  }
  // Without the book: from what this run knows, one at a time from now on.
  ready_.push_back(take(natural, now));
}

bool SerialSource::bookUsable(const LockedSerialBook& opened, const Status& locked, bool nameTaken, uint32_t now) {
  const bool missing = !opened.lock && locked.isNotFound();  // the host has no book yet
  if (locked.timedOut()) {
    stopped_ = locked;
    bookInUse_ = false;
    goWithoutBook();
    return false;
  }
  if (missing && nameTaken) {
    // The name is taken, yet no book opens under it: a link to a file
    // that is not there. Another run's new book would have opened.
    warnFailure(Status::failure(bookPath_, "a link to no file"));
    return false;
  }
  if (!opened.lock && !missing) {
    // Not ours to lock (a read-only book or directory): what it holds
    // still keeps this run off the serials it lists.
    SerialBookScan book;
    const Status read = readSerialBook(*env_, bookPath_, now, book);
    if (read.ok() && book.whole) adopt(book, now);
    warnFailure(locked);
    return false;
  }
  if (opened.lock && !locked.ok()) {
    warnFailure(locked);
    return false;
  }
  return true;
}

bool SerialSource::recordBatch(LockedSerialBook& opened, uint32_t count, uint32_t natural, uint32_t now) {
  if (!opened.scan.whole && opened.lock) warnings_->serialBookDamaged(bookPath_);
  adopt(opened.scan, now);
  const size_t first = added_.entries.size();
  const SerialBook counterBefore{added_.counterSet, added_.counter, {}};
  for (uint32_t i = 0; i < count; ++i) added_.entries.push_back({take(natural, now), now});
  // The locked book is read again as the new one is written: its entries
  // within seven days first, then this batch's.
  Status written =
      writeSerialBook(*env_, directory_, bookPath_, {opened.lock.get(), &opened.scan, now}, added_, written_);
  // The lock only guarded the book, which is written anew.
  if (opened.lock) opened.lock->close().ignore();
  // What is not recorded is not handed out.
  if (!written.ok()) release(first, counterBefore);
  // Another run wrote the first book of the host meanwhile: take again
  // from that one.
  if (!opened.lock && written.isAlreadyExists()) return false;
  if (!written.ok()) {
    // Taken again as substitutes, which no other run of this instant takes.
    warnFailure(written);
    for (uint32_t i = 0; i < count; ++i) ready_.push_back(take(natural, now));
    return true;
  }
  for (size_t i = first; i < added_.entries.size(); ++i) ready_.push_back(added_.entries[i].serial);
  added_.entries.clear();  // recorded
  return true;
}

}  // namespace quorix
