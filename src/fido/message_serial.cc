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
// reservation: a run records fewer than twice the serials it uses, and at
// most this many more.
constexpr uint32_t kMaxBatch = 1u << 16;
// Another run may create the book between our look and our write.
constexpr int kBookAttempts = 8;
// Serials held beside the sorted ones before they are merged in: a merge
// costs a pass over all of them, a serial beside them some 40 bytes.
constexpr size_t kRecentHeldMax = 4096;

// The serials of `entries`, sorted.
std::vector<uint32_t> sortedSerials(const std::vector<SerialBookEntry>& entries) {
  std::vector<uint32_t> serials;
  serials.reserve(entries.size());
  for (const SerialBookEntry& entry : entries) serials.push_back(entry.serial);
  std::sort(serials.begin(), serials.end());
  return serials;
}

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
  return std::binary_search(heldSorted_.begin(), heldSorted_.end(), serial) || heldRecent_.count(serial) != 0;
}

void SerialSource::hold(uint32_t serial) {
  heldRecent_.insert(serial);
  if (heldRecent_.size() < kRecentHeldMax) return;
  const size_t middle = heldSorted_.size();
  heldSorted_.insert(heldSorted_.end(), heldRecent_.begin(), heldRecent_.end());
  std::sort(heldSorted_.begin() + static_cast<std::ptrdiff_t>(middle), heldSorted_.end());
  std::inplace_merge(heldSorted_.begin(), heldSorted_.begin() + static_cast<std::ptrdiff_t>(middle), heldSorted_.end());
  heldRecent_.clear();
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
  if (withoutBook_ || held(serial)) {
    // The first substitute of a book is numbered from the clock, its
    // seconds since 1970 and their hundredths: a book begun anew (deleted
    // or damaged) at another moment starts where no earlier book's
    // substitutes stand, unless that book gave more of them than
    // hundredths have passed since it began (the count comes round after
    // 7.7 days). Every later one takes the next counter value that is free.
    known_.counter = known_.counterSet ? (known_.counter + 1) & kCounterMask : freshCounter(now);
    known_.counterSet = true;
    while (held((known_.counter << 6) | kSubstituteMonth)) {
      known_.counter = (known_.counter + 1) & kCounterMask;
    }
    serial = (known_.counter << 6) | kSubstituteMonth;
  }
  known_.entries.push_back({serial, now});
  hold(serial);
  return serial;
}

// Takes what the book on disk holds as the latest truth, keeping this run's
// own serials (the book may have been deleted meanwhile) and dropping what
// seven days no longer need.
void SerialSource::adopt(SerialBook shared, uint32_t now) {
  // The book's serials sorted, 4 bytes each; this run's own serials are
  // distinct, so only the book's need looking up.
  // What is held is looked up anew from the book below.
  std::vector<uint32_t>().swap(heldSorted_);
  heldRecent_.clear();
  const std::vector<uint32_t> inBook = sortedSerials(shared.entries);
  for (const SerialBookEntry& entry : known_.entries) {
    if (!std::binary_search(inBook.begin(), inBook.end(), entry.serial)) shared.entries.push_back(entry);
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
  heldSorted_ = sortedSerials(known_.entries);
  heldRecent_.clear();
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
    LockedSerialBook opened;
    const Status locked = lockSerialBook(*env_, bookPath_, opened);
    const bool missing = !opened.lock && locked.isNotFound();
    if (locked.timedOut()) {
      stopped_ = locked;
      bookInUse_ = false;
      goWithoutBook();
      break;
    }
    if (missing && nameTaken) {
      // The name is taken, yet no book opens under it: a link to a file
      // that is not there. Another run's new book would have opened.
      warnFailure(Status::failure(bookPath_, "a link to no file"));
      break;
    }
    if (!opened.lock && !missing) {
      // Not ours to lock (a read-only book or directory): what it holds
      // still keeps this run off the serials it lists.
      std::string bytes;
      const Status read = readSerialBook(*env_, bookPath_, bytes);
      SerialBook shared;
      if (read.ok() && parseSerialBook(bytes, shared)) adopt(std::move(shared), now);
      warnFailure(locked);
      break;
    }
    SerialBook shared;
    if (opened.lock && !locked.ok()) {
      warnFailure(locked);
      break;
    }
    if (opened.lock && !parseSerialBook(opened.bytes, shared)) {
      warnings_->serialBookDamaged(bookPath_);
      shared = SerialBook{};
    }
    std::string().swap(opened.bytes);  // parsed: the bytes are not needed again
    adopt(std::move(shared), now);
    const size_t first = known_.entries.size();
    // What this batch takes is undone by forgetting the entries it added.
    const bool counterSetBefore = known_.counterSet;
    const uint32_t counterBefore = known_.counter;
    auto undo = [&] {
      known_.entries.resize(first);
      known_.counterSet = counterSetBefore;
      known_.counter = counterBefore;
      know(std::move(known_));
    };
    known_.entries.reserve(first + count);
    for (uint32_t i = 0; i < count; ++i) take(natural, now);
    Status written = writeSerialBook(*env_, directory_, bookPath_, known_, opened.lock != nullptr);
    // The lock only guarded the book, which is written anew.
    if (opened.lock) opened.lock->close().ignore();
    if (!opened.lock && written.isAlreadyExists()) {
      // Another run wrote the first book of the host meanwhile: take
      // again from that one.
      undo();
      nameTaken = true;
      continue;
    }
    if (!written.ok()) {
      // Not recorded, so not handed out: taken again as substitutes, which
      // no other run of this instant takes.
      undo();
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
