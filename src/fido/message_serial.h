// Message serials for the MSGID kludge of every generated message, packed
// from a clock reading, and the source that keeps them unique on the host:
// across the parts of a run, across runs in the same hundredth of a second,
// and across a clock set back.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fido/serial_book.h"
#include "platform/env.h"

namespace quorix {

// Bits 0-5 (year * 12 + month) mod 63, 6-10 day, 11-15 hour, 16-21 minute,
// 22-27 second, 28-31 hundredths mod 15.
uint32_t messageSerial(const LocalTime& reading);

// One reading of the clock, packed.
uint32_t messageSerial(Clock& clock);

// Told when the serial book cannot serve a run, at the moment a serial is
// taken; the run says so on its error stream and goes on.
class SerialBookWarnings {
 public:
  virtual ~SerialBookWarnings() = default;
  // The book could not be read, locked or written (`failure`): this run's
  // serials are not recorded, and the run takes them without it.
  virtual void serialsNotRecorded(const std::string& bookPath, const Status& failure) = 0;
  // The book did not parse: it is begun anew.
  virtual void serialBookDamaged(const std::string& bookPath) = 0;
};

// Hands out serials that never repeat on the host within seven days: a
// receiving tosser's duplicate check keys on area and MSGID, so two
// messages with one serial would lose all but the first.
//
// A serial is the packed clock reading when nobody on the host gave that
// value within seven days; otherwise a substitute (C << 6) | 63 from the
// book's counter C. Month field 63 never occurs in a packed reading, so the
// two kinds never meet, and nothing waits for the clock. A run whose book
// fails takes substitutes only, from a counter begun at a random value.
class SerialSource {
 public:
  // Unique within the run only (no book).
  explicit SerialSource(Clock& clock) : clock_(clock) {}
  // Shared with every run of the host through the serial book at
  // `bookPath`, written anew under a temporary name in `bookDirectory`
  // (the directory that holds it). A book that cannot be used is told to
  // `warnings`; the run goes on with what it knows.
  SerialSource(Env& env, const std::string& bookDirectory, const std::string& bookPath, SerialBookWarnings& warnings);

  // How many serials the caller expects to take next: they are taken from
  // the book under one lock, and one write records them all.
  void expect(uint32_t count) { wanted_ = count; }
  // The book is not to be used (`why`: a link, a file of other names): told
  // when the first serial is taken, and the run goes on without it.
  void refuseBook(const Status& why) { refused_ = why; }
  uint32_t next();
  // The serial book's lock was waited for in vain (another run stopped
  // while it held it): the posting must stop. next() still gives serials
  // unique within the run.
  const Status& stopped() const { return stopped_; }

 private:
  // Takes `count` serials from the book under one lock, recorded by one
  // write before any is handed out.
  void takeBatch(uint32_t count);
  // False when the book, as `opened` found it, cannot serve this batch:
  // the run has been told (or stopped) and goes on without it.
  bool bookUsable(const LockedSerialBook& opened, const Status& locked, bool nameTaken, uint32_t now);
  // Takes the batch from the locked book and records it; false when a
  // first book could not be given the name (another run wrote one).
  bool recordBatch(LockedSerialBook& opened, uint32_t count, uint32_t natural, uint32_t now);
  uint32_t take(uint32_t natural, uint32_t now);
  // The counter a new book begins from at `now`: the full clock reading.
  uint32_t freshCounter(uint32_t now);
  // Takes the book on disk as the latest truth: its serials held, and those
  // this run held that it no longer lists (it was deleted meanwhile) to be
  // recorded again with the next write. The scan's sets are taken over.
  void adopt(SerialBookScan& book, uint32_t now);
  // Forgets the entries of `added_` from `first` on, taken by a batch that
  // was not recorded, and puts the counter back to `counter`.
  void release(size_t first, const SerialBook& counter);
  void warnFailure(const Status& failure);
  // Without the book, other runs of this instant may take the same clock
  // readings: every serial from then on is a substitute numbered on from
  // a random counter.
  void goWithoutBook();

  Clock& clock_;
  Env* env_ = nullptr;
  SerialBookWarnings* warnings_ = nullptr;
  std::string directory_;
  std::string bookPath_;
  bool bookInUse_ = false;
  bool withoutBook_ = false;  // the book failed: substitutes only
  // The book held entries given after the clock's time: the clock was set
  // back, and a run of a clock ahead may have dropped the entries of the
  // readings it gives again. Substitutes only, which the book's counter
  // numbers on.
  bool clockSetBack_ = false;
  Status refused_;
  Status stopped_;
  // Whether `serial` is held: in the book as last read, or given by this run.
  bool held(uint32_t serial) const;
  // Notes a serial just taken.
  void hold(uint32_t serial);
  // Merges `heldRecent_` into `held_`.
  void mergeRecent();

  // The substitutes' counter, and the entries the next write adds to the
  // book: this batch's, after any the book lost meanwhile.
  SerialBook added_;
  // Every serial held: those up to the last merge in a compact set (about a
  // byte for a serial numbered on from the one before), those taken since
  // sorted beside them, merged in when they grow. The book itself is read afresh,
  // a piece at a time, for each batch and never held whole.
  SerialSet held_;
  // The book this run wrote last: read again as it left it, its serials
  // are `held_` and are not gathered from it again.
  SerialBookWritten written_;
  std::vector<uint32_t> heldRecent_;
  std::deque<uint32_t> ready_;  // taken and recorded, not yet handed out
  uint32_t wanted_ = 0;
  uint32_t lastBatch_ = 0;
};

}  // namespace quorix
