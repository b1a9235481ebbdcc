// The serial book of the host (quorix.ser beside zumek.cf): its record, its
// bytes, and reading and writing it under the lock that every run of the
// host takes before it gives serials. The format is in serial_book_format.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fido/serial_set.h"
#include "platform/env.h"

namespace quorix {

// A serial stays in the book for seven days after it was given: long
// enough for any tosser's duplicate check to have forgotten the message.
inline constexpr uint32_t kSerialBookKeepSeconds = 7u * 24u * 3600u;

struct SerialBookEntry {
  uint32_t serial = 0;
  uint32_t givenAt = 0;  // seconds since 1970 (UTC)
};

struct SerialBook {
  bool counterSet = false;
  uint32_t counter = 0;                  // the last substitute serial, shifted right by 6
  std::vector<SerialBookEntry> entries;  // oldest first
};

// False when the bytes are not a whole, undamaged book.
bool parseSerialBook(std::string_view bytes, SerialBook& book);

std::string encodeSerialBook(const SerialBook& book);

// Drops what seven days no longer need: entries given more than seven days
// before `now`. Entries given after `now` stay: the clock was set back, and
// the readings it gives again must not bring their serials back.
void pruneSerialBook(SerialBook& book, uint32_t now);

// What a run learns of the book by reading it once, a piece at a time,
// with the entries given more than seven days before `now` told apart:
// a run never holds the book's bytes whole, only its serials, compactly.
struct SerialBookScan {
  bool whole = false;  // an undamaged book; false for a damaged one, begun anew
  bool counterSet = false;
  uint32_t counter = 0;  // the book's counter of substitutes
  SerialSet kept;        // serials of the entries given within seven days
  SerialSet expired;     // serials of the older entries, which a rewrite drops
  // The book is the one this run wrote last (`SerialBookWritten`): its
  // serials are the run's own, not gathered again; `expired` then holds
  // only those none of whose entries is within seven days.
  bool asWritten = false;
  size_t keptEntries = 0;
  // An entry was given after `now`: the clock was set back since, and a
  // run whose clock stood ahead may have dropped entries of the readings
  // that come again.
  bool givenAfterNow = false;
  // The book as read, for its rewrite to see that it is read the same.
  uint64_t length = 0;
  uint32_t check = 0;
};

// The book a run wrote last, told by its length and check value and by a
// fingerprint of its words under the run's own random `key`: read again
// for the next batch, it lists exactly the serials the run holds. The
// check value alone does not tell it: any program can write other entries
// under it, but not under a fingerprint whose key it does not know.
struct SerialBookWritten {
  uint64_t length = 0;  // 0: none written
  uint32_t check = 0;
  uint64_t key = 0;  // the run's; kept when a write fails
  uint64_t fingerprint = 0;
};

// Reads the book from `file`'s start; `ours` (when not null) the book this
// run wrote last, whose key fingerprints what is read. Succeeds with `scan.whole` false when the bytes are no
// whole, undamaged book (read no further than a piece past the length its
// header gives, a header of no book not past itself); fails only when a
// read or seek fails.
Status scanSerialBook(File& file, uint32_t now, const SerialBookWritten* ours, SerialBookScan& scan);

// The book as a run has it open: the file that holds its lock, and what
// reading it found.
struct LockedSerialBook {
  std::unique_ptr<File> lock;  // holds the book's lock while open
  SerialBookScan scan;
};

// Opens the book and waits for its exclusive lock, then reads it whole.
// isNotFound() with nothing locked when the host has no book yet; a book
// locked but not read whole fails with `book.lock` held all the same.
Status lockSerialBook(Env& env, const std::string& path, uint32_t now, const SerialBookWritten* ours,
                      LockedSerialBook& book);

// Reads the book without a lock, for a run that cannot take one.
Status readSerialBook(Env& env, const std::string& path, uint32_t now, SerialBookScan& scan);

// Writes the book safely: under a temporary name in `directory`, synced,
// then renamed to `path` in one step, so a crash leaves the old book or the
// new one. With `replace` false the name is taken only when it is free
// (isAlreadyExists() when another run wrote a book meanwhile).
Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, const SerialBook& book,
                       bool replace);

// The book a rewrite starts from: the file it was read from (none when the
// host had no book) and what its scan found, its entries given more than
// seven days before `now` to be dropped.
struct EarlierSerialBook {
  File* file = nullptr;
  const SerialBookScan* scan = nullptr;
  uint32_t now = 0;
};

// Writes as above the earlier book, replacing it (none when it has no file
// - the name is then taken only when it is free - or its scan found it
// damaged) less the entries seven days no longer need, with
// `added`'s entries after its own, under `added`'s counter. The earlier
// book is read again a piece at a time as the new one is written; when it
// no longer reads as scanned (a program that ignores the lock changed it)
// nothing is written. Fails, writing nothing, when the entries would be
// more than a book holds: none is dropped to make room. `written` tells
// the book written, fingerprinted under its `key` (which stays).
Status writeSerialBook(Env& env, const std::string& directory, const std::string& path,
                       const EarlierSerialBook& earlier, const SerialBook& added, SerialBookWritten& written);

}  // namespace quorix
