// The serial book of the host (quorix.ser beside zumek.cf): its record, its
// bytes, and reading and writing it under the lock that every run of the
// host takes before it gives serials. The format is in serial_book_format.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A book kept as its bytes, its entries read where they lie: a run holds
// no second copy of what every run of seven days gave. Empty bytes are an
// empty book.
struct SerialBookBytes {
  std::string bytes;
};
// False when `book.bytes` are not a whole, undamaged book; they are then
// emptied (the book begun anew).
bool checkSerialBook(SerialBookBytes& book);
size_t serialBookCount(const SerialBookBytes& book);
SerialBookEntry serialBookEntry(const SerialBookBytes& book, size_t index);
// The book's counter of substitutes; false when none was given yet.
bool serialBookCounter(const SerialBookBytes& book, uint32_t& counter);
std::string encodeSerialBook(const SerialBook& book);

// Drops what seven days no longer need: entries given more than seven days
// before `now`. Entries given after `now` stay: the clock was set back, and
// the readings it gives again must not bring their serials back.
void pruneSerialBook(SerialBook& book, uint32_t now);

// The book as a run has it open: its bytes, and the file that holds its lock.
struct LockedSerialBook {
  std::unique_ptr<File> lock;  // holds the book's lock while open
  std::string bytes;
};

// Opens the book and waits for its exclusive lock, then reads it whole.
// isNotFound() with nothing locked when the host has no book yet; a book
// locked but not read whole fails with `book.lock` held all the same.
Status lockSerialBook(Env& env, const std::string& path, LockedSerialBook& book);

// Reads the book without a lock, for a run that cannot take one.
Status readSerialBook(Env& env, const std::string& path, std::string& bytes);

// Writes the book safely: under a temporary name in `directory`, synced,
// then renamed to `path` in one step, so a crash leaves the old book or the
// new one. With `replace` false the name is taken only when it is free
// (isAlreadyExists() when another run wrote a book meanwhile).
Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, const SerialBook& book,
                       bool replace);

// Drops from the checked book what seven days before `now` no longer need,
// as pruneSerialBook does, in place.
void pruneSerialBook(SerialBookBytes& book, uint32_t now);

// Writes as above the checked book `earlier` with `added`'s entries after
// its own, under `added`'s counter. `earlier`'s bytes are reused for the new
// book's and are not a book afterwards. Fails, writing nothing, when the
// entries would be more than a book holds: none is dropped to make room.
Status writeSerialBook(Env& env, const std::string& directory, const std::string& path, SerialBookBytes& earlier,
                       const SerialBook& added, bool replace);

}  // namespace quorix
