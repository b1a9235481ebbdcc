#include "fido/message_serial.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "fido/serial_book_format.h"

namespace quorix {
namespace {

constexpr uint32_t kCounterMask = serial_book_format::kCounterMask;
constexpr uint32_t kSubstituteMonth = 63;
// A batch without a count expected grows by doubling; none is larger.
constexpr uint32_t kMaxBatch = 1u << 16;
// Another run may create the book between our look and our write.
constexpr int kBookAttempts = 8;

}  // namespace

uint32_t messageSerial(const LocalTime& reading) {
  uint16_t months = static_cast<uint16_t>((static_cast<unsigned>(reading.year) * 12u +
                                           static_cast<unsigned>(reading.month)) % 63u);
  uint16_t low = static_cast<uint16_t>(months + static_cast<unsigned>(reading.day) * 64u +
                                       static_cast<unsigned>(reading.hour) * 2048u);
  uint16_t high = static_cast<uint16_t>(static_cast<unsigned>(reading.minute) +
                                        static_cast<unsigned>(reading.second) * 64u +
                                        (static_cast<unsigned>(reading.hundredths) % 15u) * 4096u);
  return (static_cast<uint32_t>(high) << 16) | low;
}

uint32_t messageSerial(Clock& clock) { return messageSerial(clock.now()); }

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
      bookInUse_(true) {}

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
  if (withoutBook_ || held_.count(serial) != 0) {
    // The first substitute of a book is numbered from the clock, its
    // seconds since 1970 and their hundredths: a book begun anew (deleted
    // or damaged) at another moment starts where no earlier book's
    // substitutes stand, unless that book gave more of them than
    // hundredths have passed since it began (the count comes round after
    // 7.7 days). Every later one takes the next counter value that is free.
    known_.counter = known_.counterSet ? (known_.counter + 1) & kCounterMask : freshCounter(now);
    known_.counterSet = true;
    while (held_.count((known_.counter << 6) | kSubstituteMonth) != 0) {
      known_.counter = (known_.counter + 1) & kCounterMask;
    }
    serial = (known_.counter << 6) | kSubstituteMonth;
  }
  held_.insert(serial);
  known_.entries.push_back({serial, now});
  return serial;
}

// Takes what the book on disk holds as the latest truth, keeping this run's
// own serials (the book may have been deleted meanwhile) and dropping what
// seven days no longer need.
void SerialSource::adopt(SerialBook shared, uint32_t now) {
  std::unordered_set<uint32_t> seen;
  seen.reserve(shared.entries.size() + known_.entries.size());
  for (const SerialBookEntry& entry : shared.entries) seen.insert(entry.serial);
  for (const SerialBookEntry& entry : known_.entries) {
    if (seen.insert(entry.serial).second) shared.entries.push_back(entry);
  }
  if (!shared.counterSet) {
    shared.counterSet = known_.counterSet;
    shared.counter = known_.counter;
  }
  pruneSerialBook(shared, now);
  know(std::move(shared));
}

void SerialSource::know(SerialBook book) {
  known_ = std::move(book);
  held_.clear();
  for (const SerialBookEntry& entry : known_.entries) held_.insert(entry.serial);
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
  known_.counter = static_cast<uint32_t>(env_->randomBits()) & kCounterMask;
  known_.counterSet = true;
}

void SerialSource::takeBatch(uint32_t count) {
  lastBatch_ = count;
  const uint32_t now = clock_.calendarSeconds();
  const uint32_t natural = messageSerial(clock_);
  bool nameTaken = false;  // a first book could not be given the name
  for (int attempt = 0; attempt < kBookAttempts; ++attempt) {
    OpenedSerialBook opened = lockSerialBook(*env_, bookPath_);
    if (opened.status.timedOut()) {
      stopped_ = opened.status;
      bookInUse_ = false;
      goWithoutBook();
      break;
    }
    if (opened.missing && nameTaken) {
      // The name is taken, yet no book opens under it: a link to a file
      // that is not there. Another run's new book would have opened.
      warnFailure(Status::failure(bookPath_, "a link to no file"));
      break;
    }
    if (!opened.lock && !opened.missing) {
      // Not ours to lock (a read-only book or directory): what it holds
      // still keeps this run off the serials it lists.
      OpenedSerialBook read = readSerialBook(*env_, bookPath_);
      SerialBook shared;
      if (read.status.ok() && parseSerialBook(read.bytes, shared)) adopt(std::move(shared), now);
      warnFailure(opened.status);
      break;
    }
    SerialBook shared;
    if (opened.lock && !opened.status.ok()) {
      warnFailure(opened.status);
      break;
    }
    if (opened.lock && !parseSerialBook(opened.bytes, shared)) {
      warnings_->serialBookDamaged(bookPath_);
      shared = SerialBook{};
    }
    adopt(std::move(shared), now);
    const size_t first = known_.entries.size();
    SerialBook before = known_;
    for (uint32_t i = 0; i < count; ++i) take(natural, now);
    Status written = writeSerialBook(*env_, directory_, bookPath_, known_, opened.lock != nullptr);
    // The lock only guarded the book, which is written anew.
    if (opened.lock) opened.lock->close().ignore();
    if (!opened.lock && written.error() == EEXIST) {
      // Another run wrote the first book of the host meanwhile: take
      // again from that one.
      know(std::move(before));
      nameTaken = true;
      continue;
    }
    if (!written.ok()) {
      // Not recorded, so not handed out: taken again as substitutes, which
      // no other run of this instant takes.
      know(std::move(before));
      warnFailure(written);
      for (uint32_t i = 0; i < count; ++i) ready_.push_back(take(natural, now));
      return;
    }
    for (size_t i = first; i < known_.entries.size(); ++i) ready_.push_back(known_.entries[i].serial);
    return;
  }
  // Without the book: from what this run knows, one at a time from now on.
  ready_.push_back(take(natural, now));
}

}  // namespace quorix
